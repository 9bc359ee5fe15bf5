// The blurred, tinted cover behind modal dialogs: the blur itself on images, the picture
// of a window, the tint per theme, and how it keeps its place over its window.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "ui/ModalBackdrop.h"
#include "DrawingProbe.h"
#include <functional>

namespace
{
const juce::Colour red { 0xffd02030 }, blue { 0xff2040c0 };

// An opaque image whose pixels are left of `edge` in one colour and the rest in another.
juce::Image halves (int width, int height, int edge, juce::Colour left, juce::Colour right)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, x < edge ? left : right);
    return image;
}

// Paints its left half black and its right half white.
struct TwoTone : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.fillRect (0, 0, getWidth() / 2, getHeight());
    }
};
}

TEST (ModalBackdropBlur, ASharpEdgeBecomesAGradientThreePixelsEachWay)
{
    // A vertical edge between x = 19 and x = 20 on a picture 40 x 9.
    auto image = halves (40, 9, 20, red, blue);
    ModalBackdrop::blur (image);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Pixels further than three from the edge only see their own side: unchanged, even
        // in the top and bottom rows and at the picture's ends (no dark or clear frame).
        for (int x = 0; x <= 16; ++x)
            EXPECT_COLOUR_NEAR (image.getPixelAt (x, y), red) << "(" << x << ", " << y << ")";
        for (int x = 23; x < image.getWidth(); ++x)
            EXPECT_COLOUR_NEAR (image.getPixelAt (x, y), blue) << "(" << x << ", " << y << ")";

        // Between them a gradient: red falls and blue rises at every step, and the picture stays opaque.
        for (int x = 17; x <= 23; ++x)
        {
            const auto previous = image.getPixelAt (x - 1, y), current = image.getPixelAt (x, y);
            EXPECT_LT (current.getRed(), previous.getRed()) << "(" << x << ", " << y << ")";
            EXPECT_GT (current.getBlue(), previous.getBlue()) << "(" << x << ", " << y << ")";
            EXPECT_EQ (current.getAlpha(), 255) << "(" << x << ", " << y << ")";
        }

        // The two pixels at the edge are mirror images of each other.
        const auto a = image.getPixelAt (19, y), b = image.getPixelAt (20, y);
        EXPECT_NEAR (a.getRed() + b.getRed(), red.getRed() + blue.getRed(), 2);
        EXPECT_NEAR (a.getBlue() + b.getBlue(), red.getBlue() + blue.getBlue(), 2);
    }
}

TEST (ModalBackdropBlur, ColoursAndTransparencyAreKept)
{
    struct Case { const char* what; juce::Colour colour; int width, height; };
    const Case cases[] = {
        { "opaque", juce::Colour (0xff3a7bd5), 20, 12 },
        { "half transparent", juce::Colour (0x80e0a040), 20, 12 },
        { "smaller than the kernel", juce::Colour (0xff10c080), 3, 2 },
        { "one pixel", juce::Colour (0xffc04080), 1, 1 },
    };
    for (auto& c : cases)
    {
        auto image = halves (c.width, c.height, c.width, c.colour, c.colour);
        ModalBackdrop::blur (image);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_COLOUR_NEAR (image.getPixelAt (x, y), c.colour) << c.what << " (" << x << ", " << y << ")";
    }

    // Pictures of other formats are made ARGB; a null picture stays null.
    juce::Image rgb (juce::Image::RGB, 10, 10, false, juce::SoftwareImageType());
    rgb.clear (rgb.getBounds(), red);
    ModalBackdrop::blur (rgb);
    EXPECT_EQ (rgb.getFormat(), juce::Image::ARGB);
    EXPECT_COLOUR_NEAR (rgb.getPixelAt (0, 0), red);

    juce::Image none;
    ModalBackdrop::blur (none);
    EXPECT_FALSE (none.isValid());
}

TEST (ModalBackdropBlur, SnapshotOfAWindow)
{
    TwoTone window;
    window.setSize (200, 100);
    const auto picture = ModalBackdrop::blurredSnapshot (window, window.getLocalBounds());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 50, 25)) << "a quarter of the size";
    EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);
    EXPECT_COLOUR_NEAR (picture.getPixelAt (2, 12), juce::Colours::black);
    EXPECT_COLOUR_NEAR (picture.getPixelAt (47, 12), juce::Colours::white);
    const auto middle = picture.getPixelAt (25, 12).getBrightness();
    EXPECT_GT (middle, 0.2f);
    EXPECT_LT (middle, 0.8f);

    // No picture of nothing.
    juce::Component empty;
    EXPECT_FALSE (ModalBackdrop::blurredSnapshot (empty, empty.getLocalBounds()).isValid());
    TwoTone tiny;
    tiny.setSize (1, 1);
    EXPECT_FALSE (ModalBackdrop::blurredSnapshot (tiny, tiny.getLocalBounds()).isValid());
}

TEST (ModalBackdropLook, TintFollowsTheTheme)
{
    ModernLookAndFeel laf;
    ModalBackdrop backdrop (laf);
    backdrop.setSize (40, 30);
    const juce::Colour behind (0xff808080);

    for (bool dark : { true, false })
    {
        auto palette = laf.getPalette();
        palette.dark = dark;
        laf.setPalette (palette);

        // Without a picture: the tint alone.
        backdrop.snapshot = {};
        auto canvas = drawingprobe::paint (40, 30, behind, [&] (juce::Graphics& g) { backdrop.paint (g); });
        EXPECT_COLOUR_NEAR (canvas.at (20, 15), drawingprobe::over (behind, ModalBackdrop::tint (dark))) << dark;

        // With one: the picture stretched over the whole backdrop, tinted.
        backdrop.snapshot = halves (8, 3, 4, red, blue);
        canvas = drawingprobe::paint (40, 30, behind, [&] (juce::Graphics& g) { backdrop.paint (g); });
        EXPECT_COLOUR_NEAR (canvas.at (1, 15), drawingprobe::over (red, ModalBackdrop::tint (dark))) << dark;
        EXPECT_COLOUR_NEAR (canvas.at (38, 15), drawingprobe::over (blue, ModalBackdrop::tint (dark))) << dark;
    }
    EXPECT_EQ (ModalBackdrop::tint (true), juce::Colour (0x730a0e16));
    EXPECT_EQ (ModalBackdrop::tint (false), juce::Colour (0x380f172a));
}

TEST (ModalBackdropLook, KeepsItsPlaceOverItsWindow)
{
    ModernLookAndFeel laf;
    TwoTone window;
    window.setSize (400, 300);
    juce::Component other;
    window.addAndMakeVisible (other);

    ModalBackdrop backdrop (laf);
    backdrop.setAlwaysOnTop (true);
    int clicks = 0;
    backdrop.onClick = [&] { ++clicks; };
    backdrop.showOver (window);

    EXPECT_EQ (backdrop.getParentComponent(), &window);
    EXPECT_EQ (backdrop.getBounds(), window.getLocalBounds());
    EXPECT_TRUE (backdrop.snapshot.isValid());
    EXPECT_EQ (backdrop.getAlpha(), 0.0f) << "it fades in";
    EXPECT_EQ (backdrop.getTimerInterval(), 16) << "60 Hz while fading";

    // Fully faded in: alpha 1 and a slower timer from then on.
    backdrop.fadeStartMs = juce::Time::getMillisecondCounterHiRes() - 1000.0;
    backdrop.timerCallback();
    EXPECT_EQ (backdrop.getAlpha(), 1.0f);
    EXPECT_EQ (backdrop.getTimerInterval(), 200);

    // Another child brought over it, the window resized: the next tick puts it right.
    other.toFront (false);
    window.setSize (500, 360);
    backdrop.timerCallback();
    EXPECT_EQ (window.getChildComponent (window.getNumChildComponents() - 1), &backdrop);
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (0, 0, 500, 360));

    // Showing it over the same window again keeps its picture.
    const auto picture = backdrop.snapshot;
    backdrop.showOver (window);
    EXPECT_TRUE (backdrop.snapshot == picture);

    backdrop.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &backdrop, &backdrop,
                          juce::Time(), {}, juce::Time(), 1, false });
    EXPECT_EQ (clicks, 1);

    backdrop.detach();
    EXPECT_EQ (backdrop.getParentComponent(), nullptr);
    EXPECT_FALSE (backdrop.snapshot.isValid());
    EXPECT_FALSE (backdrop.isTimerRunning());

    // A window too small for a picture gets the tint alone.
    TwoTone tiny;
    tiny.setSize (1, 1);
    backdrop.showOver (tiny);
    EXPECT_EQ (backdrop.getParentComponent(), &tiny);
    EXPECT_FALSE (backdrop.snapshot.isValid());
}
