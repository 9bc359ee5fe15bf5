/*
 * Keeps at most one short notification card and paints it inside an existing window, which calls
 * paint() from its own drawing. show() replaces the current item, and paint() works out opacity,
 * motion and layout from the time elapsed since then, so no animation state is stored. paint()
 * also leaves behind the card's rectangle, which handleMouseDown() tests presses against. No timer
 * ends a toast: whichever call next compares the clock with its duration marks it expired. The
 * item, the main window, the active flag and the rectangle are shared under one lock.
 */
#include "ui/StudioToast.h"
#include "core/compat/FontOptions.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "ui/UiClock.h"
#include <cmath>

namespace
{
// show() raises shorter durations to this, so the fade-in (220 ms) and the fade-out (200 ms) don't
// overlap unless a press cuts the toast short.
constexpr int minimumDurationMs = 1200;
constexpr double fadeInMs = 220.0, fadeOutMs = 200.0;

juce::int64 now() { return (juce::int64) uiclock::nowMs(); }

juce::Component* windowOf (juce::Component* c) { return c != nullptr ? c->getTopLevelComponent() : nullptr; }

// The type's default title in the interface language (JUCE's translation lookup is
// thread-safe, so this runs on any thread).
juce::String defaultTitle (StudioToast::Type type)
{
    switch (type)
    {
        case StudioToast::Type::success: return TRANS ("Done");
        case StudioToast::Type::warning: return TRANS ("Heads up");
        case StudioToast::Type::error:   return TRANS ("Couldn't do that");
        case StudioToast::Type::info:
        default:                         return TRANS ("Notice");
    }
}

struct Look
{
    juce::Colour colour;
    StudioIcons::Id icon;
};

Look lookOf (StudioToast::Type type, const StudioThemePalette& p)
{
    switch (type)
    {
        case StudioToast::Type::success: return { p.accentGreen, StudioIcons::circleCheck };
        case StudioToast::Type::warning: return { p.accentAmber, StudioIcons::triangleAlert };
        case StudioToast::Type::error:   return { p.accentRed, StudioIcons::circleX };
        case StudioToast::Type::info:
        default:                         return { p.info, StudioIcons::circleInfo };
    }
}

// Toasts always wear a dark theme: a light theme lends them the colours of its dark pair.
StudioThemePalette toastPalette()
{
    const auto& preset = theme::presetFor (theme::current());
    return preset.palette.dark ? preset.palette : theme::presetFor (preset.pair).palette;
}

// Replaces the colour's own alpha rather than scaling it: 0.12 gives 31 of 255. The two early
// returns keep values outside 0 to 1 from wrapping in the 8-bit cast.
juce::Colour withOpacity (juce::Colour c, double a)
{
    if (a <= 0.0)
        return c.withAlpha ((juce::uint8) 0);
    if (a >= 1.0)
        return c.withAlpha ((juce::uint8) 255);
    return c.withAlpha ((juce::uint8) juce::roundToInt (255.0 * a));
}

juce::Font titleFont() { return juce::FontOptions (14.0f, juce::Font::bold); }
juce::Font bodyFont() { return juce::FontOptions (12.5f); }

int singleLineWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Rounded up, so a column of this width isn't a fraction of a pixel too narrow for the text.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

//==============================================================================
struct StudioToast::Item
{
    Type type = Type::info;
    juce::String title, body;
    juce::int64 startMs = 0;
    int durationMs = 3600;
    // Becomes null when the component is deleted; the toast then moves to the main window instead
    // of ending.
    juce::WeakReference<juce::Component> anchor;
};

// Repaints the toast's own window while a toast anchored in a window other than the main
// window is shown; the main window repaints itself from its own timer.
class StudioToast::Repainter : public juce::Timer
{
public:
    explicit Repainter (Impl& owner) : impl (owner) {}
    void timerCallback() override;

private:
    Impl& impl;
};

// The lock guards current, mainWindow, active and hitArea. Windows are repainted, and the timer
// started or stopped, after it is released.
struct StudioToast::Impl
{
    juce::CriticalSection lock;
    Item current;
    juce::WeakReference<juce::Component> mainWindow;
    Repainter repainter { *this };
    bool active = false;
    // The card at rest, in the coordinates of the area given to paint(). Empty while a press
    // should not count.
    juce::Rectangle<int> hitArea;

    // The window the toast belongs to. Call with the lock held, on the message thread.
    juce::Component* toastWindow (const Item& item)
    {
        auto* anchor = item.anchor.get();
        if (anchor != nullptr && anchor->isShowing())
            return windowOf (anchor);
        return windowOf (mainWindow.get());
    }

    // A null host stands for the main window, both when painting and when testing presses.
    juce::Component* hostWindow (juce::Component* host)
    {
        return host != nullptr ? windowOf (host) : windowOf (mainWindow.get());
    }

    // With the lock held: true while the toast lasts; marks it expired once it is over.
    bool stillActive (juce::int64 time)
    {
        if (! active)
            return false;
        // The end is exclusive: a toast started at 1000 with 3600 ms is over at exactly 4600. Its
        // item stays stored until the next show() or dismiss(), so active must be checked before
        // current is read.
        if (time - current.startMs >= current.durationMs)
        {
            active = false;
            hitArea = {};
            return false;
        }
        return true;
    }

    void repaintTick()
    {
        juce::Component* ownWindow = nullptr;
        {
            const juce::ScopedLock sl (lock);
            auto* anchor = current.anchor.get();
            if (anchor != nullptr && anchor->isShowing())
            {
                auto* window = windowOf (anchor);
                // For a toast in the main window ownWindow stays null, and the tick then only
                // waits for the end to stop the timer.
                if (window != windowOf (mainWindow.get()))
                    ownWindow = window;
            }
        }

        if (ownWindow != nullptr)
        {
            // Repainting comes before the expiry check. repaint() only marks the window for
            // drawing later, so once the toast has expired the next drawing finds no card.
            ownWindow->repaint();
            if (hasActiveToast())
                return;
            ownWindow->repaint();   // erases the card
            repainter.stopTimer();
            return;
        }

        if (! hasActiveToast())
            repainter.stopTimer();
    }

    // More than a query: it clears the active flag and the press area when the time is up.
    bool hasActiveToast()
    {
        const juce::ScopedLock sl (lock);
        return stillActive (now());
    }
};

void StudioToast::Repainter::timerCallback() { impl.repaintTick(); }

StudioToast::StudioToast() : impl (std::make_unique<Impl>()) {}

StudioToast::~StudioToast()
{
    impl->repainter.stopTimer();
    const juce::ScopedLock sl (impl->lock);
    impl->current = {};
    impl->mainWindow = nullptr;
}

StudioToast& StudioToast::getInstance()
{
    static StudioToast instance;
    return instance;
}

//==============================================================================
void StudioToast::show (Type type, const juce::String& title, const juce::String& body, int durationMs,
                        juce::Component* anchor)
{
    // There is no queue: a toast that is still showing is replaced at once, and the new one fades
    // in from the start.
    auto& impl = *getInstance().impl;
    {
        const juce::ScopedLock sl (impl.lock);
        Item item;
        item.type = type;
        item.title = title.isNotEmpty() ? title : defaultTitle (type);
        item.body = body;
        item.startMs = now();
        item.durationMs = juce::jmax (durationMs, minimumDurationMs);
        item.anchor = anchor;
        impl.current = std::move (item);
        impl.active = true;
    }

    // Without an anchor the toast belongs to the main window, which needs no timer from here. A
    // timer still running for an earlier toast stops itself when this one expires.
    if (anchor == nullptr)
        return;

    // The timer is started on the message thread, so other threads post the start. With no message
    // manager nothing is started, though the item is already stored.
    if (juce::MessageManager::existsAndIsCurrentThread())
        impl.repainter.startTimerHz (30);
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([] { getInstance().impl->repainter.startTimerHz (30); });
}

void StudioToast::setMainWindow (juce::Component* mainWindow)
{
    auto& impl = *getInstance().impl;
    {
        const juce::ScopedLock sl (impl.lock);
        impl.mainWindow = mainWindow;
    }
    if (mainWindow == nullptr)
        impl.repainter.stopTimer();
}

void StudioToast::dismiss()
{
    auto& impl = *getInstance().impl;
    juce::Component* shownIn = nullptr;
    {
        const juce::ScopedLock sl (impl.lock);
        // The window must be found before current is cleared, because the lookup reads the item's
        // anchor.
        if (impl.active)
            shownIn = impl.toastWindow (impl.current);
        impl.current = {};
        impl.active = false;
        impl.hitArea = {};
    }
    impl.repainter.stopTimer();
    if (shownIn != nullptr)
        shownIn->repaint();   // painted once more, without the card
}

bool StudioToast::hasActiveToast() { return getInstance().impl->hasActiveToast(); }

juce::String StudioToast::activeTitle()
{
    auto& impl = *getInstance().impl;
    const juce::ScopedLock sl (impl.lock);
    return impl.stillActive (now()) ? impl.current.title : juce::String();
}

bool StudioToast::handleMouseDown (juce::Point<int> position, juce::Component* host)
{
    auto& impl = *getInstance().impl;
    const juce::ScopedLock sl (impl.lock);
    if (! impl.active)
        return false;

    auto* window = impl.toastWindow (impl.current);
    // The press counts only in the window that shows the toast and inside the card as last
    // painted. Otherwise false is returned and nothing changes.
    if (window == nullptr || window != impl.hostWindow (host) || ! impl.hitArea.contains (position))
        return false;

    // Any press on the card dismisses it: the 200 ms fade-out starts now.
    const auto elapsed = now() - impl.current.startMs;
    // Pressed 1000 ms into a 3600 ms toast, the duration becomes 1200, leaving just the fade-out.
    // The minimum stops a late press from prolonging it: at 3450 ms it stays 3600.
    impl.current.durationMs = (int) juce::jmin ((juce::int64) impl.current.durationMs, elapsed + (juce::int64) fadeOutMs);
    // A second press at the same place during the fade is no longer taken by the card.
    impl.hitArea = {};
    return true;
}

//==============================================================================
void StudioToast::paint (juce::Graphics& g, juce::Rectangle<int> area, juce::Component* host)
{
    auto& impl = *getInstance().impl;

    Item item;
    juce::int64 paintedAt = 0;
    {
        const juce::ScopedLock sl (impl.lock);
        // One reading of the clock serves both the expiry check and the fade, so the two cannot
        // disagree within a frame.
        paintedAt = now();
        if (! impl.stillActive (paintedAt))
            return;
        auto* window = impl.toastWindow (impl.current);
        if (window == nullptr || window != impl.hostWindow (host))
            return;
        // Drawing works on a copy, so the lock isn't held through layout and painting and show()
        // on another thread needn't wait.
        item = impl.current;
    }

    // Fade and motion.
    const double e = juce::jmax (0.0, (double) (paintedAt - item.startMs));
    const double d = juce::jmax (1.0, (double) item.durationMs);
    const double remaining = d - e;
    // Fast at first, then slowing: after 110 of the 220 ms it is already 0.875.
    const double fadeIn = 1.0 - std::pow (1.0 - juce::jmin (1.0, e / fadeInMs), 3.0);
    // Progress of the fade-out: 0 until the last 200 ms, 0.5 with 100 ms left, 1 at the end.
    const double b = juce::jlimit (0.0, 1.0, 1.0 - remaining / fadeOutMs);
    // Multiplying both fades avoids a jump when the card is pressed while still fading in.
    const double o = fadeIn * (1.0 - b * b * b);
    // The card slides down 10 px into place and leaves 8 px upwards.
    const float offset = (float) (-10.0 * (1.0 - fadeIn) - 8.0 * b * b * b);

    // Layout.
    const auto p = toastPalette();
    const auto look = lookOf (item.type, p);
    const bool hasBody = item.body.isNotEmpty();

    const int textWidth = juce::jmax (singleLineWidth (titleFont(), item.title), singleLineWidth (bodyFont(), item.body));
    // Between 280 and 580: even an area narrower than 312 px yields 280, the width used for short
    // text.
    const int maxWidth = juce::jmin (juce::jmax (area.getWidth(), 312), 612) - 32;
    // The two cases meet at 183 + 97 = 280. Text gets width - 95, which is 2 px more than
    // measured, so a single line below the limit doesn't wrap.
    const int width = textWidth < 183 ? 280 : juce::jmin (textWidth + 97, maxWidth);

    juce::TextLayout bodyLayout;
    int bodyHeight = 0;
    if (hasBody)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::left);
        text.setWordWrap (juce::AttributedString::byWord);
        text.append (item.body, bodyFont(), withOpacity (p.textPrimary.interpolatedWith (p.textSecondary, 0.28f), o));
        bodyLayout.createLayout (text, (float) (width - 95));
        bodyHeight = juce::jmax (18, (int) std::ceil (bodyLayout.getHeight()));
    }

    // The body starts 30 px below the top and keeps 12 px under it, so a one-line body of 18 px
    // makes a card 60 px high.
    const int height = hasBody ? 42 + bodyHeight : 46;
    const int x = area.getX() + (area.getWidth() - width) / 2;
    const int y = area.getY() + 14;

    {
        const juce::ScopedLock sl (impl.lock);
        // Uses the resting position without the slide, and is empty once the fade-out has begun.
        // It is set before the early return below, so even a still invisible first frame updates
        // it.
        impl.hitArea = b > 0.0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x, y, width, height);
    }

    if (o <= 0.001)
        return;

    // Drawing.
    const float fx = (float) x, fw = (float) width, fh = (float) height;
    const float top = (float) y + offset;
    const auto colour = look.colour;

    // Stacked shadow layers darken towards the card. Each reaches 0.2 s above and 0.8 s below (3
    // and 12 px for 15), so the shadow falls downwards.
    for (float s : { 15.0f, 10.0f, 5.0f })
    {
        g.setColour (withOpacity (juce::Colours::black, 0.12 * o));
        g.fillRoundedRectangle (fx - s / 2, top - 0.2f * s, fw + s, fh + s, 11.0f + s / 2);
    }

    // A glow in the toast's colour, equally wide on all sides; smaller layers are stronger.
    for (float s : { 20.0f, 17.5f, 15.0f, 12.5f, 10.0f, 7.5f, 5.0f, 2.5f })
    {
        g.setColour (withOpacity (colour, 0.022 * (1.0 - s / 22.5) * o));
        g.fillRoundedRectangle (fx - s / 2, top - s / 2, fw + s, fh + s, 11.0f + s / 2);
    }

    g.setColour (withOpacity (p.toastBg.interpolatedWith (colour, 0.22f), 0.97 * o));
    g.fillRoundedRectangle (fx, top, fw, fh, 11.0f);

    g.setGradientFill (juce::ColourGradient (withOpacity (juce::Colours::white, 0.07 * o), fx, top,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), fx, top + 0.6f * fh, false));
    g.fillRoundedRectangle (fx, top, fw, fh, 11.0f);

    g.setGradientFill (juce::ColourGradient (withOpacity (colour, 0.55 * o), fx, top, withOpacity (colour, 0.18 * o), fx, top + fh, false));
    // The half-pixel inset keeps the 1 px outline inside the card's edge.
    g.drawRoundedRectangle (fx + 0.5f, top + 0.5f, fw - 1.0f, fh - 1.0f, 11.0f, 1.0f);

    g.setColour (withOpacity (colour, 0.24 * o));
    g.fillEllipse (fx + 14.0f, top + fh / 2 - 15.0f, 30.0f, 30.0f);

    StudioIcons::draw (g, look.icon, { fx + 21.0f, top + fh / 2 - 8.0f, 16.0f, 16.0f }, withOpacity (colour.brighter (0.25f), o), 2.0f);

    // Title and body both start from this whole pixel, so they move together during the slide.
    const int wholeTop = (int) top;
    g.setColour (withOpacity (p.onAccent, o));
    g.setFont (titleFont());
    const auto titleBox = hasBody ? juce::Rectangle<int> (x + 55, wholeTop + 10, width - 95, 19)
                                  : juce::Rectangle<int> (x + 55, wholeTop, width - 95, height);
    // One line at full horizontal scale: a title that is too long is cut with an ellipsis, not
    // squeezed.
    g.drawFittedText (item.title, titleBox, juce::Justification::centredLeft, 1, 1.0f);

    if (hasBody)
    {
        // Centres a body lower than the 18 px minimum: a 15 px layout moves down by 1.5.
        const float t = bodyHeight == 18 ? (18.0f - bodyLayout.getHeight()) / 2.0f : 0.0f;
        bodyLayout.draw (g, { fx + 55.0f, (float) wholeTop + 30.0f + t, fw - 95.0f, (float) bodyHeight });
    }

    // The cross is only drawn; it has no press area of its own, since the whole card reacts.
    StudioIcons::draw (g, StudioIcons::close,
                       { fx + fw - 25.0f, (float) (y + (height - 20) / 2) + offset + 5.0f, 10.0f, 10.0f },
                       withOpacity (p.textSecondary.interpolatedWith (p.textPrimary, 0.6f), 0.8 * o), 1.7f);
}
