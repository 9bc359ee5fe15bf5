#include "app/SystemAudioLoopbackCapture.h"
#include "core/compat/ThreadStop.h"
#include "app/PluginProcessor.h"
#include "routing/DeviceClassification.h"
#include "routing/StartupDevices.h"
#include "routing/linux/PulseAudioApps.h"
#include "routing/linux/PulseProcessTap.h"
#include "routing/linux/SoundServer.h"
#include "routing/linux/SoundServerJournal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int maxBlockFrames = 4096;       // frames handed on per record callback at most
constexpr int tickMs = 40;                 // watch-loop period
constexpr int ticksPerCheck = 8;           // the periodic check runs every 8th tick
constexpr int slotHoldCallbacks = 35;      // a quiet slot keeps the ring this many callbacks
constexpr float slotTakeOverPeak = 0.0015f;
constexpr float audibleMeter = 0.008f;

// The program's private tap sink and the virtual cable it may create.
const char* const cableSinkName = "zorva_virtual_cable";
const char* const cableDescription = "Zorva Virtual Cable";

juce::uint32 nowMs() { return juce::Time::getMillisecondCounter(); }

bool isOwnTapDevice (const routing::DeviceFacts& facts)
{
    return routing::hasTapPrefix (facts.description);
}

std::vector<routing::DeviceFacts> factsOf (const std::vector<soundserver::Device>& devices)
{
    std::vector<routing::DeviceFacts> facts;
    facts.reserve (devices.size());
    for (auto& d : devices)
        facts.push_back (d.facts);
    return facts;
}

routing::DeviceClass classOf (const soundserver::Device& device, const std::vector<routing::DeviceFacts>& facts)
{
    return routing::classifyDevice (device.facts.name, facts);
}

// The default output as the server reports it now: its server name and the name users see.
struct OutputInfo
{
    juce::String serverName;
    juce::String displayName;
    bool isLoopback = false;     // a virtual cable
    bool bypassesMix = false;    // a virtual cable, or an output that plays into several others
    bool isCombined = false;
};

OutputInfo defaultOutputOf (soundserver::Server& server)
{
    OutputInfo info;
    if (! server.isConnected())
        return info;
    info.serverName = server.getState().defaultSink;
    const auto devices = server.getDevices();
    if (auto* sink = soundserver::findDevice (devices, info.serverName, true))
    {
        const auto facts = factsOf (devices);
        const auto cls = classOf (*sink, facts);
        info.displayName = routing::displayNameOf (sink->facts).trim();
        info.isLoopback = cls == routing::DeviceClass::VirtualCable;
        info.bypassesMix = info.isLoopback || cls == routing::DeviceClass::Aggregate;
        info.isCombined = sink->facts.isCombined || info.displayName.containsIgnoreCase ("Multi-Output");
    }
    return info;
}
}

//==============================================================================
struct SystemAudioLoopbackCapture::Impl
{
    struct TapTarget
    {
        juce::Array<std::uint32_t> processes;   // sink-input indices; empty = all but this program
        bool muteOriginal = true;
        juce::String key;
        juce::String displayName;
        bool waiting = false;
    };

    // One recorded input of the sound server, alive for one cycle.
    struct Slot
    {
        Impl* owner = nullptr;
        int index = -1;
        juce::String source;                       // server name of the source
        std::unique_ptr<soundserver::Stream> stream;
        bool started = false;
        float scratchLeft[maxBlockFrames] {};
        float scratchRight[maxBlockFrames] {};
    };

    Impl (SystemAudioLoopbackCapture& o, CalvaneAudioProcessor& p) : owner (o), processor (p) {}

    SystemAudioLoopbackCapture& owner;
    CalvaneAudioProcessor& processor;

    // Guards the published strings and the remembered outputs.
    juce::CriticalSection stateLock;
    juce::String detectedSourceName { "System audio (PulseAudio)" };
    juce::StringArray deviceNames;
    juce::String captureDiagnostics;
    juce::String autoLoopbackName;
    juce::String systemOutputName;
    juce::String lastRealOutput;     // server name of the last default output that was not a cable
    juce::String routedOutput;       // server name of the cable the default output was pointed at
    std::uint32_t cableModule = soundserver::invalidIndex;   // the cable this program created

    // Held for the whole of an automatic routing change, so that the message thread and
    // the end of the capture thread never change the default output at the same time.
    juce::CriticalSection routeLock;
    soundserver::Journal journal;

    // --- capture thread only --------------------------------------------------
    std::shared_ptr<soundserver::Server> server;     // connection of the current cycle
    std::shared_ptr<soundserver::Server> tapServer;  // connection the tap was made for
    std::unique_ptr<PulseProcessTap> tap;
    bool recovered = false;
    bool tapPermissionDenied = false;
    juce::String tapKey, tapDisplayName;
    bool tapWaiting = false;
    int lastPacketCount = 0, lastSilentCount = 0;
    int endedOverflows = 0;          // of the record streams already closed (a tap counts its own)
    juce::uint32 lastAudibleMs = 0, lastPacketMs = 0, tapStartMs = 0;
    bool multiOutputHandled = false;
    int loopbackAvailability = 1;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<juce::String> sourceServerNames;   // parallel to deviceNames

    // --- shared with the callbacks (single words) ---------------------------------
    std::atomic<bool> tapRunning { false };
    std::atomic<bool> tapMutes { false };
    std::atomic<float> tapLatencyMs { 0.0f };
    std::atomic<bool> outputBypassesMix { false };
    std::atomic<int> activeSource { -1 };
    std::atomic<int> slotHold { 0 };

    //==========================================================================
    void run();
    void runCycle();
    void connect();
    void steerTap();
    TapTarget resolveTapTarget() const;
    juce::String sourceSignature() const;
    void evaluateStatus();
    void updateLoopbackHintAfterCheck (const OutputInfo& output);
    void openSlot (int index);
    void closeSlots();
    void endOfRun();

    void deliverFromSlot (Slot& slot, const float* interleaved, int frames, int channels, double rate) noexcept;
    void deliverFromTap (const float* left, const float* right, int frames, double rate) noexcept;
    void deliver (const float* left, const float* right, int frames, double rate) noexcept;

    void rememberRealOutput (const OutputInfo& output)
    {
        if (output.serverName.isNotEmpty() && ! output.isLoopback)
        {
            const juce::ScopedLock sl (stateLock);
            lastRealOutput = output.serverName;
        }
    }

    bool hasTap() const { return tap != nullptr; }
};

//==============================================================================
SystemAudioLoopbackCapture::SystemAudioLoopbackCapture (CalvaneAudioProcessor& p)
    : juce::Thread ("Music capture"), processor (p), impl (std::make_unique<Impl> (*this, p))
{
}

SystemAudioLoopbackCapture::~SystemAudioLoopbackCapture()
{
    stopCapture();
}

void SystemAudioLoopbackCapture::stopCapture()
{
    signalThreadShouldExit();
    notify();
    // The thread ends its cycle and puts back what the tap moved, asking the server; a
    // slow server answers within its time limit. Killing the thread instead would end the
    // program mid-way and leave the tap behind.
    compat::stopThreadWithoutKill (*this, 12000);
}

void SystemAudioLoopbackCapture::run()
{
    impl->run();
}

void SystemAudioLoopbackCapture::selectDevice (int index, bool cable, bool autoRouted)
{
    selectedDevice.store (index < 0 ? -1 : index);
    cableSelected.store (index >= 0 && cable);
    cableAutoRouted.store (autoRouted);
    restartRequested.store (true);
    notify();
}

juce::String SystemAudioLoopbackCapture::getDetectedSourceName() const
{
    const juce::ScopedLock sl (impl->stateLock);
    return impl->detectedSourceName;
}

juce::StringArray SystemAudioLoopbackCapture::getDeviceNames() const
{
    const juce::ScopedLock sl (impl->stateLock);
    return impl->deviceNames;
}

juce::String SystemAudioLoopbackCapture::getSystemOutputName() const
{
    const juce::ScopedLock sl (impl->stateLock);
    return impl->systemOutputName;
}

juce::String SystemAudioLoopbackCapture::getDiagnostics() const
{
    const juce::ScopedLock sl (impl->stateLock);
    return impl->captureDiagnostics;
}

juce::String SystemAudioLoopbackCapture::getAutoLoopbackName() const
{
    const juce::ScopedLock sl (impl->stateLock);
    return impl->autoLoopbackName;
}

juce::String SystemAudioLoopbackCapture::getSelectedDeviceName() const
{
    const int index = selectedDevice.load();
    const juce::ScopedLock sl (impl->stateLock);
    return impl->deviceNames[index];
}

bool SystemAudioLoopbackCapture::isTapRunning() const noexcept { return impl->tapRunning.load(); }

//==============================================================================
// The thread body: the tap is made once a server is there, then cycles run until exit.
void SystemAudioLoopbackCapture::Impl::run()
{
    connect();

    const auto output = server != nullptr ? defaultOutputOf (*server) : OutputInfo {};
    rememberRealOutput (output);
    {
        const juce::ScopedLock sl (stateLock);
        systemOutputName = output.displayName.isNotEmpty() ? output.displayName : juce::String ("System output");
    }

    while (! owner.threadShouldExit())
        runCycle();

    endOfRun();
}

// Takes the program's current connection. The first time a server answers, whatever
// dead instances of the program left moved or loaded is put back. Without a server
// there is no tap; a new or restored connection gets a fresh one.
void SystemAudioLoopbackCapture::Impl::connect()
{
    server = soundserver::shared();
    const bool connected = server != nullptr && server->isConnected();

    if (connected && ! recovered)
    {
        recovered = true;
        soundserver::Journal::recover (*server);
    }

    if (tap != nullptr && (! connected || tapServer != server))
    {
        tap->stop();
        endedOverflows += tap->getOverflowCount();
        tap.reset();
        tapServer.reset();
        tapRunning.store (false);
        tapKey.clear();
    }

    if (connected && tap == nullptr)
    {
        // An earlier tap that stopped while the server was away left its streams in its
        // null sink: they go back before the new tap, which skips streams in tap sinks.
        PulseProcessTap::undoLeftovers (*server);
        tap = std::make_unique<PulseProcessTap> ([this] (const float* l, const float* r, int n, double rate)
                                                 { deliverFromTap (l, r, n, rate); },
                                                 server);
        tapServer = server;
        tapKey.clear();
        tapStartMs = nowMs();
    }
}

SystemAudioLoopbackCapture::Impl::TapTarget SystemAudioLoopbackCapture::Impl::resolveTapTarget() const
{
    TapTarget target;
    const auto app = processor.getMusicApp();
    if (app.isEmpty())
    {
        target.key = "all";
        return target;
    }

    if (server != nullptr && server->isConnected())
        for (auto& group : PulseAudioApps::listApps (*server))
            if (group.key == app)
            {
                target.processes = group.objectIds;
                juce::StringArray ids;
                for (auto id : group.objectIds)
                    ids.add (juce::String (id));
                target.key = app + ":" + ids.joinIntoString (",");
                target.displayName = PulseAudioApps::displayName (group);
                return target;
            }

    target.waiting = true;
    target.key = app + ":waiting";
    target.displayName = app;
    return target;
}

juce::String SystemAudioLoopbackCapture::Impl::sourceSignature() const
{
    const auto host = processor.copyHostDevices();
    return host.output + "|" + processor.getMixOutDeviceName() + "|" + host.type;
}

void SystemAudioLoopbackCapture::Impl::steerTap()
{
    if (tap == nullptr)
        return;

    if (owner.selectedDevice.load() < 0)
    {
        const auto target = resolveTapTarget();
        if (target.key != tapKey && tap->isRunning())
            tap->stop();
        PulseProcessTap::Config config;
        config.processes = target.processes;
        config.muteOriginal = target.muteOriginal;
        tap->setConfig (config);
        tapMutes.store (target.muteOriginal);
        tapKey = target.key;
        tapWaiting = target.waiting;
        tapDisplayName = target.displayName;
    }
    else if (tap->mutesOriginal())
    {
        // A recorded input is the source: the tapped applications go back to their outputs.
        if (tap->isRunning())
            tap->stop();
        return;
    }

    if (tapWaiting)
    {
        if (tap->isRunning())
            tap->stop();
    }
    else if (! tap->isRunning() && ! tap->isPermissionDenied())
    {
        tap->start();
        tapStartMs = nowMs();
    }
}

//==============================================================================
void SystemAudioLoopbackCapture::Impl::runCycle()
{
    // A. A new cycle answers every request made so far.
    owner.restartRequested.store (false);
    connect();
    const bool connected = server != nullptr && server->isConnected();

    // B. Steer the tap.
    steerTap();

    // C. The inputs that can be recorded. Without a server the last known list stays,
    // so that a chosen input keeps its place while the server is away.
    juce::StringArray names;
    std::vector<juce::String> serverNames;
    juce::String automaticName, firstLoopback;
    bool anyLoopback = false;
    if (connected)
    {
        const auto devices = server->getDevices();
        const auto facts = factsOf (devices);
        for (auto& d : devices)
        {
            const auto name = routing::displayNameOf (d.facts).trim();
            if (d.isSink || d.channels < 1 || name.isEmpty() || isOwnTapDevice (d.facts))
                continue;
            names.add (name);
            serverNames.push_back (d.facts.name);
            if (classOf (d, facts) != routing::DeviceClass::VirtualCable)
                continue;
            anyLoopback = true;
            if (name.containsIgnoreCase (cableDescription))
                automaticName = name;
            else if (firstLoopback.isEmpty())
                firstLoopback = name;
        }
        if (automaticName.isEmpty())
            automaticName = firstLoopback;
        sourceServerNames = serverNames;
    }
    else
    {
        const juce::ScopedLock sl (stateLock);
        names = deviceNames;
        serverNames = sourceServerNames;
        automaticName = autoLoopbackName == "Sound server tap" ? juce::String() : autoLoopbackName;
        anyLoopback = automaticName.isNotEmpty();
    }
    loopbackAvailability = anyLoopback ? 2 : 1;

    // D. The default output.
    const auto output = connected ? defaultOutputOf (*server) : OutputInfo {};
    rememberRealOutput (output);
    outputBypassesMix.store (output.bypassesMix || owner.autoRouteActive.load());
    if (output.isCombined && ! owner.autoRouteActive.load() && ! multiOutputHandled)
    {
        // Music played into a device that feeds several outputs would be heard twice.
        multiOutputHandled = true;
        processor.mixMusicIntoOutput.store (false);
    }

    // E. Tap state and the hint about a cable.
    tapRunning.store (tap != nullptr && tap->isRunning());
    tapPermissionDenied = tap != nullptr && tap->isPermissionDenied();
    if (outputBypassesMix.load() || tapRunning.load() || processor.musicPresent.load())
        owner.loopbackHint.store (0);
    else
        owner.loopbackHint.store (loopbackAvailability);

    // F. What the source depends on.
    const auto signature = sourceSignature();

    // G. Validate the selection: a vanished input, or one that would record the
    // program's own output, is unselected.
    const int selected = owner.selectedDevice.load();
    if (selected >= 0 && selected < names.size() && ! processor.musicSourceCapturesOwnOutput (names[selected]))
    {
        activeSource.store (selected);
        // H. Record only the selected input.
        openSlot (selected);
    }
    else
    {
        owner.selectedDevice.store (-1);
        owner.cableSelected.store (false);
        activeSource.store (-2);
    }
    const int validSelection = owner.selectedDevice.load();

    // I. Publish.
    {
        const juce::ScopedLock sl (stateLock);
        deviceNames = names;
        autoLoopbackName = automaticName.isNotEmpty() ? automaticName : juce::String ("Sound server tap");
        systemOutputName = output.displayName.isNotEmpty() ? output.displayName : juce::String ("System output");
        if (validSelection >= 0 && validSelection < names.size())
            detectedSourceName = names[validSelection];
        else if (tap != nullptr)
        {
            if (tapPermissionDenied)
                detectedSourceName = "System audio (Permission Needed)";
            else if (tapWaiting)
                detectedSourceName = "Waiting for " + tapDisplayName;
            else if (tapRunning.load())
                detectedSourceName = tapDisplayName.isNotEmpty()
                                         ? tapDisplayName + " via " + tap->getMethodName()
                                         : "System audio via " + tap->getMethodName() + " (excludes Zorva)";
            else
                detectedSourceName = "System audio (Starting...)";
        }
        else
            detectedSourceName = "No automatic source (no sound server)";
    }
    evaluateStatus();

    // The watch loop.
    int quietTicks = 0, stallTicks = 0, ticks = 0;
    int previousPackets = owner.packetCount.load();
    while (! owner.restartRequested.load() && ! owner.threadShouldExit())
    {
        owner.wait (tickMs);
        if (owner.restartRequested.load() || owner.threadShouldExit())
            break;

        // Both read what the streams keep; nothing here waits for the server's I/O thread.
        if (tap != nullptr)
        {
            tapLatencyMs.store (tap->getCaptureLatencyMs(), relaxed);
            owner.streamOverflows.store (endedOverflows + tap->getOverflowCount(), relaxed);
            owner.streamLatencyMs.store (tap->isRunning() ? (double) tapLatencyMs.load (relaxed) : -1.0, relaxed);
        }
        else
        {
            int overflows = endedOverflows;
            double latency = -1.0;
            for (auto& slot : slots)
                if (slot->stream != nullptr)
                {
                    overflows += std::max (0, slot->stream->getXRunCount());
                    latency = std::max (latency, slot->stream->getLatencyMs());
                }
            owner.streamOverflows.store (overflows, relaxed);
            owner.streamLatencyMs.store (latency, relaxed);
        }

        const int packets = owner.packetCount.load();
        const bool newPackets = packets != previousPackets;
        previousPackets = packets;
        bool decay = true;
        if (! newPackets)
        {
            if (! slots.empty())
            {
                if (stallTicks > 10)
                    break;          // the recorded input went silent on the wire: start again
                ++stallTicks;
            }
        }
        else
        {
            lastPacketMs = nowMs();
            stallTicks = 0;
            if (std::max (processor.musicMeterLeft.load(), processor.musicMeterRight.load()) >= audibleMeter)
            {
                quietTicks = 0;
                decay = false;
            }
        }

        if (decay)
        {
            if (quietTicks++ >= 4)
            {
                processor.musicMeterLeft.store (processor.musicMeterLeft.load() * 0.85f);
                processor.musicMeterRight.store (processor.musicMeterRight.load() * 0.85f);
                for (auto& band : processor.musicBandLevels)
                    band.store (band.load() * 0.85f);
                if (processor.musicMeterLeft.load() < audibleMeter && processor.musicMeterRight.load() < audibleMeter)
                    processor.musicPresent.store (false);
            }
        }

        if (++ticks % ticksPerCheck != 0)
            continue;

        // The periodic check.
        if (sourceSignature() != signature)
            break;

        // A server that came, went or was replaced needs a new cycle (and a new tap).
        auto current = soundserver::shared();
        if (current != server || current->isConnected() != connected)
            break;

        const auto now = connected ? defaultOutputOf (*server) : OutputInfo {};
        evaluateStatus();

        if (owner.selectedDevice.load() < 0 && tap != nullptr)
        {
            if (now.serverName != output.serverName && tap->followsDefaultOutput())
            {
                tap->stop();
                break;
            }
            if (resolveTapTarget().key != tapKey)
            {
                tap->stop();
                break;
            }
            if (! tap->isRunning() && ! tap->isPermissionDenied() && ! tapWaiting
                && nowMs() - tapStartMs > 2000)
                break;
        }

        rememberRealOutput (now);
        outputBypassesMix.store (now.bypassesMix);
        tapRunning.store (tap != nullptr && tap->isRunning());
        tapPermissionDenied = tap != nullptr && tap->isPermissionDenied();
        updateLoopbackHintAfterCheck (now);

        const juce::ScopedLock sl (stateLock);
        systemOutputName = now.displayName;
        const int active = activeSource.load();
        if (tapRunning.load() && active == -2)
            detectedSourceName = "System audio (" + (now.displayName.isNotEmpty() ? now.displayName : juce::String ("PulseAudio")) + ")";
        else if (owner.selectedDevice.load() < 0 && tapPermissionDenied)
            detectedSourceName = "System audio (Permission Needed)";
        else if (active >= 0 && active < deviceNames.size())
            detectedSourceName = deviceNames[active]
                                 + (owner.loopbackHint.load() == 2 && ! processor.musicPresent.load() ? " (Standby)" : "");
    }

    // Teardown.
    closeSlots();
    if (! owner.restartRequested.load() && ! owner.threadShouldExit())
        owner.wait (300);
    slots.clear();
}

void SystemAudioLoopbackCapture::Impl::updateLoopbackHintAfterCheck (const OutputInfo& output)
{
    if (tapRunning.load() || output.bypassesMix || owner.autoRouteActive.load() || processor.musicPresent.load())
        owner.loopbackHint.store (0);
    else
        owner.loopbackHint.store (loopbackAvailability);
}

void SystemAudioLoopbackCapture::Impl::evaluateStatus()
{
    const auto now = nowMs();
    const bool recent = lastPacketMs != 0 && now - lastPacketMs < 2000;
    const bool selected = owner.selectedDevice.load() >= 0;
    int code = 0;

    if (selected)
    {
        const bool anyStarted = std::any_of (slots.begin(), slots.end(), [] (auto& s) { return s->started; });
        code = ! anyStarted ? 3 : (recent ? 0 : 4);
    }
    else if (tapWaiting && tap != nullptr)
        code = 7;
    else if (tap == nullptr)
        code = 5;
    else if (tap->isPermissionDenied())
        code = 2;
    else if (! tap->isRunning())
        code = now - tapStartMs <= 6000 ? 1 : 3;
    else if (! recent)
        code = now - tapStartMs <= 4000 ? 1 : 4;
    else
    {
        const int packets = tap->getPacketCount();
        const int silent = tap->getSilentPacketCount();
        if (packets <= lastPacketCount || silent - lastSilentCount != packets - lastPacketCount)
            lastAudibleMs = now;
        lastPacketCount = packets;
        lastSilentCount = silent;
        code = silent > 0 && now - lastAudibleMs > 3000 ? 6 : 0;
    }

    owner.status.store (code);
    processor.musicCaptureStatus.store (code);
    processor.tapMutesOriginal.store (! selected && tap != nullptr && tap->mutesOriginal() && tap->isRunning());

    juce::String diagnostics;
    if (! selected && tap != nullptr)
        diagnostics = tap->getDiagnostics();
    else if (! selected)
    {
        const auto why = server != nullptr ? server->getError() : juce::String();
        diagnostics = "no sound server: " + (why.isNotEmpty() ? why : juce::String ("not connected"));
    }
    else
    {
        const juce::ScopedLock sl (stateLock);
        const int index = owner.selectedDevice.load();
        diagnostics = "device " + (index < deviceNames.size() ? deviceNames[index] : juce::String())
                      + ", packets " + juce::String (owner.packetCount.load());
    }

    const juce::ScopedLock sl (stateLock);
    captureDiagnostics = diagnostics;
}

//==============================================================================
void SystemAudioLoopbackCapture::Impl::openSlot (int index)
{
    auto slot = std::make_unique<Slot>();
    slot->owner = this;
    slot->index = index;
    slot->source = index < (int) sourceServerNames.size() ? sourceServerNames[(size_t) index] : juce::String();

    if (server != nullptr && server->isConnected() && slot->source.isNotEmpty())
    {
        soundserver::RecordOptions options;
        options.source = slot->source;
        options.channels = 2;
        options.streamName = "Zorva Studio music";
        auto* raw = slot.get();
        slot->stream = server->record (options, [raw] (const float* data, int frames, int channels, double rate)
                                       { raw->owner->deliverFromSlot (*raw, data, frames, channels, rate); });
        slot->started = slot->stream != nullptr && slot->stream->isRunning();
    }
    slots.push_back (std::move (slot));
}

void SystemAudioLoopbackCapture::Impl::closeSlots()
{
    // Ending a stream waits for its callback, so the slot memory outlives every call.
    for (auto& slot : slots)
    {
        if (slot->stream != nullptr)
            endedOverflows += std::max (0, slot->stream->getXRunCount());
        slot->stream.reset();
        slot->started = false;
    }
}

void SystemAudioLoopbackCapture::Impl::endOfRun()
{
    closeSlots();
    slots.clear();
    if (tap != nullptr)
    {
        tap->stop();
        endedOverflows += tap->getOverflowCount();
        tap.reset();
        tapRunning.store (false);
    }

    // The default output goes back only when it still points at the cable this program
    // chose; a choice the user made since then stays.
    const juce::ScopedLock rl (routeLock);
    juce::String real, routed;
    std::uint32_t module;
    {
        const juce::ScopedLock sl (stateLock);
        real = lastRealOutput;
        routed = routedOutput;
        module = cableModule;
        cableModule = soundserver::invalidIndex;
    }

    // An entry is struck only once its change is undone (or was undone by the user);
    // with the server away the journal keeps it for the next start to put back.
    auto srv = soundserver::shared();
    if (owner.autoRouteActive.load() && real.isNotEmpty() && srv->isConnected()
        && (srv->getState().defaultSink != routed || srv->setDefaultSink (real)))
        journal.removeDefaultSink();
    if (module != soundserver::invalidIndex && srv->unloadModule (module))
        journal.removeModule (cableSinkName);
}

//==============================================================================
// The record callback of a slot (server I/O thread): no locks, no allocation.
void SystemAudioLoopbackCapture::Impl::deliverFromSlot (Slot& slot, const float* interleaved, int frames,
                                                        int channels, double rate) noexcept
{
    if (interleaved == nullptr || frames < 1 || channels < 1)
        return;
    const int n = std::min (frames, maxBlockFrames);

    float peak = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const float l = interleaved[(size_t) k * (size_t) channels];
        const float r = channels > 1 ? interleaved[(size_t) k * (size_t) channels + 1] : l;
        slot.scratchLeft[k] = l;
        slot.scratchRight[k] = r;
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }

    const int selected = owner.selectedDevice.load (relaxed);
    if (selected < 0)
    {
        // A slot still open from before the selection was cleared keeps the ring while
        // it carries sound, and for a short hold after.
        if (peak > slotTakeOverPeak)
        {
            activeSource.store (slot.index, relaxed);
            slotHold.store (slotHoldCallbacks, relaxed);
        }
        else
        {
            if (activeSource.load (relaxed) != slot.index)
                return;
            const int hold = slotHold.load (relaxed);
            if (hold > 0)
                slotHold.store (hold - 1, relaxed);
            else if (tapRunning.load (relaxed))
                return;
        }
    }
    else if (selected != slot.index)
        return;

    processor.tapDirectMonitor.store (false, relaxed);
    deliver (slot.scratchLeft, slot.scratchRight, n, rate);
}

// The tap's block callback (the tap's thread): no locks, no allocation, no calls into the tap.
void SystemAudioLoopbackCapture::Impl::deliverFromTap (const float* left, const float* right, int frames,
                                                       double rate) noexcept
{
    if (frames < 1 || left == nullptr || right == nullptr)
        return;
    if (owner.selectedDevice.load (relaxed) >= 0 || slotHold.load (relaxed) > 0)
        return;

    activeSource.store (-2, relaxed);
    // Unless the tap silences the application, it is still heard from its own output,
    // and the processor must not play the music a second time.
    const bool direct = ! outputBypassesMix.load (relaxed) && ! owner.autoRouteActive.load (relaxed)
                        && ! tapMutes.load (relaxed);
    processor.tapDirectMonitor.store (direct, relaxed);
    deliver (left, right, frames, rate);
    processor.musicCaptureLatencyMs.store (tapLatencyMs.load (relaxed), relaxed);
}

void SystemAudioLoopbackCapture::Impl::deliver (const float* left, const float* right, int frames, double rate) noexcept
{
    const double r = rate > 8000.0 ? rate : 48000.0;
    processor.musicCaptureLatencyMs.store ((float) (frames * 1000.0 / r), relaxed);
    processor.packetFrames.store (frames, relaxed);
    owner.sourceRate.store (r, relaxed);
    if (! processor.karaokeWindow.load (relaxed))
        processor.writeMusicSamples (left, right, frames, r);
    owner.packetCount.fetch_add (1);
}

//==============================================================================
bool SystemAudioLoopbackCapture::setMacAutoRouteToLoopback (bool enable, const juce::String& deviceName)
{
    auto& d = *impl;
    const juce::ScopedLock rl (d.routeLock);
    auto server = soundserver::shared();
    const bool connected = server->isConnected();

    auto requestRestart = [this]
    {
        restartRequested.store (true);
        notify();
    };

    if (! enable)
    {
        juce::String real;
        {
            const juce::ScopedLock sl (d.stateLock);
            real = d.lastRealOutput;
        }
        // An output unplugged since it was saved cannot be gone back to.
        if (connected && real.isNotEmpty() && soundserver::findDevice (server->getDevices(), real, true) == nullptr)
            real.clear();
        // The route stays on, with its journal entry, until the output is really back:
        // with the server away nothing was put back, and the caller must learn so.
        if (real.isNotEmpty() && ! (connected && server->setDefaultSink (real)))
            return false;
        // With no earlier output saved, the system output is left where it is: no
        // device the program picks is better than the one the user sees.
        leftOutputAlone.store (real.isEmpty());
        autoRouteActive.store (false);
        d.journal.removeDefaultSink();
        requestRestart();
        return true;
    }

    if (! connected)
        return false;

    auto devices = server->getDevices();
    auto facts = factsOf (devices);
    const soundserver::Device* target = nullptr;
    std::uint32_t createdModule = soundserver::invalidIndex;

    if (deviceName.trim().isNotEmpty())
    {
        // The named input or output; an input must be the monitor of a sink to be played into.
        const auto wanted = deviceName.trim();
        for (auto& dev : devices)
        {
            if (isOwnTapDevice (dev.facts)
                || (routing::displayNameOf (dev.facts).trim() != wanted && dev.facts.name != wanted))
                continue;
            if (dev.isSink)
                target = &dev;
            else if (dev.facts.isMonitor)
                target = soundserver::findDevice (devices, dev.facts.monitorOf, true);
            if (target != nullptr)
                break;
        }
    }
    else
    {
        // Our own cable first, then any null sink, then any other virtual cable.
        const soundserver::Device* ours = nullptr;
        const soundserver::Device* nullSink = nullptr;
        const soundserver::Device* other = nullptr;
        for (auto& dev : devices)
        {
            if (! dev.isSink || isOwnTapDevice (dev.facts) || dev.monitorIndex == soundserver::invalidIndex
                || classOf (dev, facts) != routing::DeviceClass::VirtualCable)
                continue;
            if (ours == nullptr && routing::displayNameOf (dev.facts).containsIgnoreCase (cableDescription))
                ours = &dev;
            else if (nullSink == nullptr && dev.facts.isNullSink)
                nullSink = &dev;
            else if (other == nullptr)
                other = &dev;
        }
        target = ours != nullptr ? ours : nullSink != nullptr ? nullSink : other;

        if (target == nullptr)
        {
            // Written down before it exists, so that a crash never leaves it behind; a
            // journal that cannot be written refuses the change.
            if (! d.journal.addModule (cableSinkName))
                return false;
            createdModule = server->loadModule ("module-null-sink",
                                                juce::String ("sink_name=") + cableSinkName
                                                    + " sink_properties='device.description=\"" + cableDescription + "\"'");
            if (createdModule == soundserver::invalidIndex)
            {
                d.journal.removeModule (cableSinkName);
                return false;
            }
            devices = server->getDevices();
            facts = factsOf (devices);
            for (auto& dev : devices)
                if (dev.isSink && (dev.ownerModule == createdModule || dev.facts.name == cableSinkName))
                {
                    target = &dev;
                    break;
                }
        }
    }

    auto dropCreated = [&]
    {
        if (createdModule != soundserver::invalidIndex)
        {
            server->unloadModule (createdModule);
            d.journal.removeModule (cableSinkName);
        }
    };

    if (target == nullptr)
    {
        dropCreated();
        return false;
    }
    const auto targetName = target->facts.name;

    // Remember the output to come back to, unless it is itself a cable.
    const auto current = server->getState().defaultSink;
    juce::String previous;
    {
        const juce::ScopedLock sl (d.stateLock);
        if (auto* sink = soundserver::findDevice (devices, current, true))
            if (classOf (*sink, facts) != routing::DeviceClass::VirtualCable)
            {
                d.lastRealOutput = current;
                d.systemOutputName = routing::displayNameOf (sink->facts).trim();
            }
        previous = d.lastRealOutput.isNotEmpty() ? d.lastRealOutput : current;
    }

    // Written down first, so that a crash never leaves the system playing into the cable.
    if (! d.journal.addDefaultSink (previous, targetName))
    {
        dropCreated();
        return false;
    }
    if (! server->setDefaultSink (targetName))
    {
        d.journal.removeDefaultSink();
        dropCreated();
        return false;
    }

    {
        const juce::ScopedLock sl (d.stateLock);
        d.routedOutput = targetName;
        if (createdModule != soundserver::invalidIndex)
            d.cableModule = createdModule;
    }
    autoRouteActive.store (true);
    processor.mixMusicIntoOutput.store (true);
    loopbackHint.store (0);
    requestRestart();
    return true;
}
