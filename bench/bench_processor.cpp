// Speed of the processor's whole block callback: a sung voice at the microphone with
// the voice chain fully on (pitch correction, harmony, dynamics, EQ, de-esser, echo,
// both reverbs), and a 44.1 kHz backing track arriving through the music ring and
// going through the whole music chain (transposer engaged, vocal reducer, song
// leveller, speaker enhancer, music EQ, vocal space), at 48 kHz in 256-sample blocks.
// The second case adds speaker mode, which runs the feedback suppressor on the voice;
// the third leaves the music untransposed, to show what the rest of the path costs.
// "Processor/FirstStart" runs a fresh processor exactly as the program first starts
// it: every parameter at its default, voice and music, 48 kHz, 256-sample blocks.
#include "Bench.h"
#include "BenchHome.h"
#include "BenchSignals.h"

#include "app/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// 60 s of audio; ZORVA_BENCH_SECONDS=<s> runs a shorter stretch (for a profiler,
// which runs the program many times slower).
double caseSeconds()
{
    const char* const given = std::getenv ("ZORVA_BENCH_SECONDS");
    const double s = given != nullptr ? std::atof (given) : 0.0;
    return s >= 1.0 && s <= 600.0 ? s : 60.0;
}
constexpr int blockSize = 256;
constexpr double musicRate = 44100.0;
constexpr int musicPacket = 441;

// A backing track: a chord progression panned across the stereo field, a bass and
// noise bursts for drums, at the music source's own rate.
void backingTrack (std::vector<float>& left, std::vector<float>& right)
{
    constexpr double twoPi = 6.283185307179586;
    static const int chords[4][3] = { { 57, 61, 64 }, { 62, 66, 69 }, { 64, 68, 71 }, { 61, 64, 69 } };
    static const int bassNotes[4] = { 45, 50, 52, 49 };
    const auto count = (std::size_t) (musicRate * (caseSeconds() + 1.0));
    left.assign (count, 0.0f);
    right.assign (count, 0.0f);
    std::uint32_t noise = 987654321u;
    for (std::size_t k = 0; k < count; ++k)
    {
        const double t = (double) k / musicRate;
        const int bar = (int) (t / 2.0) % 4;
        const double intoBeat = std::fmod (t, 0.5);
        double l = 0.0, r = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            const double hz = 440.0 * std::pow (2.0, (chords[bar][v] - 69) / 12.0);
            const double tone = std::sin (twoPi * hz * t) + 0.3 * std::sin (twoPi * 2.0 * hz * t);
            l += tone * (0.75 - 0.25 * v);
            r += tone * (0.25 + 0.25 * v);
        }
        const double bass = std::sin (twoPi * 440.0 * std::pow (2.0, (bassNotes[bar] - 69) / 12.0) * t)
                          * std::exp (-4.0 * intoBeat);
        noise = noise * 1664525u + 1013904223u;
        const double drums = ((double) (noise >> 8) / 16777216.0 - 0.5) * 0.6 * std::exp (-60.0 * intoBeat);
        left[k] = (float) (0.06 * l + 0.2 * bass + drums);
        right[k] = (float) (0.06 * r + 0.2 * bass + drums);
    }
}

enum class Settings { allOn, firstStart };

bench::Result runProcessor (double sampleRate, bool speakerMode, bool transpose, Settings settings = Settings::allOn)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const bench::ScratchHome home;
    auto processor = std::make_unique<CalvaneAudioProcessor>();
    auto& p = *processor;

    auto set = [&] (const char* id, float value)
    {
        if (auto* parameter = p.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    // The first start changes nothing: a fresh processor holds the first-start values.
    if (settings == Settings::allOn)
    {
        // Voice chain: everything on.
        set ("TUNE_ON", 1.0f);
        set ("AUTOTUNE_AMOUNT", 80.0f);
        set ("HARMONY_ON", 1.0f);
        set ("REVERB_ON", 1.0f);
        set ("ECHO_ON", 1.0f);
        set ("SPEAKER_MODE", speakerMode ? 1.0f : 0.0f);
        // Music chain: everything on, the transposer engaged.
        set ("MUSIC_TRANSPOSE", transpose ? 2.0f : 0.0f);
        set ("MUSIC_VOX_ON", 1.0f);
        set ("MUSIC_LEVEL_ON", 1.0f);
        set ("MUSIC_SPK_ON", 1.0f);
        set ("MUSIC_EQ_ON", 1.0f);
        set ("MUSIC_SPACE_ON", 1.0f);
        for (int b = 0; b < 8; ++b)
            set (CalvaneAudioProcessor::musicEqParamId (b, "GAIN").toRawUTF8(), (b % 2 == 0) ? 3.0f : -2.0f);
    }

    p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    const auto voice = bench::sungVoice (sampleRate, caseSeconds());
    std::vector<float> musicLeft, musicRight;
    backingTrack (musicLeft, musicRight);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // ZORVA_BENCH_OUTPUT=<file> keeps what the processor gave (left and right
    // interleaved, raw floats) for comparing two builds; it is written after the run.
    const char* const outputFile = std::getenv ("ZORVA_BENCH_OUTPUT");
    std::vector<float> output;
    if (outputFile != nullptr)
        output.reserve (2 * voice.size());
    std::size_t musicWritten = 0;
    double musicDue = 0.0;
    const auto whole = voice.size() / blockSize * blockSize;

    auto result = bench::runBlocks (whole, sampleRate, blockSize, [&] (std::size_t start, int, std::size_t)
    {
        // The music source delivers its packets as they fall due.
        musicDue += blockSize * musicRate / sampleRate;
        while ((double) musicWritten + musicPacket <= musicDue + 2.0 * musicPacket
               && musicWritten + musicPacket <= musicLeft.size())
        {
            p.writeMusicSamples (musicLeft.data() + musicWritten, musicRight.data() + musicWritten, musicPacket, musicRate);
            musicWritten += musicPacket;
        }

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + start, blockSize);
        p.processBlock (buffer, midi);
        if (outputFile != nullptr)
            for (int i = 0; i < blockSize; ++i)
            {
                output.push_back (buffer.getSample (0, i));
                output.push_back (buffer.getSample (1, i));
            }
    });

    if (outputFile != nullptr)
        if (auto* file = std::fopen (outputFile, "wb"))
        {
            std::fwrite (output.data(), sizeof (float), output.size(), file);
            std::fclose (file);
        }
    processor.reset();
    return result;
}
} // namespace

ZORVA_BENCH ("Processor", { 48000.0 }, [] (double rate) { return runProcessor (rate, false, true); });
ZORVA_BENCH ("Processor/SpeakerMode", { 48000.0 }, [] (double rate) { return runProcessor (rate, true, true); });
ZORVA_BENCH ("Processor/Untransposed", { 48000.0 }, [] (double rate) { return runProcessor (rate, false, false); });
ZORVA_BENCH ("Processor/FirstStart", { 48000.0 }, [] (double rate)
             { return runProcessor (rate, false, false, Settings::firstStart); });
