#include "routing/DeviceClassification.h"

#include <initializer_list>
#include <memory>
#include <mutex>

namespace routing
{
namespace
{
using Words = std::initializer_list<const char*>;

// Substrings matched case-insensitively anywhere in a device name. The lists are tried
// in the order of classifyByName; the first list with a match decides.
const Words appDeviceWords {
    "ZoomAudioDevice", "Zoom Audio Device", "Microsoft Teams", "Teams Audio", "Krisp",
    "NVIDIA Broadcast", "Discord", "Webex", "Camo",
    // Voice-processing devices of Linux desktops.
    "Echo-Cancel", "NoiseTorch", "Easy Effects"
};

const Words virtualCableWords {
    "BlackHole", "Loopback", "Soundflower", "Existential", "VB-Cable", "VB-Audio",
    "CABLE Input", "CABLE Output", "VoiceMeeter", "Virtual Audio", "Virtual Cable",
    "ASIOVADPRO",
    // The sound server's own description of a null sink, and its virtual devices.
    "Null Output", "Virtual Sink", "Virtual Source"
};

const Words stereoMixWords {
    "Stereo Mix", "Stereomix", "What U Hear", "Wave Out Mix", "Rec. Playback",
    // Monitor sources: "Monitor of <output>" as shown, "<sink>.monitor" as named.
    "Monitor of ", ".monitor"
};

const Words aggregateWords {
    "Multi-Output", "Aggregate", "Đa đầu ra", "Thiết bị tổng hợp", "Thiết bị nhiều đầu ra",
    // A combined sink describes itself as "Simultaneous output to …".
    "Simultaneous output"
};

const Words bluetoothWords { "Bluetooth", "Hands-Free", "AirPods", "Buds", "Headset (", "BT ", "bluez_" };

const Words headphoneWords { "Headphone", "Headset", "Tai nghe", "AirPods", "Buds", "Earphone" };

const Words loudspeakerWords { "Speaker", "Loa ", "Loa(", "Built-in Output", "Display Audio", "Monitor",
                               "HDMI", "DisplayPort" };

bool containsAny (const juce::String& text, Words words)
{
    for (auto* word : words)
        if (text.containsIgnoreCase (juce::String::fromUTF8 (word)))
            return true;
    return false;
}

bool nameSaysBluetooth (const juce::String& name)
{
    return containsAny (name.trim(), bluetoothWords);
}

// The class of a device whose transport is virtual: a meeting application's device
// keeps its class, everything else is a cable.
DeviceClass virtualClass (DeviceClass byName)
{
    return byName == DeviceClass::AppDevice ? DeviceClass::AppDevice : DeviceClass::VirtualCable;
}

// A monitor of real hardware records the system output, unless its name marks it as
// the end of a cable or an application's device.
DeviceClass monitorClass (DeviceClass byName)
{
    if (byName == DeviceClass::AppDevice || byName == DeviceClass::VirtualCable)
        return byName;
    return DeviceClass::StereoMix;
}

// One level of the rules for a member of a combined device; no further descent.
DeviceClass memberClass (const juce::String& member, const std::vector<DeviceFacts>& devices)
{
    const auto byName = classifyByName (member);
    if (auto* device = findDevice (member, devices))
    {
        switch (transportOf (*device, devices))
        {
            case Transport::Aggregate: return DeviceClass::Aggregate;
            case Transport::Virtual:   return virtualClass (byName);
            case Transport::Monitor:   return monitorClass (byName);
            default: break;
        }
    }
    return byName;
}

// A combined device made only of hardware counts as ordinary hardware; one without
// readable members, or with any virtual member, stays an aggregate.
DeviceClass classifyByMembers (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    const auto members = deviceMembers (name, devices);
    if (members.isEmpty())
        return DeviceClass::Aggregate;
    for (auto& member : members)
        if (memberClass (member, devices) != DeviceClass::Physical)
            return DeviceClass::Aggregate;
    return DeviceClass::Physical;
}

// The pairwise rule for two single devices.
bool directlyRoutesInto (const juce::String& output, const juce::String& input, const DeviceLookup& lookup)
{
    const auto inputClass = lookup.classify (input);
    if (inputClass == DeviceClass::Physical)
        return false;   // sound never comes back through a hardware input

    if (output.trim().equalsIgnoreCase (input.trim()))
        return true;    // the same virtual device on both sides

    const auto key = cableKey (input);
    if (key.isEmpty() || cableKey (output) != key)
        return false;

    switch (inputClass)
    {
        case DeviceClass::StereoMix:    return true;
        case DeviceClass::VirtualCable: return lookup.classify (output) == DeviceClass::VirtualCable;
        default:                        return false;
    }
}

struct SourceSlot
{
    std::mutex lock;
    std::shared_ptr<const DeviceListSource> source;
};

SourceSlot& sourceSlot()
{
    static SourceSlot slot;
    return slot;
}
}

juce::String displayNameOf (const DeviceFacts& device)
{
    const auto description = device.description.trim();
    return description.isNotEmpty() ? description : device.name.trim();
}

const DeviceFacts* findDevice (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    const auto wanted = name.trim();
    if (wanted.isEmpty())
        return nullptr;
    for (auto& device : devices)
        if (displayNameOf (device) == wanted || device.name.trim() == wanted)
            return &device;
    return nullptr;
}

Transport transportOf (const DeviceFacts& device, const std::vector<DeviceFacts>& devices)
{
    if (device.isCombined)
        return Transport::Aggregate;
    if (device.isNullSink || device.isVirtual)
        return Transport::Virtual;

    if (device.isMonitor)
    {
        // A monitor carries the sink it records: the monitor of a null sink is the
        // other end of a virtual cable; any other monitor records real output.
        const auto sinkName = device.monitorOf.trim();
        for (auto& sink : devices)
            if (! sink.isMonitor && sinkName.isNotEmpty() && sink.name.trim() == sinkName)
                return (sink.isNullSink || sink.isVirtual) ? Transport::Virtual : Transport::Monitor;
        return Transport::Monitor;
    }

    if (device.bus.trim().equalsIgnoreCase ("bluetooth"))
        return Transport::Bluetooth;
    if (device.activePort.containsIgnoreCase ("hdmi") || device.activePort.containsIgnoreCase ("displayport"))
        return Transport::Hdmi;
    if (device.bus.trim().equalsIgnoreCase ("usb"))
        return Transport::Usb;
    if (device.bus.trim().equalsIgnoreCase ("pci") || device.formFactor.trim().equalsIgnoreCase ("internal"))
        return Transport::BuiltIn;
    if (device.bus.trim().isNotEmpty())
        return Transport::Other;
    return Transport::Unknown;
}

DeviceClass classifyByName (const juce::String& name)
{
    const auto text = name.trim();
    if (text.isEmpty())
        return DeviceClass::Physical;
    if (containsAny (text, appDeviceWords))      return DeviceClass::AppDevice;
    if (containsAny (text, virtualCableWords))   return DeviceClass::VirtualCable;
    if (containsAny (text, stereoMixWords))      return DeviceClass::StereoMix;
    if (containsAny (text, aggregateWords))      return DeviceClass::Aggregate;
    return DeviceClass::Physical;
}

DeviceClass classifyDevice (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    const auto byName = classifyByName (name);
    if (auto* device = findDevice (name, devices))
    {
        switch (transportOf (*device, devices))
        {
            case Transport::Aggregate: return classifyByMembers (name, devices);
            case Transport::Virtual:   return virtualClass (byName);
            case Transport::Monitor:   return monitorClass (byName);
            default: break;
        }
    }
    return byName == DeviceClass::Aggregate ? classifyByMembers (name, devices) : byName;
}

juce::StringArray deviceMembers (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    juce::StringArray result;
    auto* device = findDevice (name, devices);
    if (device == nullptr)
        return result;

    for (auto& entry : device->members)
    {
        const auto wanted = entry.trim();
        for (auto& candidate : devices)
            if (candidate.name.trim() == wanted)
                result.addIfNotAlreadyThere (displayNameOf (candidate));
    }
    for (int i = result.size(); --i >= 0;)
        if (result[i].trim().isEmpty())
            result.remove (i);
    return result;
}

bool isBluetooth (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    if (auto* device = findDevice (name, devices))
    {
        const auto transport = transportOf (*device, devices);
        if (transport == Transport::Bluetooth)
            return true;
        if (transport != Transport::Unknown)
            return false;
    }
    return nameSaysBluetooth (name);
}

bool isLoudspeaker (const juce::String& name, const std::vector<DeviceFacts>& devices)
{
    if (name.trim().isEmpty())
        return false;

    if (auto* device = findDevice (name, devices))
    {
        switch (transportOf (*device, devices))
        {
            case Transport::BuiltIn:
                // The active port tells the built-in speaker from headphones and line outputs.
                if (device->activePort.trim().isNotEmpty())
                    return device->activePort.containsIgnoreCase ("speaker");
                return looksLikeLoudspeaker (name);
            case Transport::Hdmi:    return true;
            case Transport::Unknown: return looksLikeLoudspeaker (name);
            default:                 return false;
        }
    }
    return looksLikeLoudspeaker (name);
}

bool looksLikeLoudspeaker (const juce::String& name)
{
    const auto text = name.trim();
    switch (classifyByName (text))
    {
        case DeviceClass::VirtualCable:
        case DeviceClass::AppDevice:
        case DeviceClass::StereoMix:   // a monitor source is an input, "Monitor of …" names no speaker
            return false;
        default:
            break;
    }
    if (containsAny (text, headphoneWords))
        return false;
    return containsAny (text, loudspeakerWords);
}

juce::String cableKey (const juce::String& name)
{
    auto text = name.trim().toLowerCase();

    // A sink and its monitor source are the two ends of one cable.
    if (text.startsWith ("monitor of "))
        text = text.substring (11).trim();
    if (text.endsWith (".monitor"))
        text = text.dropLastCharacters (8).trim();

    const auto open = text.indexOfChar ('(');
    if (open >= 0 && text.endsWithChar (')'))
        return text.substring (open + 1, text.length() - 1).trim();

    juce::StringArray kept;
    for (auto& token : juce::StringArray::fromTokens (text, " ", {}))
    {
        if (token.isEmpty() || token == "input" || token == "output" || token == "in" || token == "out")
            continue;
        kept.add (token);
    }
    return kept.joinIntoString (" ");
}

bool routesInto (const juce::String& output, const juce::String& input, const DeviceLookup& lookup)
{
    if (output.trim().isEmpty() || input.trim().isEmpty())
        return false;
    if (directlyRoutesInto (output, input, lookup))
        return true;

    juce::StringArray outputs { output };
    outputs.addArray (lookup.members (output));
    juce::StringArray inputs { input };
    inputs.addArray (lookup.members (input));

    for (int o = 0; o < outputs.size(); ++o)
        for (int i = 0; i < inputs.size(); ++i)
            if ((o != 0 || i != 0) && directlyRoutesInto (outputs[o], inputs[i], lookup))
                return true;
    return false;
}

void setSystemDeviceSource (DeviceListSource source)
{
    auto& slot = sourceSlot();
    auto shared = source ? std::make_shared<const DeviceListSource> (std::move (source)) : nullptr;
    const std::scoped_lock guard (slot.lock);
    slot.source = std::move (shared);
}

std::vector<DeviceFacts> systemDevices()
{
    std::shared_ptr<const DeviceListSource> source;
    {
        auto& slot = sourceSlot();
        const std::scoped_lock guard (slot.lock);
        source = slot.source;
    }
    // The list is asked for outside the lock: it talks to the sound server.
    return source != nullptr ? (*source)() : std::vector<DeviceFacts> {};
}

DeviceClass systemClassify (const juce::String& name)       { return classifyDevice (name, systemDevices()); }
juce::StringArray systemMembers (const juce::String& name)  { return deviceMembers (name, systemDevices()); }
bool isBluetooth (const juce::String& name)                 { return isBluetooth (name, systemDevices()); }
bool isLoudspeaker (const juce::String& name)               { return isLoudspeaker (name, systemDevices()); }

const DeviceLookup& systemLookup()
{
    static const DeviceLookup lookup {
        [] (const juce::String& name) { return systemClassify (name); },
        [] (const juce::String& name) { return systemMembers (name); }
    };
    return lookup;
}

bool musicSourceCapturesOutput (const juce::String& source, const juce::String& output, const juce::String&)
{
    if (source.trim().isEmpty() || output.trim().isEmpty())
        return false;
    return routesInto (output, source, systemLookup());
}

juce::String musicSourceLabel (const juce::String& name)
{
    static const char* const whole[] = { "System audio (Permission Needed)", "System audio (Starting...)",
                                         "No automatic source (no sound server)", "System Audio (Loopback)" };
    for (const auto* text : whole)
        if (name == text)
            return juce::translate (text);
    if (name.endsWith (" (Standby)"))
        return musicSourceLabel (name.dropLastCharacters (10)) + " (" + TRANS ("Standby") + ")";
    if (name.startsWith ("System audio via ") && name.endsWith (" (excludes Zorva)"))
        return TRANS ("System audio via %method% (excludes Zorva)")
            .replace ("%method%", name.fromFirstOccurrenceOf ("System audio via ", false, false).upToLastOccurrenceOf (" (excludes Zorva)", false, false));
    if (name.startsWith ("System audio (") && name.endsWithChar (')'))
        return TRANS ("System audio (%name%)").replace ("%name%", name.substring (14, name.length() - 1));
    if (name.startsWith ("Waiting for "))
        return TRANS ("Waiting for %name%").replace ("%name%", name.substring (12));
    return name;
}
}
