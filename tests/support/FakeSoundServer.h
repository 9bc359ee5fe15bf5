#pragma once
#include "routing/linux/SoundServer.h"
#include <map>
#include <mutex>

// A sound server in memory for tests of the logic above the layer. It keeps sinks
// (each with its monitor source), plain sources and other applications' playback
// streams; modules "module-null-sink" make and remove sinks the way the real server
// does (unloading a sink moves its streams to the default sink). Audio moves only when
// a test says so: playFromApp() delivers an application's block to every record stream
// on the monitor of the sink that stream plays into now, and pull() asks the program's
// playback streams on a sink for frames.
class FakeSoundServer : public soundserver::Server
{
public:
    // An interleaved stereo block holding one value per channel.
    static std::vector<float> stereo (int frames, float left, float right)
    {
        std::vector<float> data ((size_t) frames * 2);
        for (int i = 0; i < frames; ++i)
        {
            data[(size_t) i * 2] = left;
            data[(size_t) i * 2 + 1] = right;
        }
        return data;
    }

    struct FakeStream;

    FakeSoundServer()
    {
        addSink ("speakers", "Built-in Audio Analog Stereo", "pci", "internal");
        state.defaultSink = "speakers";
        state.serverName = "fake";
        state.serverVersion = "1";
    }

    // Runs on the caller's thread at the start of each setDefaultSink (the sink's name),
    // for a test to hold the call as a server that answers late would. Set it before
    // the program runs.
    std::function<void (const juce::String&)> beforeSetDefaultSink;

    // --- set-up by tests --------------------------------------------------------
    soundserver::Device& addSink (const juce::String& name, const juce::String& description,
                                  const juce::String& bus = {}, const juce::String& formFactor = {},
                                  std::uint32_t module = soundserver::invalidIndex)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        soundserver::Device sink;
        sink.index = nextIndex++;
        sink.isSink = true;
        sink.facts.name = name;
        sink.facts.description = description;
        sink.facts.bus = bus;
        sink.facts.formFactor = formFactor;
        sink.facts.isNullSink = module != soundserver::invalidIndex;
        sink.facts.isVirtual = sink.facts.isNullSink;
        sink.ownerModule = module;
        sink.channels = 2;
        sink.rate = 48000;
        sink.latencyMs = 20;
        sink.configuredLatencyMs = 20;
        soundserver::Device monitor;
        monitor.index = nextIndex++;
        monitor.facts.name = name + ".monitor";
        monitor.facts.description = "Monitor of " + description;
        monitor.facts.isMonitor = true;
        monitor.facts.monitorOf = name;
        monitor.facts.isNullSink = sink.facts.isNullSink;
        monitor.facts.isVirtual = sink.facts.isVirtual;
        monitor.monitorIndex = sink.index;
        monitor.ownerModule = module;
        monitor.channels = 2;
        monitor.rate = 48000;
        sink.monitorIndex = monitor.index;
        sinks.push_back (sink);
        sources.push_back (monitor);
        return sinks.back();
    }

    soundserver::Device& addSource (const juce::String& name, const juce::String& description)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        soundserver::Device source;
        source.index = nextIndex++;
        source.facts.name = name;
        source.facts.description = description;
        source.channels = 2;
        source.rate = 48000;
        sources.push_back (source);
        return sources.back();
    }

    // A playback stream of another application; returns its index.
    std::uint32_t addAppStream (int pid, const juce::String& binary, const juce::String& appName,
                                const juce::String& sinkName = "speakers", bool corked = false)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        soundserver::AppStream s;
        s.index = nextIndex++;
        s.pid = pid;
        s.binary = binary;
        s.appName = appName;
        s.corked = corked;
        s.sink = sinkIndexOf (sinkName);
        streams.push_back (s);
        return s.index;
    }

    // Marks a playback stream as played by a module (a loopback).
    void setAppStreamModule (std::uint32_t index, std::uint32_t module)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        for (auto& s : streams)
            if (s.index == index)
                s.ownerModule = module;
    }

    void removeAppStream (std::uint32_t index)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        streams.erase (std::remove_if (streams.begin(), streams.end(),
                                       [index] (auto& s) { return s.index == index; }), streams.end());
    }

    void removeDevice (const juce::String& name)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        auto gone = [&name] (const soundserver::Device& d) { return d.facts.name == name || d.facts.monitorOf == name; };
        sinks.erase (std::remove_if (sinks.begin(), sinks.end(), gone), sinks.end());
        sources.erase (std::remove_if (sources.begin(), sources.end(), gone), sources.end());
        for (auto* r : liveStreams)
            if (r->deviceName == name || r->deviceName == name + ".monitor")
                r->failed = true;
    }

    void setConnected (bool isUp, const juce::String& why = {})
    {
        connected = isUp;
        error = why;
    }

    // The sink a playback stream plays into now; empty when it is gone.
    juce::String sinkOf (std::uint32_t stream)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        for (auto& s : streams)
            if (s.index == stream)
                for (auto& k : sinks)
                    if (k.index == s.sink)
                        return k.facts.name;
        return {};
    }

    // An application plays a block (interleaved stereo): every record stream on the
    // monitor of its sink hears it. Returns how many record streams were fed.
    int playFromApp (std::uint32_t stream, const float* interleaved, int frames)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        juce::String sink = sinkOf (stream);
        if (sink.isEmpty())
            return 0;
        int fed = 0;
        for (auto* r : liveStreams)
            if (! r->isPlayback && ! r->failed && r->deviceName == sink + ".monitor"
                && (r->monitorStream == soundserver::invalidIndex || r->monitorStream == stream))
            {
                r->record (interleaved, frames, 2, 48000.0);
                ++fed;
            }
        return fed;
    }

    // A source delivers a block to its record streams (a loopback device, a microphone).
    int feedSource (const juce::String& source, const float* interleaved, int frames, double rate = 48000.0)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        int fed = 0;
        for (auto* r : liveStreams)
            if (! r->isPlayback && ! r->failed && r->deviceName == source)
            {
                r->record (interleaved, frames, 2, rate);
                ++fed;
            }
        return fed;
    }

    // A source delivers raw data to its record streams, with any channel count, and
    // possibly no data at all (nullptr), as a misbehaving server might.
    int feedRecord (const juce::String& source, const float* interleaved, int frames, int channels,
                    double rate = 48000.0)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        int fed = 0;
        for (auto* r : liveStreams)
            if (! r->isPlayback && ! r->failed && r->deviceName == source)
            {
                r->record (interleaved, frames, channels, rate);
                ++fed;
            }
        return fed;
    }

    // Asks every playback stream of the program on that sink for frames and sums them.
    std::vector<float> pull (const juce::String& sink, int frames)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        std::vector<float> sum ((size_t) frames * 2, 0.0f), block ((size_t) frames * 2);
        for (auto* r : liveStreams)
            if (r->isPlayback && ! r->failed && r->deviceName == sink)
            {
                r->playback (block.data(), frames, 2, r->rate);
                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] += block[i];
            }
        return sum;
    }

    void notifyChanged()
    {
        std::map<int, std::function<void()>> copy;
        {
            std::lock_guard<std::recursive_mutex> g (lock);
            copy = listeners;
        }
        for (auto& l : copy)
            l.second();
    }

    // The program's live streams on a device (by server name), so a test can set the
    // xruns or latency they report.
    std::vector<FakeStream*> streamsOn (const juce::String& deviceName)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        std::vector<FakeStream*> found;
        for (auto* r : liveStreams)
            if (r->deviceName == deviceName)
                found.push_back (r);
        return found;
    }

    int liveStreamCount (bool playback)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        int n = 0;
        for (auto* r : liveStreams)
            n += r->isPlayback == playback ? 1 : 0;
        return n;
    }

    bool failModuleLoads = false;
    bool failMoves = false;
    bool failPlays = false;                // play() returns a failed stream
    double playbackLatencyMs = 10.0;       // what play() streams report as their latency (< 0 unknown)
    bool failRecords = false;              // record() returns a failed stream
    std::vector<juce::String> actions;     // "load module-null-sink …", "move 12 zorva…", "unload 3", "default x"

    // How many record streams were ever opened on that source (live or ended).
    int recordsOpenedOn (const juce::String& source)
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        return (int) std::count (recordSources.begin(), recordSources.end(), source);
    }
    std::vector<juce::String> recordSources;   // the source of every record stream opened, in order

    // --- soundserver::Server ------------------------------------------------------
    bool isConnected() const override { return connected; }
    juce::String getError() const override { return error; }

    soundserver::ServerState getState() override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        return connected ? state : soundserver::ServerState {};
    }

    std::vector<soundserver::Device> getDevices() override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        if (! connected)
            return {};
        auto all = sinks;
        all.insert (all.end(), sources.begin(), sources.end());
        return all;
    }

    std::vector<soundserver::AppStream> getPlaybackStreams() override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        return connected ? streams : std::vector<soundserver::AppStream> {};
    }

    std::uint32_t loadModule (const juce::String& name, const juce::String& arguments) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        actions.push_back ("load " + name + " " + arguments);
        if (! connected || failModuleLoads || name != "module-null-sink")
            return soundserver::invalidIndex;
        auto sinkName = argument (arguments, "sink_name");
        auto description = argument (arguments, "device.description");
        auto module = nextIndex++;
        addSink (sinkName.isNotEmpty() ? sinkName : "null" + juce::String (module),
                 description.isNotEmpty() ? description : "Null Output", {}, {}, module);
        modules.push_back (module);
        return module;
    }

    bool unloadModule (std::uint32_t index) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        actions.push_back ("unload " + juce::String (index));
        auto it = std::find (modules.begin(), modules.end(), index);
        if (! connected || it == modules.end())
            return false;
        modules.erase (it);
        auto fallback = sinkIndexOf (state.defaultSink);
        for (auto& k : sinks)
            if (k.ownerModule == index)
            {
                for (auto& s : streams)
                    if (s.sink == k.index)
                        s.sink = fallback;
                if (state.defaultSink == k.facts.name)
                    state.defaultSink = "speakers";
                removeDevice (k.facts.name);
                break;
            }
        return true;
    }

    bool moveAppStream (std::uint32_t stream, const juce::String& sinkName) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        actions.push_back ("move " + juce::String (stream) + " " + sinkName);
        auto sink = sinkIndexOf (sinkName);
        if (! connected || failMoves || sink == soundserver::invalidIndex)
            return false;
        for (auto& s : streams)
            if (s.index == stream)
            {
                s.sink = sink;
                return true;
            }
        return false;
    }

    bool setDefaultSink (const juce::String& sinkName) override
    {
        // A server slow to answer: the call waits here, outside the server's lock.
        if (auto slow = beforeSetDefaultSink)
            slow (sinkName);
        std::lock_guard<std::recursive_mutex> g (lock);
        actions.push_back ("default " + sinkName);
        if (! connected || sinkIndexOf (sinkName) == soundserver::invalidIndex)
            return false;
        state.defaultSink = sinkName;
        return true;
    }

    std::unique_ptr<soundserver::Stream> record (const soundserver::RecordOptions& options,
                                                 soundserver::RecordCallback callback) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        auto s = std::make_unique<FakeStream> (*this);
        s->deviceName = options.source;
        s->monitorStream = options.monitorStream;
        recordSources.push_back (options.source);
        s->record = std::move (callback);
        s->failed = ! connected || failRecords || ! hasSource (options.source);
        s->error = s->failed ? juce::String ("No such source: " + options.source) : juce::String();
        s->index = nextIndex++;
        liveStreams.push_back (s.get());
        return s;
    }

    std::unique_ptr<soundserver::Stream> play (const soundserver::PlaybackOptions& options,
                                               soundserver::PlaybackCallback callback) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        auto s = std::make_unique<FakeStream> (*this);
        s->isPlayback = true;
        s->deviceName = options.sink;
        s->playback = std::move (callback);
        s->rate = options.rate > 0 ? options.rate : 48000.0;
        s->latencyMs = playbackLatencyMs;
        s->failed = ! connected || failPlays || sinkIndexOf (options.sink) == soundserver::invalidIndex;
        s->error = s->failed ? juce::String ("No such sink: " + options.sink) : juce::String();
        s->index = nextIndex++;
        liveStreams.push_back (s.get());
        return s;
    }

    int addChangeListener (std::function<void()> listener) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        listeners[++nextListener] = std::move (listener);
        return nextListener;
    }

    void removeChangeListener (int handle) override
    {
        std::lock_guard<std::recursive_mutex> g (lock);
        listeners.erase (handle);
    }

    struct FakeStream : soundserver::Stream
    {
        explicit FakeStream (FakeSoundServer& o) : owner (o) {}
        ~FakeStream() override
        {
            std::lock_guard<std::recursive_mutex> g (owner.lock);
            owner.liveStreams.erase (std::remove (owner.liveStreams.begin(), owner.liveStreams.end(), this),
                                     owner.liveStreams.end());
        }
        bool isRunning() const override { return ! failed; }
        juce::String getError() const override { return error; }
        double getLatencyMs() const override { return latencyMs; }
        double getSampleRate() const override { return rate; }
        int getXRunCount() const override { return xruns; }
        std::uint32_t getIndex() const override { return index; }

        FakeSoundServer& owner;
        juce::String deviceName, error;
        std::uint32_t monitorStream = soundserver::invalidIndex, index = 0;
        bool isPlayback = false, failed = false;
        double rate = 48000.0, latencyMs = 10.0;
        int xruns = 0;
        soundserver::RecordCallback record;
        soundserver::PlaybackCallback playback;
    };

    std::recursive_mutex lock;

private:
    static juce::String argument (const juce::String& arguments, const juce::String& key)
    {
        auto at = arguments.indexOf (key + "=");
        if (at < 0)
            return {};
        auto rest = arguments.substring (at + key.length() + 1);
        if (rest.startsWithChar ('\'') || rest.startsWithChar ('"'))
            return rest.substring (1).upToFirstOccurrenceOf (rest.substring (0, 1), false, false);
        return rest.upToFirstOccurrenceOf (" ", false, false);
    }

    std::uint32_t sinkIndexOf (const juce::String& name) const
    {
        for (auto& k : sinks)
            if (k.facts.name == name)
                return k.index;
        return soundserver::invalidIndex;
    }

    bool hasSource (const juce::String& name) const
    {
        for (auto& s : sources)
            if (s.facts.name == name)
                return true;
        return false;
    }

    bool connected = true;
    juce::String error;
    soundserver::ServerState state;
    std::vector<soundserver::Device> sinks, sources;
    std::vector<soundserver::AppStream> streams;
    std::vector<std::uint32_t> modules;
    std::vector<FakeStream*> liveStreams;
    std::map<int, std::function<void()>> listeners;
    std::uint32_t nextIndex = 1;
    int nextListener = 0;
};
