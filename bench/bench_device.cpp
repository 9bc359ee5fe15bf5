// The "PulseAudio" device type under load: a 440 Hz tone from the device callback
// through a private sound server (null sink only), with half the cores kept busy beside
// it, for 30 seconds. Prints the dropouts per minute (the server running short of the
// playback stream and the device's own thread late for a request), the gaps heard on
// the sink's monitor and the output latency in force at the end. Needs `pulseaudio`
// (scripts/setup.sh installs it); without it the case says so and measures nothing.
#include "Bench.h"

#include "routing/linux/PulseAudioDeviceType.h"
#include "routing/linux/SoundServer.h"
#include "support/PrivatePulseServer.h"
#include "support/ToneJudge.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

namespace
{
constexpr double seconds = 30.0;
constexpr int blockSize = 256;

struct Tone : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = 0.3f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
            for (int ch = 0; ch < numOutputs; ++ch)
                outputs[ch][i] = v;
        }
        if (phase > 1.0e6)
            phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    double phase = 0;
};

// Everything the sink played, preallocated; written on the server's I/O thread.
struct Monitor
{
    std::vector<float> left = std::vector<float> ((size_t) ((seconds + 5.0) * 48000.0));
    std::atomic<size_t> written { 0 };
    void take (const float* data, int frames, int channels)
    {
        auto at = written.load();
        for (int i = 0; i < frames && at < left.size(); ++i)
            left[at++] = data[(size_t) i * (size_t) channels];
        written = at;
    }
};

bench::Result deviceRoundTrip (double)
{
    bench::Result result;
    if (! pulsetest::serverProgramAvailable())
    {
        result.note = "pulseaudio is not installed: nothing measured";
        return result;
    }
    pulsetest::PrivatePulseServer server (std::vector<pulsetest::PrivatePulseServer::Sink> { { "bench_out", "Bench Out" } });
    if (! server.isRunning())
    {
        result.note = "the private sound server did not start: nothing measured";
        return result;
    }

    // The load: half the cores, busy.
    std::atomic<bool> stop { false };
    std::vector<std::thread> load;
    const int busy = std::max (1, (int) std::thread::hardware_concurrency() / 2);
    for (int i = 0; i < busy; ++i)
        load.emplace_back ([&stop] { volatile double x = 1.0; while (! stop.load (std::memory_order_relaxed)) x = x * 1.0000001 + 1.0e-9; });

    {
        soundserver::PulseAudioDeviceType type;
        type.scanForDevices();
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Bench Out", {}));
        juce::BigInteger outputs;
        outputs.setRange (0, 2, true);
        const auto error = device != nullptr ? device->open ({}, outputs, 48000.0, blockSize) : juce::String ("no device");
        if (error.isNotEmpty())
        {
            result.note = "the device did not open: " + error.toStdString();
        }
        else
        {
            Monitor monitor;
            soundserver::RecordOptions options;
            options.source = "bench_out.monitor";
            auto record = soundserver::shared()->record (options, [&monitor] (const float* d, int n, int c, double)
                                                         { monitor.take (d, n, c); });
            Tone tone;
            device->start (&tone);
            juce::Thread::sleep (1000);   // the start, before the server settled, is not measured
            const auto atStart = soundserver::PulseAudioDeviceType::healthOf (device.get());
            const auto heardFrom = monitor.written.load();
            const auto begin = juce::Time::getMillisecondCounterHiRes();
            juce::Thread::sleep ((int) (seconds * 1000.0));
            const double elapsed = (juce::Time::getMillisecondCounterHiRes() - begin) / 1000.0;
            const auto h = soundserver::PulseAudioDeviceType::healthOf (device.get());
            const auto heardTo = monitor.written.load();
            device->close();
            record.reset();

            const int underruns = h.outputUnderruns - atStart.outputUnderruns;
            const int dropouts = h.outputDropouts - atStart.outputDropouts;
            const auto heard = zorvatest::judgeTone ({ monitor.left.begin() + (long) heardFrom, monitor.left.begin() + (long) heardTo },
                                                     48000.0);
            result.audioSeconds = elapsed;
            result.wallSeconds = elapsed;
            std::ostringstream s;
            s.precision (3);
            s << (underruns + dropouts) * 60.0 / elapsed << " dropouts per minute (" << underruns
              << " server underruns, " << dropouts << " late blocks) with " << busy << " busy cores; "
              << heard.gaps << " gaps heard, longest unbroken " << heard.seconds (48000.0) << " s; latency in force "
              << h.outputLatencyMs << " ms (" << blockSize << "-frame blocks, server buffer "
              << h.outputBuffer.targetFrames << " frames); audio thread " << h.threadNote.toStdString();
            result.note = s.str();
        }
    }

    stop = true;
    for (auto& t : load)
        t.join();
    return result;
}
}

ZORVA_BENCH ("PulseDeviceRoundTrip", { 48000.0 }, deviceRoundTrip);
