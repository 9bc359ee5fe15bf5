// Sheets of the program on a 1366 x 768 screen, English and Vietnamese, light and dark
// ("smallscreen_<language>_<theme key>.png"):
//  - the Livestream page's Go live screen in a full-screen main window (below its 74-px
//    header) with the output window where the placement puts it on that screen, over the
//    page's own preview, and the card's line that says so;
//  - the floating record pill while recording beside a 1039 x 625 main window and over a
//    full-screen one, where it stands clear of their buttons, tiles and knobs.
// The gallery's display is larger than the screen shown, so the screen is painted: each
// window's own picture where the program's placement puts it on a 1366 x 768 screen.
#include "LiveSheetKit.h"
#include "ProgramScreen.h"
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "live/LiveContext.h"
#include "live/LivePage.h"
#include "live/LivePreview.h"
#include "live/LiveViews.h"
#include "live/views/OutputView.h"
#include "takes/FloatingRecorder.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/PaintedControls.h"

namespace
{
using namespace zvlive;
using gallery::livesheets::pump;
using gallery::livesheets::shotOf;

const juce::Rectangle<int> screen (0, 0, 1366, 768);
constexpr int headerHeight = 74;   // the main window's header and tab row over the page

juce::String say (bool vietnamese, const char* en, const char* vi) { return juce::String::fromUTF8 (vietnamese ? vi : en); }

// A screen's picture: the desktop's colour, then each window's picture at its place.
juce::Image screenPicture (const std::vector<std::pair<juce::Rectangle<int>, juce::Image>>& windows)
{
    juce::Image picture (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (juce::Colour (0xff3a4250));
    for (const auto& [place, image] : windows)
    {
        g.setColour (juce::Colour (0xff0a0e16));   // the output window's own background
        g.fillRect (place);
        g.drawImage (image, place.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRect (place, 1);
    }
    return picture;
}

std::vector<std::pair<juce::String, juce::Image>> liveShots (ModernLookAndFeel& laf, bool vietnamese)
{
    const auto& p = laf.getPalette();
    auto folder = juce::File::createTempFile ("zorva-smallscreen");
    folder.createDirectory();
    auto seams = gallery::livesheets::seams (folder.getChildFile ("Camera"));
    seams.cameraFolder.createDirectory();
    LiveSettings settings;
    settings.onboarded = true;
    settings.camera = zvcam::TestVideoBackend::cameraName;
    settings.write (settingsFile (seams.cameraFolder));

    std::vector<std::pair<juce::String, juce::Image>> shots;
    {
        auto page = std::make_unique<LivePage> (laf, std::make_unique<LiveContext> (gallery::livesheets::host(), laf, std::move (seams)));
        page->toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
        page->inApplications = [] { return true; };
        page->setBounds (0, headerHeight, screen.getWidth(), screen.getHeight() - headerHeight);
        page->addToDesktop (0);
        page->setVisible (true);
        pump (300);
        page->checklist->setVisible (false);
        page->showScreen (Screen::goLive);
        page->context->setPageVisible (true);
        pump (2500);

        auto* view = dynamic_cast<OutputView*> (page->screens[Screen::goLive].get());
        if (view != nullptr)
        {
            // Where the output window opens on this screen for the main window filling it.
            using zvcam::CaptureWindowMac;
            juce::Array<CaptureWindowMac::Screen> screens;
            screens.add ({ screen, screen });
            const auto size = CaptureWindowMac::sizeFor (zvcam::Orientation::portrait, 1.0, screen);
            // The page stands for the main window here: its preview and the free room around it.
            const auto room = CaptureWindowMac::previewRoom (view->parts->preview->getScreenBounds(), page->getScreenBounds(),
                                                             PaintedControls::controlsOf (*page));
            const auto placed = CaptureWindowMac::placeFor (size, zvcam::Orientation::portrait, screen, screens, 0,
                                                            view->parts->preview->getScreenBounds(), std::nullopt, room);
            // A stand-in of the output window there, so the card reads where it is; the
            // real one would open on the gallery's larger display.
            juce::Component output;
            output.setName (CaptureWindowMac::title());
            output.setBounds (placed.window);
            output.addToDesktop (0);
            output.setVisible (true);
            page->context->settings.captureWindow = true;
            view->refresh();
            pump (300);
            const auto pageImage = shotOf (*page, p);
            const auto frame = page->context->engine->latestPreview (placed.window.getHeight());
            juce::Image header (juce::Image::ARGB, screen.getWidth(), headerHeight, true);
            juce::Graphics (header).fillAll (p.sectionBg);
            auto picture = screenPicture ({ { header.getBounds(), header },
                                            { page->getScreenBounds(), pageImage },
                                            { placed.window, frame.isValid() ? frame : juce::Image() } });
            {
                // Outlined, so that it shows on the dark page too.
                juce::Graphics g (picture);
                g.setColour (juce::Colours::orange.withAlpha (0.8f));
                g.drawRect (placed.window, 2);
            }
            shots.push_back ({ say (vietnamese, "the main window full-screen: the output window (orange) over the page's preview at ",
                                    "cửa sổ chính toàn màn hình: cửa sổ đầu ra (cam) đè lên khung xem trước tại ")
                                   + placed.window.toString(),
                               picture });
            shots.push_back ({ say (vietnamese, "its Output window card", "thẻ Cửa sổ đầu ra của nó"), shotOf (view->parts->left, p) });
            output.removeFromDesktop();
            page->context->settings.captureWindow = false;
        }
        page->context->setPageVisible (false);
        page.reset();
        pump (50);
    }
    folder.deleteRecursively();
    return shots;
}

std::vector<std::pair<juce::String, juce::Image>> pillShots (ModernLookAndFeel& laf, bool vietnamese)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    CalvaneAudioProcessor processor;
    // The main window takes the theme of the processor's legacy switch while no theme was
    // saved; the sheet's own one is made current again after it.
    const auto sheetTheme = theme::current();
    auto editor = gallery::editorOnScreen (processor);
    theme::setTheme (sheetTheme, false);
    const juce::Rectangle<int> work (0, 0, 1366, 741);   // a 27-px panel at the bottom
    editor->userAreaProvider = [work] { return work; };
    FloatingRecorder pill (processor, laf);
    pill.stopTimer();
    pill.displayList = [work] { return std::vector<FloatingRecorder::Display> { { screen, work, true } }; };
    pill.view = FloatingRecorder::recordingView;
    pill.seconds = 83.0;
    pill.levels = { 0.35f, 0.6f, 0.9f, 0.5f, 0.7f };
    pill.opacity = 1.0f;
    // The main window's first size on this screen, centred, and the window maximised.
    for (const auto main : { juce::Rectangle<int> (163, 58, 1039, 625), work })
    {
        editor->setBounds (main);
        pump (300);
        juce::Image window (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
        {
            juce::Graphics g (window);
            editor->paintEntireComponent (g, true);
        }
        pill.relayout();
        pill.setTopLeftPosition (work.getRight() - pill.getWidth() - 4, work.getBottom() - pill.getHeight() - 90);   // the first-start corner
        const auto corner = pill.getBounds();
        pill.controlList = [&editor] { return PaintedControls::controlsOf (*editor); };
        pill.keepClearOfButtons();
        juce::Image pillImage (juce::Image::ARGB, pill.getWidth(), pill.getHeight(), true);
        {
            juce::Graphics g (pillImage);
            pill.paint (g);
        }
        auto picture = screenPicture ({ { main, window } });
        {
            juce::Graphics g (picture);
            g.setColour (juce::Colours::orange.withAlpha (0.8f));
            g.drawRect (corner, 1);   // where it stood before it moved clear
            g.drawImageAt (pillImage, pill.getX(), pill.getY());
        }
        shots.push_back ({ say (vietnamese, "recording: the pill clear of the main window's buttons (orange: the corner it left), main window ",
                                "đang thu: viên thu âm tránh các nút của cửa sổ chính (cam: góc nó rời đi), cửa sổ chính ")
                               + main.toString(),
                           picture });
    }
    return shots;
}
}

namespace gallery
{
void renderSmallScreenSheets (const juce::File& outputFolder)
{
    const ProgramScreen programScreen ("the small-screen sheets");
    if (! programScreen.ready)
        return;
    ScratchSettings scratch;
    livesheets::renderInLanguagesAndThemes (outputFolder, "smallscreen", "A 1366 x 768 screen", "Màn hình 1366 x 768",
                                            [] (ModernLookAndFeel& laf, bool vietnamese) {
                                                auto shots = liveShots (laf, vietnamese);
                                                for (auto& shot : pillShots (laf, vietnamese))
                                                    shots.push_back (std::move (shot));
                                                return shots;
                                            });
}
}
