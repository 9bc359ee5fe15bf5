// The start-up device choice: which microphone is taken, the interface preference,
// where the headphones go when a cable gives them up, and what streaming software
// records for a livestream output.
#include <gtest/gtest.h>

#include "routing/AudioRoutingPanel.h"
#include "routing/DeviceClassification.h"
#include "routing/StartupDevices.h"
#include "support/FakeDeviceType.h"

namespace
{
// Holds a fixed device list in place for one scope. The destructor also runs when a test leaves
// early, so the list cannot reach the next test. It hands over an empty source, not the earlier
// one, so two of these objects must not overlap.
struct ScopedDevices
{
    explicit ScopedDevices (std::vector<routing::DeviceFacts> list)
    {
        // The lambda owns the moved list and returns a copy at each call, so the source can be
        // asked repeatedly and does not depend on the test's own variables.
        routing::setSystemDeviceSource ([list = std::move (list)] { return list; });
    }
    ~ScopedDevices() { routing::setSystemDeviceSource ({}); }
};

// Describes an output device. A null sink gets an empty bus and counts as virtual too; anything
// else is put on the "usb" bus, and a test that needs another bus overwrites it afterwards.
routing::DeviceFacts sink (const juce::String& name, const juce::String& description, bool nullSink = false)
{
    routing::DeviceFacts f;
    f.name = name;
    f.description = description;
    f.bus = nullSink ? "" : "usb";
    f.isNullSink = f.isVirtual = nullSink;
    return f;
}

// Derives the monitor input of a sink. The link between the two is the sink's `name`, not its
// description: "usb_iface" described as "Scarlett" gives "usb_iface.monitor", described as
// "Monitor of Scarlett". The virtual flag is inherited, so the monitor of a cable is virtual as
// well.
routing::DeviceFacts monitorOf (const routing::DeviceFacts& s)
{
    routing::DeviceFacts f;
    f.name = s.name + ".monitor";
    f.description = "Monitor of " + s.description;
    f.isMonitor = true;
    f.monitorOf = s.name;
    f.isVirtual = s.isVirtual;
    return f;
}

// Keeps the order and any duplicates of the names, which matters because several rows test whether
// list order decides the choice.
juce::StringArray list (std::initializer_list<const char*> names)
{
    juce::StringArray a;
    for (auto* n : names)
        a.add (n);
    return a;
}
}

TEST (StartupDevices, PickStartupMicPrefersAnInterfaceAndNeverAVirtualOrMonitorInput)
{
    struct Row
    {
        juce::StringArray inputs;
        juce::String expected;
    };
    // The first and fifth rows put the expected name second, so simply taking the first real input
    // would fail them. An empty expected name means that nothing qualifies: the third and fourth
    // rows must not fall back to a virtual device or a monitor.
    const Row rows[] = {
        { list ({ "MacBook Pro Microphone", "Scarlett 2i2 USB" }), "Scarlett 2i2 USB" },
        { list ({ "BlackHole 2ch", "MacBook Pro Microphone" }), "MacBook Pro Microphone" },
        { list ({ "BlackHole 2ch", "Loopback Audio" }), "" },
        { list ({ "Zorva Music Tap", "Monitor of Zorva Music Tap" }), "" },
        { list ({ "Built-in Microphone", "Built-in Line Input" }), "Built-in Line Input" },
        { list ({ "USB Mic", "Monitor of Built-in Audio Analog Stereo" }), "USB Mic" },
        { list ({ "Built-in Audio Analog Stereo", "Monitor of Built-in Audio Analog Stereo" }), "Built-in Audio Analog Stereo" },
        { {}, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.inputs.joinIntoString (" | "));
        EXPECT_EQ (routing::pickStartupMic (row.inputs), row.expected);
    }
}

TEST (StartupDevices, TheStartupPreferenceOnASetup)
{
    // `changed` is the expected return value, while `newInput` and `newOutput` are the names
    // expected in the setup after the call. In rows with `changed` false they repeat the saved
    // names.
    struct Row
    {
        const char* what;
        juce::String input, output;
        juce::StringArray inputs, outputs;
        bool changed;
        juce::String newInput, newOutput;
    };
    // The built-in input comes first, so the row with the saved monitor input also shows that "USB
    // Mic" wins by preference and not by position.
    const auto realInputs = list ({ "Built-in Audio Analog Stereo", "USB Mic" });
    const Row rows[] = {
        { "a saved virtual input gives way to the picked microphone", "BlackHole 2ch", "Headphones",
          list ({ "BlackHole 2ch", "USB Mic" }), list ({ "Headphones" }), true, "USB Mic", "Headphones" },
        { "a saved monitor input gives way too", "Monitor of Built-in Audio Analog Stereo", "Headphones",
          realInputs, list ({ "Headphones" }), true, "USB Mic", "Headphones" },
        { "a saved Focusrite input is left alone", "Focusrite USB", "Headphones",
          list ({ "Focusrite USB", "Scarlett Solo" }), list ({ "Headphones" }), false, "Focusrite USB", "Headphones" },
        { "a Focusrite input is preferred", "USB Mic", "Headphones",
          list ({ "USB Mic", "Focusrite USB" }), list ({ "Headphones" }), true, "Focusrite USB", "Headphones" },
        { "a Focusrite output is chosen although the input needed nothing", "USB Mic", "Headphones",
          realInputs, list ({ "Headphones", "Focusrite USB" }), true, "USB Mic", "Focusrite USB" },
        { "nothing to prefer: nothing applied", "USB Mic", "Headphones",
          realInputs, list ({ "Headphones" }), false, "USB Mic", "Headphones" },
        { "only virtual inputs: the input stays", "BlackHole 2ch", "Headphones",
          list ({ "BlackHole 2ch" }), list ({ "Headphones" }), false, "BlackHole 2ch", "Headphones" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = row.input;
        setup.outputDeviceName = row.output;
        // Both flags start false, so a true value after the call can only have been set by the
        // call.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.bufferSize = 128;
        EXPECT_EQ (routing::preferStartupDevices (setup, row.inputs, row.outputs), row.changed);
        EXPECT_EQ (setup.inputDeviceName, row.newInput);
        EXPECT_EQ (setup.outputDeviceName, row.newOutput);
        EXPECT_EQ (setup.bufferSize, 128);   // never touched
        // Default channels are expected just on the side whose device changed. In the Focusrite
        // output row the input flag stays false and the output flag becomes true.
        EXPECT_EQ (setup.useDefaultInputChannels, row.newInput != row.input);
        EXPECT_EQ (setup.useDefaultOutputChannels, row.newOutput != row.output);
    }
}

TEST (StartupDevices, TheTapIsNeverListedAndHeadphonesGoToARealDevice)
{
    zorvatest::FakeDeviceType type;
    type.plug ("Zorva Music Tap");
    type.plug ("Monitor of Zorva Music Tap", 2, 0);
    type.plug ("USB Mic", 1, 0);
    type.plug ("Headphones", 0, 2);
    // The tap and its monitor are plugged in as well, and they must appear in neither the input
    // list (true) nor the output list (false).
    EXPECT_EQ (routing::userDeviceNames (type, true), list ({ "USB Mic" }));
    EXPECT_EQ (routing::userDeviceNames (type, false), list ({ "Headphones" }));

    // The helper would put this sink on the "usb" bus, so the lambda corrects the bus while `bt`
    // itself can stay const.
    const auto bt = [] { auto f = sink ("bluez_sink.x", "Buds"); f.bus = "bluetooth"; return f; }();
    const auto usb = sink ("usb_iface", "Scarlett");
    const auto pci = sink ("pci_out", "Built-in Audio Analog Stereo");
    const auto cable = sink ("cable", "Stream Cable", true);
    ScopedDevices devices ({ bt, usb, pci, cable, monitorOf (usb), monitorOf (cable) });

    struct Row
    {
        juce::StringArray outputs;
        juce::String mic, systemDefault, expected;
    };
    // The rows name devices by description. The first takes the microphone's own device although
    // it is listed last. In the second "USB Mic" has no output, so the system default beats the
    // earlier "Scarlett". In the last only the cable remains, and the answer is empty rather than
    // the cable.
    const Row rows[] = {
        { list ({ "Stream Cable", "Built-in Audio Analog Stereo", "Scarlett" }), "Scarlett", "", "Scarlett" },
        { list ({ "Stream Cable", "Scarlett", "Built-in Audio Analog Stereo" }), "USB Mic", "Built-in Audio Analog Stereo",
          "Built-in Audio Analog Stereo" },
        { list ({ "Stream Cable", "Buds", "Scarlett" }), "", "Buds", "Scarlett" },   // Bluetooth only as a last resort
        { list ({ "Stream Cable", "Buds" }), "", "", "Buds" },
        { list ({ "Stream Cable" }), "", "", "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.outputs.joinIntoString (" | "));
        EXPECT_EQ (routing::chooseHeadphoneOutput (row.outputs, row.mic, row.systemDefault), row.expected);
    }
}

TEST (StartupDevices, WhatStreamingSoftwareRecords)
{
    const auto cable = sink ("zorva_cable", "Zorva Virtual Cable", true);
    const auto pairIn = sink ("pair_in", "Stream Input", true);
    auto pairOut = sink ("pair_out", "Stream Output", true);
    // The plain cable has only its monitor to record from, whereas "Stream Input" has both a
    // monitor and a matching "Stream Output". The second check below therefore shows that the
    // matching device wins over the monitor, and the third that an unlisted name comes back
    // unchanged.
    ScopedDevices devices ({ cable, pairIn, monitorOf (cable), monitorOf (pairIn), pairOut });

    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("Zorva Virtual Cable"), "Monitor of Zorva Virtual Cable");
    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("Stream Input"), "Stream Output");
    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("Unknown Device"), "Unknown Device");
}
