// The sound-card guard on a device type of the test's own, with the real processor as
// the audio callback: blocks are counted only while a device delivers audio. The guard
// is evaluated at exact 250 ms steps of a stepped clock.
#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "core/StartupMarks.h"
#include "routing/DeviceGuardian.h"
#include "support/FakeDeviceType.h"
#include "support/FakeSoundServer.h"
#include "ui/UiClock.h"

#include <thread>

namespace
{
double clockMs = 0.0, nextTickMs = 0.0;
double steppedClock() { return clockMs; }

juce::String stored() { return sharedsettings::open()->getValue ("preferredAudioSetup"); }

struct GuardBench
{
    explicit GuardBench (const juce::String& storedSetup = {}, zorvatest::FakeDeviceType* ownType = nullptr)
        : type (ownType != nullptr ? ownType : new zorvatest::FakeDeviceType ("Fake"))
    {
        paths::settingsFile().deleteFile();
        if (storedSetup.isNotEmpty())
            sharedsettings::setValue ("preferredAudioSetup", storedSetup);
        clockMs = nextTickMs = 1.0e6;
        uiclock::setForTests (&steppedClock);
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
        player.setProcessor (&processor);
        manager.addAudioCallback (&player);
    }

    ~GuardBench()
    {
        guard.reset();
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        manager.closeAudioDevice();
        uiclock::setForTests (nullptr);
        soundserver::setSharedForTests (nullptr);
    }

    // Opens the device manager on these devices (empty: the type's default) and makes
    // the guard.
    void start (const juce::String& output = {}, const juce::String& input = {})
    {
        manager.initialise (2, 2, nullptr, true);
        if (output.isNotEmpty() || input.isNotEmpty())
            choose (output, input);
        makeGuard();
    }

    void makeGuard()
    {
        guard = std::make_unique<DeviceGuardian> (manager, processor);
        guard->onRestored = [this] (const juce::String& name) { restoredNames.add (name); };
    }

    void choose (const juce::String& output, const juce::String& input, int buffer = 0)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = output;
        setup.inputDeviceName = input;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        if (buffer > 0)
            setup.bufferSize = buffer;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    }

    bool delivering()
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr || ! device->isPlaying())
            return false;
        auto* fake = dynamic_cast<zorvatest::FakeDeviceType::Device*> (device);
        return fake != nullptr && (fake->outputName.isEmpty() || type->registry->delivers (fake->outputName))
            && (fake->inputName.isEmpty() || type->registry->delivers (fake->inputName));
    }

    // One guard tick: at least one block has come when the device delivers, the timer's
    // evaluation runs exactly 250 ms after the last one, and the manager's change
    // notifications (from the device changes the tick made, or the test made before it)
    // arrive a millisecond later.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            if (delivering())
            {
                const int seen = guard->lastCallbackCount;
                const auto deadline = juce::Time::getMillisecondCounter() + 10000;
                while (processor.blockCounter.load() == seen && juce::Time::getMillisecondCounter() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            nextTickMs += 250.0;
            clockMs = nextTickMs;
            guard->evaluate();
            clockMs = nextTickMs + 1.0;
            manager.dispatchPendingMessages();
        }
    }

    void seconds (double s) { tick ((int) std::lround (s * 4.0)); }

    bool holdsMic() const { return processor.guardMutesMic.load(); }
    bool holdsOutput() const { return processor.guardMutesMonitor.load(); }

    zorvatest::FakeDeviceType* type;   // owned by the manager
    juce::AudioDeviceManager manager;
    CalvaneAudioProcessor processor;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<DeviceGuardian> guard;
    juce::StringArray restoredNames;
};

// A fake type whose listed devices may refuse to open, as a device that another
// program holds or whose driver is stuck does. Each refused open is noted with the time
// and whether the device manager still had a working device open at that moment.
class RefusingType : public zorvatest::FakeDeviceType
{
public:
    RefusingType() : zorvatest::FakeDeviceType ("Fake") {}

    struct Try
    {
        double atMs;
        bool otherDeviceOpen;
    };
    juce::StringArray refused;
    std::vector<Try> tries;
    std::function<bool()> otherDeviceOpen;

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        std::unique_ptr<juce::AudioIODevice> listed (zorvatest::FakeDeviceType::createDevice (outputName, inputName));
        return listed != nullptr ? new Refusing (*this, outputName, inputName) : nullptr;
    }

private:
    struct Refusing : zorvatest::FakeDeviceType::Device
    {
        Refusing (RefusingType& t, const juce::String& output, const juce::String& input)
            : Device (t, output, input), owner (t) {}

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
        {
            if (owner.refused.contains (outputName) || owner.refused.contains (inputName))
            {
                owner.tries.push_back ({ clockMs, owner.otherDeviceOpen != nullptr && owner.otherDeviceOpen() });
                return "Device or resource busy";
            }
            return Device::open (inputs, outputs, rate, bufferSize);
        }

        RefusingType& owner;
    };
};

// A bench on one two-channel interface "Scarlett" that has flowed long enough to be the
// preferred setup.
void settleOnScarlett (GuardBench& b)
{
    b.type->plug ("Scarlett");
    b.type->plug ("Built-in Audio");
    b.start ("Scarlett", "Scarlett");
    b.seconds (6.0);
    ASSERT_EQ (b.guard->preferred.output, "Scarlett");
    ASSERT_EQ (b.guard->state, DeviceGuardian::Normal);
}
}

TEST (DeviceGuardian, RemembersOnlyASetupThatFlowedForTwoSecondsAndNeverTheTap)
{
    GuardBench b;
    b.type->plug ("Scarlett");
    b.type->plug ("Zorva Music Tap");
    b.start ("Scarlett", "Scarlett");

    b.tick (7);   // 1.75 s
    EXPECT_EQ (stored(), juce::String());
    b.tick (2);
    const auto xml = juce::parseXML (stored());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PREFERREDAUDIO");
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","), "type,input,output,rate,buffer,inChans,outChans");
    EXPECT_EQ (xml->getStringAttribute ("type"), "Fake");
    EXPECT_EQ (xml->getStringAttribute ("rate"), "48000.0");
    EXPECT_EQ (xml->getStringAttribute ("inChans"), "11");
    EXPECT_EQ (xml->getStringAttribute ("outChans"), "11");

    // Channel 1 alone reads "10" (seen before the guard pairs it up again).
    auto setup = b.manager.getAudioDeviceSetup();
    setup.inputChannels = 2;
    setup.useDefaultInputChannels = false;
    ASSERT_EQ (b.manager.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (b.guard->currentSetup().inChans, "10");

    // The program's own tap flows as long as it likes: it is never the preferred setup.
    const auto before = stored();
    b.choose ("Zorva Music Tap", "Scarlett");
    b.seconds (5.0);
    EXPECT_EQ (stored(), before);
    EXPECT_EQ (b.guard->preferred.output, "Scarlett");
}

TEST (DeviceGuardian, UnplugHoldsBothAndReplugRestoresOnceWithTheLivestreamOutput)
{
    auto server = std::make_shared<FakeSoundServer>();
    server->addSink ("obs_capture", "OBS Capture");
    soundserver::setSharedForTests (server);

    GuardBench b;
    settleOnScarlett (b);
    juce::String error;
    ASSERT_TRUE (b.processor.setMixOutDevice ("OBS Capture", error)) << error;

    b.type->unplug ("Scarlett");
    server->removeDevice ("obs_capture");
    b.tick();
    EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
    EXPECT_TRUE (b.holdsMic());
    EXPECT_TRUE (b.holdsOutput());
    EXPECT_FALSE (b.guard->notFoundAtStart);
    EXPECT_EQ (b.guard->missingDeviceName, "Scarlett");
    // Whatever the manager was left on is flagged, not taken as a new choice.
    EXPECT_EQ (b.guard->flagged.output, b.manager.getCurrentAudioDevice() != nullptr
                                            ? b.manager.getAudioDeviceSetup().outputDeviceName : juce::String());

    b.seconds (3.0);   // nothing to restore while it is away
    EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
    EXPECT_FALSE (b.processor.livestreamOutputRunning());

    server->addSink ("obs_capture", "OBS Capture");
    const int opensBefore = b.type->opens();
    b.type->plug ("Scarlett");
    b.seconds (8.0);   // with ticks exactly on time
    EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
    EXPECT_EQ (b.type->opens() - opensBefore, 1);   // one restore, no repeated drops
    EXPECT_EQ (b.restoredNames, juce::StringArray ("Scarlett"));
    EXPECT_FALSE (b.holdsMic());
    EXPECT_FALSE (b.holdsOutput());
    EXPECT_EQ (b.manager.getAudioDeviceSetup().outputDeviceName, "Scarlett");
    EXPECT_TRUE (b.processor.livestreamOutputRunning());
    EXPECT_EQ (b.processor.getMixOutDeviceName(), "OBS Capture");
}

TEST (DeviceGuardian, LossesSilenceAndTheUsersActions)
{
    struct Row
    {
        const char* what;
        std::function<void (GuardBench&)> run;
    };
    const Row rows[] = {
        { "callbacks stop on the settled preferred setup",
          [] (GuardBench& b)
          {
              b.type->setSilent ("Scarlett", true);
              b.tick (5);
              EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);   // 1.25 s is not yet a loss
              for (int i = 0; i < 4 && b.guard->state == DeviceGuardian::Normal; ++i)
                  b.tick();
              EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
              EXPECT_FALSE (b.guard->flagged.names());
              EXPECT_TRUE (b.holdsMic() && b.holdsOutput());
          } },
        { "ignore hides the warning and keeps both holds",
          [] (GuardBench& b)
          {
              b.type->unplug ("Scarlett");
              b.tick();
              b.guard->ignore();
              EXPECT_TRUE (b.guard->dismissed);
              EXPECT_FALSE (b.guard->publishedWarning);
              EXPECT_TRUE (b.holdsMic() && b.holdsOutput());
          } },
        { "the computer's microphone releases only the microphone",
          [] (GuardBench& b)
          {
              b.type->unplug ("Scarlett");
              b.tick();
              b.guard->useFallbackMic();
              EXPECT_TRUE (b.guard->usingFallbackMic);
              EXPECT_FALSE (b.holdsMic());
              EXPECT_TRUE (b.holdsOutput());
              EXPECT_EQ (b.manager.getAudioDeviceSetup().inputDeviceName, "Built-in Audio");
              EXPECT_EQ (b.guard->flagged.input, "Built-in Audio");
              b.seconds (3.0);   // the flagged setup flows: still not a new choice
              EXPECT_EQ (b.guard->preferred.output, "Scarlett");
          } },
        { "after reconfigure another flowing setup becomes the preferred one",
          [] (GuardBench& b)
          {
              b.type->plug ("USB Mic", 1, 0);
              b.type->plug ("Headphones", 0, 2);
              b.type->unplug ("Scarlett");
              b.tick();
              b.guard->reconfigure();
              EXPECT_EQ (b.guard->state, DeviceGuardian::ManualSetup);
              EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
              b.choose ("Headphones", "USB Mic");
              b.seconds (2.5);
              EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
              EXPECT_EQ (b.guard->preferred.output, "Headphones");
              EXPECT_TRUE (stored().contains ("Headphones"));
          } },
        { "a new buffer size on the preferred devices is remembered after 2 s",
          [] (GuardBench& b)
          {
              b.choose ("Scarlett", "Scarlett", 512);
              b.tick (6);
              EXPECT_EQ (b.guard->preferred.buffer, 256);
              b.tick (3);
              EXPECT_EQ (b.guard->preferred.buffer, 512);
              EXPECT_TRUE (stored().contains ("buffer=\"512\""));
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        GuardBench b;
        settleOnScarlett (b);
        row.run (b);
    }
}

TEST (DeviceGuardian, RepairsASingleActiveInputOnceAndLeavesAOneInputDeviceAlone)
{
    struct Row
    {
        int inputs;
        int activeChannel;
        juce::String expected;
    };
    const Row rows[] = {
        { 4, 2, "1100" },   // the third: third and fourth
        { 4, 3, "1100" },   // the fourth (last): third and fourth
        { 1, 0, "1" },      // nothing to pair
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.inputs) + " inputs, channel " + juce::String (row.activeChannel));
        GuardBench b;
        b.type->plug ("Interface", row.inputs, 2);
        b.start ("Interface", "Interface");
        auto setup = b.manager.getAudioDeviceSetup();
        setup.inputChannels = juce::BigInteger();
        setup.inputChannels.setBit (row.activeChannel);
        setup.useDefaultInputChannels = false;
        ASSERT_EQ (b.manager.setAudioDeviceSetup (setup, true), juce::String());
        const int opens = b.type->opens();
        b.tick (2);
        EXPECT_EQ (b.guard->currentSetup().inChans, row.expected);

        if (row.inputs > 1)
        {
            // Once per signature: the user picking the single channel again on this very
            // device object is left alone until the device changes.
            EXPECT_EQ (b.type->opens() - opens, 1);
            b.guard->inputFixSignature = b.guard->signature;
            b.tick (2);
            EXPECT_EQ (b.type->opens() - opens, 1);
        }
    }
}

TEST (DeviceGuardian, NoAudioAfterFourSecondsUntilIgnoredForThatDevice)
{
    GuardBench b;
    settleOnScarlett (b);

    b.type->setSilent ("Built-in Audio", true);
    b.choose ("Built-in Audio", "Built-in Audio");
    b.tick (15);
    EXPECT_FALSE (b.guard->noAudio);
    b.tick (2);
    EXPECT_TRUE (b.guard->noAudio);

    b.guard->ignoreNoAudio();
    EXPECT_FALSE (b.guard->noAudio);
    b.seconds (5.0);
    EXPECT_FALSE (b.guard->noAudio);

    // Another output: a new device key, and the notice may come back.
    b.type->plug ("Headphones", 0, 2);
    b.type->setSilent ("Headphones", true);
    b.choose ("Headphones", "Built-in Audio");
    b.seconds (4.5);
    EXPECT_TRUE (b.guard->noAudio);

    // Never while the preferred devices are lost.
    b.type->unplug ("Scarlett");
    b.seconds (5.0);
    EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
    EXPECT_FALSE (b.guard->noAudio);
}

TEST (DeviceGuardian, AStoredSetupThatIsMissingAtStartOrUnreadable)
{
    const auto good = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                                    "<PREFERREDAUDIO type=\"Fake\" input=\"Scarlett\" output=\"Scarlett\" rate=\"48000.0\""
                                    " buffer=\"256\" inChans=\"11\" outChans=\"11\"/>\n");
    struct Row
    {
        juce::String value;
        bool kept;
    };
    const Row rows[] = {
        { good, true },
        { good.replace ("PREFERREDAUDIO", "preferredaudio"), true },
        { {}, false },
        { "<PREFERREDAUDIO type=", false },                                   // cut short
        { "<SOMETHINGELSE type=\"Fake\" output=\"Scarlett\" outChans=\"11\"/>", false },
        { good.replace ("inChans=\"11\"", "inChans=\"x1\""), false },         // not channels
        { good.replace ("outChans=\"11\"", "outChans=\"00\""), false },       // no output channel
        { good.replace ("output=\"Scarlett\"", "output=\"Zorva Music Tap\""), false },
        { "\xff\xfe garbage", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        GuardBench b (row.value);
        b.type->plug ("Built-in Audio");
        b.start();
        if (row.kept)
        {
            // Its device is not there within 5 s of start: held, and said so.
            EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
            EXPECT_TRUE (b.guard->notFoundAtStart);
            EXPECT_TRUE (b.holdsMic() && b.holdsOutput());
            b.type->plug ("Scarlett");
            b.seconds (3.0);
            EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
            // It never played in this run: put back without a "reconnected" message.
            EXPECT_TRUE (b.restoredNames.isEmpty());
        }
        else
        {
            EXPECT_FALSE (b.guard->preferred.names());
            EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
            EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
            b.seconds (2.5);   // runs on and remembers what flows
            EXPECT_EQ (b.guard->preferred.output, "Built-in Audio");
        }
    }
}

TEST (DeviceGuardian, AStartSaysNothingAndOnlyALossThenReturnIsTold)
{
    const auto remembered = juce::String ("<PREFERREDAUDIO type=\"Fake\" input=\"Scarlett\" output=\"Scarlett\" rate=\"48000.0\""
                                          " buffer=\"256\" inChans=\"11\" outChans=\"11\"/>");
    struct Row
    {
        const char* what;
        juce::String stored;
        bool listedBeforeTheGuard;
        bool programStarting;   // the program says it is starting until the host has opened them
    };
    const Row rows[] = {
        { "a first start: nothing remembered", {}, true, false },
        { "the remembered devices, opened after the guard is made", remembered, true, false },
        { "the remembered devices, listed and opened after the guard is made", remembered, false, false },
        { "the same while the program says it is starting", remembered, false, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        GuardBench b (row.stored);
        // As the program starts: the guard comes with the main window, before the
        // host opens the saved set-up (and, with a sound server, before its devices are listed).
        startupmarks::setStarting (row.programStarting);
        if (row.listedBeforeTheGuard)
            b.type->plug ("Scarlett");
        b.makeGuard();
        if (row.programStarting)
        {
            b.tick (2);
            EXPECT_EQ (b.guard->state, DeviceGuardian::Normal) << "nothing is lost before the devices are opened";
            EXPECT_FALSE (b.guard->publishedWarning);
        }
        if (! row.listedBeforeTheGuard)
            b.type->plug ("Scarlett");
        b.manager.initialise (2, 2, nullptr, true);
        b.choose ("Scarlett", "Scarlett");
        startupmarks::setStarting (false);
        const int opensByTheHost = b.type->opens();
        b.seconds (6.0);
        EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
        EXPECT_TRUE (b.restoredNames.isEmpty());
        EXPECT_EQ (b.type->opens(), opensByTheHost);   // the guard did not open them again
        EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
        EXPECT_EQ (b.guard->preferred.output, "Scarlett");

        b.type->unplug ("Scarlett");
        b.tick();
        ASSERT_EQ (b.guard->state, DeviceGuardian::Lost);
        b.type->plug ("Scarlett");
        b.seconds (8.0);
        EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
        EXPECT_EQ (b.restoredNames, juce::StringArray ("Scarlett"));
    }
}

TEST (DeviceGuardian, WithoutAnyDeviceNothingWarnsAndTheHoldsGoWithTheGuard)
{
    {
        GuardBench b;
        b.start();   // the type lists nothing: no device to judge
        b.seconds (6.0);
        EXPECT_FALSE (b.guard->noAudio);
        EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
    }
    {
        GuardBench b (juce::String ("<PREFERREDAUDIO type=\"Gone\" input=\"\" output=\"X\" inChans=\"0\" outChans=\"1\"/>"));
        b.start();
        EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);
        ASSERT_TRUE (b.holdsMic() && b.holdsOutput());
        b.guard.reset();
        EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
    }
}

TEST (DeviceGuardian, AListedDeviceThatWillNotOpenIsTriedLessAndLessOftenWhileTheFallbackPlaysOn)
{
    auto* type = new RefusingType();
    GuardBench b ({}, type);
    settleOnScarlett (b);

    b.type->unplug ("Scarlett");
    b.tick();
    ASSERT_EQ (b.guard->state, DeviceGuardian::Lost);
    b.guard->useFallbackMic();
    b.seconds (1.0);
    auto fallbackPlays = [&b]
    {
        auto* device = b.manager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying()
            && b.manager.getAudioDeviceSetup().inputDeviceName == "Built-in Audio";
    };
    ASSERT_TRUE (fallbackPlays());
    type->otherDeviceOpen = fallbackPlays;

    // Back in the list, but every open fails.
    type->refused.add ("Scarlett");
    b.type->plug ("Scarlett");
    const double pluggedAt = clockMs;
    int ticksWithoutFallback = 0;
    for (int i = 0; i < 4 * 130; ++i)
    {
        b.tick();
        if (! fallbackPlays() || b.holdsMic())
            ++ticksWithoutFallback;
    }
    EXPECT_EQ (ticksWithoutFallback, 0);
    EXPECT_EQ (b.guard->state, DeviceGuardian::Lost);

    // Tried at once, then after gaps that double up to a minute.
    ASSERT_EQ (type->tries.size(), 6u);
    EXPECT_LE (type->tries[0].atMs - pluggedAt, 500.0);
    const double gaps[] = { 4.0, 8.0, 16.0, 32.0, 60.0 };
    for (size_t i = 0; i < type->tries.size(); ++i)
    {
        SCOPED_TRACE ("try " + juce::String ((int) i));
        EXPECT_TRUE (type->tries[i].otherDeviceOpen);
        if (i > 0)
        {
            EXPECT_NEAR ((type->tries[i].atMs - type->tries[i - 1].atMs) / 1000.0, gaps[i - 1], 0.5);
        }
    }

    // Once it opens, the next try switches over and the setup is restored.
    type->refused.clear();
    b.seconds (65.0);
    EXPECT_EQ (b.guard->state, DeviceGuardian::Normal);
    EXPECT_EQ (b.restoredNames, juce::StringArray ("Scarlett"));
    EXPECT_EQ (b.manager.getAudioDeviceSetup().inputDeviceName, "Scarlett");
    EXPECT_FALSE (b.holdsMic() || b.holdsOutput());
}
