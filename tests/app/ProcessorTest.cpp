/*
 * Builds the whole application processor and checks what it sets up from the settings file, how it
 * stores and restores its state, how it handles mix output devices, and that sound passes through
 * it. The constructor reads the settings, so a test calls useSettings first and creates the
 * processor afterwards; a change to the file made later would not test the start. The settings
 * file and the interface language are shared by all processors in the process, so each test begins
 * by writing the file anew, and a test that switches the language puts it back.
 */
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/CameraAudioLink.h"
#include "dsp/ParameterTable.h"
#include "pages/SupportMonitor.h"
#include "routing/DriftRing.h"
#include "ui/I18n.h"
#include "support/TestHome.h"

namespace
{
// Puts the given keys in a fresh application settings file.
void useSettings (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // Deleting first keeps keys written by an earlier test from leaking into this one; an empty
    // list therefore means a first start.
    paths::settingsFile().deleteFile();
    auto file = sharedsettings::open();
    for (auto& [k, v] : values)
        file->setValue (k, v);
    // Saved before returning, so the values are on disk when the next processor is constructed.
    file->save();
}

// The plain value of a parameter, such as 33 for 33 %, not its 0..1 position. The id must exist.
float plain (CalvaneAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
}

TEST (Processor, FirstStartBuildsEveryServiceWithItsStartValues)
{
    useSettings ({});
    i18n::resetForTests();   // as in a fresh process: the language is settled by the first processor
    CalvaneAudioProcessor p;

    EXPECT_EQ (p.getParameters().size(), (int) paramtable::rows().size());
    // The parameter tree alone starts REVERB_SHORT_MIX and ECHO_MIX at 0; these higher values are
    // put in by the processor when there is no stored state.
    EXPECT_EQ (plain (p, paramid::reverbShortMix), 15.0f);
    EXPECT_EQ (plain (p, paramid::echoMix), 20.0f);
    // Both marks are properties on the state tree, not parameters, so they travel with a saved
    // state but do not appear in the parameter list.
    EXPECT_TRUE ((bool) p.parameters.state.getProperty ("recordStemsDryV1"));
    EXPECT_TRUE ((bool) p.parameters.state.getProperty ("masterGainV2"));
    EXPECT_EQ (p.getName(), "Zorva Studio");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.acceptsMidi());

    // Has to hold before the thread is looked at. The capture thread already runs after
    // construction, without waiting for prepareToPlay.
    ASSERT_NE (p.getLoopbackCapture(), nullptr);
    EXPECT_TRUE (p.getLoopbackCapture()->isThreadRunning());
    EXPECT_EQ (p.getLoopbackCapture()->getThreadName(), "Music capture");
    EXPECT_NE (p.getCameraAudioLink(), nullptr);
    EXPECT_NE (p.getQuickActions(), nullptr);
    EXPECT_NE (p.getSupportMonitor(), nullptr);
    EXPECT_TRUE (p.getSupportMonitor()->isTimerRunning());
    EXPECT_EQ (p.getSupportMonitor()->getTimerInterval(), 1000);
    EXPECT_FALSE (p.isMixOutActive());

    // Every EQ band field has its cached handle.
    for (auto& band : p.eqBandValues)
        for (auto* field : band)
            EXPECT_NE (field, nullptr);

    // The interface language was settled: Vietnamese unless "en" was stored.
    EXPECT_EQ (sharedsettings::open()->getValue ("language"), i18n::isEnglish() ? "en" : "vi");
}

TEST (Processor, StartupSettingsAreReadAndClamped)
{
    // Modes outside 0..2 go to the nearer end, so 7 gives 2 and -3 gives 0; text that is not a
    // number reads as 0.
    struct Case { juce::var stored; int expected; };
    for (auto c : { Case { 7, 2 }, Case { -3, 0 }, Case { 1, 1 }, Case { "x", 0 } })
    {
        useSettings ({ { "monitorMusicMode", c.stored }, { "musicApp", "org.player" },
                       { "scoreSettings", "{\"enabled\":true,\"overlayPort\":80,\"strictness\":2}" } });
        // A new processor for each case, because the stored values are picked up in the
        // constructor.
        CalvaneAudioProcessor p;
        EXPECT_EQ ((int) p.getMonitorMusicMode(), c.expected);
        EXPECT_EQ (p.getMusicApp(), "org.player");
        auto score = p.getScoreSettings();
        EXPECT_TRUE (score.enabled);
        // Port 80 is raised to 1024, the lowest allowed, while the rest of the stored object is
        // kept. The style is absent from the JSON, so it takes its default.
        EXPECT_EQ (score.overlayPort, 1024);
        EXPECT_EQ (score.strictness, 2);
        EXPECT_EQ (score.style, "tinh_nghich");
    }
}

TEST (Processor, StoredStateReplacesFirstStartValues)
{
    useSettings ({});
    juce::MemoryBlock saved;
    {
        // The inner scope destroys this processor before the next one starts, so the values can
        // reach it through the saved block alone. 33 is chosen to differ from the first-start 20.
        CalvaneAudioProcessor p;
        auto* echo = p.parameters.getParameter (paramid::echoMix);
        echo->setValueNotifyingHost (echo->convertTo0to1 (33.0f));
        auto* key = p.parameters.getParameter (paramid::key);
        key->setValueNotifyingHost (key->convertTo0to1 (7.0f));
        p.getStateInformation (saved);
    }
    CalvaneAudioProcessor restored;
    // Proves that the new instance begins at the first-start value, so the 33 read after the
    // restore must come from the saved state.
    EXPECT_EQ (plain (restored, paramid::echoMix), 20.0f);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (plain (restored, paramid::echoMix), 33.0f);
    EXPECT_EQ (plain (restored, paramid::key), 7.0f);

    // Bytes that are not a state of ours change nothing.
    const char junk[] = "not a state";
    restored.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (plain (restored, paramid::echoMix), 33.0f);
}

TEST (Processor, MixOutDeviceThatCannotOpenKeepsTheStoredChoice)
{
    useSettings ({ { "mixOutDevice", "Stream Cable" } });
    CalvaneAudioProcessor p;   // the stored device is tried at start; failing is quiet
    EXPECT_FALSE (p.isMixOutActive());
    EXPECT_EQ (sharedsettings::open()->getValue ("mixOutDevice"), "Stream Cable");

    juce::String error;
    // The language is global to the process, so it is remembered here and put back after both
    // messages have been checked.
    const auto language = i18n::current();
    i18n::setLanguage (i18n::en, false);   // the reason is given in the interface language
    EXPECT_FALSE (p.setMixOutDevice ("No Such Output", error));
    EXPECT_EQ (error, "Device not found: No Such Output");
    i18n::setLanguage (i18n::vi, false);
    EXPECT_FALSE (p.setMixOutDevice ("No Such Output", error));
    EXPECT_EQ (error, juce::String::fromUTF8 ("Không tìm thấy thiết bị: No Such Output"));
    i18n::setLanguage (language, false);
    // A failed attempt must leave the setting alone: a device that is unplugged today can then be
    // found again at a later start.
    EXPECT_EQ (sharedsettings::open()->getValue ("mixOutDevice"), "Stream Cable");

    // An empty name switches the mix output off. Unlike an unknown device this succeeds, and the
    // choice is stored.
    EXPECT_TRUE (p.setMixOutDevice ({}, error));
    EXPECT_EQ (p.getMixOutDeviceName(), "");
    EXPECT_EQ (p.getMixOutLatencyMs(), 0.0);
    // getValue cannot tell a stored empty choice from a missing key, so the key itself is checked
    // as well.
    EXPECT_TRUE (sharedsettings::open()->containsKey ("mixOutDevice"));
    EXPECT_EQ (sharedsettings::open()->getValue ("mixOutDevice"), "");
}

TEST (Processor, WithoutAMixOutOutputNoStreamAudioDelayIsKept)
{
    useSettings ({});
    CalvaneAudioProcessor p;
    auto* link = p.getCameraAudioLink();
    // A moderate, a negative and a large delay are all refused while no mix output is open, and
    // the ring's target latency stays at 20 ms.
    for (auto in : { 120.0, -5.0, 900.0 })
    {
        EXPECT_FALSE (link->setStreamAudioDelayMs (in));
        EXPECT_EQ (p.getMixOutRing().targetLatencyMs.load(), 20.0);
    }
}

TEST (Processor, LayoutsMatchInputToOutputAndTheVoiceReachesTheOutput)
{
    useSettings ({});
    CalvaneAudioProcessor p;
    using CS = juce::AudioChannelSet;
    // Input and output must be the same set, and that set must be mono or stereo: 5.1 on both
    // sides matches and is still refused.
    struct Case { CS in, out; bool accepted; };
    for (const auto& c : { Case { CS::stereo(), CS::stereo(), true }, Case { CS::mono(), CS::mono(), true },
                           Case { CS::mono(), CS::stereo(), false }, Case { CS::stereo(), CS::mono(), false },
                           Case { CS::create5point1(), CS::create5point1(), false },
                           Case { CS::disabled(), CS::stereo(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A sung tone at the microphone comes out of the device.
    p.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    // 40 blocks of 256 samples are about 213 ms. The sine's phase counts on across blocks (b * 256
    // + i), as a restart in each block would add clicks to the tone.
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.2f * std::sin (6.283185f * 220.0f * (float) (b * 256 + i) / 48000.0f));
        p.processBlock (buffer, midi);
        // The first 20 blocks, about 107 ms, are left out so that the stages can settle and a
        // start-up transient does not decide the peak.
        if (b >= 20)
            loudest = std::max (loudest, buffer.getMagnitude (0, 256));
    }
    // The tone goes in with a peak of 0.2. The lower bound shows that it is not gated away or
    // muted, the upper one that the chain does not drive it close to full scale.
    EXPECT_GT (loudest, 0.02f);
    EXPECT_LT (loudest, 0.8913f);
    // One count for each processBlock call; preparing the processor adds none.
    EXPECT_EQ (p.blockCounter.load(), 40);
}
