// The take editor's "take.json": written only when the edit changed, after a pause of
// 600 ms with no drag held, at once when the editor goes; a failed write is told once;
// and a program killed at any moment leaves a file that reads and stems that never moved;
// a punch-in's comp that arrives while the editor is open is kept with the editor's edits.
#include "EditorFixture.h"
#include "app/hosts/TakesHost.h"
#include "takes/TakeEditOwner.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace editortest;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The edit on disk, and whether the file is there at all.
TakeEdit onDisk (const juce::File& folder) { return TakeEdit::load (folder); }
}

class TakeFile : public EditorTest
{
protected:
    // The age of a change that stays under 600 ms however slowly the test runs on.
    static constexpr double young = -60000.0;

    // One change the way every action makes it, made `ageMs` ago.
    static void change (TakeEditor& e, double fadeIn, double ageMs = 0.0)
    {
        e.pushUndo();
        e.edit.fadeIn = fadeIn;
        e.editChanged();
        e.lastChangeMs = nowMs() - ageMs;
    }
};

TEST_F (TakeFile, AnUnchangedEditIsNeverWritten)
{
    auto withFile = makeTake (recordings, "With", twoLines, 1.0);
    TakeEdit saved;
    saved.fadeIn = 0.1;
    ASSERT_TRUE (saved.save (withFile));
    const auto file = withFile.getChildFile ("take.json");
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    const auto old = file.getLastModificationTime();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    auto& e = open (withFile);
    e.lastChangeMs = nowMs() - 5000.0;
    for (int i = 0; i < 5; ++i)
        e.timerCallback();
    // A change and its undo leave the same edit: still nothing to write.
    change (e, 0.5, 5000.0);
    e.undo();
    e.lastChangeMs = nowMs() - 5000.0;
    e.autosaveTick();
    editor.reset();
    EXPECT_EQ (file.getLastModificationTime(), old);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, bytes);

    // A take without "take.json" does not get one.
    auto without = makeTake (recordings, "Without", twoLines, 1.0);
    open (without);
    editor->autosaveTick();
    editor.reset();
    EXPECT_FALSE (without.getChildFile ("take.json").exists());
}

TEST_F (TakeFile, TheEditorSavesAYoungEditAsItGoes)
{
    auto folder = makeTake (recordings, "Take", twoLines, 1.0);
    auto& e = open (folder);
    change (e, 0.25, young);
    e.timerCallback();
    EXPECT_FALSE (folder.getChildFile ("take.json").exists()) << "under 600 ms old";
    editor.reset();
    EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.25);
    EXPECT_TRUE (toasts.empty());
}

TEST_F (TakeFile, ChangesAreSavedAtTheFirstPauseAndADragAfterItsRelease)
{
    auto folder = makeTake (recordings, "Take", twoLines, 1.0);
    auto& e = open (folder);

    // A change every 100 ms: nothing is written while they go on.
    for (int i = 1; i <= 30; ++i)
    {
        change (e, i * 0.01, young);
        e.timerCallback();
        ASSERT_FALSE (folder.getChildFile ("take.json").exists()) << i;
    }
    // The first tick after a pause of 600 ms writes the last of them.
    e.lastChangeMs = nowMs() - 601.0;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.30);
    EXPECT_TRUE (e.savedEdit == e.edit);

    // A drag held for long after its last change: nothing until the release.
    e.dragMode = TakeEditor::InHandle;
    change (e, 0.75, 5000.0);
    for (int i = 0; i < 5; ++i)
        e.timerCallback();
    EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.30);
    e.dragMode = 0;
    e.timerCallback();
    EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.75);

    // And on its own, by the running timer.
    change (e, 0.5);
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return onDisk (folder).fadeIn == 0.5; }, 20000));
}

//==============================================================================
// A writer that fails

namespace
{
// Ways to make the write of "take.json" fail that hold for root too, and undo themselves.
struct Obstacle
{
    const char* what;
    const char* reason;
    std::function<void (const juce::File& folder)> put, remove;
};

const std::vector<Obstacle>& obstacles()
{
    static std::unique_ptr<NoFileGrowth> limit;
    static const std::vector<Obstacle> list {
        { "the take folder went away", "The take's folder is no longer there",
          [] (const juce::File& f) { ASSERT_TRUE (f.moveFileTo (f.getSiblingFile ("moved"))); },
          [] (const juce::File& f) { ASSERT_TRUE (f.getSiblingFile ("moved").moveFileTo (f)); } },
        { "a folder stands where take.json goes",
          "Something that is not an edit is in the place of take.json and can't be moved aside",
          [] (const juce::File& f)
          {
              const auto edit = f.getChildFile ("take.json");
              if (edit.existsAsFile())
              {
                  ASSERT_TRUE (edit.moveFileTo (f.getChildFile ("kept.json")));
              }
              ASSERT_TRUE (edit.getChildFile ("inside").create().wasOk());
          },
          [] (const juce::File& f)
          {
              const auto edit = f.getChildFile ("take.json");
              ASSERT_TRUE (edit.deleteRecursively());
              if (const auto kept = f.getChildFile ("kept.json"); kept.existsAsFile())
              {
                  ASSERT_TRUE (kept.moveFileTo (edit));
              }
          } },
        { "no file may grow", "File too large",
          [] (const juce::File&) { limit = std::make_unique<NoFileGrowth>(); },
          [] (const juce::File&) { limit.reset(); } },
    };
    return list;
}
}

TEST_F (TakeFile, AFailedWriteIsToldOnceAndTriedAgain)
{
    for (const auto& obstacle : obstacles())
    {
        SCOPED_TRACE (obstacle.what);
        toasts.clear();
        auto folder = makeTake (recordings, obstacle.what, twoLines, 1.0);
        auto& e = open (folder);

        obstacle.put (folder);
        change (e, 0.2, 700.0);
        e.autosaveTick();
        // The ticks of the next second neither write nor tell again.
        const double tried = e.lastSaveTryMs;
        for (int i = 0; i < 10; ++i)
            e.autosaveTick();
        EXPECT_TRUE (e.lastSaveTryMs == tried || nowMs() - tried >= 1000.0) << "tried again within the second";
        e.lastSaveTryMs -= 1001.0;
        e.autosaveTick();
        // Nor does a new change that fails the same way.
        change (e, 0.3, 700.0);
        e.autosaveTick();
        obstacle.remove (folder);

        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].type, 3);
        EXPECT_EQ (toasts[0].title, TRANS ("Can't save take.json"));
        EXPECT_EQ (toasts[0].body, TRANS (obstacle.reason));
        EXPECT_FALSE (e.savedEdit == e.edit);
        EXPECT_FALSE (onDisk (folder).fadeIn == 0.3);

        // A second after the last try the write goes through.
        e.lastSaveTryMs -= 1001.0;
        e.autosaveTick();
        EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.3);
        EXPECT_TRUE (e.savedEdit == e.edit);

        // A later failure is a new one, told again; so is the last try as the editor goes.
        obstacle.put (folder);
        change (e, 0.4, 700.0);
        e.autosaveTick();
        EXPECT_EQ (toasts.size(), 2u);
        change (e, 0.5);
        editor.reset();
        obstacle.remove (folder);
        ASSERT_EQ (toasts.size(), 3u);
        EXPECT_EQ (toasts[2].title, TRANS ("Can't save take.json"));
        EXPECT_DOUBLE_EQ (onDisk (folder).fadeIn, 0.3);
    }
}

//==============================================================================
// Killed at any moment

namespace
{
// A marker file of the helper, written whole: a number, the wall-clock milliseconds of an
// event of the helper.
void mark (const juce::File& file, juce::int64 when)
{
    auto temp = file.getSiblingFile (file.getFileName() + ".part");
    temp.replaceWithText (juce::String (when));
    temp.moveFileTo (file);
}

juce::int64 markOf (const juce::File& file) { return file.existsAsFile() ? file.loadFileAsString().getLargeIntValue() : -1; }

bool waitForFile (const juce::File& file, int ms)
{
    for (int waited = 0; waited < ms && ! file.existsAsFile(); waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return file.existsAsFile();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

constexpr double editedIn = 0.75;
}

// Runs only as the helper of KilledWhileEditing: opens the editor on the take, changes
// its edit once (or starts a drag and holds it) and lets the timer run, marking when it
// changed the edit, when the edit was saved and when a held drag had outlasted a second.
// The editor open on a take while a punch-in is put into it (from the thread that aligns
// it): the comp comes into the editor's edit, and the editor's next save keeps it and the
// edits made before and after. A comp written into the file behind the editor's back is
// kept by its next save too. With the editor gone, the comp is written into the file.
TEST_F (TakeFile, APunchInBesideTheOpenEditorKeepsBoth)
{
    const auto take = makeTake (recordings, "Take", { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" }, 3.0);
    const auto compFile = [&] (const juce::String& name, double start)
    {
        const auto file = "comp/" + name + ".wav";
        EXPECT_TRUE (taketest::writeWav (take.getChildFile (file), 48000.0, 1, 24000, taketest::sineWave (500.0, 0.2, 48000.0), 32));
        return TakeEdit::Comp { file, (juce::int64) (start * 48000.0), start, start + 0.4, 20.0f, "Take P", true };
    };
    auto& e = open (take);
    change (e, 0.2);
    ASSERT_TRUE (e.saveNow());

    // Times as the alignment computes them, with all their digits.
    const auto punch = compFile ("punch", 0.5 + 1.0 / 3.0);
    bool handed = false;
    std::thread ([&] { handed = takeowner::addComp (take, punch); }).join();
    EXPECT_TRUE (handed);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.edit.comps.size() == 1; }, 20000));
    EXPECT_TRUE (e.edit.comps[0] == punch);
    EXPECT_EQ (onDisk (take).comps.size(), 1u) << "saved at once";

    // One more edit in the editor: its save keeps the comp, the comp file stays in use.
    change (e, 0.3);
    ASSERT_TRUE (e.saveNow());
    auto saved = onDisk (take);
    ASSERT_EQ (saved.comps.size(), 1u);
    EXPECT_EQ (saved.comps[0].file, punch.file);
    EXPECT_NEAR (saved.comps[0].start, punch.start, 1.0e-12);
    EXPECT_DOUBLE_EQ (saved.fadeIn, 0.3);
    EXPECT_TRUE (take.getChildFile (punch.file).existsAsFile());
    // The comp was one step: undone, the edit before it is back.
    e.undo();
    e.undo();
    EXPECT_TRUE (e.edit.comps.empty());
    e.redo();
    e.redo();
    EXPECT_EQ (e.edit.comps.size(), 1u);

    // A comp that reached the file some other way is not written over by the next save.
    const auto other = compFile ("other", 1.4);
    auto behind = onDisk (take);
    behind.addComp (other);
    ASSERT_TRUE (behind.save (take));
    change (e, 0.4);
    ASSERT_TRUE (e.saveNow());
    saved = onDisk (take);
    EXPECT_EQ (saved.comps.size(), 2u);
    EXPECT_DOUBLE_EQ (saved.fadeIn, 0.4);
    EXPECT_EQ (e.edit.comps.size(), 2u) << "the editor has it too";
    EXPECT_TRUE (e.edit == e.savedEdit);
    // A comp the editor took out stays out.
    e.pushUndo();
    e.edit.removeCompAt (punch.start + 0.1);
    e.editChanged();
    ASSERT_TRUE (e.saveNow());
    saved = onDisk (take);
    ASSERT_EQ (saved.comps.size(), 1u);
    EXPECT_EQ (saved.comps[0].file, other.file);
    EXPECT_EQ (e.edit.comps.size(), 1u);

    // No editor: the comp goes into the file.
    editor.reset();
    EXPECT_FALSE (takeowner::isHeld (take));
    const auto late = compFile ("late", 2.0);
    std::thread ([&] { handed = takeowner::addComp (take, late); }).join();
    EXPECT_TRUE (handed);
    saved = onDisk (take);
    ASSERT_EQ (saved.comps.size(), 2u);
    EXPECT_TRUE (saved.comps[1] == late);
    EXPECT_DOUBLE_EQ (saved.fadeIn, 0.4);
}

TEST (TakeFileHelper, EditsAndWaits)
{
    const char* request = std::getenv (taketest::helperVariable);
    if (request == nullptr)
        GTEST_SKIP() << "runs only as the helper process of another test";
    const auto parts = juce::StringArray::fromTokens (request, "|", "");
    const bool drag = parts[0] == "drag";
    const juce::File folder (parts[1]);

    CalvaneAudioProcessor processor;
    processor.getTakePlayer().prepare (48000.0, 256);
    ModernLookAndFeel laf;
    TakeEditor editor (makeTakesHost (processor), laf, folder);

    const auto changedAt = juce::Time::currentTimeMillis();
    editor.pushUndo();
    if (drag)
        editor.dragMode = TakeEditor::InHandle;
    editor.edit.in = editedIn;
    editor.editChanged();
    mark (folder.getSiblingFile ("edited"), changedAt);

    bool saved = false, held = false;
    for (int i = 0; i < 12000; ++i)
    {
        zorvatest::pumpMessages (5);
        if (! saved && editor.savedEdit == editor.edit)
        {
            saved = true;
            mark (folder.getSiblingFile ("saved"), juce::Time::currentTimeMillis());
        }
        if (drag && ! held && juce::Time::currentTimeMillis() - changedAt > 1000)
        {
            held = true;
            mark (folder.getSiblingFile ("held"), juce::Time::currentTimeMillis());
        }
    }
}

class TakeFileKill : public ::testing::Test
{
protected:
    zorvatest::ScratchFolder scratch;
};

TEST_F (TakeFileKill, KilledWhileEditingLeavesAReadableEditAndUntouchedStems)
{
    struct Case
    {
        const char* what;
        int killAfterMs;
        bool drag;
    };
    const Case cases[] = {
        { "killed at 100 ms", 100, false }, { "killed at 500 ms", 500, false }, { "killed at 700 ms", 700, false },
        { "killed at 1000 ms", 1000, false }, { "killed mid-drag", 1000, true },
    };
    const juce::StringArray untouched { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "recording.json" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto place = scratch.folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-'));
        const auto folder = makeTake (place, "Take", twoLines, 1.0);
        folder.getChildFile ("recording.json").replaceWithText (R"({"start": {"params": {"REVERB_MIX": 10}}})");
        TakeEdit first;
        first.fadeIn = 0.1;
        ASSERT_TRUE (first.save (folder));
        std::map<juce::String, juce::MemoryBlock> before;
        for (const auto& name : untouched)
            before[name] = bytesOf (folder.getChildFile (name));

        const pid_t pid = taketest::startHelper ("TakeFileHelper.EditsAndWaits", c.drag ? "drag" : "edit", folder);
        ASSERT_GT (pid, 0);
        const bool edited = waitForFile (place.getChildFile ("edited"), 60000);
        const auto editedAt = markOf (place.getChildFile ("edited"));
        if (edited)
        {
            const auto due = editedAt + c.killAfterMs;
            while (juce::Time::currentTimeMillis() < due)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            // From a second on the save is due: the kill waits for it however slow the
            // helper runs; a held drag is killed once it has outlasted the second.
            if (c.drag)
            {
                EXPECT_TRUE (waitForFile (place.getChildFile ("held"), 30000));
            }
            else if (c.killAfterMs >= 1000)
            {
                EXPECT_TRUE (waitForFile (place.getChildFile ("saved"), 30000));
            }
        }
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        const auto killedBy = juce::Time::currentTimeMillis();
        ASSERT_TRUE (edited) << "the helper never made its edit";
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

        const auto file = folder.getChildFile ("take.json");
        const auto parsed = juce::JSON::parse (file.loadFileAsString());
        ASSERT_TRUE (parsed.isObject()) << file.loadFileAsString();
        for (const auto& name : untouched)
            EXPECT_EQ (bytesOf (folder.getChildFile (name)), before[name]) << name;
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*.bad-*").isEmpty());

        const auto disk = onDisk (folder);
        const bool saved = disk.in == editedIn;
        EXPECT_DOUBLE_EQ (disk.fadeIn, 0.1) << "the rest of the edit is kept";
        const bool sawSave = place.getChildFile ("saved").existsAsFile();
        EXPECT_TRUE (saved || ! sawSave) << "the helper saw its save done";
        EXPECT_TRUE (! saved || killedBy - editedAt >= 600) << "saved before the edit had rested 600 ms, killed at "
                                                            << (killedBy - editedAt) << " ms";
        EXPECT_TRUE (! saved || ! c.drag) << "saved while the drag was held";
        EXPECT_TRUE (saved || c.drag || c.killAfterMs < 1000) << "not saved a second after the edit";
    }
}

TEST_F (TakeFile, OpeningATakeClearsLeftoversAndTellsWhatTheLimitsLeftOut)
{
    auto folder = makeTake (recordings, "Take", twoLines, 1.0);
    // A take.json with one level region more than an edit holds, as a hand or another
    // program may have written it.
    juce::Array<juce::var> regions;
    for (int i = 0; i <= TakeEdit::maxRegions; ++i)
    {
        juce::DynamicObject::Ptr r (new juce::DynamicObject());
        r->setProperty ("start", 0.1 * i);
        r->setProperty ("end", 0.1 * i + 0.05);
        r->setProperty ("voiceDb", -3.0);
        regions.add (r.get());
    }
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("version", 3);
    root->setProperty ("regions", regions);
    ASSERT_TRUE (folder.getChildFile ("take.json").replaceWithText (juce::JSON::toString (juce::var (root.get()))));
    // What a killed render left.
    const auto leftover = folder.getChildFile ("analysis/.Vocal (edited)_temp0badf00d.wav");
    ASSERT_TRUE (leftover.getParentDirectory().createDirectory());
    ASSERT_TRUE (leftover.replaceWithText ("half a render"));
    ASSERT_TRUE (leftover.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (1)));

    auto& e = open (folder);
    EXPECT_FALSE (leftover.exists());
    EXPECT_EQ (e.edit.regions.size(), (size_t) TakeEdit::maxRegions);
    ASSERT_TRUE (zorvatest::pumpUntil ([this] { return ! toasts.empty(); }, 20000));
    EXPECT_EQ (toasts[0].type, 2);
    EXPECT_EQ (toasts[0].title, "Part of take.json was left out");
    EXPECT_TRUE (toasts[0].body.contains ("64")) << toasts[0].body;
}

// Another instance of the program with the take open owns it through the lock on its
// ".take.lock": an editor here reads and writes nothing and says so, and gets the take
// once that instance is gone, however it ended.
TEST_F (TakeFileKill, ATakeOpenInAnotherInstanceIsNotEditedHere)
{
    i18n::setLanguage (i18n::en, false);
    const auto place = scratch.folder.getChildFile ("elsewhere");
    const auto folder = makeTake (place, "Take", twoLines, 1.0);
    TakeEdit first;
    first.fadeIn = 0.1;
    ASSERT_TRUE (first.save (folder));

    const pid_t pid = taketest::startHelper ("TakeFileHelper.EditsAndWaits", "edit", folder);
    ASSERT_GT (pid, 0);
    const struct Reap
    {
        pid_t pid;
        ~Reap()
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    } reap { pid };
    ASSERT_TRUE (waitForFile (place.getChildFile ("saved"), 60000)) << "the other instance never saved its edit";
    const auto theirs = bytesOf (folder.getChildFile ("take.json"));
    EXPECT_DOUBLE_EQ (onDisk (folder).in, editedIn);

    CalvaneAudioProcessor processor;
    processor.getTakePlayer().prepare (48000.0, 256);
    ModernLookAndFeel laf;
    std::vector<Toast> toasts;
    {
        TakeEditor editor (makeTakesHost (processor), laf, folder);
        editor.showToast = [&toasts] (int type, const juce::String& title, const juce::String& body, int ms)
        { toasts.push_back ({ type, title, body, ms }); };
        EXPECT_EQ (editor.editOwnership, nullptr);
        EXPECT_EQ (editor.loadError, "This take is open in another Zorva Studio window");
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! toasts.empty(); }, 20000));
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].type, 3);
        EXPECT_EQ (toasts[0].body, "This take is open in another Zorva Studio window. Close it there to edit it here.");
        EXPECT_DOUBLE_EQ (editor.edit.in, 0.0) << "nothing of its edit is read";
        EXPECT_EQ (editor.analysis, nullptr) << "nothing to edit";

        // A change that reaches the edit anyway is not written, nor as the editor closes.
        editor.pushUndo();
        editor.edit.fadeOut = 0.5;
        editor.editChanged();
        EXPECT_FALSE (editor.saveNow (false, true));
        EXPECT_EQ (toasts.size(), 1u) << "no failure told over the notice";
    }
    EXPECT_EQ (bytesOf (folder.getChildFile ("take.json")), theirs);
    EXPECT_EQ (takeowner::hold (folder, nullptr), nullptr);
    EXPECT_TRUE (takeowner::isHeld (folder));

    // The other instance killed: the kernel drops its lock, and the take is ours.
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    EXPECT_FALSE (takeowner::isHeld (folder));
    TakeEditor editor (makeTakesHost (processor), laf, folder);
    EXPECT_NE (editor.editOwnership, nullptr);
    EXPECT_TRUE (editor.loadError.isEmpty());
    EXPECT_DOUBLE_EQ (editor.edit.in, editedIn);
}

// flock belongs to an open file description: a second open of the take folder in this
// very process conflicts like another process would, while owners of this process share one.
TEST_F (TakeFile, TheTakeLockIsHeldPerOpenFileAndSharedByOwnersHere)
{
    const auto take = makeTake (recordings, "Take", twoLines, 1.0);
    const auto lockPath = take.getFullPathName();

    auto first = takeowner::hold (take, nullptr);
    ASSERT_NE (first, nullptr);
    auto second = takeowner::hold (take, nullptr);
    EXPECT_NE (second, nullptr) << "a later owner here replaces the first";
    const int probe = ::open (lockPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (probe, 0);
    EXPECT_NE (::flock (probe, LOCK_EX | LOCK_NB), 0) << "held while an owner lives";
    first.reset();
    EXPECT_NE (::flock (probe, LOCK_EX | LOCK_NB), 0) << "still held by the second owner";
    second.reset();
    EXPECT_EQ (::flock (probe, LOCK_EX | LOCK_NB), 0) << "released with the last owner";

    // Our own open folder holds it now (the flock above took it): no owner here, as for
    // another instance, and the take counts as held (the video maker then writes no edit).
    EXPECT_EQ (takeowner::hold (take, nullptr), nullptr);
    EXPECT_TRUE (takeowner::isHeld (take));
    ::close (probe);
    EXPECT_FALSE (takeowner::isHeld (take));
    EXPECT_NE (takeowner::hold (take, nullptr), nullptr);
    EXPECT_FALSE (take.getChildFile (".take.lock").exists()) << "no file in the take is the lock";

    // A take reached through a link is locked where it lies: its own path meets the lock.
    const auto linked = scratch.folder.getChildFile ("Linked take");
    ASSERT_TRUE (take.createSymbolicLink (linked, true));
    auto viaLink = takeowner::hold (linked, nullptr);
    ASSERT_NE (viaLink, nullptr);
    const int real = ::open (lockPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (real, 0);
    EXPECT_NE (::flock (real, LOCK_EX | LOCK_NB), 0) << "the take's own path could be locked beside the link's";
    ::close (real);
}

// Nothing in the take folder can defeat the lock: a ".take.lock" of an earlier version
// that is a folder, a link to elsewhere or a FIFO leaves the owner the only one, and
// nothing is made where a link points.
TEST_F (TakeFile, NoFileInTheTakeFolderDefeatsItsLock)
{
    const auto elsewhere = scratch.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& lock)> make;
    };
    const Case cases[] = {
        { "a folder", [] (const juce::File& lock) { return lock.createDirectory().wasOk(); } },
        { "a link to a file elsewhere", [&] (const juce::File& lock)
          { return ::symlink (elsewhere.getChildFile ("aside").getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()) == 0; } },
        { "a FIFO", [] (const juce::File& lock) { return ::mkfifo (lock.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "a stale lock file", [] (const juce::File& lock) { return lock.replaceWithText (""); } },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto take = makeTake (recordings, "Take " + juce::String (++index), twoLines, 1.0);
        ASSERT_TRUE (c.make (take.getChildFile (".take.lock")));
        auto owner = takeowner::hold (take, nullptr);
        ASSERT_NE (owner, nullptr) << "a take with such a file can still be edited";
        // Another instance, as its lock tries to take the folder.
        const int other = ::open (take.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (other, 0);
        EXPECT_NE (::flock (other, LOCK_EX | LOCK_NB), 0) << "a second owner could take it";
        owner.reset();
        EXPECT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0) << "released with the owner";
        ::close (other);
        EXPECT_FALSE (elsewhere.getChildFile ("aside").exists());
    }
}

// A take that holds the most comps it can refuses one more, from the punch-in writer and
// from the open editor alike, with the reason told; the file and the edit stay as they were.
TEST_F (TakeFile, ACompPastTheLimitIsRefusedAndTold)
{
    const auto take = makeTake (recordings, "Take", twoLines, 1.0);
    TakeEdit full;
    for (int i = 0; i < TakeEdit::maxComps; ++i)
        ASSERT_TRUE (full.addComp ({ "comp/c" + juce::String (i) + ".wav", 0, 0.001 * i, 0.001 * i + 0.0005, 20.0f, "Take B", true }));
    ASSERT_TRUE (full.save (take));
    const auto before = bytesOf (take.getChildFile ("take.json"));
    const TakeEdit::Comp more { "comp/more.wav", 0, 0.8, 0.9, 20.0f, "Take P", true };

    // No editor: written into the file under the take's lock, or refused.
    juce::String error;
    EXPECT_FALSE (takeowner::addComp (take, more, &error));
    EXPECT_EQ (error, TakeEdit::tooManyCompsText());
    EXPECT_EQ (bytesOf (take.getChildFile ("take.json")), before);

    // The open editor: its usual notice, no undo step, nothing saved.
    auto& e = open (take);
    ASSERT_EQ (e.edit.comps.size(), (size_t) TakeEdit::maxComps);
    toasts.clear();
    const auto undoSteps = e.undoStack.size();
    e.takeInPunch (more);
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 3);
    EXPECT_EQ (toasts[0].title, "Can't put the phrase in");
    EXPECT_EQ (toasts[0].body, "This take holds as many phrases from other takes as it can: remove one first");
    EXPECT_TRUE (e.edit == full);
    EXPECT_EQ (e.undoStack.size(), undoSteps);
    EXPECT_EQ (bytesOf (take.getChildFile ("take.json")), before);
}
