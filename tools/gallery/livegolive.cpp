// Sheets of the Go live screen: the Livestream page on it at the main window's two sizes
// (1240 x 820 and 760 x 600) with the synthetic camera running; the virtual camera's card
// in each installer state 0 to 8 with the switch on (and off where it reads differently)
// and with the camera refused; the warnings (slow camera, the graphics messages with the
// full-quality button); the sync card's advice and clap lines; the meters calm and
// warning; and the three live apps' guides. English and Vietnamese, light and dark:
// "livegolive_<language>_<theme key>.png" (the page) and
// "livegolive_states_<language>_<theme key>.png" (the states).
//
// The page runs over a context of its own on the test back end's synthetic camera; the
// states are painted over an engine without threads, whose figures the sheet sets.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/SharedSettings.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LivePreview.h"
#include "live/LiveViews.h"
#include "live/views/OutputView.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using namespace zvlive;
// Language of the sheet being painted. The wrapper in renderLiveGoLiveSheets sets it before a
// Sheet exists, and say() reads it at each call, so text built earlier keeps the language it was
// built in.
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A host with nothing behind it but a meter. Callers get the meter through the const
// audioHealth(), while the sheet fills the public member directly, so both must stay the same
// object.
struct SheetHost final : LiveHost
{
    zvcam::AudioLatencySource* audioLink() override { return nullptr; }
    NotificationCenter* notifications() override { return nullptr; }
    juce::String apiBase() const override { return {}; }
    const AudioHealthMeter* audioHealth() const override { return &meter; }
    AudioHealthMeter meter;
};

using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

// Owns the temporary folder under which the contexts of one run keep their camera folders. A
// context must be gone before its Sheet, whose destructor deletes that folder; the shot functions
// ensure this by keeping contexts in their own scope.
struct Sheet
{
    explicit Sheet (ModernLookAndFeel& lookAndFeel) : laf (lookAndFeel)
    {
        folder = juce::File::createTempFile ("zorva-livegolive");
        folder.createDirectory();
    }
    ~Sheet() { folder.deleteRecursively(); }

    // Builds a context with its settings already on disk. threads chooses between a camera that
    // really runs (the page) and an engine whose figures stay as the sheet writes them (the
    // states). permission is the answer the camera permission seam gives: 0 by default, 1 for the
    // refused case.
    std::unique_ptr<LiveContext> context (bool threads, int permission = 0)
    {
        // Counting up gives Camera1, Camera2 and so on, so that no context finds the settings of
        // an earlier one.
        auto seams = gallery::livesheets::seams (folder.getChildFile ("Camera" + juce::String (++made)));
        seams.engine.threads = threads;
        seams.cameraPermission = [permission] { return permission; };
        seams.cameraFolder.createDirectory();
        LiveSettings settings;
        settings.onboarded = true;
        settings.camera = zvcam::TestVideoBackend::cameraName;
        // The file must be written before the context is built over the same folder, and the
        // folder made before the file; seams is moved away in the next statement and cannot be
        // used after that.
        settings.write (settingsFile (seams.cameraFolder));
        return std::make_unique<LiveContext> (std::make_unique<SheetHost>(), laf, std::move (seams));
    }

    ModernLookAndFeel& laf;
    juce::File folder;
    int made = 0;
};

// Figures of a picture that runs well: the camera delivers, the sink is connected.
zvcam::EngineStats calmFigures()
{
    // The delays are chosen to agree: the picture's 95 ms plus a hold of 0 and the sound's 48 ms
    // plus a hold of 47 both come to 95 ms. The residual is set by hand, not worked out from them,
    // so change these together.
    zvcam::EngineStats s;
    s.running = true;
    s.sinkConnected = true;
    s.outputFps = 30.0f;
    s.gpuMs = 4.2f;
    s.cameraLatencyMs = 62.0f;
    s.cameraName = "Zorva Test Camera";
    s.cameraFormatFps = 30.0f;
    s.pictureMs = 95.0f;
    s.soundMs = 48.0f;
    s.pictureHoldMs = 0.0f;
    s.soundHoldMs = 47.0f;
    s.avAutomatic = true;
    s.residualMs = 1.0f;
    s.person.state = zvcam::SegState::unavailable;
    return s;
}

void fillAudio (AudioHealthMeter& meter, float load, bool overload)
{
    // Records two seconds of load ending just before now: 400 entries 5 ms apart, the first at now
    // - 2.0 and the last at now - 2.0 + 399 x 0.005 = now - 0.005, so none lies in the future.
    const double now = AudioHealthMeter::clockSeconds();
    for (int i = 0; i < 400; ++i)
        meter.record (now - 2.0 + i * 0.005, load, 0.005);
    meter.overloadsWatched = true;
    if (overload)
        meter.overloadsTotal = 3;
}

// Builds a whole page for each size and lets the message loop run between the steps, since the
// synthetic camera needs real time to deliver a picture.
std::vector<std::pair<juce::String, juce::Image>> pageShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
    {
        auto page = std::make_unique<LivePage> (laf, sheet.context (true));
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        page->inApplications = [] { return true; };
        page->setSize (size.x, size.y);
        pump (300);
        page->checklist->setVisible (false);
        page->showScreen (Screen::goLive);
        page->context->setPageVisible (true);
        page->context->settings.captureWindow = false;
        page->context->settingsEdited();
        // The context holds its host by the base type, so the cast gets back the SheetHost whose
        // meter can be written.
        if (auto* host = dynamic_cast<SheetHost*> (page->context->host.get()))
            fillAudio (host->meter, 18.0f, false);
        pump (2500);
        if (auto* view = dynamic_cast<OutputView*> (page->screens[Screen::goLive].get()))
            view->refreshStats();
        pump (200);
        shots.push_back ({ say ("Go live with the synthetic camera running, virtual camera not installed, ",
                                "Phát trực tiếp với camera tổng hợp đang chạy, camera ảo chưa cài, ")
                               + juce::String (size.x) + " x " + juce::String (size.y),
                           shotOf (*page, p) });
        // The page is told that it is hidden, then destroyed, and the loop runs on for a moment,
        // so that pending messages are dealt with before the next size builds a page on another
        // context.
        page->context->setPageVisible (false);
        page.reset();
        pump (50);
    }
    return shots;
}

// Runs one view through its states by writing the context's fields and the engine's figures, then
// calling refresh(). The cases share that state, so each section sets what it depends on before it
// paints.
std::vector<std::pair<juce::String, juce::Image>> stateShots (Sheet& sheet, ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    auto live = sheet.context (false);
    pump (100);
    // A reference into the engine: whatever is assigned here is what the view finds at its next
    // refresh().
    auto& stats = live->engine->internals().stats;
    OutputView view (*live);
    // 776 is the window's 820 less 44, the same 44 by which the 760 x 556 screen below is shorter
    // than its 600 page.
    view.setSize (1240, 776);
    auto& parts = *view.parts;
    // The card is taken by position, as the first row of the left column; a change in the order of
    // the rows there would shoot another one.
    auto* cameraCard = parts.left.stack.rows[0].get();

    struct CardCase
    {
        int state;
        bool on, airing;
        const char *en, *vi;
    };
    const CardCase cards[] {
        { 0, true, false, "state 0 (not reported yet), switch on", "trạng thái 0 (chưa báo), bật" },
        { 1, false, false, "state 1 (not installed), switch off", "trạng thái 1 (chưa cài), tắt" },
        { 1, true, false, "state 1, switch on: installing", "trạng thái 1, bật: đang cài" },
        { 2, true, false, "state 2 (waiting for the module), switch on", "trạng thái 2 (chờ nạp mô-đun), bật" },
        { 3, false, false, "state 3 (running), switch off", "trạng thái 3 (đang chạy), tắt" },
        { 3, true, false, "state 3, switch on, not connected yet", "trạng thái 3, bật, chưa kết nối" },
        { 3, true, true, "state 3, switch on, on air", "trạng thái 3, bật, đang phát" },
        { 4, true, false, "state 4 (kept for tests; never on Linux)", "trạng thái 4 (giữ cho kiểm thử; không có trên Linux)" },
        { 5, true, false, "state 5 (restart needed)", "trạng thái 5 (cần khởi động lại)" },
        { 6, true, false, "state 6 (installation failed)", "trạng thái 6 (cài lỗi)" },
        { 7, false, false, "state 7 (update waiting), switch off", "trạng thái 7 (chờ cập nhật), tắt" },
        { 7, true, true, "state 7, switch on", "trạng thái 7, bật" },
        { 8, true, false, "state 8 (updated, reopen)", "trạng thái 8 (đã cập nhật, mở lại)" },
    };
    for (const auto& c : cards)
    {
        live->cameraState = c.state;
        live->settings.virtualCamera = c.on;
        // Cleared first, so that nothing from the case before stays; airing then sets both flags,
        // as being on air takes a running engine and a connected sink.
        stats = {};
        stats.running = c.airing;
        stats.sinkConnected = c.airing;
        view.refresh();
        shots.push_back ({ say ("Virtual camera card, ", "Thẻ camera ảo, ") + say (c.en, c.vi), shotOf (*cameraCard, p) });
    }

    {
        // The permission is fixed when a context is built, so the refusal needs a second one.
        // blocked is declared after it and so is destroyed first, while the context it refers to
        // still exists.
        auto refused = sheet.context (false, 1);
        pump (100);
        OutputView blocked (*refused);
        blocked.setSize (1240, 776);
        refused->cameraState = 3;
        refused->settings.virtualCamera = false;
        blocked.refresh();
        shots.push_back ({ say ("Camera refused: the card offers the help, the input says only the background runs",
                                "Camera bị từ chối: thẻ đưa ra trợ giúp, đầu vào báo chỉ có nền chạy"),
                           shotOf (blocked.parts->left, p) });
    }

    // The card cases ended on state 8; the warnings and the middle column are painted with the
    // virtual camera running and switched on.
    live->cameraState = 3;
    live->settings.virtualCamera = true;
    struct Warning
    {
        const char *en, *vi;
        std::function<void (zvcam::EngineStats&)> set;
    };
    const Warning warnings[] {
        { "slow camera and the crash guard with its button", "camera chậm và chế độ an toàn đồ họa với nút của nó",
          [] (zvcam::EngineStats& s) {
              s.cameraSlow = true;
              s.cameraSlowFps = 14.0f;
              s.gpuSafe = true;
          } },
        { "the graphics card not answering", "card đồ họa không phản hồi",
          [] (zvcam::EngineStats& s) {
              s.stalled = true;
              s.stalledMs = 2400.0f;
          } },
        { "the graphics card was reset", "card đồ họa đã khởi động lại", [] (zvcam::EngineStats& s) { s.gpuLost = true; } },
    };
    for (const auto& w : warnings)
    {
        // Each warning starts from the calm figures, so a flag such as gpuSafe from one case does
        // not show in the next.
        stats = calmFigures();
        w.set (stats);
        view.refresh();
        shots.push_back ({ say ("Left column, ", "Cột trái, ") + say (w.en, w.vi), shotOf (parts.left, p) });
    }

    struct Middle
    {
        const char *en, *vi;
        std::function<void (zvcam::EngineStats&, zvcam::ClapCheck&)> set;
    };
    // Each case changes calm figures and an empty clap check. By the captions, the check's first
    // number is 1 while listening, 2 when done and 3 when failed; the failed one also carries a
    // message.
    const Middle middles[] {
        { "picture stopped: dashes", "hình dừng: gạch ngang", [] (zvcam::EngineStats& s, zvcam::ClapCheck&) { s = {}; } },
        { "in sync, clap check done, meters calm (AI not available)", "đã khớp, kiểm tra vỗ tay xong, đồng hồ ổn (AI không có)",
          [] (zvcam::EngineStats&, zvcam::ClapCheck& c) { c = { 2, 5, 12.0f, 4.0f, {} }; } },
        { "left over to enter, clap check failed, meters warning", "còn lệch cần nhập, vỗ tay lỗi, đồng hồ cảnh báo",
          [] (zvcam::EngineStats& s, zvcam::ClapCheck& c) {
              s.residualMs = 23.0f;
              s.outputFps = 22.0f;
              s.gpuMs = 14.5f;
              s.cameraLatencyMs = 150.0f;
              s.cameraDropped = 4;
              s.person.state = zvcam::SegState::tooSlow;
              c = { 3, 0, 0.0f, 0.0f, TRANS ("no camera picture") };
          } },
        { "alignment off, listening for claps", "tắt căn khớp, đang nghe vỗ tay",
          [] (zvcam::EngineStats& s, zvcam::ClapCheck& c) {
              s.avAutomatic = false;
              s.offsetMs = -42.0f;
              c = { 1, 0, 0.0f, 0.0f, {} };
          } },
    };
    auto* host = dynamic_cast<SheetHost*> (live->host.get());
    for (const auto& m : middles)
    {
        stats = calmFigures();
        zvcam::ClapCheck clap;
        m.set (stats, clap);
        live->engine->internals().clapCheck = clap;
        // The load is chosen by the English label in both languages, since only m.en holds the
        // word: the third case gets 82, the others 21. Rewording that label changes the meters.
        if (host != nullptr)
            fillAudio (host->meter, juce::String (m.en).contains ("warning") ? 82.0f : 21.0f, juce::String (m.en).contains ("warning"));
        view.refresh();
        shots.push_back ({ say ("Middle column, ", "Cột giữa, ") + say (m.en, m.vi), shotOf (parts.middle, p) });
    }

    sharedsettings::setValue (guides::baseSettingKey, "https://zorva.example");
    {
        OutputView withSite (*live);
        withSite.setSize (1240, 776);
        for (int app = 0; app < 3; ++app)
        {
            withSite.showGuide (app);
            shots.push_back ({ say ("Right column, guide of ", "Cột phải, hướng dẫn cho ") + withSite.parts->appPicker.items[(size_t) app].text,
                               shotOf (withSite.parts->right, p) });
        }
    }
    sharedsettings::setValue (guides::baseSettingKey, juce::String());
    view.showGuide (0);
    shots.push_back ({ say ("Right column without the maker's web site: no guide button", "Cột phải khi chưa có trang web: không có nút hướng dẫn"),
                       shotOf (parts.right, p) });

    view.setSize (760, 556);
    stats = calmFigures();
    view.refresh();
    shots.push_back ({ say ("The screen alone at 760 x 556 (the page's screen area at 760 x 600)",
                            "Riêng màn hình ở 760 x 556 (vùng màn của trang ở 760 x 600)"),
                       shotOf (view, p) });
    return shots;
}
}

namespace gallery
{
void renderLiveGoLiveSheets (const juce::File& outputFolder)
{
    ScratchSettings scratch;   // the guide sheets set the maker's web site
    // Wraps either shot function for renderInLanguagesAndThemes: it sets the language first,
    // because say() is used while the shots are made, and gives every run its own Sheet, whose
    // folder is deleted once the images are returned.
    const auto shots = [] (auto make) {
        return [make] (ModernLookAndFeel& laf, bool inVietnamese) {
            vietnamese = inVietnamese;
            Sheet sheet (laf);
            return make (sheet, laf);
        };
    };
    livesheets::renderInLanguagesAndThemes (outputFolder, "livegolive", "Go live", "Phát trực tiếp", shots (pageShots));
    livesheets::renderInLanguagesAndThemes (outputFolder, "livegolive_states", "Go live: states", "Phát trực tiếp: các trạng thái",
                                            shots (stateShots));
    vietnamese = false;
}
}
