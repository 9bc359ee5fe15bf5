// The update dialog as the main window shows it: its size for each state of the update
// manager, the buttons of each state, a required update that cannot be put off or
// closed, a failed check that says so, and the command shown for a downloaded package.
#include "EditorFixture.h"
#include "ShownText.h"
#include "SyntheticMouse.h"
#include "core/Version.h"
#include "core/linux/Launcher.h"
#include "support/LocalHttpServer.h"
#include "updates/UpdateManager.h"
#include "updates/UpdateModal.h"
#include "updates/UpdateOffer.h"
#include "updates/UpdatePopover.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"

using namespace edtest;

namespace
{
struct Toast
{
    int type;
    juce::String title, body;
};

// The maker's release pages, without an update server.
UpdateManager::Hosts releaseHosts()
{
    UpdateManager::Hosts hosts;
    hosts.releaseWebBase = "https://releases.zorva.example";
    hosts.owner = "zorva";
    hosts.repository = "studio";
    return hosts;
}

struct Dialog
{
    Dialog()
    {
        UpdateManager::setHosts ({});
        ModernLookAndFeel::install (lookAndFeel);
        host.setSize (900, 600);
        dialog.host = &host;
        dialog.onToastForTests = [this] (int type, const juce::String& title, const juce::String& body) { toasts.push_back ({ type, title, body }); };
    }
    ~Dialog()
    {
        ModernLookAndFeel::uninstall (lookAndFeel);
        UpdateManager::forgetHosts();
    }

    void offer (const char* json) { manager.applyServerUpdatePayload (juce::JSON::parse (json), false); }
    bool toasted (const juce::String& title) const
    {
        return std::any_of (toasts.begin(), toasts.end(), [&] (const Toast& t) { return t.title == title; });
    }

    FreshSettings settings;
    ScopedDataHome data;
    ModernLookAndFeel lookAndFeel;
    juce::Component host;
    UpdateManager manager { false };
    UpdateModal dialog { manager, lookAndFeel };
    std::vector<Toast> toasts;
};
}

namespace
{
// A release of 1.14.0 whose package this computer can download and install, with the
// fields given added.
juce::String installablePayload (const juce::String& extra = {})
{
    const auto file = "Zorva-Studio-1.14.0-linux-" + UpdateManager::packageArchitecture() + ".deb";
    return "{\"latest_version\": \"1.14.0\", \"linux_installer_url\": \"https://releases.zorva.example/zorva/studio/releases/download/v1.14.0/"
         + file + "\", \"linux_installer_sha256\": \"" + juce::String::repeatedString ("ab", 32) + "\"" + extra + "}";
}
}

TEST (UpdateDialog, ItsHeightFollowsTheNotesAndThePackage)
{
    Dialog d;
    d.offer (R"({"release_notes": "x"})");
    d.dialog.showWindow();
    EXPECT_EQ (d.dialog.getWidth(), 500);
    EXPECT_EQ (d.dialog.getHeight(), d.dialog.notesContentHeight (440) < 52 ? 282 : d.dialog.notesContentHeight (440) + 230);

    // Many notes: at most 472, scrolled within the notes.
    juce::String notes;
    for (int i = 0; i < 60; ++i)
        notes << "- Change number " << i << "\\n";
    UpdateManager::setHosts (releaseHosts());   // a package this computer can install: no note in the card
    d.offer (installablePayload (", \"release_notes\": \"" + notes + "\"").toRawUTF8());
    d.dialog.showWindow();
    EXPECT_EQ (d.dialog.getHeight(), 472);
    EXPECT_EQ (d.dialog.noteLines.size(), 60u);
    d.dialog.mouseWheelMove (mouseAt (d.dialog, d.dialog.notesBounds.getCentre()), { 0.0f, -100.0f, false, false, false });
    const int maxScroll = d.dialog.notesContentHeight (d.dialog.notesBounds.getWidth() - 24) + 58 - d.dialog.notesBounds.getHeight();
    EXPECT_EQ (d.dialog.notesScroll, maxScroll) << "stops at the end";
    d.dialog.mouseWheelMove (mouseAt (d.dialog, d.dialog.notesBounds.getCentre()), { 0.0f, 100.0f, false, false, false });
    EXPECT_EQ (d.dialog.notesScroll, 0);

    // While the package downloads: 500 x 276, whatever the notes.
    d.manager.status = UpdateManager::downloading;
    d.dialog.timerCallback();
    EXPECT_EQ (d.dialog.getBounds().getWidth(), 500);
    EXPECT_EQ (d.dialog.getHeight(), 276);
    d.manager.status = UpdateManager::available;
    d.dialog.close();
}

TEST (UpdateDialog, NotesWithOnlyParagraphsAreShownAsBullets)
{
    Dialog d;
    d.offer (R"({"release_notes": "Line one\\nLine two"})");
    d.dialog.showWindow();
    ASSERT_EQ (d.dialog.noteLines.size(), 2u);
    for (const auto& line : d.dialog.noteLines)
        EXPECT_EQ (line.kind, UpdateModal::NoteLine::bullet);
    d.offer (R"({"release_notes": "# New\\nLine one"})");
    d.dialog.showWindow();
    ASSERT_EQ (d.dialog.noteLines.size(), 2u);
    EXPECT_EQ (d.dialog.noteLines[1].kind, UpdateModal::NoteLine::paragraph) << "a heading keeps paragraphs as they are";
    d.dialog.close();
}

TEST (UpdateDialog, ARequiredUpdateCannotBePutOffOrClosed)
{
    Dialog d;
    UpdateManager::setHosts (releaseHosts());
    d.offer (R"({"latest_version": "1.14.0", "is_mandatory": true})");
    d.dialog.openUpdatePrompt();
    EXPECT_TRUE (d.dialog.closeBounds.isEmpty());
    EXPECT_TRUE (d.dialog.laterBounds.isEmpty());
    EXPECT_EQ (d.dialog.primaryBounds.getWidth(), 500 - 180);
    EXPECT_EQ (d.dialog.releasePageBounds, juce::Rectangle<int> (500 - 154, d.dialog.getHeight() - 52, 136, 36));

    // Without a release page there is nothing to view: the primary button takes the room.
    UpdateManager::setHosts ({});
    d.offer (R"({"latest_version": "1.14.0", "is_mandatory": true})");
    d.dialog.resized();
    EXPECT_TRUE (d.dialog.releasePageBounds.isEmpty());
    EXPECT_EQ (d.dialog.primaryBounds.getRight(), 500 - 18);

    EXPECT_TRUE (d.dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (d.dialog.isVisible());
    d.dialog.close();
    EXPECT_TRUE (d.dialog.isVisible());
    EXPECT_TRUE (d.toasted ("Update required"));
    d.dialog.mouseDown (mouseAt (d.dialog, { 200, 10 }));
    EXPECT_TRUE (d.dialog.dragging) << "the header still drags the window";

    // Once it is no longer required, Escape closes it.
    d.offer (R"({"latest_version": "1.14.0"})");
    d.dialog.timerCallback();
    EXPECT_FALSE (d.dialog.laterBounds.isEmpty());
    EXPECT_TRUE (d.dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (d.dialog.isVisible());
    EXPECT_FALSE (d.dialog.isTimerRunning());
}

TEST (UpdateDialog, LaterHidesTheOfferForItsTimeAndCloses)
{
    Dialog d;
    d.offer (R"({"latest_version": "1.14.0"})");
    bool changed = false, closed = false;
    d.dialog.onStateChanged = [&changed] { changed = true; };
    d.dialog.onClosed = [&closed] { closed = true; };
    d.dialog.openUpdatePrompt();
    d.dialog.mouseDown (mouseAt (d.dialog, d.dialog.laterBounds.getCentre()));
    EXPECT_EQ (d.manager.skippedVersion, "1.14.0");
    EXPECT_TRUE (d.toasted ("Hidden for 24 hours"));
    EXPECT_TRUE (changed);
    EXPECT_TRUE (closed);
    EXPECT_FALSE (d.dialog.isVisible());
}

TEST (UpdateDialog, AFailedCheckSaysSoAndNeverThatTheVersionIsTheLatest)
{
    Dialog d;
    int closedPort = 0;
    {
        zorvatest::LocalHttpServer gone;
        closedPort = gone.getPort();
    }
    UpdateManager::Hosts hosts;
    hosts.apiBase = "http://127.0.0.1:" + juce::String (closedPort);
    UpdateManager::setHosts (hosts);

    d.dialog.openAndCheckLatest (true);
    EXPECT_EQ (d.manager.status.load(), UpdateManager::checking);
    ASSERT_TRUE (zorvatest::pumpUntil ([&d] { return d.dialog.noticeTitle.isNotEmpty(); }, 20000));
    EXPECT_EQ (d.manager.status.load(), UpdateManager::idle);
    EXPECT_EQ (d.dialog.noticeTitle, "Couldn't check for updates");
    EXPECT_EQ (d.dialog.noticeText, "The update server could not be reached.");
    EXPECT_TRUE (d.toasts.empty()) << "said in the dialog, and only there";

    // "Check again" would only fail again, and this copy knows no release page: there is
    // no main button, and a click where it was starts nothing.
    EXPECT_TRUE (d.dialog.primaryBounds.isEmpty());
    EXPECT_FALSE (d.dialog.laterBounds.isEmpty()) << "the dialog can still be closed";
    d.dialog.mouseDown (mouseAt (d.dialog, { 60, d.dialog.laterBounds.getCentreY() }));
    EXPECT_EQ (d.manager.status.load(), UpdateManager::idle);
    EXPECT_FALSE (shownBy (d.dialog).has ("Check again"));

    // Opened again, it checks again.
    d.dialog.openAndCheckLatest (true);
    EXPECT_EQ (d.manager.status.load(), UpdateManager::checking);
    EXPECT_TRUE (d.dialog.noticeTitle.isEmpty());
    EXPECT_FALSE (d.dialog.primaryBounds.isEmpty());
    ASSERT_TRUE (zorvatest::pumpUntil ([&d] { return d.dialog.noticeTitle.isNotEmpty(); }, 20000));
    d.dialog.close();
}

TEST (UpdateDialog, AfterAFailureTheMainButtonOpensTheReleasePage)
{
    juce::StringArray launches;
    platform::setRunnerForTests ([&launches] (const juce::StringArray& argv) { launches.add (argv.joinIntoString (" ")); return true; });
    Dialog d;
    UpdateManager::setHosts (releaseHosts());
    const juce::String page = "https://releases.zorva.example/zorva/studio/releases/tag/v1.14.0";
    d.offer (installablePayload (", \"release_page_url\": \"" + page + "\"").toRawUTF8());
    ASSERT_EQ (d.manager.getReleaseInfo().releasePageUrl, page);
    d.dialog.showWindow();
    ASSERT_FALSE (d.dialog.releasePageBounds.isEmpty());
    const auto beforeFailure = d.dialog.primaryBounds;

    d.dialog.setNotice ("Couldn't download automatically", "The download was cut off.");
    d.dialog.resized();
    ASSERT_TRUE (d.dialog.failureShown());
    EXPECT_TRUE (d.dialog.releasePageBounds.isEmpty()) << "one button for the page";
    EXPECT_EQ (d.dialog.primaryBounds.getX(), beforeFailure.getX());
    EXPECT_FALSE (d.dialog.laterBounds.isEmpty());
    const auto shown = shownBy (d.dialog);
    EXPECT_TRUE (shown.has ("View on GitHub")) << shown.text;
    EXPECT_FALSE (shown.has ("Update now")) << shown.text;
    d.dialog.mouseDown (mouseAt (d.dialog, d.dialog.primaryBounds.getCentre()));
    EXPECT_NE (d.manager.status.load(), UpdateManager::downloading) << "no second download";
    ASSERT_EQ (launches.size(), 1);
    EXPECT_TRUE (launches[0].contains (page)) << launches[0];

    // A required update keeps its button: the dialog cannot be closed, so it is the way on.
    d.offer (("{\"latest_version\": \"1.14.0\", \"is_mandatory\": true, \"release_page_url\": \"" + page + "\"}").toRawUTF8());
    d.dialog.resized();
    EXPECT_FALSE (d.dialog.failureShown());
    EXPECT_FALSE (d.dialog.releasePageBounds.isEmpty());
    platform::setRunnerForTests (nullptr);
    d.manager.updateRequired = false;
    d.dialog.close();
}

TEST (UpdateDialog, ADownloadedPackageShowsItsCommandAndCopiesIt)
{
    Dialog d;
    d.offer (R"({"latest_version": "1.14.0"})");
    const auto package = UpdateManager::downloadFolder().getChildFile ("Zorva-Studio-1.14.0-linux-" + UpdateManager::packageArchitecture() + ".deb");
    package.create();
    {
        const juce::ScopedLock sl (d.manager.lock);
        d.manager.downloadedInstallerPath = package.getFullPathName();
    }
    d.manager.status = UpdateManager::ready;
    d.dialog.showWindow();
    EXPECT_EQ (d.dialog.getHeight(), d.dialog.wantedHeight());
    EXPECT_GE (d.dialog.wantedHeight(), 356);
    ASSERT_FALSE (d.dialog.copyCommandBounds.isEmpty());
    EXPECT_TRUE (d.dialog.notesBounds.contains (d.dialog.copyCommandBounds));

    juce::SystemClipboard::copyTextToClipboard ("before");
    d.dialog.mouseDown (mouseAt (d.dialog, d.dialog.copyCommandBounds.getCentre()));
    EXPECT_TRUE (d.toasted ("Command copied"));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return juce::SystemClipboard::getTextFromClipboard() == d.manager.installCommand(); }, 20000));
    EXPECT_EQ (d.manager.installCommand(), "sudo apt install '" + package.getFullPathName() + "'");
    d.manager.status = UpdateManager::available;
    d.dialog.close();
}

TEST (UpdateDialog, TheReasonOfAFailedCheckOrUpdateStaysInTheDialogAndItsToastsKeepOffTheCard)
{
    juce::StringArray launches;
    platform::setRunnerForTests ([&launches] (const juce::StringArray& argv) { launches.add (argv.joinIntoString (" ")); return true; });
    Dialog d;   // a copy with no update address at all

    d.dialog.openAndCheckLatest (true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&d] { return d.dialog.noticeTitle.isNotEmpty(); }, 20000));
    EXPECT_TRUE (d.toasts.empty()) << "no toast repeats the card";
    EXPECT_EQ (d.dialog.noticeTitle, "Couldn't check for updates");
    EXPECT_TRUE (d.dialog.noticeText.isNotEmpty());
    // The card holds the reason; the notes and the dialog make room for it.
    EXPECT_EQ (d.dialog.notesBounds.getY(), d.dialog.statusCardBounds.getBottom() + 10);
    EXPECT_EQ (d.dialog.getHeight(), d.dialog.wantedHeight());
    const auto shown = shownBy (d.dialog);
    EXPECT_TRUE (shown.has ("Couldn't check for updates")) << shown.text;
    EXPECT_FALSE (shown.has ("not checked for updates yet")) << shown.text;

    // The dialog's toasts lie over the notes: neither on the title bar nor on the card.
    StudioToast::show (StudioToast::Type::success, "Command copied", {}, 60000, &d.dialog);
    zorvatest::pumpMessages (400);   // faded in: at least its fade's time has passed
    ASSERT_TRUE (StudioToast::hasActiveToast());
    EXPECT_FALSE (StudioToast::handleMouseDown ({ 250, 19 }, &d.dialog));
    EXPECT_FALSE (StudioToast::handleMouseDown (d.dialog.statusCardBounds.getCentre(), &d.dialog));
    EXPECT_TRUE (StudioToast::handleMouseDown ({ 250, d.dialog.notesBounds.getY() + 30 }, &d.dialog));

    // A version without a package, in a copy that knows no release page: the dialog says
    // at once that it cannot be had from here, and offers nothing that could only fail.
    d.toasts.clear();
    d.dialog.setNotice ({}, {});   // the offer comes with a check that went through
    d.offer (R"({"latest_version": "1.14.0"})");
    d.dialog.timerCallback();   // sees the offer and fits the dialog to it
    EXPECT_EQ (d.dialog.noticeTitle, "v1.14.0 has no package for this computer");
    EXPECT_TRUE (d.dialog.noticeText.contains ("no release page")) << d.dialog.noticeText;
    EXPECT_TRUE (d.dialog.primaryBounds.isEmpty());
    d.dialog.mouseDown (mouseAt (d.dialog, { 60, d.dialog.laterBounds.getCentreY() }));
    EXPECT_TRUE (d.toasts.empty());
    EXPECT_TRUE (launches.isEmpty()) << launches.joinIntoString ("; ");
    EXPECT_FALSE (shownBy (d.dialog).has ("Update now"));

    platform::setRunnerForTests (nullptr);
    d.dialog.close();
}


TEST (UpdateDialog, AVersionWithoutAPackageForThisComputerIsOfferedWithoutUpdateNow)
{
    juce::StringArray launches;
    platform::setRunnerForTests ([&launches] (const juce::StringArray& argv) { launches.add (argv.joinIntoString (" ")); return true; });
    Dialog d;
    UpdateManager::setHosts (releaseHosts());

    // With a package: "Update now", and no note about packages.
    d.offer (installablePayload().toRawUTF8());
    d.dialog.showWindow();
    EXPECT_TRUE (UpdateManager::installsHere (d.manager.getReleaseInfo()));
    EXPECT_TRUE (d.dialog.noticeTitle.isEmpty()) << d.dialog.noticeTitle;
    EXPECT_TRUE (shownBy (d.dialog).has ("Update now"));
    EXPECT_TRUE (shownBy (d.dialog).has ("Your settings and presets stay as they are when you update."));

    // The same version without a package (none, another architecture's, no checksum): the
    // card says so at once; the main button is the release page; nothing is downloaded.
    const juce::String without[] = {
        R"({"latest_version": "1.14.0"})",
        installablePayload().replace ("-linux-" + UpdateManager::packageArchitecture(), "-linux-sparc64"),
        installablePayload().replace (juce::String::repeatedString ("ab", 32), ""),
    };
    for (const auto& payload : without)
    {
        SCOPED_TRACE (payload);
        launches.clear();
        d.offer (payload.toRawUTF8());
        d.dialog.timerCallback();
        d.dialog.resized();
        EXPECT_TRUE (d.dialog.offersMissingPackage());
        EXPECT_EQ (d.dialog.noticeTitle, "v1.14.0 has no package for this computer");
        EXPECT_TRUE (d.dialog.noticeText.contains ("View on GitHub")) << d.dialog.noticeText;
        EXPECT_EQ (d.dialog.getHeight(), d.dialog.wantedHeight()) << "the dialog grows for the note";
        const auto shown = shownBy (d.dialog);
        EXPECT_FALSE (shown.has ("Update now")) << shown.text;
        EXPECT_FALSE (shown.has ("when you update")) << shown.text;
        EXPECT_TRUE (shown.has ("Later (24h)")) << shown.text;
        ASSERT_FALSE (d.dialog.primaryBounds.isEmpty());
        d.dialog.mouseDown (mouseAt (d.dialog, d.dialog.primaryBounds.getCentre()));
        EXPECT_NE (d.manager.status.load(), UpdateManager::downloading);
        ASSERT_EQ (launches.size(), 1);
        EXPECT_TRUE (launches[0].contains ("https://releases.zorva.example/zorva/studio/releases")) << launches[0];
    }

    // A later answer with a package takes the note away and offers the update again.
    d.offer (installablePayload().toRawUTF8());
    d.dialog.timerCallback();
    d.dialog.showWindow();
    EXPECT_FALSE (d.dialog.offersMissingPackage());
    EXPECT_TRUE (d.dialog.noticeTitle.isEmpty()) << d.dialog.noticeTitle;
    EXPECT_TRUE (shownBy (d.dialog).has ("Update now"));

    // A required update keeps its way on: the dialog cannot be closed.
    d.offer (R"({"latest_version": "1.14.0", "is_mandatory": true})");
    d.dialog.timerCallback();
    EXPECT_FALSE (d.dialog.offersMissingPackage());
    EXPECT_FALSE (d.dialog.primaryBounds.isEmpty());
    platform::setRunnerForTests (nullptr);
    d.manager.updateRequired = false;
    d.dialog.close();
}

TEST (UpdateDialog, TheCardShowsOnlyTheDateAndSizeTheServerSent)
{
    Dialog d;
    UpdateManager::setHosts (releaseHosts());
    struct Case
    {
        const char* extra;
        const char* shown;      // what the card's right side reads; empty: nothing
    };
    const Case cases[] = {
        { "", "" },
        { R"(, "published_date": "2026-11-02")", "2026-11-02" },
        { R"(, "linux_installer_size_bytes": 26214400)", "25.0 MB" },
        { R"(, "published_date": "2026-11-02", "linux_installer_size_bytes": 26214400)", "2026-11-02 | 25.0 MB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra);
        d.offer (installablePayload (c.extra).toRawUTF8());
        d.dialog.showWindow();
        const auto shown = shownBy (d.dialog);
        EXPECT_FALSE (shown.has ("24.5 MB")) << shown.text;
        EXPECT_FALSE (shown.has ("2026-10-19")) << shown.text;
        if (juce::String (c.shown).isNotEmpty())
        {
            EXPECT_TRUE (shown.has (c.shown)) << shown.text;
        }
        EXPECT_EQ (shown.text.contains ("|"), juce::String (c.shown).contains ("|")) << shown.text;
        EXPECT_EQ (d.manager.getReleaseInfo().publishedDate.isNotEmpty(), juce::String (c.shown).contains ("2026")) << "never this version's own date";
    }
    d.dialog.close();
}

TEST (UpdateDialog, NotesFollowTheInterfacesLanguageAndSayNothingOfUpdatingWithoutAnUpdate)
{
    Dialog d;
    const auto english = juce::String ("Faster, very low latency pitch & Autotune processing.");
    // The built-in notes, read after a switch, are in the new language.
    i18n::setLanguage (i18n::vi, false);
    const auto vietnamese = d.manager.getReleaseInfo().notesLines[0];
    EXPECT_NE (vietnamese, english);
    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (d.manager.getReleaseInfo().notesLines[0], english);

    // A server's notes: the language the interface shows, the other one where it sent only that.
    d.offer (R"({"latest_version": "1.14.0", "release_notes": "- Faster start", "release_notes_vi": "- Khoi dong nhanh hon"})");
    EXPECT_EQ (d.manager.getReleaseInfo().notesLines, juce::StringArray ("Faster start"));
    i18n::setLanguage (i18n::vi, false);
    EXPECT_EQ (d.manager.getReleaseInfo().notesLines, juce::StringArray ("Khoi dong nhanh hon"));
    d.offer (R"({"latest_version": "1.14.0", "release_notes": "- Only in English"})");
    EXPECT_EQ (d.manager.getReleaseInfo().notesLines, juce::StringArray ("Only in English"));
    i18n::setLanguage (i18n::en, false);
    d.offer (R"({"latest_version": "1.14.0", "release_notes_vi": "- Chi tieng Viet"})");
    EXPECT_EQ (d.manager.getReleaseInfo().notesLines, juce::StringArray ("Chi tieng Viet"));
    // The dialog opened after a switch shows them in the new language.
    d.offer (R"({"latest_version": "1.14.0", "release_notes": "- Faster start", "release_notes_vi": "- Khoi dong nhanh hon"})");
    i18n::setLanguage (i18n::vi, false);
    d.dialog.showWindow();
    i18n::setLanguage (i18n::en, false);
    d.dialog.showWindow();
    ASSERT_EQ (d.dialog.noteLines.size(), 1u);
    EXPECT_EQ (d.dialog.noteLines[0].text, "Faster start");
    d.dialog.close();

    // No check went through (a copy without an address): this version's own notes, named
    // as such, and nothing about updating.
    Dialog fresh;
    fresh.dialog.openAndCheckLatest (true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&fresh] { return fresh.dialog.noticeTitle.isNotEmpty(); }, 20000));
    const auto shown = shownBy (fresh.dialog);
    EXPECT_TRUE (shown.has ("In this version (v" + juce::String (appversion::text) + "):")) << shown.text;
    EXPECT_FALSE (shown.has ("Version details")) << shown.text;
    EXPECT_FALSE (shown.has ("when you update")) << shown.text;
    EXPECT_TRUE (shown.has ("Faster, very low latency")) << shown.text;
    fresh.dialog.close();
}

TEST (UpdateDialog, TheCardUnderTheVersionChipOffersWhatTheDialogOffers)
{
    juce::StringArray launches;
    platform::setRunnerForTests ([&launches] (const juce::StringArray& argv) { launches.add (argv.joinIntoString (" ")); return true; });
    Dialog d;
    // Line breaks aside too: the card wraps the note at its own width.
    auto reads = [] (const Shown& shown, const juce::String& words)
    {
        return shown.text.removeCharacters (" \n").contains (words.removeCharacters (" "));
    };

    struct Case
    {
        const char* what;
        bool pages;                 // the maker's release pages are known
        juce::String payload;
        const char* primary;        // the card's main button, "" for none
        bool opensPage;             // the main button opens the release page in place of updating
    };
    const Case cases[] = {
        { "a package for this computer", true, installablePayload(), "Update now", false },
        { "no package, a release page", true, R"({"latest_version": "1.14.0"})", "View on GitHub", true },
        { "another architecture's package", true,
          installablePayload().replace ("-linux-" + UpdateManager::packageArchitecture(), "-linux-sparc64"), "View on GitHub", true },
        { "no package and no page", false, R"({"latest_version": "1.14.0"})", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UpdateManager::setHosts (c.pages ? releaseHosts() : UpdateManager::Hosts());
        d.offer (c.payload.toRawUTF8());
        d.dialog.showWindow();

        UpdatePopover card (d.lookAndFeel);
        card.latestVersion = "1.14.0";
        card.currentVersion = "1.13.0";
        card.offer = UpdateOffer::of (d.manager);
        int updates = 0;
        card.onUpdateNow = [&updates] { ++updates; };
        card.showUnder (d.host, { 100, 10, 60, 20 }, false);
        const auto shown = shownBy (card);

        // The card's note is the dialog's, word for word.
        EXPECT_EQ (card.offer.missingPackage, d.dialog.offersMissingPackage());
        EXPECT_EQ (card.offer.missingTitle(), d.dialog.noticeTitle);
        EXPECT_EQ (card.offer.missingText(), d.dialog.noticeText);
        if (card.offer.missingPackage)
        {
            EXPECT_TRUE (reads (shown, d.dialog.noticeTitle)) << shown.text;
            EXPECT_TRUE (reads (shown, d.dialog.noticeText)) << shown.text;
        }
        EXPECT_EQ (shown.has ("Update now"), juce::String (c.primary) == "Update now") << shown.text;
        EXPECT_EQ (card.primaryText(), juce::String (c.primary));
        EXPECT_TRUE (shown.has ("Later")) << shown.text;
        EXPECT_EQ (card.laterBounds.getHeight(), 32) << "the card grows for the note, its buttons whole";

        launches.clear();
        if (juce::String (c.primary).isEmpty())
        {
            EXPECT_TRUE (card.updateNowBounds.isEmpty()) << "no main button that could only fail";
            continue;
        }
        ASSERT_FALSE (card.updateNowBounds.isEmpty());
        card.mouseDown (mouseAt (card, card.updateNowBounds.getCentre()));
        EXPECT_EQ (updates, c.opensPage ? 0 : 1);
        EXPECT_EQ (launches.size(), c.opensPage ? 1 : 0);
        if (c.opensPage && launches.size() == 1)
        {
            EXPECT_TRUE (launches[0].contains ("https://releases.zorva.example/zorva/studio/releases")) << launches[0];
        }
        EXPECT_NE (d.manager.status.load(), UpdateManager::downloading) << "the card starts no download itself";
    }
    platform::setRunnerForTests (nullptr);
}
