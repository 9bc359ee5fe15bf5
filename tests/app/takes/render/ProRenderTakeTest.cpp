// A sung take recorded through the real processor, its voice and backing edited by code
// the way the take editor edits them, rendered into both caches, and patched for one more
// note edit: the whole road from a recording to "Vocal (edited).wav" and
// "Backing (edited).wav".
#include "app/RealtimeFixture.h"
#include "../../../takes/TakeFixtures.h"
#include "../../../../bench/BenchSongs.h"
#include "dsp/ParameterTable.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeComp.h"
#include "takes/TakeStems.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRender.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/TakeVoice.h"
#include "takes/render/VocalCleanup.h"
#include "takes/render/VoiceExtras.h"

using namespace rtest;

namespace
{
struct ProRenderTake : RealtimeFixture
{
    juce::File folder = juce::File::createTempFile ("prorender-take");

    void TearDown() override
    {
        RealtimeFixture::TearDown();
        renderworkers::setCountOverride (0);
        folder.deleteRecursively();
    }
};

// The note of `notes` that overlaps [start, end) the most; null when none does.
const pitchanalysis::Note* noteOver (const std::vector<pitchanalysis::Note>& notes, double start, double end)
{
    const pitchanalysis::Note* best = nullptr;
    double bestOverlap = 0.0;
    for (const auto& n : notes)
        if (const double o = std::min (end, n.end) - std::max (start, n.start); o > bestOverlap)
        {
            bestOverlap = o;
            best = &n;
        }
    return best;
}

// The two channels of a cached render; both empty when it is not a 2-channel file.
std::vector<std::vector<float>> channelsOf (const juce::File& wav)
{
    auto c = taketest::readWav (wav);
    return c.size() == 2 ? c : std::vector<std::vector<float>> {};
}
} // namespace

TEST_F (ProRenderTake, ARecordedSungTakeEditedByCodeRendersBothCachesAndPatchesOneMoreNote)
{
    if (const auto missing = benchsongs::renderersMissing(); missing.isNotEmpty())
        GTEST_SKIP() << missing.toStdString();
    benchsongs::TempFolder scratch;
    benchsongs::Song song;
    double rate = 0.0;
    const auto sung = benchsongs::singAtRate ("stepping-stones.xml", scratch.folder, 48000.0, song, rate);
    ASSERT_EQ (rate, 48000.0);
    ASSERT_GT (sung.size(), (size_t) (10 * 48000));

    // Recorded in C major with every stem; the backing is a stereo song of its own.
    prepare (48000.0, 2, 512);
    plainVoice();
    set (paramid::key, 0.0f);
    set (paramid::scale, 0.0f);
    const auto left = taketest::song (sung.size() / 48000.0 + 2.0, 44100.0, 11);
    const auto right = taketest::song (sung.size() / 48000.0 + 2.0, 44100.0, 12);
    auto at = [] (const std::vector<float>& x) { return [&x] (long long k) { return k < (long long) x.size() ? 0.5f * x[(size_t) k] : 0.0f; }; };
    p->setRecordStems (15);
    juce::String error;
    ASSERT_TRUE (p->startRecording (error, folder, -1)) << error;
    const auto take = p->getSessionRecorder().getCurrentTakeFolder();
    {
        MusicProducer producer (*p, 44100.0, 441, at (left), at (right));
        const Signal voice = [&sung] (long long k) { return k < (long long) sung.size() ? sung[(size_t) k] : 0.0f; };
        for (long long done = 0; done < (long long) sung.size(); done += 512)
        {
            producer.advance (512, 48000.0);
            block (512, voice);
        }
    }
    p->getSessionRecorder().stop();
    p->getSessionRecorder().waitUntilWritten();
    ASSERT_TRUE (take.getChildFile ("Backing.wav").existsAsFile());
    const auto dryFile = take.getChildFile ("Vocal (dry).wav");
    const auto analysis = pitchanalysis::loadOrAnalyse (take, dryFile, error, {});
    ASSERT_GT (analysis.sampleRate, 0.0) << error;
    ASSERT_GE (analysis.notes.size(), (size_t) 12);

    // The edit: one note a whole tone up, a later one moved 80 ms earlier, denoise, harshness,
    // doubler, a harmony a third above, a reverb send, the warm colour, and the backing's EQ
    // levelled at -14 LUFS.
    const auto& raised = analysis.notes[analysis.notes.size() / 3];
    // The moved note is one with room before it: sung 80 ms earlier, into that rest.
    const auto& notes = analysis.notes;
    size_t movedAt = notes.size() / 2 + 1;
    while (movedAt + 1 < notes.size()
           && (notes[movedAt].start - notes[movedAt].leadIn - notes[movedAt - 1].end < 0.2 || movedAt == notes.size() / 3))
        ++movedAt;
    ASSERT_LT (movedAt + 1, notes.size());
    const auto& moved = notes[movedAt];
    TakeEdit edit;
    edit.setNoteEdit ({ raised.id, 200.0f, 100.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f });
    edit.setNoteTime ({ moved.id, -80.0f, 1.0f });
    vocalcleanup::Settings cleanup;
    cleanup.denoise = 50.0f;
    edit.cleanup = cleanup.toVar();
    edit.chain = takevoice::withValues (takevoice::recordedParams (take),
                                        { { "HARSH_REDUCE", 40.0f }, { "X_DOUBLER", 50.0f }, { "X_HARMONY", 1.0f },
                                          { "X_HARMONY_MIX", 50.0f } }, "recorded");
    edit.regions.push_back ({ 1.0, 4.0, 0.0f, 0.0f, 40.0f, 0.0f });
    edit.master = mastercolor::Settings { 1, 60.0f }.toVar();
    musicrender::Settings music;
    music.eq = true;
    music.bands[2].gainDb = 4.0f;
    music.eqName = "Test";
    music.levelLufs = -14.0f;
    edit.music = music.toVar();
    ASSERT_TRUE (edit.save (take));

    ASSERT_TRUE (prorender::renderToCache (take, edit, error, {}, {})) << error;
    musicrender::Stats musicStats;
    ASSERT_TRUE (musicrender::renderToCache (take, edit.music, error, {}, &musicStats)) << error;
    EXPECT_NEAR (musicStats.outLufs, -14.0, 0.01);

    const auto stems = TakeStems::find (take);
    EXPECT_TRUE (stems.vocalEdited);
    EXPECT_TRUE (stems.backingEdited);
    EXPECT_EQ (stems.vocal, take.getChildFile ("analysis/Vocal (edited).wav"));
    EXPECT_EQ (stems.backing, musicrender::cacheFile (take));

    // A harmony voice is made from every note edit of the take, so no patch can follow a
    // note edit under it: switching it off renders in full.
    const auto withHarmony = channelsOf (stems.vocal);
    ASSERT_EQ (withHarmony.size(), (size_t) 2);
    ASSERT_EQ (withHarmony[0].size(), taketest::readWav (dryFile)[0].size());
    auto plain = edit;
    plain.chain = takevoice::withValue (edit.chain, "X_HARMONY", 0.0f);
    prorender::PatchStats stats;
    ASSERT_TRUE (prorender::renderPatchToCache (take, edit, plain, error, {}, {}, &stats)) << error;
    EXPECT_FALSE (stats.patched);
    const auto withoutHarmony = channelsOf (stems.vocal);
    ASSERT_EQ (withoutHarmony.size(), (size_t) 2);

    // The edited voice, analysed again: the raised note sings two semitones higher where it
    // was, and the moved note starts 80 ms earlier. The edited voice lies where the processed
    // voice lies, behind the dry one by the chain's latency.
    auto midOf = [] (const std::vector<std::vector<float>>& c, const std::vector<std::vector<float>>* minus)
    {
        std::vector<float> m (c[0].size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = 0.5f * (c[0][i] + c[1][i]) - (minus != nullptr ? 0.5f * ((*minus)[0][i] + (*minus)[1][i]) : 0.0f);
        return m;
    };
    const auto lead = midOf (withoutHarmony, nullptr);
    const auto again = pitchanalysis::analyse (lead.data(), (int) lead.size(), 48000.0, {});
    const double latency = takecomp::dryLeadOf (take) / 48000.0;
    const auto* up = noteOver (again.notes, raised.start + 0.05, raised.end - 0.05);
    ASSERT_NE (up, nullptr);
    EXPECT_NEAR (up->centerMidi, raised.centerMidi + 2.0f, 0.35f);
    const auto* earlier = noteOver (again.notes, moved.start - 0.03, moved.end - 0.1);
    ASSERT_NE (earlier, nullptr);
    EXPECT_NEAR (earlier->centerMidi, moved.centerMidi, 0.35f);
    EXPECT_NEAR (earlier->start, moved.start - 0.08 + latency, 0.03);

    // What the harmony added sings a third above in C major: above the raised note as
    // raised, and above the moved note where it was moved to.
    const auto grid = prorender::settingsFor (take, edit).grid;
    const auto harmonyOnly = midOf (withHarmony, &withoutHarmony);
    const auto harmony = pitchanalysis::analyse (harmonyOnly.data(), (int) harmonyOnly.size(), 48000.0, {});
    for (const auto* sung : { &raised, &moved })
    {
        const double shift = sung == &moved ? -0.08 : 0.0;
        const auto* third = noteOver (harmony.notes, sung->start + shift + 0.05, sung->end + shift - 0.05);
        ASSERT_NE (third, nullptr);
        EXPECT_NEAR (third->centerMidi, voiceextras::harmonyTarget (*sung, edit, grid, 0) + grid.tuningOffset, 0.35f);
        EXPECT_NEAR (third->start, sung->start + shift + latency, 0.05);
    }

    // One more note edit patches the file. The oracle is a full render of the same edit, on
    // a copy of the take, with one worker.
    auto next = plain;
    const auto& lowered = analysis.notes[analysis.notes.size() / 2];
    next.setNoteEdit ({ lowered.id, -100.0f, 100.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f });
    const auto copy = folder.getChildFile ("copy");
    ASSERT_TRUE (take.copyDirectoryTo (copy));
    const auto before = channelsOf (stems.vocal);
    ASSERT_TRUE (prorender::renderPatchToCache (take, plain, next, error, {}, {}, &stats)) << error;
    EXPECT_TRUE (stats.patched);
    renderworkers::setCountOverride (1);
    copy.getChildFile ("analysis/render.json").deleteFile();
    ASSERT_TRUE (prorender::renderToCache (copy, next, error, {}, {})) << error;
    const auto patched = channelsOf (stems.vocal);
    const auto full = channelsOf (copy.getChildFile ("analysis/Vocal (edited).wav"));
    ASSERT_EQ (patched.size(), (size_t) 2);
    ASSERT_EQ (full.size(), (size_t) 2);
    ASSERT_EQ (patched[0].size(), before[0].size());
    ASSERT_EQ (full[0].size(), before[0].size());
    const auto first = (size_t) std::llround (stats.startSeconds * 48000.0);
    const auto last = (size_t) std::llround (stats.endSeconds * 48000.0);
    EXPECT_LE (stats.startSeconds, lowered.start);
    EXPECT_GE (stats.startSeconds, lowered.start - 0.5 - 6.0 - 4096.0 / 48000.0);
    float offOutside = 0.0f, offFull = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < before[0].size(); ++i)
        {
            if (i < first || i > last)
                offOutside = std::max (offOutside, std::abs (patched[ch][i] - before[ch][i]));
            offFull = std::max (offFull, std::abs (patched[ch][i] - full[ch][i]));
        }
    EXPECT_EQ (offOutside, 0.0f);
    // The patch and the full render agree to far below hearing (-70 dB; the recorded take
    // varies a little with the machine's load); a patch that missed the edit differs by the
    // lowered note itself.
    EXPECT_LE (offFull, 3e-4f);
    EXPECT_TRUE (TakeStems::find (take, next).vocalEdited);
}
