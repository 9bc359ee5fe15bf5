// The change glow on its own clock: strength over time, the four alpha bytes, what it
// paints and when it returns to idle; and the window geometry of the assistant's side
// panel as one table (widen, move left, overlay, close widths, move back, limits).
#include <gtest/gtest.h>
#include "assistant/ChangeGlow.h"
#include "assistant/PanelPlacement.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"

using namespace assistant::ui;

TEST (ChangeGlowTest, StrengthAndAlphaBytesOverTime)
{
    // Full strength is not opaque: the strongest of the four bytes is 0xBF, 191 of 255.
    const std::array<juce::uint8, 4> full { 0x14, 0x29, 0x3D, 0xBF };
    EXPECT_EQ (ChangeGlow::alphaBytes (1.0f), full);
    // Elapsed ms, then the expected strength.
    const std::pair<double, float> times[] = { { 0.0, 1.0f }, { 300.0, 1.0f }, { 494.0, 1.0f }, { 1000.0, 0.4975f }, { 1499.0, 0.001f },
                                               { 1500.0, 0.0f }, { 4000.0, 0.0f } };
    for (const auto& [ms, f] : times)
        EXPECT_NEAR (ChangeGlow::fadeAt (ms), f, 0.002) << ms;
    EXPECT_LT (ChangeGlow::fadeAt (500.0), 1.0f) << "the fade starts after a third of the time";
    // Zero strength has to give four exact zeros, so a finished glow leaves no faint trace.
    const auto none = ChangeGlow::alphaBytes (0.0f);
    EXPECT_EQ (none, (std::array<juce::uint8, 4> { 0, 0, 0, 0 }));
}

TEST (ChangeGlowTest, PaintsOutlinesAroundTheAreasUntilItsTimeIsOver)
{
    ModernLookAndFeel laf;
    ChangeGlow glow (laf);
    double now = 1000.0;
    // The glow reads this variable through the reference, so the test moves time by changing now
    // and needs no sleeping.
    glow.clock = [&] { return now; };
    glow.setBounds (0, 0, 200, 120);
    glow.areas.add ({ 50, 40, 60, 30 });
    // The start has to come from the same clock as now, because the strength depends on the
    // difference between the two.
    glow.startMs = now;
    // Both flags start as true, so finding them false proves that the call wrote them. With both
    // off, clicks pass through to whatever lies under the glow.
    bool self = true, children = true;
    glow.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    // Each call paints into a new, cleared image, so the alpha read back belongs to one paint at
    // the current time and does not add up over calls.
    auto alphaAt = [&] (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 200, 120, true);
        juce::Graphics g (image);
        glow.paint (g);
        return image.getPixelAt (x, y).getAlpha();
    };
    // The clear line runs 3 px outside the area; inside it nothing is drawn.
    const int onLine = alphaAt (47, 55), inside = alphaAt (80, 55), far = alphaAt (10, 10);
    // The area starts at x = 50 and spans y 40 to 70, so (47, 55) lies 3 px left of its edge. The
    // bound 0x80 sits below the peak byte 0xBF and leaves room for edge smoothing.
    EXPECT_GT (onLine, 0x80);
    EXPECT_EQ (inside, 0);
    EXPECT_EQ (far, 0);

    now += 495.0;
    EXPECT_NEAR (alphaAt (47, 55), onLine, 12) << "still at full strength";
    // Now 1000 ms have passed and the strength is about one half, well under the 0.85 bound.
    now += 505.0;
    EXPECT_LT (alphaAt (47, 55), onLine * 0.85) << "fading";
    now = 1000.0 + 1500.0;
    EXPECT_EQ (alphaAt (47, 55), 0) << "nothing from 1500 ms";

    // Visibility and the timer are switched on first, so that the checks below show a real change.
    // The clock still stands at 1500 ms, and the direct call to the callback needs no message
    // loop.
    glow.setVisible (true);
    glow.startTimerHz (30);
    glow.timerCallback();
    EXPECT_FALSE (glow.isTimerRunning());
    EXPECT_TRUE (glow.areas.isEmpty());
    EXPECT_FALSE (glow.isVisible());
}

//==============================================================================
TEST (PanelPlacementTest, OpeningPlans)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    // The shift is how far the window moves left to make room for the 360 px panel. From x = 820
    // the right edge would be 820 + 1000 + 360 = 2180, 260 past 1920, so the window goes to 560.
    // With x = 100 and width 1700 the overhang is 240 but only 100 px are free on the left, so it
    // is not widened.
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds, area;
        bool own, live, full;
        bool widen;
        int shift;
    } cases[] = {
        { "room on the right", { 100, 50, 1000, 700 }, screen, true, false, false, true, 0 },
        { "exactly fits", { 560, 50, 1000, 700 }, screen, true, false, false, true, 0 },
        { "100 px from the edge, room on the left", { 820, 50, 1000, 700 }, screen, true, false, false, true, 260 },
        { "fills the display from its left edge", { 0, 0, 1920, 1000 }, screen, true, false, false, false, 0 },
        { "would leave on the left", { 100, 0, 1700, 1000 }, screen, true, false, false, false, 0 },
        { "full screen", { 0, 0, 1920, 1080 }, screen, true, false, true, false, 0 },
        { "live tab", { 100, 50, 1000, 700 }, screen, true, true, false, false, 0 },
        { "no window of its own", { 100, 50, 1000, 700 }, screen, false, false, false, false, 0 },
        { "second display", { 2500, 0, 1000, 700 }, { 1920, 0, 1600, 900 }, true, false, false, true, 340 },
        { "no display found", { 100, 50, 1000, 700 }, {}, true, false, false, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        placement::Window w;
        w.bounds = c.bounds;
        // The area need not start at 0: on the second display it ends at 3520, and 2500 + 1000 +
        // 360 = 3860 gives the shift of 340.
        w.userArea = c.area;
        w.ownWindow = c.own;
        w.liveTab = c.live;
        w.fullScreen = c.full;
        const auto plan = placement::open (w);
        EXPECT_EQ (plan.widen, c.widen);
        EXPECT_EQ (plan.shift, c.shift);
        if (plan.widen)
        {
            // The right edge grows by 360 minus the shift; the top and the height stay as they
            // were.
            EXPECT_EQ (plan.bounds, c.bounds.translated (-c.shift, 0).withWidth (c.bounds.getWidth() + 360));
            EXPECT_TRUE (c.area.contains (plan.bounds)) << "a widened window stays on the display";
        }
        else
        {
            EXPECT_EQ (plan.bounds, c.bounds);
        }
    }
}

TEST (PanelPlacementTest, ClosingWidthsMoveBackAndLimits)
{
    // Closing takes off 360 and keeps the result within 760 to 1440: 1119 gives 759, raised to
    // 760, and 1900 gives 1540, lowered to 1440.
    const std::pair<int, int> widths[] = { { 1360, 1000 }, { 1119, 760 }, { 1120, 760 }, { 1800, 1440 }, { 1900, 1440 }, { 1500, 1140 } };
    for (const auto& [open, closed] : widths)
        EXPECT_EQ (placement::closedWidth (open), closed) << open;

    EXPECT_TRUE (placement::movesBack (260, { 560, 50 }, { 560, 50 }));
    EXPECT_FALSE (placement::movesBack (260, { 560, 50 }, { 400, 80 })) << "moved by the user: stays";
    // With a shift of 0 there is nothing to undo, even though the two positions are equal.
    EXPECT_FALSE (placement::movesBack (0, { 560, 50 }, { 560, 50 }));

    // Outside a live tab the minimum and maximum height are the same, which fixes the height, and
    // a negative height counts as 0. A widened window adds 360 to both width limits: 760 to 1120
    // and 1440 to 1800. An open panel that did not widen the window leaves them alone.
    const struct
    {
        bool live, open, widened;
        int height;
        placement::Limits limits;
    } cases[] = {
        { true, true, true, 900, { 760, 3840, 600, 2400 } },
        { false, true, true, 900, { 1120, 1800, 900, 900 } },
        { false, true, false, 900, { 760, 1440, 900, 900 } },
        { false, false, false, 900, { 760, 1440, 900, 900 } },
        { false, false, false, -5, { 760, 1440, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto l = placement::limits (c.live, c.open, c.widened, c.height);
        EXPECT_EQ (l.minWidth, c.limits.minWidth);
        EXPECT_EQ (l.maxWidth, c.limits.maxWidth);
        EXPECT_EQ (l.minHeight, c.limits.minHeight);
        EXPECT_EQ (l.maxHeight, c.limits.maxHeight);
    }
    // With the flag set the glow leaves out the 360 px of the panel, 1360 - 360 = 1000; without it
    // the glow covers the full width.
    EXPECT_EQ (placement::glowBounds (1360, 800, true), juce::Rectangle<int> (0, 0, 1000, 800));
    EXPECT_EQ (placement::glowBounds (1360, 800, false), juce::Rectangle<int> (0, 0, 1360, 800));
}
