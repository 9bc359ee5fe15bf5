/*
 * Decides what the camera node shows: the sink's pictures or a drawn card. onFrame converts a
 * picture of the active size from BGRA to I420 and writes it at once, while tick opens a missing
 * node, keeps the card's pace and writes a card when no matching picture is fresh. The two meet in
 * the active format, the time of the last picture and whether it matched. Nothing here locks, so
 * calls on one Core must come one at a time.
 */
#include "HelperCore.h"
#include "BinaryData.h"
extern "C"
{
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

namespace zorvacam
{
namespace
{
constexpr int64_t second = 1000000000;
constexpr int64_t cardPeriod = second / zvcam::vcamwire::framesPerSecond;

// Any number outside 0 and 1 is clamped, so the table is not read past its first two entries: -1
// gives format 0 and 7 gives format 1.
Size sizeOf (int format) { return zvcam::vcamwire::formats[juce::jlimit (0, 1, format)]; }
}

//==============================================================================
struct YuvConverter::Impl
{
    SwsContext* context = nullptr;
    int width = 0, height = 0;
    std::vector<uint8_t> out;

    ~Impl() { sws_freeContext (context); }
};

YuvConverter::YuvConverter() : impl (std::make_unique<Impl>()) {}
YuvConverter::~YuvConverter() = default;

// The returned reference is to the converter's own buffer, which the next call overwrites or
// empties, so a caller that keeps the bytes must copy them. Odd sizes are turned away because each
// chroma plane has half the width and half the height.
const std::vector<uint8_t>& YuvConverter::convert (const uint8_t* bgra, int width, int height, size_t bytesPerRow)
{
    auto& d = *impl;
    if (bgra == nullptr || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
    {
        d.out.clear();
        return d.out;
    }
    // The context is kept while the size stays the same. If making it fails, the null pointer
    // brings the next call back here for another try, even at the same size.
    if (d.context == nullptr || d.width != width || d.height != height)
    {
        sws_freeContext (d.context);
        d.context = sws_getContext (width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                    SWS_POINT, nullptr, nullptr, nullptr);
        if (d.context != nullptr)
        {
            // BT.601 coefficients, limited range on the output (what browsers expect of a webcam).
            const int* coefficients = sws_getCoefficients (SWS_CS_ITU601);
            // The 1 marks the BGRA input as full range and the 0 the output as limited. Brightness
            // 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
            // changes nothing else.
            sws_setColorspaceDetails (d.context, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
        d.width = width;
        d.height = height;
    }
    const size_t luma = (size_t) width * (size_t) height;
    d.out.resize (luma + luma / 2);
    if (d.context == nullptr)
    {
        d.out.clear();
        return d.out;
    }
    // The three planes lie one after another without padding. A 4 x 2 picture has 8 luma bytes at
    // 0, then 2 chroma bytes at 8 and 2 at 10, 12 in all, with strides 4, 2 and 2.
    uint8_t* planes[3] { d.out.data(), d.out.data() + luma, d.out.data() + luma + luma / 4 };
    int strides[3] { width, width / 2, width / 2 };
    const uint8_t* source[1] { bgra };
    int sourceStride[1] { (int) bytesPerRow };
    sws_scale (d.context, source, sourceStride, 0, height, planes, strides);
    return d.out;
}

//==============================================================================
namespace card
{
juce::String normalText() { return juce::String::fromUTF8 ("Mở Zorva Studio › Livestream để phát hình"); }
juce::String mismatchText() { return juce::String::fromUTF8 ("Đổi hướng khung (dọc / ngang) trong Zorva Studio cho khớp"); }

namespace
{
// Both typefaces are loaded from the embedded data on the first call, whichever is asked for, and
// then shared by every later font.
juce::Typeface::Ptr typeface (bool semiBold)
{
    static juce::Typeface::Ptr medium = juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProMedium_ttf, (size_t) BinaryData::BeVietnamProMedium_ttfSize);
    static juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProSemiBold_ttf, (size_t) BinaryData::BeVietnamProSemiBold_ttfSize);
    return semiBold ? bold : medium;
}

juce::Font fontOf (bool title, float points)
{
    return juce::Font (typeface (title)).withPointHeight (points);
}
}

// Fits and places the text without drawing it; draw uses the same fontOf, so the measured widths
// hold for the picture. Sizes scale with the shorter side: at 1080 they are 96 and 46 points, at
// 540 half of that. Baselines are fractions of the height.
std::vector<Line> lines (int format, bool mismatch)
{
    const auto size = sizeOf (format);
    const float s = (float) juce::jmin (size.width, size.height) / 1080.0f;
    std::vector<Line> result;
    const struct { juce::String text; bool title; float points; float baseline; } wanted[2] {
        { "Zorva Camera", true, 96.0f * s, 0.47f },
        { mismatch ? mismatchText() : normalText(), false, 46.0f * s, 0.53f }
    };
    for (const auto& w : wanted)
    {
        // A line wider than 92 % of the picture is made smaller until it fits, never larger
        // than its own size.
        Line line { w.text, w.title, w.points };
        const float room = 0.92f * (float) size.width;
        line.width = fontOf (w.title, line.pointHeight).getStringWidthFloat (w.text);
        if (line.width > room)
        {
            // One proportional step gets close: 1200 wide in a room of 993.6 takes 46 points down
            // to about 38.1. Text width need not follow the size exactly, so the loop below takes
            // off 1 % at a time, and the 1 point floor makes sure it ends.
            line.pointHeight *= room / line.width;
            line.width = fontOf (w.title, line.pointHeight).getStringWidthFloat (w.text);
            while (line.width > room && line.pointHeight > 1.0f)
            {
                line.pointHeight *= 0.99f;
                line.width = fontOf (w.title, line.pointHeight).getStringWidthFloat (w.text);
            }
        }
        line.x = juce::jmax (0.0f, ((float) size.width - line.width) * 0.5f);
        line.baseline = w.baseline * (float) size.height;
        result.push_back (line);
    }
    return result;
}

juce::Image draw (int format, bool mismatch)
{
    const auto size = sizeOf (format);
    // A software image keeps its pixels in plain memory, which writeCard reads row by row.
    // Clearing is skipped (false) because the opaque fill below covers every pixel.
    juce::Image image (juce::Image::ARGB, size.width, size.height, false, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour::fromFloatRGBA (0.04f, 0.055f, 0.086f, 1.0f));
    for (const auto& line : lines (format, mismatch))
    {
        g.setColour (line.title ? juce::Colour::fromFloatRGBA (0.22f, 0.74f, 0.97f, 1.0f)
                                : juce::Colour::fromFloatRGBA (0.95f, 0.96f, 0.98f, 1.0f));
        g.setFont (fontOf (line.title, line.pointHeight));
        g.drawSingleLineText (line.text, juce::roundToInt (line.x), juce::roundToInt (line.baseline));
    }
    return image;
}
}

//==============================================================================
Core::Core (Output& o, Log l) : output (o), log (std::move (l)) {}
// The output is held by reference, so it must outlive the Core.
Core::~Core() { output.close(); }

int Core::activeFormat() const noexcept { return active; }
Core::Counters Core::counters() const noexcept { return count; }
int64_t Core::nextTickNs() const noexcept { return nextCardNs; }

// The time is noted before anything can fail, so a missing node and a failed open both wait a
// second for the next try. The load command is logged once and again only after the node has been
// seen and lost.
void Core::openNode (int64_t nowNs)
{
    lastLookNs = nowNs;
    if (! output.nodePresent())
    {
        if (! commandLogged)
        {
            const auto nodes = output.nodes();
            const bool loaded = output.moduleLoaded();
            log ("[Zorva Camera] no \"Zorva Camera\" node; load the camera module: "
                 + zvcam::vcamwire::loadCommand (zvcam::vcamwire::freeNodeNumber (nodes), loaded));
            commandLogged = true;
        }
        return;
    }
    commandLogged = false;
    // The node's own size is read just the first time it is found; later openings ask for the
    // format that was active last.
    if (! formatKnown)
    {
        // At start the node keeps what it was given last; a size of neither format means
        // portrait.
        const auto now = output.currentSize();
        const int index = now ? zvcam::vcamwire::formatIndexOf (now->width, now->height) : -1;
        active = index >= 0 ? index : 0;
        formatKnown = true;
    }
    const auto took = output.open (sizeOf (active));
    if (! took)
    {
        log ("[Zorva Camera] cannot open " + output.nodeName() + " for writing");
        return;
    }
    // The size the node took decides the active format, not the size asked for. A size of neither
    // format leaves it unchanged.
    if (const int index = zvcam::vcamwire::formatIndexOf (took->width, took->height); index >= 0)
        active = index;
    log ("[Zorva Camera] writing " + output.nodeName() + " at " + juce::String (sizeOf (active).width) + " x " + juce::String (sizeOf (active).height));
}

void Core::onFrame (const uint8_t* bgra, int width, int height, size_t bytesPerRow, int64_t nowNs)
{
    // Zero means that no sink is sending, so a picture at time 0 is stored as 1.
    lastSinkNs = juce::jmax ((int64_t) 1, nowNs);
    const auto size = sizeOf (active);
    if (width == size.width && height == size.height)
    {
        lastSinkMatched = true;
        // With the node closed, a matching picture is neither forwarded nor counted as dropped,
        // but it still counts as fresh.
        if (! output.isOpen())
            return;
        const auto& yuv = converter.convert (bgra, width, height, bytesPerRow);
        if (! yuv.empty() && output.write (yuv.data(), yuv.size()))
            ++count.forwarded;
        return;
    }
    lastSinkMatched = false;
    ++count.dropped;
    // A picture of the other format: the node is reopened in that size, at most once a
    // second. A reader holding the node keeps its size, and the mismatch card shows.
    const int other = zvcam::vcamwire::formatIndexOf (width, height);
    if (other < 0 || ! output.isOpen() || nowNs - lastReopenNs < second)
        return;
    // Set before the try, so a failed reopening also uses up its second. After a failure the node
    // stays closed until tick opens it again in the active format.
    lastReopenNs = nowNs;
    ++count.reopenings;
    output.close();
    const auto took = output.open (sizeOf (other));
    if (! took)
    {
        log ("[Zorva Camera] cannot reopen " + output.nodeName());
        return;
    }
    // If the node kept its old size, active stays and the next picture mismatches again. If it
    // changed, the next picture of that size is forwarded; the one that caused the reopening is
    // not written.
    const int index = zvcam::vcamwire::formatIndexOf (took->width, took->height);
    if (index >= 0 && index != active)
    {
        active = index;
        log ("[Zorva Camera] format " + juce::String (index) + " (" + juce::String (took->width) + " x " + juce::String (took->height) + ")");
    }
}

// Clearing the time makes the next due tick write the normal card at once instead of waiting for
// the last picture to become a second old.
void Core::onSinkStopped()
{
    lastSinkNs = 0;
    lastSinkMatched = false;
}

void Core::writeCard (bool mismatch)
{
    // Formats 0 and 1 give keys 0 to 3; landscape with the mismatch text is 1 * 2 + 1 = 3. Each
    // card is drawn and converted once, then kept as a copy because the converter's buffer is
    // reused by the next picture.
    const int key = active * 2 + (mismatch ? 1 : 0);
    auto found = cards.find (key);
    if (found == cards.end())
    {
        const auto image = card::draw (active, mismatch);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto& yuv = converter.convert (pixels.data, image.getWidth(), image.getHeight(), (size_t) pixels.lineStride);
        if (yuv.empty())
            return;
        found = cards.emplace (key, yuv).first;
    }
    if (output.write (found->second.data(), found->second.size()))
        ++count.cards;
}

void Core::tick (int64_t nowNs)
{
    if (! output.isOpen() && nowNs - lastLookNs >= second)
        openNode (nowNs);
    if (nowNs < nextCardNs)
        return;
    // One card period on; a late tick starts the count again from now.
    nextCardNs = nowNs - nextCardNs > cardPeriod ? nowNs + cardPeriod : nextCardNs + cardPeriod;
    if (! output.isOpen())
        return;
    const bool fresh = lastSinkNs != 0 && nowNs < lastSinkNs + second;
    if (lastSinkMatched && fresh)
        return;
    // A picture that is still fresh here did not match, so it calls for the mismatch card; without
    // a fresh one the normal card is written.
    writeCard (fresh);
}
}
