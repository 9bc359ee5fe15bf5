// The drawn mask: its key (whatever the locale), the raster's pixels away from edges
// and its coverage, growing and shrinking, the feather's thresholds and the box blur.
#include <gtest/gtest.h>
#include "CameraTestHelpers.h"
#include "SceneFixtures.h"
#include "camera/DrawnMask.h"
#include "support/TestHome.h"

#include <clocale>
#include <cstdlib>
#include <numeric>
#include <set>

using namespace zvcam;

namespace
{
MaskShape rect (float x0, float y0, float x1, float y1, bool hole = false)
{
    return { hole, { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } } };
}

MaskSettings maskOf (std::vector<MaskShape> shapes, float feather = 0.0f, float expand = 0.0f, bool invert = false)
{
    MaskSettings m;
    m.shapes = std::move (shapes);
    m.feather = feather;
    m.expand = expand;
    m.invert = invert;
    return m;
}

int at (const MaskImage& image, int x, int y) { return image.pixels[(size_t) y * (size_t) image.width + (size_t) x]; }

// Kept area in pixels (the sum of coverage).
double coverage (const MaskImage& image)
{
    return std::accumulate (image.pixels.begin(), image.pixels.end(), 0.0) / 255.0;
}

bool allEqual (const MaskImage& image, int value)
{
    return std::all_of (image.pixels.begin(), image.pixels.end(), [value] (uint8_t v) { return v == value; });
}

// Switches the C library to a locale that writes "1,5" for as long as it lives: an
// installed one, else one built from the system's locale sources in a scratch folder.
struct DecimalCommaLocale
{
    DecimalCommaLocale()
    {
        for (const char* name : { "vi_VN.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                done();
                return;
            }
        const auto folder = scratch.folder.getChildFile ("locales");
        folder.createDirectory();
        juce::ChildProcess build;
        if (build.start (juce::StringArray { "localedef", "-i", "vi_VN", "-f", "UTF-8", "-c",
                                             folder.getChildFile ("vi_VN.UTF-8").getFullPathName() }))
        {
            build.waitForProcessToFinish (60000);
            ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            if (std::setlocale (LC_ALL, "vi_VN.UTF-8") != nullptr)
                done();
        }
    }
    ~DecimalCommaLocale()
    {
        std::setlocale (LC_ALL, "C.UTF-8");
        ::unsetenv ("LOCPATH");
    }
    void done()
    {
        char text[16];
        std::snprintf (text, sizeof (text), "%g", 1.5);
        active = juce::String (text) == "1,5";
    }
    zorvatest::ScratchFolder scratch;
    bool active = false;
};
}

TEST (DrawnMask, KeysWriteNumbersTheSameEverywhere)
{
    const auto triangle = maskOf ({ { false, { { 0.1f, 0.2f }, { 0.5f, 0.2f }, { 0.3f, 0.8f } } } }, 8.0f);
    const auto keyTable = [&triangle]
    {
        return std::vector<std::pair<juce::String, juce::String>> {
            { maskKey (triangle, 960, 540), "960x540|8|0|0|+0.1,0.2;0.5,0.2;0.3,0.8;" },
            { maskKey (maskOf ({}, 8.0f), 384, 216), "384x216|8|0|0" },
            { maskKey (maskOf ({}, 0.25f, 1234567.0f, true), -5, 0), "-5x0|0.25|1.23457e+06|1" },
            { maskKey (maskOf ({}, 0.0001f, 0.00001f), 1, 1), "1x1|0.0001|1e-05|0" },
            { maskKey (maskOf ({ { true, { { 2.0f, -0.5f } } }, { false, {} } }, 200.0f, -100.0f), 10, 10), "10x10|200|-100|0|-2,-0.5;|+" },
        };
    };
    for (const auto& [key, expected] : keyTable())
        EXPECT_EQ (key, expected);

    // Numbers that differ only past the sixth significant digit give the same key.
    auto nearly = triangle;
    nearly.shapes[0].points[0].x = 0.1000001f;
    EXPECT_EQ (maskKey (nearly, 960, 540), maskKey (triangle, 960, 540));
    nearly.shapes[0].points[0].x = 0.10001f;
    EXPECT_NE (maskKey (nearly, 960, 540), maskKey (triangle, 960, 540));

    // The same under a locale whose decimal mark is a comma, and the scene file too.
    const auto sceneText = cameratest::fileText (cameratest::sceneFrom (camerafixtures::busySceneText()));
    DecimalCommaLocale comma;
    if (! comma.active)
        GTEST_SKIP() << "no locale with a decimal comma could be set up here";
    for (const auto& [key, expected] : keyTable())
        EXPECT_EQ (key, expected);
    EXPECT_EQ (cameratest::fileText (cameratest::sceneFrom (camerafixtures::busySceneText())), sceneText);
}

TEST (DrawnMask, ShapesHolesAndInversion)
{
    constexpr int w = 192, h = 108;
    const struct
    {
        const char* what;
        MaskSettings mask;
        int inside, outside;   // at (96, 54) and at (5, 5)
    } cases[] = {
        { "no shapes", maskOf ({}), 255, 255 },
        { "no shapes, inverted", maskOf ({}, 0, 0, true), 0, 0 },
        { "only short shapes", maskOf ({ { false, { { 0, 0 }, { 1, 1 } } } }), 255, 255 },
        { "only holes", maskOf ({ rect (0.2f, 0.2f, 0.8f, 0.8f, true) }), 0, 0 },
        { "only holes, inverted", maskOf ({ rect (0.2f, 0.2f, 0.8f, 0.8f, true) }, 0, 0, true), 255, 255 },
        { "keep area", maskOf ({ rect (0.25f, 0.25f, 0.75f, 0.75f) }), 255, 0 },
        { "keep area, inverted", maskOf ({ rect (0.25f, 0.25f, 0.75f, 0.75f) }, 0, 0, true), 0, 255 },
        { "hole in a keep area", maskOf ({ rect (0.0f, 0.0f, 1.0f, 1.0f), rect (0.4f, 0.4f, 0.6f, 0.6f, true) }), 0, 255 },
        { "keep over a hole", maskOf ({ rect (0.0f, 0.0f, 1.0f, 1.0f), rect (0.4f, 0.4f, 0.6f, 0.6f, true),
                                        rect (0.45f, 0.45f, 0.55f, 0.55f) }), 255, 255 },
        { "feathered keep area", maskOf ({ rect (0.25f, 0.25f, 0.75f, 0.75f) }, 8.0f), 255, 0 },
    };
    for (const auto& c : cases)
    {
        const auto image = rasteriseMask (c.mask, w, h);
        ASSERT_EQ (image.width, w);
        ASSERT_EQ (image.height, h);
        ASSERT_EQ (image.pixels.size(), (size_t) (w * h));
        EXPECT_EQ (at (image, 96, 54), c.inside) << c.what;
        EXPECT_EQ (at (image, 5, 5), c.outside) << c.what;
    }
    EXPECT_TRUE (allEqual (rasteriseMask (maskOf ({}, 8.0f), w, h), 255));   // blurring a uniform picture keeps it

    // Upright: a keep area at the top of the camera lies in the first rows.
    const auto top = rasteriseMask (maskOf ({ rect (0.0f, 0.0f, 1.0f, 0.25f) }), 100, 100);
    EXPECT_EQ (at (top, 50, 5), 255);
    EXPECT_EQ (at (top, 50, 95), 0);

    // A triangle's coverage is its area, to within its antialiased edge.
    const auto tri = rasteriseMask (maskOf ({ { false, { { 0.1f, 0.2f }, { 0.5f, 0.2f }, { 0.3f, 0.8f } } } }), 960, 540);
    EXPECT_NEAR (coverage (tri), 0.5 * (0.4 * 960) * (0.6 * 540), 600.0);
}

TEST (DrawnMask, ExpandGrowsAndShrinksByItsScaledAmount)
{
    // At 960 wide the expand is halved: 40 means 20 pixels on every side.
    constexpr int w = 960, h = 540;
    const auto box = rect (0.25f, 0.25f, 0.75f, 0.75f);   // 480 x 270 pixels
    const auto hole = rect (0.4f, 0.4f, 0.6f, 0.6f, true);  // 192 x 108 pixels
    const double boxArea = 480.0 * 270.0, holeArea = 192.0 * 108.0;
    const double roundCorners = (4.0 - juce::MathConstants<double>::pi) * 20.0 * 20.0;
    const struct
    {
        const char* what;
        std::vector<MaskShape> shapes;
        float expand;
        double expected;
    } cases[] = {
        { "plain", { box }, 0.0f, boxArea },
        { "grown", { box }, 40.0f, 520.0 * 310.0 - roundCorners },
        { "shrunk", { box }, -40.0f, 440.0 * 230.0 },
        { "tiny expand: fill only", { box }, 0.02f, boxArea },
        { "hole narrowed", { box, hole }, 40.0f, 520.0 * 310.0 - roundCorners - 152.0 * 68.0 },
        { "hole widened", { box, hole }, -40.0f, 440.0 * 230.0 - (232.0 * 148.0 - roundCorners) },
        { "plain hole", { box, hole }, 0.0f, boxArea - holeArea },
    };
    for (const auto& c : cases)
    {
        const auto image = rasteriseMask (maskOf (c.shapes, 0.0f, c.expand), w, h);
        EXPECT_NEAR (coverage (image), c.expected, 0.01 * c.expected) << c.what;
    }
    // Pixels just outside the plain box are kept once it grows, just inside are cut once it shrinks.
    EXPECT_EQ (at (rasteriseMask (maskOf ({ box }, 0.0f, 40.0f), w, h), 230, 270), 255);
    EXPECT_EQ (at (rasteriseMask (maskOf ({ box }, 0.0f, -40.0f), w, h), 250, 270), 0);
}

TEST (DrawnMask, FeatherThresholdsAndTheBoxBlur)
{
    const auto box = rect (0.25f, 0.25f, 0.75f, 0.75f);
    const auto levels = [] (const MaskImage& image) { return std::set<uint8_t> (image.pixels.begin(), image.pixels.end()); };
    // At 960 wide, feather 1.9 is below half a pixel of blur: only the hard edge; 2 blurs.
    EXPECT_EQ (levels (rasteriseMask (maskOf ({ box }, 1.9f), 960, 540)), (std::set<uint8_t> { 0, 255 }));
    EXPECT_GT (levels (rasteriseMask (maskOf ({ box }, 2.0f), 960, 540)).size(), 2u);

    // Feathering keeps the kept area and softens the edge over about three radii.
    const auto soft = rasteriseMask (maskOf ({ box }, 200.0f), 960, 540);
    EXPECT_NEAR (coverage (soft), 480.0 * 270.0, 0.03 * 480.0 * 270.0);
    EXPECT_EQ (at (soft, 480, 270), 255);
    EXPECT_EQ (at (soft, 0, 0), 0);
    EXPECT_GT (at (soft, 240, 270), 60);
    EXPECT_LT (at (soft, 240, 270), 195);
    const auto inverted = rasteriseMask (maskOf ({ box }, 200.0f, 0.0f, true), 960, 540);
    for (size_t i = 0; i < soft.pixels.size(); i += 997)
        EXPECT_EQ (inverted.pixels[i], 255 - soft.pixels[i]);

    // Three box passes of radius 1 over a step (the rows are alike, so the passes down
    // the columns change nothing). Worked out by hand: window 3, (sum + 1) / 3.
    MaskImage step;
    step.width = 8;
    step.height = 3;
    for (int row = 0; row < 3; ++row)
        for (uint8_t v : { 0, 0, 0, 0, 255, 255, 255, 255 })
            step.pixels.push_back (v);
    MaskSettings radiusOne;
    radiusOne.feather = 240.0f;   // sigma = 8 / 1920 * 240 / 2 = 0.5: radius 1
    maskdetail::featherAndInvert (step, radiusOne);
    const std::vector<uint8_t> row (step.pixels.begin(), step.pixels.begin() + 8);
    EXPECT_EQ (row, (std::vector<uint8_t> { 0, 9, 38, 94, 161, 217, 246, 255 }));
    EXPECT_TRUE (std::equal (row.begin(), row.end(), step.pixels.begin() + 16));
}

TEST (DrawnMask, EmptyAndOddSizes)
{
    const auto mask = maskOf ({ rect (0.25f, 0.25f, 0.75f, 0.75f) }, 20.0f, 10.0f);
    for (const auto& [w, h] : { std::pair { 0, 540 }, std::pair { 960, 0 }, std::pair { -5, 540 }, std::pair { 960, -5 }, std::pair { -5, -5 } })
    {
        const auto image = rasteriseMask (mask, w, h);
        EXPECT_EQ (image.width, 0);
        EXPECT_EQ (image.height, 0);
        EXPECT_TRUE (image.pixels.empty());
    }
    // Widths that are not a multiple of four (cairo pads its rows) and single pixels.
    for (const auto& [w, h] : { std::pair { 97, 55 }, std::pair { 1, 1 }, std::pair { 3, 7 } })
    {
        const auto image = rasteriseMask (maskOf ({ rect (-1.0f, -1.0f, 2.0f, 2.0f) }), w, h);
        EXPECT_TRUE (allEqual (image, 255)) << w << " x " << h;
    }
    const auto odd = rasteriseMask (maskOf ({ rect (0.0f, 0.0f, 0.5f, 1.0f) }), 97, 55);
    EXPECT_EQ (at (odd, 10, 50), 255);
    EXPECT_EQ (at (odd, 80, 50), 0);

    // A picture whose bytes do not match its size is left alone.
    MaskImage broken;
    broken.width = 10;
    broken.height = 10;
    broken.pixels.assign (5, 7);
    maskdetail::featherAndInvert (broken, maskOf ({}, 200.0f, 0.0f, true));
    EXPECT_EQ (broken.pixels, std::vector<uint8_t> (5, 7));
}
