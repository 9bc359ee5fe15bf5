#pragma once
// Fills written straight into the pixels of an ARGB image (premultiplied, as JUCE keeps
// it), for the large moving gradients of the music video's scenes, its layers and the
// slide show's zoom. The gradients take their colours from the same table JUCE's own
// gradient fills read, at the same pixel centres, and everything blends by JUCE's rule
// (source + destination × (256 − source alpha) / 256), so they paint what juce::Graphics
// paints to within a level of rounding, at a fraction of the cost: their row loops are
// plain arithmetic the compiler vectorises (PixelFills.cpp is built without errno and
// traps for that), or, where a loop fetches from a table, written for AVX2 beside a plain
// loop for other processors.
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <utility>
#include <vector>

namespace videobg::pixels
{
// The rows and columns of an image that a fill may write: the image's pixels and a clip
// inside them.
struct Target
{
    juce::uint8* data = nullptr;
    int lineStride = 0;
    juce::Rectangle<int> clip;
};

// An ARGB image's pixels, the whole image as the clip; a null target for anything else.
Target of (const juce::Image::BitmapData& bitmap);

// A gradient's colours as JUCE's fills read them: premultiplied pixels at steps of
// 1 / last along the gradient, as many as JUCE makes for the gradient's length.
struct Table
{
    std::vector<juce::uint32> entries;
    int last = 0;
    static Table of (const juce::ColourGradient& gradient);
};

// Fills the area with a gradient running from its top (table position 0) to its bottom
// (1), each row one colour, taken as JUCE takes it at the row's middle; rows and columns
// the area covers only in part are blended by the part covered.
void vertical (const Target& target, juce::Rectangle<float> area, const Table& table);

// Blends a radial gradient of two or three stops (the first at its centre, the last at
// its radius) around the centre, reaching its last colour at the ellipse of radii rx, ry:
// over the ellipse, or over all of `bounds` when the last colour is not transparent.
// Each pixel takes JUCE's own table entry for its distance. Nothing for radii that are
// not positive, or other numbers of stops.
void radial (const Target& target, juce::Point<float> centre, float rx, float ry, const juce::ColourGradient& gradient,
             juce::Rectangle<float> bounds);

// Lays a premultiplied ARGB layer of the image's size over the clip, its top left corner
// at the image's, exactly as drawImageAt does at full opacity.
void over (const Target& target, const juce::Image::BitmapData& layer);

// Where a premultiplied ARGB layer holds anything, row by row, found once so that laying
// it on skips what is clear and copies what is opaque: the runs of columns (in steps of
// eight) that hold a pixel not fully transparent, each marked opaque when all of its
// pixels are.
struct Runs
{
    struct Run
    {
        int from, to;
        bool opaque;
    };
    std::vector<Run> runs;
    std::vector<int> rowStart;   // row y's runs: runs[rowStart[y]] to runs[rowStart[y + 1]]
    static Runs of (const juce::Image::BitmapData& layer);
};

// The same as over, visiting only the layer's runs (found for this layer).
void over (const Target& target, const juce::Image::BitmapData& layer, const Runs& runs);

// Lays an ARGB picture over the target through `transform`, a scale and a move (no turn),
// as drawImageTransformed draws it at high quality with the colour's alpha `alpha`:
// bilinear between the picture's pixels at the positions JUCE samples, to within a level
// of its rounding. With `onBlack` the target's pixels are taken as opaque black, not read.
// False, with nothing drawn, for any other picture or transform, for one so near a plain
// move that JUCE copies whole pixels instead, and for a picture that does not cover the
// clip whole (JUCE softens its edges).
bool transformed (const Target& target, const juce::Image::BitmapData& picture, const juce::AffineTransform& transform, int alpha,
                  bool onBlack);

// Paints the clip at half its width and height and enlarges that over it, for what
// changes smoothly from pixel to pixel (large soft lights): `paint` fills every pixel of a
// target of (width + 1) / 2 × (height + 1) / 2 whose pixel (i, j) stands for the point
// (2i + 1, 2j + 1) from the clip's top left corner, the corner between four of the clip's
// pixels; each pixel of the clip then takes the four nearest of those by bilinear weights
// (three quarters and one quarter each way), the edges repeated. What `paint` leaves is
// laid as it stands, not blended.
void atHalfSize (const Target& target, const std::function<void (const Target&)>& paint);

// Fills the path through `transform` with one colour (premultiplied) over the clip,
// exactly as JUCE's software renderer fills it under a rectangular clip: the same
// flattened outline, the same edges stepped down each row in 256ths of a pixel, the
// same coverage levels and blends; without JUCE's table of every row of the clip, its
// sorting and its clip regions, which cost a small shape far more than its pixels.
void fillPath (const Target& target, const juce::Path& path, const juce::AffineTransform& transform, juce::PixelARGB colour);

// Blends one colour over the whole clip, exactly as fillRect does.
void fill (const Target& target, juce::Colour colour);

// The rows [first, last) of an ARGB picture that hold any pixel not fully transparent
// (all rows of anything else).
std::pair<int, int> usedRows (const juce::Image::BitmapData& bitmap);
}
