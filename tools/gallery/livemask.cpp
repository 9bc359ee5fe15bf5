// Sheets of the Livestream page's Mask screen at the main window's two sizes (1240 x 820
// and 760 x 600): the four views of the canvas (Edit, Composite, Mask, Split zoomed in),
// the background-removal chips with the AI ones offered and picked, and disabled on a
// computer without the AI, the cut-out status notes, the
// camera setups with a match offered, a picked key colour while picking, the screen
// without a camera picture, and the right column at its full height. English and
// Vietnamese, light and dark: "livemask_<language>_<theme key>.png".
//
// The screen runs over a context of its own (the test back end, a camera folder in a
// temporary place) and is given a drawn camera picture instead of the camera's.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/views/MaskParts.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;
// Language of the pass being drawn, read by say(). renderLiveMaskSheets sets it at the start of
// each pass, before any caption is made, and puts it back to false at the end.
bool vietnamese = false;

// Captions hold UTF-8 bytes. The plain juce::String constructor for const char* expects ASCII, so
// the Vietnamese letters would be garbled without fromUTF8.
juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A room as a camera sees it: a wall (or a green screen), a desk, a chair and a person.
juce::Image room (bool greenScreen, int shiftX = 0)
{
    // 16:9, the same shape as the 640 x 360 test back end. shiftX moves everything except the
    // wall, as if the camera had been turned: with 400 the shelf starts at 1300, outside the 1280
    // wide picture, while the person is still in view.
    const int w = 1280, h = 720;
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics g (image);
    // This flat green is the very colour the green screen sheet sets as its key, so change the two
    // together.
    if (greenScreen)
        g.fillAll (juce::Colour (20, 178, 70));
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9b8a3), 0, 0, juce::Colour (0xff8d7b68), 0, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colour (0xff5b4a3a));
        g.fillRect (900 + shiftX, 80, 220, 300);   // a shelf
        g.setColour (juce::Colour (0xfff3e6c8));
        g.fillRect (920 + shiftX, 100, 180, 120);
    }
    g.setColour (juce::Colour (0xff2d3748));
    // Ends at y = 750, below the picture's 720, so the body is cut off by the lower edge instead
    // of floating above it.
    g.fillEllipse (500.0f + (float) shiftX, 330.0f, 280.0f, 420.0f);   // the body
    g.setColour (juce::Colour (0xffe0b48f));
    // The head reaches down to y = 360 and the body starts at 330; the 30 pixel overlap leaves no
    // gap at the neck.
    g.fillEllipse (560.0f + (float) shiftX, 170.0f, 160.0f, 190.0f);   // the head
    g.setColour (juce::Colour (0xff6b4f36));
    // Painted after the person, so the desk hides part of the body and the person seems to sit
    // behind it.
    g.fillRect (80 + shiftX, 560, 1120, 40);   // the desk
    g.fillRect (140 + shiftX, 600, 30, 120);
    g.fillRect (1110 + shiftX, 600, 30, 120);
    return image;
}

// Makes the contexts of all the sheets inside one temporary folder and deletes that folder with
// itself, so a context must be gone before its Sheet is.
struct Sheet
{
    explicit Sheet (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
    {
        // createTempFile only picks an unused name and makes nothing on disk, hence the
        // createDirectory after it.
        folder = juce::File::createTempFile ("zorva-livemask");
        folder.createDirectory();
    }
    ~Sheet() { folder.deleteRecursively(); }

    // Gives a context that shares no camera folder with the earlier ones. permission is the answer
    // the context gets when it asks about camera access; it is 0 except on the sheet with the
    // blocked camera, which passes 1.
    std::unique_ptr<LiveContext> context (int permission = 0)
    {
        auto seams = gallery::livesheets::seams ({});
        seams.engine.makeBackend = [] {
            zvcam::TestVideoBackend::Options options;
            options.width = 640;
            options.height = 360;
            options.flatCompositor = true;
            return zvcam::makeTestVideoBackend (options);
        };
        seams.engine.threads = false;
        seams.cameraPermission = [permission] { return permission; };
        // Camera1, Camera2 and so on: a number is not used twice, so setups saved for one sheet
        // cannot turn up in the next.
        seams.cameraFolder = folder.getChildFile ("Camera" + juce::String (++made));
        seams.cameraFolder.createDirectory();
        LiveSettings settings;
        settings.onboarded = true;
        settings.camera = zvcam::TestVideoBackend::cameraName;
        // Has to be on disk before the context is made, because the settings reach it only through
        // this file in its camera folder.
        settings.write (settingsFile (seams.cameraFolder));
        return std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams));
    }

    ModernLookAndFeel& laf;
    juce::File folder;
    // Contexts made so far; it serves only to number their folders.
    int made = 0;
};

// The screen over the context, sized and given its camera picture.
struct Screen
{
    // The three callbacks are put in place before the first refresh(), which already needs the
    // picture. The view keeps working on the context, so the context must outlive the Screen;
    // callers get this by declaring the context first.
    Screen (LiveContext& live, juce::Point<int> size, juce::Image picture)
    {
        view = std::make_unique<MaskView> (live);
        view->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        // The view is put in no window here, so it has to be told that it is showing.
        view->showing = [] { return true; };
        view->cameraFrame = [picture] (int maxSide) {
            // The blocked camera sheet passes an empty picture, and the view then gets an empty
            // image too.
            if (! picture.isValid())
                return juce::Image();
            // Shrinks but does not enlarge: a maxSide of 640 gives 0.5 and a 640 x 360 picture,
            // one of 2000 gives 1. Measuring the width alone is enough because the drawn rooms are
            // wider than they are high.
            const float s = juce::jmin (1.0f, (float) maxSide / (float) picture.getWidth());
            return picture.rescaled (juce::roundToInt ((float) picture.getWidth() * s), juce::roundToInt ((float) picture.getHeight() * s));
        };
        view->setSize (size.x, size.y);
        refresh();
    }
    // Does by hand, at a known moment, the updates a sheet depends on, so the result does not hang
    // on when a timer fires. Call it after changing the scene or the view and before taking the
    // picture. The layout comes last, so it works from values already brought up to date.
    void refresh()
    {
        view->parts->canvas->timerCallback();
        view->refreshValues();
        view->checkReference();
        view->resized();
    }
    MaskView::Parts& parts() { return *view->parts; }
    std::unique_ptr<MaskView> view;
};

// Points are fractions of the picture, with y growing downwards. On the 1280 x 720 room the kept
// area starts at y = 158, just above the head at 170, and the hole takes x 192 to 1075 from y =
// 612 down to the lower edge. Shapes the scene had before are replaced.
void usualAreaAndHole (zvcam::Scene& scene)
{
    zvcam::MaskShape keep;
    keep.points = { { 0.05f, 1.0f }, { 0.05f, 0.42f }, { 0.35f, 0.22f }, { 0.65f, 0.22f }, { 0.95f, 0.42f }, { 0.95f, 1.0f } };
    zvcam::MaskShape hole;
    hole.subtract = true;
    hole.points = { { 0.15f, 0.85f }, { 0.84f, 0.85f }, { 0.84f, 1.0f }, { 0.15f, 1.0f } };
    scene.camera.mask.shapes = { keep, hole };
}

// Writes the cut-out's figures straight into the engine's statistics, so a sheet can show a state
// without a model running. state is cast to SegState unchecked, so it must be a real value: the
// sheets use 3 for running, 4 for too slow, 5 for stopped after an error and 6 for a computer that
// cannot run it.
void setPerson (LiveContext& live, int state)
{
    auto& impl = live.engine->internals();
    // Held to the end of the function, so code that takes the same lock sees either all of the new
    // figures or none.
    const std::lock_guard<zvcam::EngineLock> guard (impl.frameLock);
    impl.stats.person.state = (zvcam::SegState) state;
    impl.stats.person.tier = zvcam::SegTier::balanced;
    impl.stats.person.avgMs = 12.4f;
    impl.stats.person.masksPerSecond = 29.6f;
    impl.stats.person.note = "the model stopped answering";
    impl.stats.cameraName = zvcam::TestVideoBackend::cameraName;
    impl.stats.running = true;
}

using Shots = std::vector<std::pair<juce::String, juce::Image>>;

// Adds nine pictures for one size. Each block has a context of its own, so no scene or engine
// state leaks into the next, and declares the Screen after it, so the view is destroyed first.
void screenShots (Sheet& sheet, ModernLookAndFeel& laf, juce::Point<int> size, Shots& shots)
{
    const auto& p = laf.getPalette();
    const auto sizeText = " " + juce::String (size.x) + " x " + juce::String (size.y);

    {
        auto live = sheet.context();
        // Needed because a new scene starts with the AI cut-out, which would not fit a sheet of
        // drawn areas only.
        live->activeScene().camera.mask.personMode = zvcam::PersonMode::off;
        usualAreaAndHole (live->activeScene());
        Screen s (*live, size, room (false));
        // Both count from 0: shape 0 is the kept area, not the hole, and its point 2 is the upper
        // left corner at (0.35, 0.22).
        s.view->selectedShape = 0;
        s.view->selectedPoint = 2;
        // The reference is taken from the same unmoving picture that refresh() then compares it
        // with, which gives the steady camera of the caption.
        s.view->captureReference();
        s.refresh();
        shots.push_back ({ say ("Edit view: drawn areas only, the AI chips offered, the usual area and a hole, camera steady,",
                                "Chế độ sửa: chỉ vùng vẽ, có chip AI, vùng thường dùng và một lỗ, camera đứng yên,") + sizeText,
                           shotOf (*s.view, p) });

        // triggerClick only posts the click as a message. Without the pump after it the old view
        // would still be on when the picture is taken.
        s.parts().rail->buttons[1]->triggerClick();
        pump (40);
        s.refresh();
        shots.push_back ({ say ("Composite view,", "Chế độ ghép hình,") + sizeText, shotOf (*s.view, p) });
        s.parts().rail->buttons[2]->triggerClick();
        pump (40);
        s.refresh();
        shots.push_back ({ say ("Mask view,", "Chế độ mặt nạ,") + sizeText, shotOf (*s.view, p) });
        s.parts().rail->buttons[3]->triggerClick();
        pump (40);
        // Two steps of 1.5 give 1.5 x 1.5 = 2.25, the 225 % of the caption.
        s.parts().canvas->zoomBy (1.5f);
        s.parts().canvas->zoomBy (1.5f);
        s.refresh();
        shots.push_back ({ say ("Split view zoomed to 225 %,", "Chế độ chia đôi phóng 225 %,") + sizeText, shotOf (*s.view, p) });
    }
    {
        auto live = sheet.context();
        auto& scene = live->activeScene();
        scene.camera.chroma.enabled = true;
        scene.camera.chroma.keyColour = { 20, 178, 70 };
        Screen s (*live, size, room (true));
        s.view->pickingColour = true;
        s.refresh();
        // Comes after refresh(), as getY() is right only once the column is laid out. The 20
        // pixels leave a little room above the section.
        s.parts().column->viewport.setViewPosition (0, s.parts().greenSection->getY() - 20);
        shots.push_back ({ say ("Green screen: the picked key colour, picking again,", "Phông xanh: màu khóa đã lấy, đang lấy lại,") + sizeText,
                           shotOf (*s.view, p) });
    }
    {
        auto live = sheet.context();
        // Forced on, so the sheet looks the same whatever the computer that draws it can do.
        live->engine->internals().caps.personSegmentation = true;
        live->activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
        setPerson (*live, 3);
        Screen s (*live, size, room (false));
        shots.push_back ({ say ("The AI cut-out picked: its chip on, the AI's figures,", "Đã chọn tách nền AI: chip bật, số liệu của AI,") + sizeText,
                           shotOf (*s.view, p) });
    }
    {
        auto live = sheet.context();
        auto& scene = live->activeScene();
        live->engine->internals().caps.personSegmentation = false;
        scene.camera.mask.personMode = zvcam::PersonMode::ai;
        setPerson (*live, 6);
        Screen s (*live, size, room (false));
        shots.push_back ({ say ("A shared scene asking for the AI on a computer without it: its chip kept but disabled, the cut-out note,",
                                "Cảnh chia sẻ muốn dùng AI trên máy không có AI: giữ chip nhưng tắt, ghi chú tách nền,") + sizeText,
                           shotOf (*s.view, p) });
    }
    {
        // The first scene as a new user gets it, on a computer where the cut-out cannot run.
        auto live = sheet.context();
        // personMode is left alone on purpose here: the sheet is about what a new scene brings by
        // itself.
        live->engine->internals().caps.personSegmentation = false;
        setPerson (*live, 6);
        Screen s (*live, size, room (false));
        shots.push_back ({ say ("A new user's first scene (AI) on a computer without the cut-out: the chip kept but disabled, the drawn areas used,",
                                "Cảnh đầu tiên của người mới (AI) trên máy không tách nền được: giữ chip nhưng tắt, dùng vùng vẽ,") + sizeText,
                           shotOf (*s.view, p) });
    }
    {
        auto live = sheet.context (1);
        // The refused permission and the empty picture belong together; with a room drawn, the
        // sheet would show a picture from a blocked camera.
        Screen s (*live, size, {});
        shots.push_back ({ say ("No camera picture: the camera is blocked,", "Không có hình camera: camera bị chặn,") + sizeText,
                           shotOf (*s.view, p) });
    }
}

// The right column at its full height in the states its notes and rows change in.
void columnShots (Sheet& sheet, ModernLookAndFeel& laf, Shots& shots)
{
    const auto& p = laf.getPalette();
    struct State
    {
        const char *en, *vi;
        int person;            // -1: drawn areas only
        bool aiAvailable;
        bool setups;
    };
    const State states[] = {
        { "Column: drawn areas only, two setups, a match offered", "Cột: chỉ vùng vẽ, hai thiết lập, có đề xuất khớp", -1, false, true },
        { "Column: the AI on (where it runs)", "Cột: AI đang chạy (nơi có AI)", 3, true, false },
        { "Column: the AI too slow, Try again", "Cột: AI quá chậm, Thử lại", 4, true, false },
        { "Column: the AI stopped after an error", "Cột: AI dừng sau lỗi", 5, true, false },
    };
    for (const auto& state : states)
    {
        auto live = sheet.context();
        auto& scene = live->activeScene();
        live->engine->internals().caps.personSegmentation = state.aiAvailable;
        // The -1 of the first state must not reach setPerson, which would cast it to a SegState.
        if (state.person >= 0)
        {
            scene.camera.mask.personMode = zvcam::PersonMode::aiDrawn;
            setPerson (*live, state.person);
        }
        else
            usualAreaAndHole (scene);
        if (state.setups)
        {
            for (const auto* name : { "Desk, morning light", "Sofa corner" })
            {
                // Saved to the context's folder first and read back by reloadSetups(), which fills
                // live->setups; the two indexes used below rely on both having been saved.
                auto setup = zvcam::setups::fromScene (scene, name);
                zvcam::setups::save (setup, live->cameraFolder());
            }
            live->reloadSetups();
            // The match comes from these photos: setup 0 has the room just as the camera shows it,
            // while setup 1, the one in use, has it shifted by 400, so the other setup fits
            // better. 128 x 72 is a tenth of the drawn size, so the shape is kept.
            live->referencePhotos[live->setups[0].id] = room (false).rescaled (128, 72);
            live->referencePhotos[live->setups[1].id] = room (false, 400).rescaled (128, 72);
            scene.camera.setup = live->setups[1].id;
        }
        Screen s (*live, { 1240, 820 }, room (false));
        auto& column = *s.parts().column;
        const int w = column.getWidth();
        // The width stays as laid out in the 1240 x 820 screen, because the height needed depends
        // on it; only the height grows, until nothing has to be scrolled.
        column.setSize (w, column.stack.heightAt (w) + 24);
        column.resized();
        shots.push_back ({ say (state.en, state.vi), shotOf (column, p) });
    }
}
}

namespace gallery
{
void renderLiveMaskSheets (const juce::File& outputFolder)
{
    std::unique_ptr<Sheet> sheet;
    // The title is split before "ch" because a hex escape takes in every hex digit that follows,
    // and c is one.
    livesheets::renderInLanguagesAndThemes (outputFolder, "livemask", "Mask screen", "M\xc3\xa0n T\xc3\xa1""ch n\xe1\xbb\x81n",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                if (sheet == nullptr)
                                                    sheet = std::make_unique<Sheet> (laf);
                                                Shots shots;
                                                // Two sizes of nine pictures and four columns make
                                                // 22 pictures for each language and theme.
                                                for (auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
                                                    screenShots (*sheet, laf, size, shots);
                                                columnShots (*sheet, laf, shots);
                                                return shots;
                                            });
    // Deletes the temporary folder now that the last pass is done.
    sheet.reset();
    vietnamese = false;
}
}
