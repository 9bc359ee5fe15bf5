#pragma once
// Small helpers of the video tests: painting into fresh images and comparing pixels.
#include <juce_graphics/juce_graphics.h>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace videotest
{
// A w x h ARGB image filled with `background`, then painted by the painter.
inline juce::Image paint (int w, int h, const std::function<void (juce::Graphics&)>& painter,
                          juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

// The number of pixels inside `area` (whole image when empty) where the two differ at all.
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    if (a.getBounds() != b.getBounds())
        return -1;
    if (area.isEmpty())
        area = a.getBounds();
    area = area.getIntersection (a.getBounds());
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                ++count;
    return count;
}

// How far two pictures of one size are apart: the largest difference of any channel of
// any pixel, and the mean difference over every channel of every pixel.
struct ChannelDifference
{
    int worst = 0;
    double mean = 0.0;
};

inline ChannelDifference channelDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    ChannelDifference d;
    double sum = 0.0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int e = std::abs ((int) da.getPixelPointer (x, y)[c] - (int) db.getPixelPointer (x, y)[c]);
                d.worst = std::max (d.worst, e);
                sum += e;
            }
    d.mean = da.width > 0 && da.height > 0 ? sum / (4.0 * da.width * da.height) : 0.0;
    return d;
}

// True when the picture covers the whole image: no pixel is more than half transparent,
// and at most `seamPixels` are not quite opaque (where two fills meet inside a pixel row,
// each covers part of it).
inline bool covered (const juce::Image& image, int seamPixels)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    int seams = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
        {
            const auto alpha = d.getPixelColour (x, y).getAlpha();
            if (alpha < 128)
                return false;
            seams += alpha < 255 ? 1 : 0;
        }
    return seams <= seamPixels;
}

// The brightest of red, green and blue summed over the pixels around (x, y).
inline int brightestNear (const juce::Image& image, int x, int y, int radius = 1)
{
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.getBounds().contains (x + dx, y + dy))
            {
                const auto c = image.getPixelAt (x + dx, y + dy);
                best = std::max (best, c.getRed() + c.getGreen() + c.getBlue());
            }
    return best;
}
}
