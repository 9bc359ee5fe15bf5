// Take folders that were tampered with or left in a strange state: a FIFO in place of
// take.json, of a comp file or of the dry voice is refused at once (each call runs under
// a watchdog: before, the open blocked forever, with the folder lock held), an oversized
// take.json is kept aside unread, the lists of an edit are cut at their limits and what
// was left out is said, and the temporary files of killed runs are removed.
#include "TakeFixtures.h"
#include "dsp/ParameterTable.h"
#include "presets/StoreFiles.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"
#include "takes/TakeComp.h"
#include "takes/TakeEdit.h"
#include "takes/TakeServices.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRender.h"
#include "takes/render/ProRenderParts.h"

#include <sys/stat.h>

using namespace taketest;

namespace
{
constexpr double rate = 48000.0;

// Each test starts from a fresh "Take 1" that holds one healthy recording, then plants its own bad
// file. A failure can therefore be put down to that file and not to a take with no voice.
struct HostileTake : ::testing::Test
{
    // Must stay declared before take: members are initialised in declaration order, and take's
    // initialiser reads scratch.folder.
    zorvatest::ScratchFolder scratch;
    juce::File take = scratch.folder.getChildFile ("Take 1");

    void SetUp() override
    {
        // Two seconds of mono sine, 2.0 * 48000 = 96000 samples, so the comps and renders below
        // have real audio to work on. A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (dry).wav"), rate, 1, (long long) (2.0 * rate),
                               sineWave (220.0, 0.3, rate)));
    }

    // Opening a FIFO for reading blocks until some process opens it for writing, and no test here
    // does. The parent is created first because a new take has no comp folder. mkfifo fails when
    // the path already exists, so a real file has to be deleted before the call. The ASSERT leaves
    // this helper alone; the calling test runs on.
    void fifo (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }

    // Looks in the take folder itself, not in its subfolders, and matches any suffix after "bad-",
    // so the tests don't depend on how the kept file is numbered or dated.
    juce::Array<juce::File> keptAside() const
    {
        return take.findChildFiles (juce::File::findFiles, false, "take.json.bad-*");
    }
};

// A comp of half a second, 0.5 to 1.0, which lies within the two-second voice. Nothing is created
// on disk: the caller decides what stands at the path, if anything.
TakeEdit::Comp compOf (const juce::String& file)
{
    TakeEdit::Comp c;
    c.file = file;
    c.at = 0;
    c.start = 0.5;
    c.end = 1.0;
    c.source = "Take 2";
    return c;
}
} // namespace

TEST_F (HostileTake, AFifoAsTakeJsonIsKeptAsideAndNeverRead)
{
    const auto file = take.getChildFile ("take.json");
    fifo (file);
    const auto edit = zorvatest::unblocked ("TakeEdit::load", [&] { return TakeEdit::load (take); });
    EXPECT_TRUE (edit == TakeEdit()) << "read as an empty edit";
    EXPECT_EQ (keptAside().size(), 1) << "moved aside for the user to see";
    storefiles::takeUnreported();

    // The next save writes a real file in its place.
    auto changed = edit;
    changed.fadeIn = 0.25;
    // Saving is timed as well, since a save that opened a FIFO still standing at this path would
    // hang just as a load would.
    ASSERT_TRUE (zorvatest::unblocked ("TakeEdit::save", [&] { return changed.save (take); }));
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // Checks the file type, because a FIFO left in place would also pass a test for mere
    // existence.
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_DOUBLE_EQ (TakeEdit::load (take).fadeIn, 0.25);
}

TEST_F (HostileTake, AnOversizedTakeJsonIsKeptAsideUnreadAndNotWrittenOver)
{
    // A valid edit padded past the largest take.json read.
    const auto file = take.getChildFile ("take.json");
    {
        // The stream lives in its own block so that it is flushed and closed before the size is
        // measured and the file is loaded.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // Spaces between JSON tokens are legal, so the text stays valid however long it grows. Had
        // it been parsed, fadeIn would be 0.5; the 0.0 expected below can't come from a syntax
        // error.
        out << "{\"version\": 2, \"fadeIn\": 0.5";
        const juce::String spaces = juce::String::repeatedString (" ", 1 << 16);
        // The <= makes the padding alone exceed the limit. With a limit of 131072, for example,
        // blocks are written at 0, 65536 and 131072, which gives 196608 bytes.
        for (juce::int64 written = 0; written <= TakeEdit::maxFileBytes; written += 1 << 16)
            out << spaces;
        out << "}";
    }
    ASSERT_GT (file.getSize(), TakeEdit::maxFileBytes);
    const auto edit = TakeEdit::load (take);
    EXPECT_DOUBLE_EQ (edit.fadeIn, 0.0) << "not read";
    ASSERT_EQ (keptAside().size(), 1);
    EXPECT_GT (keptAside()[0].getSize(), TakeEdit::maxFileBytes) << "kept whole";
    storefiles::takeUnreported();
}

TEST_F (HostileTake, ListsBeyondTheirLimitsAreCutAndSaid)
{
    // One row per capped list: its key in the JSON, its cap, a maker for the i-th entry, and a
    // reader of how many entries survived parsing.
    struct Case
    {
        const char* list;
        int limit;
        std::function<juce::var (int)> entry;
        std::function<size_t (const TakeEdit&)> count;
    };
    const Case cases[] = {
        { "noteEdits", TakeEdit::maxNoteEdits,
          [] (int i) { auto* o = new juce::DynamicObject(); o->setProperty ("id", i + 1); o->setProperty ("pitchShiftCents", 50); return juce::var (o); },
          [] (const TakeEdit& e) { return e.noteEdits.size(); } },
        { "noteTimes", TakeEdit::maxNoteTimes,
          [] (int i) { auto* o = new juce::DynamicObject(); o->setProperty ("id", i + 1); o->setProperty ("shiftMs", 20); return juce::var (o); },
          [] (const TakeEdit& e) { return e.noteTimes.size(); } },
        { "noteSplits", TakeEdit::maxNoteMarks, [] (int i) { return juce::var (0.01 * i); },
          [] (const TakeEdit& e) { return e.noteSplits.size(); } },
        { "comps", TakeEdit::maxComps,
          [] (int i)
          {
              auto* o = new juce::DynamicObject();
              o->setProperty ("file", "comp/c" + juce::String (i) + ".wav");
              // Entries are one second long with one second between them (entry 3 covers 6.0 to
              // 7.0), so none overlaps another and the cap is the reason an entry is dropped.
              o->setProperty ("start", 2.0 * i);
              o->setProperty ("end", 2.0 * i + 1.0);
              return juce::var (o);
          },
          [] (const TakeEdit& e) { return e.comps.size(); } },
        { "regions", TakeEdit::maxRegions,
          [] (int i)
          {
              auto* o = new juce::DynamicObject();
              o->setProperty ("start", 2.0 * i);
              o->setProperty ("end", 2.0 * i + 1.0);
              o->setProperty ("voiceDb", -3);
              return juce::var (o);
          },
          [] (const TakeEdit& e) { return e.regions.size(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        // Both sides of the boundary: a list exactly at its limit is kept whole with no message,
        // and one entry more gives one message. That is why extra also serves as the expected
        // number of messages.
        for (const int extra : { 0, 1 })
        {
            juce::Array<juce::var> list;
            for (int i = 0; i < c.limit + extra; ++i)
                list.add (c.entry (i));
            juce::DynamicObject::Ptr root (new juce::DynamicObject());
            root->setProperty ("version", 3);
            root->setProperty (c.list, list);
            juce::StringArray refused;
            const auto edit = TakeEdit::fromVar (juce::var (root.get()), &refused);
            EXPECT_EQ (c.count (edit), (size_t) c.limit);
            ASSERT_EQ (refused.size(), extra);
            if (extra > 0)
            {
                EXPECT_TRUE (refused[0].contains (juce::String (c.limit))) << refused[0];
            }
        }
    }

    // Through the file, as the editor reads it.
    TakeEdit many;
    for (int i = 0; i <= TakeEdit::maxComps; ++i)
        many.comps.push_back (compOf ("comp/c" + juce::String (i) + ".wav"));
    // compOf gives every comp the same 0.5 to 1.0, so they are spread out here in the same pattern
    // as the table's entries.
    for (size_t i = 0; i < many.comps.size(); ++i)
        many.comps[i].start = 2.0 * (double) i, many.comps[i].end = 2.0 * (double) i + 1.0;
    // The save accepts all maxComps + 1 entries; the cut and its message come when the file is
    // loaded.
    ASSERT_TRUE (many.save (take));
    juce::StringArray refused;
    EXPECT_EQ (TakeEdit::load (take, &refused).comps.size(), (size_t) TakeEdit::maxComps);
    EXPECT_EQ (refused.size(), 1);
}

TEST_F (HostileTake, AFifoAsACompFileOrTheDryVoiceFailsTheRenderAndTheAnalysisAtOnce)
{
    TakeEdit edit;
    edit.addComp (compOf ("comp/pipe.wav"));
    fifo (take.getChildFile ("comp/pipe.wav"));

    juce::String error;
    const auto comped = zorvatest::unblocked ("dryFileFor", [&] { return takecomp::dryFileFor (take, edit, error); });
    EXPECT_EQ (comped, juce::File());
    EXPECT_TRUE (error.contains ("comp/pipe.wav")) << error;

    juce::String renderError;
    const bool rendered = zorvatest::unblocked ("renderToCache", [&]
    {
        return prorender::renderToCache (take, edit, renderError, {}, {});
    });
    EXPECT_FALSE (rendered);
    EXPECT_TRUE (renderError.isNotEmpty());

    // A FIFO in place of the dry voice: the pitch analysis says it can't read it.
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    // The real recording has to go first, or mkfifo would fail on the existing path.
    ASSERT_TRUE (dry.deleteFile());
    fifo (dry);
    juce::String analysisError;
    const auto result = zorvatest::unblocked ("loadOrAnalyse", [&]
    {
        return pitchanalysis::loadOrAnalyse (take, dry, analysisError, {});
    });
    // A failed analysis is recognised by a sample rate that is not above zero, along with the
    // error text.
    EXPECT_FALSE (result.sampleRate > 0.0);
    EXPECT_TRUE (analysisError.isNotEmpty());
    // The folder lock was let go: a second call does not wait on the first.
    EXPECT_FALSE (zorvatest::unblocked ("loadOrAnalyse again", [&]
    {
        return pitchanalysis::loadOrAnalyse (take, dry, analysisError, {}).sampleRate > 0.0;
    }));
}

TEST_F (HostileTake, ARenderThatWouldNotFitInMemoryIsRefusedAndTheCacheStays)
{
    TakeEdit edit;
    juce::DynamicObject::Ptr chain (new juce::DynamicObject());
    chain->setProperty (paramid::reverbMix, 30);
    edit.chain = juce::var (chain.get());
    juce::String error;
    ASSERT_TRUE (prorender::renderToCache (take, edit, error, {}, {})) << error;
    const auto wav = take.getChildFile ("analysis").getChildFile ("Vocal (edited).wav");
    const auto before = wav.getLastModificationTime();

    // The edit must differ from the one just rendered, so that the refused call is asking for new
    // output and not for what the cache already holds.
    chain->setProperty (paramid::reverbMix, 60);
    // A var shares its DynamicObject, so edit.chain already sees the 60; the clone separates the
    // edit from chain.
    edit.chain = juce::var (chain.get()).clone();
    prorender::detail::setAvailableMemoryForTests (1024);
    // An EXPECT and not an ASSERT: an early return here would skip the next line and leave the
    // tiny memory figure set for later tests.
    EXPECT_FALSE (prorender::renderToCache (take, edit, error, {}, {}));
    prorender::detail::setAvailableMemoryForTests (-1);
    EXPECT_EQ (error, "There is not enough memory to render this take");
    EXPECT_EQ (wav.getLastModificationTime(), before);

    // The same edit renders once the figure is reset, which shows that memory alone caused the
    // refusal.
    ASSERT_TRUE (prorender::renderToCache (take, edit, error, {}, {})) << error;
}

TEST_F (HostileTake, LeftoversOfKilledRunsGoWhenTheTakeOpens)
{
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (2);
    // One leftover for each place and name form: two hidden JSON files in the take folder, hidden
    // WAVs in analysis and comp, and a ".part" export.
    const juce::File stale[] = { take.getChildFile (".take_temp0a1b2c3d.json"), take.getChildFile (".video_temp99aa.json"),
                                 take.getChildFile ("analysis/.Vocal (edited)_temp1f2e3d4c.wav"),
                                 take.getChildFile ("comp/.comp-20260101-101010-ab12_temp5.wav"),
                                 take.getChildFile ("Exports/Song - Zorva 2026-01-02.mp4.part") };
    for (const auto& f : stale)
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText ("left by a killed run"));
        // Set after the text is written, because writing would bring the time back to now.
        ASSERT_TRUE (f.setLastModificationTime (longAgo));
    }
    // A writer that is at work now: its file is kept.
    const auto live = take.getChildFile ("analysis/.Vocal (clean)_temp77.wav");
    // Named in the same pattern as the stale WAV in analysis, but fresh and still open during the
    // clean-up. The loop above has already created the analysis folder it needs.
    juce::FileOutputStream writing (live);
    ASSERT_TRUE (writing.openedOk());
    writing << "being written";
    writing.flush();
    const auto recording = take.getChildFile ("Vocal (dry).wav");

    // Five is exactly the number of stale files, so neither the live file nor the recording was
    // counted as removed.
    EXPECT_EQ (takefolder::removeLeftovers (take), 5);
    for (const auto& f : stale)
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
    EXPECT_TRUE (live.existsAsFile());
    EXPECT_TRUE (recording.existsAsFile());
}
