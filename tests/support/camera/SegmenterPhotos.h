#pragma once
// The photos the person segmenter is measured on (fetched by the set-up step into
// build/deps/photos), as camera frames, and the share of a mask's person pixels in a box.
#include "camera/linux/PixelBuffer.h"
#include <juce_graphics/juce_graphics.h>

namespace zorvatest::segphotos
{
// The folder is given by the build (the repository's build/deps/photos).
inline juce::File photo (const char* name, const juce::File& repository)
{
    return repository.getChildFile ("build/deps/photos").getChildFile (name);
}

// A BGRA frame of the photo; empty when it cannot be read.
inline zvcam::FrameRef frameOf (const juce::File& file)
{
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.isValid() ? zvcam::pixelframes::fromImage (image.convertedToFormat (juce::Image::ARGB)) : zvcam::FrameRef();
}

// The pixels of a box given in fractions of the picture.
inline juce::Rectangle<int> pixelsOf (const zvcam::PersonMask& mask, juce::Rectangle<float> box)
{
    const int x0 = juce::roundToInt (box.getX() * (float) mask.width), x1 = juce::roundToInt (box.getRight() * (float) mask.width);
    const int y0 = juce::roundToInt (box.getY() * (float) mask.height), y1 = juce::roundToInt (box.getBottom() * (float) mask.height);
    return juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0).getIntersection ({ 0, 0, mask.width, mask.height });
}

// The share of mask pixels above one half inside the boxes (inside = true) or outside
// all of them (inside = false).
inline double personShare (const zvcam::PersonMask& mask, const std::vector<juce::Rectangle<float>>& boxes, bool inside = true)
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& b : boxes)
        areas.push_back (pixelsOf (mask, b));
    size_t person = 0, all = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
        {
            bool in = false;
            for (const auto& a : areas)
                in = in || a.contains (x, y);
            if (in != inside)
                continue;
            ++all;
            person += mask.alpha[(size_t) y * (size_t) mask.width + (size_t) x] > 127 ? 1 : 0;
        }
    return all > 0 ? (double) person / (double) all : 0.0;
}
}
