#include "routing/linux/PulseProcessTap.h"
#include "routing/linux/SoundServer.h"
#include "routing/linux/SoundServerJournal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unistd.h>

namespace
{
using soundserver::invalidIndex;

// Packets longer than this are cut: the stereo split uses two fixed buffers so that the
// I/O thread never allocates.
constexpr int maxFrames = 8192;

// Server names of the null sinks of every tap of this program begin with this.
const juce::String tapSinkPrefix ("zorva_music_tap_");

std::atomic<int> tapSinkCounter { 0 };

const soundserver::Device* deviceWithIndex (const std::vector<soundserver::Device>& devices, std::uint32_t index, bool sink)
{
    for (auto& d : devices)
        if (d.isSink == sink && d.index == index)
            return &d;
    return nullptr;
}

juce::String sinkNameOf (const std::vector<soundserver::Device>& devices, std::uint32_t index)
{
    auto* d = deviceWithIndex (devices, index, true);
    return d != nullptr ? d->facts.name : juce::String();
}

juce::String orUnknown (const juce::String& error)
{
    return error.isNotEmpty() ? error : juce::String ("unknown error");
}
}

struct PulseProcessTap::Impl
{
    Impl (SampleCallback callback, std::shared_ptr<soundserver::Server> s, const juce::File& journalFolder)
        : onSamples (std::move (callback)),
          server (s != nullptr ? std::move (s) : soundserver::shared()),
          journal (journalFolder)
    {
    }

    // --- owner's state, guarded by `lock` -------------------------------------------
    Config config;
    juce::String lastError;          // the latest failure; never cleared by a success
    juce::String sourceName;         // description of the recorded source at the last start
    juce::CriticalSection lock;

    SampleCallback onSamples;
    std::shared_ptr<soundserver::Server> server;
    soundserver::Journal journal;

    // --- read and written without a lock --------------------------------------------
    std::atomic<bool> running { false };
    // Never reset: they add up over the object's life, across restarts.
    std::atomic<int> callbackCount { 0 }, packetCount { 0 }, silentPacketCount { 0 }, missingStreamReports { 0 };
    std::atomic<int> missingChannels { 0 };
    std::atomic<bool> missingReportPending { false };
    std::atomic<float> captureLatencyMs { 0.0f };
    std::atomic<int> lastPacketFrames { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> tappedStreams { 0 };
    std::atomic<int> overflows { 0 }, overflowsOfEndedStreams { 0 };

    std::array<float, maxFrames> scratchLeft {}, scratchRight {};

    // --- the running session, guarded by `sessionLock` ------------------------------
    // start and stop run on the owner's thread, the following of new streams on the
    // server's event thread.
    std::mutex sessionLock;
    bool active = false;
    Config target;                   // the configuration the session was started with
    const int ownPid = (int) ::getpid();
    juce::String tapSink;            // server name of the null sink (muting)
    std::uint32_t tapSinkIndex = invalidIndex;
    std::uint32_t tapModule = invalidIndex;
    std::unique_ptr<soundserver::Stream> tapRecord;          // the null sink's monitor (muting)
    std::map<std::uint32_t, juce::String> moved;             // stream → the sink it came from

    struct Monitored
    {
        std::uint32_t sink = invalidIndex;
        std::unique_ptr<soundserver::Stream> stream;
    };
    std::map<std::uint32_t, Monitored> monitored;            // stream → its own record stream (no muting)

    // Lets the change listener reach the session only while it exists: the server may
    // still run a listener call that began before the listener was removed.
    struct Link
    {
        std::mutex lock;
        Impl* impl = nullptr;
    };
    std::shared_ptr<Link> link;
    int listener = 0;

    void setError (const juce::String& text)
    {
        const juce::ScopedLock g (lock);
        lastError = text;
    }

    // The I/O thread only raises a flag; the text is made here, on the owner's thread.
    void foldMissingReport()
    {
        if (missingReportPending.exchange (false))
        {
            const juce::ScopedLock g (lock);
            lastError = "record stream delivered no audio (" + juce::String (missingChannels.load()) + " channels)";
        }
    }

    // One block of a record stream, on the server's I/O thread. The server runs every
    // record callback on its one I/O thread, so the scratch buffers are never in use
    // twice at once.
    void deliver (const float* data, int frames, int channels, double rate) noexcept
    {
        callbackCount.fetch_add (1);
        if (data == nullptr || channels <= 0)
        {
            if (missingStreamReports.fetch_add (1) == 0)
            {
                missingChannels.store (channels);
                missingReportPending.store (true);
            }
            return;
        }
        if (frames <= 0)
            return;

        const int n = std::min (frames, maxFrames);
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float* frame = data + (size_t) i * (size_t) channels;
            const float l = frame[0];
            const float r = channels >= 2 ? frame[1] : frame[0];
            scratchLeft[(size_t) i] = l;
            scratchRight[(size_t) i] = r;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }
        if (peak == 0.0f)
            silentPacketCount.fetch_add (1);
        if (rate > 0)
            sampleRate.store (rate);
        lastPacketFrames.store (n);
        if (onSamples)
            onSamples (scratchLeft.data(), scratchRight.data(), n, sampleRate.load());
        packetCount.fetch_add (1);
    }

    soundserver::RecordCallback recordCallback()
    {
        return [this] (const float* data, int frames, int channels, double rate) { deliver (data, frames, channels, rate); };
    }

    bool isTarget (const soundserver::AppStream& s, const std::vector<soundserver::Device>& devices) const
    {
        if (! target.processes.isEmpty())
            return target.processes.contains (s.index);
        // Everything but this program: not its own streams, not the streams modules
        // play (loopbacks are routes, not applications), not what plays into a tap sink.
        if (s.pid == ownPid || s.ownerModule != invalidIndex)
            return false;
        const auto sink = sinkNameOf (devices, s.sink);
        return ! sink.startsWith (tapSinkPrefix) && ! feedsOwnRecording (sink, devices);
    }

    // A sink whose monitor this program records whole (a virtual cable as its microphone),
    // directly or through sources made over that monitor (remap and filter sources, each
    // over the next): what plays there is the program's own input, and tapping it would
    // silence that input and bring it back as music.
    bool feedsOwnRecording (const juce::String& sinkName, const std::vector<soundserver::Device>& devices) const
    {
        const auto* sink = soundserver::findSink (devices, sinkName);
        const auto* monitor = sink != nullptr ? deviceWithIndex (devices, sink->monitorIndex, false) : nullptr;
        if (monitor == nullptr)
            return false;
        const auto recorded = server->getRecordedSources();
        return std::any_of (recorded.begin(), recorded.end(), [&] (const juce::String& source)
        {
            return readsFrom (source, monitor->facts.name, devices);
        });
    }

    // Whether the source is that one or is made over it, following each source's master
    // device a few steps at most (a loop of masters ends there too).
    static bool readsFrom (const juce::String& source, const juce::String& wanted, const std::vector<soundserver::Device>& devices)
    {
        constexpr int maxSteps = 8;
        auto name = source;
        for (int step = 0; step <= maxSteps && name.isNotEmpty(); ++step)
        {
            if (name == wanted)
                return true;
            const auto found = std::find_if (devices.begin(), devices.end(),
                                             [&name] (const soundserver::Device& d) { return ! d.isSink && d.facts.name == name; });
            if (found == devices.end())
                return false;
            name = found->masterDevice;
        }
        return false;
    }

    // --- muting: null sink and moves ------------------------------------------------

    bool startMuting()
    {
        const auto state = server->getState();
        auto devices = server->getDevices();
        if (soundserver::findSink (devices, state.defaultSink) == nullptr)
        {
            // Streams whose sink disappears while tapped come back to the default output.
            setError ("no default output device");
            return false;
        }

        const auto name = tapSinkPrefix + juce::String (ownPid) + "_" + juce::String (++tapSinkCounter);
        if (! journal.addModule (name))
        {
            setError ("create tap failed: the sound-server journal cannot be written (" + journal.getFile().getFullPathName() + ")");
            return false;
        }
        tapModule = server->loadModule ("module-null-sink",
                                        "sink_name=" + name
                                        + " sink_properties='device.description=\"Zorva Music Tap\"'"
                                        + " channels=2 rate=48000 channel_map=front-left,front-right");
        if (tapModule == invalidIndex)
        {
            journal.removeModule (name);
            setError ("create tap failed: " + orUnknown (server->getError()));
            return false;
        }
        tapSink = name;

        devices = server->getDevices();
        auto* sink = soundserver::findSink (devices, tapSink);
        if (sink == nullptr)
        {
            setError ("create tap failed: the null sink did not appear");
            return false;
        }
        tapSinkIndex = sink->index;
        auto* monitor = deviceWithIndex (devices, sink->monitorIndex, false);

        soundserver::RecordOptions options;
        options.source = monitor != nullptr ? monitor->facts.name : tapSink + ".monitor";
        options.channels = 2;
        options.streamName = "Zorva Music Tap";
        tapRecord = server->record (options, recordCallback());
        if (tapRecord == nullptr || ! tapRecord->isRunning())
        {
            setError ("start failed: " + orUnknown (tapRecord != nullptr ? tapRecord->getError() : server->getError()));
            return false;
        }
        {
            const juce::ScopedLock g (lock);
            sourceName = monitor != nullptr ? monitor->facts.description : options.source;
        }
        return followMuting (true);
    }

    // Moves every target stream that is not in the null sink into it. At start a listed
    // stream that cannot be moved fails the start (it would stay audible); later, and
    // for the whole-system tap, such a stream is left where it is.
    bool followMuting (bool atStart)
    {
        const bool wasConnected = server->isConnected();
        const auto streams = server->getPlaybackStreams();
        const auto devices = server->getDevices();
        // An empty answer from a server that is away says nothing of the streams.
        if (! wasConnected || ! server->isConnected())
            return ! atStart;

        for (auto it = moved.begin(); it != moved.end();)
        {
            const bool exists = std::any_of (streams.begin(), streams.end(), [&it] (auto& s) { return s.index == it->first; });
            // A stream of the whole-system tap whose own sink the program has begun to
            // record since goes back there.
            if (exists && target.processes.isEmpty() && feedsOwnRecording (it->second, devices)
                && server->moveAppStream (it->first, it->second))
            {
                journal.removeMove (it->first);
                it = moved.erase (it);
            }
            else if (exists)
                ++it;
            else
            {
                journal.removeMove (it->first);
                it = moved.erase (it);
            }
        }

        for (auto& s : streams)
        {
            if (s.sink == tapSinkIndex || ! isTarget (s, devices))
                continue;
            const auto from = sinkNameOf (devices, s.sink);
            if (from.isEmpty())
                continue;
            // A stream that left the null sink (the server or the user moved it) is
            // taken back; it returns to where it was last at stop. A move that cannot be
            // written down is not made.
            const bool written = journal.addMove (s.index, from, tapSink);
            if (written && server->moveAppStream (s.index, tapSink))
            {
                moved[s.index] = from;
                continue;
            }
            if (written)
                journal.removeMove (s.index);
            moved.erase (s.index);
            if (atStart && ! target.processes.isEmpty())
            {
                setError ("start failed: cannot move stream " + juce::String (s.index) + ": "
                          + (written ? orUnknown (server->getError()) : juce::String ("the sound-server journal cannot be written")));
                return false;
            }
        }
        tappedStreams.store ((int) moved.size());
        return true;
    }

    // --- without muting: one record stream per playback stream ----------------------

    bool followMonitoring (bool atStart)
    {
        const auto streams = server->getPlaybackStreams();
        const auto devices = server->getDevices();

        for (auto it = monitored.begin(); it != monitored.end();)
        {
            const bool exists = std::any_of (streams.begin(), streams.end(), [&it] (auto& s) { return s.index == it->first; });
            if (! exists && it->second.stream != nullptr)
                overflowsOfEndedStreams += std::max (0, it->second.stream->getXRunCount());
            it = exists ? std::next (it) : monitored.erase (it);
        }

        for (auto& s : streams)
        {
            if (! isTarget (s, devices))
                continue;
            auto found = monitored.find (s.index);
            if (found != monitored.end() && found->second.sink == s.sink && found->second.stream->isRunning())
                continue;
            auto* sink = deviceWithIndex (devices, s.sink, true);
            auto* monitor = sink != nullptr ? deviceWithIndex (devices, sink->monitorIndex, false) : nullptr;
            if (monitor == nullptr)
                continue;

            soundserver::RecordOptions options;
            options.source = monitor->facts.name;
            options.monitorStream = s.index;
            if (target.peaksOnly)
            {
                // About a hundred peaks a second, one value each.
                options.peakDetect = true;
                options.channels = 1;
                options.rate = 100;
                options.fragmentFrames = 1;
            }
            auto stream = server->record (options, recordCallback());
            if (stream == nullptr || ! stream->isRunning())
            {
                if (atStart)
                {
                    setError ("start failed: " + orUnknown (stream != nullptr ? stream->getError() : server->getError()));
                    return false;
                }
                monitored.erase (s.index);
                continue;
            }
            monitored[s.index] = Monitored { s.sink, std::move (stream) };
            const juce::ScopedLock g (lock);
            if (sourceName.isEmpty())
                sourceName = monitor->facts.description;
        }
        tappedStreams.store ((int) monitored.size());
        return true;
    }

    bool follow (bool atStart)
    {
        return target.muteOriginal ? followMuting (atStart) : followMonitoring (atStart);
    }

    // Removes everything the session made. Streams still in the null sink go back to
    // the sink they came from, or to the default output when that one is gone; a stream
    // someone moved elsewhere meanwhile stays there. Journal entries are struck only
    // for what was really undone, so a lost server leaves them for the recovery.
    void teardown()
    {
        active = false;
        std::vector<std::uint32_t> leftInTapSink;
        const bool wasConnected = server->isConnected();
        const auto streams = moved.empty() ? std::vector<soundserver::AppStream>() : server->getPlaybackStreams();
        if (! moved.empty() && (! wasConnected || ! server->isConnected()))
        {
            // The server cannot be asked: nothing is known of the moved streams, so
            // their entries stay for the recovery.
            moved.clear();
        }
        if (! moved.empty())
        {
            const auto devices = server->getDevices();
            const auto defaultSink = server->getState().defaultSink;
            for (auto& [index, from] : moved)
            {
                auto s = std::find_if (streams.begin(), streams.end(), [index = index] (auto& x) { return x.index == index; });
                if (s == streams.end() || s->sink != tapSinkIndex)
                {
                    journal.removeMove (index);
                    continue;
                }
                const auto back = soundserver::findSink (devices, from) != nullptr ? from : defaultSink;
                if (back.isNotEmpty() && back != tapSink && server->moveAppStream (index, back))
                    journal.removeMove (index);
                else
                    leftInTapSink.push_back (index);
            }
            moved.clear();
        }

        retireOverflows();
        tapRecord.reset();
        monitored.clear();

        if (tapModule != invalidIndex)
        {
            if (server->unloadModule (tapModule))
            {
                // The server sends whatever still played into the null sink to its default.
                journal.removeModule (tapSink);
                for (auto index : leftInTapSink)
                    journal.removeMove (index);
            }
            tapModule = invalidIndex;
        }
        tapSink = {};
        tapSinkIndex = invalidIndex;
        tappedStreams.store (0);
    }

    void start()
    {
        if (running.load())
            return;
        Config wanted;
        {
            const juce::ScopedLock g (lock);
            wanted = config;
            sourceName = {};
        }
        foldMissingReport();

        {
            std::lock_guard<std::mutex> g (sessionLock);
            target = wanted;
            if (! server->isConnected())
            {
                setError ("no sound server: " + orUnknown (server->getError()));
                return;
            }
            const bool ok = target.muteOriginal ? startMuting() : followMonitoring (true);
            if (! ok)
            {
                teardown();
                return;
            }
            active = true;
            running.store (true);
            refreshLatency();
        }

        // Follow new streams (and streams that leave the null sink) from now on; one more
        // pass catches those that appeared before the listener was in place.
        link = std::make_shared<Link>();
        link->impl = this;
        listener = server->addChangeListener ([l = link]
        {
            std::lock_guard<std::mutex> g (l->lock);
            if (l->impl != nullptr)
                l->impl->onServerChange();
        });
        onServerChange();
    }

    void onServerChange()
    {
        std::lock_guard<std::mutex> g (sessionLock);
        if (active)
            follow (false);
    }

    void stop()
    {
        running.store (false);
        if (listener != 0)
        {
            server->removeChangeListener (listener);
            listener = 0;
        }
        if (link != nullptr)
        {
            std::lock_guard<std::mutex> g (link->lock);
            link->impl = nullptr;
        }
        link.reset();
        std::lock_guard<std::mutex> g (sessionLock);
        teardown();
    }

    // Keeps the overflows of the streams about to end; called with sessionLock held.
    void retireOverflows()
    {
        if (tapRecord != nullptr)
            overflowsOfEndedStreams += std::max (0, tapRecord->getXRunCount());
        for (auto& m : monitored)
            if (m.second.stream != nullptr)
                overflowsOfEndedStreams += std::max (0, m.second.stream->getXRunCount());
        overflows = overflowsOfEndedStreams.load();
    }

    // Takes the record stream's latency and the overflows; called with sessionLock held.
    // Both are kept by the streams themselves, so this never waits for the I/O thread.
    void refreshLatency()
    {
        int total = overflowsOfEndedStreams.load();
        if (tapRecord != nullptr)
            total += std::max (0, tapRecord->getXRunCount());
        for (auto& m : monitored)
            if (m.second.stream != nullptr)
                total += std::max (0, m.second.stream->getXRunCount());
        overflows = total;

        soundserver::Stream* stream = tapRecord != nullptr ? tapRecord.get()
                                    : monitored.empty() ? nullptr : monitored.begin()->second.stream.get();
        if (stream != nullptr)
        {
            const auto latency = stream->getLatencyMs();
            if (latency >= 0)
                captureLatencyMs.store ((float) latency);
        }
    }
};

PulseProcessTap::PulseProcessTap (SampleCallback onSamples, std::shared_ptr<soundserver::Server> server,
                                  const juce::File& journalFolder)
    : impl (std::make_unique<Impl> (std::move (onSamples), std::move (server), journalFolder))
{
}

int PulseProcessTap::undoLeftovers (soundserver::Server& server, const juce::File& journalFolder)
{
    return soundserver::Journal (journalFolder).undoOwn (server, tapSinkPrefix);
}

PulseProcessTap::~PulseProcessTap()
{
    impl->stop();
}

void PulseProcessTap::setConfig (const Config& config)
{
    const juce::ScopedLock g (impl->lock);
    impl->config = config;
}

void PulseProcessTap::start() { impl->start(); }
void PulseProcessTap::stop() { impl->stop(); }
bool PulseProcessTap::isRunning() const { return impl->running.load(); }
int PulseProcessTap::getPacketCount() const { return impl->packetCount.load(); }
int PulseProcessTap::getLastPacketFrames() const { return impl->lastPacketFrames.load(); }
int PulseProcessTap::getSilentPacketCount() const { return impl->silentPacketCount.load(); }
int PulseProcessTap::getOverflowCount() const { return impl->overflows.load(); }

float PulseProcessTap::getCaptureLatencyMs() const
{
    // Never waits for a change listener that is busy talking to the server.
    std::unique_lock<std::mutex> g (impl->sessionLock, std::try_to_lock);
    if (g.owns_lock())
        impl->refreshLatency();
    return impl->captureLatencyMs.load();
}

bool PulseProcessTap::mutesOriginal() const
{
    const juce::ScopedLock g (impl->lock);
    return impl->config.muteOriginal;
}

juce::String PulseProcessTap::getTapSinkName() const
{
    std::lock_guard<std::mutex> g (impl->sessionLock);
    return impl->tapSink;
}

juce::String PulseProcessTap::getDiagnostics() const
{
    impl->foldMissingReport();
    juce::String error, source;
    int count = 0;
    {
        const juce::ScopedLock g (impl->lock);
        error = impl->lastError;
        source = impl->sourceName;
        count = impl->config.processes.size();
    }
    juce::String line;
    line << "Process Tap (" << (count <= 0 ? juce::String ("all apps") : juce::String (count) + " streams") << "): "
         << "callbacks " << impl->callbackCount.load()
         << ", used " << impl->packetCount.load()
         << ", silent " << impl->silentPacketCount.load()
         << ", source " << (source.isNotEmpty() ? source : juce::String ("-"))
         << " (" << impl->tappedStreams.load() << " streams tapped)"
         << ", overflows " << impl->overflows.load()
         << ", latency " << juce::String (impl->captureLatencyMs.load(), 1) << " ms";
    if (error.isNotEmpty())
        line << ", last error: " << error;
    return line;
}
