// The camera and scene-background panels of the inspector: the camera's place and size,
// its colour match and the edge of its mask; the background's speed, zoom, blur and
// darkening. Every row shows what the active scene holds; none sets a default of its own.
#include "live/editor/Inspector.h"
#include "live/LiveContext.h"
#include "camera/Scene.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive::inspector
{
namespace
{
using Fmt = kit::SliderRow::Fmt;

void openScreen (LiveContext& context, Screen screen)
{
    // The callback is optional; calling an empty std::function would throw, so the button does
    // nothing when none is set.
    if (context.openScreen)
        context.openScreen (screen);
}
}

// Works without reading the scene itself: the small lambdas only name a field, and field() or
// flag() wraps them into getters that find the active scene on each use. A row added here needs no
// further code to be stored or refreshed.
void buildCameraPanel (Builder& b)
{
    auto& place = b.addSection ("Position and size", false);
    // The range of 2.0 in steps of 0.005 gives 400 steps across the slider, fine enough to place
    // the camera precisely.
    b.addSliderRow (place, "Across", -1.0, 1.0, 0.005, Fmt::Percent, b.field ([] (zvcam::Scene& s) -> float& { return s.camera.x; }));
    b.addSliderRow (place, "Up / down", -1.0, 1.0, 0.005, Fmt::Percent, b.field ([] (zvcam::Scene& s) -> float& { return s.camera.y; }));
    b.addSliderRow (place, "Camera scale", 0.3, 3.0, 0.01, Fmt::Times, b.field ([] (zvcam::Scene& s) -> float& { return s.camera.scale; }));
    b.addToggleRow (place, "Mirror", {}, b.flag ([] (zvcam::Scene& s) -> bool& { return s.camera.mirror; }));

    auto& colour = b.addSection ("Match colour to the scene", true);
    // This switch and the four sliders below write separate fields, so turning it on or off leaves
    // the manual values as they are.
    b.addToggleRow (colour, "Automatic", "Measures the background around the mask and adjusts the camera colour to fit",
                    b.flag ([] (zvcam::Scene& s) -> bool& { return s.camera.color.automatic; }));
    // The row labelled "Brightness" edits the field named exposure. The four colour sliders share
    // one range, with 0 in the middle and 50 steps of 0.02 to either side.
    b.addSliderRow (colour, "Brightness", -1.0, 1.0, 0.02, Fmt::SignedHundredths,
                    b.field ([] (zvcam::Scene& s) -> float& { return s.camera.color.exposure; }));
    b.addSliderRow (colour, "Temperature", -1.0, 1.0, 0.02, Fmt::SignedHundredths,
                    b.field ([] (zvcam::Scene& s) -> float& { return s.camera.color.temperature; }));
    b.addSliderRow (colour, "Saturation", -1.0, 1.0, 0.02, Fmt::SignedHundredths,
                    b.field ([] (zvcam::Scene& s) -> float& { return s.camera.color.saturation; }));
    b.addSliderRow (colour, "Contrast", -1.0, 1.0, 0.02, Fmt::SignedHundredths,
                    b.field ([] (zvcam::Scene& s) -> float& { return s.camera.color.contrast; }));
    b.addNote (colour, "Your changes add to the automatic match, which stays within 25 % so skin tones do not drift.");

    auto& edge = b.addSection ("Edge", true);
    b.addSliderRow (edge, "Feather", 0.0, 40.0, 1.0, Fmt::Px, b.field ([] (zvcam::Scene& s) -> float& { return s.camera.mask.feather; }));
    // One signed field covers both directions, negative values to shrink and positive ones to
    // grow, so no second row is needed.
    b.addSliderRow (edge, "Shrink / grow", -20.0, 20.0, 1.0, Fmt::SignedPx,
                    b.field ([] (zvcam::Scene& s) -> float& { return s.camera.mask.expand; }));
    auto* live = &b.context;
    b.addButtonRow (edge, StudioIcons::pencil, "Edit the mask", [live] { openScreen (*live, Screen::mask); });
}

void buildBackgroundPanel (Builder& b)
{
    // Taken out of the Builder because the button callbacks outlive it; they use this pointer
    // instead.
    auto* live = &b.context;

    // `scene` here is the stack of rows in the section, not the scene being edited.
    auto& scene = b.addSection ("Scene", false);
    // The asset's own name, not a text of the program: shown as it is, in bold.
    auto& name = scene.add (std::make_unique<kit::Note> (b.laf, "**" + live->assetName (live->activeScene().background.assetId) + "**"));
    // Size and colour are set on the note by hand because it is not made by addNote or
    // addBoldLabel, which would translate the asset's name. The name is read once during the build
    // and has no binding, so only a rebuild shows another one.
    name.size = 13.0f;
    name.textColour = b.laf.getPalette().textPrimary;
    b.addButtonRow (scene, StudioIcons::image, "Change scene", [live] { openScreen (*live, Screen::scenes); });

    auto& display = b.addSection ("Display", true);
    b.addSliderRow (display, "Speed", 0.0, 2.0, 0.05, Fmt::Times, b.field ([] (zvcam::Scene& s) -> float& { return s.background.speed; }));
    // The zoom starts at 1.0, so this slider cannot shrink the background below its normal size.
    b.addSliderRow (display, "Zoom", 1.0, 1.6, 0.01, Fmt::Times, b.field ([] (zvcam::Scene& s) -> float& { return s.background.zoom; }));
    b.addButtonRow (display, StudioIcons::locate, "Centre the background", [live] {
        // The scene is looked up at the click, not at build time. The offset is written directly
        // and not through a bound row, so sceneEdited has to be called here by hand.
        live->activeScene().background.offset = {};
        live->sceneEdited();
    });
    b.addNote (display, "Drag the preview to move it (it snaps back to the middle), scroll over it to zoom in or out.");
    b.addSliderRow (display, "Blur", 0.0, 1.0, 0.05, Fmt::Percent, b.field ([] (zvcam::Scene& s) -> float& { return s.background.blur; }));
    b.addSliderRow (display, "Darken", 0.0, 1.0, 0.05, Fmt::Percent, b.field ([] (zvcam::Scene& s) -> float& { return s.background.dim; }));
    b.addNote (display, "A little blur fakes depth of field: you and the desk stand out and a less than perfect edge shows less.");
}
}
