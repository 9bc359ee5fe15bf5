// The output window "Zorva Livestream - Output" as a capture tool sees it: the real window
// on the display, showing a composed frame of the CPU compositor, in each orientation, taken
// from the screen. "camera_output_window_<theme key>.png" (the window itself has no theme;
// the sheets' captions do). "camera_output_beside_<language>_<theme key>.png": the whole
// 1920 x 1080 screen after the output window opened beside the main window at 1240 x 820,
// centred, where the two fit side by side once the main window moves.
#include "CompositorStandIns.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "SheetKit.h"
#include "camera/Scene.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/CompositorCpu.h"
#include "support/ScreenShot.h"
#include "support/TestHome.h"
#include "ui/linux/X11Session.h"
#include <iostream>

namespace gallery
{
void renderOutputWindowSheets (const juce::File& outputFolder)
{
    using namespace zvcam;
    const auto camera = compositorCameraStandIn();
    const auto background = compositorBackgroundStandIn();
    // The gallery is no standalone program, so JUCE leaves Xlib's fatal error handler in
    // place, and on a fresh display it names window-manager atoms that do not exist yet.
    x11session::ensureErrorsAreNotFatal();
    std::vector<std::pair<juce::String, juce::Image>> shots;
    CompositorCpu compositor;
    for (const auto orientation : { Orientation::landscape, Orientation::portrait })
    {
        Scene scene;
        scene.output.orientation = orientation;
        scene.camera.color.automatic = false;
        // The camera in the lower right, the background around it.
        scene.camera.scale = 0.6f;
        scene.camera.x = 0.2f;
        scene.camera.y = 0.2f;
        compositor.setScene (scene);
        const auto frame = compositor.render (camera, background, 1.0);

        CaptureWindowMac window;
        window.show (orientation);
        zorvatest::pumpUntil ([&] { return window.component() != nullptr && window.component()->isShowing(); }, 10000);
        window.present (frame);
        zorvatest::pumpUntil ([&] { return window.counts().painted >= 1; }, 10000);
        zorvatest::pumpMessages (300);
        const auto area = window.component()->getScreenBounds();
        juce::String why;
        const auto shot = zorvatest::screenShot (area, &why);
        if (! shot.isValid())
        {
            std::cerr << "output window: no screen shot (" << why << ")\n";
            return;
        }
        const bool portrait = orientation == Orientation::portrait;
        shots.push_back ({ juce::String (portrait ? "portrait" : "landscape") + ", " + juce::String (area.getWidth()) + " x "
                               + juce::String (area.getHeight()) + " on a 1920 x 1080 display, taken from the screen",
                           shot });
    }
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        writeCaptionedSheet (shots, preset.palette, "Output window",
                             outputFolder.getChildFile (juce::String ("camera_output_window_") + preset.key + ".png"));
    }

    // Beside the full-size main window, in each language and theme, the screen taken whole.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    Scene scene;
    scene.output.orientation = Orientation::portrait;
    scene.camera.color.automatic = false;
    compositor.setScene (scene);
    const auto portraitFrame = compositor.render (camera, background, 1.0);
    for (const char* language : { "vi", "en" })
    {
        ScratchSettings settings (language);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            theme::setTheme (id, true);
            const auto& preset = theme::presetFor (id);
            CalvaneAudioProcessor processor;
            std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
            editor->setSize (1240, 820);
            editor->setTopLeftPosition (340, 100);
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            const auto before = editor->getScreenBounds();

            sharedsettings::setValue (CaptureWindowMac::settingsKey, {});
            CaptureWindowMac window;
            window.show (Orientation::portrait);
            zorvatest::pumpUntil ([&] { return window.component() != nullptr && window.component()->isShowing(); }, 10000);
            window.present (portraitFrame);
            zorvatest::pumpUntil ([&] { return window.counts().painted >= 1; }, 10000);
            editor->repaint();
            zorvatest::pumpMessages (400);
            const auto output = window.component()->getScreenBounds();
            juce::String why;
            const auto screen = zorvatest::screenShot ({ 0, 0, 1920, 1080 }, &why);
            if (! screen.isValid())
            {
                std::cerr << "output window beside the main window: no screen shot (" << why << ")\n";
                break;
            }
            const auto after = editor->getScreenBounds();
            const auto caption = "1920 x 1080 at half size: main window moved from x " + juce::String (before.getX()) + " to "
                               + juce::String (after.getX()) + ", output window at " + juce::String (output.getX()) + ", "
                               + juce::String (output.getY()) + " (" + juce::String (output.getWidth()) + " x " + juce::String (output.getHeight()) + ")";
            const std::vector<std::pair<juce::String, juce::Image>> beside { { caption, screen.rescaled (960, 540, juce::Graphics::highResamplingQuality) } };
            writeCaptionedSheet (beside, preset.palette, "Output window beside the main window",
                                 outputFolder.getChildFile (juce::String ("camera_output_beside_") + language + "_" + preset.key + ".png"));
            window.hide();
            editor.reset();
        }
    }
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
