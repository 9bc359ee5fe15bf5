// Offline renders of edited takes checked by their figures, and the preview's mixed
// source giving the same samples as the render.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "takes/LoudnessMeter.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakePlayer.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeStems.h"

#include <algorithm>
#include <thread>

using namespace taketest;

namespace
{
// Renders synthetic two-line takes through TakeRenderer into memory and checks lengths, errors,
// loudness, peaks and progress. TwoLineTake writes the files, TakeStems finds them, TakeAnalysis
// measures them, and the edit and analysis together drive the render, whose blocks Collected
// gathers through its sink. The analysis is a snapshot: it is taken before a render, and some
// failure tests change the files afterwards to make the two disagree. The last test feeds the same
// settings to the player's MixedSource and expects identical samples.
constexpr double rate = 48000.0;

// A take of two lines: a voice of tone bursts and a music bed.
struct TwoLineTake
{
    juce::File folder;

    // The voice changes every 24000 frames, half a second, between full amplitude and 0.3 of it,
    // so its loudness varies over time. It is 330 Hz on the left and 440 Hz on the right, which
    // makes the channels distinguishable.
    TwoLineTake (const juce::File& parent, double seconds, double voiceAmplitude = 0.3, double musicAmplitude = 0.1)
        : folder (parent.getChildFile ("Take 2026-01-01 10-00-00"))
    {
        folder.createDirectory();
        const auto frames = (long long) (seconds * rate);
        const auto voice = [=] (int ch, long long i)
        {
            const double burst = (i / 24000) % 2 == 0 ? 1.0 : 0.3;
            return (float) (voiceAmplitude * burst * std::sin (twoPi * (330.0 + 110.0 * ch) * (double) i / rate));
        };
        EXPECT_TRUE (writeWav (folder.getChildFile ("Vocal (processed).wav"), rate, 2, frames, voice));
        EXPECT_TRUE (writeWav (folder.getChildFile ("Backing.wav"), rate, 2, frames, sineWave (110.0, musicAmplitude, rate)));
    }

    TakeStems stems() const { return TakeStems::find (folder); }

    TakeAnalysis analyse() const
    {
        TakeAnalysis a;
        juce::String error;
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions work only in functions
        // returning void. After a failure the caller still gets the analysis object.
        EXPECT_TRUE (a.analyse (stems(), error)) << error;
        return a;
    }
};

struct Collected
{
    std::vector<float> left, right;
    std::vector<int> calls;
    // The returned function holds a pointer to this object, so the Collected must outlive the
    // render and stay where it is. Returning true tells the renderer to go on; false ends the
    // render as a write failure.
    TakeRenderer::Sink sink()
    {
        return [this] (const float* l, const float* r, int n)
        {
            left.insert (left.end(), l, l + n);
            right.insert (right.end(), r, r + n);
            calls.push_back (n);
            return true;
        };
    }
};

// Measures the finished samples with a fresh meter, so the loudness checks don't depend on the
// figure the renderer worked with.
double lufsOf (const Collected& c)
{
    loudness::LoudnessMeter meter (rate);
    meter.process (c.left.data(), c.right.data(), (int) c.left.size());
    return loudness::integratedLufs (meter.blocks, 0, SIZE_MAX);
}
} // namespace

TEST (TakeRenderer, DeliversExactlyTheKeptRangeInBlocks)
{
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 12.0);
    const auto analysis = take.analyse();
    TakeEdit edit;
    edit.in = 1.0;
    edit.out = 11.0;
    Collected out;
    juce::String error;
    ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), {}, error)) << error;
    EXPECT_EQ (out.left.size(), (size_t) 480000);
    ASSERT_GE (out.calls.size(), (size_t) 3);
    // The first block is 48 frames short because the limiter's delay is cut from its front. Of the
    // 480000 frames 471856 remain after it: 57 full blocks of 8192 and a last one of 4912.
    EXPECT_EQ (out.calls.front(), 8192 - 48);
    EXPECT_EQ (out.calls[1], 8192);
    EXPECT_EQ (out.calls.back(), (480000 - 8144) % 8192);

    // An out not after in renders to the end of the take.
    edit.out = 0.5;
    // The take is 12 s long and in stays at 1.0, so 11 s are delivered.
    Collected rest;
    ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, rest.sink(), {}, error)) << error;
    EXPECT_EQ (rest.left.size(), (size_t) (11 * 48000));

    // Progress reaches 1 and the render lines up with the kept range: the first sample
    // is the mix of the lines at 1 s, not the limiter's delay.
    edit.out = 11.0;
    // Without normalising, the gain is just the analysis's mix trim, so the expected samples can
    // be computed directly from the two files.
    edit.normalize = false;
    double last = 0.0;
    Collected aligned;
    ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, aligned.sink(), [&] (double f) { last = f; return true; }, error));
    EXPECT_EQ (last, 1.0);
    const auto voice = readWav (take.folder.getChildFile ("Vocal (processed).wav"));
    const auto music = readWav (take.folder.getChildFile ("Backing.wav"));
    const auto trim = (float) dbToGain (analysis.mixTrimDb);
    // Frame i of the render is frame 48000 + i of the files. The three places are the very first
    // sample, one inside the first block, and one many blocks later, where a slip between blocks
    // would show.
    for (size_t i : { (size_t) 0, (size_t) 1000, (size_t) 123456 })
        EXPECT_NEAR (aligned.left[i], (voice[0][48000 + i] + music[0][48000 + i]) * trim, 1e-5) << i;
}

TEST (TakeRenderer, Failures)
{
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 3.0);
    const auto analysis = take.analyse();
    // Not evened: the render goes straight to the sink, without trial renders first.
    TakeEdit edit;
    edit.normalize = false;
    juce::String error;

    int calls = 0;
    // Refuses the third block. The count of exactly 3 afterwards shows that the renderer stops at
    // the first refusal and does not call the sink again.
    const TakeRenderer::Sink failsThird = [&] (const float*, const float*, int) { return ++calls < 3; };
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, analysis, failsThird, {}, error));
    EXPECT_EQ (error, "Can't write the file");
    EXPECT_EQ (calls, 3);

    Collected out;
    int progressCalls = 0;
    // Cancels at the first progress call. One block has been collected by then, so progress is
    // reported after the sink has taken a block, not before.
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), [&] (double) { return ++progressCalls < 1; }, error));
    EXPECT_EQ (error, "Cancelled");
    EXPECT_EQ (out.calls.size(), (size_t) 1);

    // An in point at or past the end of the take (as a take.json can hold it) keeps
    // nothing: refused, not an empty file that passes for an export.
    for (const double in : { 3.0, 3.5, 1000.0 })
    {
        SCOPED_TRACE (in);
        TakeEdit late;
        late.in = in;
        Collected nothing;
        EXPECT_FALSE (TakeRenderer::render (take.stems(), late, analysis, nothing.sink(), {}, error));
        EXPECT_EQ (error, "Nothing to export: the start of the edit lies at or past the end of the take");
        EXPECT_TRUE (nothing.calls.empty());
    }

    // A sample rate of 0 in the analysis is refused with an error, even though the files on disk
    // are still good.
    auto noRate = analysis;
    noRate.sampleRate = 0.0;
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, noRate, out.sink(), {}, error));
    EXPECT_EQ (error, "This take has no audio file");

    // The backing replaced at another rate after the analysis.
    ASSERT_TRUE (writeWav (take.folder.getChildFile ("Backing.wav"), 44100.0, 2, 44100 * 3, sineWave (110.0, 0.1, 44100.0)));
    // The voice is still at 48000 Hz and the backing now at 44100. The renderer must look at the
    // files as they are now, not rely on the rate in the older analysis, and the player must
    // refuse the same take and stay empty.
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), {}, error));
    EXPECT_EQ (error, "The voice and the music of this take have different sample rates");
    TakePlayer player;
    EXPECT_FALSE (player.loadTake (take.stems()));
    EXPECT_TRUE (player.loadedPath.isEmpty());

    // The backing deleted after the analysis: the take has one line now.
    ASSERT_TRUE (take.folder.getChildFile ("Backing.wav").deleteFile());
    // The voice is still there, but the analysis was made with two lines. The render is refused
    // instead of exporting the voice alone.
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), {}, error));
    EXPECT_EQ (error, "This take has no audio file");
}

TEST (TakeRenderer, NormalisedRenderMeetsItsTargetUnderTheCeiling)
{
    zorvatest::ScratchFolder home;
    // Quiet on purpose: the lines add up to a peak of at most 0.07, far below what -14 LUFS needs,
    // so the render has to raise the level. The fades, the silence and the region below all change
    // the loudness as well, and the result must still land within 0.2.
    TwoLineTake take (home.folder, 8.0, 0.05, 0.02);
    const auto analysis = take.analyse();
    TakeEdit edit;
    edit.targetLufs = -14.0f;
    edit.fadeIn = 0.5;
    edit.fadeOut = 1.0;
    edit.silences.push_back ({ 2.0, 2.5 });
    edit.regions.push_back ({ 4.0, 4.2, -3.0f, 0.0f, 0.0f, 0.0f });
    for (const char* master : { "", R"({"preset": "warm", "amount": 80})" })
    {
        edit.master = juce::JSON::parse (master);
        Collected out;
        juce::String error;
        ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), {}, error)) << error;
        EXPECT_NEAR (lufsOf (out), -14.0, 0.2) << master;
        EXPECT_LE (std::max (peakOf (out.left), peakOf (out.right)), TakeMixer::ceiling) << master;
    }
}

TEST (TakeRenderer, NormalisationMeasuresAfterTheLevelRegions)
{
    // Most of the take lowered by 12 dB: the loudness to normalise is the one the
    // regions leave, so the render still lands on the target.
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 10.0, 0.05, 0.02);
    const auto analysis = take.analyse();
    struct Case { const char* what; float voiceDb, musicDb; double start, end; };
    // Each case covers more than half of the 10 s take, so a gain computed from the untouched mix
    // would miss the target by far more than 0.3. Lowering just the voice also changes the balance
    // of the lines, which a single correction in dB could not account for.
    for (const auto& c : { Case { "both lines", -12.0f, -12.0f, 1.0, 9.0 },
                           Case { "the voice alone", -12.0f, 0.0f, 0.5, 8.0 },
                           Case { "raised", 6.0f, 6.0f, 2.0, 8.0 } })
    {
        TakeEdit edit;
        edit.targetLufs = -24.0f;
        edit.regions.push_back ({ c.start, c.end, c.voiceDb, c.musicDb, 0.0f, 0.0f });
        for (const char* master : { "", R"({"preset": "warm", "amount": 60})" })
        {
            edit.master = juce::JSON::parse (master);
            Collected out;
            juce::String error;
            ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, out.sink(), {}, error)) << error;
            EXPECT_NEAR (lufsOf (out), -24.0, 0.3) << c.what << ' ' << master;
            EXPECT_LE (std::max (peakOf (out.left), peakOf (out.right)), TakeMixer::ceiling) << c.what;
        }
        // The preview's settings carry the same gain as the render's.
        edit.master = juce::var();
        // The settings are built by makeSettings() with a master trim of 0, with no search before
        // it. Reaching -24 here shows that the normalising gain is already part of them.
        EXPECT_NEAR (TakeRenderer::renderedLufs (take.stems(), TakeMixer::makeSettings (edit, analysis, 0.0f), analysis, {}),
                     -24.0, 0.3) << c.what;
    }
}

TEST (TakeRenderer, ProgressMovesThroughTheTrimSearchOfAColouredExport)
{
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 6.0, 0.05, 0.02);
    const auto analysis = take.analyse();
    TakeEdit edit;
    edit.targetLufs = -14.0f;
    edit.master = mastercolor::Settings { 3, 100.0f }.toVar();

    // The sink marks where the final render starts; progress before it must move.
    std::vector<double> reported;
    size_t atFinal = SIZE_MAX;
    Collected out;
    const auto collect = out.sink();
    const TakeRenderer::Sink sink = [&] (const float* l, const float* r, int n)
    {
        // Remembers how many progress reports had come in when the first block of the final render
        // arrived. Trial renders don't reach this sink, so the reports before that index belong to
        // the search.
        if (atFinal == SIZE_MAX)
            atFinal = reported.size();
        return collect (l, r, n);
    };
    juce::String error;
    ASSERT_TRUE (TakeRenderer::render (take.stems(), edit, analysis, sink, [&] (double f) { reported.push_back (f); return true; }, error))
        << error;
    ASSERT_NE (atFinal, SIZE_MAX);
    // Needed before max_element: with no reports in front of the final render the range would be
    // empty, and its end must not be dereferenced. The check above likewise keeps SIZE_MAX out of
    // the iterator arithmetic.
    ASSERT_GT (atFinal, (size_t) 0);
    const double beforeFinal = *std::max_element (reported.begin(), reported.begin() + (std::ptrdiff_t) atFinal);
    EXPECT_GT (beforeFinal, 0.05) << "the trial renders move the bar";
    EXPECT_LE (beforeFinal, TakeRenderer::trimProgressShare);
    // Covers the step from the trials to the final render too: the final render has to carry on
    // from the trials' share, not start again at 0.
    EXPECT_TRUE (std::is_sorted (reported.begin(), reported.end())) << "the bar never goes back";
    EXPECT_EQ (reported.back(), 1.0);
    EXPECT_GE (reported.front(), 0.0);

    // A cancel during the trials stops the export before anything is written.
    out.left.clear();
    atFinal = SIZE_MAX;
    int calls = 0;
    // The third report cancels while the trials are still running. The count stays at 3 and
    // nothing is collected, so the cancel ends the whole export and not just one trial.
    EXPECT_FALSE (TakeRenderer::render (take.stems(), edit, analysis, sink, [&] (double) { return ++calls < 3; }, error));
    EXPECT_EQ (error, "Cancelled");
    EXPECT_EQ (calls, 3);
    EXPECT_TRUE (out.left.empty());
}

TEST (TakeRenderer, TrimSearch)
{
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 6.0, 0.05, 0.02);
    const auto analysis = take.analyse();
    TakeEdit edit;
    edit.targetLufs = -14.0f;
    juce::String error;
    // Starts at a value that is not an expected result, so the 0 checked below must have been
    // written by the call.
    float trim = 9.0f;

    // Without the colour nothing is rendered.
    int polls = 0;
    // Lets the work go on and counts how often it was asked. No polls means that no trial render
    // ran; with the colour on, the count must rise.
    const TakeRenderer::Cancel counting = [&] { ++polls; return false; };
    EXPECT_TRUE (TakeRenderer::measureMasterTrim (take.stems(), edit, analysis, trim, error, counting));
    EXPECT_EQ (trim, 0.0f);
    EXPECT_EQ (polls, 0);

    edit.master = mastercolor::Settings { 3, 100.0f }.toVar();
    ASSERT_TRUE (TakeRenderer::measureMasterTrim (take.stems(), edit, analysis, trim, error, counting));
    EXPECT_NE (trim, 0.0f);
    EXPECT_GT (polls, 0);
    // Renders once more with the trim that was found, which checks the effect of the trim and not
    // merely that it is different from 0.
    const auto found = TakeRenderer::renderedLufs (take.stems(), TakeMixer::makeSettings (edit, analysis, trim), analysis, {});
    EXPECT_NEAR (found, -14.0, 0.1);
    EXPECT_FALSE (TakeRenderer::measureMasterTrim (take.stems(), edit, analysis, trim, error, [] { return true; }));
    EXPECT_EQ (error, "Cancelled");

    // A mix at -75 LUFS keeps 0.
    TwoLineTake quiet (home.folder.getChildFile ("quiet"), 6.0, 0.00012, 0.00005);
    const auto quietAnalysis = quiet.analyse();
    trim = 5.0f;
    // -75 LUFS lies below the -70 LUFS absolute gate of integrated loudness. The call still
    // succeeds and replaces the 5 with 0 instead of searching for a huge gain. The empty cancel
    // function is allowed.
    EXPECT_TRUE (TakeRenderer::measureMasterTrim (quiet.stems(), edit, quietAnalysis, trim, error, {}));
    EXPECT_EQ (trim, 0.0f);

    // Under 400 ms there is no loudness.
    TakeEdit shortEdit;
    // Integrated loudness is built from 400 ms blocks, 19200 frames at this rate; 0.35 s gives
    // 16800, not enough for one. The result is then the fixed value -200.
    shortEdit.out = 0.35;
    EXPECT_EQ (TakeRenderer::renderedLufs (take.stems(), TakeMixer::makeSettings (shortEdit, analysis, 0.0f), analysis, {}), -200.0);
}

TEST (TakeRenderer, PreviewSourceGivesTheRenderedSamplesAcrossASeekAndASettingsChange)
{
    zorvatest::ScratchFolder home;
    TwoLineTake take (home.folder, 6.0);
    const auto analysis = take.analyse();
    TakeEdit edit;
    edit.in = 1.0;
    edit.out = 5.5;
    edit.fadeIn = 0.3;
    edit.fadeOut = 0.7;
    edit.silences.push_back ({ 1.5, 1.7 });
    edit.regions.push_back ({ 2.0, 2.6, -6.0f, 3.0f, 0.0f, 0.0f });
    edit.master = mastercolor::Settings { 4, 70.0f }.toVar();
    // Must stay the last silence, both in the list and in time, because the preview below leaves
    // it out by lowering silenceCount by one.
    edit.silences.push_back ({ 4.0, 4.4 });
    const auto settings = TakeMixer::makeSettings (edit, analysis, -1.0f);
    Collected rendered;
    juce::String error;
    // renderWith() takes finished settings, so the render and the preview work from the same
    // values and no trim search can make them differ.
    ASSERT_TRUE (TakeRenderer::renderWith (take.stems(), settings, analysis, rendered.sink(), {}, error)) << error;

    juce::TimeSliceThread thread ("Take Preview Reader");
    thread.startThread();
    // The source keeps using the lock, the settings and the thread while it plays, so all three
    // are declared before it and are destroyed after it.
    juce::SpinLock lock;
    // The preview starts without the last silence, which the owner writes while it plays.
    TakeMixer::Settings shared = settings;
    --shared.silenceCount;
    auto lines = std::make_unique<TakePlayer::LinesSource>();
    ASSERT_TRUE (lines->open (take.stems(), error)) << error;
    TakePlayer::MixedSource source (std::move (lines), true, lock, shared, thread);

    // Pulls 256-sample blocks as the audio thread would, once the reader has caught up.
    std::vector<float> l (256), r (256);
    // read() returns false while too little is buffered, so the pull is retried about once a
    // millisecond, up to 5000 times.
    auto pull = [&]
    {
        for (int tries = 0; tries < 5000 && ! source.read (l.data(), r.data(), 256); ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    // Plays 5120 frames from elsewhere first, so the mixing has a history. The seek that follows
    // must clear it, or the samples would differ from those of a render that starts fresh at the
    // in point.
    for (int b = 0; b < 20; ++b)
        pull();
    source.setNextReadPosition (settings.inSample);
    source.read (l.data(), r.data(), 0);   // the audio side takes the seek

    std::vector<float> previewL, previewR;
    while (previewL.size() < rendered.left.size())
    {
        // 51200 frames after the in point is about 2.07 s into the take, inside the level region
        // and well before the added silence at 4.0 s. Swapping the settings here must neither
        // disturb the region under way nor come too late for the silence. The size grows by 256,
        // so the equality is met exactly once.
        if (previewL.size() == 256 * 200)   // about 1 s in, at a block boundary
        {
            // The source reads these settings from its own side, so the whole struct is replaced
            // under the lock it was given; otherwise it could see a half-written mixture.
            const juce::SpinLock::ScopedLockType hold (lock);
            shared = settings;
        }
        // Asks for 48 frames beyond the block to cover the limiter's delay. The read after it is
        // not retried, so it has to succeed at once.
        for (int wait = 0; wait < 5000 && source.bufferedAhead() < 256 + 48; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (source.read (l.data(), r.data(), 256)) << previewL.size();
        previewL.insert (previewL.end(), l.begin(), l.end());
        previewR.insert (previewR.end(), r.begin(), r.end());
    }
    size_t differing = 0;
    // Compares for exact equality, without a tolerance. The preview holds 844 blocks, 216064
    // frames, against 216000 rendered, so the last 64 are left out. Just the first difference is
    // printed; the others are counted.
    for (size_t i = 0; i < rendered.left.size(); ++i)
        if (previewL[i] != rendered.left[i] || previewR[i] != rendered.right[i])
            if (differing++ == 0)
                ADD_FAILURE() << "first difference at " << i << ": " << previewL[i] << " vs " << rendered.left[i];
    EXPECT_EQ (differing, (size_t) 0);
    // The position counts the frames handed out since the seek, including the 64 past the end of
    // the render, and not the 48 frames of delay.
    EXPECT_EQ (source.getNextReadPosition(), settings.inSample + (juce::int64) previewL.size());
    thread.stopThread (2000);
}
