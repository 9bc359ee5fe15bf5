#pragma once
#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

// Rules by which the program judges audio devices: which ones are virtual (loopback
// cables, null sinks, devices of meeting and voice-processing applications, monitor
// sources that record an output, combined outputs), which outputs are Bluetooth or
// loudspeakers, and whether sound played into one device comes back in through another.
//
// The rules work on device names alone or on plain facts about the devices that the
// sound-server layer reads (sinks and sources, monitors included). Nothing here talks
// to the sound server; the layer installs a source of fresh device facts with
// setSystemDeviceSource() and the "system" functions query it on every call.
namespace routing
{
enum class DeviceClass
{
    Physical,       // no sign of a virtual device
    VirtualCable,   // a loopback or virtual cable (a null sink and its monitor), or any virtual device
    StereoMix,      // an input that records the system output (a monitor source of a real output)
    AppDevice,      // a virtual device that a meeting or voice-processing application installs
    Aggregate       // a combined (multi-output) device
};

// What the sound server tells about one sink or source.
struct DeviceFacts
{
    juce::String name;          // the server's device name, e.g. "bluez_sink.00_1B_66.a2dp_sink", "null.monitor"
    juce::String description;   // the name users see, e.g. "Monitor of Built-in Audio Analog Stereo"
    juce::String bus;           // the "device.bus" property: "pci", "usb", "bluetooth", …; empty when unset
    juce::String formFactor;    // the "device.form_factor" property: "internal", "speaker", "headphone", …
    juce::String activePort;    // the name of the active port, e.g. "analog-output-speaker", "hdmi-output-0"
    bool isMonitor = false;     // a source that records what is played into a sink
    juce::String monitorOf;     // the server name of that sink
    bool isNullSink = false;    // a null sink: one end of a virtual cable, its monitor the other
    bool isVirtual = false;     // no hardware behind it (remap, loopback, filter and echo-cancel devices)
    bool isCombined = false;    // a sink that plays into several other sinks
    juce::StringArray members;  // server names of the sinks a combined sink plays into
};

// How a device reaches the computer, derived from its facts.
enum class Transport
{
    Unknown,     // known to the server but nothing tells how it is connected
    BuiltIn,
    Usb,
    Bluetooth,
    Hdmi,        // HDMI or DisplayPort
    Virtual,
    Aggregate,
    Monitor,     // the monitor of a sink with real hardware behind it
    Other
};

// The name a device is shown with: its description, or its server name when that is blank.
juce::String displayNameOf (const DeviceFacts& device);

// The first device whose display name or server name equals the trimmed name exactly,
// or nullptr.
const DeviceFacts* findDevice (const juce::String& name, const std::vector<DeviceFacts>& devices);

Transport transportOf (const DeviceFacts& device, const std::vector<DeviceFacts>& devices);

// The class from the name rules alone.
DeviceClass classifyByName (const juce::String& name);

// The class from the device's facts first and the name rules as fallback; combined
// devices are judged by their members.
DeviceClass classifyDevice (const juce::String& name, const std::vector<DeviceFacts>& devices);

// The display names of the members of a combined device, each once; empty for others.
juce::StringArray deviceMembers (const juce::String& name, const std::vector<DeviceFacts>& devices);

bool isBluetooth (const juce::String& name, const std::vector<DeviceFacts>& devices);
bool isLoudspeaker (const juce::String& name, const std::vector<DeviceFacts>& devices);

// The name-only part of the loudspeaker check.
bool looksLikeLoudspeaker (const juce::String& name);

// The key that pairs the two ends of one virtual cable (a sink and its monitor, or
// the "Input" and "Output" ends of a cable driver).
juce::String cableKey (const juce::String& name);

// How the pairwise routing rule asks about devices. Both members must be set.
struct DeviceLookup
{
    std::function<DeviceClass (const juce::String&)> classify;
    std::function<juce::StringArray (const juce::String&)> members;
};

// Whether sound played into the output (or any member of it) comes back through the
// input (or any member of it).
bool routesInto (const juce::String& output, const juce::String& input, const DeviceLookup& lookup);

// Where the sound-server layer installs the function that lists the current devices.
// An empty function (the default) means no device is known and only names count.
// The list holds sinks before sources: an output and an input often share one
// description, and a name is looked up as the first device that carries it.
using DeviceListSource = std::function<std::vector<DeviceFacts>()>;
void setSystemDeviceSource (DeviceListSource source);
std::vector<DeviceFacts> systemDevices();

// The same rules over the devices the sound server lists now.
DeviceClass systemClassify (const juce::String& name);

// The capture thread describes the music source in English (the support report keeps that
// text); the screens show this: the same in the interface language. Device names inside
// a description stay as the sound server gives them; a form not known here stays as it is.
juce::String musicSourceLabel (const juce::String& detectedSourceName);
juce::StringArray systemMembers (const juce::String& name);
bool isBluetooth (const juce::String& name);
bool isLoudspeaker (const juce::String& name);

// The one lookup over the system's devices, built on first use.
const DeviceLookup& systemLookup();

// Whether the music source would capture what the system plays into the output.
// The output type name is accepted for callers that know it and is not read.
bool musicSourceCapturesOutput (const juce::String& source, const juce::String& output,
                                const juce::String& outputTypeName = {});
}
