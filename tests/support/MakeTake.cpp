#include "support/MakeTake.h"
#include "support/SungLine.h"
#include "support/PatientFeed.h"
#include "app/PluginProcessor.h"
#include "../../bench/BenchSongs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double deviceRate = 48000.0, musicRate = 44100.0;
constexpr int blockSize = 256, musicPacket = 441;
constexpr double twoPi = 6.283185307179586;

// The sung line: a phrase in C major at 100 beats a minute, a beat 0.6 s, sung twice with
// a different ending (8 s), with breaths between its parts.
const std::vector<zorvatest::SungNote>& sungLineNotes()
{
    static const std::vector<zorvatest::SungNote> notes = {
        { 60, 0.6 }, { 62, 0.6 }, { 64, 0.6 }, { 65, 0.3 }, { 64, 0.3 }, { 62, 0.9 }, { 0, 0.3 },
        { 67, 0.6 }, { 65, 0.6 }, { 64, 1.2 }, { 0, 0.6 },
        { 60, 0.6 }, { 64, 0.6 }, { 67, 0.6 }, { 69, 0.3 }, { 67, 0.3 }, { 65, 0.6 }, { 64, 0.6 }, { 0, 0.1 },
    };
    return notes;
}

// A small pseudo-random generator: the same backing for the same song every time.
struct Noise
{
    explicit Noise (unsigned seed) : state (seed * 2654435761u + 1u) {}
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
    unsigned state;
};

double hz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// A beat pad under a song in a major key: a kick on every beat, a noisy hat between the
// beats (its noise never repeats, so two takes of the song line up by their music
// alone), and a soft chord a bar each, I V vi IV, an octave below the voice. Stereo at
// `rate`, `seconds` long.
void beatPad (int key, double bpm, double seconds, double rate, std::vector<float>& left, std::vector<float>& right)
{
    const auto frames = (size_t) std::ceil (seconds * rate);
    left.assign (frames, 0.0f);
    right.assign (frames, 0.0f);
    const double beat = 60.0 / bpm;
    const int progression[4][3] = { { 0, 4, 7 }, { 7, 11, 14 }, { 9, 12, 16 }, { 5, 9, 12 } };
    Noise noise (17u + (unsigned) key);
    double kickPhase = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double inBeat = std::fmod (t, beat);
        // Kick: a falling sine that dies away in 150 ms.
        const double kickHz = 50.0 + 70.0 * std::exp (-inBeat * 30.0);
        kickPhase += twoPi * kickHz / rate;
        const float kick = (float) (0.45 * std::exp (-inBeat / 0.05) * std::sin (kickPhase));
        // Hat: a burst of noise half a beat later.
        const double hatAt = inBeat - beat * 0.5;
        const float hiss = noise.next();
        const float hat = hatAt >= 0.0 ? (float) (0.12 * std::exp (-hatAt / 0.02)) * hiss : 0.0f;
        // Pad: three soft notes of the bar's chord that swell in and out with the bar.
        const int bar = (int) (t / (4.0 * beat));
        const double inBar = std::fmod (t, 4.0 * beat) / (4.0 * beat);
        const double swell = std::sin (juce::MathConstants<double>::pi * inBar);
        double pad = 0.0;
        for (int n : progression[bar % 4])
        {
            const double f = hz (48 + key + n);
            pad += std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 0.5);
        }
        pad *= 0.05 * swell;
        left[i] = kick + 0.7f * hat + (float) pad;
        right[i] = kick + hat + (float) (pad * 0.9);
    }
}

// Mono WAV files in and out (the voice goes through a file like a microphone recording would).
bool writeMonoWav (const juce::File& file, const std::vector<float>& x, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* channels[] = { x.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) x.size());
}

} // namespace

juce::String maketake::festivalMissing()
{
    return benchsongs::renderersMissing();
}

juce::File maketake::makeTake (const juce::File& recordings, const Request& request, juce::String& error)
{
    benchsongs::TempFolder scratch;
    if (scratch.folder == juce::File())
    {
        error = "no private temporary folder";
        return {};
    }

    // The voice, written to a WAV file and read back from it as the microphone.
    int key = 0;
    double bpm = 100.0;
    juce::File voiceFile;
    if (request.song == Song::festival)
    {
        if (const auto missing = festivalMissing(); missing.isNotEmpty())
        {
            error = missing;
            return {};
        }
        const auto& [songFile, songKey] = benchsongs::songList[0];
        benchsongs::Song song;
        double rate = 0.0;
        const auto sung = benchsongs::singAtRate (songFile, scratch.folder, deviceRate, song, rate, &voiceFile);
        if (sung.empty() || rate != deviceRate)
        {
            error = juce::String ("festival could not sing ") + songFile;
            return {};
        }
        key = songKey;
        bpm = song.bpm;
    }
    else
    {
        voiceFile = scratch.folder.getChildFile ("voice.wav");
        if (! writeMonoWav (voiceFile, zorvatest::sungLine (sungLineNotes(), deviceRate), deviceRate))
        {
            error = "cannot write " + voiceFile.getFullPathName();
            return {};
        }
    }
    double voiceRate = 0.0;
    auto voice = benchsongs::readMono (voiceFile, voiceRate);
    if (voice.empty() || voiceRate != deviceRate)
    {
        error = "cannot read " + voiceFile.getFullPathName();
        return {};
    }

    // festival sings at full scale; a singer's microphone peaks lower.
    const float peak = voice.empty() ? 0.0f : std::abs (*std::max_element (voice.begin(), voice.end(), [] (float a, float b)
    {
        return std::abs (a) < std::abs (b);
    }));
    if (peak > 0.5f)
        for (auto& v : voice)
            v *= 0.5f / peak;

    const double songSeconds = request.seconds > 0.0 ? request.seconds : (double) voice.size() / deviceRate;
    const double offset = std::max (0.0, request.offset);
    std::vector<float> musicLeft, musicRight;
    beatPad (key, bpm, songSeconds, musicRate, musicLeft, musicRight);

    // The processor as the program runs it, stereo in and out, without a sound card.
    CalvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused a stereo layout";
        return {};
    }
    processor.prepareToPlay (deviceRate, blockSize);
    zorvatest::PatientFeed feed (processor.getSessionRecorder());
    processor.setRecorderFeed (&feed);

    if (! processor.startRecording (error, recordings, request.mask))
    {
        processor.setRecorderFeed (nullptr);
        return {};
    }
    const auto take = processor.getSessionRecorder().getCurrentTakeFolder();

    const auto voiceStart = (long long) std::llround (offset * deviceRate);
    const auto musicStart = (long long) std::llround (offset * musicRate);
    const auto songFrames = (long long) std::llround (songSeconds * deviceRate);
    const auto total = voiceStart + songFrames;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> packetLeft (musicPacket), packetRight (musicPacket);
    long long musicWritten = 0;
    for (long long done = 0; done < total && ! feed.failed; done += blockSize)
    {
        // The music that a player would have delivered by the end of this block, in packets.
        const auto musicDue = (long long) ((double) (done + blockSize) * musicRate / deviceRate);
        while (musicWritten + musicPacket <= musicDue)
        {
            for (int k = 0; k < musicPacket; ++k)
            {
                const auto at = musicWritten + k - musicStart;
                const bool inSong = at >= 0 && at < (long long) musicLeft.size();
                packetLeft[(size_t) k] = inSong ? musicLeft[(size_t) at] : 0.0f;
                packetRight[(size_t) k] = inSong ? musicRight[(size_t) at] : 0.0f;
            }
            processor.writeMusicSamples (packetLeft.data(), packetRight.data(), musicPacket, musicRate);
            musicWritten += musicPacket;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = done + i - voiceStart;
            const float v = at >= 0 && at < (long long) voice.size() && at < songFrames ? voice[(size_t) at] : 0.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        processor.processBlock (buffer, midi);
    }
    processor.getSessionRecorder().stop();
    processor.getSessionRecorder().waitUntilWritten();
    processor.setRecorderFeed (nullptr);
    processor.releaseResources();

    if (feed.failed)
    {
        const auto why = processor.getSessionRecorder().getWriteError();
        error = why.isNotEmpty() ? why : "the recorder did not take every block";
        return {};
    }
    if (! take.getChildFile ("Mix.wav").existsAsFile())
    {
        error = "no take was written into " + recordings.getFullPathName();
        return {};
    }
    return take;
}
