#include "ui/StudioIcons.h"
#include "StudioIconData.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <map>

namespace StudioIcons
{
namespace
{
constexpr float gridSize = 24.0f;

bool isKnown (Id icon)
{
    return static_cast<int> (icon) >= 0 && static_cast<int> (icon) < StudioIconData::numIcons;
}

void addElements (juce::Path& path, const StudioIconData::Drawing& drawing)
{
    for (int i = 0; i < drawing.numElements; ++i)
    {
        const auto& e = drawing.elements[i];
        switch (e.kind)
        {
            case StudioIconData::Kind::svgPath:
                addSvgPath (path, e.svgPath);
                break;
            case StudioIconData::Kind::ellipse:
                path.addEllipse (e.x, e.y, e.width, e.height);
                break;
            case StudioIconData::Kind::roundedRect:
                path.addRoundedRectangle (e.x, e.y, e.width, e.height, e.cornerRadius);
                break;
        }
    }
}

// The icons whose picture none of the SVG drawings shows.
void addDrawnInCode (juce::Path& path, Id icon)
{
    switch (icon)
    {
        case record:
            // A ring around a large centre dot. Icons are only ever stroked, so the dot is
            // nested rings one grid unit apart, which close up into a solid disc up to
            // about twice the grid size at a stroke of 2 px.
            path.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
            for (float r : { 4.0f, 3.0f, 2.0f, 1.0f, 0.25f })
                path.addEllipse (12.0f - r, 12.0f - r, 2.0f * r, 2.0f * r);
            break;

        case robot:
            // A boxy head with two round eyes, on a neck and a foot.
            path.addRoundedRectangle (3.0f, 3.0f, 18.0f, 13.0f, 2.5f);
            path.addEllipse (6.5f, 7.0f, 4.0f, 4.0f);
            path.addEllipse (13.5f, 7.0f, 4.0f, 4.0f);
            addSvgPath (path, "M12 16 V21 M7 21 H17");
            break;

        default:
            break;
    }
}

// The cache of built paths. Constructing a juce::Path first makes JUCE's leak counter for
// Path outlive the cache (function-local statics end in reverse order of construction), so
// the cached paths are released at exit before that counter checks for leaks.
struct PathCache
{
    PathCache() { juce::Path warmUp; }

    juce::SpinLock lock;
    std::map<int, juce::Path> paths;
};
} // namespace

void addSvgPath (juce::Path& path, const char* svgPathData)
{
    if (svgPathData == nullptr || *svgPathData == 0)
        return;
    path.addPath (juce::Drawable::parseSVGPath (juce::String::fromUTF8 (svgPathData)));
}

juce::Path buildPath (Id icon)
{
    juce::Path path;
    if (! isKnown (icon))
        return path;

    const auto& drawing = StudioIconData::drawings[static_cast<int> (icon)];
    if (drawing.elements != nullptr)
        addElements (path, drawing);
    else
        addDrawnInCode (path, icon);

    // The play triangle is one closed outline, so its first corner gets a joint like the
    // other two rather than two round ends.
    if (icon == play)
        path.closeSubPath();
    return path;
}

juce::Path getPath (Id icon)
{
    // Unknown ids are not cached: arbitrary ints must not grow the map.
    if (! isKnown (icon))
        return {};

    static PathCache cache;
    const juce::SpinLock::ScopedLockType hold (cache.lock);
    auto it = cache.paths.find (static_cast<int> (icon));
    if (it == cache.paths.end())
        it = cache.paths.emplace (static_cast<int> (icon), buildPath (icon)).first;
    return it->second;
}

void draw (juce::Graphics& g, Id icon, juce::Rectangle<float> area, juce::Colour colour, float strokeWidth)
{
    const float w = area.getWidth(), h = area.getHeight();
    // The negated comparisons also refuse NaN.
    if (! (w > 0.0f) || ! (h > 0.0f) || ! (strokeWidth > 0.0f))
        return;
    if (! std::isfinite (area.getX()) || ! std::isfinite (area.getY()) || ! std::isfinite (w) || ! std::isfinite (h)
        || ! std::isfinite (strokeWidth))
        return;

    auto path = getPath (icon);
    if (path.isEmpty())
        return;

    // The 24-unit box becomes the largest square centred in the area. The path is scaled
    // before stroking, so the stroke keeps its width in pixels at every size.
    const float s = juce::jmin (w, h) / gridSize;
    path.applyTransform (juce::AffineTransform::scale (s).translated (area.getX() + (w - gridSize * s) * 0.5f,
                                                                      area.getY() + (h - gridSize * s) * 0.5f));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace StudioIcons
