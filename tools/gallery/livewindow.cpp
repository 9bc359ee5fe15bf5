// Sheets of the detached Livestream window and the first-time checklist: the window with
// the page at 1240 x 820 and 760 x 600 (the show-main button hovered on the first, the
// dock button on the second, the checklist over the page), every step of the checklist in
// each of its states side by side, and the two set-up help dialogs (camera access, the
// camera module's command) over the page. English and Vietnamese, light and dark:
// "livewindow_<language>_<theme key>.png".
//
// The page runs over a context of its own on the test back end's synthetic camera; the
// states are put into the engine's statistics and the context as the engine and the
// installer would leave them.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/TestVideoBackend.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LivePlatform.h"
#include "live/LiveViews.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"

namespace
{
using namespace zvlive;
// Language of the captions, read by say() at the moment a caption is built. The render callback
// sets it before it takes the shots, and the end of the run puts it back to false.
bool vietnamese = false;

// fromUTF8 is needed because the Vietnamese literals hold bytes outside ASCII, which
// juce::String's plain constructor does not decode.
juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

// The installer sees no camera module and no helper: the set-up help names the package.
struct NoModule final : zvcam::VirtualCameraInstaller::System
{
    juce::File helperProgram() override { return {}; }
    juce::String carriedBuild() override { return "1"; }
    // One ordinary camera as node 0, so the list of devices is not empty while module() and
    // helperBuild() still report nothing.
    std::vector<Node> videoNodes() override { return { { 0, "Integrated Camera" } }; }
    Module module() override { return {}; }
    bool readerHolds (int) override { return false; }
    std::optional<juce::String> helperBuild() override { return std::nullopt; }
    bool askHelperToQuit() override { return false; }
    juce::File autostartFile() override { return {}; }
    bool launch (const juce::StringArray&) override { return false; }
    // The callback is dropped, so work put off through this call does not run while the dialogs
    // are painted.
    void after (int, std::function<void()>) override {}
};

// What the contexts of a run share: the look and feel, a scratch folder and the camera permission
// they are told. It must outlive the contexts it makes, since their permission callback points
// back to it.
struct Sheet
{
    explicit Sheet (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
    {
        // createTempFile picks an unused name and creates nothing, so the folder has to be made in
        // a second step.
        folder = juce::File::createTempFile ("zorva-livewindow");
        folder.createDirectory();
    }
    ~Sheet() { folder.deleteRecursively(); }

    // Builds a context whose start state comes from a settings file. The file is written to the
    // context's folder before the constructor runs, so it is already there when the context
    // starts.
    std::unique_ptr<LiveContext> context (bool onboarded)
    {
        auto seams = gallery::livesheets::seams ({});
        seams.engine.threads = false;
        // Reads the member at the time of the call, not a copy, so a state that changes permission
        // after the context was built still takes effect.
        seams.cameraPermission = [this] { return permission; };
        // A new folder for every context: Camera1, Camera2 and so on. One full set of shots uses
        // 21 (2 windows, 17 checklist cards, 2 dialogs), so the next set starts at Camera22 and
        // finds no settings left by an earlier one.
        seams.cameraFolder = folder.getChildFile ("Camera" + juce::String (++made));
        seams.cameraFolder.createDirectory();
        LiveSettings settings;
        settings.onboarded = onboarded;
        settings.basicDeclined = true;
        settings.write (settingsFile (seams.cameraFolder));
        return std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams));
    }

    ModernLookAndFeel& laf;
    juce::File folder;
    // permission is the answer given to the contexts: the checklist uses 2 for not asked and 1 for
    // refused, and goes back to 0 for the other cards. made numbers the folders.
    int permission = 0, made = 0;
};

// The window with a page inside, laid out as open() lays it out, off the desktop.
struct WindowWithPage
{
    WindowWithPage (Sheet& sheet, juce::Point<int> size, bool onboarded) : window (sheet.laf)
    {
        // The page takes over the context, so both live as long as this struct.
        page = std::make_unique<LivePage> (sheet.laf, sheet.context (onboarded));
        // An empty handler, so messages the page raises while the picture is prepared go nowhere.
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        pump (300);
        // The window gets a plain pointer. The page stays owned here, which is why the destructor
        // has to clear it.
        window.page = page.get();
        window.addAndMakeVisible (*page);
        // addAndMakeVisible puts the page above the children already there, so the resizer has to
        // be brought back to the top or the page would cover it.
        window.resizer.toFront (false);
        window.subtitle = page->cameraPill().text;
        window.setSize (size.x, size.y);
        // setSize leaves the layout alone when the size has not changed. The direct call lays the
        // page out in that case too.
        window.resized();
        page->context->setPageVisible (true);
        pump (200);
    }
    // Members are destroyed in reverse order, so the page goes before the window. Taking it out
    // here first leaves the window without a pointer to a deleted page.
    ~WindowWithPage()
    {
        window.removeChildComponent (page.get());
        window.page = nullptr;
    }

    LiveWindow window;
    std::unique_ptr<LivePage> page;
};

std::vector<std::pair<juce::String, juce::Image>> windowShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (const auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
    {
        const bool large = size.x > 1000;
        // The large window gets a context that is not onboarded, which brings up the checklist;
        // the small one is onboarded and shows the plain page.
        WindowWithPage w (sheet, size, ! large);
        w.window.hover = large ? 0 : 1;
        shots.push_back ({ (large ? say ("Window with the checklist, show-main button hovered, ", "Cửa sổ với danh sách, di chuột trên nút hiện cửa sổ chính, ")
                                  : say ("Window, dock button hovered, ", "Cửa sổ, di chuột trên nút gắn lại, "))
                               + juce::String (size.x) + " x " + juce::String (size.y),
                           shotOf (w.window, laf.getPalette()) });
    }
    return shots;
}

// Cards side by side, 20 px apart and aligned at the top.
juce::Image row (const std::vector<juce::Image>& cards, const StudioThemePalette& p)
{
    // Starts with the left margin, and each card adds its width plus 20. Two images 360 px wide
    // give 20 + 380 + 380 = 780. With no cards the result is an empty strip of 20 x 40.
    int w = 20, h = 0;
    for (const auto& c : cards)
    {
        w += c.getWidth() + 20;
        h = juce::jmax (h, c.getHeight());
    }
    juce::Image image (juce::Image::ARGB, w, h + 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.windowBgTop);
    int x = 20;
    for (const auto& c : cards)
    {
        g.drawImageAt (c, x, 20);
        x += c.getWidth() + 20;
    }
    return image;
}

// One card of a checklist row: its name in both languages and the change that brings a new context
// into that state.
struct StepState
{
    const char* en;
    const char* vi;
    std::function<void (Sheet&, LiveContext&)> set;
};

std::vector<std::pair<juce::String, juce::Image>> checklistShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    using State = zvcam::VirtualCameraState;
    // The written return type matters: without the reference the lambda would return a copy, and
    // the states below would change that copy instead of the engine's statistics.
    auto stats = [] (LiveContext& c) -> zvcam::EngineStats& { return c.engine->internals().stats; };
    // The outer position is the step number given to the card, the inner lists are the cards from
    // left to right. Moving an outer list therefore changes which step its states are shown on.
    const std::vector<std::vector<StepState>> steps {
        { { "not asked", "chưa hỏi", [] (Sheet& s, LiveContext&) { s.permission = 2; } },
          { "refused", "bị từ chối", [] (Sheet& s, LiveContext&) { s.permission = 1; } },
          { "no picture", "chưa có hình", [] (Sheet&, LiveContext&) {} },
          { "picture", "có hình", [stats] (Sheet&, LiveContext& c) { stats (c).cameraName = "HD Pro Webcam C920"; } } },
        { { "no scene", "chưa chọn cảnh", [] (Sheet&, LiveContext&) {} },
          { "scene chosen", "đã chọn cảnh", [] (Sheet&, LiveContext& c) {
                c.settings.sceneChosen = true;
                c.activeScene().background.assetId = "file:/videos/Beach walk.mp4";
            } } },
        { { "AI asked, none here", "muốn dùng AI, máy không có", [] (Sheet&, LiveContext& c) {
                // The AI mode is chosen while the engine's capabilities say it cannot run. The
                // last state of this step turns the same capability on.
                c.engine->internals().caps.personSegmentation = false;
                c.activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
            } },
          { "drawn areas", "vùng vẽ", [] (Sheet&, LiveContext&) {} },
          { "done", "xong", [] (Sheet&, LiveContext& c) { c.settings.maskDone = true; } },
          { "AI running", "AI đang chạy", [stats] (Sheet&, LiveContext& c) {
                c.engine->internals().caps.personSegmentation = true;
                c.activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
                stats (c).person.state = zvcam::SegState::running;
            } } },
        { { "off", "tắt", [] (Sheet&, LiveContext&) {} },
          { "connecting", "đang kết nối", [] (Sheet&, LiveContext& c) { c.settings.virtualCamera = true; } },
          { "camera module missing", "thiếu mô-đun camera", [] (Sheet&, LiveContext& c) { c.cameraState = (int) State::needsApproval; } },
          { "restart needed", "cần khởi động lại", [] (Sheet&, LiveContext& c) { c.cameraState = (int) State::restartComputer; } },
          { "not installed (injected)", "chưa cài (giả lập)", [] (Sheet&, LiveContext& c) { c.cameraState = (int) State::notInApplications; } },
          { "on air", "đang phát", [stats] (Sheet&, LiveContext& c) {
                // The same switch as in the connecting state. The two differ in the statistics:
                // here the engine runs and its sink is connected.
                c.settings.virtualCamera = true;
                stats (c).running = stats (c).sinkConnected = true;
            } },
          { "output window", "cửa sổ đầu ra", [] (Sheet&, LiveContext& c) { c.settings.captureWindow = true; } } },
    };

    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (int n = 0; n < (int) steps.size(); ++n)
    {
        std::vector<juce::Image> cards;
        juce::StringArray names;
        for (const auto& state : steps[(size_t) n])
        {
            // The Sheet is shared by the cards, so a permission set by one state would stay.
            // Without this line the cards after "refused" would be painted with 1 as well.
            sheet.permission = 0;
            // A new context per card, so that settings and statistics set for one state do not
            // reach the next.
            auto context = sheet.context (false);
            state.set (sheet, *context);
            LiveOnboarding card (*context);
            card.step = n;
            // Comes after the state and the step are set and before neededHeight(), so the height
            // is asked of a card that has taken both in.
            card.refresh();
            card.setSize (360, card.neededHeight());
            cards.push_back (shotOf (card, laf.getPalette()));
            names.add (say (state.en, state.vi));
        }
        shots.push_back ({ say ("Checklist step ", "Danh sách, bước ") + juce::String (n + 1) + ": " + names.joinIntoString (", "),
                           row (cards, laf.getPalette()) });
    }
    return shots;
}

std::vector<std::pair<juce::String, juce::Image>> helpShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // Put in place before the first page is built and left until both dialogs are painted, so the
    // help text does not depend on the computer that runs the gallery.
    zvcam::VirtualCameraInstaller::setSystemForTests (std::make_shared<NoModule>());
    for (int kind = 0; kind < 2; ++kind)
    {
        // A new window and page for each kind, so the second picture does not start from a page
        // that already shows the first dialog.
        WindowWithPage w (sheet, { 1240, 820 }, true);
        if (kind == 0)
            zvlive::platform::openCameraPrivacySettings();
        else
            zvlive::platform::openVirtualCameraSettings();
        pump (400);   // the dialog's fade
        shots.push_back ({ kind == 0 ? say ("Camera access help over the page", "Hướng dẫn cho phép camera trên trang")
                                     : say ("Zorva Camera set-up help: the package and the module command", "Hướng dẫn cài Zorva Camera: gói và lệnh nạp mô-đun"),
                           shotOf (w.window, laf.getPalette()) });
    }
    // The replacement is set for the whole program, not for one page, so it has to be taken out
    // before other sheets are rendered.
    zvcam::VirtualCameraInstaller::setSystemForTests (nullptr);
    return shots;
}
}

namespace gallery
{
void renderLiveWindowSheets (const juce::File& outputFolder)
{
    // Made inside the callback because a look and feel is first available there. Later calls reuse
    // it, so the folder is deleted once, after the last sheet.
    std::unique_ptr<Sheet> sheet;
    livesheets::renderInLanguagesAndThemes (outputFolder, "livewindow", "Livestream window and checklist", "Cửa sổ Livestream và danh sách lần đầu",
                                            [&sheet] (ModernLookAndFeel& laf, bool vi) {
                                                // Has to come before the shots, because say() reads
                                                // the flag while they are taken.
                                                vietnamese = vi;
                                                if (sheet == nullptr)
                                                    sheet = std::make_unique<Sheet> (laf);
                                                // The order here is the order on the sheet: 2
                                                // windows, 4 checklist rows, then 2 dialogs, so 8
                                                // pictures for each language and theme.
                                                auto shots = windowShots (*sheet, laf);
                                                for (auto& s : checklistShots (*sheet, laf))
                                                    shots.push_back (std::move (s));
                                                for (auto& s : helpShots (*sheet, laf))
                                                    shots.push_back (std::move (s));
                                                return shots;
                                            });
    vietnamese = false;
}
}
