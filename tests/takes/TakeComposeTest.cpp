// Comps and punch-ins on takes sung over one synthetic backing started at different
// moments: the cut, the comped dry voice and its cache, candidates and the armed target.
#include "TakeFixtures.h"
#include "support/TestHome.h"
#include "core/Paths.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "takes/TakePlayer.h"
#include "takes/TakeStems.h"

#include <functional>
#include <mutex>
#include <regex>
#include <thread>

using namespace taketest;

namespace
{
constexpr double rate = 48000.0;
using Spans = std::vector<std::pair<double, double>>;

// GoogleTest builds a new fixture object for each test, so the takes of one test do not leak into
// the next. The takes of one test share `backing`, and their place in it is the ground truth that
// the alignment results are compared with.
struct Takes : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    // 24 s is the limit for makeTake, which reads this vector without a bounds check: songStart +
    // seconds must not go past 24, and songStart must not be negative.
    const std::vector<float> backing = song (24.0, rate);

    // A take started at `songStart` seconds into the backing, singing a tone except
    // over the given spans of song time.
    juce::File makeTake (const juce::String& name, double songStart, double seconds, double hz, const Spans& quiet = {})
    {
        // Both files of a take have the same number of frames and start at the same moment, so the
        // take's place in the song is fixed by `first` alone. A take started at 2.0 s reads the
        // backing from sample 96000 on.
        const auto folder = scratch.folder.getChildFile (name);
        const auto first = (long long) std::llround (songStart * rate);
        const auto frames = (long long) std::llround (seconds * rate);
        EXPECT_TRUE (writeWav (folder.getChildFile ("Backing.wav"), rate, 2, frames,
                               [&] (int, long long i) { return backing[(size_t) (first + i)]; }));
        EXPECT_TRUE (writeWav (folder.getChildFile ("Vocal (dry).wav"), rate, 1, frames, [=] (int, long long i)
        {
            // Pauses are tested in song time, but the tone's phase runs in take time. A pause at
            // 5.1 s of the song therefore lies at 5.1 s in a take started at 0 and at 3.1 s in one
            // started at 2.0, which is what makes it a shared pause once the takes are aligned.
            const double t = songStart + (double) i / rate;
            for (const auto& [a, b] : quiet)
                if (t >= a && t < b)
                    return 0.0f;
            return (float) (0.3 * std::sin (twoPi * hz * (double) i / rate));
        }));
        // A known dry lead of 0 in both takes makes the voice offset equal to the music offset, so
        // the tests can expect round sample numbers for it.
        writeText (folder.getChildFile ("recording.json"),
                   R"({"format": 1, "finished": true, "end": {"latency": {"dryLeadSamples": 0}}})");
        return folder;
    }

    static std::vector<float> dryOf (const juce::File& take, const char* name = "Vocal (dry).wav")
    {
        auto channels = readWav (take.getChildFile (name));
        return channels.empty() ? std::vector<float>() : channels[0];
    }
};
} // namespace

TEST_F (Takes, APhraseOfAnotherTakeBecomesACompAtTheAlignedPlaceCrossFaded)
{
    // A starts with the song; B two seconds later. Both keep a 0.3 s pause at song time 5.1 s.
    const auto a = makeTake ("Take A", 0.0, 10.0, 440.0, { { 5.1, 5.4 } });
    const auto b = makeTake ("Take B", 2.0, 10.0, 660.0, { { 5.1, 5.4 } });
    const auto alignment = takecomp::alignTakes (a, b, { 5.0, 8.0 });
    ASSERT_TRUE (alignment.ok) << alignment.error;
    // This must hold exactly, as the sample comparisons below index B's voice with i - 96000 (2 s
    // at 48 kHz).
    ASSERT_EQ (alignment.voiceOffset, 96000);

    TakeEdit::Comp comp;
    juce::String error;
    ASSERT_TRUE (takecomp::makeComp (a, b, alignment, 5.0, 8.0, false, comp, error)) << error;
    EXPECT_TRUE (std::regex_match (comp.file.toStdString(), std::regex (R"(comp/comp-\d{8}-\d{6}-[0-9a-f]{1,4}\.wav)"))) << comp.file;
    EXPECT_TRUE (a.getChildFile (comp.file).existsAsFile());
    EXPECT_GE (comp.start, 5.1) << "the cut-in falls into the shared pause";
    EXPECT_LE (comp.start, 5.4);
    EXPECT_NEAR (comp.end, 8.0, 0.15);
    // `at` is the sample of take A where the first sample of the comp file belongs. The file
    // starts a quarter of a second before the cut-in, which leaves sound for the fade: a cut-in at
    // 5.1 s gives 4.85 * 48000 = 232800.
    EXPECT_EQ (comp.at, (juce::int64) std::floor ((comp.start - 0.25) * rate));
    EXPECT_EQ (comp.source, "Take B");
    EXPECT_FALSE (comp.punch);
    EXPECT_EQ (comp.fadeMs, 20.0f);
    // Hidden files are counted too, so a temporary file left beside the comp would make this 2.
    EXPECT_EQ (a.getChildFile ("comp").findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";

    TakeEdit edit;
    edit.addComp (comp);
    const auto comped = takecomp::dryFileFor (a, edit, error);
    ASSERT_EQ (comped, a.getChildFile ("analysis").getChildFile ("Vocal (comp).wav")) << error;
    const auto voice = dryOf (a, "analysis/Vocal (comp).wav"), mine = dryOf (a), theirs = dryOf (b);
    ASSERT_EQ (voice.size(), mine.size());
    // 7.0 s is well inside the comp and 9.0 s well after it, both clear of the fades. Sample
    // 336000 of the comped voice must then be sample 240000 of B. The 480 samples compared span
    // several periods of either tone, so 440 Hz cannot pass for 660 Hz.
    const auto inside = (size_t) std::llround (7.0 * rate), outside = (size_t) std::llround (9.0 * rate);
    for (size_t i = inside; i < inside + 480; ++i)
        ASSERT_NEAR (voice[i], theirs[i - 96000], 1e-6f) << i;
    for (size_t i = outside; i < outside + 480; ++i)
        ASSERT_NEAR (voice[i], mine[i], 1e-6f) << i;
    // Half-way through the fade-out both voices weigh sin(pi / 4).
    const auto middle = (size_t) std::llround (comp.end * rate);
    // The 20 ms fade is centred on comp.end, 10 ms to each side, and has equal power: at the
    // centre both weights are 0.7071, not 0.5. The tolerance is wider here because comp.end need
    // not fall on a sample, and one sample is 1/960 of the fade.
    EXPECT_NEAR (voice[middle], 0.70710678f * (mine[middle] + theirs[middle - 96000]), 2e-3f);
}

TEST_F (Takes, CutsAndTheirErrors)
{
    // In take A's time, B covers 2.0 s to 10.0 s, while A itself ends at 8.0 s. The error cases
    // below rest on these two edges.
    const auto a = makeTake ("Take A", 0.0, 8.0, 440.0);
    const auto b = makeTake ("Take B", 2.0, 8.0, 660.0);
    juce::String error;
    TakeEdit::Comp comp;

    // A phrase at the very start of B, from A (which started earlier): no handle before it.
    const auto back = takecomp::alignTakes (b, a, { 0.0, 1.0 });
    ASSERT_TRUE (back.ok) << back.error;
    ASSERT_TRUE (takecomp::makeComp (b, a, back, -1.0, 1.0, true, comp, error)) << error;
    // The start of -1.0 is clamped to the start of the take. A quarter second before that would be
    // a negative position, so the comp file begins at sample 0 with a shorter handle.
    EXPECT_EQ (comp.at, 0);
    EXPECT_TRUE (comp.file.startsWith ("comp/punch-"));
    EXPECT_TRUE (comp.punch);

    const auto forward = takecomp::alignTakes (a, b, {});
    ASSERT_TRUE (forward.ok) << forward.error;
    struct Case
    {
        double start, end;
        const char* error;
    };
    // The first stretch is 40 ms long. The second is cut to 7.98..8.0 s, which leaves 20 ms. The
    // third lies wholly before 2.0 s, where B has not started yet.
    const Case cases[] = {
        { 3.0, 3.04, "Select a longer stretch" },
        { 7.98, 9.0, "Select a longer stretch" },   // clamped to the take's end
        { 0.5, 1.5, "The other take does not cover this stretch" },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (takecomp::makeComp (a, b, forward, c.start, c.end, false, comp, error)) << c.start;
        EXPECT_EQ (error, c.error) << c.start;
    }
    // A default Alignment counts as not aligned, so a caller that passes one on without a
    // successful alignTakes gets an error instead of a cut at offset 0.
    takecomp::Alignment failed;
    EXPECT_FALSE (takecomp::makeComp (a, b, failed, 3.0, 4.0, false, comp, error));
    EXPECT_EQ (error, "The takes are not aligned");
    // The deletion comes last because the cases above need this voice. `forward` is still a good
    // alignment, so the failure can come from the missing voice alone.
    a.getChildFile ("Vocal (dry).wav").deleteFile();
    EXPECT_FALSE (takecomp::makeComp (a, b, forward, 3.0, 4.0, false, comp, error));
    EXPECT_EQ (error, "A take has no Vocal (dry).wav");
}

TEST_F (Takes, CompedVoiceIsRenderedOncePerChange)
{
    const auto a = makeTake ("Take A", 0.0, 3.0, 440.0);
    const auto analysisFolder = a.getChildFile ("analysis");
    juce::String error;
    TakeEdit edit;
    // Without comps the recorded voice itself is returned, so the caller must treat the result as
    // a file to read and not as a cache it may overwrite.
    EXPECT_EQ (takecomp::dryFileFor (a, edit, error), a.getChildFile ("Vocal (dry).wav"));
    EXPECT_FALSE (analysisFolder.exists()) << "nothing written without comps";

    // Two comps of constant level whose fades touch at 1.2 s.
    const std::vector<float> high (48000, 0.5f), low (48000, -0.25f);
    ASSERT_TRUE (takecomp::writeMono (a.getChildFile ("comp/one.wav"), high.data(), (int) high.size(), rate));
    ASSERT_TRUE (takecomp::writeMono (a.getChildFile ("comp/two.wav"), low.data(), (int) low.size(), rate));
    // With 20 ms fades centred on the cuts, the first comp fades out over 1.18..1.20 s and the
    // second fades in over 1.20..1.22 s. They meet at 1.20 s, sample 57600, where the take's own
    // voice is back at full weight for that one moment. The cuts themselves are samples 57120 and
    // 58080.
    edit.addComp ({ "comp/one.wav", 24000, 0.7, 1.19, 20.0f, "Take B", false });
    edit.addComp ({ "comp/two.wav", 48000, 1.21, 1.8, 20.0f, "Take B", false });
    const auto comped = takecomp::dryFileFor (a, edit, error);
    ASSERT_TRUE (comped.existsAsFile()) << error;
    const auto voice = dryOf (a, "analysis/Vocal (comp).wav"), mine = dryOf (a);
    EXPECT_FLOAT_EQ (voice[48000], 0.5f);
    EXPECT_FLOAT_EQ (voice[72000], -0.25f);
    EXPECT_NEAR (voice[57600], mine[57600], 1e-6f) << "the junction: both fades at 0";
    EXPECT_NEAR (voice[57120], 0.70710678f * (mine[57120] + 0.5f), 1e-4f) << "the first comp's end";
    EXPECT_NEAR (voice[58080], 0.70710678f * (mine[58080] - 0.25f), 1e-4f) << "the second comp's start";

    // A second call without changes writes nothing.
    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (comped.setLastModificationTime (old));
    const auto key = analysisFolder.getChildFile ("comp.json").loadFileAsString();
    EXPECT_TRUE (key.contains ("\r\n"));
    EXPECT_EQ (takecomp::dryFileFor (a, edit, error), comped);
    EXPECT_EQ (comped.getLastModificationTime(), old);

    // A touched dry voice renders again.
    ASSERT_TRUE (a.getChildFile ("Vocal (dry).wav").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    EXPECT_EQ (takecomp::dryFileFor (a, edit, error), comped);
    EXPECT_NE (comped.getLastModificationTime(), old);
    // The key follows the time stamp of the dry voice, not its sound: the samples are unchanged
    // here, and still the key is a new one.
    EXPECT_NE (analysisFolder.getChildFile ("comp.json").loadFileAsString(), key);

    // Two threads at once: both get the same, complete file.
    ASSERT_TRUE (a.getChildFile ("Vocal (dry).wav").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (9)));
    // Each thread has its own result and error slot, and `edit` is just read, so the test adds no
    // data race of its own. The slots of the other thread may be read only after join.
    juce::File results[2];
    juce::String errors[2];
    std::thread other ([&] { results[1] = takecomp::dryFileFor (a, edit, errors[1]); });
    results[0] = takecomp::dryFileFor (a, edit, errors[0]);
    other.join();
    EXPECT_EQ (results[0], comped) << errors[0];
    EXPECT_EQ (results[1], comped) << errors[1];
    EXPECT_EQ (dryOf (a, "analysis/Vocal (comp).wav"), voice);
    // The two files are the comped voice and comp.json. The count includes hidden files, so a
    // temporary that the slower thread left behind would be seen.
    EXPECT_EQ (analysisFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "temporary files left";

    // A comp file that went missing.
    a.getChildFile ("comp/two.wav").deleteFile();
    // The rendered voice from before is still on the disk, but it is not handed out: a missing
    // comp is an error with an empty File, and there is no silent fall back to the recorded voice.
    EXPECT_EQ (takecomp::dryFileFor (a, edit, error), juce::File());
    EXPECT_EQ (error, "A comp file of this take is missing: comp/two.wav");
}

TEST_F (Takes, PunchInLandsInItsTakeAndIsSaved)
{
    const auto a = makeTake ("Take A", 0.0, 10.0, 440.0);
    // The punch take covers 5.0..9.0 s of the song, so the armed stretch 6.0..7.5 s of take A is
    // 1.0..2.5 s of its own time.
    const auto punch = makeTake ("Take P", 5.0, 4.0, 550.0);
    takecomp::armPunch ({ a, 6.0, 7.5 });
    takecomp::PunchTarget target;
    ASSERT_TRUE (takecomp::takeArmedPunch (target));
    // Reading the armed target clears it, so one arming serves one recording. That is why the
    // failing punch below has to arm again.
    EXPECT_FALSE (takecomp::takeArmedPunch (target)) << "taken once";
    EXPECT_EQ (target.take, a);

    TakeEdit::Comp comp;
    takecomp::Alignment alignment;
    juce::String error;
    ASSERT_TRUE (takecomp::applyPunch (target, punch, comp, alignment, error)) << error;
    EXPECT_EQ (alignment.voiceOffset, 5 * 48000);
    EXPECT_GT (alignment.score, 0.9f);
    // applyPunch has already written the comp to take.json. The test loads it from there instead
    // of adding `comp` to an edit, as that would hide a missing save.
    const auto saved = TakeEdit::load (a);
    ASSERT_EQ (saved.comps.size(), (size_t) 1);
    EXPECT_TRUE (saved.comps[0].punch);
    EXPECT_EQ (saved.comps[0].file, comp.file);
    EXPECT_EQ (saved.comps[0].source, "Take P");

    // A punch-in over other music fails and leaves the take as it was.
    const auto before = a.getChildFile ("take.json").loadFileAsString();
    const auto stranger = scratch.folder.getChildFile ("Take S");
    // The stranger's backing is a plain 97 Hz tone that shares no music with the take, so the
    // alignment has to fail before a comp is named in take.json.
    ASSERT_TRUE (writeWav (stranger.getChildFile ("Backing.wav"), rate, 2, 4 * 48000, sineWave (97.0, 0.2, rate)));
    ASSERT_TRUE (writeWav (stranger.getChildFile ("Vocal (dry).wav"), rate, 1, 4 * 48000, sineWave (300.0, 0.2, rate)));
    takecomp::armPunch ({ a, 2.0, 3.0 });
    ASSERT_TRUE (takecomp::takeArmedPunch (target));
    EXPECT_FALSE (takecomp::applyPunch (target, stranger, comp, alignment, error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (a.getChildFile ("take.json").loadFileAsString(), before);
    EXPECT_FALSE (takecomp::takeArmedPunch (target)) << "disarmed whatever the outcome";
}

TEST_F (Takes, PunchOverABackingThatDriftsLandsWhereItWasSung)
{
    // The take's backing was captured 0.1 % fast over its first 20 s, then held; the punch
    // take's is the file itself from 6 s to 16 s. The punch take's voice is a click sung at
    // music time 13.5 s, 2.5 s from the middle of the punch take.
    const auto music = song (40.0, rate, 5);
    const DriftedCapture capture { 1.001, 20.0 * rate };
    const auto take = scratch.folder.getChildFile ("Song 1"), punch = scratch.folder.getChildFile ("Song 1 punch");
    const auto captured = capture.of (music, 30.0, rate);
    ASSERT_TRUE (writeWav (take.getChildFile ("Backing.wav"), rate, 2, (long long) captured.size(),
                           [&] (int, long long i) { return captured[(size_t) i]; }));
    // The take's own voice is silent, so the loudest sample of the comped voice can be nothing but
    // the click from the punch take.
    ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (dry).wav"), rate, 1, (long long) captured.size(), [] (int, long long) { return 0.0f; }));
    const auto from = (long long) (6.0 * rate), sung = (long long) (13.5 * rate);
    ASSERT_TRUE (writeWav (punch.getChildFile ("Backing.wav"), rate, 2, (long long) (10.0 * rate),
                           [&] (int, long long i) { return music[(size_t) (from + i)]; }));
    // The click is a single sample, 13.5 - 6.0 = 7.5 s into the punch take. One sample gives a
    // position that can be compared exactly.
    ASSERT_TRUE (writeWav (punch.getChildFile ("Vocal (dry).wav"), rate, 1, (long long) (10.0 * rate),
                           [&] (int, long long i) { return i == sung - from ? 0.9f : 0.0f; }));
    for (const auto& folder : { take, punch })
        writeText (folder.getChildFile ("recording.json"), R"({"format": 1, "finished": true, "end": {"latency": {"dryLeadSamples": 0}}})");

    TakeEdit::Comp comp;
    takecomp::Alignment alignment;
    juce::String error;
    ASSERT_TRUE (takecomp::applyPunch ({ take, 12.5, 14.5 }, punch, comp, alignment, error)) << error;
    ASSERT_EQ (TakeEdit::load (take).comps.size(), (size_t) 1);

    // The comped voice, as the take now plays it, holds the click where the take's own
    // backing reached that moment of the music.
    const auto comped = takecomp::dryFileFor (take, TakeEdit::load (take), error);
    ASSERT_TRUE (comped.existsAsFile()) << error;
    const auto voice = readWav (comped)[0];
    const auto click = std::max_element (voice.begin(), voice.end()) - voice.begin();
    // The full 0.9 shows that the click was copied at full weight, outside both fades.
    EXPECT_NEAR (voice[(size_t) click], 0.9f, 1e-4f);
    // In the fast capture, music time 13.5 s comes at about 13.5 / 1.001 = 13.487 s, some 650
    // samples early. The tolerance is 96 samples. Aligning at the middle of the punch take, 2.5 s
    // away from the click, would be off by about 120 samples and fail, so the lag must be measured
    // around the punched stretch.
    EXPECT_NEAR ((double) click, capture.captureAt ((double) sung), 0.002 * rate);
}

TEST_F (Takes, ShortPunchWhoseCutsMeetInOnePauseFailsAndLeavesNoFile)
{
    // Both voices pause for 40 ms at song time 6.10 s. A punch over 6.00..6.25 s looks
    // for its cut-in within 0.15 s of 6.00 and its cut-out within 0.15 s of 6.25: both
    // find that one pause.
    const Spans pause { { 6.10, 6.14 } };
    const auto a = makeTake ("Take A", 0.0, 10.0, 440.0, pause);
    const auto punch = makeTake ("Take P", 5.0, 4.0, 550.0, pause);
    TakeEdit::Comp comp;
    takecomp::Alignment alignment;
    juce::String error;

    EXPECT_FALSE (takecomp::applyPunch ({ a, 6.0, 6.25 }, punch, comp, alignment, error));
    EXPECT_EQ (error, "This stretch is too short for a clean cut. Select a longer stretch");
    EXPECT_EQ (a.getChildFile ("comp").findChildFiles (juce::File::findFiles, true, "*").size(), 0) << "no comp file left";
    EXPECT_FALSE (a.getChildFile ("take.json").exists());

    // Over a longer stretch around the same pause the punch goes in.
    ASSERT_TRUE (takecomp::applyPunch ({ a, 5.8, 6.6 }, punch, comp, alignment, error)) << error;
    EXPECT_LT (comp.start, comp.end);
    EXPECT_TRUE (a.getChildFile (comp.file).existsAsFile());
    const auto saved = TakeEdit::load (a);
    ASSERT_EQ (saved.comps.size(), (size_t) 1);
    EXPECT_EQ (saved.comps[0].file, comp.file);
}

TEST_F (Takes, SongKeysAndCandidates)
{
    // A key is the lower-case name without surrounding spaces, trailing counters and dates. Words
    // stay, so "Chorus take (2)" is not the same song as "Chorus", and a name made of digits alone
    // gives an empty key.
    const std::pair<const char*, const char*> keys[] = {
        { "Chorus", "chorus" }, { "Chorus (2)", "chorus" }, { "chorus-3", "chorus" }, { "Chorus take (2)", "chorus take" },
        { "Take 2026-01-01 10-00-00", "take" }, { "  Verse_12 ", "verse" }, { "2024", "" },
    };
    for (const auto& [name, key] : keys)
        EXPECT_EQ (takecomp::songKey (juce::File ("/x").getChildFile (name)), key) << name;

    auto make = [&] (const char* name, int minutesAgo, bool withBacking = true)
    {
        const auto folder = scratch.folder.getChildFile (name);
        EXPECT_TRUE (writeWav (folder.getChildFile ("Vocal (dry).wav"), rate, 1, 480, silentWave()));
        if (withBacking)
        {
            EXPECT_TRUE (writeWav (folder.getChildFile ("Backing.wav"), rate, 2, 480, silentWave()));
        }
        // The date is set last, because creating files in a folder changes the folder's own
        // modification time and would undo the order the test needs.
        folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (minutesAgo));
        return folder;
    };
    const auto take = make ("Chorus (4)", 0);
    const auto verse = make ("Verse", 1);
    const auto chorus = make ("Chorus", 30);
    const auto chorus2 = make ("Chorus (2)", 20);
    const auto chorus3 = make ("chorus-3", 10);
    make ("Chorus (5)", 2, false);
    scratch.folder.getChildFile ("Empty").createDirectory();

    // Takes with the same song key come first, newest first, and then the rest: "Verse" is newer
    // than the three choruses but ends up last. Left out are the take itself, "Chorus (5)" without
    // a backing, and the folder without audio.
    const auto list = takecomp::candidates (take);
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[0], chorus3);
    EXPECT_EQ (list[1], chorus2);
    EXPECT_EQ (list[2], chorus);
    EXPECT_EQ (list[3], verse);
}

//==============================================================================
// What reaches the disk before anything names it: every comp and cache file is synced,
// renamed into place and its folder synced before take.json or the cache's key is
// written, so that a power cut never leaves a name pointing at an empty file.

namespace
{
// Every file and folder written out to the disk while it lives, in order, each with
// whether the file `watched` names then read as a whole float WAV under that name.
struct SyncLog
{
    struct Step
    {
        juce::File file;
        bool folder = false;
        bool watchedWhole = false;
    };

    // The observer holds `this`, so the log must stay in place while it is installed; the mutex
    // member already rules out copying it. `watched` is a function because the name of a comp is
    // not known until it has been written, so it is asked again at each sync.
    SyncLog (std::function<juce::File()> w, int c) : watched (std::move (w)), channels (c)
    {
        paths::setSyncObserver ([this] (const juce::File& f)
        {
            // The file is examined at the moment of the sync, before the lock is taken. Checking
            // it after the write has ended would say nothing about the order. The lock guards the
            // list in case syncs come from more than one thread.
            const bool whole = takecomp::isWholeFloatWav (watched(), channels);
            const std::lock_guard<std::mutex> hold (lock);
            steps.push_back ({ f, f.isDirectory(), whole });
        });
    }
    ~SyncLog() { paths::setSyncObserver ({}); }

    // Whether `file` is a hidden temporary of `target` (".<name>_temp<hex>.<ext>" beside it).
    static bool isTemporaryOf (const juce::File& file, const juce::File& target)
    {
        return file.getParentDirectory() == target.getParentDirectory()
               && file.getFileName().startsWith ("." + target.getFileNameWithoutExtension() + "_temp");
    }

    // The order that keeps `written` safe from a power cut while `naming` is written:
    // its bytes, then its folder (and the folder above when `madeFolder`), then the
    // first write of `naming`, when `written` is whole under its name.
    void expectSafeBefore (const juce::File& written, const juce::File& naming, bool madeFolder) const
    {
        // Finds the first matching step in [from, to) and returns `to` when there is none, so
        // "less than `to`" below means found. The steps are read without the lock, so this may run
        // only once the writes are over.
        const auto at = [this] (size_t from, size_t to, const std::function<bool (const Step&)>& is)
        {
            for (size_t i = from; i < to; ++i)
                if (is (steps[i]))
                    return i;
            return to;
        };
        // The first sync of the naming file's temporary marks the point by which everything else
        // must be done. The other searches end there, so a sync that comes too late counts as
        // missing.
        const auto named = at (0, steps.size(), [&] (const Step& s) { return isTemporaryOf (s.file, naming); });
        ASSERT_LT (named, steps.size()) << naming.getFileName() << " was never written out";
        EXPECT_TRUE (steps[named].watchedWhole) << written.getFileName() << " was not whole under its name";
        const auto bytes = at (0, named, [&] (const Step& s) { return ! s.folder && isTemporaryOf (s.file, written); });
        ASSERT_LT (bytes, named) << "the bytes of " << written.getFileName() << " were not synced first";
        // This search starts at the sync of the bytes, not at 0: a folder synced before the file
        // was written out says nothing about the rename that follows.
        EXPECT_LT (at (bytes, named, [&] (const Step& s) { return s.folder && s.file == written.getParentDirectory(); }), named)
            << "the rename of " << written.getFileName() << " was not synced first";
        if (madeFolder)
        {
            const auto above = written.getParentDirectory().getParentDirectory();
            // This one starts at 0, since a new folder may be synced into its parent before the
            // file inside it is written.
            EXPECT_LT (at (0, named, [&] (const Step& s) { return s.folder && s.file == above; }), named)
                << "the new folder " << written.getParentDirectory().getFileName() << " was not synced first";
        }
    }

    const std::function<juce::File()> watched;
    const int channels;
    std::mutex lock;
    std::vector<Step> steps;
};
} // namespace

TEST_F (Takes, EveryCompAndCacheIsOnTheDiskBeforeAFileNamesIt)
{
    const auto a = makeTake ("Take A", 0.0, 10.0, 440.0);
    const auto punch = makeTake ("Take P", 5.0, 4.0, 550.0);
    const auto analysis = a.getChildFile ("analysis");
    // The punch-in's comp, whatever name it was given.
    const auto theComp = [a]
    {
        const auto found = a.getChildFile ("comp").findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "punch-*.wav");
        return found.size() == 1 ? found[0] : juce::File();
    };
    const std::vector<float> left (4800, 0.1f), right (4800, -0.1f);

    struct Case
    {
        const char* what;
        std::function<void()> write;
        std::function<juce::File()> written;
        juce::File naming;
        int channels;
        bool madeFolder;
    };
    // The order matters. The first case makes the comp folder and saves the comp that the second
    // one loads from take.json; the second makes the analysis folder, which is why the last two
    // expect no new folder.
    const Case cases[] = {
        { "a punch-in's comp, in a new comp folder, then take.json",
          [&]
          {
              TakeEdit::Comp comp;
              takecomp::Alignment alignment;
              juce::String error;
              ASSERT_TRUE (takecomp::applyPunch ({ a, 6.0, 7.5 }, punch, comp, alignment, error)) << error;
          },
          theComp, a.getChildFile ("take.json"), 1, true },
        { "the comped voice, in a new analysis folder, then comp.json",
          [&]
          {
              juce::String error;
              ASSERT_NE (takecomp::dryFileFor (a, TakeEdit::load (a), error), juce::File()) << error;
          },
          [analysis] { return analysis.getChildFile ("Vocal (comp).wav"); }, analysis.getChildFile ("comp.json"), 1, true },
        { "the re-rendered backing, then music.json",
          [&]
          {
              juce::String error;
              ASSERT_TRUE (musicrender::renderToCache (a, juce::JSON::parse (R"({"levelLufs": -20})"), error, nullptr)) << error;
          },
          [a] { return musicrender::cacheFile (a); }, analysis.getChildFile ("music.json"), 2, false },
        { "a render cache put in place, then its key (the edited voice's, the clean voice's)",
          [&]
          {
              const auto target = analysis.getChildFile ("Vocal (edited).wav");
              const float* channels[] = { left.data(), right.data() };
              auto temp = takecomp::writeFloatTemporary (target, channels, 2, (int) left.size(), rate);
              ASSERT_NE (temp, nullptr);
              bool keyWritten = false;
              ASSERT_TRUE (takecomp::placeCache (*temp, target, analysis.getChildFile ("render.json"), "{}", keyWritten));
              EXPECT_TRUE (keyWritten);
          },
          [analysis] { return analysis.getChildFile ("Vocal (edited).wav"); }, analysis.getChildFile ("render.json"), 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One log per case: its destructor removes the observer before the next case installs its
        // own, also on an early return.
        SyncLog log (c.written, c.channels);
        c.write();
        // An ASSERT inside the lambda leaves just the lambda, so the test has to look for the
        // failure itself before it goes on to check files that may not exist.
        if (HasFatalFailure())
            return;
        const auto written = c.written();
        ASSERT_TRUE (takecomp::isWholeFloatWav (written, c.channels));
        log.expectSafeBefore (written, c.naming, c.madeFolder);
    }
}

// A cache that a power cut emptied or cut short reads as missing: the take plays its
// recorded files, so it opens, and the next render makes the cache again.
TEST_F (Takes, ACacheThatDoesNotReadWholeIsRenderedAgain)
{
    const auto take = makeTake ("Take A", 0.0, 3.0, 440.0);
    ASSERT_TRUE (writeWav (take.getChildFile ("Vocal (processed).wav"), rate, 2, 3 * 48000, sineWave (330.0, 0.2, rate)));
    const std::vector<float> phrase (24000, 0.25f);
    ASSERT_TRUE (takecomp::writeMono (take.getChildFile ("comp/one.wav"), phrase.data(), (int) phrase.size(), rate));
    const auto analysis = take.getChildFile ("analysis");
    TakeEdit edit;
    edit.music = juce::JSON::parse (R"({"levelLufs": -20})");
    edit.addComp ({ "comp/one.wav", 24000, 0.7, 1.1, 20.0f, "Take B", false });

    // The three caches, made as the renders make them (the edited voice's file stands
    // in for the pro render's, under its key).
    juce::String error;
    // Makes the backing cache and the comped voice again, but not the edited voice, which the test
    // wrote itself. The check at the end of the loop therefore skips index 1.
    const auto render = [&]
    {
        EXPECT_TRUE (musicrender::renderToCache (take, edit.music, error, nullptr)) << error;
        EXPECT_NE (takecomp::dryFileFor (take, edit, error), juce::File()) << error;
    };
    render();
    ASSERT_TRUE (writeWav (analysis.getChildFile ("Vocal (edited).wav"), rate, 2, 3 * 48000, sineWave (330.0, 0.1, rate)));
    juce::DynamicObject::Ptr key (new juce::DynamicObject());
    key->setProperty ("key", edit.proRenderKey());
    writeText (analysis.getChildFile ("render.json"), juce::JSON::toString (juce::var (key.get())));
    // Shows that the intact caches are accepted. Without this, the refusals below could come from
    // a wrong key and the test would still pass.
    const auto good = TakeStems::find (take, edit);
    ASSERT_TRUE (good.vocalEdited);
    ASSERT_TRUE (good.backingEdited);

    const juce::File caches[] = { musicrender::cacheFile (take), analysis.getChildFile ("Vocal (edited).wav"),
                                  analysis.getChildFile ("Vocal (comp).wav") };
    // The intact bytes serve twice: as the source of each damaged copy, and as what a new render
    // must reproduce byte for byte.
    std::vector<juce::MemoryBlock> whole (3);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE (caches[i].loadFileAsData (whole[i]));
    const int channels[] = { 2, 2, 1 };

    struct Damage
    {
        const char* what;
        std::function<size_t (size_t size, int channels)> keep;   // the bytes left of the file
    };
    // The samples are 32-bit floats at the end of the file. For 3 s that is 4 * 2 * 144000 =
    // 1152000 bytes in stereo and 576000 in mono, so taking them off leaves the header. The last
    // case drops 4 bytes, one value of one channel, and so in stereo ends in the middle of a
    // frame.
    const Damage damages[] = {
        { "emptied", [] (size_t, int) { return (size_t) 0; } },
        { "cut off in its samples", [] (size_t size, int) { return size / 2; } },
        { "only its header", [] (size_t size, int n) { return size - (size_t) (4 * n * 3 * 48000); } },
        { "one sample short", [] (size_t size, int) { return size - 4; } },
    };
    TakePlayer player;
    player.prepare (rate, 256);
    for (const auto& d : damages)
    {
        SCOPED_TRACE (d.what);
        // The key files are left alone and still match, so a refusal must come from looking at the
        // WAV itself. Starting from the saved bytes keeps the damages independent of one another.
        for (size_t i = 0; i < 3; ++i)
            ASSERT_TRUE (caches[i].replaceWithData (whole[i].getData(), d.keep (whole[i].getSize(), channels[i])));

        const auto stems = TakeStems::find (take, edit);
        EXPECT_FALSE (stems.backingEdited);
        EXPECT_FALSE (stems.vocalEdited);
        EXPECT_EQ (stems.backing, take.getChildFile ("Backing.wav"));
        EXPECT_EQ (stems.vocal, take.getChildFile ("Vocal (processed).wav"));
        EXPECT_FALSE (musicrender::cacheMatches (take, edit.music));
        EXPECT_TRUE (player.loadTake (stems)) << "the take opens on its recorded files";

        // dryFileFor has to notice the damaged voice here although comp.json still matches; with a
        // check of the key alone it would return the broken file and the comparison below would
        // fail.
        render();
        EXPECT_TRUE (musicrender::cacheMatches (take, edit.music)) << "rendered again";
        EXPECT_TRUE (TakeStems::find (take, edit).backingEdited);
        for (size_t i : { (size_t) 0, (size_t) 2 })
        {
            juce::MemoryBlock now;
            ASSERT_TRUE (caches[i].loadFileAsData (now));
            EXPECT_TRUE (now == whole[i]) << caches[i].getFileName() << " made again, whole";
        }
    }
    player.unload();
}
