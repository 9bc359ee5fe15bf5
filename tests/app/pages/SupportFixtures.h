#pragma once
// What the support tests share: a settings folder of the test's own (English texts, the
// maker's API base pointing where the test says), and short network bounds.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/MakerSettings.h"
#include "pads/QuickActions.h"   // the processor's recording engine reads its hot key
#include "core/SharedSettings.h"
#include "pages/SupportSend.h"
#include "support/PatientFeed.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/Theme.h"
#include <cmath>
#include <cstdlib>
#include <thread>

namespace supporttest
{
// A fresh XDG_CONFIG_HOME (and with it a fresh settings file) while it lives.
struct FreshConfig
{
    explicit FreshConfig (const juce::String& apiBase = {})
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        saved = old != nullptr ? juce::String (old) : juce::String();
        ::setenv ("XDG_CONFIG_HOME", scratch.folder.getFullPathName().toRawUTF8(), 1);
        sharedsettings::setValue ("language", "en");
        sharedsettings::setValue (makersettings::apiBaseKey, apiBase);
        i18n::resetForTests();
        theme::resetForTests();
        i18n::initialise();
        limits = support::limits();
    }
    ~FreshConfig()
    {
        support::limits() = limits;
        ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
        i18n::resetForTests();
        theme::resetForTests();
    }

    zorvatest::ScratchFolder scratch;
    juce::String saved;
    support::Limits limits;
};

// Pumps messages until the flag is set; generous, for a busy machine.
inline bool pumpUntilSet (const bool& flag, int timeoutMs = 20000)
{
    return zorvatest::pumpUntil ([&flag] { return flag; }, timeoutMs);
}

// The processor without a sound card at a rate, stereo in and out; `play` runs blocks of
// a sung tone on another thread while the message loop goes on.
struct Rig
{
    explicit Rig (double rate) : sampleRate (rate)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, 512);   // as the device's player does first
        processor.prepareToPlay (rate, 512);
        processor.setRecorderFeed (&feed);
    }
    ~Rig()
    {
        processor.getSessionRecorder().stop();
        processor.getSessionRecorder().waitUntilWritten();
        processor.setRecorderFeed (nullptr);
        processor.releaseResources();
    }

    // Runs `seconds` of audio through the processor and returns once it is done.
    void play (double seconds)
    {
        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            const auto frames = (juce::int64) std::llround (seconds * sampleRate);
            for (juce::int64 n = 0; n < frames; n += 512)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const float v = 0.3f * (float) std::sin (6.283185307179586 * 220.0 * (double) (position + i) / sampleRate);
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                position += 512;
                processor.processBlock (buffer, midi);
            }
            done = true;
        });
        zorvatest::pumpUntil ([&] { return done.load(); }, 120000);
        audio.join();
    }

    double sampleRate;
    juce::int64 position = 0;
    CalvaneAudioProcessor processor;
    zorvatest::PatientFeed feed { processor.getSessionRecorder() };
};

}
