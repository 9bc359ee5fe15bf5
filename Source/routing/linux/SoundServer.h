#pragma once
#include "routing/DeviceClassification.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The program's view of the desktop sound server (PulseAudio, or PipeWire's pulse
// server). Other applications' playback streams, the outputs (sinks) and inputs
// (sources, monitors included), the default output and the program's own record and
// playback streams all go through one `soundserver::Server`. `PulseServer` speaks to
// the real server through libpulse; tests put a stand-in of their own in its place.
//
// Every method may be called from any thread except the server's own I/O thread
// (the one that runs record and playback callbacks). Calls wait for the server's
// answer, so they belong on the message thread or a worker thread, never in an audio
// callback. Without a server every query gives an empty answer and every action fails.
namespace soundserver
{
constexpr std::uint32_t invalidIndex = 0xffffffffu;

// One sink (an output) or source (an input, monitors included).
struct Device
{
    std::uint32_t index = invalidIndex;
    bool isSink = false;
    routing::DeviceFacts facts;            // names and what the server says of the hardware
    std::uint32_t monitorIndex = invalidIndex;  // a sink's monitor source; a monitor's sink
    std::uint32_t ownerModule = invalidIndex;   // the module that created it (null sinks)
    // The server name of the device a remap or filter device reads from (a source) or
    // plays into (a sink): its "device.master_device"; empty for others.
    juce::String masterDevice;
    int channels = 0;
    double rate = 0;                       // the device's sample rate
    double latencyMs = 0;                  // what the server reports as the device's latency now
    double configuredLatencyMs = 0;        // the latency the device is configured for
};

// One playback stream of any application (a sink-input).
struct AppStream
{
    std::uint32_t index = invalidIndex;
    std::uint32_t sink = invalidIndex;     // the sink it plays into now
    std::uint32_t ownerModule = invalidIndex;  // set for streams a module made (loopbacks)
    int pid = 0;                           // "application.process.id"; 0 when unset
    juce::String binary;                   // "application.process.binary"
    juce::String appId;                    // "application.id"
    juce::String appName;                  // "application.name"
    juce::String mediaName;                // "media.name"
    bool corked = false;                   // paused by its application
};

struct ServerState
{
    juce::String defaultSink;              // server name of the default output; empty when none
    juce::String defaultSource;
    juce::String serverName;               // e.g. "pulseaudio", "PulseAudio (on PipeWire 0.3.65)"
    juce::String serverVersion;
};

// Record streams call back with interleaved float frames on the server's I/O thread.
// The callback must not block, lock, allocate or call the Server.
using RecordCallback = std::function<void (const float* interleaved, int frames, int channels, double rate)>;

// Playback streams ask for interleaved float frames on the server's I/O thread; the
// callback fills all `frames` × `channels` samples. Same rules as above.
using PlaybackCallback = std::function<void (float* interleaved, int frames, int channels, double rate)>;

struct RecordOptions
{
    juce::String source;                   // server name of the source (a monitor for an output)
    std::uint32_t monitorStream = invalidIndex;  // record only this playback stream (from its sink's monitor)
    int channels = 2;
    double rate = 0;                       // 0 = the source's own rate
    int fragmentFrames = 480;              // how many frames the server hands over at a time
    bool peakDetect = false;               // the server sends peaks only (cheap level meters)
    // A source that does not answer (a hung USB or Bluetooth microphone) holds the caller
    // for a moment only: the stream is handed out still starting, delivers once the server
    // has made it, and getError() says so if the server gives up on it.
    bool startInBackground = false;
    juce::String streamName = "Zorva Studio";
};

struct PlaybackOptions
{
    juce::String sink;                     // server name of the sink
    int channels = 2;
    double rate = 0;                       // 0 = the sink's own rate
    int fragmentFrames = 480;              // frames asked for at a time
    int bufferFragments = 3;               // the server's buffer, in fragments (2 or 3)
    // After an underrun the server plays again only once its whole buffer is filled
    // again, so the latency stays what it was; otherwise it starts after one fragment.
    bool refillBeforePlaying = false;
    juce::String streamName = "Zorva Studio";
};

// The buffer the server granted a stream, in frames; 0 where unknown.
struct BufferAttributes
{
    int targetFrames = 0;                  // playback: what the server keeps buffered (tlength)
    int requestFrames = 0;                 // playback: the smallest request (minreq)
    int prebufferFrames = 0;               // playback: what must be there before it plays (prebuf)
    int fragmentFrames = 0;                // record: what the server hands over at a time (fragsize)
    int serverChanges = 0;                 // times the server changed them on its own (each undone)
};

// A running record or playback stream of the program; destroying it ends the stream.
class Stream
{
public:
    virtual ~Stream() = default;
    virtual bool isRunning() const = 0;            // made by the server and not failed
    virtual juce::String getError() const = 0;     // why it failed; empty while fine
    // The stream's latency through the server, from the server's timing updates; < 0
    // unknown. Never waits for the I/O thread, so any thread may ask at any time.
    virtual double getLatencyMs() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int getXRunCount() const = 0;          // underflows (playback) or overflows (record)
    virtual std::uint32_t getIndex() const = 0;    // the server's index of this stream
    virtual BufferAttributes getBufferAttributes() const { return {}; }
};

class Server
{
public:
    virtual ~Server() = default;

    virtual bool isConnected() const = 0;
    // Why there is no connection, or the last failure, in plain words; empty when fine.
    virtual juce::String getError() const = 0;
    // True when a server was found but the latest connection attempt or query gave up
    // waiting for its answer: it may still answer later, unlike a server that is absent.
    virtual bool gaveUpWaiting() const { return false; }

    virtual ServerState getState() = 0;
    // Sinks first, then sources, each in the server's order.
    virtual std::vector<Device> getDevices() = 0;
    virtual std::vector<AppStream> getPlaybackStreams() = 0;

    // Loads a module (e.g. "module-null-sink"); its index, or invalidIndex on failure.
    virtual std::uint32_t loadModule (const juce::String& name, const juce::String& arguments) = 0;
    virtual bool unloadModule (std::uint32_t index) = 0;
    // Moves a playback stream to the sink of that server name.
    virtual bool moveAppStream (std::uint32_t stream, const juce::String& sinkName) = 0;
    virtual bool setDefaultSink (const juce::String& sinkName) = 0;

    virtual std::unique_ptr<Stream> record (const RecordOptions& options, RecordCallback callback) = 0;
    virtual std::unique_ptr<Stream> play (const PlaybackOptions& options, PlaybackCallback callback) = 0;

    // The server names of the sources the program's record streams read whole now (its
    // microphone, a virtual cable), each once; not the monitors read for one playback
    // stream. A change here is announced to the change listeners.
    virtual std::vector<juce::String> getRecordedSources() { return {}; }

    // Called whenever playback streams, devices or the default output change. The
    // listener runs on the layer's event thread (never the I/O thread) and may call the
    // Server. Returns a handle for removeChangeListener.
    virtual int addChangeListener (std::function<void()> listener) = 0;
    virtual void removeChangeListener (int handle) = 0;
};

// The program's one connection, made on first use without starting a server.
// Never null: without a sound server it reports isConnected() false with the reason.
// A connection that failed or was lost is tried again at most every two seconds.
std::shared_ptr<Server> shared();

// Tests put their own server in place (nullptr goes back to the real one).
void setSharedForTests (std::shared_ptr<Server> server);

// The first device whose display name (description) or server name equals the
// trimmed name; nullptr when none does.
const Device* findDevice (const std::vector<Device>& devices, const juce::String& name, bool sink);

// The sink of exactly that server name; nullptr for an empty name or none.
const Device* findSink (const std::vector<Device>& devices, const juce::String& serverName);
}
