// Where a window's controls are (PaintedControls.h).
#include "ui/PaintedControls.h"
#include <functional>

using Rect = juce::Rectangle<int>;

// Walks the component tree depth first, listing a component's painted areas before those of its
// children. Overlapping rectangles are not merged.
std::vector<Rect> PaintedControls::controlsOf (juce::Component& window)
{
    std::vector<Rect> controls;
    const auto add = [&] (Rect r, Rect shown)
    {
        if (const auto visible = r.getIntersection (shown); ! visible.isEmpty())
            controls.push_back (visible);
    };
    // `shown` is the part of the screen where the component's parents let it show.
    std::function<void (juce::Component&, Rect)> walk = [&] (juce::Component& c, Rect shown)
    {
        // Clips add up level by level: if the parents show x 0 to 100 and this component spans 80
        // to 140, its children are held to 80 to 100.
        shown = shown.getIntersection (c.getScreenBounds());
        if (shown.isEmpty())
            return;
        if (const auto* painted = dynamic_cast<const PaintedControls*> (&c))
            for (const auto& area : painted->paintedControlAreas())
                add (c.localAreaToGlobal (area), shown);
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;
            // Standard controls end the walk, so parts nested inside them, such as a slider's text
            // box, are not listed again.
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr)
                add (child->getScreenBounds(), shown);
            else
                walk (*child, shown);
        }
    };
    walk (window, window.getScreenBounds());
    return controls;
}
