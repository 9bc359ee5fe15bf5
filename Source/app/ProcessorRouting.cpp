// The processor's side of the music source: the chosen application, the host devices,
// the selected loopback input, the feedback guard and what the capture thread publishes.
// These run on the message thread and only hand decisions to the capture thread.
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "routing/DeviceClassification.h"
#include "routing/MacAppLevelMeters.h"
#include "routing/linux/PulseAudioApps.h"

// Keeps the settings that decide where the music comes from and passes changes on to the loopback
// capture. Names shared between callers sit behind routingLock, which is held just long enough to
// compare, copy or replace them, while device queries and capture calls run after it is released.
// A changed app or host device raises restartRequested and then notifies the capture, whereas DAW
// mode routes the system output into a cable and selects that cable as the input. The feedback
// checks compare a device with both the host's output and the mix-out output.
void CalvaneAudioProcessor::setMusicApp (const juce::String& appKey)
{
    {
        // An unchanged key returns inside this block, so picking the same app twice neither writes
        // the settings nor restarts the capture.
        const juce::ScopedLock sl (routingLock);
        if (musicApp == appKey)
            return;
        musicApp = appKey;
    }

    // The choice is remembered by the program itself, never inside a plug-in host.
    if (wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined)
        sharedsettings::setValue ("musicApp", appKey);

    musicReprimeRequested.store (true);
    if (loopbackCapture != nullptr)
    {
        loopbackCapture->restartRequested.store (true);
        loopbackCapture->notify();
    }
}

// All three names must match for the call to be ignored, because a new device type alone can
// change the result of the feedback checks that read it.
void CalvaneAudioProcessor::setHostAudioDevices (const juce::String& inputDevice, const juce::String& outputDevice,
                                                 const juce::String& deviceType)
{
    {
        const juce::ScopedLock sl (routingLock);
        if (hostInputDevice == inputDevice && hostOutputDevice == outputDevice && hostDeviceType == deviceType)
            return;
        hostInputDevice = inputDevice;
        hostOutputDevice = outputDevice;
        hostDeviceType = deviceType;
    }

    // Classified after the lock is released. A virtual cable and an app device both count as a
    // stream, and any other class clears the flag.
    const auto cls = routing::systemClassify (outputDevice);
    outputIsStream.store (cls == routing::DeviceClass::VirtualCable || cls == routing::DeviceClass::AppDevice);

    if (loopbackCapture != nullptr)
    {
        loopbackCapture->restartRequested.store (true);
        loopbackCapture->notify();
    }
}

// Switches DAW mode on with a cable name and off with an empty one. False means that dawMusicCable
// and the saved setting keep their old value, with the reason in error. True can also come with
// text in error, as a notice when the route was dropped without an earlier output to restore.
bool CalvaneAudioProcessor::setDawMusicCable (const juce::String& cableName, juce::String& error)
{
    if (loopbackCapture == nullptr)
    {
        error = "no capture";
        return false;
    }

    juce::String current;
    {
        const juce::ScopedLock sl (routingLock);
        current = dawMusicCable;
    }

    if (cableName.isNotEmpty())
    {
        const auto names = loopbackCapture->getDeviceNames();
        const int index = names.indexOf (cableName);
        if (index < 0)
        {
            error = TRANS ("%name% was not found").replace ("%name%", cableName);
            return false;
        }
        // This has to be refused before any routing: capturing a device that carries the program's
        // own output would feed that output back into the music.
        if (musicSourceCapturesOwnOutput (cableName))
        {
            error = TRANS ("%name% is already Zorva's output (Livestream or headphones). DAW mode needs a second virtual cable.")
                        .replace ("%name%", cableName);
            return false;
        }
        // The route is made before the input is selected, so a refused route leaves the selected
        // capture device as it was.
        if (! loopbackCapture->setMacAutoRouteToLoopback (true, cableName))
        {
            error = TRANS ("The system could not play into %name% (it needs an output side, like a virtual cable)")
                        .replace ("%name%", cableName);
            return false;
        }
        musicReprimeRequested.store (true);
        loopbackCapture->selectDevice (index, true, true);
    }
    else
    {
        // DAW mode already off: nothing to undo, the capture is left alone.
        if (current.isEmpty())
            return true;
        if (! loopbackCapture->setMacAutoRouteToLoopback (false, {}))
        {
            error = TRANS ("The system output could not be put back because the sound server cannot be reached. DAW mode stays on.");
            return false;
        }
        if (loopbackCapture->routeOffLeftOutputAlone())
            error = TRANS ("No earlier system output was saved, so the system output was left as it is.");
        musicReprimeRequested.store (true);
        loopbackCapture->selectDevice (-1, false, false);
    }

    {
        // Reached only after the route change succeeded, so the remembered cable does not run
        // ahead of the actual routing.
        const juce::ScopedLock sl (routingLock);
        dawMusicCable = cableName;
    }
    if (wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined)
        sharedsettings::setValue ("dawMusicCable", cableName);
    return true;
}

juce::String CalvaneAudioProcessor::getDawMusicCable() const
{
    const juce::ScopedLock sl (routingLock);
    return dawMusicCable;
}

bool CalvaneAudioProcessor::micHearsOwnOutput (const juce::String& microphone) const
{
    const auto host = copyHostDevices();
    // An ASIO driver's output never reaches a microphone by these rules; the mix-out
    // output is always checked.
    if (! host.type.containsIgnoreCase ("ASIO") && routing::routesInto (host.output, microphone, routing::systemLookup()))
        return true;
    return routing::routesInto (getMixOutDeviceName(), microphone, routing::systemLookup());
}

// Lists the apps afresh on each call. The level meters live only while callers ask for levels: the
// first such call creates them, later ones update them from the same groups, and a call without
// levels destroys them.
std::vector<CalvaneAudioProcessor::MusicAppInfo> CalvaneAudioProcessor::refreshMusicApps (bool withLevels)
{
    const auto groups = PulseAudioApps::listApps();
    std::vector<MusicAppInfo> apps;
    for (auto& g : groups)
        apps.push_back ({ g.key, PulseAudioApps::displayName (g), g.runningOutput });

    if (withLevels)
    {
        if (appLevelMeters == nullptr)
            appLevelMeters = std::make_unique<MacAppLevelMeters>();
        appLevelMeters->update (groups);
    }
    else
    {
        appLevelMeters.reset();
    }
    return apps;
}

// Reads 0 while no meters exist, which is the case until refreshMusicApps is called with levels
// and again after a release.
float CalvaneAudioProcessor::getMusicAppLevel (const juce::String& key) const
{
    return appLevelMeters != nullptr ? appLevelMeters->getLevel (key) : 0.0f;
}

void CalvaneAudioProcessor::releaseAppLevelMeters()
{
    appLevelMeters.reset();
}

void CalvaneAudioProcessor::setMonitorMusicMode (MonitorMusicMode mode)
{
    monitorMusicMode.store ((int) mode);
    if (wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined)
        sharedsettings::setValue ("monitorMusicMode", (int) mode);
}

// Copies the three names under one lock, so a caller gets an output and a type that belong
// together and can query the system without holding the lock.
CalvaneAudioProcessor::HostDevices CalvaneAudioProcessor::copyHostDevices() const
{
    const juce::ScopedLock sl (routingLock);
    return { hostInputDevice, hostOutputDevice, hostDeviceType };
}

// The mix-out device is tested as "Shared" whatever the host's device type is, since that type
// describes the host's device alone.
bool CalvaneAudioProcessor::musicSourceCapturesOwnOutput (const juce::String& deviceName) const
{
    const auto host = copyHostDevices();
    if (routing::musicSourceCapturesOutput (deviceName, host.output, host.type))
        return true;
    return routing::musicSourceCapturesOutput (deviceName, getMixOutDeviceName(), "Shared");
}

juce::String CalvaneAudioProcessor::getDetectedSystemAudioName() const
{
    return loopbackCapture != nullptr ? loopbackCapture->getDetectedSourceName() : juce::String ("System Audio (Loopback)");
}

juce::String CalvaneAudioProcessor::getDetectedSystemAudioLabel() const
{
    return routing::musicSourceLabel (getDetectedSystemAudioName());
}

juce::StringArray CalvaneAudioProcessor::getSystemPlaybackDeviceNames() const
{
    return loopbackCapture != nullptr ? loopbackCapture->getDeviceNames() : juce::StringArray();
}

juce::String CalvaneAudioProcessor::getSystemDefaultOutputDeviceName() const
{
    return loopbackCapture != nullptr ? loopbackCapture->getSystemOutputName() : juce::String();
}

// With no text from the capture, the line starts directly with the cushion, for example "cushion
// 40 ms, dropouts 0".
juce::String CalvaneAudioProcessor::getMusicCaptureDiagnostics() const
{
    auto text = loopbackCapture != nullptr ? loopbackCapture->getDiagnostics() : juce::String();
    if (text.isNotEmpty())
        text << "; ";
    text << "cushion " << juce::roundToInt (cushionMs.load()) << " ms, dropouts " << dropouts.load();
    return text;
}
