/*
 * Tests how a song's markers become plugin parameter values. Each refresh asks effectsAt for the
 * state at a playback position, and an EffectApplier writes to a real processor what differs from
 * the state it applied before. Key changes add up into a transpose, while range effects hold
 * parameters for their length and then put the old values back. The applier keeps state between
 * calls, so the order of positions within a test matters.
 */
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "karaoke/MarkerEffects.h"
#include "app/PluginProcessor.h"
#include <map>

using karaoke::EffectApplier;
using karaoke::Marker;
using karaoke::MarkerType;

namespace
{
// Parameters are stored as 0 to 1; this converts to the parameter's own units, in which the tests
// compare. The id must be one that exists.
float valueOf (CalvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void setValue (CalvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Counts the changes of one parameter that reach the host, as a host would see them.
struct HostListener : juce::AudioProcessorListener
{
    HostListener (CalvaneAudioProcessor& p, const char* id) : index (p.parameters.getParameter (id)->getParameterIndex()) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int changed, float) override { changes += changed == index ? 1 : 0; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int index;
    int changes = 0;
};

// Plays a song's markers from position to position as the panel's timer would.
void playTo (EffectApplier& applier, const std::vector<Marker>& markers, double t, int songTranspose = 0)
{
    // The 0.15 is a lead in seconds that lets key changes count early. Ranges get none: a marker
    // at 10.0 is still off at 9.99.
    applier.apply (karaoke::effectsAt (markers, t, 0.15), songTranspose);
}
}

TEST (MarkerEffects, KeyChangesCountEarlyAndClamp)
{
    const std::vector<Marker> markers { { 10.0, MarkerType::KeyChange, 2.0f }, { 20.0, MarkerType::KeyChange, -1.0f } };
    struct Case
    {
        double t;
        int transpose;
    };
    CalvaneAudioProcessor p;
    EffectApplier applier (ParameterView::whole (p.parameters));
    // With the lead, 9.8 counts as 9.95, still before the first marker, while 9.9 counts as 10.05
    // and gives 2. At 19.9 the second marker joins in, 2 - 1 = 1. The last case jumps back before
    // both, so the transpose must return to 0.
    for (auto c : { Case { 9.8, 0 }, Case { 9.9, 2 }, Case { 19.8, 2 }, Case { 19.9, 1 }, Case { 5.0, 0 } })
    {
        playTo (applier, markers, c.t);
        EXPECT_EQ ((int) valueOf (p, paramid::musicTranspose), c.transpose) << c.t;
    }

    // The song's 11 plus the marker's 3 make 14, which is limited to 12.
    playTo (applier, { { 0.0, MarkerType::KeyChange, 3.0f } }, 1.0, 11);
    EXPECT_EQ ((int) valueOf (p, paramid::musicTranspose), 12);

    // Halves round away from zero; markers of unknown types change nothing.
    auto state = karaoke::effectsAt ({ { 0.0, MarkerType::KeyChange, 1.5f }, { 0.0, MarkerType::KeyChange, -2.5f },
                                       { 0.0, (MarkerType) 5, 100.0f } }, 1.0, 0.15);
    EXPECT_EQ (state.keyShift, -1);
    EXPECT_FALSE (state.vibratoEnding || state.lofi || state.bigReverb || state.harmony);
}

TEST (MarkerEffects, TransposeIsWrittenOnlyWhenItChanges)
{
    CalvaneAudioProcessor p;
    HostListener host (p, paramid::musicTranspose);
    p.addListener (&host);
    {
        EffectApplier applier (ParameterView::whole (p.parameters));
        for (int i = 0; i < 10; ++i)
            playTo (applier, {}, i, 2);
        // The first refresh writes 2; the other nine find the same sum and write nothing.
        EXPECT_EQ (host.changes, 1);
        // A user change in between is left alone until the sum changes or a new video comes.
        setValue (p, paramid::musicTranspose, 5.0f);
        playTo (applier, {}, 11, 2);
        EXPECT_EQ ((int) valueOf (p, paramid::musicTranspose), 5);
        // With noTranspose stored here the next sum counts as changed, so 2 is written over the
        // singer's 5.
        applier.lastTranspose = EffectApplier::noTranspose;
        playTo (applier, {}, 12, 2);
        EXPECT_EQ ((int) valueOf (p, paramid::musicTranspose), 2);
    }
    // The listener is destroyed before the processor, so it has to leave the list first. The inner
    // block has already ended the applier, whose destructor can still write parameters.
    p.removeListener (&host);
}

TEST (MarkerEffects, RangesHoldAndRestoreInReverse)
{
    CalvaneAudioProcessor p;
    setValue (p, paramid::reverbMix, 80.0f);
    setValue (p, paramid::echoOn, 0.0f);
    setValue (p, paramid::echoMix, 10.0f);
    EffectApplier applier (ParameterView::whole (p.parameters));
    const std::vector<Marker> markers { { 10.0, MarkerType::BigReverb, 4.0f } };

    playTo (applier, markers, 9.99);
    EXPECT_FALSE (applier.applied.bigReverb);
    playTo (applier, markers, 10.0);
    EXPECT_EQ (valueOf (p, paramid::reverbMix), 80.0f);   // the singer's higher value is held
    EXPECT_EQ (valueOf (p, paramid::echoOn), 1.0f);
    EXPECT_EQ (valueOf (p, paramid::echoMix), 35.0f);
    // Four parameters are held, in the order they were taken, each with its value from before the
    // range.
    ASSERT_EQ (applier.held[EffectApplier::BigReverb].size(), 4u);
    EXPECT_EQ (applier.held[EffectApplier::BigReverb][2].id, paramid::echoOn);
    EXPECT_EQ (applier.held[EffectApplier::BigReverb][2].before, 0.0f);

    playTo (applier, markers, 13.99);
    EXPECT_TRUE (applier.applied.bigReverb);
    // The marker's value is its length in seconds, so the range runs from 10.0 up to, but not
    // including, 14.0.
    playTo (applier, markers, 14.0);
    EXPECT_EQ (valueOf (p, paramid::echoOn), 0.0f);
    EXPECT_EQ (valueOf (p, paramid::echoMix), 10.0f);
    EXPECT_EQ (valueOf (p, paramid::reverbMix), 80.0f);
    EXPECT_TRUE (applier.held[EffectApplier::BigReverb].empty());

    // The same parameter held twice comes back to the very first value.
    applier.hold (EffectApplier::Lofi, paramid::reverbMix, 50.0f);
    applier.hold (EffectApplier::Lofi, paramid::reverbMix, 60.0f);
    // Holds are undone last to first: the second saved 50 and the first saved 80, so the value
    // goes 60, 50, 80. Undone in the order taken, it would end at 50.
    applier.stop (EffectApplier::Lofi);
    EXPECT_EQ (valueOf (p, paramid::reverbMix), 80.0f);
}

TEST (MarkerEffects, ValuesTheSingerChangedDuringAHoldAreKept)
{
    CalvaneAudioProcessor p;
    setValue (p, paramid::flexTune, 10.0f);
    EffectApplier applier (ParameterView::whole (p.parameters));
    const std::vector<Marker> markers { { 5.0, MarkerType::VibratoEnding, 3.0f } };
    playTo (applier, markers, 6.0);
    EXPECT_EQ (valueOf (p, paramid::flexTune), 70.0f);
    EXPECT_EQ (valueOf (p, paramid::humanize), 70.0f);
    // A held value is put back only if it is still the one the hold wrote. When the range ends at
    // 5 + 3 = 8, humanize no longer reads 70 and stays at 90, while flexTune returns to 10.
    setValue (p, paramid::humanize, 90.0f);
    playTo (applier, markers, 8.0);
    EXPECT_EQ (valueOf (p, paramid::humanize), 90.0f);
    EXPECT_EQ (valueOf (p, paramid::flexTune), 10.0f);
}

TEST (MarkerEffects, TouchingRangesStayOnAcrossTheSeam)
{
    CalvaneAudioProcessor p;
    HostListener host (p, paramid::voiceFxMode);
    p.addListener (&host);
    {
        EffectApplier applier (ParameterView::whole (p.parameters));
        const std::vector<Marker> markers { { 10.0, MarkerType::Lofi, 5.0f }, { 15.0, MarkerType::Lofi, 5.0f } };
        playTo (applier, markers, 12.0);
        EXPECT_EQ (valueOf (p, paramid::voiceFxMode), 4.0f);
        const int before = host.changes;
        // The first range ends at 15.0, exactly where the second starts. Switching off and on
        // again there would reach the host as extra changes, so the count must stand still.
        for (double t : { 14.99, 15.0, 15.01, 19.0 })
            playTo (applier, markers, t);
        EXPECT_EQ (host.changes, before);
        playTo (applier, markers, 20.0);
        EXPECT_EQ (valueOf (p, paramid::voiceFxMode), 0.0f);
    }
    p.removeListener (&host);
}

TEST (MarkerEffects, StopAllEndsEveryHoldAndTheDestructorRestores)
{
    CalvaneAudioProcessor p;
    const char* ids[] = { paramid::flexTune, paramid::humanize, paramid::voiceFxMode, paramid::reverbOn, paramid::reverbMix, paramid::echoOn, paramid::echoMix, paramid::harmonyOn };
    std::map<juce::String, float> before;
    for (auto* id : ids)
        before[id] = valueOf (p, id);
    auto unchanged = [&]
    {
        for (auto* id : ids)
            EXPECT_EQ (valueOf (p, id), before[id]) << id;
    };

    const std::vector<Marker> markers { { 0.0, MarkerType::Harmony, 20.0f }, { 0.0, MarkerType::Lofi, 20.0f },
                                        { 0.0, MarkerType::BigReverb, 20.0f }, { 0.0, MarkerType::VibratoEnding, 20.0f } };
    {
        EffectApplier applier (ParameterView::whole (p.parameters));
        playTo (applier, markers, 1.0);
        EXPECT_EQ (valueOf (p, paramid::harmonyOn), 1.0f);
        EXPECT_EQ (valueOf (p, paramid::voiceFxMode), 4.0f);
        applier.stopAll();   // a new video
        EXPECT_FALSE (applier.applied.harmony || applier.applied.lofi || applier.applied.bigReverb || applier.applied.vibratoEnding);
        unchanged();
        // Since stopAll clears the applied flags too, this refresh sees the ranges as newly
        // entered and takes fresh holds.
        playTo (applier, markers, 2.0);   // back on at the next refresh
        EXPECT_EQ (valueOf (p, paramid::harmonyOn), 1.0f);
    }
    // The window closed inside the ranges.
    unchanged();
}

TEST (MarkerEffects, MissingParametersReadAsZeroAndAreSkipped)
{
    CalvaneAudioProcessor p;
    EffectApplier applier (ParameterView::whole (p.parameters));
    // The hold is recorded even so, with 0 as the old value; stop then has to pass over the
    // missing parameter and still empty the list.
    applier.hold (EffectApplier::Harmony, "NO_SUCH_PARAMETER", 5.0f);
    ASSERT_EQ (applier.held[EffectApplier::Harmony].size(), 1u);
    EXPECT_EQ (applier.held[EffectApplier::Harmony][0].before, 0.0f);
    applier.stop (EffectApplier::Harmony);
    EXPECT_TRUE (applier.held[EffectApplier::Harmony].empty());
}
