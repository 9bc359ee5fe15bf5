// What the offline render's benches share (BenchRender.h).
#include "BenchRender.h"
#include "takes/render/RenderWorkers.h"

double bench::medianOf (std::vector<double> v)
{
    // The vector is a copy because nth_element reorders it. An even count gives the upper of the
    // two middle values, not their mean: 1, 2, 3, 4 gives index 2, so 3.
    if (v.empty())
        return std::nan ("");
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
    return v[v.size() / 2];
}

double bench::percentile (std::vector<double> v, double share)
{
    if (v.empty())
        return std::nan ("");
    // A share of 0.75 over 8 values picks index 6. A share of 1 would give index 8, one past the
    // end, hence the clamp to 7.
    const auto at = std::min (v.size() - 1, (size_t) (share * (double) v.size()));
    std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) at, v.end());
    return v[at];
}

void bench::writeSungVoice (const juce::File& file, double rate, double seconds)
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
            // Steps of 7 modulo 15 visit 15 pitches from 52 to 66 before repeating: 52, 59, 66, 58
            // and so on.
            const double midi = 52.0 + (double) ((note * 7) % 15);
            // Summing the phase sample by sample, through breaths too, keeps it continuous across
            // blocks and when the pitch changes.
            phase += 6.283185307179586 * 440.0 * std::pow (2.0, (midi - 69.0) / 12.0) / rate;
            const bool breathing = k % noteLength < breath;
            out[i] = breathing ? 0.0f : (float) (0.2 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) + 0.05 * std::sin (3.0 * phase));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

int bench::allWorkers()
{
    renderworkers::setCountOverride (0);
    return renderworkers::count();
}
