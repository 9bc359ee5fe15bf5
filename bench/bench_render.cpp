// Offline render of a take's dry voice.
//
// The pitch analysis cache on one core: loadOrAnalyse on a warm cache of a 5- and a
// 60-minute dry voice. Every call digests the whole dry file (MD5) and reads both cache
// files; the analysis itself is paid once, before the timing.
#include "Bench.h"
#include "takes/render/PitchCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
struct PitchCacheFolder
{
    juce::File folder = juce::File::createTempFile ("zorva-bench-pitchcache");
    PitchCacheFolder() { folder.createDirectory(); }
    ~PitchCacheFolder() { folder.deleteRecursively(); }
};

// A mono 32-bit float dry voice of `seconds`, as the recorder writes it: a tone with a
// few harmonics that changes note every 0.5 s, with a 0.1 s breath before each.
void writeSungVoice (const juce::File& file, double rate, double seconds)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const auto total = (long long) (seconds * rate);
    const auto noteLength = (long long) (0.5 * rate), breath = (long long) (0.1 * rate);
    juce::AudioBuffer<float> block (1, 65536);
    double phase = 0.0;
    for (long long p = 0; p < total; p += 65536)
    {
        const int n = (int) std::min<long long> (65536, total - p);
        auto* out = block.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            const long long k = p + i;
            const long long note = k / noteLength;
            const double midi = 52.0 + (double) ((note * 7) % 15);
            phase += 6.283185307179586 * 440.0 * std::pow (2.0, (midi - 69.0) / 12.0) / rate;
            const bool breathing = k % noteLength < breath;
            out[i] = breathing ? 0.0f : (float) (0.2 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

bench::Result warmPitchCache (double rate, double minutes)
{
    PitchCacheFolder scratch;
    const auto take = scratch.folder.getChildFile ("take");
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    writeSungVoice (dry, rate, minutes * 60.0);

    juce::String error;
    int analyses = 0;
    const auto countAnalyses = [&analyses] { ++analyses; return false; };
    const auto first = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses);

    constexpr int calls = 3;
    analyses = 0;
    size_t notes = 0;
    bench::Result r;
    r.audioSeconds = minutes * 60.0 * calls;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            notes = pitchanalysis::loadOrAnalyse (take, dry, error, countAnalyses).notes.size();
    });
    char line[256];
    std::snprintf (line, sizeof line, "%.0f ms a call; dry file %.0f MB, %zu frames, %zu notes%s%s",
                   r.wallSeconds / calls * 1000.0, (double) dry.getSize() / 1.0e6, first.frames.size(), notes,
                   analyses > 0 ? "; ANALYSED AGAIN: the cache was not used" : "",
                   error.isNotEmpty() ? (" ; error: " + error).toRawUTF8() : "");
    r.note = line;
    return r;
}
} // namespace

ZORVA_BENCH ("PitchCacheWarm5min", { 48000.0 }, [] (double rate) { return warmPitchCache (rate, 5.0); });
ZORVA_BENCH ("PitchCacheWarm60min", { 48000.0 }, [] (double rate) { return warmPitchCache (rate, 60.0); });
