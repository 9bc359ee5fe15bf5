/*
 * Serves effect lookups from one constant table and computes the spectrum rectangle from the scene
 * on each request. The table is built through row() on first use; preset(), allTypes() and
 * typeFrom() read it, and makeEffect() copies a row's defaults into a new effect. For the
 * spectrum, a custom rectangle wins; otherwise the place follows from orientation, camera cut-out
 * and style. Switching style rewrites the custom rectangle when ring and line swap, using sizes
 * remembered in the scene itself.
 */
#include "camera/AmbientModel.h"
#include <algorithm>

namespace zvcam::ambient
{
namespace
{
struct Texts
{
    const char* name;
    const char* hint;
};

// Filled by position from the table rows, as Settings is. Neighbouring fields share the type
// float, so changing their order here still compiles but silently shifts the values of every row.
struct Behaviour
{
    float spacing, fallSpeed, densityScale;
    bool windAffects;
    Blend blend;
};

struct Settings
{
    AmbientDepth depth;
    float density, speed, size, wind, opacity;
    AmbientReact react;
    float reactAmount, cameraClear;
};

// Table colours are written as 0xRRGGBB; this sets the top alpha byte, so 0xdbe7f5 becomes
// 0xffdbe7f5.
constexpr Colour32 opaque (uint32_t rgb) { return 0xff000000u | rgb; }

Preset row (AmbientType type, const char* id, Texts texts, Behaviour b, const Settings& s,
            std::array<uint32_t, 3> palette, std::array<uint32_t, 6> swatches)
{
    AmbientEffect e;
    e.type = type;
    e.typeName = id;
    e.enabled = true;
    e.depth = s.depth;
    e.density = s.density;
    e.speed = s.speed;
    e.size = s.size;
    e.wind = s.wind;
    e.opacity = s.opacity;
    e.autoColour = true;
    e.colour = 0xffffffff;
    e.react = s.react;
    e.reactAmount = s.reactAmount;
    e.cameraClear = s.cameraClear;
    e.seed = 1234;

    // The initialisers follow the member order of Preset. Both colour arrays start empty because
    // the transforms below fill them with alpha added. The texts are kept as bare pointers, which
    // holds because the table passes string literals.
    Preset p { type, id, texts.name, texts.hint, b.spacing, b.fallSpeed, b.densityScale, b.windAffects, b.blend, e, {}, {} };
    std::transform (palette.begin(), palette.end(), p.palette.begin(), opaque);
    std::transform (swatches.begin(), swatches.end(), p.swatches.begin(), opaque);
    return p;
}

// Built once, on first use, and never changed.
const std::array<Preset, 9>& kPresets()
{
    using D = AmbientDepth;
    using R = AmbientReact;
    // Rain must stay first, since preset() falls back to row 0. The row count is repeated in
    // allTypes(), so a new type needs both sizes raised. Changing an id makes typeFrom() return
    // unknown for names stored earlier. As an example of the numbers, rain's density 0.55 times
    // its scale 0.95 gives a cell a 0.5225 chance of a particle.
    static const std::array<Preset, 9> table {
        row (AmbientType::rain, "rain", { "Rain", "Suits sad songs, ballads and night music" },
             { 0.07f, 1.6f, 0.95f, true, alpha }, { D::depth3d, 0.55f, 1.0f, 0.45f, 0.15f, 0.7f, R::none, 0.5f, 0.0f },
             { 0xdbe7f5, 0xc7d7ea, 0xeef4fb }, { 0xdbe7f5, 0xffffff, 0x93c5fd, 0xa5b4fc, 0x94a3b8, 0xfde68a }),
        row (AmbientType::snow, "snow", { "Snow", "Suits Christmas songs, winter and gentle love songs" },
             { 0.09f, 0.18f, 0.85f, true, alpha }, { D::depth3d, 0.5f, 1.0f, 0.5f, 0.1f, 0.9f, R::none, 0.5f, 0.0f },
             { 0xffffff, 0xf1f5ff, 0xe0ecff }, { 0xffffff, 0xe0f2fe, 0xfbcfe8, 0xfde68a, 0xc7d2fe, 0xbbf7d0 }),
        row (AmbientType::fireflies, "fireflies", { "Fireflies", "Suits country songs, folk tunes and quiet nights" },
             { 0.13f, -0.03f, 0.7f, false, additive }, { D::depth3d, 0.45f, 1.0f, 0.5f, 0.0f, 0.9f, R::voice, 0.6f, 0.4f },
             { 0xd9f99d, 0xfde68a, 0xbef264 }, { 0xd9f99d, 0xfde68a, 0xfdba74, 0x7dd3fc, 0xf9a8d4, 0xffffff }),
        row (AmbientType::petals, "petals", { "Falling petals", "Suits spring, Lunar New Year and sweet love songs" },
             { 0.15f, 0.14f, 0.6f, true, alpha }, { D::depth3d, 0.4f, 1.0f, 0.5f, 0.3f, 0.95f, R::none, 0.5f, 0.0f },
             { 0xf9a8d4, 0xfde047, 0xfff7fb }, { 0xf9a8d4, 0xfde047, 0xfff7fb, 0xfda4af, 0xc4b5fd, 0xfb7185 }),
        row (AmbientType::leaves, "leaves", { "Falling leaves", "Suits autumn, nostalgic songs and slow ballads" },
             { 0.16f, 0.16f, 0.55f, true, alpha }, { D::depth3d, 0.35f, 1.0f, 0.5f, 0.35f, 0.95f, R::none, 0.5f, 0.0f },
             { 0xfacc15, 0xfb923c, 0xc2410c }, { 0xfacc15, 0xfb923c, 0xc2410c, 0x84cc16, 0xb45309, 0xef4444 }),
        row (AmbientType::bokeh, "bokeh", { "Soft lights", "Suits love songs, acoustic sets and warm rooms" },
             { 0.24f, -0.015f, 0.55f, false, additive }, { D::depth3d, 0.4f, 1.0f, 0.5f, 0.0f, 0.7f, R::beat, 0.5f, 0.0f },
             { 0xfde68a, 0xf9a8d4, 0x93c5fd }, { 0xfde68a, 0xf9a8d4, 0x93c5fd, 0xffffff, 0xfdba74, 0xa7f3d0 }),
        row (AmbientType::glitter, "glitter", { "Glitter", "Suits party songs, dance music and celebrations" },
             { 0.06f, 0.01f, 0.6f, false, additive }, { D::depth3d, 0.5f, 1.0f, 0.4f, 0.0f, 0.9f, R::beat, 0.5f, 0.0f },
             { 0xffffff, 0xfde68a, 0xe0f2fe }, { 0xffffff, 0xfde68a, 0xf9a8d4, 0x7dd3fc, 0xc4b5fd, 0xfdba74 }),
        row (AmbientType::lightLeak, "lightLeak", { "Light leak", "Suits morning songs, memories and soft pop" },
             { 1.0f, 0.0f, 1.0f, false, screen }, { D::over, 0.5f, 1.0f, 0.6f, 0.0f, 0.6f, R::beat, 0.3f, 0.0f },
             { 0xffb86b, 0xff7a59, 0xffe0a3 }, { 0xffb86b, 0xff7a59, 0xf9a8d4, 0x7dd3fc, 0xc4b5fd, 0xfde047 }),
        row (AmbientType::hearts, "hearts", { "Floating hearts", "Suits love songs and thank-you moments with viewers" },
             { 0.17f, -0.12f, 0.5f, true, alpha }, { D::depth3d, 0.35f, 1.0f, 0.5f, 0.1f, 0.95f, R::none, 0.5f, 0.4f },
             { 0xfb7185, 0xf472b6, 0xff4d6d }, { 0xfb7185, 0xf472b6, 0xff4d6d, 0xfda4af, 0xc4b5fd, 0xffffff }),
    };
    return table;
}

// The line rectangle a scene's spectrum takes when the user has not placed it.
juce::Rectangle<float> defaultLineRect (const Scene& scene)
{
    // Both portrait lines end at 0.64 of the height; with a cut-out camera the line is twice as
    // tall and grows upwards from there.
    if (scene.output.orientation == Orientation::landscape)
        return { 0.05f, 0.84f, 0.9f, 0.11f };
    return cameraCutOut (scene) ? juce::Rectangle<float> { 0.06f, 0.56f, 0.88f, 0.08f }
                                : juce::Rectangle<float> { 0.06f, 0.60f, 0.88f, 0.04f };
}

// A size limited to the frame and placed around a centre, inside the frame.
juce::Rectangle<float> placed (juce::Point<float> centre, float w, float h)
{
    w = w < 0.1f ? 0.1f : std::min (w, 1.0f);
    h = h < 0.03f ? 0.03f : std::min (h, 1.0f);
    auto position = [] (float c, float size)
    {
        // Pushes the rectangle back inside instead of shrinking it. The size is at most 1 by now,
        // so 1 - size is never negative.
        const float p = c - size / 2.0f;
        return p < 0.0f ? 0.0f : std::min (p, 1.0f - size);
    };
    return { position (centre.x, w), position (centre.y, h), w, h };
}

// A region square in pixels around a centre.
juce::Rectangle<float> ringSquare (juce::Point<float> centre, float aspect)
{
    // Height in frame fractions is aspect times width, which makes the region square in pixels:
    // 0.3 wide is about 0.533 high in landscape. Around the default landscape line's centre at
    // 0.895 that would overrun the bottom, so placed() moves the top to about 0.467.
    const float w = aspect * 0.3f > 1.0f ? 1.0f / aspect : 0.3f;
    return placed (centre, w, aspect * w);
}
}

const Preset& preset (AmbientType type)
{
    const auto& table = kPresets();
    for (const auto& p : table)
        if (p.type == type)
            return p;
    return table[0];
}

std::array<AmbientType, 9> allTypes()
{
    std::array<AmbientType, 9> types {};
    std::transform (kPresets().begin(), kPresets().end(), types.begin(), [] (const Preset& p) { return p.type; });
    return types;
}

AmbientEffect makeEffect (AmbientType type, uint32_t seed)
{
    // The type and name come from the row found, not from the argument, so they agree even when an
    // unknown type fell back to rain.
    const auto& p = preset (type);
    auto e = p.defaults;
    e.type = p.type;
    e.typeName = p.id;
    e.seed = seed;
    return e;
}

AmbientType typeFrom (const juce::String& name)
{
    for (const auto& p : kPresets())
        if (name == p.id)
            return p.type;
    // No fallback to rain here: an unrecognised name stays unknown, and drawnEffects() skips it.
    return AmbientType::unknown;
}

std::vector<AmbientEffect> drawnEffects (const Scene& scene)
{
    std::vector<AmbientEffect> drawn;
    // Disabled and unknown effects don't use up one of the two places, and scene order is kept.
    for (const auto& e : scene.ambient)
        if (e.enabled && e.type != AmbientType::unknown && drawn.size() < 2)
            drawn.push_back (e);
    return drawn;
}

bool cameraCutOut (const Scene& scene)
{
    const auto& camera = scene.camera;
    if (camera.chroma.enabled || camera.mask.personMode != PersonMode::off)
        return true;
    // Shapes that subtract don't count, and fewer than three points enclose no area.
    return std::any_of (camera.mask.shapes.begin(), camera.mask.shapes.end(),
                        [] (const MaskShape& s) { return ! s.subtract && s.points.size() >= 3; });
}

float outputAspect (const Scene& scene)
{
    return scene.output.orientation == Orientation::landscape ? 1.7777778f : 0.5625f;
}

juce::Rectangle<float> spectrumRect (const Scene& scene)
{
    if (scene.spectrum.customRect)
        return scene.spectrum.rect;
    const auto line = defaultLineRect (scene);
    return scene.spectrum.style == SpectrumStyle::ring ? ringSquare (line.getCentre(), outputAspect (scene)) : line;
}

void setSpectrumStyle (Scene& scene, SpectrumStyle style)
{
    auto& s = scene.spectrum;
    const auto old = s.style;
    if (style == old)
        return;

    // Has to be read before the style changes, because spectrumRect() depends on the current
    // style.
    const auto r = s.customRect ? s.rect : spectrumRect (scene);
    // The size is remembered even without a custom rectangle. All styles other than ring share one
    // line size.
    if (old == SpectrumStyle::ring)
        s.ringWidth = r.getWidth();
    else
        s.lineSize = { r.getWidth(), r.getHeight() };
    s.style = style;

    // Without a custom rectangle spectrumRect() follows the new style by itself, and a change
    // between two line styles keeps the rectangle.
    if (! s.customRect || (old == SpectrumStyle::ring) == (style == SpectrumStyle::ring))
        return;

    const float aspect = outputAspect (scene);
    float w, h;
    if (style == SpectrumStyle::ring)
    {
        w = s.ringWidth > 0.0f ? s.ringWidth : std::max (0.3f, r.getHeight() / aspect);
        w = w < 0.1f ? 0.1f : std::min (w, 1.0f);
        // Limits the width so the height fits the frame, at 0.5625 in landscape. Limiting the
        // height alone would leave the ring no longer square.
        if (aspect * w > 1.0f)
            w = 1.0f / aspect;
        h = aspect * w;
    }
    else if (s.lineSize.w > 0.0f && s.lineSize.h > 0.0f)
    {
        w = s.lineSize.w;
        h = s.lineSize.h;
    }
    else
    {
        // Reached when no line size was remembered, as when the spectrum has been a ring so far.
        // Just the default's size is taken; the centre stays where the user put it.
        const auto line = defaultLineRect (scene);
        w = line.getWidth();
        h = line.getHeight();
    }
    s.rect = placed (r.getCentre(), w, h);
}
}
