/*
 * Turns screen rectangles into dialog sizes and positions by plain arithmetic. displays() gives a
 * snapshot of the screens, mainUserArea() or userAreaAt() picks one user area from it, and the
 * sizing functions work on that rectangle alone. The only state kept here is the replacement list
 * behind fixedDisplays().
 */
#include "ui/DialogSizing.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogsizing
{
namespace
{
std::vector<Display>& fixedDisplays()
{
    static std::vector<Display> fixed;
    return fixed;
}
}

std::vector<Display> displays()
{
    if (! fixedDisplays().empty())
        return fixedDisplays();

    std::vector<Display> result;
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        result.push_back ({ d.totalArea, d.userArea, d.isMain });
    return result;
}

void setDisplaysForTests (std::vector<Display> fixedScreen)
{
    fixedDisplays() = std::move (fixedScreen);
}

juce::Rectangle<int> mainUserArea (const std::vector<Display>& screen)
{
    for (auto& d : screen)
        if (d.isMain)
            return d.userArea;
    return screen.empty() ? juce::Rectangle<int>() : screen.front().userArea;
}

// Containment is tested on the total area, so a point on a panel still finds its display, though
// the answer is the user area.
juce::Rectangle<int> userAreaAt (const std::vector<Display>& screen, juce::Point<int> point)
{
    for (auto& d : screen)
        if (d.totalArea.contains (point))
            return d.userArea;

    const Display* nearest = nullptr;
    juce::int64 best = 0;
    for (auto& d : screen)
    {
        const auto centre = d.totalArea.getCentre();
        // 64-bit arithmetic, because a distance of 50,000 px squared is already more than an int
        // holds.
        const auto dx = (juce::int64) centre.x - point.x, dy = (juce::int64) centre.y - point.y;
        const auto distance = dx * dx + dy * dy;
        // The null test accepts the first display, as `best` has no meaning until then.
        if (nearest == nullptr || distance <= best)
        {
            nearest = &d;
            best = distance;
        }
    }
    return nearest != nullptr ? nearest->userArea : mainUserArea (screen);
}

int bodyCap (juce::Rectangle<int> userArea)
{
    // A height of 1080 is cut to 920 and gives 786, 700 gives 566, and 200 is raised to 254 and
    // gives 120.
    return juce::jmin (juce::jmax (userArea.getHeight(), 254), 920) - 134;
}

juce::Rectangle<int> maximisedBounds (juce::Rectangle<int> a)
{
    return { a.getX() + 10, a.getY() + 10, juce::jmax (a.getWidth() - 20, 0), juce::jmax (a.getHeight() - 20, 0) };
}

// A 1920 x 1040 area gives 1860 x 946. The floor of 75 leaves a height of at least 1, while the
// width can reach 0.
juce::Point<int> maximisedContentSize (juce::Rectangle<int> a)
{
    // Never negative, even on a user area too small for the margins.
    return { juce::jmax (juce::jmax (a.getWidth() - 20, 0) - sideMargins, 0),
             juce::jmax (juce::jmax (a.getHeight() - 20, 75) - titleAndBottom, 0) };
}

juce::Point<int> minimumWindowSize (std::optional<juce::Point<int>> minimumContentSize, juce::Rectangle<int> a)
{
    // A 400 x 300 content wants a 440 x 374 window; on a user area 350 high that becomes 440 x
    // 350.
    const juce::Point<int> wanted = minimumContentSize.has_value()
                                        ? juce::Point<int> { minimumContentSize->x + sideMargins, minimumContentSize->y + titleAndBottom }
                                        : juce::Point<int> { 320, 200 };
    return { juce::jlimit (0, juce::jmax (0, a.getWidth()), wanted.x), juce::jlimit (0, juce::jmax (0, a.getHeight()), wanted.y) };
}

// The result is not kept on the screen; fitInto() does that. A 301 px window on a 1000 px target
// at 0 starts at 500 - 150 = 350.
juce::Rectangle<int> centredOn (juce::Rectangle<int> target, juce::Point<int> size)
{
    return { target.getX() + target.getWidth() / 2 - size.x / 2, target.getY() + target.getHeight() / 2 - size.y / 2,
             size.x, size.y };
}

juce::Rectangle<int> fitInto (juce::Rectangle<int> bounds, juce::Rectangle<int> a)
{
    // The size is settled first because the position's limits depend on it: in an area from 0 to
    // 1920, a window 1800 wide at x = 500 moves to x = 120.
    const int w = juce::jmin (bounds.getWidth(), a.getWidth()), h = juce::jmin (bounds.getHeight(), a.getHeight());
    const int x = juce::jlimit (a.getX(), juce::jmax (a.getX(), a.getRight() - w), bounds.getX());
    const int y = juce::jlimit (a.getY(), juce::jmax (a.getY(), a.getBottom() - h), bounds.getY());
    return { x, y, w, h };
}

std::optional<juce::Point<int>> parseSavedSize (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",", {});
    if (parts.size() != 2)
        return std::nullopt;

    int values[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        // Spaces around a number are accepted, but signs and decimal points are not. A plain "0"
        // passes this test and is refused below.
        const auto part = parts[i].trim();
        // Nine digits at most, so the value fits an int; a window that size is nonsense anyway.
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return std::nullopt;
        values[i] = part.getIntValue();
        if (values[i] <= 0)
            return std::nullopt;
    }
    return juce::Point<int> { values[0], values[1] };
}

// Nothing is checked here: a size with a zero or negative side is written but will not be read
// back.
juce::String formatSavedSize (juce::Point<int> size)
{
    return juce::String (size.x) + "," + juce::String (size.y);
}
} // namespace dialogsizing
