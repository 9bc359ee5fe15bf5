// The main window's device state and choices on a device manager of the test's own
// and the in-memory sound server: a virtual cable chosen as headphones moves to the
// livestream output once, outputs that loop into the microphone are refused, and a
// plug-in host's window leaves the devices alone.
#include "EditorFixture.h"
#include "app/AudioDeviceAccess.h"
#include "routing/DeviceClassification.h"
#include "support/FakeDeviceType.h"
#include "support/FakeSoundServer.h"
#include "support/TestHome.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
const juce::String builtIn ("Built-in Audio Analog Stereo");
const juce::String cable ("Stream Cable");

struct DeviceChoiceBench
{
    DeviceChoiceBench()
    {
        server->addSink ("stream_cable", cable, {}, {}, 77);   // a null sink: a virtual cable
        soundserver::setSharedForTests (server);
        type->plug (builtIn, 0, 2);
        type->plug (cable, 0, 2);
        type->plug ("USB Mic", 1, 0);
        type->plug ("Monitor of " + cable, 2, 0);
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
        manager.initialise (2, 2, nullptr, true);
        appaudio::setDeviceManagerForTests (&manager);
    }

    ~DeviceChoiceBench()
    {
        appaudio::setDeviceManagerForTests (nullptr);
        manager.closeAudioDevice();
        soundserver::setSharedForTests (nullptr);
    }

    void choose (const juce::String& output, const juce::String& input)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = output;
        setup.inputDeviceName = input;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    }

    juce::String output() const { return manager.getAudioDeviceSetup().outputDeviceName; }

    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    zorvatest::FakeDeviceType* type = new zorvatest::FakeDeviceType ("PulseAudio");
    juce::AudioDeviceManager manager;
};
}

TEST (EditorDeviceChoice, AVirtualHeadphoneOutputMovesToTheLivestreamOutputOnce)
{
    FreshSettings settings;
    DeviceChoiceBench bench;
    ASSERT_EQ (routing::systemClassify (cable), routing::DeviceClass::VirtualCable);
    bench.choose (cable, "USB Mic");

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    EXPECT_EQ (editor->hostOutputName, cable);
    EXPECT_TRUE (editor->outputIsVirtual);
    EXPECT_TRUE (editor->migrationPending);   // posted by the window's own first refresh
    editor->refreshAudioDeviceState();         // a second refresh before it ran posts none

    zorvatest::pumpMessages (50);
    EXPECT_FALSE (editor->migrationPending);
    EXPECT_EQ (bench.output(), builtIn);
    EXPECT_EQ (processor.getMixOutDeviceName(), cable);
    EXPECT_EQ (editor->migratedOutputs, juce::StringArray (cable));
    EXPECT_EQ (editor->hostOutputName, builtIn);
    EXPECT_FALSE (editor->outputIsVirtual);
    EXPECT_EQ (processor.copyHostDevices().output, builtIn);

    // The livestream output off and the cable chosen as headphones again: this window
    // has handled that cable and leaves the choice to the user.
    editor->applyLivestreamOutput ({});
    EXPECT_EQ (processor.getMixOutDeviceName(), juce::String());
    bench.choose (cable, "USB Mic");
    editor->refreshAudioDeviceState();
    EXPECT_FALSE (editor->migrationPending);
    zorvatest::pumpMessages (50);
    EXPECT_EQ (bench.output(), cable);
}

TEST (EditorDeviceChoice, ACableThatFeedsTheMicrophoneStaysAndIsNotTriedAgain)
{
    FreshSettings settings;
    DeviceChoiceBench bench;
    bench.type->unplug ("USB Mic");   // no real microphone to take instead
    bench.choose (cable, "Monitor of " + cable);

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    zorvatest::pumpMessages (50);
    EXPECT_EQ (bench.output(), cable);
    EXPECT_EQ (processor.getMixOutDeviceName(), juce::String());
    EXPECT_EQ (editor->migratedOutputs, juce::StringArray (cable));
    editor->refreshAudioDeviceState();
    EXPECT_FALSE (editor->migrationPending);
}

TEST (EditorDeviceChoice, AnOutputThatLoopsIntoTheMicrophoneIsRefused)
{
    FreshSettings settings;
    DeviceChoiceBench bench;
    bench.type->unplug ("USB Mic");
    bench.choose (builtIn, "Monitor of " + cable);
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    ASSERT_EQ (bench.manager.getAudioDeviceSetup().inputDeviceName, "Monitor of " + cable);

    EXPECT_TRUE (editor->blockOutputThatLoopsIntoMic (cable));
    editor->applyLivestreamOutput (cable);
    EXPECT_EQ (processor.getMixOutDeviceName(), juce::String());

    // With the real microphone the same output is taken.
    bench.type->plug ("USB Mic", 1, 0);
    bench.choose (builtIn, "USB Mic");
    editor->refreshAudioDeviceState();
    EXPECT_FALSE (editor->blockOutputThatLoopsIntoMic (cable));
    editor->applyLivestreamOutput (cable);
    EXPECT_EQ (processor.getMixOutDeviceName(), cable);
}

TEST (EditorDeviceChoice, AtStartAMonitorInputGivesWayToTheRealMicrophone)
{
    FreshSettings settings;
    DeviceChoiceBench bench;
    bench.choose (builtIn, "Monitor of " + cable);
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    EXPECT_EQ (bench.manager.getAudioDeviceSetup().inputDeviceName, "USB Mic");
    EXPECT_EQ (bench.output(), builtIn);
    EXPECT_EQ (processor.copyHostDevices().input, "USB Mic");
}

TEST (EditorDeviceChoice, InAPluginHostOnlyTheLabelsChange)
{
    FreshSettings settings;
    edtest::ScopedHosted hosted;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setOutputForTests (cable, "ALSA");
    editor->refreshAudioDeviceState();
    EXPECT_EQ (editor->hostOutputName, juce::String());
    EXPECT_FALSE (editor->outputIsVirtual);
    EXPECT_FALSE (editor->migrationPending);
    EXPECT_EQ (processor.copyHostDevices().output, juce::String());
    editor->autoConfigureFocusriteIfNeeded();   // no device manager: nothing to do
}
