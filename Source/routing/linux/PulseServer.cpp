#include "routing/linux/PulseServer.h"
#include "routing/linux/RealtimePriority.h"
#include <pulse/pulseaudio.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <semaphore>
#include <thread>
#include <pthread.h>

// Two libpulse connections, each with its own thread: the control connection answers
// queries, loads modules, moves streams and receives change events; the I/O connection
// carries only the program's own record and playback streams. Queries build lists and
// strings, so they never run on the thread that feeds the audio callbacks.
namespace soundserver
{
namespace
{
constexpr int connectTimeoutMs = 5000;
// How long a new stream may take to start. A device that never answers (a hung
// microphone behind PipeWire) would otherwise hold the thread that opens it for good.
constexpr int streamStartTimeoutMs = 5000;
// How long a stream that may start in the background is waited for before it is handed
// out still starting: long enough for a plain refusal to come back at once.
constexpr int backgroundStartWaitMs = 500;
// How long a query or command may wait for its answer. A server that froze after it
// connected (a stalled device holding PipeWire's loop) must not hold the caller, which
// may be the message thread, for good.
constexpr int operationTimeoutMs = 8000;
constexpr int maxFragmentFrames = 65536;
const char* const clientName = "Zorva Studio";
// The I/O thread only copies between the server and the program's queues; it runs just
// above the device's audio thread, so a request is answered even while a block renders.
constexpr int ioThreadPriority = 12;

// What became of the latest I/O thread's request for real-time priority.
std::mutex ioNoteLock;
juce::String ioNote;

juce::String fromUtf8 (const char* s) { return s != nullptr ? juce::String::fromUTF8 (s) : juce::String(); }

juce::String propertyOf (const pa_proplist* properties, const char* key)
{
    return properties != nullptr ? fromUtf8 (pa_proplist_gets (properties, key)) : juce::String();
}

// Why a connection could not be made or was lost, in the user's words.
juce::String connectionError (int code, bool wasConnected)
{
    if (wasConnected)
        return TRANS ("The connection to the sound server was lost.");
    switch (code)
    {
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_NOENTITY:
        case PA_ERR_INVALIDSERVER:
        case 0:
            return TRANS ("No sound server is running (PulseAudio or PipeWire).");
        case PA_ERR_TIMEOUT:
            return TRANS ("The sound server did not answer in time.");
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return TRANS ("The sound server refused this program.");
        default:
            return TRANS ("Could not connect to the sound server.") + " (" + fromUtf8 (pa_strerror (code)) + ")";
    }
}

juce::String refusedError (int code)
{
    return TRANS ("The sound server refused the request.") + " (" + fromUtf8 (pa_strerror (code)) + ")";
}

//==============================================================================
// A time limit on a wait under a loop's lock: when it passes, `expired` turns true and
// the waiter is woken. Made and destroyed with the lock held; each wait has its own, as
// several threads may wait on one loop at once.
class Deadline
{
public:
    Deadline (pa_context* context, pa_threaded_mainloop* loop, int ms) : mainloop (loop)
    {
        timer = pa_context_rttime_new (context, pa_rtclock_now() + (pa_usec_t) ms * 1000,
                                       [] (pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
                                       {
                                           auto* self = static_cast<Deadline*> (data);
                                           self->expired = true;
                                           pa_threaded_mainloop_signal (self->mainloop, 0);
                                       }, this);
    }

    ~Deadline()
    {
        if (timer != nullptr)
            pa_threaded_mainloop_get_api (mainloop)->time_free (timer);
    }

    Deadline (const Deadline&) = delete;
    Deadline& operator= (const Deadline&) = delete;

    bool expired = false;

private:
    pa_threaded_mainloop* mainloop;
    pa_time_event* timer = nullptr;
};

//==============================================================================
// One connection to the server and the thread that runs it.
class Loop
{
public:
    Loop() = default;
    ~Loop() { close(); }

    // Called on the loop's thread when an established connection ends.
    std::function<void()> onLost;
    // The loop's thread asks for real-time priority as soon as it runs (I/O loop only).
    bool realtime = false;

    bool connect()
    {
        mainloop = pa_threaded_mainloop_new();
        if (mainloop == nullptr)
            return fail (PA_ERR_INTERNAL);

        auto* properties = pa_proplist_new();
        pa_proplist_sets (properties, PA_PROP_APPLICATION_NAME, clientName);
        pa_proplist_sets (properties, PA_PROP_APPLICATION_ID, "zorva-studio");
        context = pa_context_new_with_proplist (pa_threaded_mainloop_get_api (mainloop), clientName, properties);
        pa_proplist_free (properties);
        if (context == nullptr)
            return fail (PA_ERR_INTERNAL);

        pa_context_set_state_callback (context, stateChanged, this);
        if (pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail (pa_context_errno (context));
        if (pa_threaded_mainloop_start (mainloop) < 0)
            return fail (PA_ERR_INTERNAL);
        if (realtime)
        {
            pa_threaded_mainloop_lock (mainloop);
            pa_mainloop_api_once (pa_threaded_mainloop_get_api (mainloop), [] (pa_mainloop_api*, void*)
            {
                const auto outcome = makeThisThreadRealtime (ioThreadPriority);
                std::lock_guard<std::mutex> g (ioNoteLock);
                ioNote = outcome.note;
            }, nullptr);
            pa_threaded_mainloop_unlock (mainloop);
        }

        // A server that accepts the socket but never answers must not hang the caller.
        pa_threaded_mainloop_lock (mainloop);
        bool timedOut = false;
        {
            Deadline deadline (context, mainloop, connectTimeoutMs);
            for (;;)
            {
                const auto s = pa_context_get_state (context);
                if (s == PA_CONTEXT_READY || ! PA_CONTEXT_IS_GOOD (s))
                    break;
                if (deadline.expired)
                {
                    timedOut = true;
                    break;
                }
                pa_threaded_mainloop_wait (mainloop);
            }
        }
        const bool isReady = pa_context_get_state (context) == PA_CONTEXT_READY;
        if (isReady)
            ready = true;
        else
            failure = timedOut ? PA_ERR_TIMEOUT : pa_context_errno (context);
        pa_threaded_mainloop_unlock (mainloop);
        return isReady;
    }

    void close()
    {
        if (mainloop == nullptr)
            return;
        if (inThread())
            return;   // cannot stop the loop from its own thread; left to the process's end
        pa_threaded_mainloop_lock (mainloop);
        if (context != nullptr)
        {
            pa_context_set_state_callback (context, nullptr, nullptr);
            pa_context_set_subscribe_callback (context, nullptr, nullptr);
            pa_context_disconnect (context);
            pa_context_unref (context);
            context = nullptr;
        }
        ready = false;
        pa_threaded_mainloop_unlock (mainloop);
        pa_threaded_mainloop_stop (mainloop);
        pa_threaded_mainloop_free (mainloop);
        mainloop = nullptr;
    }

    bool isReady() const { return ready; }
    bool wasEverReady() const { return everReady; }
    int getFailure() const { return failure; }
    bool inThread() const { return mainloop != nullptr && pa_threaded_mainloop_in_thread (mainloop) != 0; }
    void signal() { pa_threaded_mainloop_signal (mainloop, 0); }
    void wait() { pa_threaded_mainloop_wait (mainloop); }

    // Waits for an operation started under the lock; true when the server answered in time.
    bool finish (pa_operation* operation)
    {
        if (operation == nullptr)
            return false;
        bool expired = false;
        {
            Deadline deadline (context, mainloop, operationTimeoutMs);
            while (pa_operation_get_state (operation) == PA_OPERATION_RUNNING && ready && ! deadline.expired)
                wait();
            expired = deadline.expired;
        }
        const bool done = pa_operation_get_state (operation) == PA_OPERATION_DONE;
        lastTimedOut = expired && ! done;
        if (! done)
            pa_operation_cancel (operation);
        pa_operation_unref (operation);
        return done;
    }

    // Whether the latest finish() gave up waiting.
    bool timedOut() const { return lastTimedOut; }

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;

private:
    std::atomic<bool> lastTimedOut { false };
    std::atomic<bool> ready { false }, everReady { false };
    std::atomic<int> failure { 0 };

    bool fail (int code)
    {
        failure = code != 0 ? code : PA_ERR_INTERNAL;
        return false;
    }

    static void stateChanged (pa_context* c, void* data)
    {
        auto* self = static_cast<Loop*> (data);
        const auto s = pa_context_get_state (c);
        if (s == PA_CONTEXT_READY)
        {
            self->everReady = true;
        }
        else if (! PA_CONTEXT_IS_GOOD (s))
        {
            self->failure = pa_context_errno (c);
            const bool wasReady = self->ready.exchange (false);
            if (wasReady && self->onLost)
                self->onLost();
        }
        self->signal();
    }
};

// Holds the loop's lock for a scope, unless the caller already runs on the loop's thread
// (where the lock is held around every callback).
class Locked
{
public:
    explicit Locked (Loop& l) : loop (l), owns (! l.inThread()) { if (owns) pa_threaded_mainloop_lock (loop.mainloop); }
    ~Locked() { if (owns) pa_threaded_mainloop_unlock (loop.mainloop); }
    Locked (const Locked&) = delete;
    Locked& operator= (const Locked&) = delete;

private:
    Loop& loop;
    bool owns;
};

//==============================================================================
// Change events travel from the control thread to a thread of their own, where the
// listeners may call the server. The control thread only sets a flag and wakes it.
struct Events
{
    std::counting_semaphore<16> wake { 0 };
    std::atomic<bool> pending { false }, quit { false };
    std::recursive_mutex lock;     // held while listeners run, so removal waits for them
    std::map<int, std::function<void()>> listeners;
    int nextHandle = 0;
    std::thread thread;

    void post() noexcept
    {
        if (! pending.exchange (true))
            wake.release();
    }

    static void run (std::shared_ptr<Events> self)
    {
        pthread_setname_np (pthread_self(), "Pulse events");
        for (;;)
        {
            self->wake.acquire();
            if (self->quit)
                return;
            // One action on the server sends a burst of events (a module brings a sink
            // and its monitor): let the burst end, then tell the listeners once.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            if (self->quit)
                return;
            self->pending = false;

            std::lock_guard<std::recursive_mutex> g (self->lock);
            std::vector<int> handles;
            for (auto& l : self->listeners)
                handles.push_back (l.first);
            for (auto handle : handles)
            {
                if (self->quit)
                    return;
                auto found = self->listeners.find (handle);
                if (found == self->listeners.end())
                    continue;   // removed by an earlier listener
                auto listener = found->second;
                listener();
            }
        }
    }
};

//==============================================================================
bool isNullSinkDriver (const juce::String& driver, const pa_proplist* properties)
{
    return driver.contains ("module-null-sink")
        || propertyOf (properties, "factory.name") == "support.null-audio-sink";
}

// A device without hardware behind it: remaps, loopbacks, filters, echo cancellers.
// Buses and card properties keep real devices real even where a server leaves the
// hardware flag unset.
bool hasNoHardware (bool hardwareFlag, const pa_proplist* properties)
{
    if (hardwareFlag)
        return false;
    if (propertyOf (properties, PA_PROP_DEVICE_BUS).isNotEmpty()
        || propertyOf (properties, "alsa.card").isNotEmpty()
        || propertyOf (properties, "api.alsa.card").isNotEmpty()
        || propertyOf (properties, PA_PROP_DEVICE_CLASS) == "sound")
        return false;
    const auto api = propertyOf (properties, PA_PROP_DEVICE_API);
    return api != "alsa" && api != "bluez" && api != "bluez5";
}

template <typename Info>
void fillCommon (Device& d, const Info* i)
{
    d.index = i->index;
    d.facts.name = fromUtf8 (i->name);
    d.facts.description = fromUtf8 (i->description);
    d.facts.bus = propertyOf (i->proplist, PA_PROP_DEVICE_BUS);
    d.facts.formFactor = propertyOf (i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    d.facts.activePort = i->active_port != nullptr ? fromUtf8 (i->active_port->name) : juce::String();
    d.ownerModule = i->owner_module;
    d.masterDevice = propertyOf (i->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
    d.channels = i->sample_spec.channels;
    d.rate = i->sample_spec.rate;
    d.latencyMs = (double) i->latency / 1000.0;
    d.configuredLatencyMs = (double) i->configured_latency / 1000.0;
}

struct DeviceLists
{
    Loop* loop = nullptr;
    std::vector<Device> sinks, sources;
    std::vector<AppStream> streams;
    bool failed = false;
};

AppStream streamFrom (const pa_sink_input_info* i)
{
    AppStream s;
    s.index = i->index;
    s.sink = i->sink;
    // Streams of clients belong to the protocol module that serves them; only streams
    // with no client were made by a module (loopbacks, combined sinks).
    s.ownerModule = i->client == PA_INVALID_INDEX ? i->owner_module : invalidIndex;
    s.pid = propertyOf (i->proplist, PA_PROP_APPLICATION_PROCESS_ID).getIntValue();
    s.binary = propertyOf (i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    s.appId = propertyOf (i->proplist, PA_PROP_APPLICATION_ID);
    s.appName = propertyOf (i->proplist, PA_PROP_APPLICATION_NAME);
    s.mediaName = propertyOf (i->proplist, PA_PROP_MEDIA_NAME);
    s.corked = i->corked != 0;
    return s;
}

// The end of a listing (or its failure) wakes the caller waiting for it.
bool listEnded (int eol, DeviceLists& lists)
{
    if (eol == 0)
        return false;
    lists.failed |= eol < 0;
    lists.loop->signal();
    return true;
}

void onSink (pa_context*, const pa_sink_info* i, int eol, void* data)
{
    auto* lists = static_cast<DeviceLists*> (data);
    if (listEnded (eol, *lists))
        return;
    Device d;
    fillCommon (d, i);
    d.isSink = true;
    d.monitorIndex = i->monitor_source;
    const auto driver = fromUtf8 (i->driver);
    d.facts.isNullSink = isNullSinkDriver (driver, i->proplist);
    d.facts.isCombined = driver.contains ("module-combine-sink");
    d.facts.isVirtual = d.facts.isNullSink || hasNoHardware ((i->flags & PA_SINK_HARDWARE) != 0, i->proplist);
    lists->sinks.push_back (std::move (d));
}

void onSource (pa_context*, const pa_source_info* i, int eol, void* data)
{
    auto* lists = static_cast<DeviceLists*> (data);
    if (listEnded (eol, *lists))
        return;
    Device d;
    fillCommon (d, i);
    if (i->monitor_of_sink != PA_INVALID_INDEX)
    {
        d.facts.isMonitor = true;
        d.facts.monitorOf = fromUtf8 (i->monitor_of_sink_name);
        d.monitorIndex = i->monitor_of_sink;
    }
    else
    {
        d.facts.isNullSink = isNullSinkDriver (fromUtf8 (i->driver), i->proplist);
        d.facts.isVirtual = d.facts.isNullSink || hasNoHardware ((i->flags & PA_SOURCE_HARDWARE) != 0, i->proplist);
    }
    lists->sources.push_back (std::move (d));
}

void onSinkInput (pa_context*, const pa_sink_input_info* i, int eol, void* data)
{
    auto* lists = static_cast<DeviceLists*> (data);
    if (listEnded (eol, *lists))
        return;
    lists->streams.push_back (streamFrom (i));
}

struct Reply
{
    Loop* loop = nullptr;
    bool ok = false;
    std::uint32_t index = PA_INVALID_INDEX;
    ServerState state;
};

void onSuccess (pa_context*, int success, void* data)
{
    auto* r = static_cast<Reply*> (data);
    r->ok = success != 0;
    r->loop->signal();
}

void onIndex (pa_context*, std::uint32_t index, void* data)
{
    auto* r = static_cast<Reply*> (data);
    r->index = index;
    r->ok = index != PA_INVALID_INDEX;
    r->loop->signal();
}

// The module asked about is still loaded when the server describes it.
void onModuleInfo (pa_context*, const pa_module_info* i, int eol, void* data)
{
    auto* r = static_cast<Reply*> (data);
    if (i != nullptr)
        r->ok = true;
    if (eol != 0)
        r->loop->signal();
}

void onServerInfo (pa_context*, const pa_server_info* i, void* data)
{
    auto* r = static_cast<Reply*> (data);
    if (i != nullptr)
    {
        r->ok = true;
        r->state.defaultSink = fromUtf8 (i->default_sink_name);
        r->state.defaultSource = fromUtf8 (i->default_source_name);
        r->state.serverName = fromUtf8 (i->server_name);
        r->state.serverVersion = fromUtf8 (i->server_version);
    }
    r->loop->signal();
}

//==============================================================================
// One of the program's own streams on the I/O connection. Its callbacks run on the
// I/O thread and touch only atomics, the buffers made here and the caller's callback.
class PulseStream : public Stream
{
public:
    PulseStream (std::shared_ptr<Loop> l, bool isPlayback) : loop (std::move (l)), playback (isPlayback) {}

    ~PulseStream() override
    {
        if (onEnd)
            onEnd();
        if (stream == nullptr)
            return;
        Locked g (*loop);
        letGo();
    }

    bool isRunning() const override { return state == PA_STREAM_READY; }

    // Runs first as the stream ends.
    std::function<void()> onEnd;

    juce::String getError() const override
    {
        if (setupError.isNotEmpty())
            return setupError;
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
            return {};
        const int code = errorCode;
        if (code == PA_ERR_KILLED || code == PA_ERR_NOENTITY)
            return TRANS ("The sound device or the stream being recorded is gone.");
        if (code == PA_ERR_CONNECTIONTERMINATED || ! loop->isReady())
            return TRANS ("The connection to the sound server was lost.");
        if (code == PA_ERR_TIMEOUT)
            return TRANS ("The sound device did not start in time.");
        return refusedError (code);
    }

    // Kept by the I/O thread from the server's timing updates: asking never takes the
    // I/O loop's lock, which the thread holds while it feeds every stream.
    double getLatencyMs() const override
    {
        return state == PA_STREAM_READY && loop->isReady() ? latencyMs.load() : -1.0;
    }

    double getSampleRate() const override { return rate; }
    int getXRunCount() const override { return xruns; }
    std::uint32_t getIndex() const override { return index; }

    BufferAttributes getBufferAttributes() const override
    {
        BufferAttributes a;
        a.targetFrames = grantedTarget;
        a.requestFrames = grantedRequest;
        a.prebufferFrames = grantedPrebuffer;
        a.fragmentFrames = grantedFragment;
        a.serverChanges = serverChanges;
        return a;
    }

    // Connects the stream and waits until the server accepted or refused it.
    void openRecord (const RecordOptions& options, RecordCallback callback)
    {
        onRecord = std::move (callback);
        if (! checkOptions (options.channels, options.rate, options.fragmentFrames, onRecord != nullptr))
            return;

        Locked g (*loop);
        if (! create (options.channels, options.rate, options.fragmentFrames, options.streamName))
            return;
        pa_stream_set_read_callback (stream, readable, this);
        pa_stream_set_overflow_callback (stream, [] (pa_stream*, void* d) { ++static_cast<PulseStream*> (d)->xruns; }, this);
        watchTiming();

        if (options.monitorStream != invalidIndex && pa_stream_set_monitor_stream (stream, options.monitorStream) < 0)
        {
            fail (pa_context_errno (loop->context));
            return;
        }

        pa_buffer_attr attr;
        std::memset (&attr, 0xff, sizeof (attr));
        attr.fragsize = (std::uint32_t) fragmentBytes();
        wanted = attr;
        auto flags = baseFlags (options.rate);
        if (options.peakDetect)
            flags = (pa_stream_flags_t) (flags | PA_STREAM_PEAK_DETECT | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        // With a followed stream and no source the server picks the monitor of that
        // stream's sink.
        const auto source = options.source.trim();
        if (pa_stream_connect_record (stream, source.isNotEmpty() ? source.toRawUTF8() : nullptr, &attr, flags) < 0)
        {
            fail (pa_context_errno (loop->context));
            return;
        }
        waitUntilSettled (options.startInBackground);
    }

    void openPlayback (const PlaybackOptions& options, PlaybackCallback callback)
    {
        onPlay = std::move (callback);
        if (! checkOptions (options.channels, options.rate, options.fragmentFrames, onPlay != nullptr))
            return;

        Locked g (*loop);
        if (! create (options.channels, options.rate, options.fragmentFrames, options.streamName))
            return;
        pa_stream_set_write_callback (stream, writable, this);
        pa_stream_set_underflow_callback (stream, [] (pa_stream*, void* d) { ++static_cast<PulseStream*> (d)->xruns; }, this);
        watchTiming();

        // A few fragments in the server: one being played, one or two in reserve for a
        // late answer. Asked for one fragment at a time, playing from the first one.
        pa_buffer_attr attr;
        std::memset (&attr, 0xff, sizeof (attr));
        attr.tlength = (std::uint32_t) (fragmentBytes() * (size_t) juce::jlimit (2, 3, options.bufferFragments));
        attr.minreq = (std::uint32_t) fragmentBytes();
        attr.prebuf = options.refillBeforePlaying ? attr.tlength : (std::uint32_t) fragmentBytes();
        wanted = attr;
        const auto sink = options.sink.trim();
        if (pa_stream_connect_playback (stream, sink.isNotEmpty() ? sink.toRawUTF8() : nullptr, &attr,
                                        baseFlags (options.rate), nullptr, nullptr) < 0)
        {
            fail (pa_context_errno (loop->context));
            return;
        }
        waitUntilSettled (false);
    }

    void failSetup (const juce::String& why) { setupError = why; }

private:
    std::shared_ptr<Loop> loop;
    const bool playback;
    pa_stream* stream = nullptr;
    RecordCallback onRecord;
    PlaybackCallback onPlay;
    int channels = 0, fragmentFrames = 0;
    size_t frameBytes = 0;
    std::vector<float> scratch;            // one fragment, for data that arrives unaligned
    unsigned char carry[PA_CHANNELS_MAX * sizeof (float)] {};
    size_t carryBytes = 0;                 // the start of a frame whose end has not come yet
    juce::String setupError;               // set before the stream is handed out, then fixed
    std::atomic<int> state { PA_STREAM_UNCONNECTED }, errorCode { 0 }, xruns { 0 };
    std::atomic<double> rate { 0.0 };
    std::atomic<double> latencyMs { -1.0 };
    std::atomic<std::uint32_t> index { invalidIndex };
    pa_buffer_attr wanted {};
    std::atomic<int> grantedTarget { 0 }, grantedRequest { 0 }, grantedPrebuffer { 0 }, grantedFragment { 0 },
                     serverChanges { 0 };

    size_t fragmentBytes() const { return (size_t) fragmentFrames * frameBytes; }

    // I/O thread (or the opener, under the lock): the latency and the granted buffer
    // follow the server's timing updates and buffer changes.
    void watchTiming()
    {
        pa_stream_set_latency_update_callback (stream, [] (pa_stream* s, void* d)
        {
            static_cast<PulseStream*> (d)->takeLatency (s);
        }, this);
        pa_stream_set_buffer_attr_callback (stream, [] (pa_stream* s, void* d)
        {
            auto* self = static_cast<PulseStream*> (d);
            self->takeBufferAttributes (s);
            // The server changed the buffer on its own (a move, a change of the device's
            // latency): ask for ours again rather than play with a longer delay. (What it
            // grants at the start may differ from what was asked by part of a fragment,
            // as it fits the device's own latency in.)
            const int slack = self->fragmentFrames;
            const bool grown = self->playback ? self->grantedTarget.load() > (int) (self->wanted.tlength / self->frameBytes) + slack
                                              : self->grantedFragment.load() > (int) (self->wanted.fragsize / self->frameBytes) + slack;
            if (grown)
            {
                ++self->serverChanges;
                if (auto* op = pa_stream_set_buffer_attr (s, &self->wanted, nullptr, nullptr))
                    pa_operation_unref (op);
            }
        }, this);
    }

    void takeLatency (pa_stream* s)
    {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency (s, &usec, &negative) == 0)
            latencyMs = negative != 0 ? 0.0 : (double) usec / 1000.0;
    }

    void takeBufferAttributes (pa_stream* s)
    {
        if (const auto* a = pa_stream_get_buffer_attr (s))
        {
            auto frames = [this] (std::uint32_t bytes) { return bytes == (std::uint32_t) -1 ? 0 : (int) (bytes / frameBytes); };
            grantedTarget = playback ? frames (a->tlength) : 0;
            grantedRequest = playback ? frames (a->minreq) : 0;
            grantedPrebuffer = playback ? frames (a->prebuf) : 0;
            grantedFragment = playback ? 0 : frames (a->fragsize);
        }
    }

    static pa_stream_flags_t baseFlags (double wantedRate)
    {
        // A stream never moves to another device behind the program's back: when its
        // device goes, it fails and the owner decides what to do.
        auto flags = (int) (PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                            | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
        if (wantedRate <= 0)
            flags |= PA_STREAM_FIX_RATE;
        return (pa_stream_flags_t) flags;
    }

    bool checkOptions (int wantedChannels, double wantedRate, int wantedFragment, bool hasCallback)
    {
        if (! hasCallback || wantedChannels < 1 || wantedChannels > (int) PA_CHANNELS_MAX || wantedRate < 0
            || wantedRate > (double) PA_RATE_MAX || ! std::isfinite (wantedRate) || wantedFragment < 1
            || wantedFragment > maxFragmentFrames)
        {
            failSetup (TRANS ("The stream settings are not valid."));
            return false;
        }
        if (! loop->isReady())
        {
            failSetup (TRANS ("The connection to the sound server was lost."));
            return false;
        }
        return true;
    }

    bool create (int wantedChannels, double wantedRate, int wantedFragment, const juce::String& name)
    {
        channels = wantedChannels;
        fragmentFrames = wantedFragment;
        frameBytes = sizeof (float) * (size_t) channels;
        scratch.assign ((size_t) fragmentFrames * (size_t) channels, 0.0f);

        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.channels = (std::uint8_t) channels;
        spec.rate = wantedRate > 0 ? (std::uint32_t) juce::roundToInt (wantedRate) : 48000;
        pa_channel_map map;
        pa_channel_map_init_extend (&map, (unsigned) channels, PA_CHANNEL_MAP_DEFAULT);

        const auto streamName = name.trim().isNotEmpty() ? name.trim() : juce::String (clientName);
        auto* properties = pa_proplist_new();
        pa_proplist_sets (properties, PA_PROP_MEDIA_NAME, streamName.toRawUTF8());
        stream = pa_stream_new_with_proplist (loop->context, streamName.toRawUTF8(), &spec, &map, properties);
        pa_proplist_free (properties);
        if (stream == nullptr)
        {
            fail (pa_context_errno (loop->context));
            return false;
        }
        pa_stream_set_state_callback (stream, stateChanged, this);
        return true;
    }

    void fail (int code)
    {
        errorCode = code != 0 ? code : PA_ERR_UNKNOWN;
        state = PA_STREAM_FAILED;
    }

    // Called with the loop locked, right after the connect request. A stream that may
    // start in the background is handed out still starting once a short wait is over;
    // its state follows the server from then on.
    void waitUntilSettled (bool mayStartInBackground)
    {
        bool settled = false;
        {
            Deadline deadline (loop->context, loop->mainloop, mayStartInBackground ? backgroundStartWaitMs : streamStartTimeoutMs);
            while (loop->isReady())
            {
                const auto s = pa_stream_get_state (stream);
                settled = s == PA_STREAM_READY || ! PA_STREAM_IS_GOOD (s);
                if (settled || deadline.expired)
                    break;
                loop->wait();
            }
        }
        if (! loop->isReady() && state != PA_STREAM_READY)
        {
            fail (PA_ERR_CONNECTIONTERMINATED);
        }
        else if (! settled && ! mayStartInBackground)
        {
            // The server never finished making the stream: it is given up.
            letGo();
            fail (PA_ERR_TIMEOUT);
        }
    }

    // With the loop locked: the stream is no longer ours; nothing of it calls back.
    void letGo()
    {
        pa_stream_set_state_callback (stream, nullptr, nullptr);
        pa_stream_set_read_callback (stream, nullptr, nullptr);
        pa_stream_set_write_callback (stream, nullptr, nullptr);
        pa_stream_set_underflow_callback (stream, nullptr, nullptr);
        pa_stream_set_overflow_callback (stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback (stream, nullptr, nullptr);
        pa_stream_set_buffer_attr_callback (stream, nullptr, nullptr);
        endOnServer (stream);
        stream = nullptr;
    }

    // A stream the server is still making cannot be disconnected yet (libpulse refuses
    // until the server has answered), yet once made it would stay on the server, a
    // recording or playback nobody reads, until the connection ends. It keeps its
    // reference and disconnects itself once the server has answered; the reference goes
    // when it has ended (or the connection has).
    static void endOnServer (pa_stream* s)
    {
        const auto now = pa_stream_get_state (s);
        if (now == PA_STREAM_CREATING)
        {
            pa_stream_set_state_callback (s, [] (pa_stream* made, void*)
            {
                const auto then = pa_stream_get_state (made);
                if (then == PA_STREAM_READY)
                {
                    if (pa_stream_disconnect (made) < 0)
                    {
                        pa_stream_set_state_callback (made, nullptr, nullptr);
                        pa_stream_unref (made);
                    }
                }
                else if (! PA_STREAM_IS_GOOD (then))
                {
                    pa_stream_set_state_callback (made, nullptr, nullptr);
                    pa_stream_unref (made);
                }
            }, nullptr);
            return;
        }
        if (PA_STREAM_IS_GOOD (now))
            pa_stream_disconnect (s);
        pa_stream_unref (s);
    }

    static void stateChanged (pa_stream* s, void* data)
    {
        auto* self = static_cast<PulseStream*> (data);
        const auto now = pa_stream_get_state (s);
        if (now == PA_STREAM_READY)
        {
            self->index = pa_stream_get_index (s);
            if (const auto* spec = pa_stream_get_sample_spec (s))
                self->rate = (double) spec->rate;
            self->takeBufferAttributes (s);
            self->takeLatency (s);
        }
        else if (now == PA_STREAM_FAILED)
        {
            self->errorCode = pa_context_errno (pa_stream_get_context (s));
        }
        self->state = now;
        self->loop->signal();
    }

    // Hands whole frames to the callback, at most one fragment at a time.
    void deliver (const unsigned char* bytes, size_t size, double currentRate)
    {
        if (carryBytes > 0)
        {
            const auto take = std::min (frameBytes - carryBytes, size);
            std::memcpy (carry + carryBytes, bytes, take);
            carryBytes += take;
            bytes += take;
            size -= take;
            if (carryBytes < frameBytes)
                return;
            std::memcpy (scratch.data(), carry, frameBytes);
            carryBytes = 0;
            onRecord (scratch.data(), 1, channels, currentRate);
        }

        const bool aligned = reinterpret_cast<std::uintptr_t> (bytes) % alignof (float) == 0;
        while (size >= frameBytes)
        {
            const auto frames = std::min (size / frameBytes, (size_t) fragmentFrames);
            const auto chunk = frames * frameBytes;
            if (aligned)
            {
                onRecord (reinterpret_cast<const float*> (bytes), (int) frames, channels, currentRate);
            }
            else
            {
                std::memcpy (scratch.data(), bytes, chunk);
                onRecord (scratch.data(), (int) frames, channels, currentRate);
            }
            bytes += chunk;
            size -= chunk;
        }

        if (size > 0)
        {
            std::memcpy (carry, bytes, size);
            carryBytes = size;
        }
    }

    // A stretch the server had no data for is handed on as silence, so time stays true.
    void deliverSilence (size_t size, double currentRate)
    {
        carryBytes = 0;
        auto frames = size / frameBytes;
        std::fill (scratch.begin(), scratch.end(), 0.0f);
        while (frames > 0)
        {
            const auto n = std::min (frames, (size_t) fragmentFrames);
            onRecord (scratch.data(), (int) n, channels, currentRate);
            frames -= n;
        }
    }

    static void readable (pa_stream* s, size_t, void* data)
    {
        auto* self = static_cast<PulseStream*> (data);
        const double currentRate = self->rate;
        while (pa_stream_readable_size (s) > 0)
        {
            const void* bytes = nullptr;
            size_t size = 0;
            if (pa_stream_peek (s, &bytes, &size) < 0 || size == 0)
                return;
            if (bytes != nullptr)
                self->deliver (static_cast<const unsigned char*> (bytes), size, currentRate);
            else
                self->deliverSilence (size, currentRate);
            pa_stream_drop (s);
        }
        self->takeLatency (s);
    }

    static void writable (pa_stream* s, size_t wanted, void* data)
    {
        auto* self = static_cast<PulseStream*> (data);
        const double currentRate = self->rate;
        const auto frameBytes = self->frameBytes;
        while (wanted >= frameBytes)
        {
            auto size = std::min (wanted, self->fragmentBytes());
            void* buffer = nullptr;
            if (pa_stream_begin_write (s, &buffer, &size) < 0 || buffer == nullptr)
                return;
            size = std::min (size, std::min (wanted, self->fragmentBytes()));
            size -= size % frameBytes;
            if (size == 0)
            {
                pa_stream_cancel_write (s);
                return;
            }
            self->onPlay (static_cast<float*> (buffer), (int) (size / frameBytes), self->channels, currentRate);
            if (pa_stream_write (s, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            wanted -= size;
        }
        // Interpolated from the last timing update: no question to the server.
        self->takeLatency (s);
    }
};

// The sources the program's record streams read whole, each as often as it is read.
struct RecordedSources
{
    std::mutex lock;
    std::multiset<juce::String> names;
};

//==============================================================================
class PulseServer : public Server
{
public:
    PulseServer() : events (std::make_shared<Events>()), control (std::make_unique<Loop>()),
                    io (std::make_shared<Loop>())
    {
        auto hub = events;
        control->onLost = [hub] { hub->post(); };
        io->onLost = [hub] { hub->post(); };
        io->realtime = true;

        if (! control->connect() || ! io->connect())
            return;

        {
            Locked g (*control);
            pa_context_set_subscribe_callback (control->context, [] (pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* data)
            {
                const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE
                    || facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT || facility == PA_SUBSCRIPTION_EVENT_SERVER)
                    static_cast<Events*> (data)->post();
            }, events.get());
            const auto mask = (pa_subscription_mask_t) (PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                         | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
            Reply reply;
            reply.loop = control.get();
            control->finish (pa_context_subscribe (control->context, mask, onSuccess, &reply));
        }
        events->thread = std::thread (Events::run, events);
    }

    ~PulseServer() override
    {
        events->quit = true;
        events->post();
        if (events->thread.joinable())
        {
            if (events->thread.get_id() == std::this_thread::get_id())
                events->thread.detach();   // the last owner let go inside a listener
            else
                events->thread.join();
        }
        control->close();
        // The I/O connection closes when the last stream made on it is gone.
    }

    bool isConnected() const override { return control->isReady() && io->isReady(); }

    bool gaveUpWaiting() const override
    {
        for (auto* loop : { control.get(), io.get() })
            if (! loop->isReady())
                return ! loop->wasEverReady() && loop->getFailure() == PA_ERR_TIMEOUT;
        return control->timedOut();
    }

    juce::String getError() const override
    {
        for (auto* loop : { control.get(), io.get() })
            if (! loop->isReady())
                return connectionError (loop->getFailure(), loop->wasEverReady());
        std::lock_guard<std::mutex> g (errorLock);
        return lastError;
    }

    ServerState getState() override
    {
        Reply reply;
        if (! query ([&] { return pa_context_get_server_info (control->context, onServerInfo, &reply); }, reply))
            return {};
        return reply.state;
    }

    std::vector<Device> getDevices() override
    {
        DeviceLists lists;
        lists.loop = control.get();
        if (! usable())
            return {};
        {
            Locked g (*control);
            const bool ok = control->finish (pa_context_get_sink_info_list (control->context, onSink, &lists))
                         && control->finish (pa_context_get_source_info_list (control->context, onSource, &lists))
                         && control->finish (pa_context_get_sink_input_info_list (control->context, onSinkInput, &lists));
            if (! ok || lists.failed)
            {
                noteFailure();
                return {};
            }
        }

        // A monitor is as virtual as its sink; a combined sink plays into the sinks of
        // the streams its module made.
        for (auto& source : lists.sources)
            if (source.facts.isMonitor)
                for (auto& sink : lists.sinks)
                    if (sink.index == source.monitorIndex)
                    {
                        source.facts.isNullSink = sink.facts.isNullSink;
                        source.facts.isVirtual = sink.facts.isVirtual;
                    }
        for (auto& sink : lists.sinks)
            if (sink.facts.isCombined && sink.ownerModule != invalidIndex)
                for (auto& s : lists.streams)
                    if (s.ownerModule == sink.ownerModule)
                        for (auto& member : lists.sinks)
                            if (member.index == s.sink)
                                sink.facts.members.addIfNotAlreadyThere (member.facts.name);

        auto all = std::move (lists.sinks);
        all.insert (all.end(), lists.sources.begin(), lists.sources.end());
        return all;
    }

    std::vector<AppStream> getPlaybackStreams() override
    {
        DeviceLists lists;
        lists.loop = control.get();
        if (! usable())
            return {};
        Locked g (*control);
        if (! control->finish (pa_context_get_sink_input_info_list (control->context, onSinkInput, &lists)) || lists.failed)
        {
            noteFailure();
            return {};
        }
        return lists.streams;
    }

    std::uint32_t loadModule (const juce::String& name, const juce::String& arguments) override
    {
        Reply reply;
        if (name.trim().isEmpty())
            return invalidIndex;
        if (! act ([&] { return pa_context_load_module (control->context, name.trim().toRawUTF8(),
                                                        arguments.toRawUTF8(), onIndex, &reply); }, reply))
            return invalidIndex;
        return reply.index;
    }

    bool unloadModule (std::uint32_t index) override
    {
        Reply reply;
        if (index == invalidIndex
            || ! act ([&] { return pa_context_unload_module (control->context, index, onSuccess, &reply); }, reply))
            return false;
        // The server acknowledges an unload before it has carried it out (on its next turn),
        // so a caller that looks at once could still find the module's sinks, or meet their
        // names when it makes new ones. The answer waits, briefly, until the module is gone.
        for (int i = 0; i < 200 && moduleLoaded (index); ++i)
            juce::Thread::sleep (10);
        return true;
    }

    bool moveAppStream (std::uint32_t stream, const juce::String& sinkName) override
    {
        Reply reply;
        return stream != invalidIndex && sinkName.trim().isNotEmpty()
            && act ([&] { return pa_context_move_sink_input_by_name (control->context, stream,
                                                                    sinkName.trim().toRawUTF8(), onSuccess, &reply); }, reply);
    }

    bool setDefaultSink (const juce::String& sinkName) override
    {
        Reply reply;
        return sinkName.trim().isNotEmpty()
            && act ([&] { return pa_context_set_default_sink (control->context, sinkName.trim().toRawUTF8(),
                                                             onSuccess, &reply); }, reply);
    }

    std::unique_ptr<Stream> record (const RecordOptions& options, RecordCallback callback) override
    {
        if (! isConnected() || io->inThread() || control->inThread())
            return nullptr;
        auto s = std::make_unique<PulseStream> (io, false);
        s->openRecord (options, std::move (callback));
        if (options.monitorStream == invalidIndex && options.source.isNotEmpty())
        {
            {
                std::lock_guard<std::mutex> g (recorded->lock);
                recorded->names.insert (options.source);
            }
            events->post();
            s->onEnd = [list = recorded, changes = events, name = options.source]
            {
                {
                    std::lock_guard<std::mutex> g (list->lock);
                    if (const auto found = list->names.find (name); found != list->names.end())
                        list->names.erase (found);
                }
                changes->post();
            };
        }
        return s;
    }

    std::vector<juce::String> getRecordedSources() override
    {
        std::vector<juce::String> names;
        std::lock_guard<std::mutex> g (recorded->lock);
        for (const auto& name : recorded->names)
            if (names.empty() || names.back() != name)
                names.push_back (name);
        return names;
    }

    std::unique_ptr<Stream> play (const PlaybackOptions& options, PlaybackCallback callback) override
    {
        if (! isConnected() || io->inThread() || control->inThread())
            return nullptr;
        auto s = std::make_unique<PulseStream> (io, true);
        s->openPlayback (options, std::move (callback));
        return s;
    }

    int addChangeListener (std::function<void()> listener) override
    {
        if (listener == nullptr)
            return 0;
        std::lock_guard<std::recursive_mutex> g (events->lock);
        events->listeners[++events->nextHandle] = std::move (listener);
        return events->nextHandle;
    }

    void removeChangeListener (int handle) override
    {
        std::lock_guard<std::recursive_mutex> g (events->lock);
        events->listeners.erase (handle);
    }

private:
    std::shared_ptr<Events> events;
    std::shared_ptr<RecordedSources> recorded = std::make_shared<RecordedSources>();
    std::unique_ptr<Loop> control;
    std::shared_ptr<Loop> io;            // shared with the streams, which may outlive this object
    mutable std::mutex errorLock;
    juce::String lastError;

    // Calls wait for the control thread, so they cannot be made from it (nor from the
    // I/O thread, whose callbacks must never wait).
    bool usable() const { return control->isReady() && ! control->inThread() && ! io->inThread(); }

    // Whether the server still has the module; a failed question counts as gone.
    bool moduleLoaded (std::uint32_t index)
    {
        Reply reply;
        reply.loop = control.get();
        if (! usable())
            return false;
        Locked g (*control);
        return control->finish (pa_context_get_module_info (control->context, index, onModuleInfo, &reply)) && reply.ok;
    }

    void noteFailure()
    {
        const auto why = ! control->isReady() ? connectionError (control->getFailure(), control->wasEverReady())
                       : control->timedOut()   ? connectionError (PA_ERR_TIMEOUT, false)
                                               : refusedError (pa_context_errno (control->context));
        std::lock_guard<std::mutex> g (errorLock);
        lastError = why;
    }

    void noteSuccess()
    {
        std::lock_guard<std::mutex> g (errorLock);
        lastError.clear();
    }

    template <typename Start>
    bool query (Start start, Reply& reply)
    {
        reply.loop = control.get();
        if (! usable())
            return false;
        Locked g (*control);
        if (! control->finish (start()) || ! reply.ok)
        {
            noteFailure();
            return false;
        }
        return true;
    }

    // A change on the server; the outcome is remembered for getError().
    template <typename Start>
    bool act (Start start, Reply& reply)
    {
        if (! query (start, reply))
            return false;
        noteSuccess();
        return true;
    }
};
}

std::shared_ptr<Server> connectPulse() { return std::make_shared<PulseServer>(); }

juce::String ioThreadPriorityNote()
{
    std::lock_guard<std::mutex> g (ioNoteLock);
    return ioNote;
}
}
