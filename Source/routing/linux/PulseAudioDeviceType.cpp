#include "routing/linux/PulseAudioDeviceType.h"
#include "routing/linux/AlsaDevices.h"
#include "routing/linux/RealtimePriority.h"
#include "routing/linux/SoundServer.h"
#include "routing/StartupDevices.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>
#include <dlfcn.h>
#include <pthread.h>

namespace soundserver
{
namespace
{
constexpr int maxChannels = 32;
constexpr int defaultBufferSize = 512;

// One output or input as the device type offers it.
struct Endpoint
{
    juce::String displayName;      // what the user sees and the settings keep
    juce::String serverName;       // what the server is told
    int channels = 2;
    double rate = 0;
    bool isMonitor = false;        // another output's sound
};

// The program's private music-tap sink and its monitor are never offered: choosing
// them would feed the program its own capture.
bool isOwnTap (const Device& device, const std::vector<Device>& all)
{
    if (routing::hasTapPrefix (device.facts.description))
        return true;
    if (device.facts.isMonitor)
        for (auto& sink : all)
            if (sink.isSink && (sink.index == device.monitorIndex || sink.facts.name == device.facts.monitorOf)
                && routing::hasTapPrefix (sink.facts.description))
                return true;
    return false;
}

const Endpoint* findEndpoint (const std::vector<Endpoint>& list, const juce::String& name)
{
    for (auto& e : list)
        if (e.displayName == name)
            return &e;
    return nullptr;
}

std::vector<Endpoint> listEndpoints (const std::vector<Device>& devices, bool inputs)
{
    std::vector<Endpoint> result;
    for (auto& d : devices)
    {
        if (d.isSink == inputs || isOwnTap (d, devices))
            continue;

        auto base = d.facts.description.trim();
        if (base.isEmpty())
            base = d.facts.name;
        // Two devices may share a description (two identical USB microphones); the
        // later ones get a number so that each stays selectable.
        auto name = base;
        for (int n = 2; findEndpoint (result, name) != nullptr; ++n)
            name = base + " (" + juce::String (n) + ")";

        Endpoint e;
        e.displayName = name;
        e.serverName = d.facts.name;
        e.channels = juce::jlimit (1, maxChannels, d.channels > 0 ? d.channels : 2);
        e.rate = d.rate;
        e.isMonitor = d.facts.isMonitor;
        result.push_back (e);
    }
    return result;
}

juce::String signatureOf (bool connected, const ServerState& state, const std::vector<Device>& devices)
{
    juce::String s (connected ? "up" : "down");
    s << "|" << state.defaultSink << "|" << state.defaultSource;
    for (auto& d : devices)
        s << "|" << (d.isSink ? "o:" : "i:") << d.facts.name << "=" << d.facts.description << "/" << d.channels;
    return s;
}

juce::String withReason (const juce::String& text, const juce::String& reason)
{
    return reason.trim().isEmpty() ? text : text + "\n" + reason.trim();
}

juce::StringArray channelNames (int count)
{
    if (count == 1)
        return { TRANS ("Mono") };
    if (count == 2)
        return { TRANS ("Left"), TRANS ("Right") };
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (TRANS ("Channel %n%").replace ("%n%", juce::String (i)));
    return names;
}

//==============================================================================
class PulseAudioDevice : public juce::AudioIODevice
{
public:
    PulseAudioDevice (const juce::String& outName, const juce::String& inName,
                      const Endpoint* out, const Endpoint* in)
        : juce::AudioIODevice (outName.isNotEmpty() ? outName : inName, PulseAudioDeviceType::typeName),
          outputName (outName), inputName (inName)
    {
        outChannelsAvailable = outName.isEmpty() ? 0 : (out != nullptr ? out->channels : 2);
        inChannelsAvailable = inName.isEmpty() ? 0 : (in != nullptr ? in->channels : 2);
        ownRates = { out != nullptr ? out->rate : 0.0, in != nullptr ? in->rate : 0.0 };
    }

    ~PulseAudioDevice() override { close(); }

    const juce::String outputName, inputName;

    juce::StringArray getOutputChannelNames() override { return channelNames (outChannelsAvailable); }
    juce::StringArray getInputChannelNames() override { return channelNames (inChannelsAvailable); }

    juce::Array<double> getAvailableSampleRates() override
    {
        juce::Array<double> rates { 44100.0, 48000.0 };
        for (auto r : ownRates)
            if (r > 0)
                rates.addIfNotAlreadyThere (r);
        std::sort (rates.begin(), rates.end());
        return rates;
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        return { 128, 192, 256, 384, 512, 768, 1024, 1536, 2048 };
    }

    int getDefaultBufferSize() override { return defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        close();
        lastError = openStreams (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
        if (lastError.isNotEmpty())
            closeStreams();
        return lastError;
    }

    void close() override
    {
        stop();
        closeStreams();
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! opened || newCallback == nullptr || callback.load() == newCallback)
            return;
        stop();
        newCallback->audioDeviceAboutToStart (this);
        callback.store (newCallback);
    }

    void stop() override
    {
        auto* old = callback.exchange (nullptr);
        // The audio thread marks itself inside before it reads the callback, so once the
        // mark is clear the old callback is not running and will not run again.
        while (insideCallback.load())
            std::this_thread::yield();
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }

    // The blocks rendered ahead wait in the queue before the server has them.
    int getOutputLatencyInSamples() override
    {
        return playStream != nullptr ? latencyOf (playStream.get()) + ahead.load() : 0;
    }
    int getInputLatencyInSamples() override { return latencyOf (recordStream.get()); }

    int getXRunCount() const noexcept override
    {
        int total = outputDropouts.load() + inputDropouts.load();
        if (playStream != nullptr)
            total += std::max (0, playStream->getXRunCount());
        if (recordStream != nullptr)
            total += std::max (0, recordStream->getXRunCount());
        return total;
    }

    PulseAudioDeviceType::Health health()
    {
        PulseAudioDeviceType::Health h;
        h.valid = true;
        h.threadNote = threadNote;
        h.outputUnderruns = playStream != nullptr ? std::max (0, playStream->getXRunCount()) : 0;
        h.inputOverruns = recordStream != nullptr ? std::max (0, recordStream->getXRunCount()) : 0;
        h.outputDropouts = outputDropouts.load();
        h.inputDropouts = inputDropouts.load();
        if (playStream != nullptr && playStream->getLatencyMs() >= 0)
            h.outputLatencyMs = playStream->getLatencyMs() + ahead.load() * 1000.0 / rate;
        if (recordStream != nullptr)
            h.inputLatencyMs = recordStream->getLatencyMs();
        h.queuedFrames = outFifo != nullptr ? outFifo->getNumReady() : 0;
        if (playStream != nullptr)
            h.outputBuffer = playStream->getBufferAttributes();
        return h;
    }

private:
    juce::String openStreams (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                              double sampleRate, int bufferSizeSamples)
    {
        auto connection = soundserver::shared();
        if (! connection->isConnected())
            return withReason (TRANS ("No sound server is running, so the audio device cannot be opened."),
                               connection->getError());

        const auto devices = connection->getDevices();
        const auto outputs = listEndpoints (devices, false);
        const auto inputs = listEndpoints (devices, true);

        const Endpoint* out = nullptr;
        const Endpoint* in = nullptr;
        if (outputName.isNotEmpty() && (out = findEndpoint (outputs, outputName)) == nullptr)
            return TRANS ("The output \"%name%\" is not available.").replace ("%name%", outputName);
        if (inputName.isNotEmpty() && (in = findEndpoint (inputs, inputName)) == nullptr)
            return TRANS ("The input \"%name%\" is not available.").replace ("%name%", inputName);
        if (out == nullptr && in == nullptr)
            return TRANS ("Choose an output or an input first.");

        outChannelsAvailable = out != nullptr ? out->channels : 0;
        inChannelsAvailable = in != nullptr ? in->channels : 0;

        rate = sampleRate > 0 ? sampleRate : (out != nullptr ? out->rate : in->rate);
        if (rate <= 0)
            rate = 48000.0;
        blockSize = bufferSizeSamples > 0 ? juce::jlimit (32, 8192, bufferSizeSamples) : defaultBufferSize;

        activeOutputs = outputChannels;
        activeOutputs.setRange (outChannelsAvailable, std::max (0, activeOutputs.getHighestBit() + 1), false);
        activeInputs = inputChannels;
        activeInputs.setRange (inChannelsAvailable, std::max (0, activeInputs.getHighestBit() + 1), false);

        numOutputs = 0;
        for (int ch = 0; ch < outChannelsAvailable; ++ch)
            if (activeOutputs[ch])
                outputMap[numOutputs++] = ch;
        numInputs = 0;
        for (int ch = 0; ch < inChannelsAvailable; ++ch)
            if (activeInputs[ch])
                inputMap[numInputs++] = ch;

        // Everything the audio and I/O threads touch is allocated here, before they run.
        outputScratch.setSize (std::max (1, numOutputs), blockSize);
        inputScratch.setSize (std::max (1, numInputs), blockSize);
        for (int i = 0; i < numOutputs; ++i)
            outputPointers[i] = outputScratch.getWritePointer (i);
        for (int i = 0; i < numInputs; ++i)
            inputPointers[i] = inputScratch.getReadPointer (i);
        const int capacity = std::max (8192, blockSize * 16);
        fifoStorage.setSize (std::max (1, numInputs), capacity);
        fifoStorage.clear();
        fifo = std::make_unique<juce::AbstractFifo> (capacity);
        outStorage.setSize (std::max (1, numOutputs), blockSize * 4);
        outStorage.clear();
        outFifo = std::make_unique<juce::AbstractFifo> (blockSize * 4);
        outputDropouts = 0;
        inputDropouts = 0;
        ahead = blockSize;
        outputPrimed = false;
        inputPrimed = false;
        requested = false;

        drivenByRecord = out == nullptr;
        server = connection;
        startAudioThread();

        if (out != nullptr)
        {
            PlaybackOptions options;
            options.sink = out->serverName;
            options.channels = outChannelsAvailable;
            options.rate = rate;
            options.fragmentFrames = blockSize;
            // Three blocks in the server: a busy machine may keep the server itself from
            // running for that long (measured with `make bench`, case PulseDeviceRoundTrip).
            options.bufferFragments = 3;
            playStream = connection->play (options, [this] (float* data, int frames, int channels, double)
            {
                render (data, frames, channels);
            });
            if (playStream == nullptr || ! playStream->isRunning())
                return withReason (TRANS ("The output \"%name%\" could not be opened.").replace ("%name%", outputName),
                                   playStream != nullptr ? playStream->getError() : connection->getError());
        }

        if (in != nullptr && (numInputs > 0 || out == nullptr))
        {
            RecordOptions options;
            options.source = in->serverName;
            options.channels = inChannelsAvailable;
            options.rate = rate;
            options.fragmentFrames = blockSize;
            // A microphone that does not answer is silent, as one that delivers nothing
            // is, and holds up neither the start nor the output (opened first for that:
            // PipeWire makes no new stream while one waits on a device that hangs).
            options.startInBackground = true;
            recordStream = connection->record (options, [this] (const float* data, int frames, int channels, double)
            {
                capture (data, frames, channels);
            });
            if (recordStream == nullptr || recordStream->getError().isNotEmpty())
                return withReason (TRANS ("The input \"%name%\" could not be opened.").replace ("%name%", inputName),
                                   recordStream != nullptr ? recordStream->getError() : connection->getError());
        }

        opened = true;
        return {};
    }

    void closeStreams()
    {
        // Ending the streams ends their callbacks and the thread its blocks; only then
        // may the buffers go.
        playStream.reset();
        recordStream.reset();
        stopAudioThread();
        server.reset();
        opened = false;
    }

    int latencyOf (const Stream* stream) const
    {
        if (stream == nullptr)
            return 0;
        const auto ms = stream->getLatencyMs();
        return ms >= 0 ? juce::roundToInt (ms * rate / 1000.0) : blockSize;
    }

    //==========================================================================
    // The audio thread.
    void startAudioThread()
    {
        quit = false;
        threadNote = {};
        std::binary_semaphore ready { 0 };
        audioThread = std::thread ([this, &ready]
        {
            pthread_setname_np (pthread_self(), "PulseAudio out");
            threadNote = makeThisThreadRealtime (audioThreadPriority).note;
            // The first block (silence: nothing is started yet) is ready before the
            // playback stream asks.
            renderAhead();
            ready.release();
            runAudioThread();
        });
        // The note is fixed before anyone can read it.
        ready.acquire();
    }

    void stopAudioThread()
    {
        if (! audioThread.joinable())
            return;
        quit = true;
        wake.release();
        audioThread.join();
    }

    void runAudioThread() noexcept
    {
        // Waits for a request or a delivery, and never longer than a few blocks, so that
        // a stream that stalls does not hold the thread.
        const auto longest = std::chrono::microseconds ((long long) (4.0e6 * blockSize / rate));
        while (! quit.load())
        {
            (void) wake.try_acquire_for (longest);
            if (quit.load())
                break;
            renderAhead();
        }
    }

    // Audio thread: every whole block recorded (input only), or one block ahead of the
    // playback stream's requests.
    void renderAhead() noexcept
    {
        if (drivenByRecord)
        {
            while (fifo->getNumReady() >= blockSize && ! quit.load())
            {
                pullInput (blockSize);
                runCallback (blockSize);
            }
            return;
        }
        // Once the first request (the server's whole buffer at once) has been answered,
        // a request that finds too little here is a dropout.
        if (requested.load())
            outputPrimed.store (true);
        while (outFifo->getNumReady() < ahead.load() && outFifo->getFreeSpace() >= blockSize && ! quit.load())
        {
            pullInput (blockSize);
            runCallback (blockSize);
            pushOutput (blockSize);
        }
    }

    // Audio thread: one block of at most blockSize frames through the callback.
    void runCallback (int frames) noexcept
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear (outputPointers[i], frames);

        insideCallback.store (true);
        if (auto* cb = callback.load())
            cb->audioDeviceIOCallbackWithContext (inputPointers, numInputs, outputPointers, numOutputs, frames, {});
        insideCallback.store (false);
    }

    // Audio thread: the block just rendered into the output queue.
    void pushOutput (int frames) noexcept
    {
        const auto scope = outFifo->write (frames);
        int done = 0;
        auto copy = [this, &done] (int start, int size)
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::copy (outStorage.getWritePointer (i, start), outputPointers[i] + done, size);
            done += size;
        };
        if (scope.blockSize1 > 0)
            copy (scope.startIndex1, scope.blockSize1);
        if (scope.blockSize2 > 0)
            copy (scope.startIndex2, scope.blockSize2);
    }

    // Audio thread: the next `frames` recorded frames into the input scratch, silence
    // where the queue runs short.
    void pullInput (int frames) noexcept
    {
        if (numInputs == 0)
            return;
        int ready = fifo->getNumReady();
        // The record stream may run ahead of playback; keep the delay it adds small.
        if (ready > frames + 4 * blockSize)
        {
            const int skip = ready - frames - 2 * blockSize;
            fifo->finishedRead (skip);
            ready -= skip;
        }
        if (ready >= frames)
            inputPrimed.store (true);
        else if (inputPrimed.load())
            inputDropouts.fetch_add (1);
        const int n = std::min (frames, ready);
        int done = 0;
        {
            const auto scope = fifo->read (n);
            auto copy = [this, &done] (int start, int size)
            {
                for (int i = 0; i < numInputs; ++i)
                    juce::FloatVectorOperations::copy (inputScratch.getWritePointer (i, done),
                                                       fifoStorage.getReadPointer (i, start), size);
                done += size;
            };
            if (scope.blockSize1 > 0)
                copy (scope.startIndex1, scope.blockSize1);
            if (scope.blockSize2 > 0)
                copy (scope.startIndex2, scope.blockSize2);
        }
        if (done < frames)
            for (int i = 0; i < numInputs; ++i)
                juce::FloatVectorOperations::clear (inputScratch.getWritePointer (i, done), frames - done);
    }

    //==========================================================================
    // I/O thread: the playback stream asks for frames. It gets what the audio thread
    // rendered; whatever is missing is silence and counts as a dropout (the very first
    // request fills the server's whole buffer and is neither counted nor a measure).
    // A request never waits: the I/O thread feeds every stream of the program.
    void render (float* interleaved, int frames, int channels) noexcept
    {
        if (frames <= 0 || channels <= 0)
            return;
        const int n = std::min (frames, outFifo->getNumReady());
        std::fill (interleaved, interleaved + (size_t) frames * (size_t) channels, 0.0f);
        {
            const auto scope = outFifo->read (n);
            int done = 0;
            auto copy = [&] (int start, int size)
            {
                for (int i = 0; i < numOutputs; ++i)
                {
                    const int ch = outputMap[i];
                    if (ch >= channels)
                        continue;
                    const float* src = outStorage.getReadPointer (i, start);
                    float* dest = interleaved + (size_t) done * (size_t) channels + (size_t) ch;
                    for (int f = 0; f < size; ++f)
                        dest[(size_t) f * (size_t) channels] = src[f];
                }
                done += size;
            };
            if (scope.blockSize1 > 0)
                copy (scope.startIndex1, scope.blockSize1);
            if (scope.blockSize2 > 0)
                copy (scope.startIndex2, scope.blockSize2);
        }
        if (outputPrimed.load() && n < frames)
        {
            outputDropouts.fetch_add (1);
            // The server asks in pieces of its own size, sometimes several blocks in a
            // row at once: the thread then renders one more block ahead, up to three.
            const int needed = std::min (3 * blockSize, std::max (ahead.load() + blockSize,
                                                                  (frames + blockSize - 1) / blockSize * blockSize));
            ahead.store (needed);
        }
        requested.store (true);
        wake.release();
    }

    // I/O thread: the record stream delivers frames.
    void capture (const float* interleaved, int frames, int channels) noexcept
    {
        if (numInputs == 0 || frames <= 0 || channels <= 0)
            return;
        for (int offset = 0; offset < frames;)
        {
            const int n = std::min (frames - offset, fifo->getFreeSpace());
            if (n <= 0)
                break;   // the audio thread has fallen far behind: the newest frames are dropped
            {
                const auto scope = fifo->write (n);
                int from = offset;
                auto copy = [&] (int start, int size)
                {
                    for (int i = 0; i < numInputs; ++i)
                    {
                        auto* dest = fifoStorage.getWritePointer (i, start);
                        const int ch = inputMap[i];
                        // A hole in the recording (no data) or a channel the stream
                        // lacks is silence.
                        if (interleaved == nullptr || ch >= channels)
                        {
                            juce::FloatVectorOperations::clear (dest, size);
                            continue;
                        }
                        for (int f = 0; f < size; ++f)
                            dest[f] = interleaved[(size_t) (from + f) * (size_t) channels + (size_t) ch];
                    }
                    from += size;
                };
                if (scope.blockSize1 > 0)
                    copy (scope.startIndex1, scope.blockSize1);
                if (scope.blockSize2 > 0)
                    copy (scope.startIndex2, scope.blockSize2);
            }
            offset += n;
        }
        if (drivenByRecord)
            wake.release();
    }

    static constexpr int audioThreadPriority = 11;

    std::shared_ptr<Server> server;
    std::unique_ptr<Stream> playStream, recordStream;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> insideCallback { false }, quit { false };
    std::atomic<bool> outputPrimed { false }, inputPrimed { false }, requested { false };
    std::atomic<int> outputDropouts { 0 }, inputDropouts { 0 };
    std::atomic<int> ahead { defaultBufferSize };   // frames the thread keeps rendered ahead
    std::counting_semaphore<1 << 20> wake { 0 };
    std::thread audioThread;
    juce::String threadNote;       // written before the thread runs its loop, then fixed
    juce::String lastError;
    bool opened = false, drivenByRecord = false;
    int outChannelsAvailable = 0, inChannelsAvailable = 0;
    std::array<double, 2> ownRates {};
    double rate = 48000.0;
    int blockSize = defaultBufferSize;
    juce::BigInteger activeOutputs, activeInputs;
    int numOutputs = 0, numInputs = 0;
    std::array<int, maxChannels> outputMap {}, inputMap {};
    float* outputPointers[maxChannels] {};
    const float* inputPointers[maxChannels] {};
    juce::AudioBuffer<float> outputScratch, inputScratch, fifoStorage, outStorage;
    std::unique_ptr<juce::AbstractFifo> fifo, outFifo;

    JUCE_DECLARE_NON_COPYABLE (PulseAudioDevice)
};
}

//==============================================================================
struct PulseAudioDeviceType::Impl : private juce::Timer
{
    // What the server's event thread shares with the message thread.
    struct Relay
    {
        std::mutex lock;
        juce::String signature;
        Impl* owner = nullptr;      // read and written on the message thread only
    };

    explicit Impl (PulseAudioDeviceType& o) : owner (o), relay (std::make_shared<Relay>())
    {
        relay->owner = this;
        // A server that goes away or comes back may not say so; look now and then.
        startTimer (2000);
    }

    ~Impl() override
    {
        stopTimer();
        relay->owner = nullptr;
        detach();
    }

    void listen (const std::shared_ptr<Server>& server)
    {
        if (server == listened)
            return;
        detach();
        listened = server;
        std::weak_ptr<Relay> weakRelay = relay;
        std::weak_ptr<Server> weakServer = server;
        handle = server->addChangeListener ([weakRelay, weakServer]
        {
            // Event thread: streams of other programs come and go all the time; only a
            // change of the device list or the defaults is passed on.
            auto r = weakRelay.lock();
            auto s = weakServer.lock();
            if (r == nullptr || s == nullptr)
                return;
            const auto signature = signatureOf (s->isConnected(), s->getState(), s->getDevices());
            {
                std::lock_guard<std::mutex> g (r->lock);
                if (signature == r->signature)
                    return;
                r->signature = signature;
            }
            juce::MessageManager::callAsync ([weakRelay]
            {
                if (auto alive = weakRelay.lock())
                    if (alive->owner != nullptr)
                        alive->owner->refresh();
            });
        });
    }

    void detach()
    {
        if (listened != nullptr && handle >= 0)
            listened->removeChangeListener (handle);
        listened.reset();
        handle = -1;
    }

    void refresh()
    {
        owner.scanForDevices();
        owner.callDeviceChangeListeners();
    }

    void timerCallback() override
    {
        auto server = soundserver::shared();
        if (server != listened || server->isConnected() != wasConnected)
            refresh();
    }

    PulseAudioDeviceType& owner;
    std::shared_ptr<Relay> relay;
    std::shared_ptr<Server> listened;
    int handle = -1;
    bool wasConnected = false;
    std::vector<Endpoint> outputs, inputs;
    juce::String defaultOutput, defaultInput;
};

PulseAudioDeviceType::PulseAudioDeviceType()
    : juce::AudioIODeviceType (typeName), impl (std::make_unique<Impl> (*this))
{
}

PulseAudioDeviceType::~PulseAudioDeviceType() = default;

void PulseAudioDeviceType::scanForDevices()
{
    auto server = soundserver::shared();
    impl->listen (server);

    const bool connected = server->isConnected();
    const auto state = server->getState();
    const auto devices = server->getDevices();
    impl->wasConnected = connected;
    impl->outputs = listEndpoints (devices, false);
    impl->inputs = listEndpoints (devices, true);

    auto displayNameOf = [] (const std::vector<Endpoint>& list, const juce::String& serverName)
    {
        for (auto& e : list)
            if (e.serverName == serverName)
                return e.displayName;
        return juce::String();
    };
    impl->defaultOutput = displayNameOf (impl->outputs, state.defaultSink);

    // The default input is a microphone or line input, never a monitor: a server
    // without one names the default output's monitor, and recording that by default
    // would feed the program its own output. With no such input there is no default.
    impl->defaultInput = {};
    for (auto& e : impl->inputs)
        if (! e.isMonitor && (impl->defaultInput.isEmpty() || e.serverName == state.defaultSource))
            impl->defaultInput = e.displayName;

    std::lock_guard<std::mutex> g (impl->relay->lock);
    impl->relay->signature = signatureOf (connected, state, devices);
}

juce::StringArray PulseAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;
    for (auto& e : wantInputNames ? impl->inputs : impl->outputs)
        names.add (e.displayName);
    return names;
}

int PulseAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    const auto names = getDeviceNames (forInput);
    if (forInput)
        return names.indexOf (impl->defaultInput);
    if (names.isEmpty())
        return -1;
    return std::max (0, names.indexOf (impl->defaultOutput));
}

int PulseAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    auto* d = dynamic_cast<PulseAudioDevice*> (device);
    if (d == nullptr)
        return -1;
    return getDeviceNames (asInput).indexOf (asInput ? d->inputName : d->outputName);
}

juce::AudioIODevice* PulseAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    if (outputDeviceName.isEmpty() && inputDeviceName.isEmpty())
        return nullptr;
    // A name the last scan did not see still makes a device: opening it tells why it
    // cannot run (no server, or the device has gone).
    return new PulseAudioDevice (outputDeviceName, inputDeviceName,
                                 findEndpoint (impl->outputs, outputDeviceName),
                                 findEndpoint (impl->inputs, inputDeviceName));
}

PulseAudioDeviceType::ServerAnswer PulseAudioDeviceType::askServer()
{
    auto server = soundserver::shared();
    if (! server->isConnected())
        return server->gaveUpWaiting() ? ServerAnswer::late : ServerAnswer::none;
    const auto devices = server->getDevices();
    if (! listEndpoints (devices, false).empty() || ! listEndpoints (devices, true).empty())
        return ServerAnswer::devices;
    return server->gaveUpWaiting() ? ServerAnswer::late : ServerAnswer::none;
}

// JUCE fills an empty input with the first input it lists. Where a machine has no
// microphone, that is the monitor of an output: the program would record its own
// sound and feed it back. A first start therefore opens no input rather than a monitor.
static void dropMonitorInput (juce::AudioDeviceManager& manager)
{
    auto setup = manager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isEmpty())
        return;
    const auto devices = shared()->getDevices();
    const auto* input = findDevice (devices, setup.inputDeviceName, false);
    if (input == nullptr || ! input->facts.isMonitor)
        return;
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    manager.setAudioDeviceSetup (setup, false);
}

// JUCE's own list offers JACK whether or not a JACK server runs; without one its
// devices cannot open, so the type is taken out (never the type of the open device).
static void dropIdleJack (juce::AudioDeviceManager& manager)
{
    if (PulseAudioDeviceType::jackServerRuns() || manager.getCurrentAudioDeviceType() == "JACK")
        return;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
        {
            manager.removeAudioDeviceType (type);
            return;
        }
}

bool PulseAudioDeviceType::offerFirst (juce::AudioDeviceManager& manager, const std::function<bool()>& reopenSaved)
{
    if (! serverOffersDevices())
    {
        dropIdleJack (manager);
        return false;
    }

    // JACK's devices call back into their type, so no device may outlive its type.
    manager.closeAudioDevice();
    while (! manager.getAvailableDeviceTypes().isEmpty())
        manager.removeAudioDeviceType (manager.getAvailableDeviceTypes().getFirst());

    manager.addAudioDeviceType (std::make_unique<PulseAudioDeviceType>());
    // ALSA's own names for the server (its pulse, pipewire and jack plug-ins, and
    // "default" where it routes there) would open the same server a second way.
    manager.addAudioDeviceType (makeAlsaTypeWithoutServerRoutes());
    if (jackServerRuns())
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();

    if (reopenSaved == nullptr || ! reopenSaved())
    {
        manager.setCurrentAudioDeviceType (typeName, false);
        dropMonitorInput (manager);
    }
    if (manager.getCurrentAudioDevice() == nullptr && manager.getCurrentAudioDeviceType() == typeName)
        manager.setCurrentAudioDeviceType ("ALSA", false);
    return true;
}

PulseAudioDeviceType::Health PulseAudioDeviceType::healthOf (juce::AudioIODevice* device)
{
    if (auto* d = dynamic_cast<PulseAudioDevice*> (device))
        return d->health();
    return {};
}

namespace
{
// libjack, opened once without ever being closed: JUCE's JACK type opens the same
// library, so the silent error and info handlers set here cover its calls too, and
// libjack's own clean-up at exit has nothing to print.
struct Jack
{
    using Client = void;
    using Open = Client* (*) (const char*, int, int*, ...);
    using Close = int (*) (Client*);
    using SetPrinter = void (*) (void (*) (const char*));

    Jack()
    {
        handle = dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            return;
        auto silence = [this] (const char* name)
        {
            if (auto set = reinterpret_cast<SetPrinter> (dlsym (handle, name)))
                set ([] (const char*) {});
        };
        silence ("jack_set_error_function");
        silence ("jack_set_info_function");
        open = reinterpret_cast<Open> (dlsym (handle, "jack_client_open"));
        close = reinterpret_cast<Close> (dlsym (handle, "jack_client_close"));
    }

    void* handle = nullptr;
    Open open = nullptr;
    Close close = nullptr;
};
}

bool PulseAudioDeviceType::jackServerRuns()
{
    static Jack jack;
    if (jack.open == nullptr || jack.close == nullptr)
        return false;
    constexpr int noStartServer = 0x01;   // JackNoStartServer
    int status = 0;
    auto* client = jack.open ("Zorva Studio probe", noStartServer, &status);
    if (client == nullptr)
        return false;
    jack.close (client);
    return true;
}
}
