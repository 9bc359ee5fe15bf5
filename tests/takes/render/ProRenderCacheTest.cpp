// The pro render's cache ("Vocal (edited).wav" with "render.json") and the patch render.
// A full render on a copy of the take, with one worker, is the oracle of every patch: a
// patched file has the full render's shape, is bit-identical to the previous file outside
// the re-rendered span and within 1e-4 of the full render everywhere. Whatever a patch
// cannot show equal is rendered in full, with the full render's result.
#include "../TakeFixtures.h"
#include "dsp/ParameterTable.h"
#include "support/TestHome.h"
#include "support/VoiceTakes.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "takes/TakeStems.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRenderParts.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/TimeStretch.h"

#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>

using namespace taketest;

namespace
{
constexpr float sameWithin = 1.0e-4f;

// Sets the render's worker count for its lifetime, then restores the one before.
struct Workers
{
    explicit Workers (int n) : previous (renderworkers::detail::countOverride().load()) { renderworkers::setCountOverride (n); }
    ~Workers() { renderworkers::setCountOverride (previous); }
    int previous;
};

juce::var chainOf (std::initializer_list<std::pair<const char*, double>> values)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    for (const auto& [id, value] : values)
        o->setProperty (id, value);
    return juce::var (o.get());
}

// The chain of the tests' takes: its own tuning off, so that the chain does the same with
// and without note edits, and a reverb as recorded.
juce::var plainChain() { return chainOf ({ { paramid::tuneOn, 0.0 }, { paramid::reverbMix, 35.0 } }); }

// A cached render as read back, with its format.
struct Wav
{
    std::vector<std::vector<float>> channels;
    double rate = 0.0;
    unsigned bits = 0;
    bool isFloat = false;
    juce::int64 length = 0;
};

Wav readWavFile (const juce::File& file)
{
    Wav w;
    auto reader = openReader (file);
    if (reader == nullptr)
        return w;
    w.rate = reader->sampleRate;
    w.bits = reader->bitsPerSample;
    w.isFloat = reader->usesFloatingPointData;
    w.length = reader->lengthInSamples;
    w.channels = readWav (file);
    return w;
}

juce::String textOf (const juce::File& f) { return f.existsAsFile() ? f.loadFileAsString() : juce::String ("(none)"); }

// Every case runs with one render worker and with eight (the oracles always with one).
struct ProCache : ::testing::TestWithParam<int>
{
    Workers workers { GetParam() };
    zorvatest::ScratchFolder scratch;
    double rate = 48000.0;
    std::vector<float> dry;
    juce::File take;
    pitchanalysis::Result analysis;
    int copies = 0;

    juce::File wav() const { return prorender::detail::cacheWav (take); }
    juce::File json() const { return prorender::detail::keyFile (take); }

    // A take of phrased singing with the plain chain recorded, and its processed voice
    // (the stem the edited voice stands in for).
    void makeTake (double seconds, double r = 48000.0, const juce::var& params = plainChain(), int block = 480)
    {
        rate = r;
        dry = zorvatest::phrasedVoice (seconds, r);
        take = zorvatest::voiceTake (scratch.folder, "Song 1", dry, r, params, block);
        ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (processed).wav"), r, 1, (long long) dry.size(),
                               [this] (int, long long i) { return dry[(size_t) i]; }));
        juce::String error;
        analysis = pitchanalysis::loadOrAnalyse (take, take.getChildFile ("Vocal (dry).wav"), error, {});
        ASSERT_GT (analysis.sampleRate, 0.0) << error;
        ASSERT_GT (analysis.notes.size(), 8u);
    }

    TakeEdit baseEdit() const
    {
        TakeEdit e;
        e.chain = plainChain();
        return e;
    }

    // The note that starts nearest to the time.
    const pitchanalysis::Note& noteNear (double seconds) const
    {
        const pitchanalysis::Note* best = &analysis.notes.front();
        for (const auto& n : analysis.notes)
            if (std::abs (n.start - seconds) < std::abs (best->start - seconds))
                best = &n;
        return *best;
    }

    static TakeEdit::NoteEdit neutral (int id)
    {
        TakeEdit::NoteEdit n;
        n.id = id;
        return n;
    }

    void renderFull (const TakeEdit& edit)
    {
        juce::String error;
        ASSERT_TRUE (prorender::renderToCache (take, edit, error, {}, {})) << error;
        ASSERT_TRUE (TakeStems::find (take, edit).vocalEdited);
    }

    // The full render of the edit with one worker on a copy of the take (the pitch cache
    // comes along; the render cache does not).
    Wav oracle (const TakeEdit& edit)
    {
        const auto copy = scratch.folder.getChildFile ("Oracle " + juce::String (++copies));
        copy.deleteRecursively();
        EXPECT_TRUE (take.copyDirectoryTo (copy));
        prorender::detail::cacheWav (copy).deleteFile();
        prorender::detail::keyFile (copy).deleteFile();
        Workers one (1);
        juce::String error;
        EXPECT_TRUE (prorender::renderToCache (copy, edit, error, {}, {})) << error;
        return readWavFile (prorender::detail::cacheWav (copy));
    }

    // The voice the chain is given (tuned and moved in time), as the full render makes it.
    std::vector<float> prepared (const TakeEdit& edit) const
    {
        const int n = (int) dry.size();
        const auto settings = prorender::settingsFor (take, edit);
        std::vector<float> out (dry);
        if (! edit.noteEdits.empty())
        {
            EXPECT_TRUE (offlinetuner::render (dry.data(), out.data(), n, rate, analysis, edit, {}, settings.grid, {}));
        }
        const auto map = prorender::timeMap (analysis, edit, n, rate);
        if (! timestretch::warpedSpans (map, rate, n).empty())
        {
            const auto source = out;
            EXPECT_TRUE (timestretch::apply (source.data(), out.data(), n, rate, map, {}, {}));
        }
        return out;
    }

    double firstChangeSeconds (const TakeEdit& oldEdit, const TakeEdit& newEdit) const
    {
        const auto a = prepared (oldEdit), b = prepared (newEdit);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return (double) i / rate;
        return -1.0;
    }

    void expectCacheShape()
    {
        const auto w = readWavFile (wav());
        ASSERT_EQ (w.channels.size(), 2u);
        EXPECT_EQ (w.bits, 32u);
        EXPECT_TRUE (w.isFloat);
        EXPECT_EQ (w.length, (juce::int64) dry.size());
        EXPECT_EQ (w.rate, rate);
    }

    static void expectNear (const Wav& a, const Wav& b, const char* what)
    {
        ASSERT_EQ (a.channels.size(), 2u);
        ASSERT_EQ (b.channels.size(), 2u);
        ASSERT_EQ (a.length, b.length);
        float worst = 0.0f;
        size_t at = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < a.channels[(size_t) ch].size(); ++i)
            {
                const float d = std::abs (a.channels[(size_t) ch][i] - b.channels[(size_t) ch][i]);
                if (! (d <= worst))
                {
                    worst = d;
                    at = i;
                }
            }
        EXPECT_LE (worst, sameWithin) << what << ": largest difference at sample " << at;
    }

    // Patches the cached render of oldEdit to newEdit and checks it against the full render.
    prorender::PatchStats expectPatched (const TakeEdit& oldEdit, const TakeEdit& newEdit)
    {
        const auto before = readWavFile (wav());
        prorender::PatchStats stats;
        juce::String error;
        EXPECT_TRUE (prorender::renderPatchToCache (take, oldEdit, newEdit, error, {}, {}, &stats)) << error;
        EXPECT_TRUE (stats.patched) << "seam " << stats.seamDb << " dB, tail " << stats.tailDb << " dB";
        EXPECT_TRUE (TakeStems::find (take, newEdit).vocalEdited);
        expectCacheShape();
        const auto after = readWavFile (wav());
        if (! stats.patched || after.channels.size() != 2 || before.channels.size() != 2)
            return stats;

        const auto c0 = (size_t) std::llround (stats.startSeconds * rate);
        const auto end = (size_t) std::llround (stats.endSeconds * rate);
        EXPECT_LT (c0, end);
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) after.length; ++i)
                if (i < c0 || i >= end)
                    if (after.channels[(size_t) ch][i] != before.channels[(size_t) ch][i])
                    {
                        ADD_FAILURE() << "sample " << i << " outside the patch [" << c0 << ", " << end << ") changed";
                        return stats;
                    }
        expectNear (after, oracle (newEdit), "patched against full");
        const double first = firstChangeSeconds (oldEdit, newEdit);
        EXPECT_GE (first, 0.0);
        const double block = prorender::settingsFor (take, newEdit).blockSamples / rate;
        EXPECT_GE (stats.startSeconds, first - 6.0 - block - 1.0e-9);
        EXPECT_LE (stats.startSeconds, first);
        return stats;
    }

    // Renders newEdit from the cached render of oldEdit and expects a full render.
    void expectFullRender (const TakeEdit& oldEdit, const TakeEdit& newEdit, const char* what)
    {
        prorender::PatchStats stats;
        juce::String error;
        EXPECT_TRUE (prorender::renderPatchToCache (take, oldEdit, newEdit, error, {}, {}, &stats)) << what << ": " << error;
        EXPECT_FALSE (stats.patched) << what;
        EXPECT_TRUE (TakeStems::find (take, newEdit).vocalEdited) << what;
        expectCacheShape();
        // Parallel stretches of a full render are within 1e-4 of one run, not bit for bit.
        expectNear (readWavFile (wav()), oracle (newEdit), what);
    }
};

//==============================================================================
TEST_P (ProCache, AnEditWithoutAKeyTouchesNothing)
{
    makeTake (20.0);
    TakeEdit e;
    e.lineGainDb[0] = -3.0f;   // the voice render does not depend on it
    ASSERT_TRUE (e.proRenderKey().isEmpty());
    juce::String error = "old";
    prorender::PatchStats stats;
    stats.patched = true;
    EXPECT_TRUE (prorender::renderToCache (take, e, error, {}, {}));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (prorender::renderPatchToCache (take, baseEdit(), e, error, {}, {}, &stats));
    EXPECT_FALSE (stats.patched);
    EXPECT_FALSE (wav().exists());
    EXPECT_FALSE (json().exists());
}

TEST_P (ProCache, AFullRenderWritesTheKeyAndAStereoFloatFileOfTheDryLength)
{
    for (const double r : { 48000.0, 24000.0 })
    {
        SCOPED_TRACE (r);
        makeTake (20.0, r);
        auto e = baseEdit();
        e.setNoteEdit ({ noteNear (5.0).id, 150.0f, 0, 0, 1, -1, -1, 0, 0 });
        double lastProgress = -1.0;
        bool rising = true;
        juce::String error;
        ASSERT_TRUE (prorender::renderToCache (take, e, error, {}, [&] (double p)
        {
            rising = rising && p >= lastProgress;
            lastProgress = p;
        })) << error;
        EXPECT_TRUE (rising);
        EXPECT_EQ (lastProgress, 1.0);
        expectCacheShape();

        // "render.json" is exactly {"key": the edit's key}.
        const auto root = juce::JSON::parse (json().loadFileAsString());
        EXPECT_EQ (keysOf (root), juce::StringArray ("key"));
        EXPECT_EQ (root["key"].toString(), e.proRenderKey());

        const auto stems = TakeStems::find (take, e);
        EXPECT_TRUE (stems.vocalEdited);
        EXPECT_EQ (stems.vocal, wav());
        expectNear (readWavFile (wav()), oracle (e), "against one worker");

        // No temporary file is left beside it.
        EXPECT_EQ (take.getChildFile ("analysis").findChildFiles (juce::File::findFiles, false, "*.tmp*").size(), 0);
        auto hidden = take.getChildFile ("analysis").findChildFiles (juce::File::findFiles, false, ".*");
        EXPECT_EQ (hidden.size(), 0);
    }
}

TEST_P (ProCache, ASecondRenderOfTheSameEditLeavesTheFileAsItWas)
{
    makeTake (20.0);
    auto e = baseEdit();
    e.setNoteEdit ({ noteNear (5.0).id, 0, 0, 0, 1, -1, -1, 0, 4.0f });
    renderFull (e);
    const auto stamp = juce::Time (1600000000000);
    ASSERT_TRUE (wav().setLastModificationTime (stamp));
    ASSERT_TRUE (json().setLastModificationTime (stamp));
    int progressCalls = 0;
    juce::String error;
    EXPECT_TRUE (prorender::renderToCache (take, e, error, {}, [&] (double) { ++progressCalls; }));
    EXPECT_EQ (wav().getLastModificationTime(), stamp);
    EXPECT_EQ (json().getLastModificationTime(), stamp);
    EXPECT_EQ (progressCalls, 0);

    // An edit changed and changed back before its render ran is the cached one: no render.
    auto changed = e;
    changed.setNoteEdit ({ noteNear (5.0).id, 300.0f, 0, 0, 1, -1, -1, 0, 4.0f });
    prorender::PatchStats stats;
    EXPECT_TRUE (prorender::renderPatchToCache (take, changed, e, error, {}, {}, &stats));
    EXPECT_FALSE (stats.patched);
    EXPECT_EQ (wav().getLastModificationTime(), stamp);
    EXPECT_EQ (json().getLastModificationTime(), stamp);
}

TEST_P (ProCache, ANoteEditPatchesTheChangedSecondsAsAFullRenderWould)
{
    makeTake (24.0);
    const auto base = baseEdit();
    struct Row
    {
        const char* what;
        std::function<void (TakeEdit&)> change;
    };
    const auto mid = noteNear (12.0), first = noteNear (0.0), last = noteNear (22.8), phraseEnd = noteNear (10.8);
    ASSERT_LT (first.start, 0.5);
    ASSERT_GT (last.end, 23.0);
    const Row rows[] = {
        { "pitch mid-take", [&] (TakeEdit& e) { e.setNoteEdit ({ mid.id, 200.0f, 0, 0, 1, -1, -1, 0, 0 }); } },
        { "pitch in the first 0.5 s", [&] (TakeEdit& e) { e.setNoteEdit ({ first.id, -100.0f, 0, 0, 1, -1, -1, 0, 0 }); } },
        { "pitch in the last second", [&] (TakeEdit& e) { e.setNoteEdit ({ last.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 }); } },
        { "a moved note", [&] (TakeEdit& e) { e.setNoteTime ({ mid.id, 80.0f, 1.0f }); } },
        { "a stretched note", [&] (TakeEdit& e) { e.setNoteTime ({ phraseEnd.id, 0.0f, 1.3f }); } },
        { "a gain edit", [&] (TakeEdit& e) { e.setNoteEdit ({ mid.id, 0, 0, 0, 1, -1, -1, 0, 6.0f }); } },
        { "a formant edit", [&] (TakeEdit& e) { e.setNoteEdit ({ mid.id, 0, 0, 0, 1, -1, -1, 300.0f, 0 }); } },
    };
    renderFull (base);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Every patch starts from the full render of the base edit.
        auto edit = base;
        row.change (edit);
        ASSERT_NE (edit.proRenderKey(), base.proRenderKey());
        const auto stats = expectPatched (base, edit);
        EXPECT_LE (stats.seamDb, -80.0f);
        // Back to the base edit: a patch again, and the same file as the first full render.
        expectPatched (edit, base);
    }
}

TEST_P (ProCache, WhatAPatchCannotShowEqualIsRenderedInFull)
{
    makeTake (24.0);
    const auto mid = noteNear (12.0);
    auto base = baseEdit();
    base.setNoteEdit ({ mid.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto withChain = [&] (juce::var chain)
    {
        auto e = base;
        e.chain = chain;
        return e;
    };
    auto noteChange = [&] (TakeEdit e)
    {
        e.setNoteEdit ({ mid.id, 250.0f, 0, 0, 1, -1, -1, 0, 0 });
        return e;
    };

    ASSERT_TRUE (writeWav (take.getChildFile ("comp/phrase.wav"), rate, 1, (long long) (2.0 * rate), sineWave (330.0, 0.1, rate)));
    TakeEdit::Comp comp;
    comp.file = "comp/phrase.wav";
    comp.at = (juce::int64) (3.0 * rate);
    comp.start = 3.2;
    comp.end = 4.6;
    comp.source = "Song 2";

    struct Row
    {
        const char* what;
        TakeEdit oldEdit, newEdit;
    };
    auto chainChanged = noteChange (withChain (chainOf ({ { paramid::tuneOn, 0.0 }, { paramid::reverbMix, 50.0 } })));
    auto cleanupChanged = noteChange (base);
    cleanupChanged.cleanup = juce::JSON::parse (R"({"denoise": 30})");
    auto compChanged = noteChange (base);
    compChanged.comps.push_back (comp);
    auto sendChanged = noteChange (base);
    sendChanged.setRegion ({ 8.0, 14.0, 0, 0, 40.0f, 0 });
    auto thirdChanged = base;
    for (const auto& n : analysis.notes)
        if (n.start > 2.0 && n.end < 14.0)
            thirdChanged.setNoteEdit ({ n.id, 200.0f, 0, 0, 1, -1, -1, 0, 0 });
    // Effect 10's growl and the chain's harmony keep a state from the chain's start. The
    // change is at a phrase's first note, so that without a reverb the entry cross-fade
    // lies in a silent rest and shows nothing: the patch is refused for what the chain is.
    const auto fx10 = chainOf ({ { paramid::tuneOn, 0.0 }, { paramid::reverbMix, 0.0 }, { paramid::voiceFxMode, 10.0 } });
    const auto harmony = chainOf ({ { paramid::tuneOn, 0.0 }, { paramid::reverbMix, 0.0 }, { paramid::harmonyOn, 1.0 } });
    const Row rows[] = {
        { "a chain change", base, chainChanged },
        { "a clean-up change", base, cleanupChanged },
        { "a comp change", base, compChanged },
        { "a send change", base, sendChanged },
        { "a change over a third of the take", base, thirdChanged },
        { "effect 10", withChain (fx10), noteChange (withChain (fx10)) },
        { "the chain's harmony", withChain (harmony), noteChange (withChain (harmony)) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        renderFull (row.oldEdit);
        expectFullRender (row.oldEdit, row.newEdit, row.what);
    }
}

TEST_P (ProCache, AMissingOrDamagedCachedFileIsRenderedInFull)
{
    makeTake (20.0);
    const auto mid = noteNear (10.0);
    auto base = baseEdit();
    base.setNoteEdit ({ mid.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto edit = base;
    edit.setNoteEdit ({ mid.id, -100.0f, 0, 0, 1, -1, -1, 0, 0 });
    const auto n = (long long) dry.size();
    struct Row
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
    };
    const Row rows[] = {
        { "deleted", [] (const juce::File& f) { f.deleteFile(); } },
        { "short", [&] (const juce::File& f) { writeWav (f, rate, 2, n - 1, sineWave (200.0, 0.1, rate)); } },
        { "mono", [&] (const juce::File& f) { writeWav (f, rate, 1, n, sineWave (200.0, 0.1, rate)); } },
        { "16-bit", [&] (const juce::File& f) { writeWav (f, rate, 2, n, sineWave (200.0, 0.1, rate), 16); } },
        { "another rate", [&] (const juce::File& f) { writeWav (f, 44100.0, 2, n, sineWave (200.0, 0.1, rate)); } },
        { "cut off", [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              bytes.setSize (bytes.getSize() - 4000);
              f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
        { "a folder", [] (const juce::File& f)
          {
              f.deleteFile();
              f.getChildFile ("inside").replaceWithText ("x");
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        wav().deleteRecursively();
        json().deleteFile();
        renderFull (base);
        row.damage (wav());
        if (wav().isDirectory())
        {
            // A folder in the file's place cannot be replaced: the render fails and says so.
            prorender::PatchStats stats;
            juce::String error;
            EXPECT_FALSE (prorender::renderPatchToCache (take, base, edit, error, {}, {}, &stats));
            EXPECT_EQ (error, "Can't write the edited vocal");
            EXPECT_FALSE (stats.patched);
            EXPECT_FALSE (TakeStems::find (take, edit).vocalEdited);
            continue;
        }
        expectFullRender (base, edit, row.what);
    }
}

TEST_P (ProCache, ARenderJsonOfAnotherEditIsRenderedInFull)
{
    makeTake (20.0);
    const auto mid = noteNear (10.0);
    auto base = baseEdit();
    base.setNoteEdit ({ mid.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto other = base, edit = base;
    other.setNoteEdit ({ mid.id, 40.0f, 0, 0, 1, -1, -1, 0, 0 });
    edit.setNoteEdit ({ mid.id, -100.0f, 0, 0, 1, -1, -1, 0, 0 });
    renderFull (other);
    expectFullRender (base, edit, "the cache holds another edit");
    json().replaceWithText ("{\"key\": 12}");
    expectFullRender (edit, base, "a key that is no text");
    json().replaceWithText ("not json");
    expectFullRender (base, edit, "no JSON");
}

TEST_P (ProCache, AChainStateOlderThanThePreRollIsRenderedInFull)
{
    // The chain's own tuning (on while the edit has no note edits, only note times) keeps
    // its pitch history and grain positions from phrase to phrase: a chain started fresh
    // 6 s before a change far into the take does not meet the old output at its entry.
    // Kept, such a patch would differ from a full render; the entry difference says so.
    const auto tuned = chainOf ({ { paramid::tuneOn, 1.0 }, { paramid::reverbMix, 35.0 } });
    makeTake (30.0, 48000.0, tuned);
    auto base = baseEdit();
    base.chain = tuned;
    base.setNoteTime ({ noteNear (5.0).id, 30.0f, 1.0f });
    auto edit = base;
    edit.setNoteTime ({ noteNear (20.0).id, 60.0f, 1.0f });
    ASSERT_TRUE (prorender::settingsFor (take, edit).params.tuneOn);
    renderFull (base);

    prorender::PatchStats stats;
    juce::String error;
    EXPECT_TRUE (prorender::renderPatchToCache (take, base, edit, error, {}, {}, &stats)) << error;
    EXPECT_FALSE (stats.patched);
    EXPECT_GT (stats.seamDb, -80.0f);
    expectNear (readWavFile (wav()), oracle (edit), "a chain state older than the pre-roll");

    // The same edit near the start: the chain starts at the take's start, where the full
    // render's did, and the patch is kept.
    auto early = base;
    early.setNoteTime ({ noteNear (3.0).id, 60.0f, 1.0f });
    renderFull (base);
    const auto kept = expectPatched (base, early);
    EXPECT_EQ (kept.startSeconds, 0.0);
}

TEST_P (ProCache, ANewOutputThatNeverMeetsTheOldOneWithin12SecondsIsRenderedInFull)
{
    // No chain of this studio rings for 12 s, so the cached render is given such a tail by
    // hand: from the changed note on, a hum that the chain run never makes. The patch's
    // chain meets the old output at its entry but never after the change: it gives up 12 s
    // after the change, says how close it came, and the take is rendered in full.
    makeTake (30.0);
    const auto& note = noteNear (9.0);
    auto base = baseEdit();
    base.setNoteEdit ({ note.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto edit = base;
    edit.setNoteEdit ({ note.id, -100.0f, 0, 0, 1, -1, -1, 0, 0 });
    renderFull (base);
    auto cached = readWavFile (wav());
    ASSERT_EQ (cached.channels.size(), 2u);
    const auto from = (size_t) (note.start * rate);
    for (auto& channel : cached.channels)
        for (size_t i = from; i < channel.size(); ++i)
            channel[i] += 0.001f * (float) std::sin (twoPi * 50.0 * (double) i / rate);
    juce::AudioBuffer<float> hummed (2, (int) cached.length);
    for (int ch = 0; ch < 2; ++ch)
        std::copy (cached.channels[(size_t) ch].begin(), cached.channels[(size_t) ch].end(), hummed.getWritePointer (ch));
    juce::String error;
    ASSERT_TRUE (prorender::detail::writeCache (take, hummed, rate, base.proRenderKey(), error)) << error;

    prorender::PatchStats stats;
    EXPECT_TRUE (prorender::renderPatchToCache (take, base, edit, error, {}, {}, &stats)) << error;
    EXPECT_FALSE (stats.patched);
    EXPECT_LE (stats.seamDb, -80.0f);
    EXPECT_NEAR (stats.tailDb, 20.0f * std::log10 (0.001f), 3.0f);
    expectNear (readWavFile (wav()), oracle (edit), "after a tail over 12 s");
}

TEST_P (ProCache, CancelOrAFullDiskLeavesTheCacheAsItWas)
{
    makeTake (20.0);
    const auto mid = noteNear (10.0);
    auto base = baseEdit();
    base.setNoteEdit ({ mid.id, 100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto edit = base;
    edit.setNoteEdit ({ mid.id, -100.0f, 0, 0, 1, -1, -1, 0, 0 });
    auto chainEdit = edit;
    chainEdit.chain = chainOf ({ { paramid::tuneOn, 0.0 }, { paramid::reverbMix, 60.0 } });
    renderFull (base);
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav().loadFileAsData (wavBytes));
    const auto jsonText = textOf (json());
    auto expectUnchanged = [&] (const char* what)
    {
        juce::MemoryBlock bytesNow;
        EXPECT_TRUE (wav().loadFileAsData (bytesNow) && bytesNow == wavBytes) << what;
        EXPECT_EQ (textOf (json()), jsonText) << what;
        EXPECT_TRUE (TakeStems::find (take, base).vocalEdited) << what;
        EXPECT_EQ (take.getChildFile ("analysis").findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << what;
    };

    // Cancelled at the first question and at later ones, in the full render and the patch.
    for (const int after : { 0, 1, 2, 3, 5, 8, 20 })
    {
        SCOPED_TRACE (after);
        int asked = 0;
        auto cancel = [&] { return asked++ >= after; };
        juce::String error;
        const bool fullOk = prorender::renderToCache (take, chainEdit, error, cancel, {});
        if (! fullOk)
        {
            EXPECT_EQ (error, "Cancelled");
            expectUnchanged ("full");
        }
        asked = 0;
        prorender::PatchStats stats;
        if (fullOk)
            renderFull (base);
        const bool patchOk = prorender::renderPatchToCache (take, base, edit, error, cancel, {}, &stats);
        if (! patchOk)
        {
            EXPECT_EQ (error, "Cancelled");
            EXPECT_FALSE (stats.patched);
            expectUnchanged ("patch");
        }
        else
        {
            renderFull (base);
        }
    }

    // A disk that fills while the file is written: the write fails and the old cache stays.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = (rlim_t) wav().getSize() - 1;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
    juce::String fullError, patchError;
    const bool fullOk = prorender::renderToCache (take, chainEdit, fullError, {}, {});
    prorender::PatchStats stats;
    const bool patchOk = prorender::renderPatchToCache (take, base, edit, patchError, {}, {}, &stats);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);
    EXPECT_FALSE (fullOk);
    EXPECT_EQ (fullError, "Can't write the edited vocal");
    EXPECT_FALSE (patchOk);
    EXPECT_EQ (patchError, "Can't write the edited vocal");
    EXPECT_FALSE (stats.patched);
    expectUnchanged ("full disk");
}

// The harmony voice's render keeps the dry voice and the harmony in hidden files beside
// the cache: a cancel, a disk that fills while either is written, and a finished render
// leave none of them, and a full disk is the render's error with the cache as it was.
TEST_P (ProCache, TheHarmonyVoicesFilesGoWithTheRenderAndAFullDiskIsItsError)
{
    makeTake (20.0);
    const auto base = baseEdit();
    renderFull (base);
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav().loadFileAsData (wavBytes));
    const auto jsonText = textOf (json());
    auto harmonised = base;
    harmonised.chain = chainOf ({ { "X_HARMONY", 1.0 }, { "X_HARMONY_MIX", 50.0 } });
    const auto hiddenFiles = [&] { return take.getChildFile ("analysis").findChildFiles (juce::File::findFiles, false, ".*").size(); };
    auto expectUnchanged = [&] (const juce::String& what)
    {
        juce::MemoryBlock bytesNow;
        EXPECT_TRUE (wav().loadFileAsData (bytesNow) && bytesNow == wavBytes) << what;
        EXPECT_EQ (textOf (json()), jsonText) << what;
        EXPECT_EQ (hiddenFiles(), 0) << what;
    };

    for (const int after : { 0, 2, 5, 12 })
    {
        int asked = 0;
        juce::String error;
        if (! prorender::renderToCache (take, harmonised, error, [&] { return asked++ >= after; }, {}))
        {
            EXPECT_EQ (error, "Cancelled");
            expectUnchanged ("cancelled after " + juce::String (after));
        }
        else
        {
            renderFull (base);
            ASSERT_TRUE (wav().loadFileAsData (wavBytes));
        }
    }

    // The cache holds two channels of the voice, the dry voice's file one, the harmony's
    // two: a limit of a quarter of the cache stops the first, of three quarters the second.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    for (const auto share : { 0.25, 0.75 })
    {
        rlimit tight = saved;
        tight.rlim_cur = (rlim_t) ((double) wav().getSize() * share);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tight), 0);
        juce::String error;
        const bool ok = prorender::renderToCache (take, harmonised, error, {}, {});
        setrlimit (RLIMIT_FSIZE, &saved);
        EXPECT_FALSE (ok) << share;
        EXPECT_EQ (error, "Can't write the edited vocal") << share;
        expectUnchanged ("a disk full at " + juce::String (share));
    }
    std::signal (SIGXFSZ, oldHandler);

    juce::String error;
    ASSERT_TRUE (prorender::renderToCache (take, harmonised, error, {}, {})) << error;
    EXPECT_EQ (hiddenFiles(), 0);
    juce::MemoryBlock withHarmony;
    ASSERT_TRUE (wav().loadFileAsData (withHarmony));
    EXPECT_FALSE (withHarmony == wavBytes);
}

// A patch copies the cached render around the patched stretch into a new file a block at
// a time: the file is byte for byte the one its samples give written whole, and an edit
// that changes nothing audible leaves the file byte for byte as it was under its new key.
TEST_P (ProCache, APatchedFileIsItsSamplesWrittenWholeByteForByte)
{
    makeTake (30.0);
    const auto base = baseEdit();
    renderFull (base);
    juce::MemoryBlock first;
    ASSERT_TRUE (wav().loadFileAsData (first));

    // An edit of a note the take does not have: a new key, nothing to hear.
    auto silentChange = base;
    silentChange.setNoteEdit ({ -5, 150.0f, 0, 0, 1, -1, -1, 0, 0 });
    ASSERT_NE (silentChange.proRenderKey(), base.proRenderKey());
    prorender::PatchStats stats;
    juce::String error;
    ASSERT_TRUE (prorender::renderPatchToCache (take, base, silentChange, error, {}, {}, &stats)) << error;
    EXPECT_FALSE (stats.patched);
    juce::MemoryBlock rekeyed;
    ASSERT_TRUE (wav().loadFileAsData (rekeyed));
    EXPECT_TRUE (rekeyed == first);
    EXPECT_TRUE (TakeStems::find (take, silentChange).vocalEdited);

    auto edit = silentChange;
    edit.setNoteEdit ({ noteNear (12.0).id, 150.0f, 0, 0, 1, -1, -1, 0, 0 });
    expectPatched (silentChange, edit);
    juce::MemoryBlock patched;
    ASSERT_TRUE (wav().loadFileAsData (patched));
    const auto samples = readWavFile (wav());
    ASSERT_EQ (samples.channels.size(), 2u);
    const float* channels[] = { samples.channels[0].data(), samples.channels[1].data() };
    const auto whole = takecomp::writeFloatTemporary (scratch.folder.getChildFile ("whole.wav"), channels, 2,
                                                      (int) samples.length, rate);
    ASSERT_NE (whole, nullptr);
    juce::MemoryBlock expected;
    ASSERT_TRUE (whole->getFile().loadFileAsData (expected));
    ASSERT_EQ (patched.getSize(), expected.getSize());
    EXPECT_TRUE (patched == expected);
    EXPECT_EQ (take.getChildFile ("analysis").findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_P (ProCache, TenRandomNoteEditsPatchedInTurnStayWithinOneFullRender)
{
    makeTake (30.0, 24000.0);
    std::mt19937 random (54);
    auto edit = baseEdit();
    edit.setNoteEdit ({ analysis.notes[3].id, 50.0f, 0, 0, 1, -1, -1, 0, 0 });
    renderFull (edit);
    int patched = 0;
    for (int step = 0; step < 10; ++step)
    {
        auto next = edit;
        const auto& note = analysis.notes[(size_t) (random() % analysis.notes.size())];
        std::uniform_real_distribution<float> cents (-300.0f, 300.0f), db (-6.0f, 6.0f);
        next.setNoteEdit ({ note.id, cents (random), 0, 0, 1, -1, -1, random() % 2 == 0 ? 0.0f : cents (random), db (random) });
        prorender::PatchStats stats;
        juce::String error;
        ASSERT_TRUE (prorender::renderPatchToCache (take, edit, next, error, {}, {}, &stats)) << error;
        patched += stats.patched ? 1 : 0;
        edit = next;
    }
    EXPECT_GE (patched, 8);
    expectNear (readWavFile (wav()), oracle (edit), "ten patches against one full render");
}

TEST_P (ProCache, TheFileWrittenAsTheRenderGoesIsTheRenderedVoiceByteForByte)
{
    // The full render writes each stretch's samples straight into the cache file: the
    // file is the one the rendered voice would give written whole, byte for byte, over
    // a take long enough for two stretches.
    makeTake (30.0);
    auto e = baseEdit();
    e.setNoteEdit ({ noteNear (8.0).id, 120.0f, 0, 0, 1, -1, -1, 0, 0 });
    renderFull (e);
    juce::MemoryBlock written;
    ASSERT_TRUE (wav().loadFileAsData (written));

    juce::AudioBuffer<float> voice;
    double voiceRate = 0.0;
    juce::String error;
    ASSERT_TRUE (prorender::detail::loadVoice (take, e, voice, voiceRate, error, {})) << error;
    const int n = voice.getNumSamples();
    juce::AudioBuffer<float> whole (2, n);
    ASSERT_TRUE (prorender::renderVoice (voice.getReadPointer (0), n, voiceRate, analysis, e, prorender::settingsFor (take, e),
                                         whole.getWritePointer (0), whole.getWritePointer (1), {}, {}, renderworkers::count()));
    const auto temp = takecomp::writeFloatTemporary (scratch.folder.getChildFile ("whole.wav"), whole.getArrayOfReadPointers(),
                                                     2, n, voiceRate);
    ASSERT_NE (temp, nullptr);
    juce::MemoryBlock expected;
    ASSERT_TRUE (temp->getFile().loadFileAsData (expected));
    ASSERT_EQ (written.getSize(), expected.getSize());
    EXPECT_TRUE (written == expected);
}

INSTANTIATE_TEST_SUITE_P (Workers, ProCache, ::testing::Values (1, 8));

TEST (ProCacheHelper, RendersWithLittleMemory)
{
    const char* request = std::getenv (helperVariable);
    if (request == nullptr)
        GTEST_SKIP() << "runs only as the helper process of another test";
    const juce::File folder (juce::StringArray::fromTokens (request, "|", "")[1]);
    const auto mode = juce::StringArray::fromTokens (request, "|", "")[0];
    // A take long enough that its render needs hundreds of MB more than the process may have.
    const double rate = 48000.0;
    const int n = (int) (600.0 * rate);
    const auto take = folder.getChildFile ("Long");
    take.createDirectory();
    if (! writeWav (take.getChildFile ("Vocal (dry).wav"), rate, 1, n, sineWave (220.0, 0.1, rate)))
        std::_Exit (3);
    TakeEdit e;
    e.chain = plainChain();

    if (! limitAddressSpace (64))
        std::_Exit (4);
    juce::String error;
    const bool ok = mode == "patch" ? prorender::renderPatchToCache (take, e, e, error, {}, {})
                                    : prorender::renderToCache (take, e, error, {}, {});
    std::_Exit (! ok && error == "There is not enough memory to render this take" ? 0 : 5);
}

TEST (ProCacheMemory, AFailedAllocationIsTheRendersErrorNotACrash)
{
    for (const char* mode : { "full", "patch" })
    {
        SCOPED_TRACE (mode);
        zorvatest::ScratchFolder scratch;
        const pid_t pid = startHelper ("ProCacheHelper.RendersWithLittleMemory", mode, scratch.folder);
        ASSERT_GT (pid, 0);
        int status = 0;
        waitpid (pid, &status, 0);
        ASSERT_TRUE (WIFEXITED (status)) << "helper died by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }
}
} // namespace

