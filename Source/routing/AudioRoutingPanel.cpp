#include "routing/AudioRoutingPanel.h"
#include "routing/DeviceClassification.h"

juce::String AudioRoutingPanel::obsDeviceFor (const juce::String& name)
{
    juce::String otherEnd;
    const int at = name.indexOfIgnoreCase ("Input");
    const auto cls = routing::systemClassify (name);
    if (at >= 0 && (cls == routing::DeviceClass::VirtualCable || cls == routing::DeviceClass::AppDevice))
        otherEnd = name.substring (0, at) + "Output" + name.substring (at + 5);

    const auto devices = routing::systemDevices();
    if (otherEnd.isNotEmpty() && (devices.empty() || routing::findDevice (otherEnd, devices) != nullptr))
        return otherEnd;

    if (const auto* sink = routing::findDevice (name, devices); sink != nullptr && ! sink->isMonitor)
        for (const auto& d : devices)
            if (d.isMonitor && d.monitorOf == sink->name)
                return routing::displayNameOf (d);

    return otherEnd.isNotEmpty() ? otherEnd : name;
}
