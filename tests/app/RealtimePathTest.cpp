// The whole real-time path: an off-key sung melody at the microphone and a backing
// track from another thread come out with the voice on the notes of the key and the
// music at its volume.
#include "RealtimeFixture.h"
#include "dsp/ParameterTable.h"

#include <algorithm>

using namespace rtest;

namespace
{
constexpr double noteSeconds = 0.6;

// The melody in C major, each note sung 35 to 40 cents off.
const double sungNotes[] = { 60.40, 61.65, 64.38, 64.60, 67.36, 68.62, 67.35, 64.62 };
const int targetNotes[] = { 60, 62, 64, 65, 67, 69, 67, 65 };
constexpr int numNotes = (int) (sizeof (sungNotes) / sizeof (sungNotes[0]));

// A sung voice: harmonics falling off with their number, phase continuous across notes.
Signal offKeyMelody()
{
    auto phase = std::make_shared<double> (0.0);
    auto last = std::make_shared<long long> (-1);
    return [=] (long long k)
    {
        const int note = std::min ((int) ((double) k / 48000.0 / noteSeconds), numNotes - 1);
        const double hz = 440.0 * std::pow (2.0, (sungNotes[note] - 69.0) / 12.0);
        if (k != *last)
        {
            *phase += twoPi * hz / 48000.0;
            *last = k;
        }
        double y = 0.0;
        for (int h = 1; h <= 8; ++h)
            y += std::sin (h * *phase) / h;
        return 0.15f * (float) (y / 2.7);
    };
}

// Pitch of a frame by the normalised difference function (first dip under 0.15).
double framePitch (const float* x, int size, double rate)
{
    const int minLag = (int) (rate / 1000.0), maxLag = (int) (rate / 70.0);
    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
        for (int i = 0; i + lag < size; ++i)
        {
            const double diff = x[i] - x[i + lag];
            d[(size_t) lag] += diff * diff;
        }
    double running = 0.0;
    std::vector<double> normalised (d.size(), 1.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        running += d[(size_t) lag];
        normalised[(size_t) lag] = running > 0.0 ? d[(size_t) lag] * lag / running : 1.0;
    }
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (normalised[(size_t) lag] < 0.15 && normalised[(size_t) lag] <= normalised[(size_t) lag + 1])
        {
            const double a = normalised[(size_t) lag - 1], b = normalised[(size_t) lag], c = normalised[(size_t) lag + 1];
            const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
            return rate / (lag + shift);
        }
    }
    return 0.0;
}

double midiOf (double hz) { return 12.0 * std::log2 (hz / 440.0) + 69.0; }
}

using RealtimePath = RealtimeFixture;

TEST_F (RealtimePath, OffKeyMelodyComesOutOnTheScaleWithTheMusicAtItsLevel)
{
    for (auto [id, v] : { std::pair { paramid::key, 0.0f }, { paramid::scale, 0.0f }, { paramid::tuneOn, 1.0f }, { paramid::autotuneMode, 0.0f },
                          { paramid::autotuneAmount, 100.0f }, { paramid::retuneSpeed, 0.0f }, { paramid::humanize, 0.0f },
                          { paramid::flexTune, 0.0f }, { paramid::reverbOn, 0.0f }, { paramid::echoOn, 0.0f } })
        set (id, v);
    p->inputChannelMode.store (1);
    prepare (48000.0);
    RecordingFeed feed;
    p->setRecorderFeed (&feed);

    // A C major chord at 44.1 kHz; the music volume stays at its default of 80 %.
    ASSERT_EQ (plain (paramid::musicVolume), 80.0f);
    const auto chord = [] (long long k)
    {
        const double t = (double) k / 44100.0;
        return (float) (0.1 * (std::sin (twoPi * 261.63 * t) + std::sin (twoPi * 329.63 * t) + std::sin (twoPi * 392.0 * t)));
    };
    MusicProducer producer (*p, 44100.0, 441, chord);

    const auto voice = offKeyMelody();
    std::vector<float> device;
    const auto total = (long long) (numNotes * noteSeconds * rate);
    for (long long done = 0; done < total; done += 256)
    {
        producer.advance (256, rate);
        auto b = block (256, voice);
        device.insert (device.end(), b.getReadPointer (0), b.getReadPointer (0) + 256);
    }

    // The processed voice holds each note on the scale, within 10 cents.
    const auto& processed = feed.streams[2];
    for (int note = 0; note < numNotes; ++note)
    {
        std::vector<double> pitches;
        for (double at = 0.3; at < 0.55; at += 0.02)
        {
            const auto start = (size_t) ((note * noteSeconds + at) * rate);
            ASSERT_LT (start + 2048, processed.size());
            const double hz = framePitch (processed.data() + start, 2048, rate);
            if (hz > 0.0)
                pitches.push_back (midiOf (hz));
        }
        ASSERT_GT (pitches.size(), 8u) << "note " << note;
        std::nth_element (pitches.begin(), pitches.begin() + (long) pitches.size() / 2, pitches.end());
        const double median = pitches[pitches.size() / 2];
        EXPECT_NEAR (median, targetNotes[note], 0.1) << "note " << note << " sung at " << sungNotes[note];
    }

    // The score ring saw the sung notes and their corrections.
    const auto scores = takeScores();
    int checked = 0;
    for (size_t j = 0; j < scores.size(); ++j)
    {
        const double t = (double) j * 256.0 / rate;
        const int note = (int) (t / noteSeconds);
        const double into = t - note * noteSeconds;
        if (note >= numNotes || into < 0.3 || into > 0.55 || scores[j].sungNote <= 0.0f)
            continue;
        EXPECT_NEAR (scores[j].sungNote, sungNotes[note], 0.1) << j;
        EXPECT_NEAR (scores[j].correctedNote, targetNotes[note], 0.1) << j;
        ++checked;
    }
    EXPECT_GT (checked, numNotes * 30);

    // The music reaches the recorder's backing stem at 80 % of its level.
    const auto& backing = feed.streams[5];
    const double chordRms = 0.1 * std::sqrt (1.5);
    EXPECT_NEAR (rmsOf (backing.data() + backing.size() - 96000, 96000), 0.8 * chordRms, 0.05 * 0.8 * chordRms);

    // The device hears both, within the limiter's ceiling and at the monitor level.
    EXPECT_LE (peakOf (device.data(), (int) device.size()), 0.8912509f);
    EXPECT_NEAR (toneAmplitude (device.data() + device.size() - 96000, 96000, 329.63, rate), 0.1 * 0.8 * 0.8, 0.01);
}
