#pragma once
// The program's processor playing through its "PulseAudio" device on a private server
// with two null sinks ("Test Output A" and "Test Output B"), as the application runs it:
// a device manager with that device type, the processor behind an audio player, and
// the settings of a fresh user.
#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"

#include <functional>
#include <memory>

class ProcessorOnAServer : public pulsetest::ConnectedPulseTest
{
protected:
    ProcessorOnAServer() : ConnectedPulseTest (true) {}

    void SetUp() override
    {
        ConnectedPulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        paths::settingsFile().deleteFile();
        manager = std::make_unique<juce::AudioDeviceManager>();
        manager->addAudioDeviceType (std::make_unique<soundserver::PulseAudioDeviceType>());
        processor = std::make_unique<CalvaneAudioProcessor>();
        player.setProcessor (processor.get());
        manager->addAudioCallback (&player);
    }

    // Derived fixtures drop what they made over the processor before calling this.
    void TearDown() override
    {
        if (manager != nullptr)
        {
            manager->removeAudioCallback (&player);
            manager->closeAudioDevice();
        }
        player.setProcessor (nullptr);
        processor.reset();
        manager.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);   // the processor installed its language's texts
        ConnectedPulseTest::TearDown();
    }

    // Opens the device on the output of that name, with no input.
    void playThrough (const juce::String& output)
    {
        manager->initialise (0, 2, nullptr, false);
        auto setup = manager->getAudioDeviceSetup();
        setup.outputDeviceName = output;
        setup.inputDeviceName = {};
        ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_EQ (manager->getCurrentAudioDeviceType(), "PulseAudio");
    }

    // Runs the message loop (timers, the server's list changes) until the condition holds
    // or the time is up.
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        return pulsetest::waitUntil ([&] { zorvatest::pumpMessages (20); return condition(); }, timeoutMs);
    }

    std::unique_ptr<juce::AudioDeviceManager> manager;
    std::unique_ptr<CalvaneAudioProcessor> processor;
    juce::AudioProcessorPlayer player;
};
