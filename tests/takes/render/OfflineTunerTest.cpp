// The offline tuner: pitch-shifted phrases spliced into the dry voice, the same bit for bit
// whatever the worker count and range, cancellation between phrases, worker failures
// carried to the caller; its harmonic reader and the transform it relies on.
#include "takes/render/CorrectionCurves.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/RenderWorkers.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

struct Tone
{
    double start, end, hz;
};

// Sine tones (10 ms fades) over silence, with their analysis.
struct Voice
{
    std::vector<float> samples;
    pitchanalysis::Result analysis;

    Voice (double seconds, std::initializer_list<Tone> tones)
        : samples ((size_t) (seconds * rate), 0.0f)
    {
        for (const auto& t : tones)
        {
            const auto a = (juce::int64) (t.start * rate), b = std::min ((juce::int64) (t.end * rate), (juce::int64) samples.size());
            const double fadeLength = 0.01 * rate;
            for (auto i = a; i < b; ++i)
            {
                const double fade = std::min ({ 1.0, (double) (i - a) / fadeLength, (double) (b - i) / fadeLength });
                samples[(size_t) i] = (float) (0.5 * fade * std::sin (2.0 * juce::MathConstants<double>::pi * t.hz * (double) (i - a) / rate));
            }
        }
        analysis = pitchanalysis::analyse (samples.data(), (int) samples.size(), rate, {});
    }

    int size() const { return (int) samples.size(); }

    // Every note shifted by the given cents (formant and gain as given).
    TakeEdit everyNote (float cents, float formantCents = 0.0f, float gainDb = 0.0f) const
    {
        TakeEdit e;
        for (const auto& n : analysis.notes)
        {
            TakeEdit::NoteEdit ne;
            ne.id = n.id;
            ne.pitchShiftCents = cents;
            ne.formantCents = formantCents;
            ne.gainDb = gainDb;
            e.setNoteEdit (ne);
        }
        return e;
    }

    std::vector<offlinetuner::Phrase> phrases (const TakeEdit& e) const
    {
        return offlinetuner::editedPhrases (notemodel::notesFor (analysis, e), e, rate, size());
    }

    std::vector<float> render (const TakeEdit& e, juce::Range<juce::int64> range = {}, const std::function<bool()>& cancel = {},
                               bool* finished = nullptr) const
    {
        std::vector<float> out (samples.size(), 7.0f);
        const bool done = offlinetuner::render (samples.data(), out.data(), size(), rate, analysis, e, cancel, notemodel::Grid {}, range);
        if (finished != nullptr)
            *finished = done;
        return out;
    }
};

// Sets the worker count for one scope.
struct Workers
{
    explicit Workers (int n) { renderworkers::setCountOverride (n); }
    ~Workers() { renderworkers::setCountOverride (0); renderworkers::setStartableThreads (-1); }
};

// Frequency over [from, to) seconds from interpolated rising zero crossings.
double frequencyIn (const std::vector<float>& x, double from, double to)
{
    const auto a = (size_t) (from * rate), b = (size_t) (to * rate);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

bool equalOutside (const std::vector<float>& out, const std::vector<float>& dry, const std::vector<offlinetuner::Phrase>& phrases)
{
    size_t next = 0;
    for (size_t i = 0; i < dry.size(); ++i)
    {
        while (next < phrases.size() && (juce::int64) i >= phrases[next].end)
            ++next;
        const bool inside = next < phrases.size() && (juce::int64) i >= phrases[next].start;
        if (! inside && out[i] != dry[i])
            return false;
    }
    return true;
}

const Voice& fourNotes()
{
    static const Voice v (3.0, { { 0.2, 0.6, 220.0 }, { 0.9, 1.3, 247.0 }, { 1.6, 2.0, 196.0 }, { 2.3, 2.7, 262.0 } });
    return v;
}
} // namespace

TEST (OfflineTuner, ShiftsEditedNoteAndLeavesTheRestDry)
{
    const Voice v (1.5, { { 0.3, 1.1, 220.0 } });
    ASSERT_EQ (v.analysis.notes.size(), 1u);
    const auto edit = v.everyNote (100.0f);
    const auto phrases = v.phrases (edit);
    ASSERT_EQ (phrases.size(), 1u);

    EXPECT_NEAR (frequencyIn (v.samples, 0.5, 0.9), 220.0, 0.5);
    for (int n : { 1, 8 })
    {
        SCOPED_TRACE (testing::Message() << n << " workers");
        Workers w (n);
        bool finished = false;
        const auto out = v.render (edit, {}, {}, &finished);
        EXPECT_TRUE (finished);
        EXPECT_NEAR (frequencyIn (out, 0.5, 0.9), 233.08, 1.0);
        // The samples just outside the phrase, and everything else outside it, are the dry ones.
        EXPECT_EQ (out[(size_t) phrases[0].start - 1], v.samples[(size_t) phrases[0].start - 1]);
        EXPECT_EQ (out[(size_t) phrases[0].end], v.samples[(size_t) phrases[0].end]);
        EXPECT_TRUE (equalOutside (out, v.samples, phrases));
    }
}

TEST (OfflineTuner, LeavesTheVoiceAsItIsWithoutWorkToDo)
{
    const auto& v = fourNotes();
    const auto edit = v.everyNote (100.0f);
    const auto phrases = v.phrases (edit);
    ASSERT_EQ (phrases.size(), 4u);

    struct Case { const char* what; TakeEdit edit; juce::Range<juce::int64> range; };
    const Case cases[] {
        { "no note edits", TakeEdit {}, {} },
        { "range between two phrases", edit, { phrases[0].end + 10, phrases[1].start - 10 } },
        { "range after the last phrase", edit, { phrases[3].end, (juce::int64) v.size() + 1000 } },
    };
    for (int n : { 1, 8 })
        for (const auto& c : cases)
        {
            Workers w (n);
            bool finished = false;
            EXPECT_EQ (v.render (c.edit, c.range, {}, &finished), v.samples) << c.what << ", " << n << " workers";
            EXPECT_TRUE (finished) << c.what << ", " << n << " workers";
        }

    // An empty take or an empty analysis: nothing to do either.
    std::vector<float> none;
    EXPECT_TRUE (offlinetuner::render (none.data(), none.data(), 0, rate, v.analysis, edit, {}, {}, {}));
    std::vector<float> out (v.samples.size());
    EXPECT_TRUE (offlinetuner::render (v.samples.data(), out.data(), v.size(), rate, pitchanalysis::Result {}, edit, {}, {}, {}));
    EXPECT_EQ (out, v.samples);
}

TEST (OfflineTuner, PhrasesAtTheEdgesOfTheTake)
{
    // A tone from the first sample to the last: its phrase starts at 0 (no pre-roll) and
    // ends at the end (the shifter is fed zeros past it).
    const Voice v (1.0, { { 0.0, 1.0, 220.0 } });
    ASSERT_FALSE (v.analysis.notes.empty());
    const auto edit = v.everyNote (100.0f);
    const auto phrases = v.phrases (edit);
    ASSERT_FALSE (phrases.empty());
    EXPECT_EQ (phrases.front().start, 0);
    EXPECT_EQ (phrases.back().end, v.size());

    for (int n : { 1, 8 })
    {
        SCOPED_TRACE (testing::Message() << n << " workers");
        Workers w (n);
        const auto out = v.render (edit);
        for (float x : out)
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 2.0f);
        EXPECT_NEAR (frequencyIn (out, 0.3, 0.7), 233.08, 1.5);
        // The first sample is mostly dry (the fade begins there), the voice near the end is rendered.
        EXPECT_NEAR (out[0], v.samples[0], 0.02f);
    }
}

TEST (OfflineTuner, ShifterRatioStopsAtAnOctave)
{
    // 2400 cents asks for a ratio of 4: the shifter goes an octave up and no further.
    const Voice v (1.5, { { 0.3, 1.1, 220.0 } });
    for (int n : { 1, 8 })
    {
        Workers w (n);
        const auto out = v.render (v.everyNote (2400.0f));
        EXPECT_NEAR (frequencyIn (out, 0.5, 0.9), 440.0, 3.0) << n << " workers";
    }
}

// The envelope stage needs the fundamental and its shifted place three FFT bins up (70 Hz
// at 48 kHz): a 60 Hz voice is shifted by the shifter alone, a 220 Hz one gets the stage.
// The analysis is made by hand, as the pitch analysis finds no note this low.
TEST (OfflineTuner, ALowVoiceSkipsTheEnvelopeStage)
{
    struct StageOff
    {
        StageOff() { offlinetuner::setEnvelopeStage (false); }
        ~StageOff() { offlinetuner::setEnvelopeStage (true); }
    };
    for (const double hz : { 60.0, 220.0 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");
        Voice v (1.5, { { 0.3, 1.1, hz } });
        v.analysis = {};
        v.analysis.sampleRate = rate;
        v.analysis.frames.resize ((size_t) (1.5 / pitchanalysis::frameSeconds) + 1);
        for (size_t k = 0; k < v.analysis.frames.size(); ++k)
            if (const double t = (double) k * pitchanalysis::frameSeconds; t >= 0.31 && t < 1.09)
                v.analysis.frames[k] = { (float) hz, 0.95f, -12.0f };
        v.analysis.notes = pitchanalysis::notesFromFrames (v.analysis.frames);
        ASSERT_EQ (v.analysis.notes.size(), 1u);

        const auto edit = v.everyNote (100.0f);
        const auto with = v.render (edit);
        std::vector<float> without;
        {
            StageOff off;
            without = v.render (edit);
        }
        ASSERT_NE (without, v.samples);
        EXPECT_EQ (with == without, hz < 70.0);
    }
}

TEST (OfflineTuner, WorkerCountAndRangeDoNotChangeTheResult)
{
    const auto& v = fourNotes();
    const auto edit = v.everyNote (-70.0f, 150.0f, -3.0f);
    const auto phrases = v.phrases (edit);
    ASSERT_EQ (phrases.size(), 4u);

    std::vector<float> one;
    {
        Workers w (1);
        one = v.render (edit);
    }
    ASSERT_NE (one, v.samples);
    for (int n : { 2, 8 })
    {
        Workers w (n);
        EXPECT_EQ (v.render (edit), one) << n << " workers";
    }

    // A range over the second phrase alone: that phrase as in the whole render, the rest dry.
    Workers w (8);
    const auto ranged = v.render (edit, { phrases[1].start + 100, phrases[1].start + 200 });
    EXPECT_TRUE (equalOutside (ranged, v.samples, { phrases[1] }));
    for (auto i = phrases[1].start; i < phrases[1].end; ++i)
        ASSERT_EQ (ranged[(size_t) i], one[(size_t) i]) << "sample " << i;
}

// Rendered in place (the destination is the source), phrases closer together than what
// each reads around itself still read the voice as it was sung: the same result bit for
// bit as into a separate buffer, whatever the worker count.
TEST (OfflineTuner, InPlaceGivesTheSeparateRender)
{
    static const Voice v (2.3, { { 0.2, 0.6, 220.0 }, { 0.83, 1.2, 247.0 }, { 1.43, 1.8, 196.0 } });
    const auto edit = v.everyNote (-70.0f, 150.0f, -3.0f);
    const auto phrases = v.phrases (edit);
    ASSERT_EQ (phrases.size(), 3u);
    // Within what a phrase reads after its end (the shifter's lag and a transform).
    for (size_t i = 0; i + 1 < phrases.size(); ++i)
        ASSERT_LT (phrases[i + 1].start - phrases[i].end, (juce::int64) (0.05 * rate) + 2048) << "phrases " << i;
    const auto apart = v.render (edit);
    ASSERT_NE (apart, v.samples);
    for (int n : { 1, 3, 8 })
    {
        Workers w (n);
        auto voice = v.samples;
        ASSERT_TRUE (offlinetuner::render (voice.data(), voice.data(), v.size(), rate, v.analysis, edit, {},
                                           notemodel::Grid {}, {}));
        EXPECT_EQ (voice, apart) << n << " workers";
    }
}

TEST (OfflineTuner, CancelIsAskedBeforeEachPhrase)
{
    const auto& v = fourNotes();
    const auto edit = v.everyNote (100.0f);
    const auto phrases = v.phrases (edit);
    Workers w (1);
    const auto whole = v.render (edit);

    // Cancelled before the third phrase: the first two rendered, the others dry.
    std::atomic<int> asked { 0 };
    bool finished = true;
    const auto part = v.render (edit, {}, [&] { return ++asked > 2; }, &finished);
    EXPECT_FALSE (finished);
    EXPECT_TRUE (equalOutside (part, v.samples, { phrases[0], phrases[1] }));
    for (auto i = phrases[0].start; i < phrases[1].end; ++i)
        ASSERT_EQ (part[(size_t) i], whole[(size_t) i]);

    // Asked to stop while the last phrase renders: not seen, every phrase is done.
    std::atomic<bool> stop { false };
    asked = 0;
    const auto all = v.render (edit, {}, [&] { if (++asked == 4) { const bool was = stop.load(); stop = true; return was; } return stop.load(); }, &finished);
    EXPECT_TRUE (finished);
    EXPECT_EQ (all, whole);

    // Cancelled at once, on any number of workers: nothing rendered.
    Workers many (8);
    EXPECT_EQ (v.render (edit, {}, [] { return true; }, &finished), v.samples);
    EXPECT_FALSE (finished);
}

TEST (OfflineTuner, WorkerFailuresReachTheCaller)
{
    const auto& v = fourNotes();
    const auto edit = v.everyNote (100.0f);
    Workers w (4);
    const auto caller = std::this_thread::get_id();

    // A predicate that throws on a worker thread: the exception comes out of render once
    // every worker has stopped, and the program goes on.
    std::atomic<int> threw { 0 };
    EXPECT_THROW (v.render (edit, {}, [&]
    {
        if (std::this_thread::get_id() != caller)
        {
            ++threw;
            throw std::runtime_error ("worker failed");
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return false;
    }), std::runtime_error);
    EXPECT_GE (threw.load(), 1);

    // Threads that cannot be started: the caller renders their share, same result.
    const auto expected = v.render (edit);
    for (int startable : { 0, 1 })
    {
        renderworkers::setStartableThreads (startable);
        bool finished = false;
        EXPECT_EQ (v.render (edit, {}, {}, &finished), expected) << startable << " threads started";
        EXPECT_TRUE (finished);
    }
}

TEST (OfflineTuner, HarmonicsAreReadAtTheirPeaks)
{
    // Harmonics of 200 Hz at -10 − m dB, each a peak over one bin with equal neighbours
    // 6 dB down, over a floor of −120 dB: each is read at its own level.
    const double binHz = rate / 2048.0;
    std::vector<float> levels (1025, -120.0f);
    const float f0 = (float) (binHz * 9.0);   // on a bin, so the peak is centred
    for (int m = 1; m * f0 < 8000.0f; ++m)
    {
        const int c = (int) std::lround (m * f0 / binHz);
        levels[(size_t) c] = -10.0f - (float) m;
        levels[(size_t) c - 1] = levels[(size_t) c + 1] = -16.0f - (float) m;
    }
    const auto h = offlinetuner::harmonicsDb (levels, f0, rate);
    ASSERT_EQ (h.size(), (size_t) std::ceil (8000.0f / f0) - 1);
    for (size_t m = 1; m <= h.size(); ++m)
        EXPECT_NEAR (h[m - 1], -10.0f - (float) m, 1e-4f) << "harmonic " << m;

    // A peak half a bin off: the parabola lifts it above the larger of the two bins.
    std::vector<float> skew (1025, -120.0f);
    skew[20] = -10.0f;
    skew[21] = -10.0f;
    skew[19] = skew[22] = -20.0f;
    const auto s = offlinetuner::harmonicsDb (skew, (float) (binHz * 20.0), rate);
    ASSERT_FALSE (s.empty());
    EXPECT_GT (s[0], -10.0f);

    EXPECT_TRUE (offlinetuner::harmonicsDb (levels, 0.0f, rate).empty());
}

TEST (RenderWorkers, CountComesFromTheMachineUnlessSet)
{
    const int usable = processors::usable();
    const int own = usable < 2 ? 1 : std::min (usable, 9) - 1;
    EXPECT_EQ (renderworkers::count(), own);
    renderworkers::setCountOverride (3);
    EXPECT_EQ (renderworkers::count(), 3);
    renderworkers::setCountOverride (0);
    EXPECT_EQ (renderworkers::count(), own);

    // A thread that may use one processor (as under taskset -c 0) renders alone.
    int narrowed = -1;
    std::thread ([&]
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        if (sched_getaffinity (0, sizeof (set), &set) != 0)
            return;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET (i, &set))
            {
                CPU_ZERO (&set);
                CPU_SET (i, &set);
                break;
            }
        if (sched_setaffinity (0, sizeof (set), &set) == 0)
            narrowed = renderworkers::count();
    }).join();
    EXPECT_EQ (narrowed, 1);
}
