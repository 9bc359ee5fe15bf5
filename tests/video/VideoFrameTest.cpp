// The video frame: the layout's figures, the text block and the spectrum's room, the
// background kinds (slides, their cross-fades, missing, FIFO and BMP pictures), the
// intro's fade, the player bar's clock and the badge.
#include <gtest/gtest.h>
#include "video/VideoFrame.h"
#include "core/SharedSettings.h"
#include "support/TestHome.h"
#include "VideoTestKit.h"
#include "ui/DrawingProbe.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace
{
using video::VideoFrame;
using video::VideoLayout;
using video::VideoProject;
using Style = VideoProject::SpectrumStyle;
using Ratio = VideoProject::Ratio;

// JUCE reads a plain char literal as ASCII, so the Vietnamese texts have to come through fromUTF8
// to keep their letters.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// A project that paints only its background.
VideoProject bare()
{
    // With no dimming and no zoom a background pixel keeps its colour over time, so tests can
    // compare it with the picture's own. The background kind and its files are left for each
    // caller to set.
    VideoProject p;
    p.watermark = false;
    p.showProgress = false;
    p.showPerformer = false;
    p.spectrum = Style::none;
    p.dim = 0.0f;
    p.slowZoom = false;
    return p;
}

// The frame is painted over a coloured ground, white by default, so that a place left unpainted
// shows up. A test that asks whether anything was drawn passes a transparent ground and looks at
// the alpha instead.
juce::Image frameAt (const VideoFrame& frame, double t, const float* bands = nullptr, juce::Colour under = juce::Colours::white)
{
    // A frame that could not be prepared has width 0, and an image needs at least one pixel each
    // way.
    return videotest::paint (std::max (1, (int) frame.width), std::max (1, (int) frame.height),
                             [&] (juce::Graphics& g) { frame.drawFrame (g, t, bands); }, under);
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper
// but not the test that called it.
void writePng (const juce::File& file, juce::Colour colour, int w = 64, int h = 48)
{
    juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    // A JUCE file stream on an existing file starts at its end, so the name must be new. The
    // stream closes on return, so the picture is complete before a frame reads it.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// A 24-bit BMP of one colour: file header, BITMAPINFOHEADER, rows bottom-up padded to 4.
void writeBmp (const juce::File& file, juce::Colour colour, int w, int h)
{
    // Rows are rounded up to a multiple of four bytes: 5 pixels are 15 bytes, stored as 16, so a 5
    // x 3 picture makes a file of 54 + 48 = 102 bytes.
    const int row = (w * 3 + 3) & ~3, size = 54 + row * h;
    juce::MemoryOutputStream out;
    // JUCE's writeShort and writeInt write the low byte first, which is the order BMP asks for on
    // any machine.
    const auto u16 = [&] (int v) { out.writeShort ((short) v); };
    const auto u32 = [&] (int v) { out.writeInt (v); };
    out.write ("BM", 2);
    // The last value is where the pixels begin: 14 bytes of file header and 40 of picture header.
    u32 (size); u32 (0); u32 (54);
    // In order: header size, width, height, planes, bits per pixel, no compression, bytes of
    // pixels, pixels per metre both ways, and two palette counts of zero. A positive height is
    // what says that the rows run from the bottom up.
    u32 (40); u32 (w); u32 (h); u16 (1); u16 (24); u32 (0); u32 (row * h); u32 (2835); u32 (2835); u32 (0); u32 (0);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // BMP stores a pixel as blue, green, red.
            out.writeByte ((char) colour.getBlue());
            out.writeByte ((char) colour.getGreen());
            out.writeByte ((char) colour.getRed());
        }
        // This fills the row up to the length counted above; for 5 pixels it writes one byte.
        // Without it the following rows would be read shifted.
        for (int pad = w * 3; pad < row; ++pad)
            out.writeByte (0);
    }
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}
}

// The expected figures are fixed numbers, not repeats of the layout's formulas, so a changed
// proportion fails here. For example 151.2 is 0.14 of the width, and 211.2 is 0.11 of the height.
TEST (VideoLayout, FiguresOfA1080By1920Picture)
{
    VideoProject p;
    p.title = "Song";
    const auto l = VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {});
    EXPECT_FLOAT_EQ (l.safe.getX(), 151.2f);
    EXPECT_FLOAT_EQ (l.safe.getY(), 211.2f);
    EXPECT_FLOAT_EQ (l.safe.getWidth(), 777.6f);
    EXPECT_FLOAT_EQ (l.safe.getHeight(), 1248.0f);
    EXPECT_FLOAT_EQ (l.titleSize, 81.0f);
    EXPECT_FLOAT_EQ (l.progress.getHeight(), 75.6f);
    // The safe area ends at 211.2 + 1248 = 1459.2. The bar is 75.6 high and ends 38.4 above that,
    // so its top is at 1345.2.
    EXPECT_NEAR (l.progress.getY(), 1345.2f, 1.0e-3f);
    EXPECT_FALSE (l.sideBySide);
    // The spectrum sits 0.025 m above the player bar; without the bar 0.02 of the height
    // above the safe area's bottom.
    p.spectrum = Style::bars;
    EXPECT_NEAR (VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {}).spectrum.getBottom(), 1345.2f - 27.0f, 1.0e-3f);
    p.showProgress = false;
    // This comes to 1420.8, which is also where the player bar's bottom was: the spectrum takes
    // over the bar's room.
    EXPECT_NEAR (VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {}).spectrum.getBottom(), 211.2f + 1248.0f - 38.4f, 1.0e-3f);

    p.serifTitle = true;
    EXPECT_FLOAT_EQ (VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {}).titleSize, 91.8f);
    p.serifTitle = false;
    p.titleScale = 2.0f;   // as a project can hold it before it is read back
    // The scale is capped at 1.3 inside the layout, so 2.0 gives 105.3 and not 162.
    EXPECT_FLOAT_EQ (VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {}).titleSize, 1.3f * 81.0f);
}

// Both conditions are needed for the split: the wide ratio and the ring. The end of the test
// changes one at a time and expects sideBySide to be false for each.
TEST (VideoLayout, SixteenByNineRingSitsBesideTheTexts)
{
    VideoProject p;
    p.ratio = Ratio::ratio16x9;
    p.spectrum = Style::ring;
    p.title = "Song";
    p.intro = "A few words";
    const auto l = VideoLayout::compute (p, { 0, 0, 1920, 1080 }, true, true, { 3, 2 });
    ASSERT_TRUE (l.sideBySide);
    const float half = l.safe.getWidth() / 2.0f;
    // Every text row shares the left edge and the width of the left half, however short its text
    // is.
    for (const auto& r : { l.watermark, l.title, l.performer, l.intro, l.score })
    {
        EXPECT_FLOAT_EQ (r.getX(), l.safe.getX());
        EXPECT_FLOAT_EQ (r.getWidth(), half);
    }
    // The block is centred in the height; the ring is a square in the right half.
    EXPECT_NEAR ((l.watermark.getY() + l.score.getBottom()) / 2.0f, l.safe.getCentreY(), 1.0e-3f);
    // An empty rectangle would also pass the square check below, so its presence is asserted
    // first.
    EXPECT_FALSE (l.spectrum.isEmpty());
    EXPECT_FLOAT_EQ (l.spectrum.getWidth(), l.spectrum.getHeight());
    EXPECT_GE (l.spectrum.getX(), l.safe.getX() + half - 0.01f);
    // One and a half halves from the left edge is the middle of the right half.
    EXPECT_NEAR (l.spectrum.getCentreX(), l.safe.getX() + 1.5f * half, 1.0e-3f);
    // A tall text block does not take the ring's room in the other half.
    EXPECT_FALSE (VideoLayout::compute (p, { 0, 0, 1920, 1080 }, true, true, { 8, 1 }).spectrum.isEmpty());

    p.spectrum = Style::bars;
    const auto bars = VideoLayout::compute (p, { 0, 0, 1920, 1080 }, true, true, {});
    EXPECT_FALSE (bars.sideBySide);
    EXPECT_FLOAT_EQ (bars.title.getWidth(), bars.safe.getWidth());
    p.ratio = Ratio::ratio9x16;
    p.spectrum = Style::ring;
    EXPECT_FALSE (VideoLayout::compute (p, { 0, 0, 1080, 1920 }, true, true, {}).sideBySide);
}

// This walks 84 layouts: three styles, with and without the player bar, one to 14 lines. It works
// out the free room itself and expects a spectrum exactly when that room is large enough, so both
// sides of the threshold are covered.
TEST (VideoLayout, SpectrumOnlyWhereThereIsRoomBelowTheTexts)
{
    for (auto style : { Style::bars, Style::wave, Style::ring })
        for (bool progress : { true, false })
            for (int lines = 1; lines <= 14; ++lines)
            {
                VideoProject p;
                p.spectrum = style;
                p.showProgress = progress;
                p.title = "Song";
                p.intro = "Words";
                const auto l = VideoLayout::compute (p, { 0, 0, 720, 1280 }, true, true, { lines, 1 });
                const float m = 720.0f;
                // The score is the lowest row of the text block here, so its bottom is where the
                // free room starts.
                const float stackBottom = l.score.getBottom();
                // At this size the spectrum must end 18 pixels above the player bar, or 25.6 above
                // the bottom of the safe area when there is no bar.
                const float bottom = progress ? l.progress.getY() - 0.025f * m : l.safe.getBottom() - 0.02f * 1280.0f;
                SCOPED_TRACE (juce::String ((int) style) + " lines " + juce::String (lines));
                // Room of 57.6 pixels or less is too little, and the spectrum is then left out,
                // not squeezed in.
                EXPECT_EQ (l.spectrum.isEmpty(), bottom - stackBottom <= 0.08f * m);
                if (! l.spectrum.isEmpty())
                {
                    // The hundredth of a pixel allows for float rounding.
                    EXPECT_GE (l.spectrum.getY(), stackBottom - 0.01f);
                    EXPECT_LE (l.spectrum.getBottom(), bottom + 0.01f);
                }
            }
    VideoProject none;
    none.spectrum = Style::none;
    EXPECT_TRUE (VideoLayout::compute (none, { 0, 0, 720, 1280 }, true, true, {}).spectrum.isEmpty());
}

// The layout is worked out in prepare, so a change to the project shows only after the next
// prepare. The test changes one text at a time and prepares the same frame again.
TEST (VideoFrame, TextBlockFollowsTheTextsGiven)
{
    VideoProject p;
    // Each line is short enough not to wrap, so the height must be exactly twelve line heights.
    p.title = "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8\nLine 9\nLine 10\nLine 11\nLine 12";
    p.performer = utf8 ("  Hà Anh  ");
    VideoFrame frame;
    frame.prepare (p, 720, 1280, "Score 90", 120.0);
    EXPECT_FLOAT_EQ (frame.layout.title.getHeight(), 12.0f * frame.layout.titleLineHeight);
    EXPECT_TRUE (frame.layout.spectrum.isEmpty()) << "no room left for the spectrum";
    EXPECT_FALSE (frame.layout.performer.isEmpty());
    EXPECT_FALSE (frame.layout.score.isEmpty());

    // No score line, or the badge switched off: no score row, and the rest moves up.
    p.title = "Song";
    frame.prepare (p, 720, 1280, "Score 90", 120.0);
    // This has to be a copy, because the next prepare replaces the frame's layout.
    const auto withScore = frame.layout;
    // The score row can go for two reasons, an empty score text or the project's switch, and each
    // is tried alone.
    frame.prepare (p, 720, 1280, {}, 120.0);
    EXPECT_TRUE (frame.layout.score.isEmpty());
    p.showScore = false;
    frame.prepare (p, 720, 1280, "Score 90", 120.0);
    EXPECT_TRUE (frame.layout.score.isEmpty());
    EXPECT_GT (frame.layout.spectrum.getHeight(), 0.0f);
    // The score stands below the title, so taking it away must not move the title.
    EXPECT_EQ (frame.layout.title, withScore.title);

    // An empty singer's name takes no row.
    p.performer = "   ";
    frame.prepare (p, 720, 1280, {}, 120.0);
    EXPECT_TRUE (frame.layout.performer.isEmpty());
}

// A slide lasts 8 s and blends into the next over its last 0.6 s, so 7.4 s is still the pure
// picture and 7.7 s an even mix. Past the last slide the show starts over.
TEST (VideoFrame, BackgroundSlidesAndTheirCrossFades)
{
    zorvatest::ScratchFolder pictures;
    const auto red = pictures.folder.getChildFile ("red.png"), green = pictures.folder.getChildFile ("green.png"),
               blue = pictures.folder.getChildFile ("blue.png");
    writePng (red, juce::Colour (0xffff0000));
    // The sizes differ from the frame's shape, so each picture has to be scaled to cover it.
    writePng (green, juce::Colour (0xff00ff00), 30, 90);
    writePng (blue, juce::Colour (0xff0000ff));

    auto p = bare();
    p.background = VideoProject::Background::slideshow;
    p.files = { red.getFullPathName(), green.getFullPathName(), blue.getFullPathName() };
    VideoFrame frame;
    frame.prepare (p, 90, 160, {}, 60.0);
    ASSERT_EQ (frame.slides.size(), 3);
    // The centre is sampled because the vignette darkens the edges.
    const auto centre = [&] (double t) { return frameAt (frame, t).getPixelAt (45, 80); };
    EXPECT_COLOUR_NEAR (centre (3.0), juce::Colour (0xffff0000));
    EXPECT_COLOUR_NEAR (centre (7.4), juce::Colour (0xffff0000));
    EXPECT_COLOUR_NEAR (centre (7.7), juce::Colour (0xff808000));   // half-way through the fade
    EXPECT_COLOUR_NEAR (centre (8.5), juce::Colour (0xff00ff00));
    EXPECT_COLOUR_NEAR (centre (16.5), juce::Colour (0xff0000ff));
    EXPECT_COLOUR_NEAR (centre (24.5), juce::Colour (0xffff0000)) << "picture 1 again after the third";
    // The fade also runs across the wrap: 23.7 s is half blue from the third picture and half red
    // from the first.
    EXPECT_COLOUR_NEAR (centre (23.7), juce::Colour (0xff800080));

    // One picture never fades; "image" takes the first picture only.
    p.files = { green.getFullPathName() };
    // Preparing again replaces the slides of the earlier project. The times asked for next lie
    // late in a slide, where a show of several pictures would be fading.
    frame.prepare (p, 90, 160, {}, 60.0);
    for (double t : { 7.7, 7.99, 15.9 })
        EXPECT_COLOUR_NEAR (frameAt (frame, t).getPixelAt (45, 80), juce::Colour (0xff00ff00)) << t;
    p.background = VideoProject::Background::image;
    p.files = { blue.getFullPathName(), red.getFullPathName() };
    // At 9 s a slide show would already have reached the second file, so blue shows that the red
    // one is ignored.
    frame.prepare (p, 90, 160, {}, 60.0);
    EXPECT_EQ (frame.slides.size(), 1);
    EXPECT_COLOUR_NEAR (frameAt (frame, 9.0).getPixelAt (45, 80), juce::Colour (0xff0000ff));

    // A picture covers the frame: a tall one is cut at its top and bottom.
    p.files = { green.getFullPathName() };
    p.ratio = Ratio::ratio16x9;
    // To cover 160 x 90 the 30 x 90 picture is enlarged to 160 x 480 and loses 195 rows at each
    // end. Fitted inside instead, it would leave x = 2 black.
    frame.prepare (p, 160, 90, {}, 60.0);
    const auto edge = frameAt (frame, 1.0).getPixelAt (2, 45);
    EXPECT_GT (edge.getGreen(), 150) << "the left edge is picture (darkened by the vignette), not black";
    EXPECT_LT (edge.getRed(), 10);
}

// The frame works in two ways: it holds scaled pictures in slides, or it keeps their paths in
// slideFiles and makes them while drawing. In both cases below one list is filled and the other is
// empty.
TEST (VideoFrame, ASlideShowTooLargeToHoldIsMadeAsItIsShown)
{
    // Twenty-four whole 1080 x 1920 pictures are more than a frame holds at once: each is made
    // when it is shown, and the show is the same picture for picture.
    zorvatest::ScratchFolder pictures;
    auto p = bare();
    p.background = VideoProject::Background::slideshow;
    p.slowZoom = false;
    std::vector<juce::Colour> colours;
    for (int i = 0; i < 24; ++i)
    {
        // The hues lie 15 degrees apart, so a neighbouring slide shown by mistake does not match.
        const auto colour = juce::Colour::fromHSV ((float) i / 24.0f, 1.0f, 1.0f, 1.0f);
        const auto file = pictures.folder.getChildFile ("slide " + juce::String (i) + ".png");
        writePng (file, colour);
        p.files.add (file.getFullPathName());
        colours.push_back (colour);
    }
    // The pictures would take 199,065,600 bytes at four bytes a pixel. If the limit were raised
    // above that, the frame would hold them and the test would no longer reach the other way, so
    // it stops here.
    ASSERT_GT (1080LL * 1920 * 4 * 24, VideoFrame::heldSlideBytes);
    VideoFrame frame;
    frame.prepare (p, 1080, 1920, {}, 200.0);
    EXPECT_EQ (frame.slides.size(), 0) << "none held";
    EXPECT_EQ (frame.slideFiles.size(), 24);
    const auto centre = [&] (const VideoFrame& f, double t) { return frameAt (f, t).getPixelAt (540, 960); };
    // The last case is 195 s, past the 24 slides of 8 s, and must show the first picture again. It
    // stays within the length of 200 s given to prepare.
    for (const int k : { 0, 13, 23, 0 + 24 })
        EXPECT_COLOUR_NEAR (centre (frame, 8.0 * k + 3.0), colours[(size_t) (k % 24)]) << k;
    // The cross-fade from picture 5 to picture 6, on a copy as a painter thread has.
    const auto copy = frame;
    // 47.7 s is the middle of the fade, so the copy has to make two pictures for one frame.
    EXPECT_COLOUR_NEAR (centre (copy, 8.0 * 5 + 7.7), colours[5].interpolatedWith (colours[6], 0.5f));

    // Three pictures of that size are held, as before.
    p.files.removeRange (3, 21);
    frame.prepare (p, 1080, 1920, {}, 200.0);
    EXPECT_EQ (frame.slides.size(), 3);
    EXPECT_TRUE (frame.slideFiles.isEmpty());
}

// Each path goes through the same steps. An unusable one still counts as a slide, a black one, and
// the BMP at the end shows that these steps do paint a picture that can be read.
TEST (VideoFrame, PicturesThatCannotBeShownLeaveBlack)
{
    zorvatest::ScratchFolder pictures;
    const auto fifo = pictures.folder.getChildFile ("pipe.png");
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing here
    // does, so prepare has to recognise the pipe without such an open.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto broken = pictures.folder.getChildFile ("broken.png");
    ASSERT_TRUE (broken.replaceWithText ("\x89PNG not really"));
    const auto bmp = pictures.folder.getChildFile ("teal.bmp");
    // A width of 5 pixels makes the rows carry a padding byte, so a reader that ignores padding
    // gives wrong colours.
    writeBmp (bmp, juce::Colour (0xff008080), 5, 3);
    const auto folder = pictures.folder.getChildFile ("a folder.png");
    folder.createDirectory();

    struct Case
    {
        juce::String path;
        juce::Colour expected;
    };
    const Case cases[] = { { pictures.folder.getChildFile ("missing.png").getFullPathName(), juce::Colours::black },
                           { fifo.getFullPathName(), juce::Colours::black },
                           { broken.getFullPathName(), juce::Colours::black },
                           { folder.getFullPathName(), juce::Colours::black },
                           { "relative/picture.png", juce::Colours::black },
                           { bmp.getFullPathName(), juce::Colour (0xff008080) } };
    for (const auto& c : cases)
    {
        auto p = bare();
        p.background = VideoProject::Background::image;
        p.files = { c.path };
        // Dimming by a half turns teal into about 0, 64, 64, while the black cases stay black.
        p.dim = 0.5f;
        VideoFrame frame;
        const auto started = std::chrono::steady_clock::now();
        frame.prepare (p, 80, 120, {}, 10.0);
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (20)) << "nothing blocks";
        ASSERT_EQ (frame.slides.size(), 1) << c.path;
        // Over a white image: each frame starts from opaque black, so nothing shows through.
        const auto image = frameAt (frame, 1.0);
        EXPECT_COLOUR_NEAR (image.getPixelAt (40, 60), c.expected.interpolatedWith (juce::Colours::black, 0.5f)) << c.path;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
    }
}

// Three reasons to draw nothing are tried: a size prepare refuses, a frame never prepared, and a
// time that is not finite. In each the image must keep its alpha of 0.
TEST (VideoFrame, NothingIsPaintedWithoutAPictureOrATime)
{
    for (auto [w, h] : { std::pair { 0, 100 }, { 100, 0 }, { -5, 100 }, { 100000, 100 } })
    {
        VideoFrame frame;
        frame.prepare (VideoProject(), w, h, "Score", 10.0);
        // A refused size leaves the width at 0, including one that is positive but far too large.
        EXPECT_EQ (frame.width, 0);
        // The image has its own size here because frameAt would take the frame's, which is 0.
        const auto image = videotest::paint (20, 20, [&] (juce::Graphics& g) { frame.drawFrame (g, 1.0, nullptr); });
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
    VideoFrame unprepared;
    EXPECT_EQ (videotest::paint (20, 20, [&] (juce::Graphics& g) { unprepared.drawFrame (g, 1.0, nullptr); }).getPixelAt (5, 5).getAlpha(), 0);

    VideoFrame frame;
    frame.prepare (VideoProject(), 60, 100, "Score", 10.0);
    for (double t : { std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
        EXPECT_EQ (frameAt (frame, t, nullptr, juce::Colours::transparentBlack).getPixelAt (30, 50).getAlpha(), 0);
    // The other 44 bands are zero. Bad band values must not stop the frame: the picture is still
    // painted and opaque.
    const float odd[48] = { std::nanf (""), 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity() };
    EXPECT_EQ (frameAt (frame, 1.0, odd).getPixelAt (30, 50).getAlpha(), 255);
}

// The fade takes the last 0.6 s before introSeconds, so with 6 s the text is at full strength
// until 5.4 s and gone at 6.
TEST (VideoFrame, IntroFadesOutBeforeItsTime)
{
    auto p = bare();
    p.background = VideoProject::Background::video;
    p.intro = "Words about the song";
    p.introSeconds = 6.0;
    VideoFrame frame;
    frame.prepare (p, 360, 640, {}, 30.0);
    // The area is measured once and still holds after the second prepare, which changes nothing
    // but introSeconds. It must not be empty, or the comparisons below would look at no pixels.
    const auto introArea = frame.layout.intro.getSmallestIntegerContainer();
    ASSERT_FALSE (introArea.isEmpty());
    const auto ink = [&] (double t) {
        const auto image = frameAt (frame, t);
        return drawingprobe::Canvas { image }.strongestInk (introArea.toFloat(), juce::Colours::black).getBrightness();
    };
    EXPECT_GT (ink (0.0), 0.85f);
    EXPECT_NEAR (ink (5.4), ink (0.0), 0.01f);
    // At 5.7 s the fade is half done, which tells a gradual fade from a sudden cut at 6 s.
    EXPECT_GT (ink (5.4), ink (5.7) + 0.2f);
    EXPECT_LT (ink (6.0), 0.2f);
    EXPECT_EQ (videotest::differingPixels (frameAt (frame, 6.0), frameAt (frame, 9.0), introArea), 0) << "gone after 6 s";
    // Without a time the intro stays.
    p.introSeconds = 0.0;
    frame.prepare (p, 360, 640, {}, 30.0);
    EXPECT_GT (ink (29.0), 0.85f);
}

// The clock is tested first as text, then in the painted frame by comparing the same strip of
// pixels at two times.
TEST (VideoFrame, PlayerBarClock)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, so 59.9 is still 0:59. Minutes run past 59 without hours, and
    // a negative time or one that is not a number reads as zero.
    const Case cases[] = { { 0.0, "0:00" }, { 59.9, "0:59" }, { 60.0, "1:00" }, { -1.0, "0:00" }, { 187.4, "3:07" },
                           { 765.0, "12:45" }, { 3600.0, "60:00" }, { std::nan (""), "0:00" } };
    for (const auto& c : cases)
        EXPECT_EQ (video::clockText (c.seconds), c.text) << c.seconds;

    auto p = bare();
    p.background = VideoProject::Background::video;
    p.showProgress = true;
    VideoFrame frame;
    frame.prepare (p, 720, 1280, {}, 187.0);
    // This refers to the frame's own layout, so the places derived from it must be used before the
    // frame is prepared again further down.
    const auto& bar = frame.layout.progress;
    const float m = 720.0f;
    // These repeat the painter's proportions: at 720 pixels the bar starts 8.64 below the top of
    // its area and is 4.32 thick. If the painter's figures change, these have to follow.
    const float by = bar.getY() + 0.012f * m, bh = std::max (3.0f, 0.006f * m);
    const juce::Rectangle<float> row (bar.getX(), by + bh + 0.012f * m, bar.getWidth(), 0.035f * m);
    // The elapsed time stands in the left half of the label row and the total in the right half,
    // so each can be checked without the other.
    const auto elapsedLabel = row.withWidth (row.getWidth() / 2.0f).getSmallestIntegerContainer();
    const auto totalLabel = row.withTrimmedLeft (row.getWidth() / 2.0f).getSmallestIntegerContainer();
    EXPECT_EQ (videotest::differingPixels (frameAt (frame, 59.0), frameAt (frame, 59.9), elapsedLabel), 0);
    // A tenth of a second later the label turns from 0:59 to 1:00, so the pixels must differ.
    EXPECT_GT (videotest::differingPixels (frameAt (frame, 59.9), frameAt (frame, 60.0), elapsedLabel), 0);
    EXPECT_EQ (videotest::differingPixels (frameAt (frame, -1.0), frameAt (frame, 0.0), elapsedLabel), 0);
    EXPECT_EQ (videotest::differingPixels (frameAt (frame, 1.0), frameAt (frame, 150.0), totalLabel), 0);
    // The total must be visible as well as constant, since an empty strip would pass the check
    // above. The colour at (360, 50) stands for the background.
    EXPECT_TRUE (drawingprobe::Canvas { frameAt (frame, 1.0) }.hasInk (totalLabel.toFloat(), frameAt (frame, 1.0).getPixelAt (360, 50)));

    // The played part and its knob follow the time.
    const auto image = frameAt (frame, 187.0 / 2.0);
    // At half the length the knob is in the middle, so a quarter along is the bright played part
    // and three quarters along the dark rest.
    EXPECT_GT (image.getPixelAt ((int) (bar.getX() + 0.25f * bar.getWidth()), (int) (by + bh / 2.0f)).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt ((int) (bar.getX() + 0.75f * bar.getWidth()), (int) (by + bh / 2.0f)).getBrightness(), 0.4f);

    // Without a length there is no bar.
    frame.prepare (p, 720, 1280, {}, 0.0);
    // A frame with the bar switched off is the reference: the whole pictures must match, labels
    // included.
    auto none = p;
    none.showProgress = false;
    VideoFrame plain;
    plain.prepare (none, 720, 1280, {}, 0.0);
    EXPECT_EQ (videotest::differingPixels (frameAt (frame, 5.0), frameAt (plain, 5.0)), 0);
}

// The scale found is the largest at which no line of the title wraps, kept between 0.55 and 1.3. A
// title without visible text gives 1.
TEST (VideoFrame, TitleScaleForOneLine)
{
    VideoProject p;
    EXPECT_EQ (VideoFrame::titleScaleForOneLine (p, 720, 1280), 1.0f);
    p.title = "   \n  ";
    EXPECT_EQ (VideoFrame::titleScaleForOneLine (p, 720, 1280), 1.0f);
    p.title = "A very long title that goes on and on about the night and the rain and the road home";
    EXPECT_EQ (VideoFrame::titleScaleForOneLine (p, 720, 1280), 0.55f);
    p.title = "Hi";
    EXPECT_EQ (VideoFrame::titleScaleForOneLine (p, 720, 1280), 1.3f);

    // At the scale found, each line of the title takes one line.
    for (bool serif : { false, true })
        for (auto ratio : { Ratio::ratio9x16, Ratio::ratio16x9 })
        {
            p.serifTitle = serif;
            p.ratio = ratio;
            // In 16:9 the ring leaves the texts half the width, so the search has to measure
            // against the narrower column there.
            p.spectrum = Style::ring;
            p.title = utf8 ("Mưa trên phố Huế chiều nay\nNgười về");
            const int w = ratio == Ratio::ratio16x9 ? 1280 : 720, h = ratio == Ratio::ratio16x9 ? 720 : 1280;
            p.titleScale = VideoFrame::titleScaleForOneLine (p, w, h);
            // The result must lie below the cap. At 1.3 the larger scale tried next would be cut
            // back and could not wrap.
            EXPECT_LT (p.titleScale, 1.3f);
            VideoFrame frame;
            frame.prepare (p, w, h, {}, 10.0);
            // The line height grows with the title, so dividing by it counts lines at any scale:
            // two here, one for each line typed.
            EXPECT_FLOAT_EQ (frame.layout.title.getHeight(), 2.0f * frame.layout.titleLineHeight) << serif << " " << (int) ratio;
            p.titleScale += 0.05f;
            frame.prepare (p, w, h, {}, 10.0);
            EXPECT_GT (frame.layout.title.getHeight(), 2.0f * frame.layout.titleLineHeight) << "one step larger wraps";
        }
}

TEST (VideoFrame, BadgeEndsAfterTheNameWithoutAnAddress)
{
    auto p = bare();
    p.background = VideoProject::Background::video;
    p.watermark = true;
    // This finds the badge by painting the same frame with and without it and taking the first and
    // last pixel columns that differ. The address is set before prepare.
    const auto badgeExtent = [&] (const juce::String& address) {
        VideoFrame frame;
        frame.badgeAddress = address;
        frame.prepare (p, 720, 1280, {}, 10.0);
        auto off = p;
        off.watermark = false;
        VideoFrame plain;
        plain.prepare (off, 720, 1280, {}, 10.0);
        const auto a = frameAt (frame, 1.0), b = frameAt (plain, 1.0);
        const auto row = frame.layout.watermark.getSmallestIntegerContainer();
        // These starting values lie outside the picture, so the first differing column replaces
        // both.
        int left = 10000, right = -1;
        for (int x = 0; x < 720; ++x)
            if (videotest::differingPixels (a, b, row.withX (x).withWidth (1)) > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
        return std::pair { left, right };
    };
    const auto [leftShort, rightShort] = badgeExtent ({});
    const auto [leftLong, rightLong] = badgeExtent ("www.example.org");
    // With an address the badge grows on both sides, as it stays centred.
    EXPECT_LT (leftLong, leftShort);
    EXPECT_GT (rightLong, rightShort);
    EXPECT_NEAR ((leftShort + rightShort) / 2.0, 360.0, 1.5) << "centred";

    float nameWidth = 0;
    {
        const std::lock_guard<std::mutex> hold (video::textLock());
        // The font is measured while textLock is held, and the braces release the lock as soon as
        // the width is known. The text height is half the badge's, 17.28 pixels here.
        nameWidth = video::videoFont (0.048f * 720.0f / 2.0f, true).getStringWidthFloat ("Zorva Studio");
    }
    const float pad = 0.95f * 0.048f * 720.0f / 2.0f;
    // Both columns belong to the badge, hence the + 1. Its width is the name plus a padding of
    // about 16.4 pixels at each end, with no room kept for the missing address.
    EXPECT_NEAR (rightShort - leftShort + 1, 2.0f * pad + nameWidth, 2.0f);
}

TEST (VideoFrame, BadgeAddressIsTheHostOfTheWebBase)
{
    struct Case
    {
        const char* base;
        const char* host;
    };
    // The scheme is matched in any case, but the host keeps its letters as typed. User name, port,
    // path and query are dropped, and the brackets of an IPv6 host stay. Without http or https the
    // result is empty.
    const Case cases[] = { { "", "" },
                           { "https://www.example.org", "www.example.org" },
                           { "https://example.org/path/?q=1", "example.org" },
                           { "HTTPS://Example.org:8443", "Example.org" },
                           { "http://user@127.0.0.1:8080/", "127.0.0.1" },
                           { "https://[::1]:8443/x", "[::1]" },
                           { "ftp://example.org", "" },
                           { "example.org", "" } };
    for (const auto& c : cases)
    {
        sharedsettings::setValue ("webBase", c.base);
        EXPECT_EQ (video::badgeAddressFromSettings(), c.host) << c.base;
    }
    // The setting outlives this test, so it is emptied again. The checks above are EXPECTs, so a
    // failed one does not skip this line.
    sharedsettings::setValue ("webBase", "");
}

// The names are read from the typeface JUCE actually found, because a missing font would be
// replaced by another without an error.
TEST (VideoFrame, SerifTitlesUseDejaVuSerifBoldItalic)
{
    const std::lock_guard<std::mutex> hold (video::textLock());
    const auto serif = video::titleFont (true, 40.0f);
    EXPECT_EQ (serif.getTypefacePtr()->getName(), "DejaVu Serif");
    EXPECT_EQ (serif.getTypefacePtr()->getStyle(), "Bold Italic");
    EXPECT_FLOAT_EQ (serif.getHeight(), 40.0f);
    EXPECT_EQ (video::titleFont (false, 40.0f).getTypefacePtr()->getName(), "Be Vietnam Pro");
    EXPECT_EQ (video::videoFont (20.0f, true).getTypefacePtr()->getStyle(), "SemiBold");
    EXPECT_EQ (video::videoFont (20.0f, false).getTypefacePtr()->getStyle(), "Medium");

    // Vietnamese letters have outlines of their own in the serif face.
    juce::GlyphArrangement glyphs;
    // The letter carries a mark above and one below. A glyph without an outline would give a path
    // of height 0, where more than half the font height of 40 is expected.
    glyphs.addLineOfText (serif, utf8 ("ệ"), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    EXPECT_GT (path.getBounds().getHeight(), 20.0f);
}
