// The output window "Zorva Livestream - Đầu ra" as a capture tool sees it: the real window
// on the display, showing a composed frame of the CPU compositor, in each orientation, taken
// from the screen. "camera_output_window_<theme key>.png" (the window itself has no theme;
// the sheets' captions do).
#include "CompositorStandIns.h"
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
}
}
