#pragma once
// A processor running its real-time path in a test: parameters set like a user
// would, blocks of synthetic input, music pushed through the music ring, and a
// recorder feed that keeps every stream the chunk path hands to the recorder.
#include <gtest/gtest.h>

#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "dsp/ParameterTable.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace rtest
{
constexpr double twoPi = 6.283185307179586;

// A mono signal as a function of the sample index.
using Signal = std::function<float (long long)>;

inline Signal sine (double hz, float amplitude, double rate = 48000.0)
{
    return [=] (long long k) { return amplitude * (float) std::sin (twoPi * hz * (double) k / rate); };
}

inline Signal silence()
{
    return [] (long long) { return 0.0f; };
}

// Peak and RMS of a range of samples.
inline float peakOf (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

inline double rmsOf (const float* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / (double) n) : 0.0;
}

// Magnitude of one frequency in a signal (Goertzel), as the amplitude of a sine.
inline double toneAmplitude (const float* x, size_t n, double hz, double rate)
{
    const double w = twoPi * hz / rate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt (std::max (0.0, power)) / (double) n;
}

// Keeps every stream of every chunk that reaches the recorder.
struct RecordingFeed : audiopath::RecorderFeed
{
    bool recording = true;
    std::vector<float> streams[7];      // mix L, mix R, voice L, voice R, dry, backing L, backing R
    bool mixRightMissing = false;       // a chunk came without the mix's right channel
    int chunks = 0;

    bool isRecording() const noexcept override { return recording; }
    void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR,
                const float* dry, const float* backingL, const float* backingR, int count) noexcept override
    {
        const float* in[7] = { mixL, mixR, voiceL, voiceR, dry, backingL, backingR };
        if (mixR == nullptr)
            mixRightMissing = true;
        for (int s = 0; s < 7; ++s)
            if (in[s] != nullptr)
                streams[s].insert (streams[s].end(), in[s], in[s] + count);
        ++chunks;
    }
};

// Writes music into the processor's music ring from a thread of its own, in packets,
// in step with the blocks a test runs: `advance` says how many device samples are
// about to be processed and waits until the producer has written the source frames
// due by then (at `speed` times the real pace).
class MusicProducer
{
public:
    MusicProducer (CalvaneAudioProcessor& processor, double sourceRate, int packetFrames, Signal left, Signal right = {})
        : p (processor), rate (sourceRate), packet (packetFrames), l (std::move (left)), r (right ? std::move (right) : l),
          worker ([this] { loop(); })
    {
    }

    ~MusicProducer()
    {
        quit.store (true);
        worker.join();
    }

    void advance (int deviceSamples, double deviceRate)
    {
        dueFrames += deviceSamples * rate / deviceRate * speed;
        due.store ((long long) dueFrames, std::memory_order_release);
        while (written.load (std::memory_order_acquire) + packet <= due.load())
            std::this_thread::yield();
    }

    // Writes frames at once, beyond what is due.
    void burst (int frames)
    {
        burstFrames.store (frames, std::memory_order_release);
        while (burstFrames.load (std::memory_order_acquire) > 0)
            std::this_thread::yield();
    }

    double speed = 1.0;                 // 1.005: the producer runs 0.5 % fast
    std::atomic<bool> stalled { false }; // while set, the packets due are lost, not written

private:
    void loop()
    {
        std::vector<float> left ((size_t) packet), right ((size_t) packet);
        while (! quit.load())
        {
            const int extra = burstFrames.load (std::memory_order_acquire);
            const bool due = written.load() + packet <= this->due.load (std::memory_order_acquire);
            if (! due && extra <= 0)
            {
                std::this_thread::yield();
                continue;
            }
            const int frames = due ? packet : std::min (extra, packet);
            for (int i = 0; i < frames; ++i)
            {
                left[(size_t) i] = l (clock + i);
                right[(size_t) i] = r (clock + i);
            }
            clock += frames;
            if (! stalled.load())
                p.writeMusicSamples (left.data(), right.data(), frames, rate);
            if (due)
                written.fetch_add (frames, std::memory_order_release);
            else
                burstFrames.fetch_sub (frames, std::memory_order_release);
        }
    }

    CalvaneAudioProcessor& p;
    const double rate;
    const int packet;
    Signal l, r;
    long long clock = 0;
    double dueFrames = 0.0;
    std::atomic<long long> due { 0 }, written { 0 };
    std::atomic<int> burstFrames { 0 };
    std::atomic<bool> quit { false };
    std::thread worker;
};

struct RealtimeFixture : ::testing::Test
{
    std::unique_ptr<CalvaneAudioProcessor> p;
    double rate = 48000.0;
    int channels = 2;
    long long inputClock = 0;    // samples of input produced so far

    void SetUp() override
    {
        paths::settingsFile().deleteFile();
        p = std::make_unique<CalvaneAudioProcessor>();
    }

    void TearDown() override
    {
        if (p != nullptr)
            p->setRecorderFeed (nullptr);
        p.reset();
    }

    // Sets a parameter in its own units through the parameter object.
    void set (const char* id, float value)
    {
        auto* parameter = p->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plain (const char* id) { return p->parameters.getRawParameterValue (id)->load(); }

    // A voice chain that leaves the voice as it is: everything that colours or moves it off.
    void plainVoice()
    {
        for (auto [id, v] : { std::pair { paramid::tuneOn, 0.0f }, { paramid::reverbOn, 0.0f }, { paramid::echoOn, 0.0f },
                              { paramid::compAmount, 0.0f }, { paramid::gateRangeDb, 0.0f }, { paramid::deessAmount, 0.0f },
                              { paramid::harmonyOn, 0.0f }, { paramid::voiceFxMode, 0.0f } })
            set (id, v);
        for (int band = 0; band < 6; ++band)
            set (CalvaneAudioProcessor::eqParamId (band, "ON").toRawUTF8(), 0.0f);
    }

    // Chooses the bus layout (1 or 2 channels in and out) and prepares.
    void prepare (double sampleRate = 48000.0, int numChannels = 2, int blockSize = 512)
    {
        rate = sampleRate;
        channels = numChannels;
        const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (sampleRate, blockSize);
    }

    // Runs one block of n samples; the input channels come from the signals.
    juce::AudioBuffer<float> block (int n, const Signal& left, const Signal& right = {})
    {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left (inputClock + i));
            if (channels > 1)
                buffer.setSample (1, i, right ? right (inputClock + i) : left (inputClock + i));
        }
        inputClock += n;
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        return buffer;
    }

    // Runs blocks for a number of seconds; returns the output channels joined.
    std::vector<float> run (double seconds, int n, const Signal& left, const Signal& right = {},
                            std::vector<float>* rightOut = nullptr,
                            const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<float> out;
        const auto total = (long long) std::llround (seconds * rate);
        for (long long done = 0; done < total; done += n)
        {
            if (beforeBlock)
                beforeBlock (n);
            auto b = block (n, left, right);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
            if (rightOut != nullptr)
                rightOut->insert (rightOut->end(), b.getReadPointer (channels - 1), b.getReadPointer (channels - 1) + n);
        }
        return out;
    }

    // Drains what the score ring holds.
    std::vector<audiopath::ScoreEntry> takeScores()
    {
        std::vector<audiopath::ScoreEntry> out;
        p->getScoreRing().drain ([&] (const audiopath::ScoreEntry& e) { out.push_back (e); });
        return out;
    }

    std::vector<audiopath::PitchEntry> takePitches()
    {
        std::vector<audiopath::PitchEntry> out;
        p->getPitchRing().drain ([&] (const audiopath::PitchEntry& e) { out.push_back (e); });
        return out;
    }
};
} // namespace rtest
