#pragma once
// What the widget kit's tests share: the look and feel installed (so the kit font is the
// application's typeface, as in the program) with the light theme's palette, mouse events
// handed straight to a widget, and a widget painted into an image.
#include <gtest/gtest.h>
#include "live/kit/Kit.h"
#include "live/kit/PropertyRows.h"
#include "ui/DrawingProbe.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"

namespace kittest
{
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModernLookAndFeel::install (laf);
        laf.setPalette (theme::presetFor (theme::studioLight).palette);
    }
    void TearDown() override { ModernLookAndFeel::uninstall (laf); }

    const StudioThemePalette& palette() const { return laf.getPalette(); }

    ModernLookAndFeel laf;
};

// A mouse event at a point of the component, as JUCE hands it to the component's handlers.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, at.toFloat(), now, 1, false };
}

// The component painted (children included) over an opaque background.
inline drawingprobe::Canvas painted (juce::Component& component, juce::Colour background = juce::Colour (0xff203040))
{
    return drawingprobe::paint (component.getWidth(), component.getHeight(), background,
                                [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

// A row of a given height: the stand-in for any row in the containers' tests.
// A see-through child that counts the paints of the area it covers: laid over part of a
// shown component, it tells which parts a repaint reached.
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

inline std::unique_ptr<zvlive::kit::Fixed> rowOf (int height)
{
    return std::make_unique<zvlive::kit::Fixed> (height);
}
} // namespace kittest
