#pragma once
// The ambient effects drawn on the processor: the particles of a frame rasterised into up
// to three premultiplied RGBA float layers (under the camera, and two over it), and the
// per-pixel pass that blends those layers, the light leaks and the audio spectrum into a
// row of the composed picture. One frame is prepared on the render thread, then each
// band of rows is drawn alone (so any thread may draw any band), and the composing
// kernels call `passRow` for the rows of their band. Storage grows to the largest frame
// seen and is then reused: nothing is allocated per frame after that.
#include "camera/AmbientRuntime.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvcam::ambientkernels
{
class AmbientFrame
{
public:
    // The three layers: under the camera, over it (0), over it (1).
    static constexpr int layerCount = 3;

    // Takes the frame's block and particles for a render of width x height drawn in bands
    // of `bandRows` rows. `stageFrame`: the under layer is not drawn (a stage has no pass
    // under the camera). Sets the block's aspect and drawn-layer flags.
    void prepare (const ambient::AmbientBlock& block, const std::vector<ambient::Particle>& particles,
                  int width, int height, int bandRows, bool stageFrame);

    int bands() const noexcept { return bandCount; }

    // Clears the drawn layers' rows of band b and draws into them the particles that reach
    // those rows, in list order.
    void drawBand (int band) noexcept;

    // Blends the ambient effects into row y of colours (0 .. 1): `front` false for the part
    // under the camera, true for the part over it, with the camera's alpha per pixel
    // (null: 0 everywhere). Clamps the row's colours to 0 .. 1.
    void passRow (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front) const noexcept;
    // The same for columns from .. to - 1 only (the others are left as they are).
    void passColumns (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front, int from, int to) const noexcept;

    // The block as the kernels read it (aspect and drawn layers set).
    const ambient::AmbientBlock& block() const noexcept { return gpu; }
    bool layerDrawn (int layer) const noexcept { return layer >= 0 && layer < layerCount && drawn[layer]; }
    // For tests: the premultiplied colour of a layer's pixel (r, g, b, a).
    const float* layerPixel (int layer, int x, int y) const noexcept;

    // A particle ready for drawing: its place in pixels and the box of pixels it covers.
    struct Prepared
    {
        float cx, cy, cs, sn;     // centre in pixels; cosine and sine of the rotation
        float hw, hh, s0, s1;     // half size and shape parameters, in output heights
        float r, g, b, strength;
        int type, layer;
        bool additive;
        int x0, x1, y0, y1;       // pixels x0 .. x1 - 1, rows y0 .. y1 - 1
    };

    struct Span
    {
        int x0 = 0, x1 = 0;       // columns x0 .. x1 - 1; empty when equal
    };

private:
    void prepareLeaks();
    void prepareSpectrum();
    void drawParticle (const Prepared& p, int y0, int y1, uint64_t* tiles) noexcept;
    // Calls run (x0, x1) for each run of neighbouring tiles of band b that hold colour.
    template <typename Run>
    void forTileRuns (const uint64_t* tiles, Run&& run) const noexcept;
    // Columns from .. to - 1; each says which it changed: the light leaks all or none, the
    // spectrum its box.
    bool leakRow (int y, float* r, float* g, float* b, const float* cameraAlpha, bool front, int from, int to) const noexcept;
    Span spectrumRow (int y, float* r, float* g, float* b, int from, int to) const noexcept;

    ambient::AmbientBlock gpu {};
    int width = 0, height = 0, rowsPerBand = 16, bandCount = 0;
    bool drawn[layerCount] {};
    std::vector<float> layers[layerCount];
    // Per layer and band, one bit per tile of `tileWidth` columns that may hold colour:
    // only those are cleared and read.
    static constexpr int tileWidth = 32;
    int tileWords = 1;
    std::vector<uint64_t> tiles[layerCount];
    std::vector<Prepared> prepared;
    std::vector<int32_t> bandStart, bandItems;

    // Light leaks: up to four effects of three glows each.
    struct Leak
    {
        int depth = 0;
        float opacity = 0, clear = 0, gain = 0;
        float cy[3] {}, invR2[3] {}, colour[3][3] {};
    };
    Leak leaks[4];
    int leakCount = 0;
    std::vector<float> leakColumns;          // per leak and glow: exp (-dx^2 / R^2) per column

    // The spectrum in pixels.
    struct Spectrum
    {
        bool on = false, over = false, mirror = false;
        int style = 0, bars = 1;
        float x = 0, y = 0, w = 0, h = 0, glowDistance = 0;
        float opacity = 0, glow = 0;
        float from[3] {}, to[3] {};
        float levels[48] {};
    };
    Spectrum spectrum;
};
}
