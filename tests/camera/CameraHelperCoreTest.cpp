// The zorva-camera helper's core on an in-memory loopback node with a stepped clock: the
// card while no picture of the active size comes, forwarding, the format a reader holds,
// and the card's lines.
#include <gtest/gtest.h>
#include "HelperCore.h"
#include "support/camera/MemoryLoopback.h"
#include <cmath>

using zorvatest::camera::MemoryLoopback;
using zorvacam::Core;

namespace
{
constexpr int64_t ms = 1000000;
constexpr int64_t second = 1000 * ms;

// A grey BGRA picture of the size, packed rows.
std::vector<uint8_t> grey (int w, int h, uint8_t level = 128)
{
    std::vector<uint8_t> p ((size_t) w * (size_t) h * 4, level);
    for (size_t i = 3; i < p.size(); i += 4)
        p[i] = 255;
    return p;
}

std::vector<uint8_t> cardYuv (int format, bool mismatch)
{
    const auto image = zorvacam::card::draw (format, mismatch);
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    zorvacam::YuvConverter c;
    return c.convert (d.data, image.getWidth(), image.getHeight(), (size_t) d.lineStride);
}

enum class Seen { nothing, normalCard, mismatchCard, picture, other };

// What a reader of the node sees, by the active format's cards.
Seen seen (MemoryLoopback& node)
{
    const auto last = node.lastPicture();
    if (last.empty())
        return Seen::nothing;
    const int format = zvcam::vcamwire::formatIndexOf (node.lastSize.width, node.lastSize.height);
    if (last == cardYuv (format, false)) return Seen::normalCard;
    if (last == cardYuv (format, true)) return Seen::mismatchCard;
    // A grey picture: luma about 16 + 219 x 128 / 255 everywhere.
    return std::abs ((int) last[last.size() / 3] - 126) <= 3 ? Seen::picture : Seen::other;
}

struct Rig
{
    MemoryLoopback node;
    juce::StringArray log;
    Core core { node, [this] (const juce::String& line) { log.add (line); } };
    int64_t now = 0;

    // Runs the timers 120 times a second until `until`, with a picture of w x h every 1/30 s
    // when w > 0.
    void run (int64_t until, int w = 0, int h = 0)
    {
        const auto picture = w > 0 ? grey (w, h) : std::vector<uint8_t>();
        int64_t nextPicture = now;
        for (; now < until; now += second / 120)
        {
            if (w > 0 && now >= nextPicture)
            {
                core.onFrame (picture.data(), w, h, (size_t) w * 4, now);
                nextPicture += second / 30;
            }
            core.tick (now);
        }
    }
};
}

TEST (CameraHelperCore, CardsPicturesAndTheFormatAReaderHolds)
{
    // No pictures: the portrait normal card, 30 a second.
    {
        Rig rig;
        rig.run (second);
        const int afterFirst = rig.node.writeCount();
        rig.run (2 * second);
        EXPECT_EQ (rig.node.writeCount() - afterFirst, 30);
        EXPECT_EQ (rig.node.lastSize.width, 1080);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);
    }
    // Landscape pictures while a reader holds portrait: the node stays portrait, the
    // mismatch card shows, then the normal one from a second after the last picture.
    {
        Rig rig;
        rig.node.readers = 1;
        rig.run (second / 2);
        rig.run (2 * second, 1920, 1080);
        EXPECT_EQ (rig.core.activeFormat(), 0);
        EXPECT_GE (rig.node.opens.size(), 2u);   // it tried the landscape size
        EXPECT_EQ (seen (rig.node), Seen::mismatchCard);
        const int64_t lastPicture = rig.now - second / 120;
        rig.run (lastPicture + second - 20 * ms);
        EXPECT_EQ (seen (rig.node), Seen::mismatchCard);
        rig.run (lastPicture + second + 50 * ms);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);
        // The reader leaves: the next landscape picture reopens the node in that size.
        rig.node.readers = 0;
        rig.run (rig.now + second + 100 * ms, 1920, 1080);
        EXPECT_EQ (rig.core.activeFormat(), 1);
        EXPECT_EQ (seen (rig.node), Seen::picture);
        EXPECT_EQ (rig.node.lastSize.width, 1920);
        EXPECT_LE (rig.core.counters().reopenings, 3);   // at most once a second
    }
    // Matching pictures: forwarded, no card until a second after the last; after a stop
    // of the sink, the normal card at once.
    {
        Rig rig;
        rig.run (second / 2);
        const int cards = rig.core.counters().cards;
        rig.run (2 * second, 1080, 1920);
        EXPECT_EQ (rig.core.counters().cards, cards);
        EXPECT_EQ (rig.core.counters().forwarded, 45);
        EXPECT_EQ (seen (rig.node), Seen::picture);
        const int64_t lastPicture = rig.now - second / 120;
        rig.run (lastPicture + second - 20 * ms);
        EXPECT_EQ (rig.core.counters().cards, cards);
        rig.run (lastPicture + second + 40 * ms);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);

        rig.run (rig.now + second, 1080, 1920);
        EXPECT_EQ (seen (rig.node), Seen::picture);
        rig.core.onSinkStopped();
        rig.run (rig.now + 40 * ms);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);
    }
}

TEST (CameraHelperCore, StartsInTheNodesSizeAndWaitsForAMissingNode)
{
    // At start the helper takes the size the node has.
    {
        Rig rig;
        rig.node.size = { 1920, 1080 };
        rig.node.readers = 1;
        rig.run (100 * ms);
        EXPECT_EQ (rig.core.activeFormat(), 1);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);
        EXPECT_EQ (rig.node.lastSize.width, 1920);
    }
    // A node of neither size: portrait.
    {
        Rig rig;
        rig.node.size = { 640, 480 };
        rig.run (100 * ms);
        EXPECT_EQ (rig.core.activeFormat(), 0);
        EXPECT_EQ (rig.node.lastSize.height, 1920);
    }
    // No node: the load command is logged once while it is missing, and the node is
    // opened within a second of its appearing.
    {
        Rig rig;
        rig.node.present = false;
        rig.node.loaded = false;
        rig.run (3 * second);
        ASSERT_EQ (rig.log.size(), 1);
        EXPECT_EQ (rig.log[0], "[Zorva Camera] no \"Zorva Camera\" node; load the camera module: pkexec modprobe v4l2loopback "
                               "devices=1 video_nr=10 card_label=\"Zorva Camera\" exclusive_caps=1");
        EXPECT_EQ (rig.node.writeCount(), 0);
        rig.node.present = true;
        rig.run (4 * second);
        EXPECT_EQ (seen (rig.node), Seen::normalCard);
    }
    // Loaded without our node: the command takes the module out first.
    {
        Rig rig;
        rig.node.present = false;
        rig.run (100 * ms);
        ASSERT_EQ (rig.log.size(), 1);
        EXPECT_TRUE (rig.log[0].contains ("load the camera module: pkexec modprobe -r v4l2loopback && pkexec modprobe v4l2loopback devices=1 video_nr=10 "));
    }
}

TEST (CameraHelperCore, CardLinesFitAndSitOnTheirBaselines)
{
    struct Case { int format; bool mismatch; };
    for (const auto c : { Case { 0, false }, Case { 0, true }, Case { 1, false }, Case { 1, true } })
    {
        SCOPED_TRACE (juce::String (c.format) + (c.mismatch ? " mismatch" : " normal"));
        const auto size = zvcam::vcamwire::formats[c.format];
        const auto lines = zorvacam::card::lines (c.format, c.mismatch);
        ASSERT_EQ (lines.size(), 2u);
        EXPECT_EQ (lines[0].text, "Zorva Camera");
        EXPECT_EQ (lines[1].text, c.mismatch ? zorvacam::card::mismatchText() : zorvacam::card::normalText());
        EXPECT_FLOAT_EQ (lines[0].baseline, 0.47f * (float) size.height);
        EXPECT_FLOAT_EQ (lines[1].baseline, 0.53f * (float) size.height);
        for (const auto& line : lines)
        {
            // Within 92 % of the width, centred, never larger than the line's own size.
            EXPECT_LE (line.width, 0.92f * (float) size.width + 0.5f);
            EXPECT_GT (line.x, 0.03f * (float) size.width);
            EXPECT_NEAR (line.x * 2 + line.width, (float) size.width, 1.0f);
            EXPECT_LE (line.pointHeight, line.title ? 96.0f : 46.0f);
        }
        EXPECT_FLOAT_EQ (lines[0].pointHeight, 96.0f);
        // The mismatch line is too wide for the portrait card at its own size and is made smaller.
        if (c.format == 0 && c.mismatch)
            EXPECT_LT (lines[1].pointHeight, 46.0f);
        else
            EXPECT_FLOAT_EQ (lines[1].pointHeight, 46.0f);

        // The drawn card: the title's blue just above the baseline at 0.47 h, the second
        // line's white above 0.53 h, the dark background at the corners.
        const auto card = zorvacam::card::draw (c.format, c.mismatch);
        const auto countLike = [&card] (int y0, int y1, juce::Colour colour) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < card.getWidth(); x += 2)
                {
                    const auto p = card.getPixelAt (x, y);
                    n += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                         + std::abs (p.getBlue() - colour.getBlue()) < 30;
                }
            return n;
        };
        const auto blue = juce::Colour::fromFloatRGBA (0.22f, 0.74f, 0.97f, 1.0f);
        const auto white = juce::Colour::fromFloatRGBA (0.95f, 0.96f, 0.98f, 1.0f);
        const int titleTop = (int) (lines[0].baseline - 60), titleBase = (int) lines[0].baseline;
        const int textTop = (int) (lines[1].baseline - 30), textBase = (int) lines[1].baseline;
        EXPECT_GT (countLike (titleTop, titleBase, blue), 200);
        EXPECT_EQ (countLike (titleBase + 2, titleBase + 12, blue), 0);
        EXPECT_GT (countLike (textTop, textBase, white), 100);
        EXPECT_EQ (card.getPixelAt (0, 0), juce::Colour::fromFloatRGBA (0.04f, 0.055f, 0.086f, 1.0f));
        EXPECT_EQ (card.getPixelAt (size.width - 1, size.height - 1), card.getPixelAt (0, 0));
    }
}
