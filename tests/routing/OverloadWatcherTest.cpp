#include <gtest/gtest.h>

#include "core/AudioHealthMeter.h"
#include "routing/CoreAudioHelpers.h"
#include "routing/OverloadWatcher.h"
#include "routing/linux/SoundServer.h"
#include "support/FakeSoundServer.h"
#include "support/TestHome.h"

#include <unistd.h>

using coreaudio::OverloadWatcher;

namespace
{
// The device in use as a test sets it: its names and its xrun count so far.
struct FakeDevice
{
    juce::StringArray names { "USB Microphone", "Built-in Audio Analog Stereo" };
    int xruns = 0;

    OverloadWatcher::DeviceSource source()
    {
        return [this]
        {
            OverloadWatcher::DeviceInUse d;
            d.names = names;
            d.xruns = xruns;
            return d;
        };
    }
};

TEST (OverloadWatcher, WatchesOnlyNamesOfTheDeviceInUseEachOnce)
{
    struct Case
    {
        const char* label;
        juce::StringArray names;
        juce::StringArray expected;
    };
    const std::vector<Case> cases {
        { "input then output", { "USB Microphone", "Built-in Audio Analog Stereo" },
          { "USB Microphone", "Built-in Audio Analog Stereo" } },
        { "blanks around a name", { "  Built-in Audio Analog Stereo " }, { "Built-in Audio Analog Stereo" } },
        { "the same name twice", { "USB Microphone", " USB Microphone" }, { "USB Microphone" } },
        { "letter case differs", { "usb microphone" }, {} },
        { "unknown and empty names", { "HDMI Output", "", "  " }, {} },
        { "the private combined device", { coreaudio::juceAggregateDeviceName() }, {} },
        { "nothing", {}, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        AudioHealthMeter meter;
        FakeDevice device;
        OverloadWatcher watcher (meter);
        watcher.setDeviceSource (device.source());

        // A previous watch is always replaced.
        watcher.watch ({ "USB Microphone" });
        watcher.watch (c.names);
        EXPECT_EQ (watcher.getWatchedNames(), c.expected);
        EXPECT_EQ (meter.overloadsWatched.load(), ! c.expected.isEmpty());
    }
}

TEST (OverloadWatcher, AddsEachIncreaseOfTheXRunCountToTheMeter)
{
    // Each step sets the device's count (negative: no device runs) and polls once.
    struct Step
    {
        int xruns;
        int expectedTotal;
    };
    const std::vector<Step> steps {
        { 5, 0 },     // counted before the watch began
        { 8, 3 },
        { 8, 3 },
        { 2, 5 },     // the device was reopened: its count starts again from zero
        { -1, 5 },    // no device runs
        { 1, 6 },     // back again from zero
        { 4, 9 },
    };

    AudioHealthMeter meter;
    FakeDevice device;
    device.xruns = 5;
    OverloadWatcher watcher (meter);
    watcher.setDeviceSource (device.source());
    watcher.watch ({ "Built-in Audio Analog Stereo" });
    ASSERT_TRUE (meter.overloadsWatched.load());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        device.xruns = steps[i].xruns;
        watcher.poll();
        EXPECT_EQ (meter.overloadsTotal.load(), steps[i].expectedTotal) << "step " << i;
    }

    // Another device now runs under other names: its xruns are not ours.
    device.names = { "HDMI Output" };
    device.xruns = 50;
    watcher.poll();
    EXPECT_EQ (meter.overloadsTotal.load(), 9);
}

TEST (OverloadWatcher, CountsNothingWhenNothingIsWatchedAndLetsGoWhenDestroyed)
{
    AudioHealthMeter meter;
    FakeDevice device;
    {
        OverloadWatcher watcher (meter);
        watcher.poll();   // no source at all
        watcher.setDeviceSource (device.source());
        watcher.watch ({ "USB Microphone" });
        watcher.watch ({});
        EXPECT_FALSE (meter.overloadsWatched.load());
        device.xruns = 10;
        watcher.poll();
        EXPECT_EQ (meter.overloadsTotal.load(), 0);

        watcher.watch ({ "USB Microphone" });
        EXPECT_TRUE (meter.overloadsWatched.load());
    }
    EXPECT_FALSE (meter.overloadsWatched.load());
}

TEST (OverloadWatcher, ItsTimerPollsWithoutHelp)
{
    AudioHealthMeter meter;
    FakeDevice device;
    OverloadWatcher watcher (meter);
    watcher.setDeviceSource (device.source());
    watcher.watch ({ "USB Microphone" });
    device.xruns = 4;
    zorvatest::pumpMessages (700);
    EXPECT_EQ (meter.overloadsTotal.load(), 4);
}

//==============================================================================
class DeviceLatencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_shared<FakeSoundServer>();
        auto& hdmi = server->addSink ("hdmi", "HDMI Output");
        hdmi.rate = 44100;
        hdmi.latencyMs = 10;
        hdmi.configuredLatencyMs = 40;
        auto& mic = server->addSource ("mic", "USB Microphone");
        mic.latencyMs = 2.5;
        mic.configuredLatencyMs = 5;
        soundserver::setSharedForTests (server);
    }

    void TearDown() override { soundserver::setSharedForTests (nullptr); }

    std::shared_ptr<FakeSoundServer> server;
};

TEST_F (DeviceLatencyTest, ReadsTheServersFiguresInFrames)
{
    struct Case
    {
        juce::String name;
        bool isInput;
        bool valid;
        double rate;
        std::uint32_t deviceLatency, bufferFrames;
    };
    const std::vector<Case> cases {
        { "HDMI Output", false, true, 44100, 441, 1764 },
        { "  HDMI Output ", false, true, 44100, 441, 1764 },
        { "hdmi output", false, false, 0, 0, 0 },              // letter case counts
        { "HDMI Output", true, false, 0, 0, 0 },               // an output has no input side
        { "USB Microphone", true, true, 48000, 120, 240 },
        { "USB Microphone", false, false, 0, 0, 0 },
        { "Monitor of HDMI Output", true, true, 48000, 0, 0 },
        { "", false, false, 0, 0, 0 },
        { "Nowhere", false, false, 0, 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ((c.name + (c.isInput ? " (input)" : " (output)")).toStdString());
        const auto l = coreaudio::latency (c.name, c.isInput);
        EXPECT_EQ (l.valid, c.valid);
        EXPECT_EQ (l.nominalRate, c.rate);
        EXPECT_EQ (l.deviceLatency, c.deviceLatency);
        EXPECT_EQ (l.bufferFrames, c.bufferFrames);
        EXPECT_EQ (l.safetyOffset, 0u);
        EXPECT_EQ (l.streamLatency, 0u);
    }
}

TEST_F (DeviceLatencyTest, WithoutAServerNothingIsFound)
{
    server->setConnected (false, "Connection refused");
    EXPECT_FALSE (coreaudio::latency ("HDMI Output", false).valid);
}

TEST (CoreAudioHelpers, TheCombinedDeviceNameCarriesTheProcessId)
{
    EXPECT_EQ (coreaudio::juceAggregateDeviceName(),
               "_JucePrivateAggregateDevice_" + juce::String ((int) ::getpid()));
}
}
