/*
 * Tests how audio devices are classified, from the facts a sound server reports and, where it
 * reports none, from names alone. The small builders at the top make single device records, and
 * world() arranges them into one desktop that most of the later tests query. Tables of rows pass a
 * name through a query and compare the answer, naming the row on failure. The routing tests feed
 * class and member lookups into routesInto, first from fixed maps and then from that desktop. The
 * last tests go through a process-wide device source, which has to be cleared again so that it
 * does not leak into other tests.
 */
#include <gtest/gtest.h>

#include "routing/DeviceClassification.h"

#include <map>

using routing::DeviceClass;
using routing::DeviceFacts;
using routing::DeviceLookup;
using routing::Transport;

namespace
{
// Gives failures a readable class name where comparing the enum itself would print a bare number.
// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a class is added. Until then a new class would read "?", and two different unlisted classes
// would compare as equal.
const char* className (DeviceClass c)
{
    switch (c)
    {
        case DeviceClass::Physical:     return "Physical";
        case DeviceClass::VirtualCable: return "VirtualCable";
        case DeviceClass::StereoMix:    return "StereoMix";
        case DeviceClass::AppDevice:    return "AppDevice";
        case DeviceClass::Aggregate:    return "Aggregate";
    }
    return "?";
}

// Builds a device that has a bus. An empty bus, port or form factor stands for a fact the server
// did not report, and the tests below use such gaps to reach the fallbacks. None of the monitor,
// null sink, virtual or combined fields is touched.
DeviceFacts hardware (const char* name, const char* description, const char* bus, const char* port = "",
                      const char* formFactor = "")
{
    DeviceFacts f;
    f.name = name;
    // Descriptions may hold non-ASCII text, which the plain juce::String constructor for char
    // pointers does not accept, so the bytes are decoded as UTF-8.
    f.description = juce::String::fromUTF8 (description);
    f.bus = bus;
    f.activePort = port;
    f.formFactor = formFactor;
    return f;
}

// Derives both names of a monitor source from its sink: "zorva_cable" gives "zorva_cable.monitor",
// and its description gets the prefix "Monitor of ". Tests look monitors up by either form. No bus
// is set, so what is known about a monitor has to come through its sink.
DeviceFacts monitorOf (const DeviceFacts& sink)
{
    DeviceFacts f;
    f.name = sink.name + ".monitor";
    f.description = "Monitor of " + sink.description;
    f.isMonitor = true;
    // The link holds the sink's server name, not its description. The sink must be in the same
    // device list for the link to lead anywhere.
    f.monitorOf = sink.name;
    return f;
}

// Sets isNullSink and leaves isVirtual alone, while virtualDevice does the reverse. Each flag is
// thus seen to lead to the virtual transport without help from the other.
DeviceFacts nullSink (const char* name, const char* description)
{
    DeviceFacts f;
    f.name = name;
    f.description = description;
    f.isNullSink = true;
    return f;
}

DeviceFacts virtualDevice (const char* name, const char* description)
{
    DeviceFacts f;
    f.name = name;
    f.description = description;
    f.isVirtual = true;
    return f;
}

// The members are server names, as in the name field, and not the descriptions a user sees.
// deviceMembers has to translate them, and a name missing from the list stands for a device that
// was unplugged.
DeviceFacts combined (const char* name, const char* description, juce::StringArray members)
{
    DeviceFacts f;
    f.name = name;
    f.description = description;
    f.isCombined = true;
    f.members = std::move (members);
    return f;
}

// These two names serve both as sink names and as members of the combined sinks, so the two uses
// cannot drift apart. A mismatch would turn a member into an unplugged device and change the
// expected classes.
const char* const analogSink = "alsa_output.pci-0000_00_1f.3.analog-stereo";
const char* const bluezSink = "bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink";

// A desktop as the sound server would list it: sinks first, then sources.
std::vector<DeviceFacts> world()
{
    // The description has no speaker word, so only the active port can make this built-in device a
    // loudspeaker.
    const auto speakers = hardware (analogSink, "Built-in Audio Analog Stereo", "pci", "analog-output-speaker", "internal");
    const auto hdmi = hardware ("alsa_output.pci-0000_01_00.1.hdmi-stereo",
                                "GA104 High Definition Audio Controller Digital Stereo (HDMI)", "pci", "hdmi-output-0");
    // The reverse of the device above: the description says "Speaker", but the active port is the
    // headphones. It is expected not to count as a loudspeaker, which shows that a known port
    // outweighs the name.
    const auto headphones = hardware ("alsa_output.pci-0000_00_1f.4.analog-stereo", "Laptop Speaker Jack", "pci",
                                      "analog-output-headphones");
    // Has "Speaker" in its name but sits on USB, so it shows that a known transport can rule a
    // loudspeaker out whatever the name says.
    const auto usb = hardware ("alsa_output.usb-Logitech_Speaker-00.analog-stereo", "USB Speaker Analog Stereo", "usb");
    const auto bluetooth = hardware (bluezSink, "WH-1000XM4", "bluetooth", "headphone-output");
    // The name rules alone call this device Physical, as the test without a server shows. A
    // VirtualCable result can therefore come only from the null sink flag.
    const auto cable = nullSink ("zorva_cable", "Zorva Cable");
    const auto defaultNull = nullSink ("null", "Null Output");

    // Order matters here. FindDeviceMatchesExactTrimmedNames expects the speakers at index 0 and
    // the cable at index 5, so new devices belong after the first seven. The analog input repeats
    // the description of the speakers on purpose and has to stay behind them, because the first
    // match wins.
    return {
        speakers, hdmi, headphones, usb, bluetooth, cable, defaultNull,
        hardware ("alsa_output.pci-0000_00_1f.5.analog-stereo", "Desk Port", "pci", "", "internal"),
        hardware ("alsa_output.pci-0000_00_1f.6.analog-stereo", "Desk Speaker Port", "pci"),
        hardware ("firewire_out", "FireWire Speaker", "firewire"),
        hardware ("mystery_sink", "Mystery Speaker", ""),
        hardware ("mystery_headset", "Mystery Headset (2)", ""),
        hardware ("usb_bt_dongle", "Bluetooth USB Dongle", "usb"),
        virtualDevice ("echo-cancel-sink", "Echo-Cancel Sink"),
        virtualDevice ("krisp_sink", "Krisp Speaker"),
        virtualDevice ("remap_sink", "Odd Device"),
        combined ("combined", "Simultaneous output to Built-in Audio Analog Stereo, WH-1000XM4",
                  { analogSink, bluezSink, analogSink }),
        combined ("multi_cable", "Multi-Output Device", { analogSink, "zorva_cable" }),
        combined ("multi_lost", "Studio Mix", {}),
        combined ("multi_gone", "Gone Mix", { "unplugged_sink" }),
        combined ("multi_nested", "Nested Mix", { "combined" }),
        combined ("multi_app", "Meeting Mix", { "krisp_sink", analogSink }),
        hardware ("alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo", "pci", "analog-input-mic"),
        monitorOf (speakers), monitorOf (hdmi), monitorOf (cable), monitorOf (defaultNull),
        monitorOf (combined ("combined", "Simultaneous output to Built-in Audio Analog Stereo, WH-1000XM4", {})),
    };
}
}

// Checks classifyByName with no device list. The mixed names fix the order of precedence: meeting
// app, then cable, then stereo mix, then aggregate. For example, "Monitor of Null Output" matches
// both the cable and the monitor rule and must come out as a cable. A word added to an earlier
// list can therefore take names away from a later one.
TEST (DeviceClassification, NameRules)
{
    struct Row { const char* name; DeviceClass expected; };
    const Row rows[] = {
        { "", DeviceClass::Physical },
        { "   ", DeviceClass::Physical },
        { "Built-in Audio Analog Stereo", DeviceClass::Physical },
        { "MacBook Pro Speakers", DeviceClass::Physical },
        { "ZoomAudioDevice", DeviceClass::AppDevice },
        { "Microsoft Teams Audio", DeviceClass::AppDevice },
        { "krisp microphone", DeviceClass::AppDevice },
        { "Echo-Cancel Source", DeviceClass::AppDevice },
        { "NoiseTorch Microphone", DeviceClass::AppDevice },
        { "Easy Effects Sink", DeviceClass::AppDevice },
        { "  BlackHole 2ch  ", DeviceClass::VirtualCable },
        { "blackhole 16CH", DeviceClass::VirtualCable },
        { "CABLE Output (VB-Audio Virtual Cable)", DeviceClass::VirtualCable },
        { "Null Output", DeviceClass::VirtualCable },
        { "Monitor of Null Output", DeviceClass::VirtualCable },      // the cable's other end
        { "Virtual Sink", DeviceClass::VirtualCable },
        { "Stereo Mix (Realtek Audio)", DeviceClass::StereoMix },
        { "What U Hear", DeviceClass::StereoMix },
        { "Monitor of Built-in Audio Analog Stereo", DeviceClass::StereoMix },
        { "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", DeviceClass::StereoMix },
        { "Monitor", DeviceClass::Physical },                         // no "of ", no ".monitor"
        { "Multi-Output Device", DeviceClass::Aggregate },
        { "Aggregate Device", DeviceClass::Aggregate },
        { "Thiết bị tổng hợp", DeviceClass::Aggregate },
        { "Thiết bị nhiều đầu ra", DeviceClass::Aggregate },
        { "Simultaneous output to Built-in Audio Analog Stereo", DeviceClass::Aggregate },
        // Earlier lists win.
        { "Krisp BlackHole", DeviceClass::AppDevice },
        { "BlackHole Aggregate", DeviceClass::VirtualCable },
        { "Monitor of Echo-Cancel Sink", DeviceClass::AppDevice },
        { "Stereo Mix Multi-Output", DeviceClass::StereoMix },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows all
    // the names that a changed rule affects.
    for (auto& row : rows)
        EXPECT_STREQ (className (routing::classifyByName (juce::String::fromUTF8 (row.name))), className (row.expected))
            << row.name;
}

// The second name differs from the spelling in the table above only in its capitals B, T and H.
// The first ends in a number, so the phrase has to be found inside a longer name and not only as
// the whole of it.
TEST (DeviceClassification, VietnameseAggregateNamesMatchIgnoringCase)
{
    EXPECT_EQ (routing::classifyByName (juce::String::fromUTF8 ("đa đầu ra 1")), DeviceClass::Aggregate);
    EXPECT_EQ (routing::classifyByName (juce::String::fromUTF8 ("Thiết Bị Tổng Hợp")), DeviceClass::Aggregate);
}

// transportOf takes the whole list as well as the device, because a monitor is judged through its
// sink: the monitor of a null sink is Virtual, while that of a sound card or a combined sink is
// Monitor. A bus that is reported but has no value of its own gives Other, and an empty bus gives
// Unknown. The difference matters later, since only Unknown lets the name decide.
TEST (DeviceClassification, TransportFromFacts)
{
    const auto devices = world();
    struct Row { const char* name; Transport expected; };
    const Row rows[] = {
        { "Built-in Audio Analog Stereo", Transport::BuiltIn },
        { "Desk Port", Transport::BuiltIn },    // form factor "internal"
        { "GA104 High Definition Audio Controller Digital Stereo (HDMI)", Transport::Hdmi },
        { "USB Speaker Analog Stereo", Transport::Usb },
        { "WH-1000XM4", Transport::Bluetooth },
        { bluezSink, Transport::Bluetooth },    // found by its server name too
        { "Zorva Cable", Transport::Virtual },
        { "Monitor of Zorva Cable", Transport::Virtual },
        { "zorva_cable.monitor", Transport::Virtual },
        { "Monitor of Built-in Audio Analog Stereo", Transport::Monitor },
        { "Monitor of Simultaneous output to Built-in Audio Analog Stereo, WH-1000XM4", Transport::Monitor },
        { "Odd Device", Transport::Virtual },
        { "Multi-Output Device", Transport::Aggregate },
        { "FireWire Speaker", Transport::Other },
        { "Mystery Speaker", Transport::Unknown },
    };
    for (auto& row : rows)
    {
        // The pointer leads into devices itself, so the vector must stay alive and unchanged while
        // it is used.
        auto* device = routing::findDevice (row.name, devices);
        // ASSERT ends the test here, because the next line dereferences the pointer.
        ASSERT_NE (device, nullptr) << row.name;
        EXPECT_EQ (routing::transportOf (*device, devices), row.expected) << row.name;
    }
}

TEST (DeviceClassification, FindDeviceMatchesExactTrimmedNames)
{
    const auto devices = world();
    // Comparing addresses proves that the element itself is returned and not an equal copy. The
    // blanks around the name are dropped before the comparison.
    EXPECT_EQ (routing::findDevice ("  Zorva Cable ", devices), &devices[5]);
    EXPECT_EQ (routing::findDevice ("zorva cable", devices), nullptr);     // case-sensitive
    // The start of a name is not enough; the whole name has to match.
    EXPECT_EQ (routing::findDevice ("Zorva", devices), nullptr);
    // An empty name finds nothing, so callers have to expect a null pointer for a device that was
    // never chosen.
    EXPECT_EQ (routing::findDevice ("", devices), nullptr);
    // A name shared by an output and an input finds the one listed first: the output.
    EXPECT_EQ (routing::findDevice ("Built-in Audio Analog Stereo", devices), &devices[0]);
}

// Facts come before names. "Simultaneous output to ..." is an Aggregate by its name, yet here it
// is Physical, because both distinct members are hardware. One member that is not plain hardware,
// or no member that can be found, keeps a combined sink an Aggregate. A name is still consulted
// for a virtual device, to tell a meeting app's device from a cable, and for devices the list does
// not hold.
TEST (DeviceClassification, ClassFromFactsThenNames)
{
    const auto devices = world();
    struct Row { const char* name; DeviceClass expected; };
    const Row rows[] = {
        { "Built-in Audio Analog Stereo", DeviceClass::Physical },
        { "WH-1000XM4", DeviceClass::Physical },
        { "Zorva Cable", DeviceClass::VirtualCable },             // a null sink, whatever its name
        { "Monitor of Zorva Cable", DeviceClass::VirtualCable },  // its monitor is the cable's other end
        { "Null Output", DeviceClass::VirtualCable },
        { "Odd Device", DeviceClass::VirtualCable },              // virtual, no name match
        { "Krisp Speaker", DeviceClass::AppDevice },              // virtual, but a meeting app's device
        { "Echo-Cancel Sink", DeviceClass::AppDevice },
        { "Monitor of Built-in Audio Analog Stereo", DeviceClass::StereoMix },
        { "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", DeviceClass::StereoMix },
        // Combined sinks are judged by their members.
        { "Simultaneous output to Built-in Audio Analog Stereo, WH-1000XM4", DeviceClass::Physical },
        { "Multi-Output Device", DeviceClass::Aggregate },        // a null sink among its members
        { "Studio Mix", DeviceClass::Aggregate },                 // no readable members
        { "Gone Mix", DeviceClass::Aggregate },                   // members that no longer exist
        { "Nested Mix", DeviceClass::Aggregate },                 // a combined member is not looked into
        { "Meeting Mix", DeviceClass::Aggregate },
        // Unknown to the server: the name rules, aggregates without members.
        { "BlackHole 2ch", DeviceClass::VirtualCable },
        { "Aggregate Device", DeviceClass::Aggregate },
        { "Some USB Mic", DeviceClass::Physical },
        { "", DeviceClass::Physical },
    };
    for (auto& row : rows)
        EXPECT_STREQ (className (routing::classifyDevice (row.name, devices)), className (row.expected)) << row.name;
}

// The first combined sink lists the analog output twice, as { analog, bluez, analog }, and must
// yield two names in the order of their first appearance. StringArray equality compares order as
// well as content.
TEST (DeviceClassification, CombinedMembersAreDisplayNamesOnce)
{
    const auto devices = world();
    EXPECT_EQ (routing::deviceMembers ("Simultaneous output to Built-in Audio Analog Stereo, WH-1000XM4", devices),
               juce::StringArray ({ "Built-in Audio Analog Stereo", "WH-1000XM4" }));
    EXPECT_EQ (routing::deviceMembers ("Multi-Output Device", devices),
               juce::StringArray ({ "Built-in Audio Analog Stereo", "Zorva Cable" }));
    // An empty result has several causes: all members are gone, none was reported, the device is
    // not combined, or it is unknown. A caller cannot tell these apart from the result.
    EXPECT_TRUE (routing::deviceMembers ("Gone Mix", devices).isEmpty());
    EXPECT_TRUE (routing::deviceMembers ("Studio Mix", devices).isEmpty());
    EXPECT_TRUE (routing::deviceMembers ("Built-in Audio Analog Stereo", devices).isEmpty());
    EXPECT_TRUE (routing::deviceMembers ("Nobody", devices).isEmpty());
}

// A known transport settles the answer, and the name is read only when the transport is unknown or
// the device is not listed. That is why the USB dongle is refused although its name says
// Bluetooth. "BT" counts as a separate word only: "BT Speaker" matches and "BTSpeaker" does not.
TEST (DeviceClassification, Bluetooth)
{
    const auto devices = world();
    struct Row { const char* name; bool expected; };
    const Row rows[] = {
        { "WH-1000XM4", true },                   // bus "bluetooth", nothing in the name
        { "Bluetooth USB Dongle", false },         // a known USB device: the name does not count
        { "Built-in Audio Analog Stereo", false },
        { "Mystery Headset (2)", true },          // transport unknown: the name decides
        { "Mystery Speaker", false },
        { "AirPods Pro", true },                  // not listed: the name decides
        { "Galaxy Buds2", true },
        { "BT Speaker", true },
        { "BTSpeaker", false },
        { "bluez_output.00_1B_66_AA_BB_CC.1", true },
        { "Headset", false },
        { "", false },
    };
    for (auto& row : rows)
        EXPECT_EQ (routing::isBluetooth (row.name, devices), row.expected) << row.name;
}

// The answer is narrowed in steps. HDMI counts as a loudspeaker, a built-in device is judged by
// its active port, or by its name when no port is reported, and other known transports do not
// count. With an unknown transport the name decides, and a word for headphones, a virtual device
// or a leading "Monitor of" outweighs the speaker word. "Studio Monitor" passes because it lacks
// the "of".
TEST (DeviceClassification, Loudspeaker)
{
    const auto devices = world();
    struct Row { const char* name; bool expected; };
    const Row rows[] = {
        { "Built-in Audio Analog Stereo", true },     // built-in, speaker port active
        { "Laptop Speaker Jack", false },             // built-in switched to headphones
        { "Desk Port", false },                       // built-in, no port, no speaker word
        { "Desk Speaker Port", true },                // built-in, no port: the name decides
        { "GA104 High Definition Audio Controller Digital Stereo (HDMI)", true },
        { "USB Speaker Analog Stereo", false },       // only built-in, HDMI and DisplayPort count
        { "FireWire Speaker", false },
        { "WH-1000XM4", false },
        { "Zorva Cable", false },
        { "Monitor of Built-in Audio Analog Stereo", false },
        { "Mystery Speaker", true },                  // transport unknown, "Speaker" in the name
        { "Mystery Headset (2)", false },
        // Not listed: the name alone.
        { "Studio Monitor", true },
        { "Loa ngoài", true },
        { "Loa(2)", true },
        { "Speaker Headphone Combo", false },
        { "BlackHole Speaker", false },
        { "Krisp Speaker Virtual", false },
        { "Monitor of Desk Speaker", false },
        { "Some Output", false },
        { "", false },
        { "   ", false },
    };
    // Some names hold accented letters, so they are decoded as UTF-8 before the call.
    for (auto& row : rows)
        EXPECT_EQ (routing::isLoudspeaker (juce::String::fromUTF8 (row.name), devices), row.expected) << row.name;
}

// cableKey reduces the two ends of one cable to the same text. It lowers the case, drops the
// monitor marking and the words in, out, input and output, and prefers the text in parentheses.
// Both "CABLE Input (...)" and "CABLE Output (...)" thus end up as the text between the brackets.
// That text runs from the first "(" to the last ")", so "Mix (A) (B)" gives "a) (b", while an
// unclosed bracket leaves the name whole.
TEST (DeviceClassification, CableKeys)
{
    struct Row { const char* name; const char* key; };
    const Row rows[] = {
        { "BlackHole 2ch", "blackhole 2ch" },
        { "  BLACKHOLE 2ch  ", "blackhole 2ch" },
        { "CABLE Input (VB-Audio Virtual Cable)", "vb-audio virtual cable" },
        { "CABLE Output (VB-Audio Virtual Cable)", "vb-audio virtual cable" },
        { "Loopback Audio In", "loopback audio" },
        { "Loopback Audio", "loopback audio" },
        { "Loopback  Out  Audio", "loopback audio" },
        { "Input", "" },
        { "  input  ", "" },
        { "In Out", "" },
        { "Zorva Cable", "zorva cable" },
        { "Monitor of Zorva Cable", "zorva cable" },
        { "zorva_cable.monitor", "zorva_cable" },
        { "Monitor of Built-in Audio Digital Stereo (HDMI)", "hdmi" },
        { "Mix (A) (B)", "a) (b" },
        { "Mix (unfinished", "mix (unfinished" },
        { "", "" },
    };
    for (auto& row : rows)
        EXPECT_EQ (routing::cableKey (row.name), juce::String (row.key)) << row.name;
}

// routesInto learns about devices only through the two functions in the lookup, so fixed maps can
// replace the server. Equal keys are not enough to pair two names: "Cable X Out" and "Cable X In"
// share the key "cable x" but fail because the output is Physical, while the Y pair, cables on
// both sides, passes. Empty keys do not pair either, or "Output" and "Input" would be taken for
// one cable.
TEST (DeviceClassification, RoutesIntoByNameRules)
{
    // The first two groups share the cable, so sound sent to one reaches the other. The first and
    // third share only the hardware speakers, and that must not count as a route, since playing to
    // a speaker does not feed an input of the same name.
    const std::map<juce::String, juce::StringArray> members {
        { "Multi-Output Device", { "MacBook Pro Speakers", "BlackHole 2ch" } },
        { "Aggregate In", { "BlackHole 2ch", "MacBook Pro Microphone" } },
        { "Hardware Aggregate", { "MacBook Pro Speakers", "USB Mic" } },
    };
    // Classes the name rules would not give, for the pairwise rule's own cases.
    const std::map<juce::String, DeviceClass> forced {
        { "Input", DeviceClass::VirtualCable },
        { "Output", DeviceClass::VirtualCable },
        { "Cable X Out", DeviceClass::Physical },
        { "Cable X In", DeviceClass::VirtualCable },
        { "Cable Y Out", DeviceClass::VirtualCable },
        { "Cable Y In", DeviceClass::VirtualCable },
    };
    // Both functions capture their maps by reference. The maps are declared first and so outlive
    // the lookup.
    const DeviceLookup lookup {
        [&forced] (const juce::String& name)
        {
            // Keys are matched trimmed but with their case, and a name not found falls back to the
            // real name rules. Most rows therefore still exercise classifyByName.
            auto found = forced.find (name.trim());
            return found != forced.end() ? found->second : routing::classifyByName (name);
        },
        [&members] (const juce::String& name)
        {
            auto found = members.find (name.trim());
            // A name without an entry gets an empty list, which means a device to be judged by
            // itself and not as a group.
            return found != members.end() ? found->second : juce::StringArray();
        }
    };

    struct Row { const char* output; const char* input; bool expected; };
    const Row rows[] = {
        { "BlackHole 2ch", "blackhole 2CH", true },
        { "  BlackHole 2ch ", "BlackHole 2ch", true },
        { "MacBook Pro Speakers", "MacBook Pro Microphone", false },
        { "MacBook Pro Speakers", "MacBook Pro Speakers", false },      // a hardware input never hears back
        { "CABLE Input (VB-Audio Virtual Cable)", "CABLE Output (VB-Audio Virtual Cable)", true },
        { "CABLE Output (VB-Audio Virtual Cable)", "CABLE Input (VB-Audio Virtual Cable)", true },
        { "Loopback Audio Out", "Loopback Audio In", true },
        { "Loopback Out", "Loopback In", true },
        { "BlackHole 2ch", "BlackHole 16ch", false },
        { "Virtual Cable Input", "Virtual Cable Output", true },
        // Names reduced to an empty key never pair by key.
        { "Output", "Input", false },
        { "Loopback Input", "Input", false },
        { "Input", "Input", true },                                     // but the same device does
        // A monitor source hears the output it monitors.
        { "Built-in Audio Analog Stereo", "Monitor of Built-in Audio Analog Stereo", true },
        { "alsa_output.pci.analog-stereo", "alsa_output.pci.analog-stereo.monitor", true },
        { "Built-in Audio Analog Stereo", "Monitor of HDMI Output", false },
        { "Null Output", "Monitor of Null Output", true },
        // A cable input pairs only with a cable output of the same key.
        { "Cable X Out", "Cable X In", false },
        { "Cable Y Out", "Cable Y In", true },
        // Meeting devices and aggregates pair only when they are the same device.
        { "Krisp Audio Out", "Krisp Audio In", false },
        { "Teams Audio", "teams audio", true },
        { "Aggregate Out", "Aggregate In", false },
        // Members.
        { "Multi-Output Device", "BlackHole 2ch", true },
        { "Multi-Output Device", "Aggregate In", true },
        { "MacBook Pro Speakers", "Aggregate In", false },
        { "BlackHole 2ch", "Aggregate In", true },
        { "Multi-Output Device", "Hardware Aggregate", false },
        // Blank names.
        { "", "BlackHole 2ch", false },
        { "BlackHole 2ch", "   ", false },
        { "", "", false },
    };
    // The direction counts: the first argument is the device played to and the second the one
    // recorded from.
    for (auto& row : rows)
        EXPECT_EQ (routing::routesInto (row.output, row.input, lookup), row.expected)
            << row.output << " -> " << row.input;
}

// Runs the same rule on classes and members taken from the facts. "Multi-Output Device" expands to
// two display names, and its second member shares the key "zorva cable" with the monitor on the
// input side. The analog output and input have the same description, yet they do not pair, because
// hardware does not hear itself.
TEST (DeviceClassification, RoutesIntoOverServerDevices)
{
    const auto devices = world();
    // Both functions read the same list by reference, so class and members cannot come from two
    // different states of the server. The list must outlive the lookup.
    const DeviceLookup lookup {
        [&devices] (const juce::String& name) { return routing::classifyDevice (name, devices); },
        [&devices] (const juce::String& name) { return routing::deviceMembers (name, devices); }
    };
    struct Row { const char* output; const char* input; bool expected; };
    const Row rows[] = {
        { "Zorva Cable", "Monitor of Zorva Cable", true },
        { "zorva_cable", "zorva_cable.monitor", true },
        { "Multi-Output Device", "Monitor of Zorva Cable", true },      // the cable is a member
        { "Built-in Audio Analog Stereo", "Monitor of Built-in Audio Analog Stereo", true },
        { "Built-in Audio Analog Stereo", "Monitor of Zorva Cable", false },
        { "Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo", false },
        { "WH-1000XM4", "Monitor of Built-in Audio Analog Stereo", false },
    };
    for (auto& row : rows)
        EXPECT_EQ (routing::routesInto (row.output, row.input, lookup), row.expected)
            << row.output << " -> " << row.input;
}

namespace
{
// Installs a device list for one test and removes it afterwards.
struct ScopedDevices
{
    // The list is moved into the source function, which hands out a copy at each call and so can
    // answer repeatedly. The counter is optional; when given, it must outlive this object, because
    // the function keeps the pointer.
    explicit ScopedDevices (std::vector<DeviceFacts> list, int* calls = nullptr)
    {
        routing::setSystemDeviceSource ([list = std::move (list), calls]
        {
            if (calls != nullptr)
                ++*calls;
            return list;
        });
    }
    // Leaves no source at all instead of bringing back an earlier one, so two of these objects
    // should not overlap. The destructor also runs when an ASSERT leaves the test early.
    ~ScopedDevices() { routing::setSystemDeviceSource ({}); }
};
}

TEST (DeviceClassification, SystemFunctionsAskTheServerOnEveryCall)
{
    // Declared before the scoped object so that it is destroyed after it and the pointer stays
    // valid.
    int calls = 0;
    ScopedDevices scoped (world(), &calls);

    EXPECT_EQ (routing::systemClassify ("Zorva Cable"), DeviceClass::VirtualCable);
    EXPECT_EQ (routing::systemClassify ("Zorva Cable"), DeviceClass::VirtualCable);
    // Two equal questions must reach the source twice, since a remembered answer would go stale
    // when a device is plugged in. The count is checked here because the calls below raise it
    // further.
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (routing::systemMembers ("Multi-Output Device"),
               juce::StringArray ({ "Built-in Audio Analog Stereo", "Zorva Cable" }));
    EXPECT_TRUE (routing::isBluetooth ("WH-1000XM4"));
    EXPECT_TRUE (routing::isLoudspeaker ("Built-in Audio Analog Stereo"));
    EXPECT_FALSE (routing::isLoudspeaker ("Laptop Speaker Jack"));

    // The source comes first and the output second, the opposite order to routesInto. The test
    // without a server swaps the two and expects false.
    EXPECT_TRUE (routing::musicSourceCapturesOutput ("Monitor of Zorva Cable", "Zorva Cable"));
    EXPECT_TRUE (routing::musicSourceCapturesOutput ("Monitor of Zorva Cable", "Multi-Output Device", "ALSA"));
    // The shared name belongs to a hardware input and a hardware output, so capturing the one does
    // not capture the other.
    EXPECT_FALSE (routing::musicSourceCapturesOutput ("Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo"));
    EXPECT_FALSE (routing::musicSourceCapturesOutput ("", "Zorva Cable"));
    EXPECT_FALSE (routing::musicSourceCapturesOutput ("Monitor of Zorva Cable", "  "));
}

TEST (DeviceClassification, WithoutServerOnlyNamesCount)
{
    // Cleared explicitly, so the result does not depend on which tests ran before or in what
    // order.
    routing::setSystemDeviceSource ({});
    EXPECT_TRUE (routing::systemDevices().empty());
    // With the device list this same name gives VirtualCable. Here nothing in the name matches a
    // rule, so the fallback is Physical.
    EXPECT_EQ (routing::systemClassify ("Zorva Cable"), DeviceClass::Physical);
    EXPECT_EQ (routing::systemClassify ("BlackHole 2ch"), DeviceClass::VirtualCable);
    EXPECT_EQ (routing::systemClassify ("Multi-Output Device"), DeviceClass::Aggregate);
    // The class is still Aggregate by name, but without a server there is nobody to ask for the
    // members.
    EXPECT_TRUE (routing::systemMembers ("Multi-Output Device").isEmpty());
    EXPECT_TRUE (routing::isBluetooth ("AirPods"));
    EXPECT_TRUE (routing::isLoudspeaker ("Desk Speaker"));
    // This pairing works without facts, because "Monitor of " followed by the output's name
    // already says what is captured.
    EXPECT_TRUE (routing::musicSourceCapturesOutput ("Monitor of Zorva Cable", "Zorva Cable"));
    EXPECT_FALSE (routing::musicSourceCapturesOutput ("Zorva Cable", "Monitor of Zorva Cable"));
    // Each call must return the same object, so a caller may keep the reference instead of copying
    // the two functions.
    EXPECT_EQ (&routing::systemLookup(), &routing::systemLookup());
}

#include "ui/I18n.h"

// Only fixed phrases are translated, and device names inside them stay as they are. In "Monitor of
// USB Mic (Standby)" the ending changes and the part before it does not, so the label still
// matches the name the system shows.
TEST (DeviceClassification, TheDetectedMusicSourceReadsInTheInterfaceLanguage)
{
    // JUCE takes ownership of the new object and deletes it when the mappings are replaced, so it
    // is not deleted here. The mappings are global to the process.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (i18n::vietnameseTable(), false));
    const struct { const char* detected; const char* shown; } cases[] = {
        { "System audio (Speakers)", "Âm thanh hệ thống (Speakers)" },
        { "System audio (Permission Needed)", "Âm thanh hệ thống (Cần cấp quyền)" },
        { "System audio via parec (excludes Zorva)", "Âm thanh hệ thống qua parec (không gồm Zorva)" },
        { "Waiting for Spotify", "Đang chờ Spotify" },
        { "Monitor of USB Mic (Standby)", "Monitor of USB Mic (Chờ)" },
        { "Monitor of USB Mic", "Monitor of USB Mic" },   // a device's own name stays
    };
    // A failed ASSERT would leave the test before the reset below and keep the Vietnamese texts
    // active for later tests. EXPECT lets the loop run to its end.
    for (const auto& c : cases)
        EXPECT_EQ (routing::musicSourceLabel (juce::String::fromUTF8 (c.detected)), juce::String::fromUTF8 (c.shown)) << c.detected;
    // Removes the table, after which the text must come back unchanged.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (routing::musicSourceLabel ("System audio (Speakers)"), "System audio (Speakers)");
}
