// The File button's menu: its items, where it opens, the recordings folder it opens (and
// that a folder's name never reaches a shell), and saving and loading a saved state.
#include "EditorFixture.h"
#include "core/linux/Launcher.h"
#include "dsp/ParameterTable.h"
#include "takes/SessionRecorder.h"
#include "ui/StudioToast.h"
#include "support/Unblocked.h"
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace edtest;

namespace
{
// "# Header", "---" or "id text" for each entry.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add ("# " + item.text);
        else if (item.isSeparator)
            lines.add ("---");
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (disabled)")
                       + (item.isTicked ? " (ticked)" : ""));
    }
    return lines;
}

// Pumps messages until the condition holds or the time is up.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return zorvatest::pumpUntil (condition, timeoutMs, 50);
}

std::set<juce::Component*> desktopWindows()
{
    std::set<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->isVisible())
            windows.insert (desktop.getComponent (i));
    return windows;
}

// The recordings folder points into the test's scratch folder while it lives.
struct ScopedRecordingsFolder
{
    explicit ScopedRecordingsFolder (const juce::File& folder) { SessionRecorder::setRecordingsFolderOverride (folder); }
    ~ScopedRecordingsFolder() { SessionRecorder::setRecordingsFolderOverride ({}); }
};

struct FileMenuWindow : ::testing::Test
{
    FileMenuWindow()
    {
        processor.getSessionRecorder().setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 1 << 40; });
        editor = makeEditor (processor);
        editor->setSize (1100, editor->getHeight());
    }
    ~FileMenuWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        zorvatest::pumpMessages (50);
    }

    // Records a short take into the folder and returns it.
    SessionRecorder::Take recordTake (const juce::File& folder)
    {
        juce::String error;
        EXPECT_TRUE (processor.getSessionRecorder().start (48000.0, folder, error, SessionRecorder::mixStem)) << error;
        processor.getSessionRecorder().stop();
        processor.getSessionRecorder().waitUntilWritten();
        return processor.getSessionRecorder().getLastTake();
    }

    FreshSettings settings;
    ScopedDataHome data;
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};
}

TEST (FileMenu, SessionItemsOnlyWithTheStandaloneHolder)
{
    FreshSettings settings;
    const juce::StringArray recordings { "# Recordings", "2 Recordings & Preview...", "1 Open WAV Recordings Folder..." };
    EXPECT_EQ (describe (CalvaneAudioProcessorEditor::fileMenu (false)), recordings);

    auto all = recordings;
    all.addArray ({ "---", "# Session", "20 Save current state... [Export every setting to a file]",
                    "21 Load a saved state... [Restore settings from a file]",
                    "22 Reset to default state [Restore factory settings]" });
    EXPECT_EQ (describe (CalvaneAudioProcessorEditor::fileMenu (true)), all);
}

TEST_F (FileMenuWindow, OpensUnderTheFileButtonAtLeast240Wide)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    zorvatest::pumpMessages (50);
    const auto button = editor->localAreaToGlobal (regionNamed (*editor, "file"));
    ASSERT_FALSE (button.isEmpty());

    // A menu closes at once while none of the program's windows has the focus, which
    // another program on the shared display may have taken: try again then.
    juce::Component* menuWindow = nullptr;
    const auto before = desktopWindows();
    for (int attempt = 0; attempt < 20 && menuWindow == nullptr; ++attempt)
    {
        editor->toFront (true);
        editor->grabKeyboardFocus();
        zorvatest::pumpMessages (50);
        editor->showFileMenu();
        zorvatest::pumpMessages (150);
        for (auto* w : desktopWindows())
            if (before.count (w) == 0)
                menuWindow = w;
    }
    ASSERT_NE (menuWindow, nullptr) << "the menu did not stay open";
    const auto bounds = menuWindow->getScreenBounds();
    EXPECT_GE (bounds.getWidth(), 240);
    EXPECT_GE (bounds.getY(), button.getBottom() - 1);
    EXPECT_LE (std::abs (bounds.getX() - button.getX()), 40);

    // Dismissing it does nothing.
    int started = 0;
    platform::setRunnerForTests ([&] (const juce::StringArray&) { ++started; return true; });
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    zorvatest::pumpMessages (100);
    platform::setRunnerForTests ({});
    EXPECT_EQ (desktopWindows(), before);
    EXPECT_EQ (started, 0);
}

TEST_F (FileMenuWindow, TheRecordingsFolderItemShowsTheLastTakeOrTheDefaultFolder)
{
    const auto folder = scratch.folder.getChildFile ("Recordings");
    ScopedRecordingsFolder recordings (folder);
    juce::StringArray calls;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { calls.add (argv.joinIntoString ("|")); return true; });

    // No take yet: the default folder is made and opened.
    ASSERT_FALSE (folder.exists());
    editor->fileMenuChosen (1);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (calls, juce::StringArray ({ "xdg-open|" + folder.getFullPathName() }));

    // A take: its mix file is shown in the file manager.
    const auto take = recordTake (folder);
    ASSERT_TRUE (take.mix.existsAsFile());
    calls.clear();
    editor->fileMenuChosen (1);
    ASSERT_EQ (calls.size(), 1);
    EXPECT_TRUE (calls[0].startsWith ("dbus-send|")) << calls[0];
    EXPECT_TRUE (calls[0].contains ("array:string:file://" + platform::percentEncode (take.mix.getFullPathName(), true))) << calls[0];

    // Its mix file deleted: the default folder again.
    ASSERT_TRUE (take.mix.deleteFile());
    calls.clear();
    editor->fileMenuChosen (1);
    EXPECT_EQ (calls, juce::StringArray ({ "xdg-open|" + folder.getFullPathName() }));
    platform::setRunnerForTests ({});
}

TEST_F (FileMenuWindow, AFolderNamedLikeACommandReachesTheFileManagerAsOneArgument)
{
    // Stand-ins for the file manager's two ways in, first on PATH, each writing its
    // arguments one per line; the session bus one fails, as without a file manager.
    const auto bin = scratch.folder.getChildFile ("bin");
    const auto log = scratch.folder.getChildFile ("calls.log");
    bin.createDirectory();
    for (auto [name, status] : { std::pair<const char*, int> { "xdg-open", 0 }, { "dbus-send", 1 } })
    {
        const auto script = bin.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\n{ printf '%s %s\\n' \"" + juce::String (name) + "\" \"$#\"; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } >> '"
                                + log.getFullPathName() + "'\nexit " + juce::String (status) + "\n",
                                false, false, "\n");
        ASSERT_TRUE (script.setExecutePermission (true));
    }
    const juce::String oldPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto hostile = scratch.folder.getChildFile ("a$(touch pwned)b 'q\" `touch pwned2`");
    ScopedRecordingsFolder recordings (hostile);
    const auto lines = [&] { return juce::StringArray::fromLines (log.loadFileAsString().trimEnd()); };

    // No take: the folder itself.
    editor->fileMenuChosen (1);
    ASSERT_TRUE (waitUntil ([&] { return lines().size() >= 2; }, 10000)) << log.loadFileAsString();
    EXPECT_EQ (lines(), juce::StringArray ("xdg-open 1", "<" + hostile.getFullPathName() + ">"));

    // A take inside it: the file manager is asked on the session bus, then the take's
    // folder is opened.
    const auto take = recordTake (hostile);
    log.deleteFile();
    editor->fileMenuChosen (1);
    ASSERT_TRUE (waitUntil ([&] { return lines().size() >= 11; }, 10000)) << log.loadFileAsString();
    const auto got = lines();
    EXPECT_EQ (got[0], "dbus-send 8");
    EXPECT_EQ (got[7], "<array:string:file://" + platform::percentEncode (take.mix.getFullPathName(), true) + ">");
    EXPECT_EQ (got[9], "xdg-open 1");
    EXPECT_EQ (got[10], "<" + take.folder.getFullPathName() + ">");

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    for (auto* name : { "pwned", "pwned2" })
    {
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;
        juce::Array<juce::File> found;
        scratch.folder.findChildFiles (found, juce::File::findFilesAndDirectories, true, name);
        EXPECT_TRUE (found.isEmpty()) << name;
    }
}

TEST_F (FileMenuWindow, LoadingAFileThatIsNotAStateSaysWhyAndChangesNothing)
{
    auto* gain = processor.parameters.getParameter (paramid::micVolume);
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.25f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto stateFile = scratch.folder.getChildFile ("mine.state");
    ASSERT_TRUE (stateFile.replaceWithData (saved.getData(), saved.getSize()));
    gain->setValueNotifyingHost (0.75f);

    struct Case
    {
        const char* what;
        juce::File file;
    };
    const auto text = scratch.folder.getChildFile ("notes.txt");
    text.replaceWithText ("not a state");
    const auto otherXml = scratch.folder.getChildFile ("other.state");
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), block);
        otherXml.replaceWithData (block.getData(), block.getSize());
    }
    // A state in the framework's binary form whose text nests 40,000 elements deep: the
    // framework's XML reader recursed once per level and crashed on it.
    const auto deep = scratch.folder.getChildFile ("deep.state");
    {
        const auto xml = "<" + processor.parameters.state.getType().toString() + ">" + juce::String::repeatedString ("<a>", 40000);
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        deep.replaceWithData (out.getData(), out.getDataSize());
    }
    const auto huge = scratch.folder.getChildFile ("huge.state");
    {
        juce::MemoryBlock block (saved);
        block.setSize ((size_t) CalvaneAudioProcessor::maxStateBytes + 1, true);
        huge.replaceWithData (block.getData(), block.getSize());
    }
    // A state hidden from the reader behind "<!-->", and one of many names (each a name of
    // the framework's process-wide pool).
    const auto wrapped = [&] (const juce::String& name, const juce::String& inside)
    {
        const auto tag = processor.parameters.state.getType().toString();
        const auto xml = "<" + tag + ">" + inside + "</" + tag + ">";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out << xml;
        const auto file = scratch.folder.getChildFile (name);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    };
    const auto hidden = wrapped ("hidden.state", "<!--><?-->" + juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000));
    const auto named = wrapped ("named.state", [] { juce::String s; for (int i = 0; i < 2000; ++i) s << "<PARAM id=\"x\" n" << i << "=\"1\"/>"; return s; }());
    const auto fifo = scratch.folder.getChildFile ("pipe.state");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const Case refused[] = {
        { "a state nested deep behind <!-->", hidden },
        { "a state of many names", named },
        { "a text file", text },
        { "a state of another kind", otherXml },
        { "an empty file", [&] { auto f = scratch.folder.getChildFile ("empty"); f.create(); return f; }() },
        { "a missing file", scratch.folder.getChildFile ("gone.state") },
        { "a state nested 40,000 deep", deep },
        { "a file larger than any state", huge },
        { "a FIFO without a writer", fifo },
    };
    const auto before = processor.parameters.copyState().toXmlString();
    for (const auto& c : refused)
    {
        const auto error = zorvatest::unblocked (c.what, [&] { return editor->loadStateFile (c.file); });
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
        if (c.file == hidden || c.file == named)
        {
            EXPECT_EQ (error, TRANS ("This file is not a saved state of Zorva Studio.")) << c.what;
        }
        EXPECT_TRUE (StudioToast::hasActiveToast()) << c.what;
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), before) << c.what;
    }

    EXPECT_EQ (editor->loadStateFile (stateFile), "");
    EXPECT_NEAR (gain->getValue(), 0.25f, 0.01f);
}

// "Save current state" on a full disk (a tmpfs of 1 MB of its own): the write fails, the
// file that was there keeps its bytes, and the failure is shown, not a success.
TEST_F (FileMenuWindow, SavingAStateOnAFullDiskKeepsTheOldFileAndSaysSo)
{
    const auto disk = scratch.folder.getChildFile ("small disk");
    ASSERT_TRUE (disk.createDirectory());
    if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror (errno) << "): needs root";
    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } unmount { disk };

    const auto target = disk.getChildFile ("mine.state");
    const juce::String old = "the state saved last week";
    ASSERT_TRUE (target.replaceWithText (old));
    {
        // Everything else the disk holds: one file that takes the rest of its space.
        juce::FileOutputStream filler (disk.getChildFile ("filler"));
        ASSERT_TRUE (filler.openedOk());
        const juce::MemoryBlock chunk (4096, true);
        while (filler.write (chunk.getData(), chunk.getSize()) && filler.getStatus().wasOk())
            filler.flush();
    }

    const auto error = editor->saveStateFile (target);
    EXPECT_TRUE (error.contains ("Couldn't write to the specified file!")) << error;
    EXPECT_TRUE (error.contains ("The file that was there is unchanged.")) << error;
    EXPECT_EQ (StudioToast::activeTitle(), "Error whilst saving");
    EXPECT_EQ (target.loadFileAsString(), old);
    juce::Array<juce::File> left;
    disk.findChildFiles (left, juce::File::findFiles, false);
    EXPECT_EQ (left.size(), 2) << "no temporary file is left behind";

    // With room again the same call writes a state the loader takes.
    disk.getChildFile ("filler").deleteFile();
    EXPECT_EQ (editor->saveStateFile (target), "");
    EXPECT_EQ (editor->loadStateFile (target), "");
}
