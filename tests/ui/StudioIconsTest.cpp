#include <gtest/gtest.h>
#include "ui/StudioIcons.h"
#include <juce_graphics/juce_graphics.h>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr int iconCount = 160;

StudioIcons::Id idOf (int value) { return static_cast<StudioIcons::Id> (value); }

juce::Image paint (int w, int h, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    painter (g);
    return image;
}

juce::Image drawIcon (StudioIcons::Id id, int w, int h, juce::Rectangle<float> area, float stroke)
{
    return paint (w, h, [&] (juce::Graphics& g) { StudioIcons::draw (g, id, area, juce::Colours::white, stroke); });
}

// Ink in pixels: the alpha of the given pixels added up, 1 per fully covered pixel.
float ink (const juce::Image& image, juce::Rectangle<int> region)
{
    float sum = 0.0f;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

float ink (const juce::Image& image) { return ink (image, image.getBounds()); }

// The smallest rectangle holding every pixel with visible ink.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 8)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// First in this file, so that the threads are likely to race on the first build of each
// path rather than only read a cache filled by earlier tests.
TEST (StudioIcons, GetPathFromManyThreadsAtOnceGivesTheBuiltPaths)
{
    std::vector<juce::Path> expected;
    for (int v = 0; v < iconCount; ++v)
        expected.push_back (StudioIcons::buildPath (idOf (v)));

    constexpr int threads = 16;
    std::latch start (threads);
    std::atomic<int> wrong { 0 }, nonEmptyUnknown { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 4; ++round)
                for (int k = 0; k < iconCount; ++k)
                {
                    // Half the threads walk up, half down, so they meet on the same icons.
                    const int v = t % 2 == 0 ? (k + round) % iconCount : iconCount - 1 - k;
                    if (StudioIcons::getPath (idOf (v)) != expected[(size_t) v])
                        ++wrong;
                    if (! StudioIcons::getPath (idOf (iconCount + v + t)).isEmpty())
                        ++nonEmptyUnknown;
                }
        });
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (nonEmptyUnknown.load(), 0);
}

TEST (StudioIcons, EveryIconIsAVisibleDrawingInsideTheGrid)
{
    constexpr float stroke = 2.0f;
    const juce::Rectangle<float> area (8.0f, 8.0f, 48.0f, 48.0f);
    const auto allowed = area.expanded (stroke / 2.0f + 1.0f).getSmallestIntegerContainer();

    for (int v = 0; v < iconCount; ++v)
    {
        SCOPED_TRACE ("icon " + std::to_string (v));
        const auto path = StudioIcons::getPath (idOf (v));
        ASSERT_FALSE (path.isEmpty());

        const auto b = path.getBounds();
        EXPECT_GE (b.getX(), -0.01f);
        EXPECT_GE (b.getY(), -0.01f);
        EXPECT_LE (b.getRight(), 24.01f);
        EXPECT_LE (b.getBottom(), 24.01f);
        // A drawing fills most of the grid; a much smaller one was read in the wrong units.
        EXPECT_GE (juce::jmax (b.getWidth(), b.getHeight()), 12.0f);

        const auto image = drawIcon (idOf (v), 64, 64, area, stroke);
        EXPECT_GT (ink (image), 40.0f);
        EXPECT_TRUE (allowed.contains (inkBounds (image))) << inkBounds (image).toString();
    }
}

TEST (StudioIcons, OnlyTheThreeNamedPairsShareADrawing)
{
    std::map<juce::String, std::set<int>> byDrawing;
    for (int v = 0; v < iconCount; ++v)
        byDrawing[StudioIcons::getPath (idOf (v)).toString()].insert (v);

    std::set<std::set<int>> shared;
    for (const auto& [drawing, ids] : byDrawing)
        if (ids.size() > 1)
            shared.insert (ids);

    const std::set<std::set<int>> expected { { StudioIcons::volume, StudioIcons::speaker },
                                             { StudioIcons::radio, StudioIcons::broadcast },
                                             { StudioIcons::heart, StudioIcons::favourite } };
    EXPECT_EQ (shared, expected);
}

// The minus icon is one horizontal bar from x = 5 to x = 19 on the grid's middle line, so
// its ink is a stadium: length 14 grid units times the scale, capped by half discs.
TEST (StudioIcons, StrokeKeepsItsPixelWidthAtEverySize)
{
    for (int size : { 16, 24, 48, 96 })
        for (float stroke : { 1.5f, 2.0f, 3.0f })
        {
            SCOPED_TRACE ("size " + std::to_string (size) + ", stroke " + std::to_string (stroke));
            const auto image = drawIcon (StudioIcons::minus, size, size, { 0.0f, 0.0f, (float) size, (float) size }, stroke);

            // Thickness: the ink of the middle column, across the bar.
            EXPECT_NEAR (ink (image, { size / 2, 0, 1, size }), stroke, 0.12f);

            const float scale = (float) size / 24.0f;
            const float area = 14.0f * scale * stroke + juce::MathConstants<float>::pi * stroke * stroke / 4.0f;
            EXPECT_NEAR (ink (image), area, area * 0.03f);
        }
}

TEST (StudioIcons, DrawingFillsTheLargestCentredSquareOfTheArea)
{
    struct Case { juce::Rectangle<float> area, square; };
    const Case cases[] = {
        { { 0.0f, 0.0f, 40.0f, 20.0f }, { 10.0f, 0.0f, 20.0f, 20.0f } },   // wide: centred horizontally
        { { 0.0f, 0.0f, 20.0f, 40.0f }, { 0.0f, 10.0f, 20.0f, 20.0f } },   // tall: centred vertically
        { { 4.5f, 3.0f, 30.0f, 37.0f }, { 4.5f, 6.5f, 30.0f, 30.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString().toStdString());
        for (auto id : { StudioIcons::close, StudioIcons::micVocal, StudioIcons::arrowRight })
            EXPECT_TRUE (samePixels (drawIcon (id, 48, 48, c.area, 2.0f), drawIcon (id, 48, 48, c.square, 2.0f))) << id;
    }
}

TEST (StudioIcons, UnknownIdsAndUnusableAreasDrawNothing)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case { int id; juce::Rectangle<float> area; float stroke; };
    const Case cases[] = {
        { 160, { 0, 0, 32, 32 }, 2.0f },
        { 200, { 0, 0, 32, 32 }, 2.0f },
        { -1, { 0, 0, 32, 32 }, 2.0f },
        { INT_MIN, { 0, 0, 32, 32 }, 2.0f },
        { INT_MAX, { 0, 0, 32, 32 }, 2.0f },
        { StudioIcons::micVocal, { 0, 0, 0, 32 }, 2.0f },
        { StudioIcons::micVocal, { 0, 0, 32, 0 }, 2.0f },
        { StudioIcons::micVocal, { 32, 32, -32, -32 }, 2.0f },
        { StudioIcons::micVocal, { 0, 0, 32, 32 }, 0.0f },
        { StudioIcons::micVocal, { 0, 0, 32, 32 }, -2.0f },
        { StudioIcons::micVocal, { 0, 0, 32, 32 }, nan },
        { StudioIcons::micVocal, { 0, 0, 32, 32 }, inf },
        { StudioIcons::micVocal, { nan, 0, 32, 32 }, 2.0f },
        { StudioIcons::micVocal, { 0, 0, inf, 32 }, 2.0f },
        { StudioIcons::micVocal, { 0, 0, nan, nan }, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("id " + std::to_string (c.id) + ", area " + c.area.toString().toStdString()
                      + ", stroke " + std::to_string (c.stroke));
        EXPECT_EQ (ink (drawIcon (idOf (c.id), 32, 32, c.area, c.stroke)), 0.0f);
    }

    for (int id : { 160, 200, -1, INT_MIN, INT_MAX })
    {
        EXPECT_TRUE (StudioIcons::getPath (idOf (id)).isEmpty()) << id;
        EXPECT_TRUE (StudioIcons::buildPath (idOf (id)).isEmpty()) << id;
    }
}

TEST (StudioIcons, AddSvgPathAppendsToWhatThePathHolds)
{
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    const auto before = path;

    StudioIcons::addSvgPath (path, nullptr);
    EXPECT_EQ (path, before);
    StudioIcons::addSvgPath (path, "");
    EXPECT_EQ (path, before);

    // Two sub-paths, relative commands and an arc.
    StudioIcons::addSvgPath (path, "M2 2 l2 2 M6 6 a1 1 0 0 1 2 0");
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 8.0f, 6.0f));
    EXPECT_TRUE (path.contains (0.5f, 0.5f));   // the rectangle is still there
}
