// Pitch analysis of a dry voice: the description of one note from its frames, the cutting
// of voiced stretches into notes, and the frame-by-frame analysis of made-up voices.
#include "support/SungLine.h"
#include "takes/render/PitchAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pitchanalysis;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double midiOf (double hz)
{
    return 12.0 * std::log2 (hz / 440.0) + 69.0;
}

float hzOf (double midi)
{
    return (float) (440.0 * std::pow (2.0, (midi - 69.0) / 12.0));
}

Frame voicedFrame (double midi, float levelDb = -20.0f, float clarity = 0.9f)
{
    return { hzOf (midi), clarity, levelDb };
}

Frame unvoicedFrame (float levelDb = -20.0f)
{
    return { 0.0f, 0.0f, levelDb };
}

void append (std::vector<Frame>& frames, int count, const Frame& f)
{
    frames.insert (frames.end(), (size_t) count, f);
}

// Frames whose pitch swings around `midi` by `cents` at `hz` (frame k at k × 2.5 ms).
std::vector<Frame> wobble (int count, double midi, double hz, double cents)
{
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back (voicedFrame (midi + cents / 100.0 * std::sin (twoPi * hz * k * frameSeconds)));
    return frames;
}
} // namespace

// ---------------------------------------------------------------------------------------
// describeNote

TEST (PitchAnalysisDescribe, FrameIndicesAreClampedToTheFrames)
{
    struct Case
    {
        int frameCount, first, last;
        double start, end;
        int id;
    };
    const Case cases[] = {
        { 0, 3, 9, 0.0, 0.0025, 0 },          // no frames: the defaults at frame 0
        { 1, 0, 5, 0.0, 0.0025, 0 },          // one frame: top is 0
        { 10, -5, 3, 0.0, 0.01, 0 },          // a negative first becomes 0
        { 9, 20, 30, 0.02, 0.0225, 20 },      // both beyond the end: the last frame alone
        { 10, 6, 2, 0.015, 0.0175, 15 },      // last before first: one frame
        { 1000, 400, 799, 1.0, 2.0, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frameCount << " frames, " << c.first << " … " << c.last);
        std::vector<Frame> frames ((size_t) c.frameCount, voicedFrame (60.0));
        const auto note = describeNote (frames, c.first, c.last, 0.0);
        EXPECT_DOUBLE_EQ (note.start, c.start);
        EXPECT_DOUBLE_EQ (note.end, c.end);
        EXPECT_EQ (note.id, c.id);
        if (c.frameCount == 0)
        {
            EXPECT_EQ (note.levelDb, -120.0f);
            EXPECT_EQ (note.centerMidi, 0.0f);
        }
        else
        {
            EXPECT_NEAR (note.centerMidi, 60.0f, 1e-4);
            EXPECT_NEAR (note.levelDb, -20.0f, 1e-4);
        }
    }
}

TEST (PitchAnalysisDescribe, CentreIsTheMedianWeightedByClarityAndAmplitude)
{
    // Twelve quiet frames at 60.0 weigh less than eight loud ones at 60.4: a plain median
    // would say 60.0.
    std::vector<Frame> frames;
    append (frames, 12, voicedFrame (60.0, -40.0f));
    append (frames, 8, voicedFrame (60.4, -20.0f));
    EXPECT_NEAR (describeNote (frames, 0, 19, 0.0).centerMidi, 60.4f, 1e-4);

    // The same with unclear loud frames: clarity 0.05 against 0.9 turns it back.
    frames.clear();
    append (frames, 12, voicedFrame (60.0, -40.0f, 0.9f));
    append (frames, 8, voicedFrame (60.4, -20.0f, 0.05f));
    EXPECT_NEAR (describeNote (frames, 0, 19, 0.0).centerMidi, 60.0f, 1e-4);

    // Unvoiced frames inside the note do not count; a note with no voiced frame has centre 0.
    frames.clear();
    append (frames, 5, unvoicedFrame());
    append (frames, 5, voicedFrame (62.0));
    EXPECT_NEAR (describeNote (frames, 0, 9, 0.0).centerMidi, 62.0f, 1e-4);
    EXPECT_EQ (describeNote (frames, 0, 4, 0.0).centerMidi, 0.0f);
}

TEST (PitchAnalysisDescribe, VibratoRateAndDepthFromTheStableFrames)
{
    struct Case
    {
        double hz, cents;
        float expectHz, hzTolerance;
        float expectCents, centsTolerance;
    };
    const Case cases[] = {
        { 5.5, 30.0, 5.5f, 0.5f, 30.0f, 5.0f },
        { 6.0, 40.0, 6.0f, 0.5f, 40.0f, 6.0f },
        { 10.0, 30.0, 0.0f, 0.0f, 30.0f, 10.0f },   // a tremble above 9 Hz: no rate, depth still told
        { 5.5, 7.0, 0.0f, 0.0f, 7.0f, 2.0f },       // under 8 cents: no rate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, " << c.cents << " cents");
        const auto frames = wobble (800, 64.0, c.hz, c.cents);
        const auto note = describeNote (frames, 0, 799, 0.0);
        EXPECT_NEAR (note.vibratoHz, c.expectHz, c.hzTolerance);
        EXPECT_NEAR (note.vibratoCents, c.expectCents, c.centsTolerance);
        EXPECT_NEAR (note.centerMidi, 64.0f, 0.05f);
    }
}

TEST (PitchAnalysisDescribe, DriftFollowsTheSlowPitchAndNeedsTenStableFrames)
{
    // A rise of 3 semitones per second, slow enough to stay stable.
    auto ramp = [] (int count, double perSecond)
    {
        std::vector<Frame> frames;
        for (int k = 0; k < count; ++k)
            frames.push_back (voicedFrame (60.0 + perSecond * k * frameSeconds));
        return frames;
    };
    const auto rising = describeNote (ramp (400, 3.0), 0, 399, 0.0);
    EXPECT_GT (rising.driftCents, 100.0f);
    EXPECT_LT (rising.driftCents, 300.0f);
    const auto falling = describeNote (ramp (400, -3.0), 0, 399, 0.0);
    EXPECT_NEAR (falling.driftCents, -rising.driftCents, 1.0f);

    // Nine stable frames: drift and vibrato stay 0 however the pitch moves; ten measure it.
    auto nine = wobble (9, 60.0, 40.0, 40.0);
    const auto short9 = describeNote (nine, 0, 8, 0.0);
    EXPECT_EQ (short9.driftCents, 0.0f);
    EXPECT_EQ (short9.vibratoCents, 0.0f);
    EXPECT_EQ (short9.vibratoHz, 0.0f);
    auto ten = wobble (10, 60.0, 40.0, 40.0);
    EXPECT_GT (describeNote (ten, 0, 9, 0.0).vibratoCents, 0.0f);
}

TEST (PitchAnalysisDescribe, LevelIsTheMeanPowerOfAllFrames)
{
    std::vector<Frame> frames;
    append (frames, 1, voicedFrame (60.0, -20.0f));
    append (frames, 1, unvoicedFrame (-120.0f));
    // (0.01 + 1e-12) / 2 → −23.01 dB; unvoiced frames count.
    EXPECT_NEAR (describeNote (frames, 0, 1, 0.0).levelDb, -23.0103f, 1e-3);
    EXPECT_NEAR (describeNote (frames, 1, 1, 0.0).levelDb, -116.9897f, 1e-3);
}

TEST (PitchAnalysisDescribe, LeadInTakesTheAudibleUnvoicedFramesBeforeTheNote)
{
    struct Case
    {
        const char* what;
        int noteStart;
        double previousNoteEnd;
        int quietFrame, voicedAt;   // −1: none
        int expectFrames;
    };
    const Case cases[] = {
        { "150 audible frames: at most 100 (0.25 s)", 150, 0.0, -1, -1, 100 },
        { "stops at the previous note's end", 150, 120 * frameSeconds, -1, -1, 30 },
        { "a frame at the previous note's end is taken", 150, 149 * frameSeconds, -1, -1, 1 },
        { "stops at a frame of -50 dB", 150, 0.0, 140, -1, 9 },
        { "stops at a voiced frame", 150, 0.0, -1, 145, 4 },
        { "runs down to frame 0", 20, 0.0, -1, -1, 20 },
        { "a note at frame 0 has none", 0, 0.0, -1, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Frame> frames;
        append (frames, c.noteStart, unvoicedFrame (-30.0f));
        append (frames, 40, voicedFrame (60.0));
        if (c.quietFrame >= 0)
            frames[(size_t) c.quietFrame].levelDb = -50.0f;
        if (c.voicedAt >= 0)
            frames[(size_t) c.voicedAt] = voicedFrame (60.0);
        const auto note = describeNote (frames, c.noteStart, c.noteStart + 39, c.previousNoteEnd);
        EXPECT_NEAR (note.leadIn, c.expectFrames * frameSeconds, 1e-9);
    }
}

// ---------------------------------------------------------------------------------------
// Segmentation of a pitch track into notes

namespace
{
// The smallest float frequency whose pitch lies at least `semitones` above 440 Hz (or, for
// a negative step, the largest at least that far below), so a step is exactly on its
// threshold despite the rounding of frequencies to floats.
float hzStepped (double semitones)
{
    float hz = hzOf (69.0 + semitones);
    if (semitones >= 0.0)
    {
        while (midiOf (hz) - 69.0 >= semitones)
            hz = std::nextafter (hz, 0.0f);
        while (midiOf (hz) - 69.0 < semitones)
            hz = std::nextafter (hz, 1e9f);
    }
    else
    {
        while (midiOf (hz) - 69.0 <= semitones)
            hz = std::nextafter (hz, 1e9f);
        while (midiOf (hz) - 69.0 > semitones)
            hz = std::nextafter (hz, 0.0f);
    }
    return hz;
}
} // namespace

TEST (PitchAnalysisNotes, UnvoicedGapsOfUpToFiveFramesAreBridged)
{
    struct Case
    {
        int gap;
        size_t expectNotes;
    };
    for (const auto& c : { Case { 5, 1 }, Case { 6, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.gap << " unvoiced frames");
        // Audible unvoiced frames around and inside the line (a consonant): no level dip.
        std::vector<Frame> frames;
        append (frames, 10, unvoicedFrame());
        append (frames, 40, voicedFrame (60.0));
        append (frames, c.gap, unvoicedFrame());
        append (frames, 40, voicedFrame (60.0));
        append (frames, 10, unvoicedFrame());
        const auto notes = notesFromFrames (frames);
        ASSERT_EQ (notes.size(), c.expectNotes);
        EXPECT_DOUBLE_EQ (notes.front().start, 10 * frameSeconds);
        EXPECT_DOUBLE_EQ (notes.back().end, (10 + 80 + c.gap) * frameSeconds);
        EXPECT_NEAR (notes.front().leadIn, 10 * frameSeconds, 1e-9);
        if (notes.size() == 2)
        {
            EXPECT_DOUBLE_EQ (notes[0].end, 50 * frameSeconds);
            EXPECT_DOUBLE_EQ (notes[1].start, (50 + c.gap) * frameSeconds);
            EXPECT_EQ (notes[1].id, (int) std::lround (notes[1].start * 1000.0));
            // The second note's consonant is the gap, back to the first note's end.
            EXPECT_NEAR (notes[1].leadIn, c.gap * frameSeconds, 1e-9);
        }
    }
}

TEST (PitchAnalysisNotes, StepsOfHalfASemitoneBetweenStablePartsSplit)
{
    struct Case
    {
        double step;
        bool split;
    };
    const Case cases[] = { { 0.5, true }, { 0.49, false }, { -0.5, true }, { -0.49, false }, { 2.0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "step " << c.step);
        // Two stable parts of 80 frames; between them, unvoiced frames and a glide of two
        // frames at 40 % and 60 % of the step (too short to be stable parts themselves).
        std::vector<Frame> frames;
        append (frames, 80, Frame { 440.0f, 0.9f, -20.0f });
        append (frames, 2, unvoicedFrame());
        append (frames, 1, voicedFrame (69.0 + 0.4 * c.step));
        append (frames, 1, voicedFrame (69.0 + 0.6 * c.step));
        append (frames, 2, unvoicedFrame());
        append (frames, 80, Frame { hzStepped (c.step), 0.9f, -20.0f });
        const auto notes = notesFromFrames (frames);
        ASSERT_EQ (notes.size(), c.split ? 2u : 1u);
        if (c.split)
        {
            // Cut at the first frame past the midpoint: the glide's second frame.
            EXPECT_DOUBLE_EQ (notes[0].end, 83 * frameSeconds);
            EXPECT_DOUBLE_EQ (notes[1].start, 83 * frameSeconds);
            EXPECT_NEAR (notes[0].centerMidi, 69.0f, 1e-3);
            EXPECT_NEAR (notes[1].centerMidi, 69.0f + (float) c.step, 1e-3);
        }
    }
}

TEST (PitchAnalysisNotes, LevelDipsOfNineDecibelsSplitOncePerSixteenFrames)
{
    struct Case
    {
        float depth;
        int secondDip;   // frame of a second dip as deep, −1 for none
        std::vector<int> expectStarts;
    };
    const Case cases[] = {
        { 9.0f, -1, { 0, 100 } },
        { 8.9f, -1, { 0 } },
        { 12.0f, 115, { 0, 100 } },       // 15 frames apart: one split
        { 12.0f, 116, { 0, 100, 116 } },  // 16 apart: two
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.depth << " dB, second dip at " << c.secondDip);
        std::vector<Frame> frames;
        append (frames, 200, voicedFrame (60.0, -20.0f));
        frames[100].levelDb = -20.0f - c.depth;
        if (c.secondDip >= 0)
            frames[(size_t) c.secondDip].levelDb = -20.0f - c.depth;
        const auto notes = notesFromFrames (frames);
        ASSERT_EQ (notes.size(), c.expectStarts.size());
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_DOUBLE_EQ (notes[i].start, c.expectStarts[i] * frameSeconds);
        EXPECT_DOUBLE_EQ (notes.back().end, 200 * frameSeconds);
    }
}

// ---------------------------------------------------------------------------------------
// analyse

namespace
{
std::vector<float> sine (double hz, double amplitude, double rate, double seconds)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (twoPi * hz * (double) i / rate));
    return x;
}

// A tone of a few harmonics whose pitch swings by `cents` at `wobbleHz`, made sample by
// sample from its running phase.
std::vector<float> wobblingTone (double midi, double wobbleHz, double cents, double rate, double seconds)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double hz = 440.0 * std::pow (2.0, (midi + cents / 100.0 * std::sin (twoPi * wobbleHz * t) - 69.0) / 12.0);
        phase += twoPi * hz / rate;
        x[i] = (float) (0.1 * (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase)));
    }
    return x;
}

// The plain means of `factor` consecutive samples.
std::vector<float> meansOf (const std::vector<float>& x, int factor)
{
    std::vector<float> y (x.size() / (size_t) factor);
    for (size_t i = 0; i < y.size(); ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < factor; ++j)
            sum += x[i * (size_t) factor + (size_t) j];
        y[i] = (float) (sum / factor);
    }
    return y;
}

Result analyseAll (const std::vector<float>& x, double rate)
{
    return analyse (x.data(), (int) x.size(), rate, {});
}

bool isEmpty (const Result& r)
{
    return r.sampleRate == 0.0 && r.frames.empty() && r.notes.empty();
}
} // namespace

TEST (PitchAnalysis, SineOf220HzIsOneNoteOnMidi57)
{
    const auto x = sine (220.0, 0.1, 48000.0, 1.0);   // −20 dBFS
    const auto r = analyseAll (x, 48000.0);
    EXPECT_EQ (r.sampleRate, 48000.0);
    ASSERT_EQ (r.frames.size(), 401u);
    int voiced = 0;
    for (size_t k = 0; k < r.frames.size(); ++k)
    {
        const auto& f = r.frames[k];
        if (f.hz <= 0.0f)
            continue;
        ++voiced;
        // Frames whose 2048-sample window (512 before the centre, 1536 after) lies inside the
        // tone are within 0.5 Hz; at the two ends the zeros outside pull by up to 2 Hz.
        const auto centre = (long) k * 120;
        const bool inside = centre - 512 >= 0 && centre + 1536 <= (long) x.size();
        EXPECT_NEAR (f.hz, 220.0f, inside ? 0.5f : 2.0f) << "frame " << k;
        if (inside)
        {
            EXPECT_GT (f.clarity, 0.99f) << "frame " << k;
        }
    }
    EXPECT_GE (voiced, 395);

    // The level is that of the 1024 samples from 512 before the frame's centre.
    double sum = 0.0;
    for (size_t i = 24000 - 512; i < 24000 + 512; ++i)
        sum += (double) x[i] * x[i];
    EXPECT_NEAR (r.frames[200].levelDb, 10.0 * std::log10 (sum / 1024.0 + 1e-12), 1e-4);

    ASSERT_EQ (r.notes.size(), 1u);
    EXPECT_NEAR (r.notes[0].centerMidi, 57.0f, 0.05f);
    EXPECT_NEAR (r.notes[0].driftCents, 0.0f, 2.0f);
    EXPECT_EQ (r.notes[0].vibratoHz, 0.0f);
}

TEST (PitchAnalysis, AWeakSubharmonicDoesNotPullThePitchAnOctaveDown)
{
    // 220 Hz with a component at 110 Hz: the true period is 110 Hz's, but while the 220 Hz
    // lag is nearly as periodic (within 0.05) the higher pitch is preferred.
    struct Case
    {
        double subAmplitude;
        float expectMidi;
    };
    for (const auto& c : { Case { 0.01, 57.0f }, Case { 0.06, 45.0f } })
    {
        SCOPED_TRACE (c.subAmplitude);
        auto x = sine (220.0, 0.1, 48000.0, 1.0);
        const auto sub = sine (110.0, c.subAmplitude, 48000.0, 1.0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += sub[i];
        const auto r = analyseAll (x, 48000.0);
        ASSERT_EQ (r.notes.size(), 1u);
        EXPECT_NEAR (r.notes[0].centerMidi, c.expectMidi, 0.05f);
    }
}

TEST (PitchAnalysis, InvalidInputGivesAnEmptyResult)
{
    const auto x = sine (220.0, 0.1, 8001.0, 0.5);
    EXPECT_TRUE (isEmpty (analyse (nullptr, 100, 48000.0, {})));
    EXPECT_TRUE (isEmpty (analyse (x.data(), 0, 48000.0, {})));
    EXPECT_TRUE (isEmpty (analyse (x.data(), -5, 48000.0, {})));
    for (double rate : { 8000.0, 0.0, -48000.0, std::nan (""), HUGE_VAL })
    {
        SCOPED_TRACE (rate);
        EXPECT_TRUE (isEmpty (analyse (x.data(), (int) x.size(), rate, {})));
    }

    // Just above 8 kHz the same samples are analysed.
    const auto r = analyseAll (x, 8001.0);
    EXPECT_EQ (r.sampleRate, 8001.0);
    EXPECT_EQ (r.frames.size(), (size_t) std::floor (x.size() / 8001.0 / frameSeconds) + 1);
    ASSERT_EQ (r.notes.size(), 1u);
    EXPECT_NEAR (r.notes[0].centerMidi, 57.0f, 0.05f);
}

TEST (PitchAnalysis, FramesCoverTheInputEvery2_5Ms)
{
    struct Case
    {
        int count;
        double rate;
        size_t frames;
    };
    const Case cases[] = {
        { 1, 48000.0, 1 },   // shorter than one hop: frame 0 alone
        { 119, 48000.0, 1 },
        { 120, 48000.0, 2 }, // exactly 2.5 ms
        { 48000, 48000.0, 401 },
        { 44100, 44100.0, 401 },
        { 3, 192000.0, 1 },  // fewer samples than the decimation factor
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " samples at " << c.rate);
        std::vector<float> x ((size_t) c.count, 0.0f);
        const auto r = analyse (x.data(), c.count, c.rate, {});
        EXPECT_EQ (r.frames.size(), c.frames);
        EXPECT_EQ (r.sampleRate, c.rate);
    }
}

TEST (PitchAnalysis, RatesAbove60kHzAreAnalysedAsMeansOfTwoOrFourSamples)
{
    struct Case
    {
        double rate;
        int factor;
    };
    const Case cases[] = { { 60001.0, 2 }, { 96000.0, 2 }, { 120000.0, 2 }, { 120001.0, 4 }, { 192000.0, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto x = wobblingTone (57.0, 5.5, 20.0, c.rate, 0.6123);
        x.resize (x.size() / 4 * 4);
        const auto high = analyseAll (x, c.rate);
        const auto low = analyseAll (meansOf (x, c.factor), c.rate / c.factor);
        EXPECT_EQ (high.sampleRate, c.rate);
        ASSERT_EQ (high.frames.size(), low.frames.size());
        for (size_t k = 0; k < high.frames.size(); ++k)
        {
            EXPECT_EQ (high.frames[k].hz, low.frames[k].hz) << "frame " << k;
            EXPECT_EQ (high.frames[k].clarity, low.frames[k].clarity) << "frame " << k;
            EXPECT_EQ (high.frames[k].levelDb, low.frames[k].levelDb) << "frame " << k;
        }
        ASSERT_EQ (high.notes.size(), 1u);
        ASSERT_EQ (low.notes.size(), 1u);
        EXPECT_EQ (high.notes[0].centerMidi, low.notes[0].centerMidi);
        EXPECT_NEAR (high.notes[0].centerMidi, 57.0f, 0.1f);
    }
}

TEST (PitchAnalysis, SilenceAndFramesUnderTheGateAreUnvoiced)
{
    // Digital silence: −120 dB everywhere, no pitch, no note.
    const std::vector<float> silence (48000, 0.0f);
    const auto quiet = analyseAll (silence, 48000.0);
    ASSERT_EQ (quiet.frames.size(), 401u);
    for (const auto& f : quiet.frames)
    {
        EXPECT_NEAR (f.levelDb, -120.0f, 1e-3);
        EXPECT_EQ (f.hz, 0.0f);
        EXPECT_EQ (f.clarity, 0.0f);
    }
    EXPECT_TRUE (quiet.notes.empty());

    // A square wave of ±a has a mean square of exactly a²: at −55.0 dB it is analysed, at
    // −55.01 dB no frame gets a pitch.
    struct Case
    {
        double db;
        bool voiced;
    };
    for (const auto& c : { Case { -55.0, true }, Case { -55.01, false } })
    {
        SCOPED_TRACE (c.db);
        const auto a = (float) std::pow (10.0, c.db / 20.0);
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i / 100) % 2 == 0 ? a : -a;   // 240 Hz
        const auto r = analyseAll (x, 48000.0);
        EXPECT_NEAR (r.frames[200].levelDb, c.db, 1e-4);
        int voiced = 0;
        for (const auto& f : r.frames)
            voiced += f.hz > 0.0f ? 1 : 0;
        if (c.voiced)
        {
            EXPECT_GE (voiced, 390);
            ASSERT_EQ (r.notes.size(), 1u);
            EXPECT_NEAR (r.notes[0].centerMidi, midiOf (240.0), 0.05);
        }
        else
        {
            EXPECT_EQ (voiced, 0);
            EXPECT_TRUE (r.notes.empty());
        }
    }
}

TEST (PitchAnalysis, VibratoIsMeasuredOnASungTone)
{
    struct Case
    {
        double wobbleHz, cents;
        float expectHz, hzTolerance;
    };
    for (const auto& c : { Case { 5.5, 30.0, 5.5f, 0.5f }, Case { 10.0, 30.0, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.wobbleHz);
        const auto x = wobblingTone (60.0, c.wobbleHz, c.cents, 44100.0, 2.0);
        const auto r = analyseAll (x, 44100.0);
        ASSERT_EQ (r.notes.size(), 1u);
        EXPECT_NEAR (r.notes[0].vibratoHz, c.expectHz, c.hzTolerance);
        EXPECT_NEAR (r.notes[0].centerMidi, 60.0f, 0.05f);
        if (c.expectHz > 0.0f)
        {
            EXPECT_NEAR (r.notes[0].vibratoCents, 30.0f, 5.0f);
        }
        else
        {
            EXPECT_GT (r.notes[0].vibratoCents, 8.0f);   // the tremble is still told
        }
    }
}

TEST (PitchAnalysis, ASungLineGivesItsNotesInOrder)
{
    const auto x = zorvatest::sungLine ({ { 60.0, 0.5 }, { 0.0, 0.2 }, { 64.0, 0.5 }, { 67.0, 0.6 } }, 48000.0);
    const auto r = analyseAll (x, 48000.0);
    ASSERT_EQ (r.notes.size(), 3u);
    const float centres[] = { 60.0f, 64.0f, 67.0f };
    const double starts[] = { 0.0, 0.7, 1.2 };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (r.notes[i].centerMidi, centres[i], 0.1f);
        EXPECT_NEAR (r.notes[i].start, starts[i], 0.05);
        if (i > 0)
        {
            EXPECT_GE (r.notes[i].start, r.notes[i - 1].end);
        }
    }
}

TEST (PitchAnalysis, CancelIsAskedEvery2000FramesAndLeavesNothing)
{
    // 5.5 s at 8001 Hz: 2201 frames, asked at frames 0 and 2000.
    const auto x = sine (220.0, 0.1, 8001.0, 5.5);
    struct Case
    {
        int cancelAtCall;   // 0: never
        int expectCalls;
        bool empty;
    };
    for (const auto& c : { Case { 0, 2, false }, Case { 1, 1, true }, Case { 2, 2, true } })
    {
        SCOPED_TRACE (c.cancelAtCall);
        int calls = 0;
        const auto r = analyse (x.data(), (int) x.size(), 8001.0, [&] { return ++calls == c.cancelAtCall; });
        EXPECT_EQ (calls, c.expectCalls);
        EXPECT_EQ (isEmpty (r), c.empty);
        if (! c.empty)
        {
            EXPECT_EQ (r.frames.size(), 2201u);
        }
    }
}
