// The video maker's painting, probed at chosen pixels and through the texts it draws.
#include "MakerFixture.h"
#include "ui/Theme.h"

using namespace makertest;
using P = video::VideoProject;
using S = VideoMakerWindow::ExportState;

namespace
{
// Checks what the video maker draws by rendering it off screen and reading single pixels, and by
// reading the texts it composes. Rendering also prepares the preview when it is dirty, which two
// cases use to count preparations or measure the result. The cases call resized after setSize,
// because JUCE skips the layout when the size did not change and the probes need current areas.
struct VideoMakerPaint : MakerTest
{
    // Renders the window at one pixel per unit, so component coordinates index the image directly.
    static juce::Image picture (VideoMakerWindow& w)
    {
        juce::Image image (juce::Image::ARGB, w.getWidth(), w.getHeight(), true);
        juce::Graphics g (image);
        w.paintEntireComponent (g, false);
        return image;
    }
    // An analysis of the given length, as the job would leave it, without reading a take.
    static void pretendAnalysed (VideoMakerWindow& w, double seconds)
    {
        auto a = std::make_shared<VideoMakerWindow::Analysis>();
        a->duration = seconds;
        // Ten loudness values per second: 60 s gives 600 values.
        a->loudness.assign ((size_t) (seconds * 10), -20.0f);
        w.analysis = a;
        w.analysing = false;
    }
    // Compares red, green and blue one by one and ignores alpha. With the tolerance of 3 a red of
    // 100 matches 103 but not 104, which absorbs the rounding of blended colours.
    static bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
};
}

TEST_F (VideoMakerPaint, ExportIsDimmedUntilTheTakeIsRead)
{
    auto& w = open (toneTake (recordings, "Take A"), false);
    w.setSize (1000, 720);
    w.resized();
    const auto& p = laf.getPalette();
    const auto button = w.findArea (Hit::exportVideo)->bounds;
    const juce::Point<int> face (button.getRight() - 6, button.getY() + 5);   // clear of icon and text
    ASSERT_EQ (w.analysis, nullptr) << "the analysis arrives only through the message loop";
    EXPECT_EQ (w.previewText(), "Reading the take...");
    // The expected colour is the red blended over the opaque background: 0x59 is 89 / 255, about
    // 35 %, while dimmed, and 0xe6 is 230 / 255, about 90 %, once the take is read.
    const auto over = [&] (juce::uint8 alpha) { return p.sectionBg.withAlpha (1.0f).overlaidWith (p.accentRed.withAlpha (alpha)); };
    EXPECT_TRUE (near (picture (w).getPixelAt (face.x, face.y), over (0x59)));

    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return w.analysis != nullptr; }, 60000));
    EXPECT_EQ (w.previewText(), "");
    EXPECT_TRUE (near (picture (w).getPixelAt (face.x, face.y), over (0xe6)));
}

TEST_F (VideoMakerPaint, EstimateAndProgressTexts)
{
    auto& w = open (toneTake (recordings, "Take A"), false);
    // The real analysis must arrive first, or it could replace the pretended one in the middle of
    // the case.
    zorvatest::pumpUntil ([&] { return w.analysis != nullptr; }, 60000);
    pretendAnalysed (w, 60.0);
    w.project.range = P::Range::full;
    const struct
    {
        P::Quality quality;
        P::Ratio ratio;
        // The quality gives the shorter side and the ratio the longer one: 720 x 16 / 9 = 1280,
        // 720 x 5 / 4 = 900, 1080 x 16 / 9 = 1920. Both 720 shapes expect the same 37 MB, so the
        // estimate does not simply follow the pixel count.
        const char* text;
    } cases[] = {
        { P::Quality::p720, P::Ratio::ratio9x16, "MP4 720x1280 · 30 fps · 1:00 · ~37 MB" },
        { P::Quality::p720, P::Ratio::ratio4x5, "MP4 720x900 · 30 fps · 1:00 · ~37 MB" },
        { P::Quality::p1080, P::Ratio::ratio1x1, "MP4 1080x1080 · 30 fps · 1:00 · ~59 MB" },
        { P::Quality::p1080, P::Ratio::ratio16x9, "MP4 1920x1080 · 30 fps · 1:00 · ~73 MB" },
    };
    for (const auto& c : cases)
    {
        w.project.quality = c.quality;
        w.project.ratio = c.ratio;
        EXPECT_EQ (w.estimateText(), juce::String::fromUTF8 (c.text));
    }

    // Halfway through an export: the text and a half-filled track.
    w.project.ratio = P::Ratio::ratio9x16;
    // No export runs here; the state and the progress are set by hand to paint its halfway
    // picture.
    w.exportState = S::exporting;
    w.exportProgress->store (0.5f);
    w.setSize (1000, 720);
    w.resized();
    EXPECT_EQ (w.progressText(), "Making the video... 50%");
    const auto& p = laf.getPalette();
    const auto st = w.statusArea;
    const auto image = picture (w);
    const int trackY = st.getY() + (st.getHeight() - 8) / 2 + 8 + 4;
    // The track has a margin of 10 px on both sides. With a status area 300 px wide it is 280 px
    // long and half filled up to x = 150, so the probes at 80 and 220 fall on either side of the
    // edge.
    const int trackW = st.getWidth() - 20;
    EXPECT_TRUE (near (image.getPixelAt (st.getX() + 10 + trackW / 4, trackY), p.accentCyan));
    EXPECT_TRUE (near (image.getPixelAt (st.getX() + 10 + trackW * 3 / 4, trackY), p.insetBg));
    w.exportState = S::idle;
}

TEST_F (VideoMakerPaint, ThePreviewIsPreparedOnlyAfterAChange)
{
    auto& w = open (toneTake (recordings, "Take A"));
    picture (w);
    // The first painting sets the baseline, so the case does not depend on how often the preview
    // was prepared while opening.
    const int prepared = w.previewPrepares;
    EXPECT_FALSE (w.previewDirty);
    picture (w);
    picture (w);
    EXPECT_EQ (w.previewPrepares, prepared) << "painting alone reuses the prepared frame";
    w.setSize (w.getWidth() + 40, w.getHeight());
    picture (w);
    EXPECT_EQ (w.previewPrepares, prepared) << "a resize only rescales";
    ASSERT_TRUE (click (w, Hit::blurBackground));
    picture (w);
    EXPECT_EQ (w.previewPrepares, prepared + 1);
}

TEST_F (VideoMakerPaint, PreviewCacheSizesAreEvenAndAtLeastTwo)
{
    auto& w = open (toneTake (recordings, "Take A"), false);
    // The last size is only 150 px high, which leaves the preview so little room that the lower
    // limit of 2 matters.
    for (auto size : { juce::Point<int> (1000, 720), juce::Point<int> (1240, 880), juce::Point<int> (1000, 150) })
        for (int r = 0; r < 4; ++r)
        {
            w.setSize (size.x, size.y);
            w.project.ratio = (P::Ratio) r;
            w.resized();
            const auto one = w.previewCacheSize (1.0f), two = w.previewCacheSize (2.0f);
            SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y) + " ratio " + juce::String (r));
            for (auto s : { one, two })
            {
                EXPECT_GE (s.x, 2);
                EXPECT_GE (s.y, 2);
                EXPECT_EQ (s.x % 2, 0);
                EXPECT_EQ (s.y % 2, 0);
            }
            // At the lower limit doubling need not hold, since both densities may end at 2.
            if (one.x > 2)
            {
                // Each size is made even on its own, so doubling is not exact: if 101 is cut to
                // 100, its double is 200, while 202 stays 202.
                EXPECT_NEAR (two.x, 2 * one.x, 2);
            }
        }
    w.setSize (1000, 720);
    w.resized();
    w.scaleForTests = 2.0f;
    // Marked dirty so that painting prepares a new image instead of reusing one made at another
    // density.
    w.previewDirty = true;
    picture (w);
    EXPECT_EQ (w.previewImage.getWidth(), w.previewCacheSize (2.0f).x) << "prepared at the display's density";
}
