#include "routing/MixOutSink.h"
#include "routing/DriftReader.h"
#include "routing/DriftRing.h"
#include "routing/linux/SoundServer.h"
#include "routing/StartupDevices.h"

#include <atomic>

namespace
{
// The program's own private null sink that music capture records from; it must
// never carry the mix.
bool isOwnTapSink (const soundserver::Device& device)
{
    return routing::hasTapPrefix (device.facts.description);
}

// What the server's event thread and the sink share: whether the chosen sink has
// disappeared. Shared ownership, because a listener call may still be running while
// the sink goes away.
struct DeviceWatch
{
    juce::String sinkName;
    std::atomic<bool> gone { false };
};

// A playback stream of the sound server on the chosen sink.
class ServerMixOutSink final : public MixOutSink
{
public:
    ServerMixOutSink (std::shared_ptr<soundserver::Server> s, const soundserver::Device& device, DriftRing& ring)
        : server (std::move (s)),
          deviceName (device.facts.description.trim().isNotEmpty() ? device.facts.description.trim() : device.facts.name),
          deviceRate (device.rate),
          reader (std::make_unique<DriftReader> (ring)),
          watch (std::make_shared<DeviceWatch>())
    {
        watch->sinkName = device.facts.name;
    }

    ~ServerMixOutSink() override
    {
        if (listening)
            server->removeChangeListener (listener);
        // Ending the stream ends its callbacks before the reader goes.
        stream.reset();
    }

    bool start()
    {
        reader->reset();

        soundserver::PlaybackOptions options;
        options.sink = watch->sinkName;
        options.channels = 2;
        options.streamName = "Zorva Studio Mix Out";
        // Streaming software lines the mix-out up with the picture once: an underrun must
        // not leave it with a shorter server buffer (and so a moved latency) afterwards.
        options.refillBeforePlaying = true;

        auto* r = reader.get();
        auto* w = watch.get();
        stream = server->play (options, [r, w] (float* out, int frames, int channels, double rate)
        {
            if (w->gone.load (std::memory_order_relaxed))
            {
                // The chosen output is gone; whatever the server moved us to stays silent.
                std::fill (out, out + (size_t) frames * (size_t) juce::jmax (channels, 0), 0.0f);
                return;
            }
            r->renderInterleaved (out, frames, channels, rate);
        });
        if (stream == nullptr || ! stream->isRunning())
            return false;

        std::weak_ptr<soundserver::Server> weakServer = server;
        auto shared = watch;
        listening = true;
        listener = server->addChangeListener ([weakServer, shared]
        {
            auto s = weakServer.lock();
            if (s == nullptr || ! s->isConnected() || shared->gone.load())
                return;
            const auto devices = s->getDevices();
            if (soundserver::findDevice (devices, shared->sinkName, true) == nullptr)
                shared->gone.store (true);
        });
        return true;
    }

    juce::String getDeviceName() const override { return deviceName; }

    double getSampleRate() const override
    {
        const double rate = stream != nullptr ? stream->getSampleRate() : 0.0;
        if (rate >= 8000.0)
            return rate;
        return deviceRate >= 8000.0 ? deviceRate : 48000.0;
    }

    bool isRunning() const override
    {
        return stream != nullptr && stream->isRunning() && ! watch->gone.load();
    }

    double getDeviceLatencyMs() const override
    {
        return stream != nullptr ? stream->getLatencyMs() : -1.0;
    }

    int getServerUnderruns() const override
    {
        return stream != nullptr ? std::max (0, stream->getXRunCount()) : 0;
    }

private:
    std::shared_ptr<soundserver::Server> server;
    juce::String deviceName;
    double deviceRate = 0.0;
    std::unique_ptr<DriftReader> reader;
    std::shared_ptr<DeviceWatch> watch;
    std::unique_ptr<soundserver::Stream> stream;
    int listener = 0;
    bool listening = false;
};
}

std::unique_ptr<MixOutSink> MixOutSink::open (const juce::String& requested, DriftRing& ring, juce::String& error)
{
    auto server = soundserver::shared();
    const auto devices = server->getDevices();
    const auto* device = soundserver::findDevice (devices, requested, true);
    if (device == nullptr || isOwnTapSink (*device))
    {
        error = TRANS ("Device not found: %name%").replace ("%name%", requested);
        return nullptr;
    }

    auto sink = std::make_unique<ServerMixOutSink> (server, *device, ring);
    if (! sink->start())
    {
        error = TRANS ("Could not attach to %name%").replace ("%name%", sink->getDeviceName());
        return nullptr;
    }
    return sink;
}

juce::StringArray MixOutSink::getAvailableDevices()
{
    juce::StringArray names;
    for (auto& device : soundserver::shared()->getDevices())
    {
        const auto name = device.facts.description.trim();
        if (device.isSink && name.isNotEmpty() && ! isOwnTapSink (device) && ! names.contains (name))
            names.add (name);
    }
    return names;
}
