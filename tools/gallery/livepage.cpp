// Sheets of the Livestream page: the loading panel, the page on its first showing (Edit
// with the checklist card, the chips in the header) and on the Scenes screen, at the main
// window's two sizes (1240 x 820 with the header's chips, 760 x 600 without); the
// library bar in each state of the library; the scene grid with placeholders,
// thumbnails, own files, the download badge, a download under way with both rings, hover
// and files dragged over. English and Vietnamese, light and dark:
// "livepage_<language>_<theme key>.png". The "livesmall" sheets show every screen with the
// checklist in the page of a 760 x 600 and a 1039 x 672 window, and the Stage screen beside
// the checklist's column: "livesmall_<language>_<theme key>.png".
//
// The page runs over a context of its own: the test back end's synthetic camera, a camera
// folder in a temporary place, and a catalogue applied in place, whose one stalled file
// (served by the tests' local server) keeps a download running.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/ScenesView.h"
#include "support/LocalHttpServer.h"
#include "ui/ModernLookAndFeel.h"
#include <juce_cryptography/juce_cryptography.h>

namespace
{
using namespace zvlive;
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// The maker's server is the sheet's own: it knows no catalogue (the sheet applies one in
// place) and serves the one stalled file.
struct SheetHost final : LiveHost
{
    explicit SheetHost (juce::String base) : address (std::move (base)) {}
    zvcam::AudioLatencySource* audioLink() override { return nullptr; }
    NotificationCenter* notifications() override { return nullptr; }
    juce::String apiBase() const override { return address; }
    juce::String address;
};

using gallery::livesheets::picture;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

void writePicture (const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    gallery::writePng (image, file);
}

// The media record of a file of the library, with its digest.
juce::var media (const juce::String& key, const juce::MemoryBlock& bytes)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("key", key);
    o->setProperty ("sha256", juce::SHA256 (bytes).toHexString());
    o->setProperty ("bytes", (juce::int64) bytes.getSize());
    return juce::var (o);
}

struct Sheet
{
    Sheet (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
    {
        folder = juce::File::createTempFile ("zorva-livepage");
        folder.createDirectory();
        // One stalled file: its download shows progress and never ends while the sheet paints.
        stalledBytes.setSize (200000, true);
        zorvatest::LocalHttpServer::Answer stalled;
        stalled.body = stalledBytes;
        stalled.body.setSize (140000);
        stalled.declaredLength = (juce::int64) stalledBytes.getSize();
        stalled.hang = true;
        server.answer ("/media/dl.mp4", stalled);
    }
    ~Sheet() { folder.deleteRecursively(); }

    std::unique_ptr<LiveContext> context (bool onboarded)
    {
        auto seams = gallery::livesheets::seams (folder.getChildFile (onboarded ? "Onboarded" : "New"));
        if (! onboarded)
            seams.cameraFolder.deleteRecursively();
        LiveSettings settings;
        settings.onboarded = onboarded;
        settings.camera = zvcam::TestVideoBackend::cameraName;
        settings.myMedia = { ownFile ("Beach walk.mp4", juce::Colour (0xff0ea5e9), juce::Colour (0xfffde68a)).getFullPathName(),
                             ownFile ("Night city.png", juce::Colour (0xff1e1b4b), juce::Colour (0xffdb2777)).getFullPathName() };
        seams.cameraFolder.createDirectory();
        settings.write (settingsFile (seams.cameraFolder));
        return std::make_unique<LiveContext> (std::make_unique<SheetHost> (server.base()), laf, std::move (seams));
    }

    juce::File ownFile (const juce::String& name, juce::Colour a, juce::Colour b)
    {
        const auto file = folder.getChildFile ("media").getChildFile (name);
        if (! file.existsAsFile())
            writePicture (file, picture (a, b, 270, 480));
        return file;
    }

    // A catalogue of eight scenes in two groups and a sticker: three with thumbnails, one
    // downloaded, one downloading (the stalled file), the rest placeholders with badges.
    void applyCatalogue (LiveContext& live, bool withThumbs)
    {
        juce::Array<juce::var> items;
        const char* names[] = { "Rice field", "Sunset pier", "Neon street", "Lanterns", "Rainy window", "Studio lights", "Cherry blossom", "Galaxy" };
        for (int i = 0; i < 8; ++i)
        {
            auto* o = new juce::DynamicObject();
            const auto id = "bg.s" + juce::String (i);
            o->setProperty ("id", id);
            o->setProperty ("name", names[i]);
            o->setProperty ("group", i < 4 ? "calm" : "city");
            auto* variants = new juce::DynamicObject();
            juce::MemoryBlock bytes (1000 + (size_t) i, true);
            variants->setProperty ("portrait", i == 2 ? media ("dl.mp4", stalledBytes) : media ("s" + juce::String (i) + ".mp4", bytes));
            o->setProperty ("variants", juce::var (variants));
            o->setProperty ("thumb", media ("t" + juce::String (i) + ".png", juce::MemoryBlock (100 + (size_t) i, true)));
            items.add (juce::var (o));
        }
        auto* sticker = new juce::DynamicObject();
        sticker->setProperty ("id", "fg.heart");
        sticker->setProperty ("name", "Heart");
        sticker->setProperty ("group", "stickers");
        sticker->setProperty ("kind", "sticker");
        auto* sv = new juce::DynamicObject();
        sv->setProperty ("image", media ("heart.png", juce::MemoryBlock (50, true)));
        sticker->setProperty ("variants", juce::var (sv));
        items.add (juce::var (sticker));

        auto* c = new juce::DynamicObject();
        c->setProperty ("version", 7);
        c->setProperty ("baseUrl", server.base() + "/media/");
        juce::Array<juce::var> groups;
        for (auto [gid, gname] : { std::pair { "calm", "Calm" }, std::pair { "city", "City" }, std::pair { "stickers", "Stickers" } })
        {
            auto* g = new juce::DynamicObject();
            g->setProperty ("id", gid);
            g->setProperty ("name", gname);
            groups.add (juce::var (g));
        }
        c->setProperty ("groups", groups);
        c->setProperty ("items", items);
        auto& library = *live.library;
        library.applyCatalog (juce::var (c));

        const juce::Colour tones[][2] = { { juce::Colour (0xff65a30d), juce::Colour (0xfffacc15) },
                                          { juce::Colour (0xfff97316), juce::Colour (0xff7c3aed) },
                                          { juce::Colour (0xff0f172a), juce::Colour (0xff22d3ee) } };
        for (int i = 0; i < 3 && withThumbs; ++i)
            for (const auto& item : library.items)
                if (item.id == "bg.s" + juce::String (i))
                    writePicture (library.currentFile (item.id, "thumb", item.thumb), picture (tones[i][0], tones[i][1], 108, 192));
        // bg.s1 is downloaded for portrait.
        for (const auto& item : library.items)
            if (item.id == "bg.s1")
            {
                const auto file = library.currentFile (item.id, "portrait", item.variants.at ("portrait"));
                file.getParentDirectory().createDirectory();
                file.replaceWithData (juce::MemoryBlock (1001, true).getData(), 1001);
            }
    }

    ModernLookAndFeel& laf;
    juce::File folder;
    juce::MemoryBlock stalledBytes;
    zorvatest::LocalHttpServer server { true };
};

std::vector<std::pair<juce::String, juce::Image>> pageShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;

    for (auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
    {
        const auto sizeText = juce::String (size.x) + " x " + juce::String (size.y);
        auto page = std::make_unique<LivePage> (laf, sheet.context (false));
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        page->setSize (size.x, size.y);
        if (size.x == 1240)
            shots.push_back ({ say ("Loading panel, first showing, checklist card, ", "Bảng đang tải, lần hiện đầu, thẻ danh sách, ") + sizeText, shotOf (*page, p) });
        pump (300);
        sheet.applyCatalogue (*page->context, true);
        page->context->sendChangeMessage();
        pump (200);
        page->mouseMove (gallery::livesheets::mouse (*page, page->tabRects[0].getCentre(), page->tabRects[0].getCentre()));
        shots.push_back ({ say ("Edit screen (stand-in) with the checklist; Scenes tab hovered, ", "Màn Sửa (tạm) với danh sách; di chuột trên tab Cảnh, ") + sizeText
                               + (size.x < 1000 ? say (", no chips", ", không có chip") : juce::String()),
                           shotOf (*page, p) });
        page->checklist->setVisible (false);
        page->showScreen (Screen::scenes);
        page->context->setPageVisible (true);
        page->context->useBackground ("bg.s2");   // the stalled download: pending, cyan ring
        pump (600);
        shots.push_back ({ say ("Scenes screen, a picked scene downloading, ", "Màn Cảnh, một cảnh đang tải, ") + sizeText, shotOf (*page, p) });
        page.reset();
        pump (50);
    }
    return shots;
}


// The library bar in each state of the library, at the library column's width of a
// 1240-pixel window.
std::vector<std::pair<juce::String, juce::Image>> barShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    using Library = ScenesView::LibraryBar::Library;
    using zvcam::CameraLibrary;
    const auto& p = laf.getPalette();
    auto live = sheet.context (true);
    std::vector<std::pair<juce::String, juce::Image>> shots;
    struct State
    {
        const char *en, *vi;
        std::function<void (Library&)> set;
    };
    const std::vector<State> states = {
        { "not downloaded yet", "chưa tải", [] (Library&) {} },
        { "checking", "đang kiểm tra", [] (Library& l) { l.catalogState = CameraLibrary::checking; } },
        { "check failed", "kiểm tra lỗi",
          [] (Library& l) { l.catalogState = CameraLibrary::failed; l.catalogError = TRANS ("Could not load the scene library"); } },
        { "basic pack missing", "thiếu gói cơ bản", [] (Library& l) { l.version = 7; l.bytesToDownload = 39321600; } },
        { "basic pack downloading", "đang tải gói cơ bản", [] (Library& l) { l.version = 7; l.basicRunning = true; l.basicProgress = 0.456f; } },
        { "basic pack failed", "gói cơ bản lỗi", [] (Library& l) { l.version = 7; l.basicError = TRANS ("The Zorva server did not answer - try again later"); } },
        { "works offline", "dùng không cần mạng",
          [] (Library& l) { l.version = 7; l.basic = true; l.items = 57; l.lastChecked = juce::Time (2025, 2, 5, 12, 0); } },
    };
    for (const auto& state : states)
    {
        ScenesView::LibraryBar bar (*live);
        Library library;
        state.set (library);
        bar.setSize (860, 40);
        bar.apply (ScenesView::LibraryBar::lookFor (library));
        bar.setSize (860, bar.heightFor (860));
        bar.resized();
        shots.push_back ({ say ("Library bar: ", "Thanh thư viện: ") + say (state.en, state.vi), shotOf (bar, p) });
    }
    return shots;
}

// The grid with every kind of tile: the add tile (plain and with files dragged over),
// own files ("Mine"), thumbnails, placeholders with the badge, a download under way
// (cyan ring, progress strip) beside the background still in use (blue ring), a hovered
// tile, and a tile without a name.
std::vector<std::pair<juce::String, juce::Image>> gridShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    auto live = sheet.context (true);
    sheet.applyCatalogue (*live, true);
    live->activeScene().background.assetId = "bg.s1";
    live->useBackground ("bg.s2");
    for (const auto& path : live->settings.myMedia)
        live->thumbnail ("file:" + path);
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    while ((live->pictures->anyPending() || live->library->getDownloadProgress ("bg.s2", zvcam::Orientation::portrait) <= 0.0f)
           && juce::Time::getMillisecondCounter() < until)
        pump (50);

    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (bool dragging : { false, true })
    {
        ScenesView::Grid grid (*live);
        grid.tiles.push_back ({ true, {}, {}, false });
        for (const auto& path : live->settings.myMedia)
            grid.tiles.push_back ({ false, "file:" + path, juce::File (path).getFileNameWithoutExtension(), true });
        for (const auto& item : live->library->items)
            if (! item.sticker)
                grid.tiles.push_back ({ false, item.id, item.name, false });
        grid.tiles.push_back ({ false, "bg.unnamed", {}, false });
        grid.setSize (580, grid.heightFor (580));
        grid.dragOver = dragging;
        grid.hover = dragging ? -1 : 6;
        shots.push_back ({ dragging ? say ("Scene grid, files dragged over", "Lưới cảnh, đang kéo tệp vào")
                                    : say ("Scene grid: add tile, Mine, thumbnails, badges, a download with both rings, hover on Lanterns, a tile without a name",
                                           "Lưới cảnh: ô thêm, Của tôi, ảnh thu nhỏ, huy hiệu, một cảnh đang tải với hai viền, di chuột trên Lanterns, một ô không tên"),
                           shotOf (grid, p) });
    }
    return shots;
}

// The page in small windows with the checklist shown: each screen in the page a 760 x 600
// and a 1039 x 672 window leave it (the checklist as one row across the bottom), and the
// Stage screen beside the checklist's column at the narrowest page that has it.
std::vector<std::pair<juce::String, juce::Image>> smallShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    struct Size
    {
        juce::Point<int> page;
        const char* en;
        const char* vi;
    };
    const Size sizes[] = { { { 760, 494 }, "760 x 600 window", "cửa sổ 760 x 600" },
                           { { 1039, 566 }, "1039 x 672 window", "cửa sổ 1039 x 672" },
                           { { 1152, 714 }, "1152 x 820 window, checklist column", "cửa sổ 1152 x 820, cột danh sách" } };
    struct Shown
    {
        Screen screen;
        const char* tab;   // the tab's label, translated as the header shows it
    };
    const Shown screens[] = { { Screen::scenes, "Scenes" }, { Screen::edit, "Edit" }, { Screen::mask, "Mask" },
                              { Screen::goLive, "Go live" }, { Screen::stage, "Stage" } };
    for (const auto& size : sizes)
    {
        auto page = std::make_unique<LivePage> (laf, sheet.context (false));
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        page->setSize (size.page.x, size.page.y);
        pump (300);
        sheet.applyCatalogue (*page->context, true);
        page->context->setPageVisible (true);
        page->context->sendChangeMessage();
        pump (200);
        for (const auto& shown : screens)
        {
            if (size.page.x >= 1152 && shown.screen != Screen::stage)
                continue;
            page->showScreen (shown.screen);
            pump (250);
            // Off the desktop the card's timer does not run: it moves on as on the screen.
            page->checklist->followProgress();
            shots.push_back ({ TRANS (shown.tab) + say (" screen with the checklist, ", " với danh sách, ") + say (size.en, size.vi),
                               shotOf (*page, p) });
        }
        page.reset();
        pump (50);
    }
    return shots;
}
}

namespace gallery
{
void renderLivePageSheets (const juce::File& outputFolder)
{
    std::unique_ptr<Sheet> sheet;
    livesheets::renderInLanguagesAndThemes (outputFolder, "livepage", "Livestream page", "Trang Livestream",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                if (sheet == nullptr)
                                                    sheet = std::make_unique<Sheet> (laf);
                                                auto shots = pageShots (*sheet, laf);
                                                for (auto& s : barShots (*sheet, laf))
                                                    shots.push_back (std::move (s));
                                                for (auto& s : gridShots (*sheet, laf))
                                                    shots.push_back (std::move (s));
                                                return shots;
                                            });
    vietnamese = false;
}

void renderLiveSmallSheets (const juce::File& outputFolder)
{
    std::unique_ptr<Sheet> sheet;
    livesheets::renderInLanguagesAndThemes (outputFolder, "livesmall", "Livestream page in a small window", "Trang Livestream trong cửa sổ nhỏ",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                if (sheet == nullptr)
                                                    sheet = std::make_unique<Sheet> (laf);
                                                return smallShots (*sheet, laf);
                                            });
    vietnamese = false;
}
}
