// Sheets of the Livestream page's Stage screen at the main window's two sizes (1240 x 820
// and 760 x 600): a standard scene with the presets to pick, the stage on with the LED
// corner handles, gifts fired (one lit, the log with a guest and a warning, the lighter
// stage note). English and Vietnamese, light and dark: "livestage_<language>_<theme key>.png".
//
// The page runs over a context of its own: the test back end's synthetic camera in a
// camera folder in a temporary place, its engine running so the preview has frames.
#include "LiveSheetKit.h"
#include "SheetKit.h"
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LiveViews.h"
#include "live/views/StageParts.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"

namespace
{
using namespace zvlive;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;
bool vietnamese = false;

juce::String say (const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A studio past its first-time steps, whose virtual camera runs.
std::unique_ptr<LiveContext> context (ModernLookAndFeel& laf, const juce::File& folder)
{
    auto seams = gallery::livesheets::seams (folder);
    seams.queryVirtualCamera = [] (std::function<void (zvcam::VirtualCameraState)> report) { report (zvcam::VirtualCameraState::running); };
    folder.deleteRecursively();
    folder.createDirectory();
    LiveSettings settings;
    settings.onboarded = settings.sceneChosen = settings.maskDone = true;
    settings.camera = zvcam::TestVideoBackend::cameraName;
    settings.write (settingsFile (folder));
    return std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams));
}

std::vector<std::pair<juce::String, juce::Image>> stageShots (ModernLookAndFeel& laf, const juce::File& folder)
{
    const auto& p = laf.getPalette();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    for (auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
    {
        const auto sizeText = ", " + juce::String (size.x) + " x " + juce::String (size.y);
        auto page = std::make_unique<LivePage> (laf, context (laf, folder));
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        page->setSize (size.x, size.y);
        pump (300);
        if (page->checklist != nullptr)
            page->checklist->setVisible (false);
        page->showScreen (Screen::stage);
        auto& live = *page->context;
        live.setPageVisible (true);
        pump (600);
        auto* view = dynamic_cast<StageView*> (page->screens[Screen::stage].get());
        if (view == nullptr)
            return shots;
        auto& parts = *view->parts;

        shots.push_back ({ say ("A standard scene: the presets to pick, the camera controls wait", "Cảnh thường: các mẫu để chọn, điều khiển máy quay chờ") + sizeText,
                           shotOf (*page, p) });

        parts.presets->onPick (0);
        pump (300);
        parts.corners.setToggleState (true, juce::dontSendNotification);
        parts.corners.onClick();
        pump (700);
        shots.push_back ({ say ("Stage on: LED stage, the LED corners being adjusted", "Bật sân khấu: sân khấu LED, đang chỉnh góc màn LED") + sizeText,
                           shotOf (*page, p) });
        parts.corners.setToggleState (false, juce::dontSendNotification);
        parts.corners.onClick();

        parts.sender->setText ("Lan");
        view->fireGift (2);
        parts.sender->setText ("Minh");
        view->fireGift (1);
        live.stageLog.insert (live.stageLog.begin(), { 1, "Hoa", TRANS ("No free seat: the hall cheers instead"), false });
        live.sendChangeMessage();
        pump (100);
        view->fireGift (0);
        // The quality note as the timer shows it when the engine lowers the stage.
        parts.qualityNote->text = TRANS ("**Lighter stage**: this computer could not keep up, so haze, lasers and the floor reflection are off.");
        parts.qualityNote->setVisible (true);
        parts.fullQualityRow->setVisible (true);
        view->refresh();
        // The columns scrolled to their ends, where the log and the quality note are.
        for (auto* column : { &parts.stageColumn, &parts.giftsColumn })
            column->viewport.setViewPosition (0, column->content.getHeight());
        pump (60);
        shots.push_back ({ say ("Gifts fired: the small gift lit, the log with guests and a warning, the lighter stage note",
                                "Đã tặng quà: quà nhỏ sáng, nhật ký có khách và một cảnh báo, ghi chú sân khấu nhẹ hơn")
                              + sizeText,
                          shotOf (*page, p) });
        page.reset();
        pump (50);
    }
    return shots;
}
}

namespace gallery
{
void renderLiveStageSheets (const juce::File& outputFolder)
{
    const auto folder = juce::File::createTempFile ("zorva-livestage");
    livesheets::renderInLanguagesAndThemes (outputFolder, "livestage", "Stage screen", "Màn Sân khấu",
                                            [&] (ModernLookAndFeel& laf, bool inVietnamese) {
                                                vietnamese = inVietnamese;
                                                return stageShots (laf, folder);
                                            });
    folder.deleteRecursively();
    vietnamese = false;
}
}
