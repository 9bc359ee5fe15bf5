// The main window on the real services it is built with: the community library it loads,
// the scoring hub of the application, and the update manager's dialog request.
#include "EditorFixture.h"
#include "editor/PluginEditor.h"
#include "presets/CommunityStore.h"
#include "updates/NotificationCenter.h"
#include "updates/UpdateManager.h"
#include <algorithm>

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// Returns a pointer into the store's own list, or null when the id is missing. It stays valid as
// long as that list is not changed.
const CommunityStore::CommunityPreset* presetWithId (const CommunityStore& store, const juce::String& id)
{
    auto found = std::find_if (store.presets.begin(), store.presets.end(), [&] (const auto& p) { return p.id == id; });
    return found != store.presets.end() ? &*found : nullptr;
}
}

TEST (EditorServices, TheCommunityLibraryHoldsTheBuiltInPresetsWithTheSavedRatingsAndTheUsersOwn)
{
    FreshSettings settings;
    // Gives the test a data folder of its own. It has to exist before the first store is saved and
    // outlive the editor, which reads the library from the same place.
    edtest::ScopedDataHome data;

    // A library saved earlier: a rating of a built-in preset and one preset of the user.
    juce::String curatedId;
    {
        // The block stands for an earlier run: the store is filled, changed, saved and destroyed
        // before the editor builds its own from the file.
        CommunityStore earlier;
        earlier.populateBuiltInCommunityPresets();
        ASSERT_FALSE (earlier.presets.empty());
        curatedId = earlier.presets.front().id;
        // A built-in preset is rated through the list directly, while the user's preset goes
        // through addOrUpdatePreset. The file has to bring back both kinds of change.
        earlier.presets.front().userRating = 4;
        CommunityStore::CommunityPreset mine;
        mine.id = "user_mine";
        mine.name = "My Stream Voice";
        ASSERT_TRUE (earlier.addOrUpdatePreset (mine));
        ASSERT_TRUE (earlier.saveToDisk());
    }

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    const auto& store = editor->getCommunityStore();
    // The built-in presets exist before the file is read, so the saved rating lands on one.
    const auto* curated = presetWithId (store, curatedId);
    // Being found with both the curated mark and the rating shows that the saved entry was merged
    // into the built-in preset and did not replace it with a plain user preset.
    ASSERT_NE (curated, nullptr);
    EXPECT_TRUE (curated->curated);
    EXPECT_EQ (curated->userRating, 4);
    const auto* mine = presetWithId (store, "user_mine");
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (mine->name, "My Stream Voice");
}

TEST (EditorServices, AFirstStartOrADamagedLibraryStillGivesTheBuiltInPresets)
{
    // Both rounds expect the same result: without a file and with an unreadable one, the library
    // falls back to the built-in presets.
    for (const bool damaged : { false, true })
    {
        FreshSettings settings;
        edtest::ScopedDataHome data;
        // Supplies the expected number of presets and the path of the library file, so neither is
        // written down in the test.
        CommunityStore probe;
        probe.populateBuiltInCommunityPresets();
        if (damaged)
        {
            // The folder may not exist in a fresh data home, and writing the file needs it.
            probe.libraryFile().getParentDirectory().createDirectory();
            // The text breaks off in the middle of an entry, so it does not parse as JSON.
            ASSERT_TRUE (probe.libraryFile().replaceWithText ("{\"userPresets\": [ {\"id\": 7, "));
        }

        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_EQ (editor->getCommunityStore().presets.size(), probe.presets.size()) << (damaged ? "damaged" : "first start");
    }
}

TEST (EditorServices, TheScoringHubExistsOnlyInTheApplicationAndStoresItsStateOnce)
{
    FreshSettings settings;
    {
        // The block ends the hosted state before the second processor is built, so that one runs
        // as the application and gets a hub.
        edtest::ScopedHosted hosted;
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_EQ (editor->getScoreHub(), nullptr);
    }

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    auto* hub = editor->getScoreHub();
    ASSERT_NE (hub, nullptr);
    // The steps below count changes of state, so they depend on scoring being off at the start.
    ASSERT_FALSE (processor.getScoreSettings().enabled);
    int announcements = 0;
    // Takes arguments of whatever kind and number, because the test counts the messages and does
    // not look at their content.
    hub->toast = [&announcements] (auto&&...) { ++announcements; };

    hub->setEnabled (false, editor.get());   // already off: nothing stored, nothing said
    EXPECT_EQ (announcements, 0);
    hub->setEnabled (true, editor.get());
    EXPECT_TRUE (processor.getScoreSettings().enabled);
    EXPECT_TRUE (hub->isEnabled());
    // Enabling again is no change, so the count checked next is still 1, from the call with the
    // editor. Switching off afterwards brings it to 2.
    hub->setEnabled (true, nullptr);
    EXPECT_EQ (announcements, 1);
    hub->setEnabled (false, nullptr);
    EXPECT_FALSE (processor.getScoreSettings().enabled);
    EXPECT_EQ (announcements, 2);
}

TEST (EditorServices, TheTimerTakesTheUpdateDialogRequestOnceAndFollowsTheUpdateFlags)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setSize (920, editor->getClassicWindowHeight());
    auto& updates = *processor.getUpdateManager();
    // Measured before the update is known, to compare the width of the version region with it
    // later.
    const auto plainChip = edtest::regionNamed (*editor, "version");

    updates.applyServerUpdatePayload (juce::JSON::parse (R"({"latest_version": "1.14.0"})"), false);
    // Set by hand, because the payload is applied here to make an update available and the request
    // for the dialog is a separate flag.
    updates.promptPending = true;
    // The timer's callback is called directly, so the test does not depend on real time. Several
    // calls leave room for work that is not done on each tick.
    for (int tick = 0; tick < 8; ++tick)
        editor->timerCallback();
    EXPECT_FALSE (updates.promptPending.load());
    // The timer noticed the new update and laid the header out again.
    EXPECT_GT (edtest::regionNamed (*editor, "version").getWidth(), plainChip.getWidth());
}

TEST (EditorServices, TheBellCountsTheVisibleItemsNotYetRead)
{
    FreshSettings settings;
    edtest::ScopedDataHome data;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    auto* centre = processor.getNotificationCenter();
    ASSERT_NE (centre, nullptr);
    // The bell's count is refreshed by the timer, so each change to the notification centre needs
    // a round of ticks before the count is read.
    const auto tick = [&] { for (int i = 0; i < 8; ++i) editor->timerCallback(); };

    tick();
    EXPECT_EQ (editor->unreadCountForTests(), 0);
    for (const auto* id : { "local:test:1", "local:test:2", "local:test:3" })
    {
        NotificationCenter::Item item;
        item.id = id;
        item.title = "Hello";
        centre->upsertLocal (item);
    }
    // Three items are added and one is marked as read, which leaves 3 - 1 = 2 on the bell.
    centre->markRead ("local:test:2");
    tick();
    EXPECT_EQ (editor->unreadCountForTests(), 2);
    centre->markAllRead (NotificationCenter::Filter::all);
    tick();
    EXPECT_EQ (editor->unreadCountForTests(), 0);
}
