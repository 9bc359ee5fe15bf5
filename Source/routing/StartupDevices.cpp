/*
 * Judges audio devices by their names and by the class systemClassify gives them, and picks
 * start-up devices from lists the caller passes in. isRealInput joins the name rules with that
 * class and decides which inputs pickStartupMic and preferStartupDevices may choose. Among equals
 * the first in list order usually wins. No device is opened here: preferStartupDevices only edits
 * the setup it is given.
 */
#include "routing/StartupDevices.h"
#include "routing/DeviceClassification.h"

namespace routing
{
bool hasTapPrefix (const juce::String& deviceName)
{
    // Letter case counts here, unlike in the other name rules; spaces around the name do not.
    const auto name = deviceName.trim();
    return name.startsWith ("Zorva Music Tap") || name.startsWith ("Monitor of Zorva Music Tap");
}

bool hasVirtualName (const juce::String& deviceName)
{
    for (auto* word : { "BlackHole", "Loopback", "Soundflower", "VB-Cable", "ZoomAudio" })
        if (deviceName.containsIgnoreCase (word))
            return true;
    return false;
}

bool hasBuiltInName (const juce::String& deviceName)
{
    return deviceName.containsIgnoreCase ("MacBook") || deviceName.containsIgnoreCase ("Built-in");
}

bool hasFocusriteName (const juce::String& deviceName)
{
    return deviceName.containsIgnoreCase ("Focusrite");
}

bool isRealInput (const juce::String& deviceName)
{
    return deviceName.isNotEmpty() && ! hasTapPrefix (deviceName) && ! hasVirtualName (deviceName)
        && systemClassify (deviceName) == DeviceClass::Physical;
}

juce::StringArray userDeviceNames (juce::AudioIODeviceType& type, bool wantInputs)
{
    juce::StringArray names;
    for (auto& name : type.getDeviceNames (wantInputs))
        if (! hasTapPrefix (name))
            names.add (name);
    return names;
}

juce::String pickStartupMic (const juce::StringArray& inputs)
{
    juce::String result;
    for (auto& input : inputs)
    {
        if (! isRealInput (input))
            continue;
        // A built-in input is only kept until something better comes. From "Built-in A", "Built-in
        // B", "USB Mic" the result ends as "USB Mic"; without the last one it is "Built-in B".
        result = input;
        if (! hasBuiltInName (input))
            break;
    }
    return result;
}

bool preferStartupDevices (juce::AudioDeviceManager::AudioDeviceSetup& setup,
                           const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    bool changed = false;

    if (! hasFocusriteName (setup.inputDeviceName) && ! inputs.isEmpty())
    {
        for (auto& input : inputs)
        {
            if (hasFocusriteName (input) && isRealInput (input))
            {
                setup.inputDeviceName = input;
                setup.useDefaultInputChannels = true;
                changed = true;
                break;
            }
        }
    }

    // An empty name fails this test too, so a setup without an input gets one. A Focusrite chosen
    // just above passes it and stays. When no real input is found, the old name is kept.
    if (! isRealInput (setup.inputDeviceName))
    {
        const auto pick = pickStartupMic (inputs);
        if (pick.isNotEmpty() && pick != setup.inputDeviceName)
        {
            setup.inputDeviceName = pick;
            setup.useDefaultInputChannels = true;
            changed = true;
        }
    }

    if (! hasFocusriteName (setup.outputDeviceName))
    {
        for (auto& output : outputs)
        {
            if (hasFocusriteName (output))
            {
                setup.outputDeviceName = output;
                setup.useDefaultOutputChannels = true;
                changed = true;
                break;
            }
        }
    }
    return changed;
}

juce::String chooseHeadphoneOutput (const juce::StringArray& outputs, const juce::String& microphone,
                                    const juce::String& systemDefault)
{
    auto physical = [] (const juce::String& name) { return systemClassify (name) == DeviceClass::Physical; };
    auto good = [&] (const juce::String& name) { return physical (name) && ! isBluetooth (name); };

    // This works where the interface carries the same name in both directions.
    if (outputs.contains (microphone) && good (microphone))
        return microphone;
    if (systemDefault.isNotEmpty() && outputs.contains (systemDefault) && good (systemDefault))
        return systemDefault;
    for (auto& output : outputs)
        if (good (output))
            return output;
    // Only Bluetooth devices can still match here, since the loop above returns at the first other
    // physical one.
    for (auto& output : outputs)
        if (physical (output))
            return output;
    return {};
}
}
