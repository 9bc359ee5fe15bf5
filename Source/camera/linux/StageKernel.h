#pragma once
// The virtual concert stage drawn on the processor: the stage runtime's frame becomes one
// record of plain values (like the composite's parameters), and the kernel draws a band of
// rows from it: the venue with its moving heads, the floor with its lights and the LED
// wall's reflection, the LED wall showing the camera with its frame and glow, lasers and
// haze, the two audience rows (or a crowd video), confetti and light orbs, the strobe and
// the pictures (name labels and overlays) on top.
#include "camera/CameraPlatform.h"
#include "camera/StageRuntime.h"
#include "camera/linux/CpuKernels.h"

namespace zvcam::stagekernel
{
// The stage's record of one frame (45 x 4 floats).
struct StageParams
{
    Float4 out;        // W, H, aspect W / H, stage time
    Float4 mat[15];    // five layers x three rows: output uv -> stage space
    Float4 hinv[3];    // stage space -> LED uv, projective
    Float4 led;        // LED frame border in LED uv (x, y), LED size in output pixels (z, w)
    Float4 crop;       // camera uv = xy + LED uv x zw
    Float4 camf;       // has camera, mirror, cut-out over the backdrop, has the camera levels
    Float4 look;       // glow, scan lines, pixel grid, brightness
    Float4 look2;      // floor reflection, laser, smoke, spill
    Float4 beat;       // pulse, energy, bar, beat lights
    Float4 fx;         // strobe, quality, seat count, first front seat
    Float4 floorv;     // floor top, floor bottom, venue kind, has venue video
    Float4 crowd;      // crowd video rectangle x0, y0, x1, y1 in stage space
    Float4 crowdOn;    // x: a crowd video is bound
    Float4 ledAvg;     // the colour the LED throws on its surroundings
    Float4 pal[11];    // the venue's colours
    Float4 burst[4];   // kind (1 confetti, 2 orbs, 0 none), age in seconds, seed
};
static_assert (sizeof (StageParams) == 45 * sizeof (Float4));

constexpr int maxSeats = 24;

// What the frame is drawn from besides the stage frame itself.
struct StageFacts
{
    int width = 0, height = 0;           // render size
    int cameraWidth = 0, cameraHeight = 0;   // 0: no camera
    bool mirror = false;
    bool cameraLevels = false;           // the camera's smaller levels are bound
    bool venueVideo = false;
    bool crowdVideo = false;
    float ledAverage[3] { 0.3f, 0.3f, 0.45f };   // the camera's smoothed average colour
};

// The LED's border and size in output pixels for its four corners (top-left, top-right,
// bottom-right, bottom-left, in output fractions).
Float4 ledRect (const std::array<Point2, 4>& corners, int width, int height) noexcept;
// The camera centre-cropped to the LED's shape, for their width-to-height ratios.
Float4 cropFor (double cameraAspect, double ledAspect) noexcept;
// Whether the camera's smaller levels are wanted this frame.
bool wantsCameraLevels (const stage::StageFrame& frame, bool hasCamera) noexcept;
StageParams makeStageParams (const stage::StageFrame& frame, const StageFacts& facts) noexcept;

// A name label as a picture over the stage, for its anchor (slot, centre, alpha) and its
// picture size, at the render size.
cpukernels::Sticker labelSticker (const stage::SeatAnchor& anchor, int pictureWidth, int pictureHeight,
                                  int width, int height) noexcept;

// A pass over a finished row of colours (0 .. 1) before the strobe and the pictures: the
// ambient effects of a stage frame.
struct RowPass
{
    void (*run) (const void* context, int y, float* r, float* g, float* b) = nullptr;
    const void* context = nullptr;
};

struct StageInputs
{
    cpukernels::Inputs base;             // camera, drawn and person masks, pictures
    cpukernels::Plane venue;             // the venue video; empty: the drawn venue
    cpukernels::MipPlanes cameraLevels;  // count 0: none
    cpukernels::Plane crowd;             // colour above, alpha (green) below; empty: none
    const stage::SeatGpu* seats = nullptr;
    RowPass front;
};

// Draws rows y0 .. y1 - 1 of the stage into BGRA rows. `p` carries the camera's colour
// settings and the venue video's crop; `scratch` holds at least 3 x width floats.
void stageRows (const StageParams& s, const cpukernels::Params& p, const StageInputs& in,
                uint8_t* out, size_t outStride, int y0, int y1, float* scratch) noexcept;

// The stage's state on the render thread, kept across frames: the latest stage frame and
// crowd picture, the camera's smaller levels and the LED's smoothed camera colour.
class StageState
{
public:
    // Copied by assignment, so the frame's lists keep their storage from frame to frame.
    void setFrame (const stage::StageFrame& frame) { held = frame; }
    void setCrowd (const FrameRef& crowd) { crowdFrame = crowd; }
    const stage::StageFrame& frame() const noexcept { return held; }

    // A stage is drawn for a stage scene with a valid frame that carries its venue.
    bool drawsStage (const Scene& scene) const noexcept;

    // Once per frame before drawing: on the frames the automatic colour measures, the
    // camera's average is smoothed into the LED's colour; the camera's smaller levels are
    // made when the frame wants them.
    void prepare (const cpukernels::Plane& camera, bool measure);

    // The labels whose slot holds a picture and whose alpha is above 0, as pictures after
    // the `count` already taken, while fewer than 15; returns the new count.
    int addLabels (const cpukernels::Plane (&labels)[4], cpukernels::Sticker* stickers, cpukernels::Plane* planes,
                   int count, int width, int height) const noexcept;

    StageParams params (int width, int height, const cpukernels::Plane& camera, bool mirror, bool venueVideo) const noexcept;
    cpukernels::Plane crowd() const noexcept;
    const cpukernels::MipPlanes& cameraLevels() const noexcept { return levels; }
    const float* ledAverage() const noexcept { return average; }

private:
    stage::StageFrame held;
    FrameRef crowdFrame;
    std::vector<std::vector<uint8_t>> levelBytes;
    cpukernels::MipPlanes levels;
    float average[3] { 0.3f, 0.3f, 0.45f };
};

// The stage's hash of a point: fract (sin (dot (p, (127.1, 311.7))) x 43758.5453) in single
// precision. It follows the rounding of sin closely, so it is compiled once and every
// caller (tests too) gets the same bits.
float hash2 (float x, float y) noexcept;
}
