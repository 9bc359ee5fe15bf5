// The sound-server journal: what it writes, and how the next start puts back what a
// program that died left on the server.
#include <gtest/gtest.h>
#include "routing/linux/PulseProcessTap.h"
#include "routing/linux/SoundServerJournal.h"
#include "support/FakeSoundServer.h"
#include "support/TestHome.h"
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A process id no process can have: one above the system's largest. (The id of a
// child that just ended may already belong to another process on a busy machine.)
int deadPid()
{
    const auto max = juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().trim().getIntValue();
    // A limit of 32768 gives 32769. If the file cannot be read, the text is empty, its number is
    // 0, and the fallback gives 4194305.
    return (max > 0 ? max : 4194304) + 1;
}

// Has to follow the naming that Journal uses itself, or recovery would not pick up the files
// written here. The first test compares the two.
juce::File journalOf (const juce::File& folder, int pid)
{
    return folder.getChildFile ("sound-server-" + juce::String (pid) + ".journal");
}

// Returns void because ASSERT macros need that. A failure leaves only this helper, and the calling
// test goes on.
void writeLines (const juce::File& file, const juce::StringArray& lines)
{
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
}

// The text goes into the JSON without escaping, so names must hold no quotes or backslashes. The
// writer part is put before the closing brace; left empty, the entry has no mention of who wrote
// it.
juce::String moveLine (std::uint32_t stream, const juce::String& from, const juce::String& to,
                       const juce::String& writer = {})
{
    return "{\"kind\":\"move\",\"stream\":" + juce::String (stream) + ",\"from\":\"" + from + "\",\"to\":\"" + to
           + "\"" + writer + "}";
}

// The writer a journal entry names: the boot of the machine and the process's start
// time (field 22 of /proc/<pid>/stat, counted after the name in parentheses).
juce::String writerOf (const juce::String& boot, const juce::String& started)
{
    // Starts with a comma because it is appended to an object that already has fields.
    return ",\"boot\":\"" + boot + "\",\"started\":\"" + started + "\"";
}

// The kernel draws this id anew at each boot and keeps it until the next. Together with the start
// time it tells a process from a later one with the same id.
juce::String thisBoot() { return juce::File ("/proc/sys/kernel/random/boot_id").loadFileAsString().trim(); }

juce::String startOf (int pid)
{
    // The process name may itself contain spaces and parentheses, so the split starts after the
    // last ")".
    auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), true);
    // The blank after the parenthesis would give an empty first token and shift all the indices by
    // one.
    fields.removeEmptyStrings();
    // Field 3 is now at index 0, so field 22 is at index 19. For a process that does not exist the
    // array is empty, and JUCE returns an empty string for the missing index.
    return fields[19];
}

// Each test gets a fresh folder and a fresh fake server, because googletest builds a new fixture
// object per test.
class JournalTest : public ::testing::Test
{
protected:
    zorvatest::ScratchFolder scratch;
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();

    // A line that cannot be parsed still adds an empty value, so the size counts the non-empty
    // lines and not the valid ones.
    juce::Array<juce::var> entriesOf (const juce::File& file)
    {
        juce::Array<juce::var> entries;
        juce::StringArray lines;
        file.readLines (lines);
        for (auto& l : lines)
            if (l.isNotEmpty())
                entries.add (juce::JSON::parse (l));
        return entries;
    }
};

TEST_F (JournalTest, WritesOneObjectPerLineReplacesMovesAndGoesAwayWhenEmpty)
{
    soundserver::Journal journal (scratch.folder);
    EXPECT_EQ (journal.getFile(), journalOf (scratch.folder, (int) ::getpid()));

    journal.addModule ("zorva_music_tap_1_1");
    journal.addMove (7, "speakers", "zorva_music_tap_1_1");
    journal.addMove (7, "usb", "zorva_music_tap_1_1");   // the same stream again: replaced
    journal.addDefaultSink ("speakers", "cable");

    auto entries = entriesOf (journal.getFile());
    // Four additions leave three entries: the second move of stream 7 took the place of the first
    // and brought its "from" along.
    ASSERT_EQ (entries.size(), 3);
    EXPECT_EQ (entries[0]["kind"].toString(), "module");
    EXPECT_EQ (entries[0]["sink"].toString(), "zorva_music_tap_1_1");
    EXPECT_EQ (entries[1]["from"].toString(), "usb");
    EXPECT_EQ ((int) entries[1]["stream"], 7);
    EXPECT_EQ (entries[2]["previous"].toString(), "speakers");
    EXPECT_EQ (entries[2]["routed"].toString(), "cable");

    // A second journal object of the same process shares the file.
    soundserver::Journal other (scratch.folder);
    other.removeMove (7);
    EXPECT_EQ (entriesOf (journal.getFile()).size(), 2);

    journal.removeModule ("zorva_music_tap_1_1");
    journal.removeDefaultSink();
    // Removing the last entry deletes the file, so a program that ended in good order leaves
    // nothing for the next start to recover.
    EXPECT_FALSE (journal.getFile().exists());
    // Written by replacing the file: no temporary file is left beside it.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (JournalTest, RecoveryAfterACrashPutsTheTappedStreamsBackAndRemovesTheTapSink)
{
    server->addSink ("usb", "USB Speakers");
    const auto music = server->addAppStream (100, "spotify", "Spotify", "usb");
    const auto video = server->addAppStream (101, "firefox", "Firefox");
    auto tap = std::make_unique<PulseProcessTap> (nullptr, server, scratch.folder);
    tap->setConfig ({ {}, true });
    tap->start();
    ASSERT_TRUE (tap->isRunning());
    const auto sink = tap->getTapSinkName();
    // Makes sure the stream really was moved into the tap, or the checks after recovery would pass
    // without anything being undone.
    ASSERT_EQ (server->sinkOf (music), sink);

    // The program dies here: its journal is all that is left of it.
    const auto own = soundserver::Journal (scratch.folder).getFile();
    // Renaming the file makes it look like that of a dead process, while the tap object still
    // exists and has undone nothing.
    const auto left = journalOf (scratch.folder, deadPid());
    ASSERT_TRUE (own.moveFileTo (left));

    // Two streams put back and one tap sink removed make three.
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 3);
    EXPECT_EQ (server->sinkOf (music), "usb");
    EXPECT_EQ (server->sinkOf (video), "speakers");
    EXPECT_EQ (soundserver::findDevice (server->getDevices(), sink, true), nullptr);
    EXPECT_FALSE (left.exists());

    // Recovering again finds nothing to do.
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 0);
    // Destroyed only after the checks, so that its own shutdown cannot be mistaken for the work of
    // recovery.
    tap.reset();
}

TEST_F (JournalTest, RecoveryUndoesOnlyWhatIsStillAsTheDeadProgramLeftIt)
{
    server->addSink ("usb", "USB Speakers");
    server->addSink ("hdmi", "HDMI Output");
    server->addSink ("cable", "Virtual Cable");
    const auto module = server->loadModule ("module-null-sink", "sink_name=zorva_music_tap_9_1");
    const auto a = server->addAppStream (100, "spotify", "Spotify", "zorva_music_tap_9_1");
    const auto b = server->addAppStream (101, "vlc", "VLC", "zorva_music_tap_9_1");
    const auto c = server->addAppStream (102, "mpv", "mpv", "hdmi");   // the user moved it since
    server->removeDevice ("usb");                                        // b came from there
    ASSERT_TRUE (server->setDefaultSink ("cable"));

    const auto file = journalOf (scratch.folder, deadPid());
    writeLines (file, { "{\"kind\":\"module\",\"sink\":\"zorva_music_tap_9_1\"}",
                        moveLine (a, "speakers", "zorva_music_tap_9_1"),
                        moveLine (b, "usb", "zorva_music_tap_9_1"),
                        moveLine (c, "speakers", "zorva_music_tap_9_1"),
                        moveLine (999, "speakers", "zorva_music_tap_9_1"),   // ended since
                        "{\"kind\":\"default\",\"previous\":\"speakers\",\"routed\":\"cable\"}" });

    // The module, streams a and b and the default sink make four. Stream c sits elsewhere by now
    // and 999 no longer exists, so neither counts.
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 4);
    EXPECT_EQ (server->getState().defaultSink, "speakers");
    EXPECT_EQ (server->sinkOf (a), "speakers");
    // "cable" was the default when recovery began, so "speakers" here is the restored default and
    // not the one found at the start.
    EXPECT_EQ (server->sinkOf (b), "speakers");   // its sink is gone: the default output
    EXPECT_EQ (server->sinkOf (c), "hdmi");
    EXPECT_TRUE (std::find (server->actions.begin(), server->actions.end(), "unload " + juce::String (module))
                 != server->actions.end());
    EXPECT_FALSE (file.exists());
}

// An entry is undone only while the current default is still the "routed" one. Here that is
// "cable" but the server has "hdmi", so somebody has changed it since.
TEST_F (JournalTest, TheDefaultOutputTheUserChoseSinceIsLeftAlone)
{
    server->addSink ("cable", "Virtual Cable");
    server->addSink ("hdmi", "HDMI Output");
    ASSERT_TRUE (server->setDefaultSink ("hdmi"));
    writeLines (journalOf (scratch.folder, deadPid()), { "{\"kind\":\"default\",\"previous\":\"speakers\",\"routed\":\"cable\"}" });

    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 0);
    EXPECT_EQ (server->getState().defaultSink, "hdmi");
}

// Each bad line fails in its own way: no JSON, not an object, a stream id that is text, negative
// or too large, a missing sink, nesting that could exhaust the stack of a recursive parser, a kind
// that is no string, and an end cut off as by an interrupted write. The one valid move must still
// be undone.
TEST_F (JournalTest, CorruptLinesAreSkippedAndTheRestIsRecovered)
{
    server->loadModule ("module-null-sink", "sink_name=zorva_music_tap_9_2");
    const auto a = server->addAppStream (100, "spotify", "Spotify", "zorva_music_tap_9_2");
    const auto file = journalOf (scratch.folder, deadPid());
    writeLines (file, { "not json at all",
                        "[1, 2, 3]",
                        "{\"kind\":\"move\",\"stream\":\"abc\",\"from\":\"speakers\",\"to\":\"zorva_music_tap_9_2\"}",
                        "{\"kind\":\"move\",\"stream\":-4,\"from\":\"speakers\",\"to\":\"zorva_music_tap_9_2\"}",
                        "{\"kind\":\"move\",\"stream\":1e40,\"from\":\"speakers\",\"to\":\"zorva_music_tap_9_2\"}",
                        "{\"kind\":\"module\"}",
                        "{\"kind\":\"move\",\"deep\":" + juce::String::repeatedString ("[", 200000),   // 200 000 levels deep
                        "{\"kind\":42}",
                        "",
                        moveLine (a, "speakers", "zorva_music_tap_9_2"),
                        "{\"kind\":\"mo" });

    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 1);
    EXPECT_EQ (server->sinkOf (a), "speakers");
    // The bad lines do not keep the file alive, or each later start would read them again.
    EXPECT_FALSE (file.exists());
}

// A journal is left alone while its writer may still run. The id in the file name is only a first
// hint, because ids are reused. If the entry names a boot and a start time, these must match the
// running process as well.
TEST_F (JournalTest, OnlyJournalsOfProgramsThatAreGoneAreRecovered)
{
    server->loadModule ("module-null-sink", "sink_name=zorva_music_tap_9_3");
    const int own = (int) ::getpid();
    struct Case
    {
        const char* what;
        juce::String fileName;
        bool writtenHere;   // by this process's own journal
        bool includeOwn;
        bool recovered;
        juce::String writer = {};   // who the entry says wrote it (none in older journals)
    };
    // The parent process serves as the running program, since it is another process and normally
    // waits for this one.
    const auto running = "sound-server-" + juce::String ((int) ::getppid()) + ".journal";
    const auto runningStart = startOf ((int) ::getppid());
    // The cases below build on this value. If it were empty, the entries for the running program
    // would not match it and would test something else.
    ASSERT_TRUE (runningStart.containsOnly ("0123456789") && runningStart.isNotEmpty());
    // Appending "1" to a start time gives one that surely differs, 5000 becoming 50001 for
    // example. The case with another boot keeps the correct start time, so the boot id alone has
    // to make the difference.
    const Case cases[] = {
        { "a running program", running, false, false, false },
        { "a running program, named by its start", running, false, false, false, writerOf (thisBoot(), runningStart) },
        { "a dead program whose id was reused", running, false, false, true, writerOf (thisBoot(), runningStart + "1") },
        { "a program of an earlier boot", running, false, false, true, writerOf ("an-earlier-boot", runningStart) },
        { "an earlier program with this id, named by its start", "sound-server-" + juce::String (own) + ".journal",
          false, false, true, writerOf (thisBoot(), startOf (own) + "1") },
        { "this program", "sound-server-" + juce::String (own) + ".journal", true, false, false },
        { "this program, shutting down", "sound-server-" + juce::String (own) + ".journal", true, true, true },
        { "an earlier program with this id", "sound-server-" + juce::String (own) + ".journal", false, false, true },
        { "not a journal's name", "sound-server-abc.journal", false, false, false },
        { "a copy of a journal", "sound-server-" + juce::String (deadPid()) + ".journal.bak", false, false, false },
    };

    int caseNumber = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder of each case's own: a journal this process wrote stays its own.
        const auto folder = scratch.folder.getChildFile ("case" + juce::String (++caseNumber));
        ASSERT_TRUE (folder.createDirectory());
        const auto a = server->addAppStream (100, "spotify", "Spotify", "zorva_music_tap_9_3");
        const auto file = folder.getChildFile (c.fileName);
        // Both ways can give the same file name and a similar entry. What differs is whether this
        // process wrote the journal through a Journal object, and that separates its own file from
        // one left by an earlier program with the same id.
        if (c.writtenHere)
        {
            soundserver::Journal journal (folder);
            journal.addMove (a, "speakers", "zorva_music_tap_9_3");
            ASSERT_EQ (journal.getFile(), file);
        }
        else
        {
            writeLines (file, { moveLine (a, "speakers", "zorva_music_tap_9_3", c.writer) });
        }

        // The count, the stream and the file have to agree: either all is undone and the file is
        // gone, or nothing has changed.
        EXPECT_EQ (soundserver::Journal::recover (*server, folder, c.includeOwn), c.recovered ? 1 : 0);
        EXPECT_EQ (server->sinkOf (a), c.recovered ? "speakers" : "zorva_music_tap_9_3");
        EXPECT_EQ (file.exists(), ! c.recovered);
        // The next case starts without this stream.
        server->removeAppStream (a);
    }
}

TEST_F (JournalTest, WithoutAServerTheJournalsWait)
{
    const auto file = journalOf (scratch.folder, deadPid());
    writeLines (file, { moveLine (5, "speakers", "zorva_music_tap_9_4") });
    server->setConnected (false, "down");
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 0);
    // The file must outlast a failed attempt, because it is the only record of what has to be put
    // back once the server answers.
    EXPECT_TRUE (file.existsAsFile());
}

// Recovery puts back only what the program makes: a journal naming a sound card (damaged
// or written by someone else) neither unloads its module nor moves streams out of it.
TEST_F (JournalTest, ASoundCardNamedInAJournalIsLeftAlone)
{
    auto& card = server->addSink ("alsa_output.pci", "Built-in Audio", "pci", {}, 77);
    // With both flags off the sink looks like real hardware, whatever the journal says about it.
    card.facts.isNullSink = false;
    card.facts.isVirtual = false;
    const auto music = server->addAppStream (100, "spotify", "Spotify", "alsa_output.pci");
    writeLines (journalOf (scratch.folder, deadPid()),
                { "{\"kind\":\"module\",\"sink\":\"alsa_output.pci\"}", moveLine (music, "speakers", "alsa_output.pci") });

    // Building the scene may have logged actions of its own, so the log is emptied and holds only
    // what recovery asks for.
    server->actions.clear();
    EXPECT_EQ (soundserver::Journal::recover (*server, scratch.folder), 0);
    EXPECT_TRUE (server->actions.empty()) << server->actions.size();
    EXPECT_EQ (server->sinkOf (music), "alsa_output.pci");
}
}
