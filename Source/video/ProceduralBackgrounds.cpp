/*
 * Paints the animated scene backgrounds and supplies the drawing helpers that the scene painters
 * share: gradients, glows, clouds, ridges, shapes and a blur. A helper asks directPixels for a
 * target set for the current thread; with one it writes into the image's memory through
 * videobg::pixels, without one it goes through juce::Graphics. A whole frame can be painted in one
 * go by draw, or through PreparedScene, whose prepare renders the still parts into layers once and
 * whose paint then lays those layers between the moving parts at time t. prepare must therefore
 * run before a frame is drawn, and again when scene, size or veil changes.
 */
#include "video/ProceduralBackgrounds.h"
#include "video/SceneDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace videobg
{
namespace
{
// The identifiers must match the names paintScene compares against. An entry added here without a
// branch there is still found by findScene, but paints the plain dark gradient.
const std::vector<Scene> kScenes {
    { "night-drive", "Lái xe đêm", "Lái xe", true, juce::Colour (0xfffbbf24) },
    { "sunset-drive", "Đường chiều", "Lái xe", true, juce::Colour (0xfffed7aa) },
    { "river-boat", "Sông quê", "Đồng quê", true, juce::Colour (0xfffed7aa) },
    { "fireflies", "Đom đóm", "Đồng quê", true, juce::Colour (0xffd9f99d) },
    { "moon-village", "Trăng quê", "Đồng quê", true, juce::Colour (0xfffef9c3) },
    { "rice-field", "Đồng lúa", "Đồng quê", true, juce::Colour (0xfffde047) },
    { "sea", "Biển xanh", "Biển", true, juce::Colour (0xffffffff) },
    { "sunset-hills", "Hoàng hôn", "Hoàng hôn", true, juce::Colour (0xfffdba74) },
    { "falling-petals", "Hoa đào rơi", "Hoa", true, juce::Colour (0xfff9a8d4) },
    { "lotus-pond", "Đầm sen", "Hoa", true, juce::Colour (0xfff9a8d4) },
    { "fireworks", "Pháo hoa", "Lễ hội", true, juce::Colour (0xfffde68a) },
    { "starry-sky", "Trời sao", "Bầu trời", true, juce::Colour (0xffc7d2fe) },
    { "rain-window", "Mưa bên hiên", "Mưa", true, juce::Colour (0xffe2e8f0) },
    { "city-rain", "Phố mưa", "Phố đêm", true, juce::Colour (0xff93c5fd) },
    { "city-night", "Phố đêm", "Phố đêm", true, juce::Colour (0xfffbbf24) },
    { "mountain-pass", "Đèo núi", "Núi rừng", true, juce::Colour (0xffffffff) },
    { "violet-glow", "Ánh tím", "Trừu tượng", true, juce::Colour (0xfff0abfc) },
};

// Each part is tested for being finite as well as positive, because an infinite width would pass
// the comparison with zero and then spoil the radii and integer clips worked out from the area.
bool finiteArea (juce::Rectangle<float> a)
{
    return std::isfinite (a.getX()) && std::isfinite (a.getY()) && std::isfinite (a.getWidth())
        && std::isfinite (a.getHeight()) && a.getWidth() > 0.0f && a.getHeight() > 0.0f;
}
}

namespace
{
// One pointer per thread, so threads painting different pictures at once do not see each other's
// target. The pointer is borrowed: the Target has to outlive the DirectPixels guard that set it.
thread_local const pixels::Target* painterPixels = nullptr;
}

const pixels::Target* directPixels() { return painterPixels; }
// Guards nest: each remembers the target it replaced and puts it back when destroyed. They have to
// be destroyed in the reverse order of their making, which local variables ensure.
DirectPixels::DirectPixels (const pixels::Target* target) : saved (painterPixels) { painterPixels = target; }
DirectPixels::~DirectPixels() { painterPixels = saved; }
// Sends the helpers back to juce::Graphics for a while. It is needed where a transform has been
// added to the context, since writes straight into the pixels know nothing of that transform.
NoDirectPixels::NoDirectPixels() : saved (painterPixels) { painterPixels = nullptr; }
NoDirectPixels::~NoDirectPixels() { painterPixels = saved; }

const std::vector<Scene>& scenes() { return kScenes; }

// Matches the identifier byte for byte, case included. The pointer returned leads into the
// constant table and stays valid for the life of the program; an unknown identifier gives null.
const Scene* findScene (const juce::String& id)
{
    const char* wanted = id.toRawUTF8();
    for (const auto& s : kScenes)
        if (std::strcmp (s.id, wanted) == 0)
            return &s;
    return nullptr;
}

//==============================================================================
juce::Colour withAlpha (juce::Colour c, float a)
{
    // The negated comparison also turns NaN into 0, and values of 1 or more, infinity included,
    // are settled before the rounding, so lround only meets numbers inside the range. For example,
    // 0.35 gives 89.25, rounded to 89.
    const auto byte = ! (a > 0.0f) ? 0 : a >= 1.0f ? 255 : juce::jlimit (0, 255, (int) std::lround (255.0f * a));
    return c.withAlpha ((juce::uint8) byte);
}

// The gradient's line is upright, so each row has one colour. The two routes leave the context in
// different states: the direct one does not touch g, while the other leaves the gradient set as
// its fill. A caller should set its own colour before the next shape.
void vertical (juce::Graphics& g, juce::Rectangle<float> area, Stops stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = { area.getX(), area.getY() };
    gradient.point2 = { area.getX(), area.getBottom() };
    gradient.isRadial = false;
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, juce::Colour (colour));
    if (const auto* target = directPixels())
        return pixels::vertical (*target, area, pixels::Table::of (gradient));
    g.setGradientFill (gradient);
    g.fillRect (area);
}

namespace
{
// Below this radius in pixels a glow's edge pixels, only partly inside it, still hold
// much of its light: JUCE's fill weighs them by how much of them is inside, the own fill
// (which has the light die out at the edge) by their middles alone. Small glows cost
// little; they keep JUCE's fill.
constexpr float smallestOwnGlow = 16.0f;

// The gradient of a glow, or none when even its centre is transparent (a faded-out light).
std::optional<juce::ColourGradient> glowGradient (juce::Point<float> centre, float radius, juce::Colour colour, float strength)
{
    // Written as a negation so that a NaN radius is turned away together with zero and negative
    // ones.
    if (! (radius > 0.0f))
        return {};
    const float a = (float) colour.getAlpha();
    const auto alphaOf = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v)); };
    // Both inner stops must round to nothing before the glow is dropped. With an opaque colour, a
    // strength of 0.001 gives 0.255 and 0.11, both 0, so no gradient is built.
    if (alphaOf (strength * a) == 0 && alphaOf (strength * 0.45f * a) == 0)
        return {};
    juce::ColourGradient gradient (colour.withAlpha (alphaOf (strength * a)), centre,
                                   colour.withAlpha ((juce::uint8) 0), { centre.x + radius, centre.y }, true);
    // The light falls fast and then trails off. An opaque colour at strength 0.35 has alpha 89 at
    // the centre, 40 at 35 % of the radius and 0 at the edge. These are three stops, the most that
    // pixels::radial accepts: with a fourth it would draw nothing.
    gradient.addColour (0.35, colour.withAlpha (alphaOf (strength * 0.45f * a)));
    return gradient;
}
}

// Large glows go straight to the pixels when a target is set. A small one sets the gradient on g
// and calls fillOval, which reaches fillWithin; as the fill is then no plain colour, that only
// narrows the clip and lets JUCE paint.
void glow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float strength)
{
    const auto gradient = glowGradient (centre, radius, colour, strength);
    if (! gradient)
        return;
    const juce::Rectangle<float> bounds (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    if (const auto* target = directPixels(); target != nullptr && radius >= smallestOwnGlow)
        return pixels::radial (*target, centre, radius, radius, *gradient, bounds);
    g.setGradientFill (*gradient);
    fillOval (g, bounds);
}

// Paints a glow, given in full-size coordinates, into a target of another scale. At scale 0.5 the
// middle of pixel i lies at i + 0.5, which is 2i + 1 at full size, the very grid that
// pixels::atHalfSize gives its painter.
void glowInto (const pixels::Target& target, juce::Point<float> centre, float radius, juce::Colour colour, float strength, float scale)
{
    // JUCE sizes a gradient's table by its length: the full-size gradient's, at the
    // scaled pixels.
    const auto gradient = glowGradient (centre, radius, colour, strength);
    if (! gradient || ! (scale > 0.0f))
        return;
    const auto c = centre * scale;
    const float r = radius * scale;
    pixels::radial (target, c, r, r, *gradient, { c.x - r, c.y - r, 2.0f * r, 2.0f * r });
}

void ovalGlow (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour, float strength)
{
    const auto c = bounds.getCentre();
    // Bounds of 100 × 40 give rx = 50 and ry = 50 × 40 / 100 = 20. The floor of 1 under the width
    // keeps the division defined for an oval of no width.
    const float w = bounds.getWidth(), h = bounds.getHeight();
    // The glow of radius w / 2 squashed upright by h / w: the ellipse of the bounds.
    const float rx = w / 2.0f, ry = rx * h / std::max (w, 1.0f);
    // The smaller radius decides, since a wide but flat oval has as many partly covered edge
    // pixels along its length as a small glow has around it.
    if (const auto* target = directPixels(); target != nullptr && std::min (rx, ry) >= smallestOwnGlow)
    {
        if (const auto gradient = glowGradient (c, rx, colour, strength))
            pixels::radial (*target, c, rx, ry, *gradient, { c.x - rx, c.y - ry, 2.0f * rx, 2.0f * ry });
        return;
    }
    // Has to be read before the next line, which sets the target to null for the rest of the
    // function.
    const bool untransformed = directPixels() != nullptr;
    // Stays in force until the function returns, so the glow call at the end goes through g and is
    // squashed by its transform. With the target still set, a large enough radius would put an
    // unsquashed circle into the pixels.
    const NoDirectPixels squashed;
    juce::Graphics::ScopedSaveState state (g);
    // Drawn onto the picture itself, the clip is first narrowed to the oval (as
    // fillWithin does): JUCE would make the squashed glow's edge table as tall as the
    // picture.
    if (untransformed && std::isfinite (c.x) && std::isfinite (c.y) && std::isfinite (w) && std::isfinite (h)
        && ! g.reduceClipRegion (bounds.getSmallestIntegerContainer().expanded (1)))
        return;
    // Scales only the height, about the oval's own centre, so the centre stays where it is and a
    // circle of radius w / 2 becomes the wanted ellipse.
    g.addTransform (juce::AffineTransform::scale (1.0f, h / std::max (w, 1.0f), c.x, c.y));
    glow (g, c, w / 2.0f, colour, strength);
}

namespace
{
// The vignette's gradient over the area: none to 55 % of the half-diagonal, black of
// alpha `amount` at the corners.
juce::ColourGradient vignetteGradient (juce::Rectangle<float> area, float amount)
{
    // The corners lie exactly on the radius. For 1920 × 1080 it is about 1101, and the darkening
    // starts at about 606 from the centre: the middle of the top edge, 540 away, stays clear,
    // while the middle of a side edge, 960 away, gets about 71 % of the full alpha.
    const float radius = std::hypot (area.getWidth(), area.getHeight()) / 2.0f;
    const auto c = area.getCentre();
    juce::ColourGradient gradient (juce::Colours::black.withAlpha ((juce::uint8) 0), c,
                                   withAlpha (juce::Colours::black, amount), { c.x + radius, c.y }, true);
    gradient.addColour (0.55, juce::Colours::black.withAlpha ((juce::uint8) 0));
    return gradient;
}

// Passes the area itself as the bounds, so that with a visible last colour the whole rectangle is
// filled and not just the ellipse through its corners.
void vignetteInto (const pixels::Target& target, juce::Rectangle<float> area, float amount)
{
    const float radius = std::hypot (area.getWidth(), area.getHeight()) / 2.0f;
    pixels::radial (target, area.getCentre(), radius, radius, vignetteGradient (area, amount), area);
}
}

void vignette (juce::Graphics& g, juce::Rectangle<float> area, float amount)
{
    if (! finiteArea (area) || ! std::isfinite (amount))
        return;
    if (const auto* target = directPixels())
        return vignetteInto (*target, area, amount);
    g.setGradientFill (vignetteGradient (area, amount));
    g.fillRect (area);
}

void vignette (juce::Image& picture, float amount)
{
    const auto area = picture.getBounds().toFloat();
    // The direct route needs four-byte premultiplied pixels; pixels::of gives a null target for
    // other formats, so those are darkened through juce::Graphics.
    if (picture.getFormat() != juce::Image::ARGB)
    {
        juce::Graphics g (picture);
        return vignette (g, area, amount);
    }
    if (! finiteArea (area) || ! std::isfinite (amount))
        return;
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readWrite);
    vignetteInto (pixels::of (bitmap), area, amount);
}

void stars (juce::Graphics& g, juce::Rectangle<float> area, int count, int seed, double time, float scale)
{
    SceneRng rng (seed);
    const float T = (float) time;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    for (int i = 0; i < count; ++i)
    {
        // Every star takes six numbers, in this order, whether it uses them all or not. The same
        // seed thus puts each star in the same place in every frame, and a draw added, dropped or
        // moved would shift all the stars after it.
        const float fx = rng(), fy = rng(), fs = rng(), fb = rng(), fw = rng(), fa = rng();
        // With draws from 0 to 1 and a scale of 1, the few large stars measure 0.4 to 2 and the
        // others 0.4 to 1. Only a large star can therefore pass the 1.2 limit below and get a
        // halo, when its fs is above 0.5.
        const float size = fb < 0.08f ? scale * (0.4f + 1.6f * fs) : scale * (0.4f + 0.6f * fs);
        // The twinkle swings between 0.3 and 1, so a star never goes out through it. The star's
        // index shifts the phase and fw sets the speed, from 1 to 3 radians per unit of time, so
        // that neighbours do not pulse together.
        const float k = 0.65f + 0.35f * std::sin ((float) i + (1.0f + 2.0f * fw) * T);
        const float a = (1.0f - 0.6f * fy) * (0.35f + 0.65f * fa) * k;
        // Squaring fy crowds the stars towards the top: a draw of 0.5 lands a quarter of the way
        // down. The alpha above falls with the unsquared fy, here to 0.7 of its value.
        const juce::Point<float> p { x + fx * w, y + fy * fy * h };
        g.setColour (withAlpha (0xf8fafcu, a));
        fillOval (g, { p.x - size / 2.0f, p.y - size / 2.0f, size, size });
        if (size > 1.2f * scale)
            glow (g, p, 3.0f * size, juce::Colour (0xffdbeafe), 0.35f * a);
    }
}

// Nine flat, overlapping glows make the cloud. Time plays no part in the shape: the seed fixes it,
// so a cloud is moved by passing another centre.
void cloud (juce::Graphics& g, juce::Point<float> centre, float size, juce::Colour colour, float strength, int seed)
{
    SceneRng rng (seed);
    for (int i = 0; i < 9; ++i)
    {
        const float f1 = rng(), f2 = rng(), f3 = rng();
        const float dx = (f1 - 0.5f) * size;
        // The last factor runs from 1 in the middle to 0.5 at the ends, which tapers the cloud. At
        // size 100 a middle puff has a radius of 18 to 34 and one at the very end 9 to 17.
        const float r = (0.18f + 0.16f * f3) * size * (1.0f - std::abs (dx) / size);
        const juce::Point<float> q { centre.x + dx, centre.y + 0.18f * size * (f2 - 0.6f) };
        ovalGlow (g, { q.x - r, q.y - 0.55f * r, 2.0f * r, 1.1f * r }, colour, strength);
    }
}

// Builds the skyline by midpoint displacement: the two ends are drawn first, then each level sets
// the points halfway between those already known, moved by a random amount that roughness shrinks
// from level to level.
juce::Path fractalRidge (juce::Rectangle<float> area, float baseY, float height, int seed, float roughness)
{
    SceneRng rng (seed);
    // 257 is 2 to the power of 8, plus 1, so that eight halvings reach every point exactly. Level
    // 1 sets index 128, level 2 sets 64 and 192, and level 8 sets the odd ones. The size, the 256
    // and the number of levels must change together.
    std::array<float, 257> v {};
    v[0] = rng();
    v[256] = rng();
    for (int level = 1; level <= 8; ++level)
    {
        const int step = 256 >> level;
        const float amplitude = std::pow (roughness, (float) (level - 1));
        for (int i = step; i < 256; i += 2 * step)
            v[(size_t) i] = (v[(size_t) (i - step)] + v[(size_t) (i + step)]) / 2.0f + (rng() - 0.5f) * amplitude;
    }
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    // The heights are stretched so that the lowest point lies on baseY and the highest at baseY -
    // height, whatever the roughness. The small floor avoids dividing by zero when all points are
    // equal.
    const float low = *lo, range = std::max (*hi - *lo, 0.000001f);

    // The outline reaches 5 % past both sides and two pixels below the area, which keeps its
    // closing edges, with their softened pixels, out of sight. An area from 0 to 1000 gives a
    // ridge from -50 to 1050.
    const float x0 = area.getX() - 0.05f * area.getWidth(), span = 1.1f * area.getWidth(), foot = area.getBottom() + 2.0f;
    juce::Path path;
    path.startNewSubPath (x0, foot);
    for (int j = 0; j <= 256; ++j)
        path.lineTo (x0 + (float) j * span / 256.0f, baseY - (v[(size_t) j] - low) * height / range);
    path.lineTo (x0 + span, foot);
    path.closeSubPath();
    return path;
}

juce::Path smoothHills (juce::Rectangle<float> area, float baseY, float height, int seed, int count)
{
    SceneRng rng (seed);
    // Odd points are crests and even ones dips, with a dip at either end. A count of 3 gives 9
    // points and 4 crests, spread over 120 % of the width so that the outer ones may fall partly
    // outside the area.
    const int n = 2 * count + 3;
    const float x0 = area.getX() - 0.1f * area.getWidth(), span = 1.2f * area.getWidth(), foot = area.getBottom() + 2.0f;
    std::vector<juce::Point<float>> p ((size_t) std::max (n, 1));
    for (int i = 0; i < n; ++i)
    {
        const float d = rng();
        const float px = x0 + span * (float) i / (float) (2 * count + 2);
        p[(size_t) i] = { px, (i % 2 == 1) ? baseY - height * (0.55f + 0.45f * d) : baseY - height * (0.1f + 0.25f * d) };
    }
    juce::Path path;
    path.startNewSubPath (x0, foot);
    if (n > 0)
    {
        path.lineTo (p[0]);
        // Each point is the control point of a curve ending halfway to the next one. Neighbouring
        // curves meet there in the same direction, so there is no kink, but the line passes below
        // the crests and above the dips instead of touching them.
        for (int j = 0; j + 1 < n; ++j)
            path.quadraticTo (p[(size_t) j], (p[(size_t) j] + p[(size_t) j + 1]) / 2.0f);
        path.lineTo (p[(size_t) n - 1]);
    }
    path.lineTo (x0 + span, foot);
    path.closeSubPath();
    return path;
}

// The corners go round the outline; swapping the last two would make the sides cross. The shape
// takes whatever fill g has at the time, and it goes through g even when a direct target is set.
void quadOnGround (juce::Graphics& g, const Ground& ground, float x1, float x2, float z1, float z2)
{
    juce::Path path;
    path.startNewSubPath (ground.at (x1, z1));
    path.lineTo (ground.at (x2, z1));
    path.lineTo (ground.at (x2, z2));
    path.lineTo (ground.at (x1, z2));
    path.closeSubPath();
    g.fillPath (path);
}

void circle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    fillOval (g, { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius });
}

// The rounded caps reach half the thickness beyond both end points, so a line of thickness 4 is 4
// longer than the distance between them.
void line (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    strokeShape (g, path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
// What a software renderer's context fills with: JUCE keeps its state in a stack only the
// context's subclasses reach. The plain colour it fills with where it draws untransformed
// under a clip of one rectangle (given in `clip`), or nothing.
struct SoftwareState : juce::LowLevelGraphicsSoftwareRenderer
{
    static std::optional<juce::PixelARGB> plainFill (juce::Graphics& g, juce::Rectangle<int>& clip)
    {
        auto* context = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        if (context == nullptr)
            return {};
        // The stack is a protected member, so its address is taken through this subclass. The
        // resulting member pointer works on any renderer of the base type: the context need not
        // be, and is not, a SoftwareState.
        const auto& state = *(context->*(&SoftwareState::stack));
        using Rectangles = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;
        const auto* rectangles = dynamic_cast<const Rectangles*> (state.clip.get());
        // Any other fill, a transform, or a clip of a different kind or of several rectangles
        // gives nothing, and the caller falls back to JUCE. A null clip ends here too, as the cast
        // of null is null. `clip` is written only on success.
        if (! state.fillType.isColour() || ! state.transform.isIdentity() || rectangles == nullptr || rectangles->clip.getNumRectangles() != 1)
            return {};
        clip = rectangles->clip.getRectangle (0);
        return state.fillType.colour.getPixelARGB();
    }
};
}

// Fills the path with g's current fill, by the cheapest route that gives JUCE's result:
// pixels::fillPath for a plain colour on a known target, otherwise JUCE under a clip narrowed to
// the shape.
void fillWithin (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform, const pixels::Target* onto)
{
    if (path.isEmpty())
        return;
    juce::Rectangle<int> clip;
    if (onto != nullptr && onto->data != nullptr)
        if (const auto colour = SoftwareState::plainFill (g, clip))
        {
            auto within = *onto;
            // Both limits must hold: the target's own clip and the one set on g, which the direct
            // fill would otherwise not know of.
            within.clip = onto->clip.getIntersection (clip);
            return pixels::fillPath (within, path, transform, *colour);
        }
    // The bounds of the control points hold the whole shape, and a pixel beyond them
    // each way keeps JUCE's own clamping of edges at the clip out of play: every edge
    // lands where it would have, only the rows and columns without any are left out.
    const auto bounds = path.getBoundsTransformed (transform);
    // Infinite or NaN bounds cannot be turned into whole pixels, so such a path is handed to JUCE
    // with the clip as it is.
    if (! (std::isfinite (bounds.getX()) && std::isfinite (bounds.getY()) && std::isfinite (bounds.getRight())
           && std::isfinite (bounds.getBottom())))
        return g.fillPath (path, transform);
    const juce::Graphics::ScopedSaveState state (g);
    // False means that nothing of the shape lies inside the clip, and the fill is skipped. The
    // saved state above restores the caller's clip on the way out.
    if (g.reduceClipRegion (bounds.getSmallestIntegerContainer().expanded (1)))
        g.fillPath (path, transform);
}

void fillShape (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    if (const auto* target = directPixels())
        return fillWithin (g, path, transform, target);
    g.fillPath (path, transform);
}

void fillOval (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    if (directPixels() == nullptr)
        return g.fillEllipse (bounds);
    juce::Path path;
    path.addEllipse (bounds);
    fillWithin (g, path, {}, directPixels());
}

void strokeShape (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, const juce::AffineTransform& transform)
{
    if (directPixels() == nullptr)
        return g.strokePath (path, type, transform);
    // As Graphics::strokePath makes the outline: at the context's pixel scale (1 here).
    juce::Path outline;
    type.createStrokedPath (outline, path, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The transform is already worked into the outline by createStrokedPath, so the fill gets the
    // identity; passing the transform again would apply it twice.
    fillWithin (g, outline, {}, directPixels());
}

void drawOval (juce::Graphics& g, juce::Rectangle<float> bounds, float thickness)
{
    if (directPixels() == nullptr)
        return g.drawEllipse (bounds, thickness);
    juce::Path path;
    // Equal sides mean a circle. One of diameter 20 and thickness 4 becomes the area between
    // circles of 24 and 16; an oval takes the stroker instead, because two ellipses would not keep
    // an even thickness all round.
    if (bounds.getWidth() == bounds.getHeight())
    {
        // A circle's ring as JUCE draws it: two circles filled by the even-odd rule.
        path.addEllipse (bounds.expanded (thickness * 0.5f));
        path.addEllipse (bounds.reduced (thickness * 0.5f));
        path.setUsingNonZeroWinding (false);
        return fillWithin (g, path, {}, directPixels());
    }
    path.addEllipse (bounds);
    strokeShape (g, path, juce::PathStrokeType (thickness));
}

//==============================================================================
void blur (juce::Image& image, float radius)
{
    if (! (radius >= 0.5f) || ! std::isfinite (radius) || ! image.isValid())
        return;
    // b is the reach of the averaging window to each side. Three passes together have a variance
    // of b × (b + 1), close to a Gaussian: a radius of 10 gives b = 6, a window of 13 pixels and a
    // standard deviation of about 6.5.
    const long long b = std::max (1LL, std::llround (0.58 * (double) radius));

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const int width = data.width, height = data.height, channels = std::min (4, data.pixelStride);
    const int longest = std::max (width, height);
    if (longest <= 0 || channels <= 0)
        return;
    // Scratch lines of four ints a pixel; each channel is blurred on its own.
    std::vector<int> lineA ((size_t) longest * 4, 0), lineB ((size_t) longest * 4, 0);

    // One box pass over n pixels from `from` into `to`; the edge pixels repeat beyond the
    // ends. The window of pixel i is i - b .. i + b. Its mean (integer division) comes from
    // a table while the sums are small enough for one.
    const long long divisor = 2 * b + 1;
    std::vector<juce::uint8> quotient;
    // The limit allows windows of up to 4096 pixels and a table of at most 1 MiB. A sum is at most
    // 255 × divisor, always below the table's length. For a window of 13, a sum of 1000 reads 76,
    // the same as the truncating division.
    if (divisor * 256 <= (1 << 20))
    {
        quotient.resize ((size_t) (divisor * 256));
        for (size_t v = 0; v < quotient.size(); ++v)
            quotient[v] = (juce::uint8) std::min<long long> (255, (long long) v / divisor);
    }
    const auto boxPass = [b, channels, divisor, &quotient] (const int* from, int* to, int n) {
        const long long last = n - 1;
        const auto at = [from, last] (long long k, int c) { return (long long) from[std::clamp (k, 0LL, last) * 4 + c]; };
        for (int c = 0; c < channels; ++c)
        {
            // The first window, without walking the repeated ends one by one.
            const long long inside = std::min (b, last);
            // Pixel 0 counts b + 1 times, for itself and the b places before the line. With b = 6
            // and 4 pixels, that is 7 times the first, once each of the next three and 3 more of
            // the last: 13 in all.
            long long sum = (b + 1) * at (0, c);
            for (long long k = 1; k <= inside; ++k)
                sum += at (k, c);
            sum += (b - inside) * at (last, c);
            const long long first = from[c], end = from[last * 4 + c];
            const auto mean = [&] (long long v) { return quotient.empty() ? (int) (v / divisor) : (int) quotient[(size_t) v]; };
            // Entering pixel i + b + 1 and leaving pixel i - b, each held at the edges.
            long long i = 0;
            // The line is walked in three parts: while the window hangs over the start, while it
            // lies wholly inside, and the rest. On a line shorter than the window the middle part
            // does not run, and the last loop holds both ends.
            for (; i < n && i - b < 0 && i + b + 1 <= last; ++i)
            {
                to[i * 4 + c] = mean (sum);
                sum += from[(i + b + 1) * 4 + c] - first;
            }
            if (quotient.empty())
                for (; i < n && i - b >= 0 && i + b + 1 <= last; ++i)
                {
                    to[i * 4 + c] = (int) (sum / divisor);
                    sum += from[(i + b + 1) * 4 + c] - from[(i - b) * 4 + c];
                }
            else
            {
                const auto* table = quotient.data();
                // A table exists only for windows of up to 4096 pixels, so the sum stays below
                // about 1.05 million and fits an int. It has to be handed back afterwards, as the
                // last loop carries on from it.
                int s32 = (int) sum;
                for (; i < n && i - b >= 0 && i + b + 1 <= last; ++i)
                {
                    to[i * 4 + c] = table[s32];
                    s32 += from[(i + b + 1) * 4 + c] - from[(i - b) * 4 + c];
                }
                sum = s32;
            }
            for (; i < n; ++i)
            {
                to[i * 4 + c] = mean (sum);
                const long long in = i + b + 1, out = i - b;
                sum += (in <= last ? (long long) from[in * 4 + c] : end) - (out >= 0 ? (long long) from[out * 4 + c] : first);
            }
        }
    };
    // Three passes over a line held in `line`, the result back in it.
    const auto threePasses = [&] (int* line, int n) {
        boxPass (line, lineB.data(), n);
        boxPass (lineB.data(), line, n);
        boxPass (line, lineB.data(), n);
        std::copy (lineB.begin(), lineB.begin() + (std::ptrdiff_t) n * 4, line);
    };

    // Rows first, then columns over the result: a box average can be split by direction, so this
    // equals averaging over a square at far less cost.
    for (int y = 0; y < height; ++y)
    {
        auto* row = data.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                lineA[(size_t) (x * 4 + c)] = row[(size_t) x * (size_t) data.pixelStride + (size_t) c];
        threePasses (lineA.data(), width);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[(size_t) x * (size_t) data.pixelStride + (size_t) c] = (juce::uint8) lineA[(size_t) (x * 4 + c)];
    }

    // Columns a few at a time, so that the picture is read and written row by row.
    constexpr int block = 16;
    // Each column lies in one piece, column k starting at k × height × 4, so that threePasses can
    // treat it like a row. A picture 100 wide ends with a block of 4 columns at x = 96.
    std::vector<int> columns ((size_t) block * (size_t) height * 4, 0);
    for (int x0 = 0; x0 < width; x0 += block)
    {
        const int count = std::min (block, width - x0);
        for (int y = 0; y < height; ++y)
        {
            const auto* pixel = data.getPixelPointer (x0, y);
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c)
                    columns[((size_t) k * (size_t) height + (size_t) y) * 4 + (size_t) c] = pixel[(size_t) k * (size_t) data.pixelStride + (size_t) c];
        }
        for (int k = 0; k < count; ++k)
            threePasses (columns.data() + (size_t) k * (size_t) height * 4, height);
        for (int y = 0; y < height; ++y)
        {
            auto* pixel = data.getPixelPointer (x0, y);
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c)
                    pixel[(size_t) k * (size_t) data.pixelStride + (size_t) c]
                        = (juce::uint8) columns[((size_t) k * (size_t) height + (size_t) y) * 4 + (size_t) c];
        }
    }
}

//==============================================================================
namespace
{
// The painter of the scene by identifier, without the vignette.
void paintScene (const juce::String& id, juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    const char* s = id.toRawUTF8();
    const auto is = [s] (const char* name) { return std::strcmp (s, name) == 0; };
    if (is ("night-drive"))          drive (g, area, t, true);
    else if (is ("sunset-drive"))    drive (g, area, t, false);
    else if (is ("river-boat"))      riverBoat (g, area, t);
    else if (is ("fireflies"))       fireflies (g, area, t);
    else if (is ("moon-village"))    moonVillage (g, area, t);
    else if (is ("rice-field"))      riceField (g, area, t);
    else if (is ("sea"))             sea (g, area, t);
    else if (is ("sunset-hills"))    sunsetHills (g, area, t);
    else if (is ("falling-petals"))  fallingPetals (g, area, t);
    else if (is ("lotus-pond"))      lotus (g, area, t);
    else if (is ("fireworks"))       fireworks (g, area, t);
    else if (is ("starry-sky"))      starrySky (g, area, t);
    else if (is ("rain-window"))     rainWindow (g, area, t);
    else if (is ("city-rain"))       city (g, area, t, true);
    else if (is ("city-night"))      city (g, area, t, false);
    else if (is ("mountain-pass"))   mountainPass (g, area, t);
    else if (is ("violet-glow"))     violetGlow (g, area, t);
    else                             vertical (g, area, { { 0.0f, 0xff111827u }, { 1.0f, 0xff030712u } });
}

// A scene painted in steps (sceneStep), bottom up, and which of them stand still ('s')
// and which move ('m').
struct LayeredScene
{
    const char* id;
    void (*paint) (juce::Graphics&, juce::Rectangle<float>, double, int);
    const char* steps;
};

const LayeredScene* layeredScene (const juce::String& id)
{
    static const LayeredScene layered[] = { { "starry-sky", starrySky, "sms" }, { "moon-village", moonVillage, "smsmsm" },
                                            { "falling-petals", fallingPetals, "sm" }, { "fireworks", fireworks, "smsm" },
                                            { "lotus-pond", lotus, "sms" }, { "sea", sea, "smsms" },
                                            { "river-boat", riverBoat, "sm" }, { "fireflies", fireflies, "smsm" },
                                            { "city-rain", cityRain, "smsmsmsm" }, { "city-night", cityNight, "smsmsmsm" } };
    for (const auto& l : layered)
        if (id == l.id)
            return &l;
    return nullptr;
}

// A picture-sized layer painted by `paint`, starting transparent (or opaque black).
template <typename Paint>
juce::Image layer (int width, int height, bool opaque, Paint&& paint)
{
    // The software image type keeps the pixels in ordinary memory, where the layer is later read
    // row by row, and the `true` clears them to transparent.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    if (opaque)
        g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paint (g);
    return image;
}
}

// Paints the scene at any place and size without preparation, repainting its still parts on each
// call. The clip keeps the painters inside the area, and the vignette goes last to darken
// everything beneath it.
void draw (const juce::String& id, juce::Graphics& g, juce::Rectangle<float> area, double t)
{
    if (! finiteArea (area) || ! std::isfinite (t))
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintScene (id, g, area, t);
    vignette (g, area, 0.35f);
}

void PreparedScene::prepare (const juce::String& sceneId, int w, int h, float veil)
{
    id = sceneId;
    // An unusable size is stored as 0 × 0, at which paint returns at once. The layers of an
    // earlier call are dropped in either case, so none of another size can be laid.
    const bool usable = w > 0 && h > 0;
    width = usable ? w : 0;
    height = usable ? h : 0;
    base = still = top = {};
    middle.clear();
    // Scenes whose first fill covers the whole picture opaquely need no black beneath.
    covers = id == "violet-glow" || id == "sunset-hills" || id == "mountain-pass" || id == "rain-window" || id == "lotus-pond"
          || id == "falling-petals";
    kind = id == "night-drive" || id == "sunset-drive" ? Kind::road
         : id == "rice-field"                            ? Kind::rice
         : layeredScene (id) != nullptr                  ? Kind::layered
                                                         : Kind::plain;
    night = id == "night-drive";
    if (! usable)
        return;
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, (float) h);
    const auto made = [w, h] (bool opaque, auto&& paint)
    {
        Layer l;
        l.image = layer (w, h, opaque, paint);
        // This variable does not hide the namespace of the same name: before `::` the compiler
        // looks only for namespaces and types.
        const juce::Image::BitmapData pixels (l.image, juce::Image::BitmapData::readOnly);
        // Rows are kept as a half-open range, which paint uses to skip the empty ones above and
        // below. An opaque layer takes all rows and gets no runs.
        std::tie (l.first, l.last) = opaque ? std::pair<int, int> { 0, h } : pixels::usedRows (pixels);
        if (! opaque)
            l.runs = std::make_shared<const pixels::Runs> (pixels::Runs::of (pixels));
        return l;
    };
    if (kind == Kind::road)
    {
        // At sunset nothing moves between the sky and the hills: one opaque layer holds both.
        base = made (true, [&] (juce::Graphics& g) { drive (g, area, 0.0, night, night ? driveSky : driveSky | driveStill); });
        if (night)
            still = made (false, [&] (juce::Graphics& g) { drive (g, area, 0.0, true, driveStill); });
    }
    else if (kind == Kind::rice)
    {
        // The clouds pass behind the tree line; the waves of wind run over the field.
        base = made (true, [&] (juce::Graphics& g) { riceField (g, area, 0.0, riceSky); });
        still = made (false, [&] (juce::Graphics& g) { riceField (g, area, 0.0, riceGround); });
    }
    else if (kind == Kind::layered)
    {
        // The first step is the opaque bottom layer, a last still step goes into the top
        // layer, and every still step between is a layer of its own.
        const auto* scene = layeredScene (id);
        const int count = (int) std::strlen (scene->steps);
        for (int k = 0; k < count; ++k)
        {
            if (scene->steps[k] != 's')
                continue;
            if (k == 0)
                base = made (true, [&] (juce::Graphics& g) { scene->paint (g, area, 0.0, sceneStep (0)); });
            else if (k < count - 1)
                middle.push_back ({ k, made (false, [&] (juce::Graphics& g) { scene->paint (g, area, 0.0, sceneStep (k)); }) });
        }
    }
    // Made for every kind, plain scenes included, because it also carries the vignette and the
    // veil. Both are thereby laid in one blend per frame, the veil over the vignette.
    top = made (false, [&] (juce::Graphics& g)
    {
        if (kind == Kind::road)
            drive (g, area, 0.0, night, driveTop);
        else if (kind == Kind::rice)
            riceField (g, area, 0.0, ricePath);
        else if (kind == Kind::layered)
        {
            const auto* scene = layeredScene (id);
            const int last = (int) std::strlen (scene->steps) - 1;
            // A scene with one single step has it in the base already; the test for last > 0 keeps
            // it from being painted twice.
            if (last > 0 && scene->steps[last] == 's')
                scene->paint (g, area, 0.0, sceneStep (last));
        }
        vignette (g, area, 0.35f);
        const float a = std::isfinite (veil) ? juce::jlimit (0.0f, 1.0f, veil) : 0.0f;
        if (a > 0.0f)
        {
            g.setColour (withAlpha (juce::Colours::black, a));
            g.fillRect (area);
        }
    });
}

void PreparedScene::draw (juce::Graphics& g, double t) const { paint (g, nullptr, t); }

void PreparedScene::draw (juce::Image& picture, double t) const
{
    // The direct route copies whole rows of the prepared width at four bytes a pixel, so size and
    // format must match exactly. Any other picture is painted through g, at its top left corner
    // and no larger than the prepared size.
    if (picture.getWidth() != width || picture.getHeight() != height || picture.getFormat() != juce::Image::ARGB)
    {
        juce::Graphics g (picture);
        paint (g, nullptr, t);
        return;
    }
    juce::Graphics g (picture);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
    paint (g, &pixels, t);
}

void PreparedScene::paint (juce::Graphics& g, const juce::Image::BitmapData* bitmap, double t) const
{
    if (width <= 0 || height <= 0 || ! std::isfinite (t))
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, width, height);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    const auto target = bitmap != nullptr ? pixels::of (*bitmap) : pixels::Target {};
    // The guard points at `target`, declared before it and so destroyed after it. Without a bitmap
    // it sets null, which also hides a target set further out that may belong to another picture.
    const DirectPixels direct (target.data != nullptr ? &target : nullptr);
    // An image is laid on with the opacity of the colour last set: each layer at full.
    // Straight into the pixels, an opaque layer is copied and the others blended over
    // the rows they hold.
    const auto lay = [&] (const Layer& l)
    {
        if (target.data == nullptr)
        {
            g.setOpacity (1.0f);
            g.drawImageAt (l.image, 0, 0);
            return;
        }
        const juce::Image::BitmapData from (l.image, juce::Image::BitmapData::readOnly);
        auto rows = target;
        rows.clip = target.clip.getIntersection ({ 0, l.first, width, l.last - l.first });
        // The base is recognised by its address and copied without blending. This overwrites
        // everything in its rows, so it has to be laid before anything else.
        if (&l == &base)
            for (int y = rows.clip.getY(); y < rows.clip.getBottom(); ++y)
                std::memcpy (target.data + (size_t) y * (size_t) target.lineStride, from.getLinePointer (y), (size_t) width * 4);
        else if (l.runs != nullptr)
            pixels::over (rows, from, *l.runs);
        else
            pixels::over (rows, from);
    };
    switch (kind)
    {
        case Kind::road:
            lay (base);
            if (night)
            {
                drive (g, area, t, true, driveStars);
                lay (still);
            }
            drive (g, area, t, night, driveMoving);
            break;
        case Kind::rice:
            lay (base);
            riceField (g, area, t, riceClouds);
            lay (still);
            riceField (g, area, t, riceWind);
            break;
        case Kind::layered:
        {
            lay (base);
            const auto* scene = layeredScene (id);
            // Starts at 1 because the base holds step 0, and stops at the string's end. A still
            // last step finds no match in `middle`; it comes with the top layer after the switch.
            for (int k = 1; scene->steps[k] != 0; ++k)
            {
                if (scene->steps[k] == 'm')
                    scene->paint (g, area, t, sceneStep (k));
                else
                    for (const auto& [step, l] : middle)
                        if (step == k)
                            lay (l);
            }
            break;
        }
        case Kind::plain:
            // No base is laid here: all steps are painted afresh, with the helpers writing
            // straight into the pixels when a target is set.
            paintScene (id, g, area, t);
            break;
    }
    lay (top);
}
}
