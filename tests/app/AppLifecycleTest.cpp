/*
 * Runs the settings import, the start-up checks, the factory reset and the close request against
 * real files in scratch folders, then looks at what they leave behind. A test plants settings
 * through JUCE's PropertiesFile or as raw text, calls the start-up or reset function, and reads
 * the outcome from the returned file, the open settings or the disk. Environment variables, the
 * keyring and the process launcher are shared by the whole process, so the tests that replace them
 * hold a guard object for their whole body. The guard has to exist before the first path or key is
 * looked up.
 */
#include <gtest/gtest.h>
#include "app/AppLifecycle.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "core/SharedSettings.h"
#include "updates/UpdateManager.h"
#include "support/TestHome.h"
#include "support/BareProcessor.h"
#include "support/MemorySecretBackend.h"
#include "support/ScopedVariable.h"
#include "support/Unblocked.h"
#include "CraftedSettings.h"
#include "assistant/SecretStore.h"
#include <atomic>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Goes through PropertiesFile with the application's own options, so the planted file has the form
// the code under test reads. PropertiesFile loads a file that is already there, so a second call
// on the same path adds to its values instead of starting afresh. Returning the file lets a caller
// name and fill it in one statement.
juce::File writeSettings (const juce::File& file, std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::PropertiesFile props (file, paths::settingsOptions());
    for (auto& [k, v] : values)
        props.setValue (k, v);
    props.save();
    return file;
}

// Stands in for the process runner while it lives, so a relaunch is written down and no program
// starts. The runner holds a pointer to this object, which must therefore stay in place until the
// destructor has put an empty runner back.
struct RecordingLauncher
{
    RecordingLauncher()
    {
        // Joining the arguments with "|" keeps one launch as one string, so the size of calls is
        // the number of launches. Returning true tells the caller that the launch worked.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { calls.add (argv.joinIntoString ("|")); return true; });
    }
    ~RecordingLauncher() { platform::setRunnerForTests ({}); }
    juce::StringArray calls;
};
}

TEST (EarlierSettingsImport, CopiesOnceWithTheRulesForAudioSetupAndLanguage)
{
    zorvatest::ScratchFolder scratch;
    // Two of these keys, audioSetup and theme, also stand in the current settings with other
    // values, so the import has to settle a clash in both directions: the first is taken from
    // here, the second is not.
    auto earlier = writeSettings (scratch.folder.getChildFile ("earlier.settings"),
                                  { { "audioSetup", "<DEVICESETUP old=\"1\"/>" }, { "language", "en" },
                                    { "theme", "3" }, { "textSize", "2" }, { "musicApp", "player" } });

    sharedsettings::SettingsFile current (scratch.folder.getChildFile ("current.settings"), paths::settingsOptions());
    current.setValue ("audioSetup", "<DEVICESETUP new=\"1\"/>");
    current.setValue ("theme", "7");

    appstart::prepareSettings (current, earlier);

    EXPECT_EQ (current.getValue ("audioSetup"), "<DEVICESETUP old=\"1\"/>");   // always replaced
    EXPECT_FALSE (current.containsKey ("language"));                          // never imported
    EXPECT_EQ (current.getValue ("theme"), "7");                              // existing key kept
    EXPECT_EQ (current.getValue ("textSize"), "2");                           // missing keys added
    EXPECT_EQ (current.getValue ("musicApp"), "player");
    EXPECT_TRUE (current.getBoolValue ("importedFromKestroStudio"));
    // The default of true tells a stored false from a missing key: if the key were absent, this
    // would give true and fail.
    EXPECT_FALSE (current.getBoolValue ("shouldMuteInput", true));

    // A second start does not import again, even when the earlier file changed.
    writeSettings (earlier, { { "newKey", "x" } });
    // Turned on by hand so that the second start has something to undo. The mute is switched off
    // at each start, while the import is held back by its mark.
    current.setValue ("shouldMuteInput", true);
    appstart::prepareSettings (current, earlier);
    EXPECT_FALSE (current.containsKey ("newKey"));
    EXPECT_FALSE (current.getBoolValue ("shouldMuteInput", true));
}

TEST (EarlierSettingsImport, MissingOrFolderStillSetsTheMark)
{
    zorvatest::ScratchFolder scratch;
    // The last entry is an empty path, which stands for having no earlier file at all.
    for (auto earlier : { scratch.folder.getChildFile ("missing.settings"), scratch.folder, juce::File() })
    {
        sharedsettings::SettingsFile current (scratch.folder.getChildFile ("c.settings"), paths::settingsOptions());
        // The passes share one path, so whatever an earlier pass may have left there is cleared
        // before the properties are counted.
        current.clear();
        appstart::prepareSettings (current, earlier);
        EXPECT_TRUE (current.getBoolValue ("importedFromKestroStudio"));
        // The two are the import mark and shouldMuteInput, which is stored even when nothing is
        // imported. A third entry would mean that something had been taken from the folder or the
        // missing file.
        EXPECT_EQ (current.getAllProperties().size(), 2);
    }
}

// The earlier product's file nested deep enough to overflow JUCE's settings reader, or a
// FIFO in its place, is not imported, and the mark is still set.
TEST (EarlierSettingsImport, DeepNestingOrAFifoIsPassedOver)
{
    zorvatest::ScratchFolder scratch;
    const auto deep = scratch.folder.getChildFile ("deep.settings");
    // The elements are opened and never closed, so the text is 40000 levels deep. A reader that
    // calls itself once a level runs out of stack before it can notice the missing end tags.
    deep.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"x\">", 40000));
    const auto fifo = scratch.folder.getChildFile ("pipe.settings");
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain read of this path would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& earlier : { deep, fifo })
    {
        sharedsettings::SettingsFile current (scratch.folder.getChildFile ("c.settings"), paths::settingsOptions());
        current.clear();
        // The returned true is no verdict on the import; the checks below judge that from the
        // settings.
        zorvatest::unblocked ("importing an earlier settings file", [&] { appstart::prepareSettings (current, earlier); return true; });
        EXPECT_TRUE (current.getBoolValue ("importedFromKestroStudio")) << earlier.getFileName();
        EXPECT_EQ (current.getAllProperties().size(), 2) << earlier.getFileName();
    }
}

TEST (SettingsFileCheck, UnreadableFileIsKeptAsideNotOverwritten)
{
    zorvatest::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("Zorva Studio.settings");

    // The flag tells whether the content must be moved away; when it is false, the function has to
    // answer with an empty File.
    struct Case { const char* content; bool setAside; };
    const Case cases[] = {
        { "", false },                                                           // empty: nothing to lose
        { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", false },
        { "<PROPERTIES><VALUE name=\"a\"", true },                                // cut off
        { "\x01\x02 binary junk", true },
        { "<OTHER/>", true },
    };
    for (auto& c : cases)
    {
        file.replaceWithText (c.content);
        auto aside = appstart::setAsideUnreadableSettings (file);
        EXPECT_EQ (aside != juce::File(), c.setAside) << c.content;
        if (c.setAside)
        {
            EXPECT_FALSE (file.exists());
            // Comparing the text shows that the file was moved with its content whole, so a user
            // could still recover something from it.
            EXPECT_EQ (aside.loadFileAsString(), juce::String (c.content));
            EXPECT_TRUE (aside.getFileName().startsWith ("Zorva Studio.settings.bad-"));
            aside.deleteFile();
        }
    }
}

// What JUCE's settings reader cannot take without harm is set aside too: XML nested deep
// enough to overflow its stack, and a FIFO in the file's place (its read would never
// end). A file JUCE itself wrote, values holding XML and odd text included, stays.
TEST (SettingsFileCheck, DeepNestingAndAFifoAreSetAsideAndJucesOwnFileIsKept)
{
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("Zorva Studio.settings");
    {
        // The inner scope closes this object before the check runs, so its destructor cannot write
        // to the path later, when a deep file or a FIFO stands there.
        juce::PropertiesFile written (file, paths::settingsOptions());
        written.setValue ("audioSetup", juce::parseXML ("<DEVICESETUP rate=\"48000\"><IN name=\"a &amp; b\"/></DEVICESETUP>").get());
        // The value mixes two-byte UTF-8 letters, markup characters, both kinds of quote, a
        // control character, a tab and a line end. The writer has to escape several of these, and
        // the check must accept the result as a good file.
        written.setValue ("name", juce::String::fromUTF8 ("B\xc3\xa0i <h\xc3\xa1t> \"&\" \x01 '\t'\n"));
        ASSERT_TRUE (written.save());
    }
    EXPECT_EQ (appstart::setAsideUnreadableSettings (file), juce::File());
    EXPECT_TRUE (file.existsAsFile());

    file.replaceWithText ("<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 40000));
    const auto deep = appstart::setAsideUnreadableSettings (file);
    EXPECT_TRUE (deep.getFileName().startsWith ("Zorva Studio.settings.bad-"));
    EXPECT_FALSE (file.exists());

    // mkfifo fails when the path is taken, so this step also relies on the deep file having been
    // moved away just before.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fifo = zorvatest::unblocked ("the check of a FIFO settings file", [&] { return appstart::setAsideUnreadableSettings (file); });
    EXPECT_TRUE (fifo.getFileName().contains (".bad-")) << fifo.getFullPathName();   // beside the first one set aside
    EXPECT_TRUE (fifo.exists());
    EXPECT_FALSE (file.exists());
}

// Settings whose markup hides in overlong UTF-8 are refused by the one parse that reads
// the settings: opened straight (as the plug-in opens them, with no check first) they give
// the last good copy's values, the check at start sets them aside and puts the copy in
// their place, and as the earlier product's file they are passed over.
TEST (SettingsFileCheck, MarkupHiddenInOverlongUtf8IsSetAsideAndTheSettingsOpen)
{
    for (const auto& crafted : zorvatest::craftedSettings())
    {
        SCOPED_TRACE (crafted.what);
        zorvatest::ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("Zorva Studio.settings");
        const auto copy = sharedsettings::SettingsFile::lastGoodCopyOf (file);
        // The copy holds one value only. Finding exactly one property after the opening therefore
        // shows that nothing from the crafted file was mixed in.
        writeSettings (copy, { { "theme", "5" } });
        zorvatest::writeBytes (file, crafted.bytes);

        // Opening comes before the check on purpose: the check moves the crafted file away and
        // puts the copy in its place, after which an opening would only meet a good file.
        zorvatest::unblocked ("opening crafted settings", [&]
        {
            sharedsettings::SettingsFile opened (file, paths::settingsOptions());
            // The object reports the file itself as invalid although it has values to give, so a
            // caller that needs to know where they came from must ask cameFromLastGoodCopy as
            // well.
            EXPECT_FALSE (opened.isValidFile());
            EXPECT_TRUE (opened.cameFromLastGoodCopy());
            EXPECT_EQ (opened.getValue ("theme"), "5");
            EXPECT_EQ (opened.getAllProperties().size(), 1);
            return true;
        });

        bool copyBack = false;
        const auto aside = zorvatest::unblocked ("checking crafted settings", [&] { return appstart::setAsideUnreadableSettings (file, &copyBack); });
        ASSERT_TRUE (aside.getFileName().startsWith ("Zorva Studio.settings.bad-"));
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        // Compared as raw bytes with an explicit length, because decoding the text first could
        // change the overlong sequences that the kept file must preserve.
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), crafted.bytes);
        EXPECT_TRUE (copyBack);
        EXPECT_EQ (sharedsettings::SettingsFile::read (file).values["theme"], "5");

        // The same bytes now enter as the earlier product's file, which is read by the import and
        // not by the check.
        const auto earlier = scratch.folder.getChildFile ("earlier.settings");
        zorvatest::writeBytes (earlier, crafted.bytes);
        sharedsettings::SettingsFile current (scratch.folder.getChildFile ("c.settings"), paths::settingsOptions());
        current.clear();
        zorvatest::unblocked ("importing crafted settings", [&] { appstart::prepareSettings (current, earlier); return true; });
        EXPECT_FALSE (current.containsKey ("theme"));
        EXPECT_TRUE (current.getBoolValue ("importedFromKestroStudio"));
    }
}

TEST (FactoryReset, KeepsOnlyLanguageAndImportMarkThenRelaunches)
{
    zorvatest::ScratchFolder scratch;
    // Moves the data folder into the scratch folder, so the reset deletes the test's key file and
    // not the user's. It must stand before the first call of paths::dataFolder.
    zorvatest::ScopedVariable dataHome ("XDG_DATA_HOME", scratch.folder.getFullPathName());
    zorvatest::MemoryKeyring keyring;
    keyring.state->items["gemini"] = "k-1";
    keyring.state->items["openai"] = "k-2";
    auto settings = writeSettings (scratch.folder.getChildFile ("s.settings"),
                                   { { "language", "en" }, { "importedFromKestroStudio", "1" },
                                     { "filterState", "abc" }, { "audioSetup", "x" }, { "windowX", "10" } });
    auto data = paths::dataFolder();
    data.createDirectory();
    // Puts a key file beside the keyring, so the reset has two stores to empty. Only its
    // disappearance is checked.
    assistant::secrets::defaultFile().replaceWithText ("ZVAK1:e30=");

    // Must be in place before the reset, which would otherwise start the real executable again.
    RecordingLauncher launcher;
    factoryreset::performAndRelaunch (settings, data);

    juce::PropertiesFile after (settings, paths::settingsOptions());
    // Five values went in and two may remain. Together with the two named checks below, the count
    // proves that filterState, audioSetup and windowX are gone without naming them.
    EXPECT_EQ (after.getAllProperties().size(), 2);
    EXPECT_EQ (after.getValue ("language"), "en");
    EXPECT_TRUE (after.getBoolValue ("importedFromKestroStudio"));
    EXPECT_FALSE (assistant::secrets::defaultFile().exists());
    EXPECT_TRUE (keyring.state->items.empty()) << "the keyring's keys go too";
    // The keyring could be reached and was emptied, so no removal is left for the next start.
    EXPECT_FALSE (data.getChildFile (assistant::secrets::pendingRemovalMarkName).exists());

    ASSERT_EQ (launcher.calls.size(), 1);
    // Undoes the join of the recording launcher: "path|--after-factory-reset" gives back two
    // arguments. The empty last argument means that quote characters group nothing.
    auto argv = juce::StringArray::fromTokens (launcher.calls[0], "|", "");
    EXPECT_EQ (argv.size(), 2);
    EXPECT_EQ (argv[1], "--after-factory-reset");
    EXPECT_EQ (juce::File (argv[0]), juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

TEST (FactoryReset, EmptyLanguageAndFalseMarkAreNotWritten)
{
    zorvatest::ScratchFolder scratch;
    zorvatest::ScopedVariable dataHome ("XDG_DATA_HOME", scratch.folder.getFullPathName());
    zorvatest::MemoryKeyring keyring;
    auto settings = writeSettings (scratch.folder.getChildFile ("s.settings"), { { "language", "" }, { "theme", "2" } });
    // Calls the clearing step by itself, without the relaunch, so no launcher is recorded here.
    factoryreset::clearStoredSettings (settings, scratch.folder);
    juce::PropertiesFile after (settings, paths::settingsOptions());
    // The language was stored as an empty text, and it must not come back as an empty entry. The
    // mark was never set, and it must not be written as a false one.
    EXPECT_EQ (after.getAllProperties().size(), 0);

    // No settings file at all: only the keys go, nothing fails.
    auto missing = scratch.folder.getChildFile ("none.settings");
    factoryreset::clearStoredSettings (missing, scratch.folder);
    EXPECT_FALSE (missing.exists());
}

TEST (FactoryReset, AKeyringOutOfReachLeavesAMarkForTheNextStart)
{
    zorvatest::ScratchFolder scratch;
    zorvatest::ScopedVariable dataHome ("XDG_DATA_HOME", scratch.folder.getFullPathName());
    zorvatest::MemoryKeyring keyring;
    keyring.state->items["gemini"] = "k-1";
    // The key stays in the keyring's state while the keyring cannot be reached, which is what the
    // reset has to remember for later.
    keyring.state->present = false;
    auto settings = writeSettings (scratch.folder.getChildFile ("s.settings"), { { "assistant", "{}" } });

    factoryreset::clearStoredSettings (settings, paths::dataFolder());
    const auto mark = paths::dataFolder().getChildFile (assistant::secrets::pendingRemovalMarkName);
    EXPECT_TRUE (mark.existsAsFile());
    juce::PropertiesFile after (settings, paths::settingsOptions());
    EXPECT_EQ (after.getAllProperties().size(), 0) << "the settings are cleared all the same";

    keyring.state->present = true;
    // The new backend shares the old state, so it finds the key that the reset could not remove,
    // as a later start of the program would.
    assistant::secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring.state));
    // Here false goes with success: the mark is gone and the keyring is empty afterwards, so
    // nothing is left to try again.
    EXPECT_FALSE (assistant::secrets::retryPendingRemoval (paths::dataFolder()));
    EXPECT_FALSE (mark.exists());
    EXPECT_TRUE (keyring.state->items.empty());
}

namespace
{
// The least processor with an editor.
struct ProcessorWithEditor : zorvatest::BareProcessor
{
    // Ownership of the new editor passes to the caller; the test below keeps it in a unique_ptr.
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
};
}

TEST (CloseRequest, FindsTheEditorWhileTheAudioCallbackRuns)
{
    EXPECT_EQ (appstart::activeEditorOf (nullptr), nullptr);

    ProcessorWithEditor processor;
    // The processor has an editor to offer but none is open yet, so the answer is null.
    // createEditorIfNeeded, unlike a direct call of createEditor, also records the editor as the
    // active one.
    EXPECT_EQ (appstart::activeEditorOf (&processor), nullptr);
    // Declared after the processor and so destroyed before it, since the editor keeps a reference
    // to the processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // A long audio callback holds the callback lock; the close request must not wait for it.
    std::atomic<bool> held { false }, done { false };
    std::thread audio ([&]
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        held = true;
        while (! done)
            juce::Thread::sleep (5);
    });
    // Without this wait the question could be asked before the other thread has the lock, and the
    // test would pass without proving anything.
    while (! held)
        juce::Thread::sleep (1);
    // The launch policy forces a thread of its own. A deferred call would not start until get, and
    // wait_for would never report it as ready.
    auto found = std::async (std::launch::async, [&] { return appstart::activeEditorOf (&processor); });
    // The limit is wide enough for a slow machine; it only turns an endless wait into a failed
    // check.
    const bool answeredAtOnce = found.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    // The lock is released and the thread joined before any check. If the question did wait for
    // the lock, it can now finish, so get returns; and no early exit can destroy a thread that is
    // still joinable, which would end the whole program.
    done = true;
    audio.join();
    EXPECT_TRUE (answeredAtOnce);
    EXPECT_EQ (found.get(), editor.get());
}

TEST (SettingsFileCheck, TheLastGoodCopyTakesTheUnreadableFilesPlace)
{
    zorvatest::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("Zorva Studio.settings");
    const auto copy = sharedsettings::SettingsFile::lastGoodCopyOf (file);
    writeSettings (copy, { { "theme", "6" }, { "audioSetup", "<DEVICESETUP a=\"1\"/>" } });

    // copyReadable says whether the last good copy is left as written or cut off, and back whether
    // it must end up in the settings file's place.
    struct Case { const char* name; const char* content; bool copyReadable, back; };
    const Case cases[] = {
        { "a cut-off file and a good copy", "<PROPERTIES><VALUE name=\"theme\"", true, true },
        { "a readable file", "<PROPERTIES><VALUE name=\"theme\" val=\"2\"/></PROPERTIES>", true, false },
        { "a cut-off file and a broken copy", "<PROPERTIES><VAL", false, false },
    };
    // The order of the cases matters: the last one spoils the copy, and nothing writes it again
    // afterwards.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! c.copyReadable)
        {
            ASSERT_TRUE (copy.replaceWithText ("<PROPERTIES><VALUE"));
        }
        ASSERT_TRUE (file.replaceWithText (c.content));
        // Starts as true, the opposite of what two of the cases expect, so a false can only have
        // come from the call.
        bool back = true;
        const auto aside = appstart::setAsideUnreadableSettings (file, &back);
        EXPECT_EQ (back, c.back);
        if (c.back)
        {
            EXPECT_EQ (aside.loadFileAsString(), juce::String (c.content)) << "the unreadable file is kept";
            juce::PropertiesFile restored (file, paths::settingsOptions());
            EXPECT_EQ (restored.getValue ("theme"), "6");
            EXPECT_EQ (restored.getValue ("audioSetup"), "<DEVICESETUP a=\"1\"/>");
        }
        else if (aside != juce::File())
        {
            EXPECT_FALSE (file.exists()) << "no copy to put back: fresh settings, as before";
        }
        aside.deleteFile();
    }
}

// A settings file that a power cut left missing or empty, beside a readable last good
// copy written since the last update: that copy comes back, not the older one saved
// before the update, and the first save then keeps it as the last good copy. With no
// readable copy, or an older one, the copy from before the update comes back, as before.
TEST (SettingsFileCheck, AMissingOrEmptyFileTakesItsNewerLastGoodCopy)
{
    zorvatest::ScratchFolder scratch;
    // Both folders are redirected before the paths below are worked out, because those paths are
    // computed once and used for all the cases.
    zorvatest::ScopedVariable config ("XDG_CONFIG_HOME", scratch.folder.getChildFile ("config").getFullPathName());
    zorvatest::ScopedVariable data ("XDG_DATA_HOME", scratch.folder.getChildFile ("data").getFullPathName());
    const auto file = paths::settingsFile();
    const auto copy = sharedsettings::SettingsFile::lastGoodCopyOf (file);
    // The copy from before the update is planted here by hand, and
    // restoreCorruptedSettingsIfNeeded has to find it at this place by itself.
    const auto beforeUpdate = paths::dataFolder().getChildFile ("backups/latest_valid").getChildFile (file.getFileName());

    // The theme tells which source won: "6" is written only to the last good copy and "1" only to
    // the copy from before the update.
    struct Case
    {
        const char* what;
        const char* content;   // null: no file
        bool copyReadable, copyNewer, back;
        const char* theme;     // after the start-up steps
    };
    const Case cases[] = {
        { "a missing file, a good copy", nullptr, true, true, true, "6" },
        { "an empty file, a good copy", "", true, true, true, "6" },
        { "a file of white space, a good copy", " \n", true, true, true, "6" },
        { "a missing file, a broken copy", nullptr, false, true, false, "1" },
        { "an empty file, a broken copy", "", false, true, false, "1" },
        { "a missing file, a good copy older than the update's", nullptr, true, false, false, "1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The steps move, restore and save files, so both folders are emptied and built again to
        // keep one case from feeding the next.
        ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
        ASSERT_TRUE (paths::dataFolder().deleteRecursively());
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (beforeUpdate.getParentDirectory().createDirectory());
        writeSettings (beforeUpdate, { { "theme", "1" } });
        if (c.copyReadable)
            writeSettings (copy, { { "theme", "6" } });
        else
            ASSERT_TRUE (copy.replaceWithText ("<PROPERTIES><VAL"));
        const auto now = juce::Time::getCurrentTime();
        ASSERT_TRUE (beforeUpdate.setLastModificationTime (now - juce::RelativeTime::hours (2)));
        // The copy from before the update is two hours old, so one hour makes the last good copy
        // newer and three hours makes it older. The times are set by hand, and after the writing,
        // because files written moments apart give no dependable order and a write would reset the
        // time.
        ASSERT_TRUE (copy.setLastModificationTime (now - juce::RelativeTime::hours (c.copyNewer ? 1 : 3)));
        if (c.content != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        // The start-up's order: the file's own copy first, then the one from before the update.
        bool back = false;
        // The third argument gives the check something to measure the last good copy's age
        // against. In the last case the copy is readable but three hours old against two, so it is
        // not put back and the next step brings theme "1".
        const auto aside = appstart::setAsideUnreadableSettings (file, &back, UpdateManager::preUpdateCopyOf (file));
        EXPECT_EQ (back, c.back);
        // A missing file counts as empty text here. White space does not, so " \n" is set aside
        // although it holds no settings.
        EXPECT_EQ (aside != juce::File(), juce::String (c.content != nullptr ? c.content : "").isNotEmpty())
            << "only a file with something in it is kept aside";
        // Runs in all the cases, also after the newer copy has come back. It must then leave that
        // file alone, or the theme would read "1" instead of "6".
        UpdateManager::restoreCorruptedSettingsIfNeeded();
        {
            sharedsettings::SettingsFile settings (file, paths::settingsOptions());
            EXPECT_EQ (settings.getValue ("theme"), c.theme);
            // A changed value followed by a save stands for the first ordinary save after the
            // start, the moment at which the last good copy is renewed.
            settings.setValue ("volume", "3");
            ASSERT_TRUE (settings.save());
        }
        if (c.back)
        {
            juce::PropertiesFile kept (copy, paths::settingsOptions());
            EXPECT_EQ (kept.getValue ("theme"), "6") << "the first save kept the newer copy";
        }
    }
}

TEST (StartUpCleanUp, StaleTemporariesGoFromTheSettingsPresetsAndSceneFolders)
{
    zorvatest::ScratchFolder scratch;
    const auto settings = scratch.folder.getChildFile ("config/Zorva Studio");
    const auto data = scratch.folder.getChildFile ("data/Zorva Studio");
    const auto camera = data.getChildFile ("Camera");
    // Age is set against the start of this process: three hours before it is clearly another run's
    // file, while a file written during the test is later than the start and counts as this run's.
    const auto longAgo = leftovers::processStart() - juce::RelativeTime::hours (3);

    // old decides whether the file is dated back, goes whether it must be removed. An old date
    // alone is not enough, as the ordinary settings, presets and scene files show, and neither is
    // a temporary's name alone.
    struct Case { juce::File file; bool old, goes; };
    const Case cases[] = {
        { settings.getChildFile (".Zorva Studio_temp1a2b3c.settings"), true, true },
        { settings.getChildFile (".Zorva Studio_temp4d5e6f.settings"), false, false },   // this run's
        { settings.getChildFile ("Zorva Studio.settings"), true, false },
        { data.getChildFile (".user_presets_temp99aa.json"), true, true },
        { data.getChildFile (".voice_profiles_temp12.json"), false, false },
        { data.getChildFile ("user_presets.json"), true, false },
        { data.getChildFile ("Pads/.state_temp7f.xml"), true, true },
        { camera.getChildFile ("Scenes/scene-1/.scene_tempab12.json"), true, true },
        { camera.getChildFile ("Scenes/scene-1/.scene_tempab13.json"), false, false },
        { camera.getChildFile ("Scenes/scene-1/scene.json"), true, false },
        { camera.getChildFile ("Setups/setup-1/.setup_temp3c.json"), true, true },
        { camera.getChildFile ("Scenes/scene-1/deeper/.x_temp1.json"), true, false },   // below any folder written
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.file.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.file.replaceWithText ("x"));
        if (c.old)
        {
            ASSERT_TRUE (c.file.setLastModificationTime (longAgo));
        }
    }
    // A linked folder among the scenes is not entered.
    const auto elsewhere = scratch.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // Has both the name and the age of a stale temporary, so only the refusal to follow the link
    // can save it.
    const auto foreign = elsewhere.getChildFile (".notes_temp42.txt");
    ASSERT_TRUE (foreign.replaceWithText ("x"));
    ASSERT_TRUE (foreign.setLastModificationTime (longAgo));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          camera.getChildFile ("Scenes/linked").getFullPathName().toRawUTF8()), 0);

    // Five of the twelve files are both old and named as temporaries within the folders searched.
    // The camera folder lies inside the data folder, so the count would also show a file counted
    // twice.
    EXPECT_EQ (appstart::removeStaleTemporaries (settings, data, camera), 5);
    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), ! c.goes) << c.file.getFullPathName();
    EXPECT_TRUE (foreign.existsAsFile());
}
