#pragma once
// The live state of a scene's ambient effects and spectrum visual: a few phases, a fade
// and a reaction envelope per effect, from which every frame's particles are made anew.
// Effects fade in and out over 0.6 s when the scene changes, react to the voice or the
// beat, and lighten themselves at lower quality levels. One lock of its own: configure
// and frame take it; the engine, the supervision timer and the views hold it to read or
// set the public fields.
#include "camera/AmbientParticles.h"
#include "camera/Stage.h"
#include <cstddef>
#include <mutex>

namespace zvcam::ambient
{
// The seven vectors of one effect entry.
struct AmbientFx
{
    Float4 a;    // type, depth, particle chance, opacity
    Float4 b;    // size, wind, camera clear, reaction
    Float4 c0;   // colour 0; fade alpha
    Float4 c1;   // colour 1; seed offset
    Float4 c2;   // colour 2; effective level
    Float4 ph;   // the four phases
    Float4 g;    // the type's spacing and blend
};

// The fixed block the compositor copies as a whole: 47 vectors of four floats.
struct AmbientBlock
{
    Float4 info;        // entries, spectrum filled (1/0), output aspect, effective level
    Float4 layers;      // 1 for each particle layer holding a particle
    Float4 clear;       // camera-clear amount of layers 1 and 2
    AmbientFx fx[4];
    Float4 spec[4];     // (x, y, w, h); (style, mirror, over, opacity); (from, glow); (to, bars)
    float bands[48];    // bar levels 0..1
};
static_assert (std::is_standard_layout_v<AmbientBlock> && sizeof (AmbientBlock) == 752);
static_assert (offsetof (AmbientBlock, info) == 0 && offsetof (AmbientBlock, layers) == 16 && offsetof (AmbientBlock, clear) == 32
               && offsetof (AmbientBlock, fx) == 48 && sizeof (AmbientFx) == 112 && offsetof (AmbientBlock, spec) == 496
               && offsetof (AmbientBlock, bands) == 560);

// What one frame hands the compositor: the block and the particles, ordered by layer.
struct AmbientDraw : AmbientBlock
{
    std::vector<Particle> particles;
    const AmbientBlock& block() const noexcept { return *this; }
};

class AmbientRuntime
{
public:
    struct Slot
    {
        AmbientEffect effect;
        float fade = 0.0f;            // 0..1
        bool retiring = false;        // fading out, removed at 0
        double phase[4] {};           // layers 0..2 in cells, [0, 256); a slow cycle in [0, 1)
        float envelope = 0.0f;        // the smoothed reaction
    };

    mutable std::mutex mutex;         // the ambient lock: guards every field below
    std::vector<Slot> slots;          // at most four after configure, in drawing order
    SpectrumSettings spectrum;
    juce::Rectangle<float> rect;
    int32_t spectrumDepth = 1;        // 1 over the camera, 2 behind it
    float spectrumFade = 0.0f;
    bool hidden = false;              // the user hid the effects for now
    stage::BeatClock clock;
    int32_t qualityLevel = 0, slowStreak = 0, activeSeconds = 0, lowerings = 0;
    int32_t stageLevel = 0, tierQuality = 0;
    double lastTime = -1.0;

    // 0 full quality; 1 fewer particles, no nearest layer; 2 everything fades out.
    // The caller holds the lock.
    int effectiveLevel() const noexcept;

    // Adopts the scene's drawn effects and spectrum settings.
    void configure (const Scene& scene);
    // Advances to time t and builds the frame's record; bands: 48 levels, or null when
    // the spectrum has no sound to show.
    AmbientDraw frame (double t, float musicLevel, float voiceLevel, const float* bands, float aspect);
};
}
