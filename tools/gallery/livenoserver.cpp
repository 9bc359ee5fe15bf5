// Sheets of the Livestream studio in a copy with no maker's server: the Scenes screen of a
// new user (the checklist docked beside it, or under it when the page is narrow) and of
// an onboarded one, at 1240 x 820 and 760 x 600, a group of the built-in scenes picked with
// a tile hovered, the Go live screen without a camera; each built-in scene painted in both
// orientations; the
// library bar and the background card without a server; and how a call without an
// answer is told (no server set up, offline, no answer, a local server not running).
// English and Vietnamese, light and dark: "livenoserver_<language>_<theme key>.png".
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/ServerProblem.h"
#include "live/BuiltinScenes.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/ScenesView.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
// Set at the start of each pass, since say() reads it whenever a caption is built.
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

// Wipes the folder before filling it, so each context starts as on a first run. No living context
// may still be using that folder when this is called.
std::unique_ptr<LiveContext> contextIn (const juce::File& folder, ModernLookAndFeel& laf, bool onboarded)
{
    folder.deleteRecursively();
    folder.createDirectory();
    LiveSettings settings;
    settings.onboarded = onboarded;
    settings.camera = "none";
    // Written before the context is made, which finds the onboarded flag and the missing camera
    // only through this file.
    settings.write (settingsFile (folder));
    auto seams = gallery::livesheets::seams (folder);
    // The program's own background player, so the painted scene shows behind the camera.
    seams.engine.makeBackend = [] {
        zvcam::TestVideoBackend::Options options;
        options.width = 640;
        options.height = 360;
        options.realBackgrounds = true;
        return zvcam::makeTestVideoBackend (options);
    };
    return std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams));
}

// Makes all the pictures of one language and theme. The pages come first, each with its own
// context; the scene pictures and the cards then share a second context in another folder.
std::vector<std::pair<juce::String, juce::Image>> shots (const juce::File& folder, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> list;

    for (const bool onboarded : { false, true })
        for (auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
        {
            // The page takes over the context, so destroying the page also ends the context's use
            // of the "Page" folder.
            auto page = std::make_unique<LivePage> (laf, contextIn (folder.getChildFile ("Page"), laf, onboarded));
            page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
            page->setSize (size.x, size.y);
            pump (300);
            page->showScreen (Screen::scenes);
            // The page is in no window, so nothing else would tell its context that it is on view.
            // The pump after it gives the screen time to settle before the picture.
            page->context->setPageVisible (true);
            pump (900);
            list.push_back ({ (onboarded ? say ("Scenes screen, no server, ", "Màn Cảnh, không có máy chủ, ")
                                         : say ("Scenes screen of a new user, no server, checklist docked, ",
                                                "Màn Cảnh của người mới, không có máy chủ, danh sách gắn bên, "))
                                  + juce::String (size.x) + " x " + juce::String (size.y),
                              shotOf (*page, p) });
            // The two extra sheets are taken once, from the wide onboarded page, which makes six
            // page pictures in a pass.
            if (onboarded && size.x == 1240)
            {
                // If the screen is of another type the cast gives null and only this sheet is left
                // out.
                if (auto* scenes = dynamic_cast<ScenesView*> (page->screens[Screen::scenes].get()))
                {
                    // Calls the chips' handler directly instead of clicking. The hover is set
                    // afterwards, so that it applies to the tiles of the group just picked.
                    scenes->parts->chips->onPick (2);
                    scenes->parts->grid->hover = 1;
                    pump (200);
                    list.push_back ({ say ("Scenes screen, the built-in group Sea and sky, Sunset hills hovered",
                                           "Màn Cảnh, nhóm có sẵn Biển và bầu trời, di chuột trên Hoàng hôn"),
                                      shotOf (*page, p) });
                }
                page->showScreen (Screen::goLive);
                pump (600);
                list.push_back ({ say ("Go live, no camera: the painted scene in the preview", "Phát trực tiếp, không camera: cảnh vẽ sẵn trong khung xem"),
                                  shotOf (*page, p) });
            }
            // Must happen before the next round, where contextIn deletes and refills the same
            // "Page" folder. The pump lets messages still queued run out.
            page.reset();
            pump (50);
        }

    auto live = contextIn (folder.getChildFile ("Grid"), laf, true);
    for (const auto orientation : { zvcam::Orientation::portrait, zvcam::Orientation::landscape })
    {
        const bool portrait = orientation == zvcam::Orientation::portrait;
        // 90 x 160 is 9:16 and 192 x 108 is 16:9, so the pictures are shrunk without being
        // stretched.
        const int w = portrait ? 90 : 192, h = portrait ? 160 : 108;
        // Ten columns of 98 and five of 200 make strips of 980 and 1000 pixels, nearly the same
        // width.
        const int columns = portrait ? 10 : 5;
        const int count = (int) builtin::scenes().size();
        // The row count is rounded up: 12 scenes would take (12 + 9) / 10 = 2 rows upright and (12
        // + 4) / 5 = 3 rows across. The strip starts out transparent.
        juce::Image strip (juce::Image::ARGB, columns * (w + 8), ((count + columns - 1) / columns) * (h + 8), true);
        juce::Graphics g (strip);
        for (int i = 0; i < count; ++i)
        {
            const auto id = builtin::idOf (builtin::scenes()[(size_t) i]);
            const auto file = builtin::pictureFile (live->cameraFolder(), id, orientation);
            const auto full = juce::ImageFileFormat::loadFrom (file);
            // A picture that cannot be loaded leaves its cell empty, and the others keep their
            // places, so the gap shows which scene it is.
            if (full.isValid())
                g.drawImage (full, (i % columns) * (w + 8), (i / columns) * (h + 8), w, h, 0, 0, full.getWidth(), full.getHeight());
        }
        list.push_back ({ portrait ? say ("The pictures as painted for the output, portrait", "Ảnh vẽ cho đầu ra, dọc")
                                   : say ("The pictures as painted for the output, landscape", "Ảnh vẽ cho đầu ra, ngang"),
                          strip });
    }
    {
        ScenesView::LibraryBar bar (*live);
        bar.setSize (860, 40);
        // The content is brought up to date before heightFor() is asked, so the height is that of
        // what the bar will show.
        bar.update();
        bar.setSize (860, bar.heightFor (860));
        bar.resized();
        list.push_back ({ say ("Library bar without a server: no button to try again", "Thanh thư viện khi không có máy chủ: không có nút thử lại"),
                          shotOf (bar, p) });
        ScenesView::Info info (*live);
        info.setSize (276, info.heightFor (276));
        list.push_back ({ say ("The background card of a built-in scene", "Thẻ hình nền của một cảnh có sẵn"), shotOf (info, p) });
        // Changes the scene of the shared context for good; the blocks after this one do not use
        // it. The card is measured again because its text may now need another height.
        live->activeScene().background.assetId = "bg.rice-field";
        info.setSize (276, info.heightFor (276));
        list.push_back ({ say ("A library scene named before any catalogue, without a server", "Cảnh thư viện được gọi tên khi chưa có danh mục, không có máy chủ"),
                          shotOf (info, p) });
    }
    {
        using serverproblem::Kind;
        kit::Column column (laf, TRANS ("Scene library"), (StudioIcons::Id) 94);
        const std::pair<Kind, const char*> kinds[] = { { Kind::notSetUp, "http://" }, { Kind::offline, "https://api.example.net" },
                                                       { Kind::noAnswer, "https://api.example.net" },
                                                       { Kind::notRunning, "http://127.0.0.1:11434/v1" } };
        for (const auto& [kind, address] : kinds)
        {
            // Only the local kind is told under the name Ollama; the other three name the maker's
            // server.
            auto& note = column.stack.add (std::make_unique<kit::Note> (
                laf, serverproblem::describe (kind, kind == Kind::notRunning ? "Ollama" : "Zorva", address, TRANS ("the online scene library"))));
            note.boxed = true;
        }
        column.setSize (420, 320);
        column.resized();
        list.push_back ({ say ("A call without an answer: no server set up, offline, no answer, a local AI server not running",
                               "Một lệnh gọi không có trả lời: chưa thiết lập máy chủ, ngoại tuyến, không trả lời, máy chủ AI cục bộ không chạy"),
                          shotOf (column, p) });
    }
    // The bar and the card, which were built on this context, went with their block, so it can go
    // now. It has to be gone before the caller deletes the folder around it.
    live.reset();
    pump (50);
    return list;
}
}

namespace gallery
{
void renderLiveNoServerSheets (const juce::File& outputFolder)
{
    // Only a free name so far; the folder appears when contextIn creates "Page" inside it. The
    // passes share it, and each one wipes its two subfolders anew.
    const auto folder = juce::File::createTempFile ("zorva-livenoserver");
    livesheets::renderInLanguagesAndThemes (outputFolder, "livenoserver", "Livestream without a server", "Livestream khi không có máy chủ",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                return shots (folder, laf);
                                            });
    // Comes after the last pass, when shots() has let go of its contexts.
    folder.deleteRecursively();
    vietnamese = false;
}
}
