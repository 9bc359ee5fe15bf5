// The Scenes screen: its two columns, the group chips and the count, the library bar's
// line and buttons in each state of the library, the background card, the preview's
// height, and the tile grid (layout, clicks, rings, removing and dropping My videos).
#include "LiveRig.h"
#include "KitFixtures.h"
#include "LiveLibrary.h"
#include "live/BuiltinScenes.h"
#include "live/LivePreview.h"
#include "live/ScenesView.h"
#include "ui/WindowTestKit.h"

using namespace librarytest;
using zvlive::ScenesView;
using Grid = zvlive::ScenesView::Grid;

namespace
{
// Shared fixture for the tests that need a library server. Site brings the server and the media it
// offers, LiveRig brings the live context, and the view is built on top by makeScreen. A test
// calls makeScreen first, because grid() and parts() dereference the view, which is null until
// then.
struct ScenesRig : livetest::LiveRig
{
    Site site;
    std::unique_ptr<ScenesView> view;
    // Notices raised by the grid alone, in the order they came. makeScreen points the grid's toast
    // callback here, so a test can count them apart from what the rig itself collects.
    std::vector<livetest::Toast> gridToasts;

    void SetUp() override
    {
        LiveRig::SetUp();
        // Set after the base SetUp and before makeScreen calls make(), so the context is created
        // with the test server's address already in place.
        apiBase = site.server.base();
    }
    void TearDown() override
    {
        // The view was built over *live, so it has to go before the base class takes the context
        // down.
        view.reset();
        LiveRig::TearDown();
    }

    // The context with the catalogue applied, and the screen over it.
    void makeScreen (const juce::var& c, int width = 1000, int height = 800)
    {
        // Published before make(), so the first request for the catalogue already finds it. The
        // wait below pumps messages until the library holds a version, which means a test starts
        // with the catalogue applied and not halfway through a check. The function returns void
        // because ASSERT_TRUE can only be used in one that does.
        site.publish (c);
        make();
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->version >= 1 && live->catalogStatusSeen != 1; }, 20000));
        view = std::make_unique<ScenesView> (*live);
        view->setSize (width, height);
        // Replaces the grid's notice callback with a recorder. It captures the fixture, which
        // outlives the view because TearDown destroys the view first.
        grid().toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
            gridToasts.push_back ({ type, title, body });
        };
    }

    Grid& grid() { return *view->parts->grid; }
    ScenesView::Parts& parts() { return *view->parts; }

    // Creates a real file on disk under the rig's scratch folder, since the grid's add paths tell
    // existing files from missing ones and from folders. The content is plain text, so the tests
    // depend on the name and its extension and not on decoding. The same name gives the same path
    // again.
    juce::File ownFile (const juce::String& name)
    {
        auto f = scratch.folder.getChildFile ("media").getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("not really a video");
        return f;
    }

    // Position of the first tile with this id in the grid's current list, or -1 if there is none.
    // The answer holds only until the tiles are rebuilt, and tests assert it is not negative
    // before they pass it to tileRect.
    int tileIndex (const juce::String& id) const
    {
        const auto& tiles = view->parts->grid->tiles;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].id == id)
                return (int) i;
        return -1;
    }

    // Calls the grid's own paint() directly, so no window is needed and child components are not
    // drawn.
    juce::Image paintedGrid()
    {
        auto& g = grid();
        // A grid without tiles has a height of 0, and an image needs at least one row of pixels,
        // hence the jmax.
        juce::Image image (juce::Image::ARGB, g.getWidth(), juce::jmax (1, g.getHeight()), true);
        image.clear (image.getBounds(), juce::Colour (0xff203040));   // the column's card under the grid
        juce::Graphics graphics (image);
        g.paint (graphics);
        return image;
    }
};

// Adds nothing to the rig; it only gives the tests of the columns, chips, bar and cards a suite
// name of their own.
struct ScenesScreen : ScenesRig {};

// The file's first 66000 bytes and then silence: its download runs on, past one read of
// the fetcher's 64 KiB buffer, so its progress shows.
Answer stalledAnswer (const Asset& file)
{
    // The declared length is that of the whole file while the body is cut short, so the receiver
    // knows more is due and keeps waiting instead of ending the download. 66000 is 464 bytes more
    // than the 65536 of one full read, so at least one read completes and the progress leaves
    // zero.
    Answer stalled;
    stalled.body = file.bytes;
    stalled.body.setSize (66000);
    stalled.declaredLength = (juce::int64) file.bytes.getSize();
    stalled.hang = true;
    return stalled;
}
// The same rig under a second suite name, for the tests that work on the tiles.
struct ScenesGrid : ScenesRig {};

// A catalogue of scene items in groups, each with a portrait variant.
juce::var groupedCatalogue (const Site& site, juce::int64 version, const juce::StringArray& groups,
                            const std::vector<std::pair<juce::String, juce::String>>& itemsInGroups, bool stickersInLast = false)
{
    // A group's shown name is its id in capitals, so a test can tell a label taken from the
    // catalogue ("CITY") from the id behind it ("city").
    juce::Array<juce::var> groupVars;
    for (const auto& g : groups)
        groupVars.add (object ({ { "id", g }, { "name", g.toUpperCase() } }));
    juce::Array<juce::var> items;
    for (const auto& [id, group] : itemsInGroups)
    {
        // The last argument is true only for items of the last group listed, and only when
        // stickersInLast is set. That yields a group which exists in the catalogue but holds no
        // background scenes, so it should get no chip.
        auto v = item (id, { { "portrait", &site.portrait } }, nullptr, stickersInLast && group == groups[groups.size() - 1]);
        // The group is added to the finished item afterwards. A juce::var holding an object shares
        // it by reference, so the change shows in v before it goes into the list.
        v.getDynamicObject()->setProperty ("group", group);
        items.add (v);
    }
    return object ({ { "version", version }, { "baseUrl", site.baseUrl() }, { "groups", groupVars }, { "items", items } });
}

// The chips: "all", the library's groups given, the built-in scenes' groups, "mine".
std::vector<juce::String> chipsWith (std::vector<juce::String> groups)
{
    groups.insert (groups.begin(), "all");
    for (const auto& g : zvlive::builtin::groups())
        groups.push_back (g.id);
    groups.push_back ("mine");
    return groups;
}

// Compares red, green and blue one by one and ignores alpha. The channels are small unsigned
// values that C++ widens to int before subtracting, so a negative difference does not wrap round.
// The tolerance leaves room for blended edge pixels.
bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
}

//==============================================================================
TEST_F (ScenesScreen, TheColumnsShareTheWidthWithMarginsAndAGap)
{
    makeScreen (livetest::catalogue (site, 1));
    struct Case { int width, preview, library; };
    // The margins are 10 on each side and the gap is 10, so the library gets width - 30 - preview:
    // 600 - 30 - 220 = 350 and 690 - 30 - 223 = 437. The preview stays at 220 in the narrow case
    // and stops at 300 in the wide one; in between, 223 is a third of the 670 inside the margins.
    // At 200 the preview takes the whole 180 that is left, and the library comes to 0 and not to
    // -10.
    for (auto c : { Case { 600, 220, 350 }, Case { 1000, 300, 670 }, Case { 690, 223, 437 }, Case { 200, 180, 0 } })
    {
        SCOPED_TRACE (c.width);
        view->setSize (c.width, 700);
        EXPECT_EQ (parts().previewColumn.getBounds(), juce::Rectangle<int> (c.width - 10 - c.preview, 10, c.preview, 680));
        EXPECT_EQ (parts().libraryColumn.getBounds(), juce::Rectangle<int> (10, 10, c.library, 680));
    }
}

TEST_F (ScenesScreen, ChipsComeFromGroupsWithScenesAndAVanishedGroupFallsBackToAll)
{
    // Three groups are declared, but the only item of "stickers" is made with the sticker flag, so
    // the chips below list just "city" and "nature" from the catalogue.
    makeScreen (groupedCatalogue (site, 1, { "city", "nature", "stickers" },
                                  { { "bg.a", "city" }, { "bg.b", "nature" }, { "fg.s", "stickers" } }, true));
    EXPECT_EQ (parts().chipIds, chipsWith ({ "city", "nature" }));
    EXPECT_TRUE (parts().libraryNote->isVisible()) << "with a server the note tells how the library downloads";
    // Labels and ids are parallel lists: a chip's index is used to look up its id, so they must
    // have the same length before the labels are read by index.
    ASSERT_EQ (parts().chips->items.size(), parts().chipIds.size());
    EXPECT_EQ (parts().chips->items[1].label, "CITY") << "group names as the catalogue gives them";
    EXPECT_EQ (parts().chips->items[3].label, "Countryside") << "the built-in scenes' groups follow the library's";
    EXPECT_EQ (parts().chips->items.back().label, "Mine");

    // Index 0 is "all" and 1 is "city", so 2 picks "nature".
    parts().chips->onPick (2);
    EXPECT_EQ (grid().filter, "nature");
    EXPECT_EQ (parts().chips->selected, 2);
    ASSERT_EQ (grid().tiles.size(), 1u) << "a group shows its scenes without the add tile";
    EXPECT_EQ (grid().tiles[0].id, "bg.b");
    // The chips are "all", two library groups, the built-in groups and "mine". Index 9 is
    // therefore past the end as long as there are no more than five built-in groups.
    parts().chips->onPick (9);
    EXPECT_EQ (grid().filter, "nature") << "an index past the chips does nothing";

    // Version 2 drops "nature" while it is the chosen filter. Without the fall back to "all" the
    // grid would go on filtering by a group that no chip shows any more.
    ASSERT_TRUE (live->library->applyCatalog (groupedCatalogue (site, 2, { "city" }, { { "bg.a", "city" } })));
    view->refresh();
    EXPECT_EQ (grid().filter, "all");
    EXPECT_EQ (parts().chips->selected, 0);
    EXPECT_EQ (parts().chipIds, chipsWith ({ "city" }));
}

TEST_F (ScenesScreen, TheCountLeavesOutTheAddTile)
{
    std::vector<std::pair<juce::String, juce::String>> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back ({ "bg.n" + juce::String (i), "g" });
    makeScreen (groupedCatalogue (site, 1, { "g" }, twenty));
    // "mine" is the last chip whatever groups the catalogue brings, so its index is worked out
    // from the list. With no files of the user's own, the grid still holds the add tile, and the
    // count has to say 0.
    parts().chips->onPick ((int) parts().chipIds.size() - 1);
    EXPECT_EQ (grid().filter, "mine");
    EXPECT_EQ (parts().libraryColumn.note, "0 scenes");
    ASSERT_EQ (grid().tiles.size(), 1u);
    EXPECT_TRUE (grid().tiles[0].add);

    // The files go straight into the settings with no message sent. Picking the "all" chip next is
    // what rebuilds the tiles and the count.
    for (auto* name : { "a.mp4", "b.mov", "c.png" })
        live->settings.myMedia.add (ownFile (name).getFullPathName());
    parts().chips->onPick (0);
    const auto builtIn = zvlive::builtin::scenes().size();
    // 20 library scenes and 3 own files make 23, plus the built-in ones. The grid has one tile
    // more, the add tile, hence 24. So index 0 is the add tile, 1 to 3 are the own files, 4 to 23
    // the library and 24 the first built-in scene.
    EXPECT_EQ (parts().libraryColumn.note, juce::String (23 + (int) builtIn) + " scenes");
    ASSERT_EQ (grid().tiles.size(), 24u + builtIn);
    EXPECT_TRUE (grid().tiles[0].add);
    EXPECT_TRUE (grid().tiles[1].mine);
    EXPECT_EQ (grid().tiles[1].name, "a");
    EXPECT_EQ (grid().tiles[1].id, "file:" + live->settings.myMedia[0]);
    EXPECT_EQ (grid().tiles[4].id, "bg.n0") << "own files first, then the library in catalogue order";
    EXPECT_EQ (grid().tiles[24].id, "builtin:rice-field") << "then the built-in scenes";
}

// lookFor turns a plain Library value into texts and button states, so the table needs neither a
// server nor a component. Each case changes a fresh Library only where it matters.
TEST (ScenesLibraryBar, EachStateOfTheLibraryHasItsLineAndButtons)
{
    using Library = ScenesView::LibraryBar::Library;
    using zvcam::CameraLibrary;
    // In action, 0 goes with states that offer nothing to do for the basic pack, 1 with those
    // where it can be downloaded and 2 with those where it is running. An empty check text means
    // that the check button has no label.
    struct Case
    {
        const char* what;
        std::function<void (Library&)> set;
        const char* status;
        bool error;
        int action;
        const char* check;
        bool checkEnabled;
    };
    // Several cases set two conditions at once to fix which one wins: a missing server beats a
    // failed check, a catalogue already held beats a failed check, and a pack that is here beats
    // an old error. Sizes are in units of 1048576 bytes: 39321600 gives 37.5 MB, while 300000,
    // about 0.29, is shown as 1 MB. A progress of 0.456 rounds to 46 %, and -1, meaning no figure,
    // shows as 0 %. juce::Time counts months from 0, so month 2 is March.
    const std::vector<Case> cases = {
        { "no server set up", [] (Library& l) { l.server = false; l.catalogState = CameraLibrary::failed; l.catalogError = "x"; },
          "No server is set up in this copy for the online scene library - the built-in scenes work without it", false, 0, "", true },
        { "no catalogue yet", [] (Library&) {}, "The scene library has not been downloaded yet", false, 0, "Try again", true },
        { "checking", [] (Library& l) { l.catalogState = CameraLibrary::checking; }, "Checking the scene library...", false, 0, "Try again", false },
        { "check failed, no catalogue", [] (Library& l) { l.catalogState = CameraLibrary::failed; l.catalogError = "No connection"; },
          "No connection", true, 0, "Try again", true },
        { "check failed with a catalogue", [] (Library& l) { l.version = 3; l.catalogState = CameraLibrary::failed; l.bytesToDownload = 300000; },
          "Basic pack not downloaded yet (1 MB) - scenes download when picked", false, 1, "", true },
        { "basic pack missing", [] (Library& l) { l.version = 3; l.bytesToDownload = 39321600; },
          "Basic pack not downloaded yet (37.5 MB) - scenes download when picked", false, 1, "", true },
        { "basic pack downloading", [] (Library& l) { l.version = 3; l.basicRunning = true; l.basicProgress = 0.456f; },
          "Downloading the basic scene pack 46 %", false, 2, "", true },
        { "downloading, no figure yet", [] (Library& l) { l.version = 3; l.basicRunning = true; l.basicProgress = -1.0f; },
          "Downloading the basic scene pack 0 %", false, 2, "", true },
        { "basic pack failed", [] (Library& l) { l.version = 3; l.basicError = "disk full"; },
          "Basic pack not finished: disk full", true, 1, "", true },
        { "basic pack here, checked", [] (Library& l) { l.version = 3; l.basic = true; l.items = 57; l.basicError = "old"; l.lastChecked = juce::Time (2025, 2, 5, 12, 0); },
          "57 items, works offline - checked 05/03/2025", false, 0, "Check for updates", true },
        { "basic pack here, never checked", [] (Library& l) { l.version = 3; l.basic = true; l.items = 2; },
          "2 items, works offline", false, 0, "Check for updates", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Library library;
        c.set (library);
        const auto look = ScenesView::LibraryBar::lookFor (library);
        EXPECT_EQ (look.status, c.status);
        EXPECT_EQ (look.error, c.error);
        EXPECT_EQ (look.action, c.action);
        EXPECT_EQ (look.check, c.check);
        EXPECT_EQ (look.checkEnabled, c.checkEnabled);
        // Taken from the case's own input and not from a column of the table: the check button is
        // shown exactly when there is a server.
        EXPECT_EQ (look.checkShown, library.server) << "nothing to check without a server";
    }
}

TEST_F (ScenesScreen, TheBarDownloadsTheBasicPackAndStopRecordsTheRefusal)
{
    // The pack's one file arrives half and then stalls, so the download stays running.
    site.server.answer ("/media/" + site.portrait.key, stalledAnswer (site.portrait));
    makeScreen (librarytest::catalogue (1, site.baseUrl(), { item ("bg.beach", { { "portrait", &site.portrait } }, nullptr, false, true) }));
    auto& bar = *parts().bar;
    // The pack may already be running by the time the screen is up, and a negative progress means
    // that it is not. Only then is the button pressed, so both ways lead to a running download
    // below.
    if (live->library->getBasicProgress() < 0.0f)
    {
        bar.update();
        ASSERT_EQ (bar.actionButton.getButtonText(), "Download basic pack");
        ASSERT_TRUE (bar.actionButton.isVisible());
        EXPECT_EQ (bar.checkButton.getButtonText(), "");
        // triggerClick posts the click as a message and does not run the handler at once, so
        // messages have to be pumped before its effect can be seen.
        bar.actionButton.triggerClick();
        zorvatest::pumpMessages (50);
    }
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->getBasicProgress() >= 0.0f; }, 20000));
    // The bar is brought up to date by hand, so the checks do not depend on when it would next do
    // so itself.
    bar.update();
    EXPECT_EQ (bar.actionButton.getButtonText(), "Stop");
    EXPECT_TRUE (bar.statusText.startsWith ("Downloading the basic scene pack "));
    bar.actionButton.triggerClick();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->getBasicProgress() < 0.0f; }, 20000));
    // Stopping counts as declining the pack. The refusal must be in the settings and also in the
    // saved file, so that it is still known after a restart, and the watch on the pack has to end.
    EXPECT_TRUE (live->settings.basicDeclined);
    EXPECT_TRUE ((bool) liveJson()["basicDeclined"]);
    EXPECT_FALSE (live->watchBasic);
    bar.update();
    EXPECT_EQ (bar.actionButton.getButtonText(), "Download basic pack");
}

TEST_F (ScenesScreen, TheCardNamesThePendingOrCurrentBackgroundAndItsState)
{
    makeScreen (livetest::catalogue (site, 1));
    auto& info = *parts().info;
    const auto& p = lookAndFeel.getPalette();
    struct Case
    {
        juce::String background, pending;
        const char *value, *status;
    };
    const auto own = ownFile ("my clip.mp4");
    // An own file shows its name without the extension. "bg.beach" is in the catalogue and gets
    // the catalogue's name, whereas "bg.gone" is not, so a name is made from the id itself. In the
    // last case a pending background is set over a current one, and the card describes the pending
    // one.
    const Case cases[] = {
        { "file:" + own.getFullPathName(), {}, "my clip", "Your own file" },
        { "bg.beach", {}, "BG.BEACH", "Not downloaded yet" },
        { "bg.gone", {}, "Gone", "Waiting for the library list" },
        { "builtin:starry-sky", {}, "Starry sky", "Built into Zorva, works offline" },
        { {}, {}, "None", "Waiting for the library list" },
        { "file:" + own.getFullPathName(), "bg.beach", "BG.BEACH", "Not downloaded yet" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.background + " / " + c.pending);
        // Both fields are written directly, past useBackground, so nothing starts to download and
        // each state stays still while the card's lines are read.
        live->activeScene().background.assetId = c.background;
        live->pendingBackground = c.pending;
        const auto lines = info.lines();
        EXPECT_EQ (lines.title, "Background of " + live->activeScene().name);
        EXPECT_EQ (lines.value, c.value);
        EXPECT_EQ (lines.status, c.status);
        // None of these states is a running download, so they all use the quiet colour; the accent
        // colour comes with a download.
        EXPECT_EQ (lines.statusColour, p.textSecondary);
        EXPECT_GE (info.heightFor (276), 16 + 18 + 14 + 14);
    }
    live->pendingBackground = {};
}

TEST_F (ScenesScreen, ThePreviewIsAsHighAsItsOutputAllows)
{
    makeScreen (livetest::catalogue (site, 1));
    auto& preview = *parts().preview;
    struct Case { zvcam::Orientation orientation; int width, height; };
    // The natural height is the width times 16/9 upright and 9/16 lying: 180 gives 320, and 260
    // gives 146.25, cut to 146. The other two are held to a limit, since 300 would need 533 and
    // gets 391, and 600 would need 337.5 and gets 248.
    for (auto c : { Case { zvcam::Orientation::portrait, 300, 391 }, Case { zvcam::Orientation::portrait, 180, 320 },
                    Case { zvcam::Orientation::landscape, 260, 146 }, Case { zvcam::Orientation::landscape, 600, 248 } })
    {
        live->activeScene().output.orientation = c.orientation;
        EXPECT_EQ (preview.heightFor (c.width), c.height) << c.width;
    }
    live->activeScene().output.orientation = zvcam::Orientation::portrait;
    // At the limited height the picture no longer fills the width: 391 * 0.5625 is about 220 of
    // the 300, centred on 150. The shape of the output is kept and the rest stays free at both
    // sides. A width of 0 must give an empty area.
    const auto area = preview.pictureArea (300, 391);
    EXPECT_FLOAT_EQ (area.getHeight(), 391.0f);
    EXPECT_FLOAT_EQ (area.getWidth(), 391.0f * 0.5625f);
    EXPECT_FLOAT_EQ (area.getCentreX(), 150.0f);
    EXPECT_TRUE (preview.pictureArea (0, 391).isEmpty());
}

//==============================================================================
TEST (ScenesGridLayout, ColumnsAndTilesFollowTheWidth)
{
    struct Case { int width, columns, tileWidth, tileHeight; };
    // Tiles are 10 apart and share what is left, rounded down: at 350, (350 - 2 * 10) / 3 = 110,
    // and at 560, (560 - 4 * 10) / 5 = 104. The height is 16/9 of the tile's width, also rounded
    // down, so 110 gives 195. At 100 there are still two columns, however narrow.
    for (auto c : { Case { 200, 2, 95, 168 }, Case { 350, 3, 110, 195 }, Case { 100, 2, 45, 80 }, Case { 560, 5, 104, 184 } })
    {
        const auto m = Grid::metricsFor (c.width);
        EXPECT_EQ (m.columns, c.columns) << c.width;
        EXPECT_EQ (m.tileWidth, c.tileWidth) << c.width;
        EXPECT_EQ (m.tileHeight, c.tileHeight) << c.width;
    }
}

TEST_F (ScenesGrid, HeightAndHitTestingLeaveTheGapsOut)
{
    makeScreen (livetest::catalogue (site, 1));
    auto& g = grid();
    // The tiles are put in by hand to get an exact number of them, and no messages are pumped
    // before the checks are done.
    g.tiles.assign (5, Grid::Tile { false, "bg.beach", "Beach", false });
    // Five tiles in three columns take two rows: 195 + 10 + 195 = 400, with no gap after the last
    // row. No tiles at all give 0 and not a leftover gap.
    EXPECT_EQ (g.heightFor (350), 400);
    g.tiles.clear();
    EXPECT_EQ (g.heightFor (350), 0);

    g.tiles.assign (5, Grid::Tile { false, "bg.beach", "Beach", false });
    g.setSize (350, 400);
    // At a width of 350 the first tile covers x 0 to 109 and y 0 to 194, the gap takes the next 10
    // pixels, and the neighbours start at 120 and 205. The point 250, 250 lies in the third column
    // of the second row, which would be index 5, and only 0 to 4 exist.
    EXPECT_EQ (g.tileAt ({ 0, 0 }), 0);
    EXPECT_EQ (g.tileAt ({ 109, 194 }), 0);
    EXPECT_EQ (g.tileAt ({ 110, 10 }), -1) << "the right edge is outside";
    EXPECT_EQ (g.tileAt ({ 115, 10 }), -1) << "the gap";
    EXPECT_EQ (g.tileAt ({ 120, 10 }), 1);
    EXPECT_EQ (g.tileAt ({ 10, 200 }), -1);
    EXPECT_EQ (g.tileAt ({ 10, 205 }), 3);
    EXPECT_EQ (g.tileAt ({ 250, 250 }), -1) << "after the last tile";

    // A click in a gap must leave everything as it was: the background, the pending one and the
    // notices.
    const auto before = live->activeScene().background.assetId;
    g.mouseUp (kittest::mouseAt (g, { 115, 10 }));
    EXPECT_EQ (live->activeScene().background.assetId, before);
    EXPECT_TRUE (live->pendingBackground.isEmpty());
    EXPECT_TRUE (gridToasts.empty());
    g.mouseMove (kittest::mouseAt (g, { 115, 10 }));
    EXPECT_EQ (g.hover, -1);
    g.mouseMove (kittest::mouseAt (g, { 130, 10 }));
    EXPECT_EQ (g.hover, 1);
}

TEST_F (ScenesGrid, AnAppliedBackgroundIsToldAndAPendingOneShowsItsDownload)
{
    // The answer is set before the screen is made, so a request for this file cannot get the full
    // content first.
    site.server.answer ("/media/" + site.portrait.key, stalledAnswer (site.portrait));
    makeScreen (livetest::catalogue (site, 1));
    const auto own = ownFile ("Sunset.mov");
    live->settings.myMedia.add (own.getFullPathName());
    view->refresh();
    auto& g = grid();
    // The grid is as wide as its column; every rectangle below is taken at that width.
    ASSERT_GT (g.getWidth(), 200);
    const int mine = tileIndex ("file:" + own.getFullPathName());
    const int beach = tileIndex ("bg.beach");
    ASSERT_GE (mine, 0);
    ASSERT_GE (beach, 0);

    // An own file is already on the disk, so it becomes the background within the click itself and
    // the notice follows at once, with no messages pumped in between.
    g.mouseUp (kittest::mouseAt (g, g.tileRect (mine, g.getWidth()).getCentre()));
    EXPECT_EQ (live->activeScene().background.assetId, "file:" + own.getFullPathName());
    ASSERT_EQ (gridToasts.size(), 1u);
    EXPECT_EQ (gridToasts[0].title, "Scene changed");
    EXPECT_EQ (gridToasts[0].body, "Sunset");
    g.mouseUp (kittest::mouseAt (g, g.tileRect (mine, g.getWidth()).getCentre()));
    EXPECT_EQ (gridToasts.size(), 2u) << "the background in use, picked again, is told again";

    // The library scene has to be fetched first. Until that is done it is only pending, and the
    // own file stays the background in use, which is what allows two different rings in the
    // picture below.
    g.mouseUp (kittest::mouseAt (g, g.tileRect (beach, g.getWidth()).getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (live->pendingBackground, "bg.beach") << "a right click on a library tile picks it";
    EXPECT_EQ (gridToasts.size(), 2u) << "no notice while it downloads";
    EXPECT_EQ (live->activeScene().background.assetId, "file:" + own.getFullPathName());
    // The bytes that arrive before the stall must amount to more than a tenth of the file. After
    // that the progress stands still, so the card and the painted strip can be checked without a
    // race.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->getDownloadProgress ("bg.beach", zvcam::Orientation::portrait) > 0.1f; }, 10000));
    EXPECT_TRUE (parts().info->lines().status.startsWith ("Downloading ")) << "the card follows the download";
    EXPECT_EQ (parts().info->lines().statusColour, lookAndFeel.getPalette().accentText);

    const auto image = paintedGrid();
    const auto& p = lookAndFeel.getPalette();
    const auto pendingRect = g.tileRect (beach, g.getWidth());
    const auto mineRect = g.tileRect (mine, g.getWidth());
    // The ring is sampled one pixel inside the left edge at half height, away from the corners.
    // The strip is sampled four pixels above the bottom edge, so that the ring's own colour cannot
    // pass for it.
    EXPECT_TRUE (near (image.getPixelAt (pendingRect.getX() + 1, pendingRect.getCentreY()), p.accentCyan, 70)) << "cyan ring on the pending tile";
    EXPECT_TRUE (near (image.getPixelAt (mineRect.getX() + 1, mineRect.getCentreY()), p.accentBlue)) << "blue ring kept on the background in use";
    EXPECT_TRUE (near (image.getPixelAt (pendingRect.getCentreX(), pendingRect.getBottom() - 4), p.accentCyan)) << "the progress strip, clear of the ring";
}

TEST_F (ScenesGrid, RemovingFromMyVideosRemovesEveryCopyAndLeavesTheFile)
{
    makeScreen (livetest::catalogue (site, 1));
    const auto a = ownFile ("a.mp4"), b = ownFile ("b.png");
    // The same path is listed twice on purpose: removing only the first match would leave a copy,
    // and the tile would come back.
    live->settings.myMedia = { a.getFullPathName(), b.getFullPathName(), a.getFullPathName() };
    live->activeScene().background.assetId = "file:" + a.getFullPathName();
    view->refresh();
    const Grid::Tile tile { false, "file:" + a.getFullPathName(), "a", true };
    // 0 is what a JUCE popup menu returns when it is closed without a choice; 1 is the entry that
    // removes the file from the list.
    grid().menuChosen (tile, 0);
    EXPECT_EQ (live->settings.myMedia.size(), 3) << "a dismissed menu changes nothing";
    grid().menuChosen (tile, 1);
    EXPECT_EQ (live->settings.myMedia, juce::StringArray { b.getFullPathName() });
    EXPECT_EQ (liveJson()["myMedia"].size(), 1);
    EXPECT_TRUE (a.existsAsFile());
    // Only the list changes. The file stays on the disk, and the scene that uses it keeps it as
    // its background.
    EXPECT_EQ (live->activeScene().background.assetId, "file:" + a.getFullPathName());
    // The settings are changed at once, but the view hears of it through a message, so its tiles
    // are out of date until messages have been pumped.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (tileIndex ("file:" + a.getFullPathName()), -1) << "the screen rebuilt its tiles on the change message";
}

TEST_F (ScenesGrid, DropsAddTheFirstAcceptedPathOnly)
{
    makeScreen (livetest::catalogue (site, 1));
    auto& g = grid();
    const auto notes = ownFile ("notes.txt"), odd = ownFile ("clip.avi"), picture = ownFile ("Photo.JPG"), second = ownFile ("later.png");
    const auto folder = scratch.folder.getChildFile ("x.mov");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A drag is of interest as soon as one of its paths has an accepted extension, whatever its
    // case: "Photo.JPG" counts, while .txt and .avi do not.
    EXPECT_FALSE (g.isInterestedInFileDrag ({ notes.getFullPathName(), odd.getFullPathName() }));
    EXPECT_TRUE (g.isInterestedInFileDrag ({ notes.getFullPathName(), picture.getFullPathName() }));

    g.fileDragEnter ({ picture.getFullPathName() }, 5, 5);
    EXPECT_TRUE (g.dragOver);
    g.fileDragExit ({ picture.getFullPathName() });
    EXPECT_FALSE (g.dragOver);

    // Interest goes by the name alone, but the drop also looks at what the path is, so the folder
    // "x.mov" adds nothing.
    g.filesDropped ({ folder.getFullPathName() }, 5, 5);
    EXPECT_TRUE (live->settings.myMedia.isEmpty()) << "a folder named like a video is offered and skipped";
    // The first two paths are passed over, the third is added and becomes the background, and the
    // fourth is ignored even though it would be accepted by itself.
    g.filesDropped ({ notes.getFullPathName(), odd.getFullPathName(), picture.getFullPathName(), second.getFullPathName() }, 5, 5);
    EXPECT_FALSE (g.dragOver);
    EXPECT_EQ (live->settings.myMedia, juce::StringArray { picture.getFullPathName() });
    EXPECT_EQ (live->activeScene().background.assetId, "file:" + picture.getFullPathName());

    parts().chips->onPick (1);
    ASSERT_NE (grid().filter, "all");
    g.filesDropped ({ second.getFullPathName() }, 5, 5);
    EXPECT_EQ (live->settings.myMedia.size(), 2) << "a group chip has no add tile, yet drops still add";
}

TEST_F (ScenesGrid, TheChoosersAnswerAddsAnExistingFileOnly)
{
    makeScreen (livetest::catalogue (site, 1));
    auto& g = grid();
    // An empty result is what a cancelled chooser gives. A folder and a path that does not exist
    // are turned down too, so a missing file never gets into the list.
    g.chosen ({});
    g.chosen ({ scratch.folder });
    g.chosen ({ scratch.folder.getChildFile ("missing.mp4") });
    EXPECT_TRUE (live->settings.myMedia.isEmpty());
    const auto clip = ownFile ("clip.MP4");
    g.chosen ({ clip });
    EXPECT_EQ (live->settings.myMedia, juce::StringArray { clip.getFullPathName() });

    // Patterns come in small and capital letters because a file dialog that heeds case would
    // otherwise hide a file such as "clip.MP4".
    const auto patterns = juce::StringArray::fromTokens (Grid::chooserPatterns(), ";", "");
    for (auto* p : { "*.mp4", "*.MP4", "*.mov", "*.MOV", "*.jpg", "*.JPG", "*.jpeg", "*.heic", "*.HEIC", "*.webp" })
        EXPECT_TRUE (patterns.contains (p)) << p;
}

TEST_F (ScenesGrid, ALibrarySceneAlreadyDownloadedIsAppliedAndTold)
{
    makeScreen (livetest::catalogue (site, 1));
    // Fetches the scene once for real; the pending id becomes empty when the download has ended
    // and the scene is applied. The background is then set to another id, so the click below has
    // something to change.
    live->useBackground ("bg.beach");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->pendingBackground.isEmpty(); }, 20000));
    live->activeScene().background.assetId = "bg.rice-field";
    auto& g = grid();
    const int beach = tileIndex ("bg.beach");
    ASSERT_GE (beach, 0);
    g.mouseUp (kittest::mouseAt (g, g.tileRect (beach, g.getWidth()).getCentre()));
    // Checked straight after the click with no pumping: a scene that is already downloaded does
    // not go through the pending state.
    EXPECT_EQ (live->activeScene().background.assetId, "bg.beach");
    ASSERT_EQ (gridToasts.size(), 1u);
    EXPECT_EQ (gridToasts[0].title, "Scene changed");
    EXPECT_EQ (gridToasts[0].body, "BG.BEACH");
    EXPECT_EQ (parts().info->lines().status, "Downloaded, works offline");
}

TEST_F (ScenesGrid, ItsTimerRepaintsOnlyWhileADownloadRuns)
{
    // The background answers after six seconds: its download runs that long, then ends.
    auto late = body (site.portrait.bytes);
    // Six seconds give the painting time to show a rhythm, and unlike a stalled answer the
    // download also ends, so the calm after it can be checked.
    late.delayMs = 6000;
    site.server.answer ("/media/" + site.portrait.key, late);
    makeScreen (livetest::catalogue (site, 1));
    // JUCE paints only components that are showing in a window, so the view is put into a real one
    // here. The window is local to the test and is gone before TearDown resets the view.
    windowtestkit::TestWindow window ({ 40, 40, view->getWidth(), view->getHeight() });
    window.addAndMakeVisible (*view);
    auto& g = grid();
    kittest::PaintProbe probe;
    // The probe covers the whole grid as its child, so a repaint of the grid paints the probe too
    // and is counted. It is declared after the window, hence destroyed first, and takes itself out
    // of the grid.
    g.addAndMakeVisible (probe);
    probe.setBounds (g.getLocalBounds());

    // Calm: a whole second without a paint of the grid (the thumbnails may come first).
    const auto calm = [&] {
        // Paints may still come for a while, so up to twenty separate seconds are tried, and one
        // without a paint is enough. A grid repainted by a running timer would never have such a
        // second.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const int before = probe.paints;
            zorvatest::pumpMessages (1000);
            if (probe.paints == before)
                return true;
        }
        return false;
    };
    EXPECT_TRUE (calm()) << "the grid repaints with no download running";

    const int beach = tileIndex ("bg.beach");
    ASSERT_GE (beach, 0);
    const auto downloading = [&] { return live->library->isDownloading ("bg.beach", zvcam::Orientation::portrait); };
    g.mouseUp (kittest::mouseAt (g, g.tileRect (beach, g.getWidth()).getCentre()));
    ASSERT_TRUE (zorvatest::pumpUntil (downloading, 10000));
    // Counting starts again once the download is known to run, so that the paints caused by the
    // click do not count as the timer's.
    probe.paints = 0;
    // The wait also ends when the download does, and then returns true as well, so the number of
    // paints has to be checked separately afterwards.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return probe.paints >= 3 || ! downloading(); }, 10000));
    EXPECT_GE (probe.paints, 3) << "the grid is not repainted while the download runs";

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->library->isDownloaded ("bg.beach", zvcam::Orientation::portrait); }, 30000));
    EXPECT_TRUE (calm()) << "the grid goes on repainting after the download";
}

//==============================================================================
// A copy with no maker's server: the built-in scenes are the library, the first scene
// shows one of them, and nothing blames the internet connection.
struct ScenesWithoutServer : livetest::LiveRig
{
    std::unique_ptr<ScenesView> view;
    void TearDown() override
    {
        view.reset();
        LiveRig::TearDown();
    }
};

TEST_F (ScenesWithoutServer, TheBuiltInScenesAreListedAndTheFirstSceneIsPainted)
{
    make();
    EXPECT_EQ (live->activeScene().background.assetId, "builtin:rice-field");
    EXPECT_EQ (live->assetName (live->activeScene().background.assetId), "Rice field");

    // The first scene's picture was painted at the output's size when the engine took it.
    const auto picture = juce::ImageFileFormat::loadFrom (cameraFolder.getChildFile ("Builtin/rice-field-portrait.png"));
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1080);
    EXPECT_EQ (picture.getHeight(), 1920);
    // Samples a coarse lattice of 20 rows by 13 columns, 260 points in all, and wants more than
    // 100 of them brighter than 0.2. That tells a painted scene from a blank one without tying the
    // test to exact pixels.
    int lit = 0;
    for (int y = 0; y < picture.getHeight(); y += 97)
        for (int x = 0; x < picture.getWidth(); x += 89)
            lit += picture.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;
    EXPECT_GT (lit, 100) << "a sunny field, not the empty colour";

    view = std::make_unique<ScenesView> (*live);
    view->setSize (1000, 800);
    tick (0, 200);
    auto& p = *view->parts;
    // Counts the built-in tiles in the grid itself. The column's note must give the same number,
    // so nothing but built-in scenes is included in the count.
    int builtIn = 0;
    for (const auto& tile : p.grid->tiles)
        builtIn += zvlive::builtin::isBuiltin (tile.id) ? 1 : 0;
    EXPECT_GE (builtIn, 8);
    EXPECT_EQ (p.libraryColumn.note, juce::String (builtIn) + " scenes");
    for (const auto& g : zvlive::builtin::groups())
        EXPECT_NE (std::find (p.chipIds.begin(), p.chipIds.end(), juce::String (g.id)), p.chipIds.end());

    EXPECT_FALSE (p.bar->checkButton.isVisible()) << "there is nothing to try again";
    EXPECT_FALSE (p.libraryNote->isVisible()) << "no word of downloads and updates that cannot come";
    const auto info = p.info->lines();
    // The bar's line and the card's two lines must say something, but must not put the state down
    // to the connection.
    for (const auto& text : { p.bar->statusText, info.value, info.status })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (text.isNotEmpty());
        EXPECT_FALSE (text.containsIgnoreCase ("internet"));
    }
    EXPECT_EQ (info.status, "Built into Zorva, works offline");
    EXPECT_TRUE (toasts.empty()) << "no server is not a failure to tell";

    // Another built-in scene applies at once, with its own picture for the orientation.
    const auto sea = juce::String ("builtin:sea");
    EXPECT_TRUE (zvlive::builtin::thumbnail (sea, 216).isValid());
    live->useBackground (sea);
    EXPECT_TRUE (live->pendingBackground.isEmpty());
    EXPECT_EQ (live->activeScene().background.assetId, sea);
    EXPECT_TRUE (cameraFolder.getChildFile ("Builtin/sea-portrait.png").existsAsFile());
}

TEST_F (ScenesWithoutServer, WithAServerTheFirstSceneIsTheLibrarys)
{
    Site site;
    // Must come before make(): the first scene's background is chosen when the context is created,
    // "bg.rice-field" with a server and "builtin:rice-field" without one. No catalogue is
    // published here, so the name has to come from somewhere other than the list.
    apiBase = site.server.base();
    make();
    EXPECT_EQ (live->activeScene().background.assetId, "bg.rice-field");
    EXPECT_EQ (live->assetName ("bg.rice-field"), "Rice field") << "named before the catalogue arrives";
}
