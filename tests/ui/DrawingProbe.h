#pragma once
// Paints into an image on an opaque background and reads colours back, for tests that
// check what the look and feel and the title bars draw.
//
// Drawings can be magnified: with a scale of 4 a 1.6 px stroke is 6.4 pixels wide, so the
// pixel at its middle is fully covered and shows the exact colour instead of an
// anti-aliased blend. Positions passed to at() are in the drawing's own (logical) units.
#include <juce_graphics/juce_graphics.h>
#include "ColourPrinting.h"
#include <cmath>
#include <functional>

namespace drawingprobe
{
struct Canvas
{
    juce::Image image;
    float scale = 1.0f;

    // The colour at the logical point (x, y): the pixel under it.
    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
    }

    // The pixel that differs most from `background` inside the logical area: where the
    // drawing put its strongest ink.
    juce::Colour strongestInk (juce::Rectangle<float> area, juce::Colour background) const
    {
        const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        juce::Colour best = background;
        int bestDistance = -1;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int d = std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
                            + std::abs (c.getBlue() - background.getBlue());
                if (d > bestDistance)
                {
                    bestDistance = d;
                    best = c;
                }
            }
        return best;
    }

    // True when some pixel in the logical area differs from `background` by more than `tolerance`.
    bool hasInk (juce::Rectangle<float> area, juce::Colour background, int tolerance = 24) const
    {
        const auto c = strongestInk (area, background);
        return std::abs (c.getRed() - background.getRed()) + std::abs (c.getGreen() - background.getGreen())
             + std::abs (c.getBlue() - background.getBlue()) > tolerance;
    }
};

// Fills a w x h logical area with an opaque background, then runs the painter in logical units.
inline Canvas paint (int w, int h, juce::Colour background, const std::function<void (juce::Graphics&)>& painter,
                     float scale = 1.0f)
{
    Canvas canvas { juce::Image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale),
                                 true, juce::SoftwareImageType()),
                    scale };
    juce::Graphics g (canvas.image);
    g.fillAll (background.withAlpha (1.0f));
    g.addTransform (juce::AffineTransform::scale (scale));
    painter (g);
    return canvas;
}

// What a colour looks like drawn over an opaque background.
inline juce::Colour over (juce::Colour background, juce::Colour colour)
{
    return background.withAlpha (1.0f).overlaidWith (colour);
}

// Colours equal within `tolerance` per channel (rounding in blending and premultiplication).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline bool nearColour (juce::Colour a, juce::Colour b) { return near (a, b); }
} // namespace drawingprobe

#define EXPECT_COLOUR_NEAR(actual, expected) EXPECT_PRED2 (drawingprobe::nearColour, actual, expected)
