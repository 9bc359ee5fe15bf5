// The update card under the version chip, the notification list under the bell, and
// what each notification action does.
#include "StandaloneWindowFixture.h"
#include "core/linux/Launcher.h"
#include "updates/NotificationCenter.h"
#include "updates/UpdateManager.h"
#include "support/TestHome.h"

using namespace edtest;

namespace
{
UpdateManager::ReleaseInfo releaseWith (juce::StringArray changes, juce::String notes)
{
    UpdateManager::ReleaseInfo release;
    release.installedVersion = "1.0.0";
    release.latestVersion = "1.2.0";
    release.changes = std::move (changes);
    release.notes = std::move (notes);
    return release;
}

bool shownInEditor (const juce::Component* c)
{
    return c != nullptr && c->isVisible() && c->getParentComponent() != nullptr;
}

// A Livestream page that remembers the screens it was asked to show.
class ScreenRecordingPage : public zvlive::LivePageBase
{
public:
    void showScreen (zvlive::Screen screen) override { screens.push_back (screen); }
    std::vector<int> screens;
};

// Records what the launcher would have started.
struct RecordingLauncher
{
    RecordingLauncher()
    {
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.push_back (argv); return true; });
    }
    ~RecordingLauncher() { platform::setRunnerForTests ({}); }
    std::vector<juce::StringArray> launched;
};
}

TEST (EditorUpdates, ChangeLinesComeFromTheReleaseThenItsBulletsThenItsFirstParagraph)
{
    struct Row
    {
        const char* name;
        juce::StringArray changes;
        const char* notes;
        juce::StringArray expected;
    };
    const Row rows[] = {
        { "trimmed lines, blank ones skipped", { "  a  ", "", "b" }, "- ignored", { "a", "b" } },
        { "at most three lines", { "1", "2", "3", "4" }, "", { "1", "2", "3" } },
        { "all blank lines fall back to the notes", { " ", "" }, "- x\n- y", { "x", "y" } },
        { "four bullets give the first three", {}, "# Heading\n- one\n* two\n+ three\n- four", { "one", "two", "three" } },
        { "numbered and dotted bullets, markup removed", {}, "1. **Faster** start\n2) [Guide](https://x.example) added\n\xe2\x80\xa2 dot",
          { "Faster start", "Guide added", "dot" } },
        { "no bullets: the first paragraph only", {}, "## 1.2\nFirst paragraph.\n\nSecond paragraph.", { "First paragraph." } },
        { "escaped line breaks split the notes", {}, "Intro\\n- a\\r\\n- b", { "a", "b" } },
        { "markers and rules are not changes", {}, "[FORCE_UPDATE]\nMandatory: TRUE\n---\n# Only a heading", {} },
        { "neither bullets nor paragraphs give nothing", {}, "", {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ (updateChanges (releaseWith (row.changes, juce::CharPointer_UTF8 (row.notes))), row.expected) << row.name;
}

TEST (EditorUpdates, ReleaseNotesKeepTheirKindsInOrder)
{
    const auto lines = UpdateModal::parseReleaseNotes ("# New\n**Bold heading**\nText with ![pic](a.png) and `code`\n- item\n__also heading__\n10. ten\n1234. not a bullet");
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "New" }, { 0, "Bold heading" }, { 2, "Text with  and code" }, { 1, "item" }, { 0, "also heading" }, { 1, "ten" }, { 2, "1234. not a bullet" }
    };
    ASSERT_EQ (lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].kind, expected[i].first) << i;
        EXPECT_EQ (lines[i].text, expected[i].second) << i;
    }
}

TEST (EditorUpdates, TheCardAndTheListExcludeEachOtherAndASecondClickClosesTheCard)
{
    PlainEditor plain;
    auto& editor = plain.editor;

    editor->toggleUpdatePopover();
    ASSERT_TRUE (shownInEditor (editor->getUpdatePopover()));

    editor->toggleNotificationPanel();
    EXPECT_TRUE (shownInEditor (editor->getNotificationPanel()));
    EXPECT_FALSE (shownInEditor (editor->getUpdatePopover()));

    editor->toggleUpdatePopover();
    EXPECT_TRUE (shownInEditor (editor->getUpdatePopover()));
    EXPECT_FALSE (shownInEditor (editor->getNotificationPanel()));

    auto* card = editor->getUpdatePopover();
    editor->toggleUpdatePopover();
    EXPECT_FALSE (shownInEditor (card));
    editor->toggleUpdatePopover();
    EXPECT_EQ (editor->getUpdatePopover(), card) << "made once, then only shown and hidden";
}

TEST (EditorUpdates, OpeningTheCardFillsItFromTheLatestReleaseAndMarksItsNoticeRead)
{
    PlainEditor plain;
    auto& editor = plain.editor;
    ASSERT_NE (plain.processor.updateManager, nullptr);
    auto* centre = plain.processor.getNotificationCenter();
    ASSERT_NE (centre, nullptr);

    auto release = releaseWith ({ "Faster start", "" }, {});
    release.downloadBytes = 123456;
    plain.processor.updateManager->setLatestRelease (release, true, false);
    centre->syncUpdateItem (true, false, "1.2.0", "Faster start");
    centre->syncUpdateItem (true, false, "1.2.0", "Faster start");

    auto stateOf = [centre] (const juce::String& id)
    {
        for (const auto& item : centre->visibleItems (NotificationCenter::Filter::all, true))
            if (item.id == id)
                return item.state;
        return -1;
    };
    ASSERT_EQ (stateOf ("local:update:1.2.0"), 0);

    editor->toggleUpdatePopover();
    const auto& info = editor->getUpdatePopover()->info;
    EXPECT_EQ (info.latestVersion, "1.2.0");
    EXPECT_EQ (info.installedVersion, "1.0.0");
    EXPECT_EQ (info.downloadBytes, 123456);
    EXPECT_EQ (info.changes, juce::StringArray ("Faster start"));
    EXPECT_EQ (stateOf ("local:update:1.2.0"), 2);

    // A release found while the card was closed shows the next time it opens.
    editor->toggleUpdatePopover();
    plain.processor.updateManager->setLatestRelease (releaseWith ({ "Newer" }, {}), true, false);
    editor->toggleUpdatePopover();
    EXPECT_EQ (editor->getUpdatePopover()->info.changes, juce::StringArray ("Newer"));
}

TEST (EditorUpdates, NotificationActionsDoWhatTheirTableSays)
{
    FreshSettings settings;
    ScopedDataHome data;
    ScopedLiveFactory liveTab;   // replaced below by a page that records its screens
    NotificationCenter::setWebDomain ("zorva.example");
    RecordingLauncher launcher;

    auto item = [] (NotificationCenter::Source source, const juce::String& argument)
    {
        NotificationCenter::Item i;
        i.id = "n1";
        i.source = source;
        i.cta_url = argument;
        return i;
    };
    const auto server = NotificationCenter::Source::system, local = NotificationCenter::Source::local;

    struct Row
    {
        const char* action;
        NotificationCenter::Source source;
        const char* argument;
        bool liveTab;
        int installs, checks;
        bool dialogShown;
        std::vector<int> screens;
        juce::StringArray launched;   // empty: nothing started
    };
    const Row rows[] = {
        { "start_update", local, "", true, 1, 0, true, {}, {} },
        { "open_update", server, "", true, 0, 1, true, {}, {} },
        { "open_update", local, "", true, 0, 0, true, {}, {} },
        { "open_library", server, "", true, 0, 0, false, { 0 }, {} },
        { "open_library", server, "", false, 0, 0, false, {}, {} },
        { "open_support", server, "BL-ABC234", true, 0, 0, false, {}, {} },
        { "open_support", server, "rm -rf", true, 0, 0, false, {}, {} },
        { "open_url", server, "https://news.zorva.example/a?b=1", true, 0, 0, false, {}, { "xdg-open", "https://news.zorva.example/a?b=1" } },
        { "open_url", server, "https://zorva.example.evil.example/", true, 0, 0, false, {}, {} },
        { "open_url", server, "http://zorva.example/", true, 0, 0, false, {}, {} },
        { "open_url", server, "https://zorva.example/$(touch pwned)", true, 0, 0, false, {}, {} },
        { "open_everything", server, "https://zorva.example/", true, 0, 0, false, {}, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.action) + " " + row.argument + (row.liveTab ? " with the tab" : " without the tab"));
        std::vector<int> screens;
        if (row.liveTab)
            zvlive::livePageFactory() = [&screens] (CalvaneAudioProcessor&, ModernLookAndFeel&)
            {
                auto page = std::make_unique<ScreenRecordingPage>();
                page->onLayoutChanged = [] {};
                return std::unique_ptr<zvlive::LivePageBase> (std::move (page));
            };
        else
            zvlive::livePageFactory() = nullptr;

        launcher.launched.clear();
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        auto* dialog = editor->getUpdateDialog();
        ASSERT_NE (dialog, nullptr);

        editor->runNotificationAction (item (row.source, row.argument), row.action);

        EXPECT_EQ (dialog->installsStarted, row.installs);
        EXPECT_EQ (dialog->checksStarted, row.checks);
        EXPECT_EQ (dialog->isVisible(), row.dialogShown);
        if (auto* page = dynamic_cast<ScreenRecordingPage*> (editor->livePageForTests()))
            EXPECT_EQ (page->screens, row.screens);
        else
            EXPECT_TRUE (row.screens.empty());
        if (row.launched.isEmpty())
            EXPECT_TRUE (launcher.launched.empty());
        else
        {
            ASSERT_EQ (launcher.launched.size(), 1u);
            EXPECT_EQ (launcher.launched[0], row.launched);
        }
        editor.reset();
    }
    NotificationCenter::setWebDomain ({});
}

TEST (EditorUpdates, UpdateNowOnTheCardStartsTheInstallAndSeeWhatsNewShowsTheDialog)
{
    PlainEditor plain;
    auto& editor = plain.editor;
    editor->toggleUpdatePopover();
    auto* card = editor->getUpdatePopover();
    auto* dialog = editor->getUpdateDialog();

    card->onSeeWhatsNew();
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->installsStarted, 0);
    card->onUpdateNow();
    EXPECT_EQ (dialog->installsStarted, 1);
    EXPECT_EQ (dialog->checksStarted, 0);
}
