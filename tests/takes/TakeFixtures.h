#pragma once
// Take folders written by the tests: synthetic WAV stems and "recording.json".
#include <gtest/gtest.h>
#include "support/JsonKeys.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <memory>
#include <random>
#include <vector>

extern "C" char** environ;

namespace taketest
{
constexpr double twoPi = 6.283185307179586;

// Sample value of channel ch at frame i.
using Wave = std::function<float (int ch, long long i)>;

inline Wave sineWave (double hz, double amplitude, double rate, double phase = 0.0)
{
    return [=] (int, long long i) { return (float) (amplitude * std::sin (twoPi * hz * (double) i / rate + phase)); };
}

inline Wave silentWave()
{
    return [] (int, long long) { return 0.0f; };
}

inline bool writeWav (const juce::File& file, double rate, int channels, long long frames, const Wave& wave, int bits = 32)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> block (channels, 8192);
    for (long long p = 0; p < frames; p += 8192)
    {
        const int n = (int) std::min<long long> (8192, frames - p);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, wave (ch, p + i));
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

// All channels of a WAV file; empty when it cannot be read.
inline std::vector<std::vector<float>> readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    auto in = file.createInputStream();
    if (in == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&all, 0, (int) reader->lengthInSamples, 0, true, true);
    std::vector<std::vector<float>> channels;
    for (int ch = 0; ch < all.getNumChannels(); ++ch)
        channels.emplace_back (all.getReadPointer (ch), all.getReadPointer (ch) + all.getNumSamples());
    return channels;
}

// A helper process: the test program started again with ZORVA_TAKE_HELPER set to
// "mode|folder", running only the named test (which skips itself otherwise).
constexpr const char* helperVariable = "ZORVA_TAKE_HELPER";

inline pid_t startHelper (const char* test, const juce::String& mode, const juce::File& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (! juce::String (*e).startsWith (juce::String (helperVariable) + "="))
            env.emplace_back (*e);
    env.push_back ((juce::String (helperVariable) + "=" + mode + "|" + folder.getFullPathName()).toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string exe = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName().toStdString();
    std::string filter = std::string ("--gtest_filter=") + test;
    char* argv[] = { exe.data(), filter.data(), nullptr };
    pid_t pid = -1;
    if (posix_spawn (&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

using zorvatest::keysOf;

// A backing that does not repeat: a melody of random notes every 250 ms over a
// quiet noise bed, the same for a given seed.
inline std::vector<float> song (double seconds, double rate, unsigned seed = 7)
{
    std::minstd_rand random (seed);
    const auto n = (size_t) std::llround (seconds * rate);
    std::vector<float> x (n);
    const auto noteLength = (size_t) (0.25 * rate);
    double hz = 220.0, phase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i % noteLength == 0)
            hz = 110.0 * std::pow (2.0, (double) (random() % 36) / 12.0);
        phase += twoPi * hz / rate;
        const double noise = 2.0 * (double) random() / (double) std::minstd_rand::max() - 1.0;
        x[i] = (float) (0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.05 * noise);
    }
    return x;
}

// `seconds` of `music` as a capture that runs `speed` times as fast as the file over its
// first `driftSeconds` and then holds (linear interpolation). Sample i of the capture is
// the music at source position musicAt (i).
struct DriftedCapture
{
    double speed = 1.0, driftFrames = 0.0;
    double musicAt (double i) const { return i < driftFrames ? i * speed : driftFrames * speed + (i - driftFrames); }
    // The capture sample where the music reaches source position p.
    double captureAt (double p) const { return p < driftFrames * speed ? p / speed : p - driftFrames * speed + driftFrames; }

    std::vector<float> of (const std::vector<float>& music, double seconds, double rate) const
    {
        std::vector<float> x ((size_t) std::llround (seconds * rate));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double p = musicAt ((double) i);
            const auto k = (size_t) p;
            const double f = p - (double) k;
            x[i] = k + 1 < music.size() ? (float) ((1.0 - f) * music[k] + f * music[k + 1]) : 0.0f;
        }
        return x;
    }
};

// The largest magnitude of a signal.
inline float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (auto v : x)
        p = std::max (p, std::abs (v));
    return p;
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}
// Limits this process's address space to what it uses now plus `roomMb` megabytes, so that
// a large allocation fails as it would on a machine short of memory. For helper processes.
inline bool limitAddressSpace (long roomMb)
{
    long sizeKb = 0;
    juce::StringArray status;
    juce::File ("/proc/self/status").readLines (status);
    for (const auto& line : status)
        if (line.startsWith ("VmSize:"))
            sizeKb = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    const rlimit limit { (rlim_t) (sizeKb + roomMb * 1024) * 1024, RLIM_INFINITY };
    return sizeKb > 0 && setrlimit (RLIMIT_AS, &limit) == 0;
}
}
