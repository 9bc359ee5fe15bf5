// The update card under the version chip, the notification list under the bell, and
// what each notification action does.
#include "StandaloneWindowFixture.h"
#include "core/linux/Launcher.h"
#include "updates/NotificationCenter.h"
#include "updates/UpdateManager.h"
#include "support/TestHome.h"
#include "support/LocalHttpServer.h"

using namespace edtest;

namespace
{
// Only the change lines and the notes vary between cases. Both come in by value, so they can be
// moved into the release.
UpdateManager::ReleaseInfo releaseWith (juce::StringArray changes, juce::String notes)
{
    UpdateManager::ReleaseInfo release;
    release.latestVersion = "1.14.0";
    release.notesLines = std::move (changes);
    release.notes = std::move (notes);
    return release;
}

// An update payload with a newer version and these release notes.
juce::var newerRelease (const juce::String& notes, juce::int64 size = 0)
{
    // The Ptr keeps the object alive while it is filled. The returned var takes its own reference,
    // so the object outlives this function's Ptr.
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("latest_version", "1.14.0");
    o->setProperty ("release_notes", notes);
    // With the default of 0 the size field is left out of the payload altogether, rather than sent
    // as zero.
    if (size > 0)
        o->setProperty ("linux_installer_size_bytes", size);
    return juce::var (o.get());
}

// The release host in force while it lives.
struct ScopedHosts
{
    // The hosts are set through static calls and so hold for the whole process, not for one
    // manager. Keep this object in the scope of the code that needs them, because its destructor
    // drops them again.
    explicit ScopedHosts (const UpdateManager::Hosts& h) { UpdateManager::setHosts (h); }
    ~ScopedHosts() { UpdateManager::forgetHosts(); }
};

// Null counts as not shown, so a panel that was never made can be asked about too. The test is the
// component's own visible flag plus a parent, not isShowing(), which would also need every parent
// up to the desktop to be visible.
bool shownInEditor (const juce::Component* c)
{
    return c != nullptr && c->isVisible() && c->getParentComponent() != nullptr;
}

// A Livestream page that remembers the screens it was asked to show.
class ScreenRecordingPage : public zvlive::LivePageBase
{
public:
    // Screens are kept in call order, repeats included, so a test can compare the whole sequence
    // and not just the last screen.
    void showScreen (zvlive::Screen screen) override { screens.push_back (screen); }
    std::vector<int> screens;
};

// Records what the launcher would have started.
struct RecordingLauncher
{
    RecordingLauncher()
    {
        // The runner captures this, so the recorder must stay where it was built until its
        // destructor puts an empty runner in its place. It answers true for each command, and
        // nothing is really started.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.push_back (argv); return true; });
    }
    ~RecordingLauncher() { platform::setRunnerForTests ({}); }
    std::vector<juce::StringArray> launched;
};
}

// Each row gives updateChanges() a list of change lines and a notes text. Lines that are left
// after trimming win: "  a  ", "" and "b" give a and b, and the notes bullet "ignored" is not
// used. With only blank lines the bullets of the notes are taken, and without bullets the first
// paragraph. Either list stops at three entries.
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
    // One row holds bytes beyond ASCII, so the notes are read explicitly as UTF-8; juce::String's
    // plain constructor from a char pointer expects ASCII.
    for (const auto& row : rows)
        EXPECT_EQ (updateChanges (releaseWith (row.changes, juce::CharPointer_UTF8 (row.notes))), row.expected) << row.name;
}

// The numbers in the expected pairs are the line kinds: 0 for a heading, 1 for a bullet, 2 for
// plain text. A line wholly in bold counts as a heading. "10. ten" is a bullet and loses its
// number, while "1234. not a bullet" stays text with the number kept. The image vanishes but the
// spaces on both sides of it stay, hence the double space in "Text with  and code".
TEST (EditorUpdates, ReleaseNotesKeepTheirKindsInOrder)
{
    const auto lines = UpdateModal::parseReleaseNotes ("# New\n**Bold heading**\nText with ![pic](a.png) and `code`\n- item\n__also heading__\n10. ten\n1234. not a bullet");
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "New" }, { 0, "Bold heading" }, { 2, "Text with  and code" }, { 1, "item" }, { 0, "also heading" }, { 1, "ten" }, { 2, "1234. not a bullet" }
    };
    // This has to stop the test on a mismatch, since the loop below indexes expected by the
    // position in lines.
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

    // The pointer is kept across the closing toggle: the card is hidden, not destroyed, so it can
    // still be asked, and compared with the card of the next opening.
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
    ASSERT_NE (plain.processor.getUpdateManager(), nullptr);
    auto* centre = plain.processor.getNotificationCenter();
    ASSERT_NE (centre, nullptr);

    plain.processor.getUpdateManager()->applyServerUpdatePayload (newerRelease ("Faster start\n", 123456), false);
    // The same version is synced twice, and its item must still be in state 0 before the card
    // opens.
    centre->syncUpdateItem (true, false, "1.14.0", "Faster start");
    centre->syncUpdateItem (true, false, "1.14.0", "Faster start");

    // Gives -1 when no visible item has the id, so a missing notice can't pass for one in state 0.
    auto stateOf = [centre] (const juce::String& id)
    {
        for (const auto& item : centre->visibleItems (NotificationCenter::Filter::all, true))
            if (item.id == id)
                return item.state;
        return -1;
    };
    ASSERT_EQ (stateOf ("local:update:1.14.0"), 0);

    // Opening does two things checked below: it copies the release into the card's fields, and it
    // moves the notice from state 0 to 2.
    editor->toggleUpdatePopover();
    const auto* card = editor->getUpdatePopover();
    EXPECT_EQ (card->latestVersion, "1.14.0");
    EXPECT_EQ (card->currentVersion, ZORVA_VERSION);
    EXPECT_EQ (card->installerSize, 123456);
    EXPECT_EQ (card->changes, juce::StringArray ("Faster start"));
    EXPECT_EQ (stateOf ("local:update:1.14.0"), 2);

    // A release found while the card was closed shows the next time it opens.
    editor->toggleUpdatePopover();
    plain.processor.getUpdateManager()->applyServerUpdatePayload (newerRelease ("- Newer"), false);
    editor->toggleUpdatePopover();
    EXPECT_EQ (editor->getUpdatePopover()->changes, juce::StringArray ("Newer"));
}

// Each row runs one action on a fresh processor and editor, then checks five effects: whether a
// check began, whether the update dialog shows, which screens the Livestream page was asked for,
// what was launched, and that a started check comes to an end.
TEST (EditorUpdates, NotificationActionsDoWhatTheirTableSays)
{
    FreshSettings settings;
    ScopedDataHome data;
    ScopedLiveFactory liveTab;   // replaced below by a page that records its screens
    // The domain decides which open_url rows launch something. With "zorva.example" the https
    // address on its news subdomain opens; a host that merely begins with the domain, a plain http
    // address and one with shell characters start nothing. The setting is static, so it is cleared
    // at the end of the test.
    NotificationCenter::setWebDomain ("zorva.example");
    RecordingLauncher launcher;
    zorvatest::LocalHttpServer server;
    // The answer holds an empty update, so a check against this server finishes without finding a
    // newer version.
    server.handle ([] (const juce::String&) { return zorvatest::LocalHttpServer::text (200, R"({"ok": true, "update": {}})"); });
    UpdateManager::Hosts hosts;
    hosts.apiBase = server.base();
    hosts.releaseWebBase = "https://releases.zorva.example";
    hosts.owner = "zorva";
    hosts.repository = "studio";
    const juce::String releasePage = "https://releases.zorva.example/zorva/studio/releases";

    // The argument always travels in cta_url, whatever the action: a web address for open_url, a
    // code such as "BL-ABC234" for open_support.
    auto item = [] (NotificationCenter::Source source, const juce::String& argument)
    {
        NotificationCenter::Item i;
        i.id = "n1";
        i.source = source;
        i.cta_url = argument;
        return i;
    };
    const auto maker = NotificationCenter::Source::system, local = NotificationCenter::Source::local;

    // "start_update" on a release without a package opens its page; a check shows as
    // the manager's status from the moment it starts.
    struct Row
    {
        const char* action;
        NotificationCenter::Source source;
        const char* argument;
        // Chooses between a recording page factory and none at all. The open_library pair shows
        // the difference: screen 0 with the tab, nothing without it.
        bool liveTab;
        bool checks;
        bool dialogShown;
        std::vector<int> screens;
        juce::StringArray launched;   // empty: nothing started
    };
    const Row rows[] = {
        { "start_update", local, "", true, false, true, {}, { "xdg-open", releasePage } },
        { "open_update", maker, "", true, true, true, {}, {} },
        { "open_update", local, "", true, false, true, {}, {} },
        { "open_library", maker, "", true, false, false, { 0 }, {} },
        { "open_library", maker, "", false, false, false, {}, {} },
        { "open_support", maker, "BL-ABC234", true, false, false, {}, {} },
        { "open_support", maker, "rm -rf", true, false, false, {}, {} },
        { "open_url", maker, "https://news.zorva.example/a?b=1", true, false, false, {}, { "xdg-open", "https://news.zorva.example/a?b=1" } },
        { "open_url", maker, "https://zorva.example.evil.example/", true, false, false, {}, {} },
        { "open_url", maker, "http://zorva.example/", true, false, false, {}, {} },
        { "open_url", maker, "https://zorva.example/$(touch pwned)", true, false, false, {}, {} },
        { "open_everything", maker, "https://zorva.example/", true, false, false, {}, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.action) + " " + row.argument + (row.liveTab ? " with the tab" : " without the tab"));
        std::vector<int> screens;
        // The factory is put in place before makeEditor(), so that the row's editor is built with
        // or without the page.
        if (row.liveTab)
            zvlive::livePageFactory() = [&screens] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&)
            {
                auto page = std::make_unique<ScreenRecordingPage>();
                page->onLayoutChanged = [] {};
                return std::unique_ptr<zvlive::LivePageBase> (std::move (page));
            };
        else
            zvlive::livePageFactory() = nullptr;

        // The recorder lives through all rows, so commands of the row before must go first.
        launcher.launched.clear();
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        auto* dialog = editor->getUpdateDialog();
        ASSERT_NE (dialog, nullptr);
        const ScopedHosts scopedHosts (hosts);   // after the start, whose own check asks nobody

        editor->runNotificationAction (item (row.source, row.argument), row.action);

        // Read straight after the action, with no messages pumped in between; later the check may
        // already have ended.
        EXPECT_EQ (processor.getUpdateManager()->status.load() == UpdateManager::checking, row.checks);
        EXPECT_EQ (dialog->isVisible(), row.dialogShown);
        // Without the tab the cast gives null, and the row must then expect no screens.
        if (auto* page = dynamic_cast<ScreenRecordingPage*> (editor->livePageForTests()))
        {
            EXPECT_EQ (page->screens, row.screens);
        }
        else
        {
            EXPECT_TRUE (row.screens.empty());
        }
        if (row.launched.isEmpty())
        {
            EXPECT_TRUE (launcher.launched.empty());
        }
        else
        {
            ASSERT_EQ (launcher.launched.size(), 1u);
            EXPECT_EQ (launcher.launched[0], row.launched);
        }
        if (row.checks)
        {
            // A running check must end while the row's processor and hosts still exist, as both go
            // at the end of this pass. The wait is limited to ten seconds.
            EXPECT_TRUE (zorvatest::pumpUntil ([&] { return processor.getUpdateManager()->status.load() != UpdateManager::checking; }, 10000));
        }
        // JUCE needs an editor gone before its processor. The explicit reset also removes it
        // before the hosts are forgotten, which reverse order of declaration alone would not do.
        editor.reset();
    }
    NotificationCenter::setWebDomain ({});
}

// The card's callbacks are called directly, without clicks. Showing the news must launch nothing,
// so the single command found afterwards can only come from the update.
TEST (EditorUpdates, UpdateNowOnTheCardStartsTheUpdateAndSeeWhatsNewShowsTheDialog)
{
    PlainEditor plain;
    RecordingLauncher launcher;
    UpdateManager::Hosts hosts;
    hosts.releaseWebBase = "https://releases.zorva.example";
    hosts.owner = "zorva";
    hosts.repository = "studio";
    const ScopedHosts scopedHosts (hosts);
    auto& editor = plain.editor;
    editor->toggleUpdatePopover();
    auto* card = editor->getUpdatePopover();
    auto* dialog = editor->getUpdateDialog();

    card->onSeeWhatsNew();
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (launcher.launched.empty());
    // Without a package to download, the update opens the release page.
    card->onUpdateNow();
    // Stops the test unless exactly one command was recorded, since the next line reads its second
    // word, the address after the program name.
    ASSERT_EQ (launcher.launched.size(), 1u);
    EXPECT_EQ (launcher.launched[0][1], "https://releases.zorva.example/zorva/studio/releases");
    EXPECT_TRUE (plain.processor.getUpdateManager()->getLastError().contains ("no automatic Linux package"));
}
