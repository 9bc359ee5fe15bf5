/*
 * Runs xwd on the root window, collects its output in memory and decodes that dump into a JUCE
 * image. screenShot() drives the child process and the retries, and readXwd() checks the header
 * and converts the pixels one by one through the colour masks. Failures travel as a null image
 * with a reason, which the retry loop extends with the state of the xwd process.
 */
#include "support/ScreenShot.h"

namespace zorvatest
{
namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

// The value of a colour mask's bits, scaled to 0..255.
juce::uint8 channel (juce::uint32 pixel, juce::uint32 mask)
{
    // A zero mask has no lowest set bit, so the loop below would never find its end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    // With mask 0x00ff0000 the shift is 16 and max is 255, so pixel 0x00804020 gives 128. A
    // narrower mask is stretched: 31 under a five-bit mask becomes 255.
    const auto max = mask >> shift;
    return (juce::uint8) (((pixel & mask) >> shift) * 255u / max);
}

juce::Image failed (juce::String* why, const juce::String& reason)
{
    if (why != nullptr)
        *why = reason;
    return {};
}
}

bool xwdAvailable()
{
    juce::ChildProcess which;
    return which.start (juce::StringArray { "sh", "-c", "command -v xwd" }) && which.waitForProcessToFinish (10000)
           && which.getExitCode() == 0;
}

juce::Image readXwd (const juce::MemoryBlock& data, juce::String* why)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    // 100 bytes hold 25 header fields of four bytes, so the highest one read below, field 19 at
    // bytes 76 to 79, is present.
    if (size < 100)
        return failed (why, "the dump is too short");
    auto field = [bytes] (int i) { return bigEndian32 (bytes + 4 * i); };
    const auto headerSize = field (0), version = field (1), format = field (2);
    const int width = (int) field (4), height = (int) field (5);
    const bool lsbFirst = field (7) == 0;
    const int bitsPerPixel = (int) field (11), bytesPerLine = (int) field (12), visualClass = (int) field (13);
    const auto redMask = field (14), greenMask = field (15), blueMask = field (16);
    const auto colours = field (19);
    if (version != 7 || format != 2 || (visualClass != 4 && visualClass != 5))
        return failed (why, "not a TrueColor pixmap dump");
    if (bitsPerPixel != 32 && bitsPerPixel != 24)
        return failed (why, "unexpected pixel size " + juce::String (bitsPerPixel));
    // The pixels follow the header, whose length the dump itself gives, and a colour table of 12
    // bytes an entry: 100 bytes and 256 entries put the first row at 3172.
    const size_t start = (size_t) headerSize + (size_t) colours * 12u;
    if (width <= 0 || height <= 0 || start + (size_t) bytesPerLine * (size_t) height > size)
        return failed (why, "the dump is cut short");

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    const int step = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y)
    {
        // Rows are stepped by bytesPerLine, not by width times step, since a row may end in
        // padding.
        const auto* row = bytes + start + (size_t) y * (size_t) bytesPerLine;
        for (int x = 0; x < width; ++x)
        {
            const auto* p = row + x * step;
            juce::uint32 pixel = 0;
            // Builds the pixel from its lowest byte up, whatever the byte order: 20 40 80 (hex)
            // with the low byte first, or 80 40 20 with the high byte first, both give 0x804020.
            for (int b = 0; b < step; ++b)
                pixel |= (juce::uint32) p[lsbFirst ? b : step - 1 - b] << (8 * b);
            out.setPixelColour (x, y, juce::Colour (channel (pixel, redMask), channel (pixel, greenMask), channel (pixel, blueMask)));
        }
    }
    return image;
}

juce::Image screenShot (juce::Rectangle<int> area, juce::String* why)
{
    // xwd is a client of its own: on a display that many tests share it may find the server
    // too busy to take one more connection, so a dump that did not come is asked for again.
    juce::Image image;
    juce::String reason;
    for (int attempt = 0; attempt < 5 && image.isNull(); ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (300);
        juce::ChildProcess xwd;
        if (! xwd.start (juce::StringArray { "xwd", "-root", "-silent" }, juce::ChildProcess::wantStdOut))
        {
            reason = "xwd could not be started (x11-apps)";
            continue;
        }
        juce::MemoryOutputStream dump;
        char buffer[65536];
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            const int n = xwd.readProcessOutput (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            dump.write (buffer, (size_t) n);
        }
        const bool ended = xwd.waitForProcessToFinish (5000);
        image = readXwd (dump.getMemoryBlock(), &reason);
        if (image.isNull())
            reason << " (xwd " << (ended ? "ended with " + juce::String ((int) xwd.getExitCode()) : juce::String ("did not end"))
                   << ", try " << (attempt + 1) << ")";
    }
    if (image.isNull())
        return failed (why, reason);
    if (area.isEmpty())
        return image;
    // An area that reaches over the edge is cut to the screen: x 600 and width 100 on a screen 640
    // wide leave 40 columns.
    const auto inside = area.getIntersection (image.getBounds());
    if (inside.isEmpty())
        return failed (why, "the area is off the screen");
    // A clipped image still refers to the pixels of the full one; the copy stands alone and lets
    // the full screen be freed.
    return image.getClippedImage (inside).createCopy();
}
}
