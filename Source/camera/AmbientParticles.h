#pragma once
// The particles of the ambient effects, regenerated every frame from a hashed grid of
// cells that scrolls with the effect's phases: the same cell gives the same particle
// frame after frame, and a given seed always looks the same. Coordinates are in output
// heights (x 0..aspect, y 0..1 downwards).
#include "camera/AmbientModel.h"
#include "camera/GpuTypes.h"
#include <type_traits>
#include <vector>

namespace zvcam::ambient
{
// One particle as the compositor uploads it.
struct Particle
{
    Float4 a;   // centre x, y; rotation; type
    Float4 b;   // half width, half height; the shape's two size parameters
    Float4 c;   // r, g, b; strength
    Float4 d;   // layer (0 under the camera, 1 and 2 over it); 1 when additive
};
static_assert (std::is_standard_layout_v<Particle> && sizeof (Particle) == 64);

// The depths of the three particle layers, far to near.
constexpr float layerDepth[3] = { 0.25f, 0.55f, 0.9f };

struct EmitInputs
{
    const Preset* row = nullptr;
    float size = 0.0f, wind = 0.0f, reaction = 0.0f, chance = 0.0f;
    std::array<Float4, 3> colours {};   // r, g, b (w unused)
    float seedOffset = 0.0f;
    float visibility = 0.0f;            // opacity x fade alpha
    AmbientDepth depth = AmbientDepth::depth3d;
    int frontLayer = 1;                 // 1 or 2
    int level = 0;                      // the effective quality level
    std::array<float, 4> phases {};
    float aspect = 0.5625f;
};

// Appends the effect's visible particles, layer by layer, row by row.
void emitParticles (const EmitInputs& in, std::vector<Particle>& out);
}
