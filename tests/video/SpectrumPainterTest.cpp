// The spectrum step of a video picture: bar geometry, the flat row without bands,
// clamping, the automatic colour, a colour's own alpha, and the turning record.
#include <gtest/gtest.h>
#include "video/VideoFrame.h"
#include "VideoTestKit.h"
#include "ui/DrawingProbe.h"

#include <array>
#include <cmath>

namespace
{
using video::VideoFrame;
using video::VideoProject;
using Style = VideoProject::SpectrumStyle;

// A frame of 1080 x 1920 (m = 1080) whose spectrum fills `area`.
VideoFrame frameWith (VideoProject p, juce::Rectangle<float> area)
{
    VideoFrame frame;
    frame.prepare (p, 1080, 1920, {}, 10.0);
    // Set after prepare, so that the test's area replaces the layout prepare made.
    frame.layout.spectrum = area;
    return frame;
}

juce::Image spectrum (const VideoFrame& frame, double t, const float* bands, int w = 1080, int h = 600)
{
    // The canvas shows the top 600 rows of the 1920 high frame, unscaled, so areas and pixel
    // positions in the tests share the frame's coordinates. The black ground makes expected blends
    // easy to compute.
    return videotest::paint (w, h, [&] (juce::Graphics& g) { frame.drawSpectrum (g, t, bands); }, juce::Colours::black);
}

// The array is returned by value. Passing all (x).data() straight into a call works because the
// temporary lives until the full expression ends; a pointer stored for later would dangle.
std::array<float, 48> all (float v)
{
    std::array<float, 48> b {};
    b.fill (v);
    return b;
}
}

// 1080 / 48 bars gives the slot of 22.5, and the bar takes 0.58 of it, centred: (22.5 - 13.05) / 2
// = 4.725 on each side. Samples stay clear of the partly covered edge pixels. The last bar, 47,
// starts at 1057.5 + 4.725 = 1062.225, so x 1063 is inside it and 1077 is past its end at
// 1075.275.
TEST (VideoSpectrumPainter, BarsAt1080PixelsWide)
{
    VideoProject p;
    p.spectrum = Style::bars;
    const auto frame = frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f });
    const auto full = all (1.0f);
    const auto image = spectrum (frame, 0.0, full.data());
    // Slot 22.5, bar 13.05: bar 0 covers x 4.725 .. 17.775, bar 1 from 27.225.
    for (int x : { 5, 11, 16, 28, 1063 })
        EXPECT_EQ (image.getPixelAt (x, 400), juce::Colours::white) << x;
    for (int x : { 2, 19, 25, 1077 })
        EXPECT_EQ (image.getPixelAt (x, 400), juce::Colours::black) << x;
    // Full bars reach the top; their reflection is at most 0.035 m high below the bottom.
    EXPECT_EQ (image.getPixelAt (11, 110), juce::Colours::white);
    EXPECT_COLOUR_NEAR (image.getPixelAt (11, 500 + 20), drawingprobe::over (juce::Colours::black, juce::Colour (0x38ffffff)));
    // 0.035 x 1080 is 37.8 pixels, so 38 rows plus a margin of 5 lies below the reflection.
    EXPECT_EQ (image.getPixelAt (11, 500 + 5 + 38), juce::Colours::black);

    // Bands above 1 draw like 1, below 0 like 0.
    const auto over = all (1.4f), under = all (-0.2f), zero = all (0.0f);
    // The whole picture is compared, so clamping has to hold for the reflection as well as the
    // bars.
    EXPECT_EQ (videotest::differingPixels (spectrum (frame, 0.0, over.data()), image), 0);
    EXPECT_EQ (videotest::differingPixels (spectrum (frame, 0.0, under.data()), spectrum (frame, 0.0, zero.data())), 0);
    // A band of 0 still shows a bar 2 pixels high.
    const auto low = spectrum (frame, 0.0, zero.data());
    // The area's bottom is 500, so the lowest bar fills rows 498 and 499, and 497 is the first row
    // that must stay black.
    EXPECT_COLOUR_NEAR (low.getPixelAt (11, 499), juce::Colours::white);
    EXPECT_EQ (low.getPixelAt (11, 497), juce::Colours::black);
}

// Bands run outwards from the centre and are mirrored, so a single raised band must show up as a
// pair of bars. Row 150 tells them apart: a full bar reaches up to 100, while a bar for a zero
// band stops just above 500.
TEST (VideoSpectrumPainter, LowestBandsInTheMiddle)
{
    VideoProject p;
    p.spectrum = Style::bars;
    const auto frame = frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f });
    auto bands = all (0.0f);
    bands[0] = 1.0f;
    const auto image = spectrum (frame, 0.0, bands.data());
    // Band 0 is bars 23 and 24, either side of the middle; odd bands are not shown.
    EXPECT_EQ (image.getPixelAt ((int) (23 * 22.5 + 11), 150), juce::Colours::white);
    // Bar 24 spans x 544.725 to 557.775, and the sample is at 551. Bar 22 below belongs to a
    // higher band, which is 0 here.
    EXPECT_EQ (image.getPixelAt ((int) (24 * 22.5 + 11), 150), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt ((int) (22 * 22.5 + 11), 150), juce::Colours::black);
    bands = all (0.0f);
    bands[1] = 1.0f;
    // Raising band 1 alone must change no pixel against silence.
    EXPECT_EQ (videotest::differingPixels (spectrum (frame, 0.0, bands.data()), spectrum (frame, 0.0, all (0.0f).data())), 0);
}

// A null band pointer is valid input and differs from bands of zero: the bars then stand at 6
// percent of the area's height, not at the minimum.
TEST (VideoSpectrumPainter, WithoutBandsARowAtSixPercent)
{
    VideoProject p;
    p.spectrum = Style::bars;
    const auto tall = spectrum (frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f }), 0.0, nullptr);
    // The bar covers rows 476 to 499; 477 and 474 leave a pixel of room around its top edge.
    EXPECT_EQ (tall.getPixelAt (11, 477), juce::Colours::white);   // 0.06 x 400 = 24 pixels
    EXPECT_EQ (tall.getPixelAt (11, 474), juce::Colours::black);
    const auto flat = spectrum (frameWith (p, { 0.0f, 100.0f, 1080.0f, 20.0f }), 0.0, nullptr);
    // 0.06 x 20 is only 1.2 pixels, so the minimum of 2 applies and the bar covers rows 118 and
    // 119.
    EXPECT_COLOUR_NEAR (flat.getPixelAt (11, 118), juce::Colours::white);   // never below 2 pixels
    EXPECT_EQ (flat.getPixelAt (11, 118 - 2), juce::Colours::black);
}

// A spectrumColour of 0 asks for the automatic colour, which depends on the scene only while the
// background is a scene.
TEST (VideoSpectrumPainter, AutomaticColourAndOwnAlpha)
{
    const auto bars = all (0.5f);
    struct Case
    {
        VideoProject::Background background;
        const char* scene;
        juce::uint32 colour;
        juce::Colour expected;
    };
    // The image row names a scene with a colour of its own and still expects white, so the name
    // must be ignored there. An unknown scene falls back to white, and in the last row an explicit
    // colour wins over the scene's.
    const Case cases[] = { { VideoProject::Background::scene, "night-drive", 0, juce::Colour (0xfffbbf24) },
                           { VideoProject::Background::scene, "violet-glow", 0, juce::Colour (0xfff0abfc) },
                           { VideoProject::Background::scene, "no-such-scene", 0, juce::Colours::white },
                           { VideoProject::Background::image, "night-drive", 0, juce::Colours::white },
                           { VideoProject::Background::slideshow, "sea", 0, juce::Colours::white },
                           { VideoProject::Background::scene, "night-drive", 0xff38bdf8, juce::Colour (0xff38bdf8) } };
    for (const auto& c : cases)
    {
        VideoProject p;
        p.background = c.background;
        p.scene = c.scene;
        p.spectrumColour = c.colour;
        p.spectrum = Style::bars;
        const auto image = spectrum (frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f }), 0.0, bars.data());
        EXPECT_COLOUR_NEAR (image.getPixelAt (11, 400), c.expected) << c.scene;
    }

    // Half-transparent white: bars, wave line and spokes keep alpha 128; the reflection,
    // the wave's fill, the glow and the ring's outline use their own alphas.
    VideoProject p;
    p.spectrumColour = 0x80ffffff;
    p.spectrum = Style::bars;
    const auto half = spectrum (frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f }), 0.0, bars.data());
    EXPECT_COLOUR_NEAR (half.getPixelAt (11, 400), drawingprobe::over (juce::Colours::black, juce::Colour (0x80ffffff)));
    // The same 0x38 as under opaque white in the first test: the reflection's alpha replaces the
    // colour's and is not multiplied by it.
    EXPECT_COLOUR_NEAR (half.getPixelAt (11, 510), drawingprobe::over (juce::Colours::black, juce::Colour (0x38ffffff)));

    p.spectrum = Style::wave;
    const auto wave = spectrum (frameWith (p, { 0.0f, 100.0f, 1080.0f, 400.0f }), 0.0, all (1.0f).data());
    // Full bands put the line on the area's top edge. The fill is painted first at 0xd9 and the
    // line over it at 0x80, so the expected value nests the two blends in that order.
    EXPECT_COLOUR_NEAR (wave.getPixelAt (540, 100), drawingprobe::over (drawingprobe::over (juce::Colours::black, juce::Colour (0xd9ffffff)),
                                                                       juce::Colour (0x80ffffff)));
    EXPECT_GT (wave.getPixelAt (540, 300).getBrightness(), wave.getPixelAt (540, 480).getBrightness()) << "the fill fades downwards";

    p.spectrum = Style::ring;
    // The area is a 600 pixel square centred on (540, 300), and r0 comes to about 171.4, the
    // circle from which the spokes start.
    const auto ring = spectrum (frameWith (p, { 240.0f, 0.0f, 600.0f, 600.0f }), 0.0, all (0.0f).data());
    const float r0 = 300.0f / 1.75f;
    // The outline circle at r0 in white at alpha 0x66; a spoke (glow, then the colour) above it.
    EXPECT_COLOUR_NEAR (ring.getPixelAt (540 + (int) std::round (r0 * std::cos (0.3)), 300 + (int) std::round (r0 * std::sin (0.3))),
                        drawingprobe::over (juce::Colours::black, juce::Colour (0x66ffffff)));
    // Pixel (540, 121) is 8 pixels outside the circle, straight up, so spokes need a visible
    // length there even though the bands are 0.
    EXPECT_COLOUR_NEAR (ring.getPixelAt (540, 300 - (int) r0 - 8),
                        drawingprobe::over (drawingprobe::over (juce::Colours::black, juce::Colour (0x59ffffff)), juce::Colour (0x80ffffff)));
}

TEST (VideoSpectrumPainter, RecordTurnsAQuarterIn1309Milliseconds)
{
    VideoProject p;
    p.spectrum = Style::ring;
    p.vinyl = true;
    p.spectrumColour = 0xffff0000;
    const auto frame = frameWith (p, { 100.0f, 100.0f, 400.0f, 400.0f });
    const float r0 = 200.0f / 1.75f;
    // r0 is about 114.3, so this is 17 pixels from the centre: inside the label, and far enough
    // out to tell the bar from the plain label beside it.
    const int along = (int) (0.15f * r0);
    const auto label = juce::Colour (0xffff0000), bar = drawingprobe::over (juce::Colour (0xffff0000), juce::Colour (0x99000000));

    const auto level = spectrum (frame, 0.0, nullptr, 600, 600);
    EXPECT_COLOUR_NEAR (level.getPixelAt (300 + along, 299), bar);
    EXPECT_COLOUR_NEAR (level.getPixelAt (300 - along, 300), bar);
    EXPECT_COLOUR_NEAR (level.getPixelAt (300, 300 + along), label);
    // The record itself, with its grooves, around the label.
    EXPECT_COLOUR_NEAR (level.getPixelAt (300, 300 + (int) (0.62f * r0)), juce::Colour (0xff0a0a0a));

    // No bands are passed here either, so the turning must depend on the time alone.
    const auto quarter = spectrum (frame, juce::MathConstants<double>::pi / 2.4, nullptr, 600, 600);
    EXPECT_COLOUR_NEAR (quarter.getPixelAt (299, 300 + along), bar);
    EXPECT_COLOUR_NEAR (quarter.getPixelAt (300, 300 - along), bar);
    // This spot was covered by the bar at time 0; finding the plain label shows that the bar moved
    // and was not merely drawn twice.
    EXPECT_COLOUR_NEAR (quarter.getPixelAt (300 + along, 300), label);

    // Without the record: only the outline inside the ring.
    p.vinyl = false;
    // frameWith takes the project by value, so the change to vinyl needs a newly prepared frame;
    // the earlier one is unaffected.
    const auto plain = spectrum (frameWith (p, { 100.0f, 100.0f, 400.0f, 400.0f }), 0.0, nullptr, 600, 600);
    EXPECT_EQ (plain.getPixelAt (300, 300), juce::Colours::black);
}

// Comparing with an untouched black canvas also catches stray outlines, glows and reflections,
// which single samples could miss.
TEST (VideoSpectrumPainter, NothingWithoutRoomOrStyle)
{
    VideoProject p;
    p.spectrum = Style::none;
    VideoFrame frame;
    // Prepared directly, without frameWith, so the style is tested with the layout that prepare
    // itself makes.
    frame.prepare (p, 1080, 1920, {}, 10.0);
    const auto black = videotest::paint (1080, 600, [] (juce::Graphics&) {}, juce::Colours::black);
    EXPECT_EQ (videotest::differingPixels (spectrum (frame, 0.0, all (1.0f).data()), black), 0);
    for (auto style : { Style::bars, Style::wave, Style::ring })
    {
        p.spectrum = style;
        // Zero width, zero height and a negative width, each with full bands, so an empty picture
        // can't be put down to silent input.
        for (const auto& area : { juce::Rectangle<float> (0, 100, 0, 200), juce::Rectangle<float> (0, 100, 500, 0),
                                  juce::Rectangle<float> (0, 100, -50, 200) })
            EXPECT_EQ (videotest::differingPixels (spectrum (frameWith (p, area), 0.0, all (1.0f).data()), black), 0);
    }
}
