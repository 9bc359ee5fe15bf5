// The callbacks the processor gives to the services that know nothing of it: the
// recorder's take info, the notification centre's client description, the session
// exchange with the maker's server and the support monitor's health probe.
#include "app/PluginProcessor.h"
#include "core/Version.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/compat/StandaloneHolder.h"
#include "pages/SupportMonitor.h"
#include "routing/DriftRing.h"
#include "routing/MixOutSink.h"
#include "updates/NotificationCenter.h"

namespace
{
// The program's own audio device, when the standalone holder runs one.
juce::AudioIODevice* standaloneDevice()
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return holder->deviceManager.getCurrentAudioDevice();
    return nullptr;
}
}

void CalvaneAudioProcessor::installTakeInfoProvider()
{
    sessionRecorder.setInfoProvider ([this] { return makeTakeInfo(); });
}

void CalvaneAudioProcessor::installClientDescription()
{
    // Notification audiences are matched against the platform name alone.
    notificationCenter->clientProvider = [] { return NotificationCenter::Client { "Linux", appversion::text }; };
}

juce::String CalvaneAudioProcessor::deviceSummary() const
{
    const auto host = copyHostDevices();
    auto summary = host.type + " | " + host.input + " -> " + host.output;
    if (auto* device = standaloneDevice())
        summary << " | " << juce::roundToInt (device->getCurrentSampleRate()) << " Hz / "
                << device->getCurrentBufferSizeSamples();
    return summary;
}

int CalvaneAudioProcessor::xrunCount() const
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        if (holder->deviceManager.getCurrentAudioDevice() != nullptr)
            return holder->deviceManager.getXRunCount();
    return -1;
}

void CalvaneAudioProcessor::installSupportProbe()
{
    support::SupportMonitor::Probe probe;
    probe.deviceDescription = [this] { return deviceSummary(); };
    probe.xrunCount = [this] { return xrunCount(); };
    probe.musicCaptureState = [this]
    {
        return musicStateName (loopbackCapture != nullptr ? loopbackCapture->status.load() : 5);
    };
    probe.mixOutRunning = [this] { return mixOutActive.load() && mixOutSink != nullptr && mixOutSink->isRunning(); };
    probe.musicDropouts = [this] { return dropouts.load(); };
    probe.mixOutUnderruns = [this] { return mixOutRing != nullptr ? (int) mixOutRing->underruns.load() : 0; };
    supportMonitor = std::make_unique<support::SupportMonitor> (std::move (probe));
}

void CalvaneAudioProcessor::installSessionHooks()
{
    auto* centre = notificationCenter.get();
    auto* catalogue = &presetCatalog.get();
    sessionHooks.request = [centre] { return centre->makeSessionRequest(); };
    sessionHooks.reply = [centre] (const juce::var& reply, bool succeeded) { centre->handleSessionResponse (reply, succeeded); };
    sessionHooks.catalogueRevision = [catalogue] (int revision) { catalogue->requestRev (revision, getApiBase()); };
}
