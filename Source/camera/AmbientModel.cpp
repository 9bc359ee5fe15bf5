#include "camera/AmbientModel.h"
#include <array>

namespace zvcam::ambient
{
namespace
{
struct Settings
{
    AmbientDepth depth;
    float density, speed, size, wind, opacity;
    AmbientReact react;
    float reactAmount, cameraClear;
};

Preset row (AmbientType type, const char* id, const Settings& s)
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
    return { type, id, e };
}

// Built once, on first use, and never changed.
const std::array<Preset, 9>& kPresets()
{
    using D = AmbientDepth;
    using R = AmbientReact;
    static const std::array<Preset, 9> table {
        row (AmbientType::rain,      "rain",      { D::depth3d, 0.55f, 1.0f, 0.45f, 0.15f, 0.7f,  R::none,  0.5f, 0.0f }),
        row (AmbientType::snow,      "snow",      { D::depth3d, 0.5f,  1.0f, 0.5f,  0.1f,  0.9f,  R::none,  0.5f, 0.0f }),
        row (AmbientType::fireflies, "fireflies", { D::depth3d, 0.45f, 1.0f, 0.5f,  0.0f,  0.9f,  R::voice, 0.6f, 0.4f }),
        row (AmbientType::petals,    "petals",    { D::depth3d, 0.4f,  1.0f, 0.5f,  0.3f,  0.95f, R::none,  0.5f, 0.0f }),
        row (AmbientType::leaves,    "leaves",    { D::depth3d, 0.35f, 1.0f, 0.5f,  0.35f, 0.95f, R::none,  0.5f, 0.0f }),
        row (AmbientType::bokeh,     "bokeh",     { D::depth3d, 0.4f,  1.0f, 0.5f,  0.0f,  0.7f,  R::beat,  0.5f, 0.0f }),
        row (AmbientType::glitter,   "glitter",   { D::depth3d, 0.5f,  1.0f, 0.4f,  0.0f,  0.9f,  R::beat,  0.5f, 0.0f }),
        row (AmbientType::lightLeak, "lightLeak", { D::over,    0.5f,  1.0f, 0.6f,  0.0f,  0.6f,  R::beat,  0.3f, 0.0f }),
        row (AmbientType::hearts,    "hearts",    { D::depth3d, 0.35f, 1.0f, 0.5f,  0.1f,  0.95f, R::none,  0.5f, 0.4f }),
    };
    return table;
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

AmbientEffect makeEffect (AmbientType type, uint32_t seed)
{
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
    return AmbientType::unknown;
}
}
