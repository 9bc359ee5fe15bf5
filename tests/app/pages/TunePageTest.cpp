// The Voice Tune page on a real processor: mode chips, key/scale/tuning steps, the note
// keyboard, knobs and layout; the voice range measure from the processor's histogram to
// a stored singer, its name checks, failed saves and who may end a measure.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "app/hosts/PagesHost.h"
#include "core/SharedSettings.h"
#include "dsp/ParameterTable.h"
#include "dsp/Scales.h"
#include "pages/PagesHost.h"
#include "pages/TunePage.h"
#include "presets/VoiceProfiles.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include <cstdlib>

namespace
{
// A data folder of the test's own (voice_profiles.json lives there) and English texts.
struct ScopedHome
{
    // Order matters here: the old values are read first, then both variables point at the scratch
    // folders, and only then is the language stored and the texts loaded. A setting written before
    // the redirect could not be counted on to land in a scratch folder.
    ScopedHome()
    {
        for (auto* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
        {
            const char* old = std::getenv (name);
            // The text is copied at once, because a pointer from getenv may stop being valid once
            // setenv changes the same variable.
            saved.add (old != nullptr ? juce::String (old) : juce::String());
        }
        ::setenv ("XDG_DATA_HOME", data.folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config.folder.getFullPathName().toRawUTF8(), 1);
        sharedsettings::setValue ("language", "en");
        // The reset drops texts an earlier test may have loaded, so initialise starts from the
        // language stored just above.
        i18n::resetForTests();
        i18n::initialise();
    }
    ~ScopedHome()
    {
        ::setenv ("XDG_DATA_HOME", saved[0].toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", saved[1].toRawUTF8(), 1);
        i18n::resetForTests();
    }
    // Members are destroyed after the destructor's body, so the variables already point back to
    // the old folders when the scratch folders go.
    zorvatest::ScratchFolder data, config;
    juce::StringArray saved;
};

// The member order carries the lifetimes: home comes first, so the processor and the page are
// built with the scratch folders in place. Destruction runs backwards, so the page goes before the
// look and feel and the processor it was given.
struct TuneFixture : ::testing::Test
{
    ScopedHome home;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    // Held by pointer so that a test can close the page or build a new one while the same
    // processor lives on.
    std::unique_ptr<TunePage> page = std::make_unique<TunePage> (makePagesHost (processor), laf);

    // Reads the parameter in its own units, such as cents or a mode number, not as a 0 to 1
    // position. The id must exist, since the pointer is used unchecked.
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void set (const char* id, float v)
    {
        // The host interface takes 0 to 1, so the plain value is converted first. Values outside
        // the parameter's range or between its steps may not come back exactly, hence the
        // tolerances in some tests.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Calls mouseDown directly and sends no mouseUp. That is enough for the page's boxes, which
    // act on the press; a test that needs a finished drag on a slider must send the release
    // itself.
    void click (juce::Component& target, juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        const auto pos = at.toFloat();
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, pos, now, 1, false);
        target.mouseDown (e);
    }
    void clickPage (juce::Rectangle<int> box) { click (*page, box.getCentre()); }

    // Fills the measure's histogram: (bin, seconds) pairs; the total is their sum.
    void fillHistogram (std::initializer_list<std::pair<int, float>> bins)
    {
        // The old contents are cleared first, so a second call replaces the voice heard so far.
        // Tests call this after startVoiceMeasure, because a new measure is expected to begin with
        // nothing heard.
        processor.measureHistogram.fill (0.0f);
        processor.measureTotal = 0.0f;
        for (auto [bin, seconds] : bins)
        {
            processor.measureHistogram[(size_t) bin] += seconds;
            processor.measureTotal += seconds;
        }
    }
    // Note of the middle of bin k: 24 + (k + 0.5) / 4.
    static int binOf (double note) { return (int) std::lround ((note - 24.0) * 4.0 - 0.5); }

    // A measured result: 20 voiced seconds between G3 and D4.
    void reachResult (const juce::String& singerId = {})
    {
        // The five weights place the percentiles. The running sums are 0.5, 2.5, 17.5, 19.5 and 20
        // s, so 2 % (0.4 s) falls in the first bin, 10 % (2 s) in the second, 90 % (18 s) in the
        // fourth and 98 % (19.6 s) in the fifth. Each note is the middle of a bin: 57.625 gives
        // (33.625 * 4) - 0.5 = 134, and bin 134 reads back as 57.625.
        page->startVoiceMeasure (singerId);
        fillHistogram ({ { binOf (53.125), 0.5f }, { binOf (55.125), 2.0f }, { binOf (57.625), 15.0f },
                         { binOf (60.125), 2.0f }, { binOf (62.125), 0.5f } });
        // One timer tick, called by hand, evaluates the histogram; no message loop has to run. A
        // failed ASSERT below leaves only this helper, and the calling test goes on.
        page->timerCallback();
        ASSERT_EQ (page->getVoiceState(), TunePage::VoiceState::result);
    }
};

using VS = TunePage::VoiceState;
} // namespace

//==============================================================================
// Voice Tune

TEST_F (TuneFixture, KeyScaleAndTuningStepsFollowTheirRules)
{
    struct Case
    {
        const char* what;
        int key, scale;
        unsigned customMask;   // used with scale 5
        float tuning;
        void (TunePage::*step) (int);
        int delta;
        int wantKey, wantScale;
        int wantMask;   // -1: the mask in force before the step
        float wantTuning;
    };
    // Bit n of a mask is pitch class n, with C as bit 0. 0x091 is C, E and G; one key up moves the
    // bits to 1, 5 and 8, which is 0x122, and one key down sends C round to bit 11, which gives
    // 0x848. Keys wrap within 0 to 11 and scales within 0 to 6, while the tuning stops at 50
    // either way.
    const Case cases[] = {
        { "custom notes move up with the key", 0, 5, 0x091, 0, &TunePage::stepKey, 1, 1, 5, 0x122, 0 },
        { "custom notes move down with the key", 0, 5, 0x091, 0, &TunePage::stepKey, -1, 11, 5, 0x848, 0 },
        { "B up gives C", 11, 0, 0, 0, &TunePage::stepKey, 1, 0, 0, 0xAB5, 0 },
        { "C down gives B", 0, 0, 0, 0, &TunePage::stepKey, -1, 11, 0, 0xD5A /* B major */, 0 },
        { "Minor Pentatonic up takes its notes as Custom", 2, 4, 0, 0, &TunePage::stepScale, 1, 2, 5, -1, 0 },
        { "Harmonic Minor up gives Major", 0, 6, 0, 0, &TunePage::stepScale, 1, 0, 0, 0xAB5, 0 },
        { "Major down gives Harmonic Minor", 0, 0, 0, 0, &TunePage::stepScale, -1, 0, 6, vocaldsp::scales::maskFor (0, 6, 0), 0 },
        { "tuning 50 up stays 50", 0, 2, 0, 50, &TunePage::stepTuning, 1, 0, 2, 0xFFF, 50 },
        { "tuning -50 down stays -50", 0, 2, 0, -50, &TunePage::stepTuning, -1, 0, 2, 0xFFF, -50 },
        { "tuning 0 down gives -1", 0, 2, 0, 0, &TunePage::stepTuning, -1, 0, 2, 0xFFF, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set (paramid::key, (float) c.key);
        set (paramid::tuningOffset, c.tuning);
        // With scale 5 the scale parameter is not set here: choosing custom notes must itself
        // switch the scale to 5, which the wanted scale then confirms.
        if (c.scale == 5)
            processor.setCustomNoteMask ((uint16_t) c.customMask);
        else
            set (paramid::scale, (float) c.scale);
        // Taken before the step, for the row that wants the mask unchanged: going from Minor
        // Pentatonic to Custom must keep the notes that were sounding.
        const auto before = processor.getEffectiveNoteMask();

        (page.get()->*c.step) (c.delta);
        EXPECT_EQ ((int) value (paramid::key), c.wantKey);
        EXPECT_EQ ((int) value (paramid::scale), c.wantScale);
        EXPECT_EQ ((int) processor.getEffectiveNoteMask(), c.wantMask < 0 ? (int) before : c.wantMask);
        EXPECT_EQ (value (paramid::tuningOffset), c.wantTuning);
    }
    EXPECT_EQ (TunePage::tuningText (-1), "-1 ct");
    EXPECT_EQ (TunePage::tuningText (5), "+5 ct");
    EXPECT_EQ (TunePage::tuningText (0), "0 ct");
    // One cent down is 440 * 2^(-1/1200) = 439.75 Hz, shown with one decimal as 439.7.
    EXPECT_EQ (TunePage::referenceText (-1), "A4 = 439.7 Hz");
    EXPECT_EQ (TunePage::referenceText (0), "A4 = 440.0 Hz");
}

TEST_F (TuneFixture, ModeChipsSetTheModeAndOnlyPresetModesLoadTheirKnobs)
{
    // These four values differ from the ones Natural loads, so a mode that wrongly loaded or kept
    // its knobs would show.
    const std::pair<const char*, float> details[] = { { paramid::retuneSpeed, 7 }, { paramid::humanize, 33 }, { paramid::flexTune, 44 }, { paramid::vibrato, 55 } };
    for (auto [id, v] : details)
        set (id, v);
    clickPage (page->modeChips[0]);   // Off
    // A chip's place in the row is not its parameter value: the first chip, Off, is mode 3, and
    // the third, Natural, is mode 1.
    EXPECT_EQ ((int) value (paramid::autotuneMode), 3);
    for (auto [id, v] : details)
        EXPECT_NEAR (value (id), v, 0.11f) << id;

    clickPage (page->modeChips[2]);   // Natural
    EXPECT_EQ ((int) value (paramid::autotuneMode), 1);
    const std::pair<const char*, float> natural[] = { { paramid::retuneSpeed, 110 }, { paramid::humanize, 60 }, { paramid::flexTune, 50 }, { paramid::vibrato, 100 } };
    for (auto [id, v] : natural)
        EXPECT_NEAR (value (id), v, 0.11f) << id;
}

TEST_F (TuneFixture, DraggingADetailKnobSwitchesAPresetModeToCustom)
{
    struct Case
    {
        int knob, modeBefore, modeAfter;
    };
    // Modes 0 to 2 are the presets, 3 is Off and 4 is Custom. Touching one of the detail knobs
    // means the preset no longer describes the sound, so the mode becomes 4; knob 0 is not part of
    // a preset and leaves the mode alone.
    const Case cases[] = {
        { 1, 0, 4 },   // Retune Speed in Classic
        { 4, 2, 4 },   // Vibrato in Hard Tune
        { 0, 0, 0 },   // Amount never switches
        { 1, 3, 3 },   // Off stays Off
        { 2, 4, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (page->knobs[(size_t) c.knob].paramId);
        set (paramid::autotuneMode, (float) c.modeBefore);
        auto& slider = page->knobs[(size_t) c.knob].slider;
        click (slider, slider.getLocalBounds().getCentre());
        // The press opens a drag on the slider and this release closes it. The next case may use
        // the same knob again, and must find it at rest. No movement is sent, so the switch has to
        // come from touching the knob rather than from a changed value.
        slider.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &slider,
                                          &slider, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
        EXPECT_EQ ((int) value (paramid::autotuneMode), c.modeAfter);
    }

    // Alt-click returns a knob to its value; the parameter follows.
    set (paramid::vibrato, 10);
    click (page->knobs[4].slider, page->knobs[4].slider.getLocalBounds().getCentre(), juce::ModifierKeys::altModifier);
    EXPECT_NEAR (value (paramid::vibrato), 100.0f, 0.01f);
}

TEST_F (TuneFixture, TheKeyboardTogglesNotesButNeverBlocksTheLastOne)
{
    // Only C is allowed. Blocking it as well would leave no note to tune to, so the click must
    // change nothing.
    processor.setCustomNoteMask (0x001);
    clickPage (page->keyBoxes[0]);
    EXPECT_EQ (processor.getEffectiveNoteMask(), 0x001);

    set (paramid::key, 0);
    set (paramid::scale, 0);                   // C major
    clickPage (page->keyBoxes[1]);      // C#, a black key over the white ones
    // Editing a note of a named scale turns the scale into Custom, starting from the notes that
    // scale had: C major 0xAB5 plus C# is 0xAB7, and taking E away next leaves 0xAA7.
    EXPECT_EQ ((int) value (paramid::scale), 5);
    EXPECT_EQ (processor.getEffectiveNoteMask(), 0xAB5 | 0x002);
    clickPage (page->keyBoxes[4]);      // E blocked
    EXPECT_EQ (processor.getEffectiveNoteMask(), (0xAB5 | 0x002) & ~0x010);
}

TEST (TunePageStatic, NoteNames)
{
    // Octaves follow n / 12 - 1, so 60 gives C4, 57 gives A3 and 0 gives C-1. A4 and B4 show that
    // the octave number changes at C, not at A.
    const std::pair<int, const char*> cases[] = { { 60, "C4" }, { 57, "A3" }, { 0, "C-1" }, { 69, "A4" }, { 71, "B4" } };
    for (auto [n, name] : cases)
        EXPECT_EQ (TunePage::noteName (n), name) << n;
}

TEST_F (TuneFixture, LayoutFollowsTheWidth)
{
    EXPECT_EQ (page->getWidth(), 860);
    EXPECT_EQ (page->keyBoxes[0].getX(), 428);
    EXPECT_EQ (page->tuningBox.getWidth(), 104);
    EXPECT_EQ (page->keyboardArea, juce::Rectangle<int> (426, 362, 434, 86));
    EXPECT_EQ (page->footer.getBounds(), juce::Rectangle<int> (0, 606, 860, 36));
    // The knobs stand in columns of 860 / 5 = 172, centred at 86 + 172 * i. For the third that is
    // 430, less half of its width of 76, so x is 392.
    EXPECT_EQ (page->knobs[2].slider.getBounds(), juce::Rectangle<int> (86 + 2 * 172 - 38, 470, 76, 76));

    // A narrower page uses the tighter tuning row, 96 instead of 104 wide, at a fixed place, while
    // the live box keeps its distance from the right edge: at 851 it starts at 531. The change
    // lies somewhere above 851 and no higher than 860.
    for (int w : { 851, 800, 700 })
    {
        page->setSize (w, 642);
        EXPECT_EQ (page->tuningUpBox.getX(), 378) << w;
        EXPECT_EQ (page->tuningBox.getWidth(), 96) << w;
        EXPECT_EQ (page->liveBox.getX(), w - 320) << w;
    }
}

//==============================================================================
// Voice range

TEST_F (TuneFixture, PercentilesGiveTheComfortZoneAndTheRange)
{
    struct Case
    {
        double p2, p10, p90, p98;
        float comfortLow, comfortHigh, rangeLow, rangeHigh;
    };
    // The comfort zone spans the 10th to 90th percentiles but is at least 7 semitones: 55.125 to
    // 60.125 is only 5 wide, so its middle 57.625 is taken with 3.5 on each side. The range
    // reaches 3 semitones beyond comfort, or out to the 2nd and 98th percentiles where they lie
    // further. In the third row 50.125 - 3 = 47.125 beats the measured 48.125.
    const Case cases[] = {
        { 53.125, 55.125, 60.125, 62.125, 54.125f, 61.125f, 51.125f, 64.125f },   // narrow: 7 semitones around the middle
        { 50.125, 55.125, 60.125, 66.125, 54.125f, 61.125f, 50.125f, 66.125f },
        { 48.125, 50.125, 60.125, 63.125, 50.125f, 60.125f, 47.125f, 63.125f },   // wide: the 10th to 90th percentiles
    };
    for (const auto& c : cases)
    {
        page->startVoiceMeasure ({});
        fillHistogram ({ { binOf (c.p2), 0.5f }, { binOf (c.p10), 2.0f }, { binOf ((c.p10 + c.p90) / 2.0), 15.0f },
                         { binOf (c.p90), 2.0f }, { binOf (c.p98), 0.5f } });
        page->timerCallback();
        ASSERT_EQ (page->getVoiceState(), VS::result);
        // Reaching a result also ends the capture, so the processor's flag must be off without a
        // click.
        EXPECT_FALSE (processor.voiceMeasureOn.load());
        EXPECT_FLOAT_EQ (page->result.comfort.low, c.comfortLow);
        EXPECT_FLOAT_EQ (page->result.comfort.high, c.comfortHigh);
        EXPECT_FLOAT_EQ (page->result.range.low, c.rangeLow);
        EXPECT_FLOAT_EQ (page->result.range.high, c.rangeHigh);
        EXPECT_TRUE (page->nameEditor.isVisible());
        // No singer is stored by this test, so the default name stays free and is offered in each
        // round.
        EXPECT_EQ (page->nameEditor.getText(), "Main voice");
    }
}

TEST_F (TuneFixture, TwelveVoicedSecondsAreNeededAndAHeldNoteIsNamed)
{
    auto spread = [&] (float total)
    {
        processor.measureHistogram.fill (0.0f);
        // Bins 96 to 144, notes 48.125 to 60.125, get equal shares, so the voice is wide enough
        // and only the time decides. The total is stored directly below, as a sum of 49 rounded
        // shares could fall just short of 12.
        for (int k = 0; k < 49; ++k)   // an octave, from C3 up
            processor.measureHistogram[(size_t) (binOf (48.125) + k)] = total / 49.0f;
        processor.measureTotal = total;
    };
    page->startVoiceMeasure ({});
    spread (11.9f);
    page->timerCallback();
    EXPECT_EQ (page->getVoiceState(), VS::listening);
    EXPECT_TRUE (processor.voiceMeasureOn.load());
    EXPECT_TRUE (page->stripTexts().detail.startsWith ("Heard so far: "));
    spread (12.0f);
    page->timerCallback();
    EXPECT_EQ (page->getVoiceState(), VS::result);

    // One held note: named after 6 seconds, and never a result.
    page->startVoiceMeasure ({});
    fillHistogram ({ { binOf (57.125), 5.9f } });
    page->timerCallback();
    EXPECT_FALSE (page->measureNarrow);
    // 24 seconds are well past the 12 needed, yet the 10th percentile is 57.125 and the 90th is
    // 59.125. Two semitones still count as one held note, so time alone cannot finish the measure.
    fillHistogram ({ { binOf (57.125), 20.0f }, { binOf (59.125), 4.0f } });
    page->timerCallback();
    EXPECT_EQ (page->getVoiceState(), VS::listening);
    EXPECT_EQ (page->stripTexts().detail, "Sing a melody that goes up and down, not one held note");

    // Nothing heard: no zone, the pause hint; a muted mic is said first.
    page->startVoiceMeasure ({});
    page->timerCallback();
    EXPECT_EQ (page->getVoiceState(), VS::listening);
    EXPECT_EQ (page->heard.high, 0.0f);
    EXPECT_EQ (page->stripTexts().detail, "Pauses are fine: only the notes you sing count");
    processor.micMuted.store (true);
    // No timer tick runs in between: the mute is read when the text is built, and it comes before
    // the hint about pauses.
    EXPECT_EQ (page->stripTexts().detail, "Your mic is muted: turn it on to be heard");
    processor.micMuted.store (false);

    // A total with no bin filled reads every percentile as the top note: no crash, no result.
    processor.measureTotal = 30.0f;
    page->timerCallback();
    EXPECT_EQ (page->getVoiceState(), VS::listening);
}

TEST_F (TuneFixture, ASavedRangeIsStoredAndShownForTheActiveSinger)
{
    reachResult();
    clickPage (page->voiceMainBox);   // Save voice, under "Main voice"
    EXPECT_EQ (page->getVoiceState(), VS::idle);
    // Read back from the file, not from the page, so the test proves that the save reached the
    // disk.
    const auto store = voiceprofiles::load (voiceprofiles::defaultFile());
    ASSERT_EQ (store.singers.size(), 1u);
    EXPECT_EQ (store.singers[0].name, "Main voice");
    EXPECT_EQ (processor.getActiveSingerId(), store.singers[0].id);
    // The middle dot is not ASCII, so the expected text goes through fromUTF8; JUCE's plain String
    // constructor takes ASCII only.
    EXPECT_EQ (page->stripTexts().title, juce::String::fromUTF8 ("Voice range \xc2\xb7 Main voice"));
    EXPECT_TRUE (page->stripTexts().detail.startsWith ("Saved for Main voice."));

    // A new page shows the stored zone, and the idle button measures that singer again.
    page = std::make_unique<TunePage> (makePagesHost (processor), laf);
    // The stored notes are named by the nearest semitone: comfort 54.125 and 61.125 read as F#3
    // and C#4, the range 51.125 and 64.125 as D#3 and E4.
    EXPECT_EQ (page->stripTexts().detail, juce::String::fromUTF8 ("Comfortable F#3 \xe2\x80\x93 C#4 - reach D#3 \xe2\x80\x93 E4"));
    juce::String main, second;
    page->voiceButtonTexts (main, second);
    EXPECT_EQ (main, "Measure again");
    clickPage (page->voiceMainBox);
    EXPECT_EQ (page->getVoiceState(), VS::listening);
    EXPECT_EQ (page->getMeasureSingerId(), store.singers[0].id);
}

TEST_F (TuneFixture, ANameTakenByAnotherSingerAsksFirst)
{
    // The first pair is the range and the second the comfort zone; the low end of 40 is what later
    // shows whether this singer was overwritten.
    const auto other = processor.storeSinger ({}, "Main voice", { { 40, 70 }, { 50, 60 } });
    ASSERT_TRUE (other.isNotEmpty());
    reachResult();
    EXPECT_EQ (page->nameEditor.getText(), "Singer 2");

    // The typed name has outer blanks and other capitals. It must still match, and the question
    // must show the stored spelling.
    page->nameEditor.setText ("  main VOICE ", false);
    page->saveVoice();
    ASSERT_EQ (page->getVoiceState(), VS::nameTaken);
    EXPECT_EQ (page->stripTexts().title, "\"Main voice\" already exists");
    // The name is locked while the question is open, so the answer applies to the name that was
    // asked about.
    EXPECT_FALSE (page->nameEditor.isEnabled());
    EXPECT_EQ (voiceprofiles::load (voiceprofiles::defaultFile()).singers[0].range.low, 40.0f);   // nothing written yet

    // Use another name: back to the result with a free name.
    clickPage (page->voiceSecondBox);
    ASSERT_EQ (page->getVoiceState(), VS::result);
    EXPECT_EQ (page->nameEditor.getText(), "Singer 2");

    // Overwrite: the other singer's range is replaced; still one singer.
    page->nameEditor.setText ("MAIN voice", false);
    page->saveVoice();
    ASSERT_EQ (page->getVoiceState(), VS::nameTaken);
    clickPage (page->voiceMainBox);
    EXPECT_EQ (page->getVoiceState(), VS::idle);
    const auto store = voiceprofiles::load (voiceprofiles::defaultFile());
    ASSERT_EQ (store.singers.size(), 1u);
    // Overwriting keeps the singer's id and replaces its range, so whatever refers to that id
    // stays valid.
    EXPECT_EQ (store.singers[0].id, other);
    EXPECT_NEAR (store.singers[0].range.low, 51.125f, 0.01f);   // stored to two decimals

    // An empty name saves nothing.
    reachResult (other);
    page->nameEditor.setText ("   ", false);
    page->saveVoice();
    EXPECT_EQ (page->getVoiceState(), VS::result);

    // The singer menu's choices: a stored singer fills the name, 1000 a new singer.
    page->chooseSinger (1000);
    EXPECT_EQ (page->getMeasureSingerId(), "");
    EXPECT_EQ (page->nameEditor.getText(), "Singer 2");
    // Menu ids count stored singers from 1. The name that comes back is the spelling typed at the
    // overwrite.
    page->chooseSinger (1);
    EXPECT_EQ (page->getMeasureSingerId(), other);
    EXPECT_EQ (page->nameEditor.getText(), "MAIN voice");
}

TEST_F (TuneFixture, AnUnwritableStoreKeepsTheResult)
{
    reachResult();
    // The data folder is a plain file: nothing can be written under it.
    zorvatest::ScratchFolder blocked;
    blocked.folder.getChildFile ("Zorva Studio").replaceWithText ("not a folder");
    const char* old = std::getenv ("XDG_DATA_HOME");
    const juce::String saved (old != nullptr ? old : "");
    ::setenv ("XDG_DATA_HOME", blocked.folder.getFullPathName().toRawUTF8(), 1);

    // Checks the setup itself: if the folder existed, the save below could succeed and the test
    // would prove nothing.
    ASSERT_FALSE (voiceprofiles::defaultFile().getParentDirectory().isDirectory());
    const auto before = page->result;
    clickPage (page->voiceMainBox);
    EXPECT_EQ (page->getVoiceState(), VS::result);
    EXPECT_EQ (page->stripTexts().detail, "Voice range not saved");
    // The editor stays open and usable, so the user can save again without singing again.
    EXPECT_TRUE (page->nameEditor.isVisible() && page->nameEditor.isEnabled());
    EXPECT_EQ (page->result.range.low, before.range.low);
    EXPECT_EQ (page->result.comfort.high, before.comfort.high);
    ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

TEST_F (TuneFixture, ClosingAPageReleasesOnlyItsOwnMeasure)
{
    // The processor has one measuring flag for all its pages. Closing the page that is measuring
    // has to clear it, or the processor would go on measuring with no page to end it.
    page->startVoiceMeasure ("a");
    EXPECT_TRUE (processor.voiceMeasureOn.load());
    page.reset();
    EXPECT_FALSE (processor.voiceMeasureOn.load());

    auto first = std::make_unique<TunePage> (makePagesHost (processor), laf);
    auto second = std::make_unique<TunePage> (makePagesHost (processor), laf);
    first->startVoiceMeasure ({});
    second->startVoiceMeasure ({});
    // The second page started last and owns the measure now, so closing the first must leave the
    // flag on.
    first.reset();
    EXPECT_TRUE (processor.voiceMeasureOn.load());
    second->setVoiceState (VS::idle);   // Cancel
    EXPECT_FALSE (processor.voiceMeasureOn.load());

    // A page that started and cancelled before another started does not stop the later one.
    auto third = std::make_unique<TunePage> (makePagesHost (processor), laf);
    third->startVoiceMeasure ({});
    second.reset();
    EXPECT_TRUE (processor.voiceMeasureOn.load());
}

TEST_F (TuneFixture, TheTimerMirrorsTheTuneScopeAndFollowsTheSinger)
{
    for (int i = 0; i < 200; ++i)
    {
        // Written as a ring: the slot is filled before the index moves on, so a reader that
        // follows the index never meets an unwritten entry.
        const int slot = processor.tuneScopeWrite.load();
        processor.tuneScope[(size_t) slot] = { 64.3f, 64.0f, 64.0f };
        processor.tuneScopeWrite.store ((slot + 1) % CalvaneAudioProcessor::tuneScopeSize);
    }
    page->timerCallback();
    EXPECT_FLOAT_EQ (page->latest.inputNote, 64.3f);
    EXPECT_FLOAT_EQ (page->history.back().outputNote, 64.0f);
    // The history holds more than the 200 points written, so its oldest entry is still empty,
    // while the newest one is at the back.
    EXPECT_EQ (page->history.front().inputNote, 0.0f);
    // The view moves 8 % of the way to the sung note on each tick, from a start of 57: 57 + 7.3 *
    // 0.08 = 57.584.
    EXPECT_NEAR (page->viewCentre, 57.0f + (64.3f - 57.0f) * 0.08f, 1e-4f);

    // Painting every state at a small and a zero size does not fail.
    juce::Image image (juce::Image::ARGB, 860, 642, true);
    juce::Graphics g (image);
    page->paint (g);
    page->setSize (0, 0);
    page->paint (g);
}
