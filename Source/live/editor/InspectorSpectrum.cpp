#include "live/editor/Inspector.h"
#include "live/editor/InspectorEffects.h"
#include "live/editor/InspectorPickers.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"

namespace zvlive::inspector
{
namespace
{
const std::array<juce::Colour, 6> spectrumPalette { juce::Colour (0xFFFFFFFF), juce::Colour (0xFF7DD3FC), juce::Colour (0xFFF9A8D4),
                                                    juce::Colour (0xFFFDE047), juce::Colour (0xFF86EFAC), juce::Colour (0xFFC4B5FD) };

// Keeps a placed box inside the frame and at a size the spectrum can be drawn at: at
// least 10 % wide and 3 % high, at most the frame, its left and top edges moved in so the
// whole box stays inside.
juce::Rectangle<float> corrected (juce::Rectangle<float> r)
{
    const float w = r.getWidth() < 0.1f ? 0.1f : juce::jmin (r.getWidth(), 1.0f);
    const float h = r.getHeight() < 0.03f ? 0.03f : juce::jmin (r.getHeight(), 1.0f);
    const float x = r.getX() < 0.0f ? 0.0f : juce::jmin (r.getX(), 1.0f - w);
    const float y = r.getY() < 0.0f ? 0.0f : juce::jmin (r.getY(), 1.0f - h);
    return { x, y, w, h };
}

// One component of the box: 0 x, 1 y, 2 width, 3 height.
float component (const juce::Rectangle<float>& r, int which)
{
    switch (which)
    {
        case 0:  return r.getX();
        case 1:  return r.getY();
        case 2:  return r.getWidth();
        default: return r.getHeight();
    }
}

juce::Rectangle<float> withComponent (juce::Rectangle<float> r, int which, float value)
{
    switch (which)
    {
        case 0:  return r.withX (value);
        case 1:  return r.withY (value);
        case 2:  return r.withWidth (value);
        default: return r.withHeight (value);
    }
}

// A position row. The box has no float members to bind, so the row's getter hands out a
// cell of its own loaded from the box on every call (what refreshValues reads), and its
// change stores into the box itself, corrects the whole box and marks it placed.
void addSpectrumRectRow (Builder& b, kit::Stack& stack, const juce::String& label, int which)
{
    auto* live = &b.context;
    auto cell = std::make_shared<float> (0.0f);
    auto& row = b.addSliderRow (stack, label, 0.0, 1.0, 0.005, kit::SliderRow::Fmt::Percent, [live, cell, which] () -> float& {
        *cell = component (live->activeScene().spectrum.rect, which);
        return *cell;
    });
    row.onChange = [live, which] (float value) {
        auto& spectrum = live->activeScene().spectrum;
        spectrum.rect = corrected (withComponent (spectrum.rect, which, value));
        spectrum.customRect = true;
        live->sceneEdited();
    };
}

// A swatch row of the palette for one of the two colours.
void addColourRow (Builder& b, kit::Stack& stack, zvcam::Colour32 zvcam::SpectrumSettings::*member)
{
    auto* live = &b.context;
    auto& row = stack.add (std::make_unique<Swatches> (b.context, false, spectrumPalette));
    row.custom = juce::Colour (b.context.activeScene().spectrum.*member);
    row.onPick = [live, member] (int, juce::Colour colour) {
        live->activeScene().spectrum.*member = colour.getARGB();
        live->sceneEdited();
    };
    b.bindSwatches (row, [live, member] { return swatchIndex (spectrumPalette, live->activeScene().spectrum.*member); });
}
}

void buildSpectrumPanel (Builder& b)
{
    if (! hasActiveScene (b.context))
        return;
    auto* live = &b.context;
    auto editor = b.weakEditor;
    auto& scene = b.context.activeScene();
    // The position rows show where the spectrum is drawn; this is no edit, and the box
    // stays unplaced (a saved scene gets no "rect").
    if (! scene.spectrum.customRect)
        scene.spectrum.rect = zvcam::ambient::spectrumRect (scene);
    const auto spectrumOf = [live] () -> zvcam::SpectrumSettings& { return live->activeScene().spectrum; };

    auto& s = b.addSection ("Live spectrum", false);
    b.addToggleRow (s, "Show the spectrum", "The bars follow what the viewers hear: the voice, the music and the PK sounds.",
                    b.flag ([] (zvcam::Scene& sc) -> bool& { return sc.spectrum.enabled; }));
    addChoice (b, s, "Style", { "Bars", "Wave", "Ring" }, [spectrumOf] { return (int) spectrumOf().style; },
               [live] (int n) {
                   auto& sc = live->activeScene();
                   zvcam::ambient::setSpectrumStyle (sc, (zvcam::SpectrumStyle) juce::jlimit (0, 2, n));
                   if (! sc.spectrum.customRect)
                       sc.spectrum.rect = zvcam::ambient::spectrumRect (sc);
                   live->sceneEdited();
               });
    b.addToggleRow (s, "Mirrored", "The bars grow both ways from a middle line",
                    b.flag ([] (zvcam::Scene& sc) -> bool& { return sc.spectrum.mirror; }));
    if (scene.mode != zvcam::SceneMode::stage)
        addChoice (b, s, "Depth", { "Over the whole frame", "Only on the background" },
                   [spectrumOf] { return spectrumOf().depth == zvcam::AmbientDepth::background ? 1 : 0; },
                   [live, spectrumOf] (int n) {
                       spectrumOf().depth = n == 0 ? zvcam::AmbientDepth::over : zvcam::AmbientDepth::background;
                       live->sceneEdited();
                   });
    addChoice (b, s, "Colour", { "Automatic", "One colour", "Gradient" },
               [spectrumOf] { return spectrumOf().autoColour ? 0 : 1 + (spectrumOf().gradient ? 1 : 0); },
               [live, editor, spectrumOf] (int n) {
                   spectrumOf().autoColour = n == 0;
                   spectrumOf().gradient = n == 2;
                   live->sceneEdited();
                   if (editor != nullptr)
                       editor->rebuildSoon();
               });
    if (! scene.spectrum.autoColour)
        addColourRow (b, s, &zvcam::SpectrumSettings::from);
    if (! scene.spectrum.autoColour && scene.spectrum.gradient)
        addColourRow (b, s, &zvcam::SpectrumSettings::to);

    using Fmt = kit::SliderRow::Fmt;
    b.addSliderRow (s, "Strength", 0.0, 1.0, 0.05, Fmt::Percent, b.field ([] (zvcam::Scene& sc) -> float& { return sc.spectrum.opacity; }));
    b.addSliderRow (s, "Glow", 0.0, 1.0, 0.05, Fmt::Percent, b.field ([] (zvcam::Scene& sc) -> float& { return sc.spectrum.glow; }));
    addChoice (b, s, "Bars", { "Wide (24)", "Thin (48)" }, [spectrumOf] { return spectrumOf().bands > 24 ? 1 : 0; },
               [live, spectrumOf] (int n) {
                   spectrumOf().bands = n == 0 ? 24 : 48;
                   live->sceneEdited();
               });

    auto& place = b.addSection ("Position and size", true);
    b.addNote (place, "Drag the frame on the preview, pull its handles to resize it (Shift keeps its shape).");
    addSpectrumRectRow (b, place, "Across", 0);
    addSpectrumRectRow (b, place, "Up / down", 1);
    addSpectrumRectRow (b, place, "Width", 2);
    addSpectrumRectRow (b, place, "Height", 3);
    b.addButtonRow (place, StudioIcons::undo, "Back to the default place", [live] {
        auto& sc = live->activeScene();
        sc.spectrum.customRect = false;
        sc.spectrum.rect = zvcam::ambient::spectrumRect (sc);
        live->sceneEdited();
    });
    b.parts.commentsNote = &addCautionNote (b, place);
    addHotkeyNote (b, place);
}
}
