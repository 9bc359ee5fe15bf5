#include "camera/linux/CaptureWindowMac.h"
#include "camera/Scene.h"
#include "camera/linux/PixelBuffer.h"
#include "core/SharedSettings.h"
#include "ui/NativeWindowStyle.h"
#include "ui/PaintedControls.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace zvcam
{
namespace
{
const juce::Colour background (0xff0a0e16);

// The part of a w x h area that a picture of pw x ph fills when fitted inside it, centred.
juce::Rectangle<int> fitted (int w, int h, int pw, int ph)
{
    const double scale = std::min ((double) w / pw, (double) h / ph);
    const int fw = std::clamp ((int) std::lround (pw * scale), 1, w);
    const int fh = std::clamp ((int) std::lround (ph * scale), 1, h);
    return { (w - fw) / 2, (h - fh) / 2, fw, fh };
}

void fillRows (juce::Image::BitmapData& data, int y0, int y1, int x0, int x1)
{
    const auto argb = background.getPixelARGB();
    for (int y = y0; y < y1; ++y)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y)) + x0;
        std::fill (p, p + (x1 - x0), argb);
    }
}
}

// Two BGRA pixels mixed, w of 256 parts of the second: two channels at a time in one word.
inline uint32_t mix (uint32_t p, uint32_t q, uint32_t w) noexcept
{
    const uint32_t rb = (((p & 0xff00ffu) * (256 - w) + (q & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const uint32_t ag = (((p >> 8) & 0xff00ffu) * (256 - w) + ((q >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

// The BGRA source scaled bilinearly into a w x h area of BGRA rows (texel centres at
// (i + 0.5) / size, clamped at the edges). Each output row mixes two source rows into
// `line` first, then mixes neighbours of that line.
void scaleInto (const PixelBuffer& source, uint8_t* out, size_t outStride, int w, int h,
                std::vector<int>& column, std::vector<uint32_t>& weight, std::vector<uint32_t>& line)
{
    const int sw = source.width, sh = source.height;
    column.resize ((size_t) w);
    weight.resize ((size_t) w);
    line.resize ((size_t) sw + 1);
    for (int x = 0; x < w; ++x)
    {
        const double at = std::clamp ((x + 0.5) * sw / w - 0.5, 0.0, (double) (sw - 1));
        column[(size_t) x] = (int) at;
        weight[(size_t) x] = (uint32_t) std::lround ((at - (int) at) * 256.0);
    }
    for (int y = 0; y < h; ++y)
    {
        const double at = std::clamp ((y + 0.5) * sh / h - 0.5, 0.0, (double) (sh - 1));
        const int y0 = (int) at, y1 = std::min (y0 + 1, sh - 1);
        const auto wy = (uint32_t) std::lround ((at - y0) * 256.0);
        const auto* r0 = reinterpret_cast<const uint32_t*> (source.row (y0));
        const auto* r1 = reinterpret_cast<const uint32_t*> (source.row (y1));
        for (int x = 0; x < sw; ++x)
            line[(size_t) x] = mix (r0[x], r1[x], wy);
        line[(size_t) sw] = line[(size_t) sw - 1];
        auto* o = reinterpret_cast<uint32_t*> (out + (size_t) y * outStride);
        for (int x = 0; x < w; ++x)
        {
            const auto c = (size_t) column[(size_t) x];
            o[x] = mix (line[c], line[c + 1], weight[(size_t) x]);
        }
    }
}
struct CaptureWindowMac::Impl
{
    class Surface;

    // Message thread.
    std::unique_ptr<Surface> surface;
    Orientation orientation = Orientation::portrait;

    // Shared with the render thread.
    std::atomic<bool> showing { false };
    std::atomic<int> targetWidth { 0 }, targetHeight { 0 };   // physical pixels
    std::atomic<bool> repaintPending { false };
    std::atomic<int> presented { 0 }, repaintsPosted { 0 }, painted { 0 };

    // Three pictures: the render thread draws into `back` and swaps it with `latest`; a
    // paint swaps `latest` with `front` when it is new and shows `front`. Each is touched
    // by one thread at a time, and the swaps are the only shared steps.
    std::mutex pictures;
    juce::Image latest;
    bool latestIsNew = false;
    juce::Image back;    // render thread
    std::vector<int> columns;          // render thread: the scaler's tables and line
    std::vector<uint32_t> weights, line;
    juce::Image front;   // message thread

    void present (const FrameRef& frame, const std::weak_ptr<Impl>& self);
    void noteSize();
};

class CaptureWindowMac::Impl::Surface final : public juce::Component
{
public:
    explicit Surface (Impl& o) : owner (o)
    {
        setName (CaptureWindowMac::title());
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        {
            const std::lock_guard<std::mutex> lock (owner.pictures);
            if (owner.latestIsNew)
            {
                std::swap (owner.latest, owner.front);
                owner.latestIsNew = false;
                ++owner.painted;
            }
        }
        if (! owner.front.isValid())
        {
            g.fillAll (background);
            return;
        }
        const auto scale = physicalScale();
        if (owner.front.getWidth() == (int) std::lround (getWidth() * scale)
            && owner.front.getHeight() == (int) std::lround (getHeight() * scale))
        {
            // Pixel for pixel: the picture was made at the window's physical size.
            g.drawImageTransformed (owner.front, juce::AffineTransform::scale ((float) (1.0 / scale)));
        }
        else
        {
            // A picture of the size before a turn, until the next frame comes.
            g.fillAll (background);
            g.drawImage (owner.front, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        }
    }

    void resized() override { owner.noteSize(); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        startPosition = getPosition();
        pointerAtDown = juce::Desktop::getMousePosition();
        placeAtDown = shownAt.getPosition();
        dragger.startDraggingComponent (this, e);
    }
    void mouseDrag (const juce::MouseEvent& e) override { dragger.dragComponent (this, e, nullptr); }
    void mouseUp (const juce::MouseEvent&) override
    {
        // The new place is the old one moved as far as the pointer went, so a window that
        // the server reports a few pixels off is not moved by that offset too.
        const auto travelled = juce::Desktop::getMousePosition() - pointerAtDown;
        if (getPosition() == startPosition || travelled.isOrigin())
            return;
        shownAt.setPosition (placeAtDown + travelled);
        moved = true;
        chosenFor = programWindow (this);
        keep();
    }

    // Writes the place for the next time the window opens. On closing, a move by someone
    // else (the window manager, a drag with Alt) counts too.
    void keep (bool closing = false)
    {
        if (closing && wasMoved (shownAt.getPosition(), getPosition()))
        {
            shownAt.setPosition (getPosition());
            moved = true;
            chosenFor = programWindow (this);
        }
        const auto text = keptText ({ shownAt, chosenFor, owner.orientation, moved });
        if (sharedsettings::getValue (CaptureWindowMac::settingsKey) != text)
            sharedsettings::setValue (CaptureWindowMac::settingsKey, text);
    }

    // The program's largest showing window other than this one; empty without one.
    static juce::Rectangle<int> programWindow (const juce::Component* self, juce::Component** component = nullptr)
    {
        juce::Rectangle<int> largest;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != self && c->isShowing())
                if (const auto b = c->getScreenBounds(); (juce::int64) b.getWidth() * b.getHeight() > (juce::int64) largest.getWidth() * largest.getHeight())
                {
                    largest = b;
                    if (component != nullptr)
                        *component = c;
                }
        return largest;
    }

    // The screen area of the largest showing preview of the output in the program's
    // windows, and the free room around it in its window (previewRoom).
    struct Preview
    {
        juce::Rectangle<int> area, room;
    };
    static Preview previewArea (const juce::Component* self)
    {
        juce::Rectangle<int> largest;
        juce::Component* holder = nullptr;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (! c.isVisible())
                return;
            if (c.getComponentID() == CaptureWindowMac::previewId && c.isShowing())
                if (const auto b = c.getScreenBounds(); (juce::int64) b.getWidth() * b.getHeight() > (juce::int64) largest.getWidth() * largest.getHeight())
                {
                    largest = b;
                    holder = c.getTopLevelComponent();
                }
            for (auto* child : c.getChildren())
                visit (*child);
        };
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != self)
                visit (*c);
        if (holder == nullptr)
            return { largest, {} };
        return { largest, previewRoom (largest, holder->getScreenBounds(), PaintedControls::controlsOf (*holder)) };
    }

    juce::Rectangle<int> shownAt;     // where the window was put (the server may report it a few px off)
    juce::Rectangle<int> chosenFor;   // the program's window that place was chosen for
    bool moved = false;               // the user chose the place

    double physicalScale() const
    {
        if (auto* peer = getPeer())
            return peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();
        return 1.0;
    }

private:
    Impl& owner;
    juce::ComponentDragger dragger;
    juce::Point<int> startPosition, pointerAtDown, placeAtDown;
};

void CaptureWindowMac::Impl::noteSize()
{
    if (surface == nullptr)
        return;
    const auto scale = surface->physicalScale();
    targetWidth = std::max (1, (int) std::lround (surface->getWidth() * scale));
    targetHeight = std::max (1, (int) std::lround (surface->getHeight() * scale));
}

void CaptureWindowMac::Impl::present (const FrameRef& frame, const std::weak_ptr<Impl>& self)
{
    const auto* source = bgraOf (frame);
    if (! showing.load() || source == nullptr)
        return;
    const int w = targetWidth.load(), h = targetHeight.load();
    if (w < 1 || h < 1)
        return;

    if (! back.isValid() || back.getWidth() != w || back.getHeight() != h)
        back = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const auto area = fitted (w, h, source->width, source->height);
    {
        juce::Image::BitmapData out (back, juce::Image::BitmapData::writeOnly);
        fillRows (out, 0, area.getY(), 0, w);
        fillRows (out, area.getBottom(), h, 0, w);
        fillRows (out, area.getY(), area.getBottom(), 0, area.getX());
        fillRows (out, area.getY(), area.getBottom(), area.getRight(), w);
        scaleInto (*source, out.getPixelPointer (area.getX(), area.getY()), (size_t) out.lineStride, area.getWidth(),
                   area.getHeight(), columns, weights, line);
    }
    {
        const std::lock_guard<std::mutex> lock (pictures);
        std::swap (back, latest);
        latestIsNew = true;
    }
    ++presented;

    // One repaint waits at a time: while the message thread is busy, newer frames only
    // replace the latest picture.
    if (repaintPending.exchange (true))
        return;
    ++repaintsPosted;
    juce::MessageManager::callAsync ([self]
    {
        if (auto impl = self.lock())
        {
            impl->repaintPending = false;
            if (impl->surface != nullptr)
                impl->surface->repaint();
        }
    });
}

juce::String CaptureWindowMac::title()
{
    // Not translated: a live app's window capture keeps the title it found, and a title
    // that followed the interface language would lose it after a language switch.
    return "Zorva Livestream - Output";
}

CaptureWindowMac::CaptureWindowMac() : impl (std::make_shared<Impl>()) {}

CaptureWindowMac::~CaptureWindowMac()
{
    hide();
}

juce::Point<int> CaptureWindowMac::sizeFor (Orientation orientation, double displayScale, juce::Rectangle<int> userArea)
{
    const double scale = displayScale > 0.0 ? displayScale : 1.0;
    const bool portrait = orientation == Orientation::portrait;
    double w = (portrait ? 1080.0 : 1920.0) / scale, h = (portrait ? 1920.0 : 1080.0) / scale;
    if (userArea.getWidth() > 0 && userArea.getHeight() > 0
        && (w > 0.95 * userArea.getWidth() || h > 0.95 * userArea.getHeight()))
    {
        const double factor = std::min (0.9 * userArea.getWidth() / w, 0.9 * userArea.getHeight() / h);
        w *= factor;
        h *= factor;
    }
    return { (int) std::lround (w), (int) std::lround (h) };
}

namespace
{
// The size made smaller, proportions kept, until it fits inside the room.
juce::Point<int> shrunkToFit (juce::Point<int> size, juce::Point<int> room)
{
    if (size.x <= room.x && size.y <= room.y)
        return size;
    const double factor = std::min ((double) std::max (1, room.x) / std::max (1, size.x),
                                    (double) std::max (1, room.y) / std::max (1, size.y));
    return { std::clamp ((int) std::lround (size.x * factor), 1, std::max (1, room.x)),
             std::clamp ((int) std::lround (size.y * factor), 1, std::max (1, room.y)) };
}
}

juce::Rectangle<int> CaptureWindowMac::previewRoom (juce::Rectangle<int> preview, juce::Rectangle<int> window,
                                                    const std::vector<juce::Rectangle<int>>& controls)
{
    if (preview.isEmpty())
        return {};
    int top = window.getY(), bottom = window.getBottom();
    for (const auto& c : controls)
    {
        if (c.getRight() <= preview.getX() || c.getX() >= preview.getRight())
            continue;   // beside the preview's columns
        if (c.getBottom() <= preview.getY())
            top = std::max (top, c.getBottom() + controlGap);
        else if (c.getY() >= preview.getBottom())
            bottom = std::min (bottom, c.getY() - controlGap);
        else
            return preview;
    }
    top = std::min (top, preview.getY());
    bottom = std::max (bottom, preview.getBottom());
    return { preview.getX(), top, preview.getWidth(), bottom - top };
}

CaptureWindowMac::Placement CaptureWindowMac::placeBeside (juce::Point<int> size, juce::Rectangle<int> main, juce::Rectangle<int> area,
                                                           const juce::Array<juce::Rectangle<int>>& otherAreas, juce::Rectangle<int> preview,
                                                           juce::Rectangle<int> room)
{
    Placement placed;
    juce::Rectangle<int> bounds (size.x, size.y);
    if (area.isEmpty())
        return placed.window = bounds, placed;
    bounds.setCentre (area.getCentre());
    if (main.isEmpty() || ! main.intersects (area))
        return placed.window = bounds.constrainedWithin (area), placed;
    const int gap = 12;
    const int roomRight = area.getRight() - main.getRight() - gap;
    const int roomLeft = main.getX() - area.getX() - gap;
    // The right side first: the page's own controls (the switch that closes the window
    // among them) sit at its left.
    if (roomRight >= size.x || roomLeft >= size.x)
    {
        bounds.setPosition (roomRight >= size.x ? main.getRight() + gap : main.getX() - gap - size.x, main.getY());
        return placed.window = bounds.constrainedWithin (area), placed;
    }

    // Another display: the first where the whole window fits, else the roomiest one.
    const juce::Rectangle<int>* other = nullptr;
    for (const auto& candidate : otherAreas)
        if (! candidate.isEmpty() && ! candidate.intersects (main) && candidate.getWidth() >= size.x && candidate.getHeight() >= size.y)
        {
            other = &candidate;
            break;
        }
    if (other != nullptr)
        return placed.window = bounds.withCentre (other->getCentre()).constrainedWithin (*other), placed;

    // Both fit side by side when the program's window moves: it moves left just as far as
    // the window needs, and the window opens at its right.
    const int both = main.getWidth() + gap + size.x;
    if (both <= area.getWidth() && main.getHeight() <= area.getHeight() && size.y <= area.getHeight())
    {
        const int x = juce::jlimit (area.getX(), area.getRight() - both, main.getX());
        const int y = juce::jlimit (area.getY(), area.getBottom() - main.getHeight(), main.getY());
        placed.movesProgram = true;
        placed.programTopLeft = { x, y };
        placed.window = juce::Rectangle<int> (x + main.getWidth() + gap, y, size.x, size.y).constrainedWithin (area);
        return placed;
    }

    // Another display too small for the whole window: on the roomiest one, made smaller.
    for (const auto& candidate : otherAreas)
        if (! candidate.isEmpty() && ! candidate.intersects (main)
            && (other == nullptr || (juce::int64) candidate.getWidth() * candidate.getHeight() > (juce::int64) other->getWidth() * other->getHeight()))
            other = &candidate;
    if (other != nullptr)
    {
        const auto fitted = shrunkToFit (size, { other->getWidth(), other->getHeight() });
        return placed.window = juce::Rectangle<int> (fitted.x, fitted.y).withCentre (other->getCentre()).constrainedWithin (*other), placed;
    }

    // The screen's empty part: the strip beside, above or below the program's window that
    // holds the largest copy of the window, made smaller to fit it, next to the window.
    const auto keptClear = main.expanded (gap).getIntersection (area);
    const juce::Rectangle<int> strips[] = {
        area.withRight (keptClear.getX()), area.withLeft (keptClear.getRight()),
        area.withBottom (keptClear.getY()), area.withTop (keptClear.getBottom()),
    };
    juce::Rectangle<int> best;
    for (int i = 0; i < 4; ++i)
    {
        const auto& strip = strips[i];
        if (strip.getWidth() < 1 || strip.getHeight() < 1)
            continue;
        const auto fitted = shrunkToFit (size, { strip.getWidth(), strip.getHeight() });
        if ((juce::int64) fitted.x * fitted.y <= (juce::int64) best.getWidth() * best.getHeight())
            continue;
        const int x = i == 0 ? strip.getRight() - fitted.x : i == 1 ? strip.getX() : main.getRight() - fitted.x;
        const int y = i == 2 ? strip.getBottom() - fitted.y : i == 3 ? strip.getY() : main.getY();
        best = juce::Rectangle<int> (x, y, fitted.x, fitted.y).constrainedWithin (strip);
    }
    if (std::min (best.getWidth(), best.getHeight()) >= minimumSide)
        return placed.window = best, placed;

    // Over the program's own preview, which shows the same picture: no control under it.
    // Larger where the free room around the preview lets it, still over the preview.
    if (const auto over = preview.getIntersection (area); ! over.isEmpty())
    {
        const auto within = room.contains (preview) ? room.getIntersection (area) : over;
        const auto fitted = shrunkToFit (size, { within.getWidth(), within.getHeight() });
        return placed.window = juce::Rectangle<int> (fitted.x, fitted.y).withCentre (over.getCentre()).constrainedWithin (within), placed;
    }

    // No room anywhere (a maximised window): below the header, at the area's right edge,
    // over the window's lower right part.
    const int top = std::max (area.getY(), main.getY() + programHeaderHeight);
    const auto fitted = shrunkToFit (size, { area.getWidth(), area.getBottom() - top });
    placed.window = juce::Rectangle<int> (area.getRight() - fitted.x, top, fitted.x, fitted.y).constrainedWithin (area);
    return placed;
}

juce::String CaptureWindowMac::keptText (const Kept& kept)
{
    juce::StringArray numbers;
    for (const auto& r : { kept.window, kept.programWindow })
        for (const int v : { r.getX(), r.getY(), r.getWidth(), r.getHeight() })
            numbers.add (juce::String (v));
    numbers.add (kept.orientation == Orientation::landscape ? "landscape" : "portrait");
    numbers.add (kept.moved ? "moved" : "placed");
    return numbers.joinIntoString (" ");
}

std::optional<CaptureWindowMac::Kept> CaptureWindowMac::keptFrom (const juce::String& text)
{
    const auto words = juce::StringArray::fromTokens (text, " ", "");
    if (words.size() != 10)
        return std::nullopt;
    int v[8] {};
    for (int i = 0; i < 8; ++i)
    {
        const auto& w = words[i];
        if (w.isEmpty() || w.length() > 7 || ! w.containsOnly ("-0123456789") || w.lastIndexOfChar ('-') > 0)
            return std::nullopt;
        v[i] = w.getIntValue();
    }
    if (v[2] < 1 || v[3] < 1 || v[6] < 0 || v[7] < 0)
        return std::nullopt;
    if ((words[8] != "portrait" && words[8] != "landscape") || (words[9] != "moved" && words[9] != "placed"))
        return std::nullopt;
    Kept kept;
    kept.window = { v[0], v[1], v[2], v[3] };
    kept.programWindow = { v[4], v[5], v[6], v[7] };
    kept.orientation = words[8] == "landscape" ? Orientation::landscape : Orientation::portrait;
    kept.moved = words[9] == "moved";
    return kept;
}

bool CaptureWindowMac::wasMoved (juce::Point<int> shownAt, juce::Point<int> reported)
{
    return std::abs (reported.x - shownAt.x) > frameTolerance || std::abs (reported.y - shownAt.y) > frameTolerance;
}

CaptureWindowMac::Placement CaptureWindowMac::placeFor (juce::Point<int> size, Orientation orientation, juce::Rectangle<int> programWindow,
                                                        const juce::Array<Screen>& screens, int display, juce::Rectangle<int> preview,
                                                        const std::optional<Kept>& kept, juce::Rectangle<int> room)
{
    if (kept.has_value() && kept->programWindow == programWindow)
        for (const auto& screen : screens)
            if (screen.total.contains (kept->window.getTopLeft()))
            {
                const bool same = kept->orientation == orientation;
                if (! same && ! kept->moved)
                    break;
                const auto fitted = shrunkToFit (same ? kept->window.getBottomRight() - kept->window.getTopLeft() : size,
                                                 { screen.user.getWidth(), screen.user.getHeight() });
                Placement placed;
                placed.window = juce::Rectangle<int> (kept->window.getX(), kept->window.getY(), fitted.x, fitted.y).constrainedWithin (screen.user);
                placed.keptMoved = kept->moved;
                return placed;
            }

    if (display < 0 || display >= screens.size())
    {
        Placement unplaced;
        unplaced.window = juce::Rectangle<int> (size.x, size.y);
        return unplaced;
    }
    juce::Array<juce::Rectangle<int>> otherAreas;
    for (const auto& each : screens)
        if (each.user != screens[display].user)
            otherAreas.add (each.user);
    return placeBeside (size, programWindow, screens[display].user, otherAreas, preview, room);
}

void CaptureWindowMac::show (Orientation orientation)
{
    auto& d = *impl;
    const auto previous = d.orientation;
    d.orientation = orientation;
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    auto sizeNow = [&]
    {
        return primary != nullptr ? sizeFor (orientation, primary->scale, primary->userArea) : juce::Point<int>();
    };

    if (d.surface == nullptr)
    {
        d.surface = std::make_unique<Impl::Surface> (d);
        auto& surface = *d.surface;
        auto size = sizeNow();
        if (size.x <= 0 || size.y <= 0)
            size = sizeFor (orientation, 1.0, {});
        // Beside the program's largest window (the main window, or the Livestream studio's
        // own), on that window's display: over it, it would hide the switch that closes it.
        juce::Component* programComponent = nullptr;
        const auto programWindow = Impl::Surface::programWindow (&surface, &programComponent);
        auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = programWindow.isEmpty() ? primary : displays.getDisplayForRect (programWindow);
        if (display == nullptr)
            display = primary;
        juce::Array<Screen> screens;
        int displayIndex = -1;
        for (const auto& each : displays.displays)
        {
            if (display != nullptr && each.userArea == display->userArea && displayIndex < 0)
                displayIndex = screens.size();
            screens.add ({ each.totalArea, each.userArea });
        }
        const auto preview = Impl::Surface::previewArea (&surface);
        const auto placed = placeFor (size, orientation, programWindow, screens, displayIndex, preview.area,
                                      keptFrom (sharedsettings::getValue (settingsKey)), preview.room);
        surface.chosenFor = programWindow;
        if (placed.movesProgram && programComponent != nullptr)
        {
            programComponent->setTopLeftPosition (placed.programTopLeft);
            surface.chosenFor = programWindow.withPosition (placed.programTopLeft);
        }
        surface.moved = placed.keptMoved;
        surface.shownAt = placed.window;
        surface.setBounds (placed.window);
        surface.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        if (auto* peer = surface.getPeer())
        {
            const auto name = title();
            peer->setTitle (name);
            NativeWindowStyle::setWindowNames (peer->getNativeHandle(), name.toRawUTF8(), settingsKey, "Zorva Studio");
            NativeWindowStyle::allowOnlyMoving (peer->getNativeHandle());
        }
        d.noteSize();
        // Kept at once: the next start opens with the same fit even when this run ends
        // without closing the window.
        surface.keep();
    }
    else if (orientation != previous)
    {
        const auto size = sizeNow();
        if (size.x > 0 && size.y > 0)
        {
            // The top-left stays, unless the turned window would leave its display's user
            // area: then it moves back inside.
            auto bounds = d.surface->getScreenBounds().withSize (size.x, size.y);
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (d.surface->getScreenBounds()))
                bounds = bounds.constrainedWithin (display->userArea);
            d.surface->setBounds (bounds);
            d.surface->shownAt = bounds;
        }
    }
    d.surface->setVisible (true);
    d.showing = true;
}

void CaptureWindowMac::hide()
{
    auto& d = *impl;
    d.showing = false;
    if (d.surface != nullptr && d.surface->isOnDesktop())
        d.surface->keep (true);
    d.surface = nullptr;
    const std::lock_guard<std::mutex> lock (d.pictures);
    d.latest = {};
    d.front = {};
    d.latestIsNew = false;
}

bool CaptureWindowMac::isVisible() const
{
    return impl->surface != nullptr && impl->surface->isVisible();
}

void CaptureWindowMac::present (const FrameRef& frame)
{
    impl->present (frame, impl);
}

CaptureWindowMac::Counts CaptureWindowMac::counts() const
{
    return { impl->presented.load(), impl->repaintsPosted.load(), impl->painted.load() };
}

juce::Component* CaptureWindowMac::component() const { return impl->surface.get(); }
}
