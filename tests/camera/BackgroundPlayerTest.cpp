// The background player over FFmpeg, on a clock the test steps: which frame of a video
// whose colours tell their index shows at a time and speed, the loop's seam, pictures, and
// files that are no video or picture.
#include <gtest/gtest.h>
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/PixelBuffer.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <atomic>
#include <sys/stat.h>

using namespace zvcam;

namespace
{
juce::Colour centreOf (const FrameRef& frame)
{
    const auto* b = bgraOf (frame);
    if (b == nullptr)
        return juce::Colours::transparentBlack;
    const auto* p = b->row (b->height / 2) + (b->width / 2) * 4;
    return juce::Colour (p[2], p[1], p[0], p[3]);
}

int indexOf (const FrameRef& frame)
{
    return frame.isEmpty() ? -1 : zorvatest::indexOfColour (centreOf (frame));
}

// The ten-frame videos at 10 fps every player test reads, written once.
class Videos : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (! zorvatest::hasFfmpeg())
            return;
        scratch = new zorvatest::ScratchFolder();
        ready = zorvatest::writeIndexVideo (file ("ten.mp4"));
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override
    {
        if (! zorvatest::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE (ready);
    }
    static juce::File file (const char* name) { return scratch->folder.getChildFile (name); }

    // The player's clock, in seconds, stepped by the test.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>> (0.0);
    BackgroundPlayerMac player { [n = now] { return n->load(); } };

    // The index shown once the decoder has caught up with the clock: the frame due never
    // changes after that, so the first look that finds it judges it.
    int indexAt (double seconds, int expected)
    {
        now->store (seconds);
        int last = -1;
        zorvatest::waitUntil ([&] { last = indexOf (player.copyFrame()); return last == expected; }, 10000);
        return last;
    }

    static inline zorvatest::ScratchFolder* scratch = nullptr;
    static inline bool ready = false;
};
}

TEST_F (Videos, TheFrameDueAtEachTimeAndSpeed)
{
    EXPECT_TRUE (player.copyFrame().isEmpty());   // nothing before a video gives its first frame
    ASSERT_EQ (player.load (file ("ten.mp4")), "");
    EXPECT_TRUE (player.isLoaded());
    EXPECT_EQ (player.currentFile(), file ("ten.mp4"));

    // At each clock the frame is looked at, then the speed set from there on. The video's
    // time, and with it the index, is the sum of speed x clock time; a pass lasts 1 s.
    struct Step { double clock; int index; float speedFromHere, speedStored; const char* what; };
    const Step steps[] = {
        { 0.00, 0, 1.0f, 1.0f, "the first frame at once" },
        { 0.05, 0, 1.0f, 1.0f, "the first frame for its whole period" },
        { 0.35, 3, 1.0f, 1.0f, "speed 1" },
        { 0.95, 9, 1.0f, 1.0f, "the last frame" },
        { 1.01, 0, 1.0f, 1.0f, "the loop wraps to the first frame within one frame period" },
        { 1.55, 5, 2.0f, 2.0f, "the second pass" },
        { 1.75, 9, 0.0f, 0.0f, "speed 2 doubles the rate: 1.55 + 2 x 0.2" },
        { 9.00, 9, 10.0f, 4.0f, "speed 0 holds the picture" },
        { 9.10, 3, -1.0f, 0.0f, "10 is taken as 4: 1.95 + 4 x 0.1" },
        { 12.0, 3, 0.0f, 0.0f, "-1 is taken as 0" },
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ (indexAt (s.clock, s.index), s.index) << s.what;
        player.setSpeed (s.speedFromHere);
        EXPECT_EQ (player.speed(), s.speedStored) << s.what;
    }
}

TEST_F (Videos, ALoadStartsAtTheStoredSpeed)
{
    player.setSpeed (2.0f);
    ASSERT_EQ (player.load (file ("ten.mp4")), "");
    EXPECT_EQ (indexAt (0.45, 9), 9);
    EXPECT_EQ (indexAt (0.51, 0), 0);
}

TEST_F (Videos, LateFramesAreSkippedAndTheNewestDueComes)
{
    // A render that comes after a long stall gets the frame due now, not the ones it missed.
    ASSERT_EQ (player.load (file ("ten.mp4")), "");
    EXPECT_EQ (indexAt (0.0, 0), 0);
    player.setSpeed (4.0f);
    EXPECT_EQ (indexAt (7.3 / 4.0, 3), 3);   // 7.3 s of video: seven passes and three frames
}

TEST_F (Videos, FilesThatAreNoVideoLeaveNothingLoaded)
{
    const auto fifo = file ("pipe.mp4");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (file ("text.mp4").replaceWithText ("this is a text file, not a video\n"));
    file ("folder.mp4").createDirectory();
    // A video cut to its first kilobyte: the header is there, no picture is.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file ("ten.mp4").loadFileAsData (bytes));
    ASSERT_TRUE (file ("cut.mp4").replaceWithData (bytes.getData(), std::min<size_t> (1024, bytes.getSize())));
    // Every byte after the first kilobyte spoilt.
    for (size_t i = 1024; i < bytes.getSize(); ++i)
        static_cast<uint8_t*> (bytes.getData())[i] ^= 0x5a;
    ASSERT_TRUE (file ("spoilt.mp4").replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case { const char* name; const char* text; };
    for (const auto& c : { Case { "missing.mp4", "file not found" }, Case { "folder.mp4", "file not found" },
                           Case { "pipe.mp4", "cannot read the video" }, Case { "text.mp4", "cannot read the video" },
                           Case { "cut.mp4", "cannot read the video" }, Case { "spoilt.mp4", "cannot read the video" } })
    {
        // Each replaces a video that played.
        ASSERT_EQ (player.load (file ("ten.mp4")), "") << c.name;
        EXPECT_EQ (indexAt (0.0, 0), 0) << c.name;
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ (player.load (file (c.name)), c.text) << c.name;
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << c.name;
        EXPECT_FALSE (player.isLoaded()) << c.name;
        EXPECT_EQ (player.currentFile(), juce::File()) << c.name;
        EXPECT_TRUE (player.copyFrame().isEmpty()) << c.name;
    }
    EXPECT_EQ (player.load (juce::File()), "file not found");
}

TEST_F (Videos, ColoursFollowTheStreamsMatrixAndRange)
{
    // A saturated colour, which the BT.601 and BT.709 matrices and the two ranges give
    // tens of levels apart: each stream is read with what it says it is.
    const juce::Colour colour (200, 40, 60);
    struct Case { const char* name; juce::StringArray encoder; };
    const Case cases[] = {
        { "bt709-limited.mp4", { "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
                                 "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "tv" } },
        { "bt601-limited.mp4", { "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-vf", "scale=out_color_matrix=bt601:out_range=tv",
                                 "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_range", "tv" } },
        { "bt709-full.mp4", { "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-vf", "scale=out_color_matrix=bt709:out_range=pc",
                              "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "pc" } },
        { "mjpeg-full.mkv", { "-c:v", "mjpeg", "-q:v", "1", "-vf", "scale=out_color_matrix=bt601:out_range=pc", "-pix_fmt", "yuvj420p" } },
    };
    for (const auto& c : cases)
    {
        zorvatest::IndexVideo v;
        v.frames = 3;
        v.encoder = c.encoder;
        v.colourOf = [colour] (int) { return colour; };
        ASSERT_TRUE (zorvatest::writeIndexVideo (file (c.name), v)) << c.name;
        ASSERT_EQ (player.load (file (c.name)), "") << c.name;
        FrameRef frame;
        zorvatest::waitUntil ([&] { frame = player.copyFrame(); return ! frame.isEmpty(); }, 10000);
        const auto got = centreOf (frame);
        EXPECT_NEAR (got.getRed(), colour.getRed(), 3) << c.name;
        EXPECT_NEAR (got.getGreen(), colour.getGreen(), 3) << c.name;
        EXPECT_NEAR (got.getBlue(), colour.getBlue(), 3) << c.name;
    }
}

TEST_F (Videos, PicturesShowAtOnceAndStay)
{
    struct Case { const char* name; zorvatest::PictureKind kind; };
    for (const auto& c : { Case { "PHOTO.JPG", zorvatest::PictureKind::jpeg }, Case { "a.webp", zorvatest::PictureKind::webp },
                           Case { "a.TIFF", zorvatest::PictureKind::tiff }, Case { "a.heic", zorvatest::PictureKind::heic },
                           Case { "a.png", zorvatest::PictureKind::png } })
    {
        ASSERT_TRUE (zorvatest::writePicture (file (c.name), c.kind, zorvatest::indexColour (7))) << c.name;
        ASSERT_EQ (player.load (file (c.name)), "") << c.name;
        const auto first = player.copyFrame();
        EXPECT_EQ (indexOf (first), 7) << c.name;
        now->store (now->load() + 5.0);
        EXPECT_EQ (player.copyFrame().buffer, first.buffer) << c.name << ": decoded once, the same picture every frame";
    }

    // A picture that cannot be read, a video named as a picture, a FIFO named as one.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file ("a.heic").loadFileAsData (bytes));
    ASSERT_TRUE (file ("cut.heic").replaceWithData (bytes.getData(), bytes.getSize() / 2));
    ASSERT_TRUE (file ("ten.mp4").copyFileTo (file ("video.png")));
    ASSERT_EQ (::mkfifo (file ("pipe.jpg").getFullPathName().toRawUTF8(), 0600), 0);
    for (const char* name : { "cut.heic", "video.png", "pipe.jpg" })
    {
        EXPECT_EQ (player.load (file (name)), "cannot read the picture") << name;
        EXPECT_FALSE (player.isLoaded()) << name;
        EXPECT_TRUE (player.copyFrame().isEmpty()) << name;
    }
}
