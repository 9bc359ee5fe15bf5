// The settings files copied aside before an update, and put back at start when they
// went missing, empty or broken.
#include "UpdateFixtures.h"
#include "core/Version.h"
#include "support/SmallDisk.h"

using namespace uptest;

namespace
{
juce::File data (const char* name) { return paths::dataFolder().getChildFile (name); }
juce::File latest (const char* name) { return paths::dataFolder().getChildFile ("backups/latest_valid").getChildFile (name); }

juce::Array<juce::File> snapshots()
{
    return paths::dataFolder().getChildFile ("backups").findChildFiles (juce::File::findDirectories, false, juce::String ("v") + appversion::text + "_*");
}

juce::Array<juce::File> keptAside (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bad-*");
}
}

TEST (DataBackup, EveryFileGoesToTheSnapshotAndTheLastGoodCopy)
{
    PrivateFolders folders;
    // No data folder: nothing is made.
    paths::dataFolder().deleteRecursively();
    UpdateManager::createPreUpdateDataBackup();
    EXPECT_FALSE (paths::dataFolder().exists());
    EXPECT_TRUE (UpdateManager::restoreCorruptedSettingsIfNeeded().isEmpty());

    paths::dataFolder().createDirectory();
    paths::settingsFile().getParentDirectory().createDirectory();
    paths::settingsFile().replaceWithText ("<PROPERTIES/>");
    data ("settings").replaceWithText ("plain settings");
    data ("community_state.json").replaceWithText ("{\"a\": 1}");
    data ("QuickControls.xml").replaceWithText ("<QuickControls/>");
    UpdateManager::createPreUpdateDataBackup();
    ASSERT_EQ (snapshots().size(), 1);
    for (auto* name : { "Zorva Studio.settings", "settings", "community_state.json", "QuickControls.xml" })
    {
        EXPECT_TRUE (snapshots()[0].getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (latest (name).existsAsFile()) << name;
    }

    // A file of a few bytes reaches the snapshot but never replaces the last good copy;
    // a file that is gone leaves its copy there.
    data ("QuickControls.xml").replaceWithText ("<Q>");
    data ("settings").deleteFile();
    // (Within the same second both backups share one snapshot folder, the second's copies
    // replacing the first's.)
    UpdateManager::createPreUpdateDataBackup();
    EXPECT_LE (snapshots().size(), 2);
    EXPECT_EQ (latest ("QuickControls.xml").loadFileAsString(), "<QuickControls/>");
    EXPECT_EQ (latest ("settings").loadFileAsString(), "plain settings");
    int withThreeBytes = 0;
    for (const auto& s : snapshots())
        withThreeBytes += s.getChildFile ("QuickControls.xml").getSize() == 3 ? 1 : 0;
    EXPECT_EQ (withThreeBytes, 1);
}

TEST (DataBackup, DamagedFilesComeBackAndWhatTheyHeldIsKeptAside)
{
    PrivateFolders folders;
    paths::settingsFile().getParentDirectory().createDirectory();
    latest ("x").getParentDirectory().createDirectory();
    latest ("Zorva Studio.settings").replaceWithText ("<PROPERTIES><VALUE name=\"theme\" val=\"4\"/></PROPERTIES>");
    latest ("community_state.json").replaceWithText ("{\"good\": true}");
    latest ("QuickControls.xml").replaceWithText ("<QuickControls good=\"1\"/>");
    latest ("settings").replaceWithText ("never put back");

    struct Row
    {
        const char* name;
        juce::File file;
        std::optional<juce::String> content;   // nothing: missing
        bool restored;
    };
    const Row rows[] = {
        { "empty settings", paths::settingsFile(), juce::String(), true },
        { "missing settings", paths::settingsFile(), std::nullopt, true },
        { "unreadable but not empty settings (the application keeps them aside first)", paths::settingsFile(), juce::String ("<PROPERTIES"), false },
        { "community state that is an array", data ("community_state.json"), juce::String ("[]"), true },
        { "community state that is plain text", data ("community_state.json"), juce::String ("hello"), true },
        { "community state that is an empty object", data ("community_state.json"), juce::String ("{}"), false },
        { "empty quick controls", data ("QuickControls.xml"), juce::String(), true },
        { "quick controls with content", data ("QuickControls.xml"), juce::String ("<x/>"), false },
        { "missing plain settings", data ("settings"), std::nullopt, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        for (auto& f : paths::dataFolder().findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        for (auto& f : paths::settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        if (row.content)
            row.file.replaceWithText (*row.content);

        const auto restored = UpdateManager::restoreCorruptedSettingsIfNeeded();
        EXPECT_EQ (restored.contains (row.file), row.restored);
        if (row.restored)
        {
            EXPECT_EQ (row.file.loadFileAsString(), latest (row.file.getFileName().toRawUTF8()).loadFileAsString());
            // What a damaged file held is kept; an empty one holds nothing to keep.
            EXPECT_EQ (keptAside (row.file).size(), row.content && row.content->isNotEmpty() ? 1 : 0);
        }
        else if (row.content)
        {
            EXPECT_EQ (row.file.loadFileAsString(), *row.content);
        }
        else
        {
            EXPECT_FALSE (row.file.exists());
        }
    }

    // A file with no copy in "latest_valid" is never touched.
    latest ("QuickControls.xml").deleteFile();
    data ("QuickControls.xml").replaceWithText ("");
    EXPECT_TRUE (UpdateManager::restoreCorruptedSettingsIfNeeded().isEmpty());
    EXPECT_TRUE (data ("QuickControls.xml").existsAsFile());
}

// On a nearly full disk the last good copy is replaced whole or not at all: a copy that
// can't be written leaves the earlier one as it was, and no part of it is left beside.
TEST (DataBackup, AFullDiskLeavesTheLastGoodCopyWhole)
{
    PrivateFolders folders;
    paths::settingsFile().getParentDirectory().createDirectory();
    const auto latestFolder = latest ("x").getParentDirectory();
    zorvatest::SmallDisk disk (latestFolder, 64);
    if (! disk.mounted)
        GTEST_SKIP() << disk.reason;
    const juce::String first ("<PROPERTIES><VALUE name=\"theme\" val=\"4\"/></PROPERTIES>");
    ASSERT_TRUE (paths::settingsFile().replaceWithText (first));
    UpdateManager::createPreUpdateDataBackup();
    ASSERT_EQ (latest ("Zorva Studio.settings").loadFileAsString(), first);

    // Grown past what the disk has left: the copy's write comes out short.
    disk.fill (4096);
    const auto grown = "<PROPERTIES><VALUE name=\"notes\" val=\"" + juce::String::repeatedString ("x", 12000) + "\"/></PROPERTIES>";
    ASSERT_TRUE (paths::settingsFile().replaceWithText (grown));
    UpdateManager::createPreUpdateDataBackup();
    EXPECT_EQ (latest ("Zorva Studio.settings").loadFileAsString(), first);
    for (const auto& f : latestFolder.findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_TRUE (f.getFileName() == "Zorva Studio.settings" || f.getFileName() == "filler") << f.getFileName() << " left behind";

    // Room again: the new copy takes its place.
    latestFolder.getChildFile ("filler").deleteFile();
    UpdateManager::createPreUpdateDataBackup();
    EXPECT_EQ (latest ("Zorva Studio.settings").loadFileAsString(), grown);
}
