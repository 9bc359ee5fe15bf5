// Auto Mic Setup on a private PulseAudio server: the program's "PulseAudio" device
// records the monitor of one null sink and plays into a second one, whose clock drives
// it. Real time, real clock.
#include "MicSetupFixture.h"
#include "app/PluginProcessor.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include "routing/linux/PulseAudioDeviceType.h"
#include "support/PrivatePulseServer.h"

using namespace micsetuptest;

namespace
{
// The suite name gives these tests a slot of the CTest resource for private servers.
class ProgramSoundServer : public pulsetest::ConnectedPulseTest
{
protected:
    ProgramSoundServer() : ConnectedPulseTest (true) {}

    void SetUp() override
    {
        ConnectedPulseTest::SetUp();
        if (HasFatalFailure())
            return;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        processor = std::make_unique<CalvaneAudioProcessor>();
        processor->inputChannelMode.store (1);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        type = std::make_unique<soundserver::PulseAudioDeviceType>();
        type->scanForDevices();
        device.reset (type->createDevice ("Test Output A", "Monitor of Test Output B"));
        ASSERT_NE (device, nullptr);
        juce::BigInteger two;
        two.setRange (0, 2, true);
        const auto error = device->open (two, two, 48000.0, 480);
        ASSERT_TRUE (error.isEmpty()) << error;
        player.setProcessor (processor.get());
        device->start (&player);
        overlay = std::make_unique<CalibrationOverlay> (*processor, laf);
    }

    void TearDown() override
    {
        overlay.reset();
        if (device != nullptr)
            device->close();
        player.setProcessor (nullptr);
        device.reset();
        type.reset();
        processor.reset();
        ConnectedPulseTest::TearDown();
    }

    // Runs the wizard's 60 Hz tick in real time until the stage or the time limit.
    void tickUntil (CalibrationOverlay::Stage stage, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (overlay->stage != stage && juce::Time::getMillisecondCounterHiRes() < end)
        {
            overlay->timerCallback();
            juce::Thread::sleep (16);
        }
    }

    std::unique_ptr<CalvaneAudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<soundserver::PulseAudioDeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
    ModernLookAndFeel laf;
    std::unique_ptr<CalibrationOverlay> overlay;
};
}

TEST_F (ProgramSoundServer, LosingTheOutputSinkMidPhaseGivesNoAudio)
{
    overlay->primaryButton.onClick();
    tickUntil (CalibrationOverlay::measuring, 10.0);
    ASSERT_EQ (overlay->stage, CalibrationOverlay::measuring);

    // Unload the sink the device plays into: its clock stops.
    const auto modules = juce::StringArray::fromLines (server->pactl ({ "list", "short", "modules" }));
    juce::String index;
    for (const auto& line : modules)
        if (line.contains ("module-null-sink") && line.contains ("zorva_test_a"))
            index = line.upToFirstOccurrenceOf ("\t", false, false).trim();
    ASSERT_TRUE (index.isNotEmpty()) << modules.joinIntoString ("\n");
    server->pactl ({ "unload-module", index });

    tickUntil (CalibrationOverlay::failed, 15.0);
    EXPECT_EQ (overlay->stage, CalibrationOverlay::failed);
    EXPECT_EQ (overlay->result.title, "No audio from the microphone");
    EXPECT_FALSE (processor->musicMuted.load());
    EXPECT_FALSE (processor->rawInputCapture.load());
}

