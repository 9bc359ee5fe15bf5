#pragma once
// The virtual stage of one camera engine: it advances the director, the beat clock and
// the audience once per output frame and describes the frame for the compositor in a form
// it uploads as it is: per-layer maps from output uv to stage space, the LED wall's
// projective map and one fixed-size record per seat. The engine calls it under its
// stage lock.
#include "camera/GpuTypes.h"
#include "camera/Stage.h"
#include <type_traits>

namespace zvcam::stage
{
// One seat as the compositor's shader reads it (positions in stage space, hands and
// sticks in person units relative to the person; a unit is k picture heights).
struct SeatGpu
{
    Float4 a;   // x, y, k (seat scale x 1.7 / 960), alpha (1 occupied, 0 empty)
    Float4 b;   // shirt r, g, b; 1 for a VIP
    Float4 c;   // hair r, g, b; 1 with both arms raised
    Float4 d;   // lightstick r, g, b; its opacity (0 none, 0.6 held low, 1 waved)
    Float4 e;   // left hand x, y; right hand x, y
    Float4 f;   // lightstick handle end x, y; tip x, y
    Float4 g;   // the seat's own x, y; lightstick glow; row (0 back, 1 front)
};
static_assert (std::is_standard_layout_v<SeatGpu> && sizeof (SeatGpu) == 112);

// Where a guest's name label is drawn: output uv of its centre and its opacity.
struct SeatAnchor
{
    int labelId = -1;
    float x = 0.0f, y = 0.0f;
    float alpha = 0.0f;
};

struct StageFrame
{
    bool active = false;
    int quality = 0;
    float time = 0.0f;
    std::array<MapRows, 5> layers {};   // output uv -> stage space, far (0) to near (4)
    MapRows hinv {};                    // stage space -> LED uv (projective)
    std::array<Point2, 4> ledCorners {};
    float floorTop = 0.53f, floorBottom = 0.74f;
    float pulse = 0.0f;                 // 1 on the beat, falling as a cube
    float energy = 0.2f;                // the audience's excitement
    int bar = 0;
    float beat = 0.0f;
    StageSettings settings;
    const Preset* preset = &presets().front();
    std::vector<SeatGpu> seats;         // at most 24
    int frontStart = 0;
    std::vector<Burst> bursts;
    std::vector<SeatAnchor> anchors;
    float strobe = 0.0f;
    std::array<float, 4> crowdRect {};
    float zoom = 0.0f;
    Point2 center;
    float roll = 0.0f, punch = 0.0f;
};

class StageRuntime
{
public:
    static constexpr int maxSeats = 24;

    StageSettings settings;
    int orientation = 0;
    Director director;
    BeatClock clock;
    Audience audience;
    int quality = 0;                    // 0 full, 1 reduced, 2 lowest (no arms or sticks)
    int slowStreak = 0, activeSeconds = 0, lowerings = 0;
    int64_t lastBeat = -1;
    double lastFrameTime = -1.0;
    double strobeUntil = -1.0;

    // Applies a stage scene's settings; keeps the camera, the beat history and the guests.
    void configure (const StageSettings& stageSettings, Orientation o);
    // Advances to time t (non-decreasing) with the music and voice levels.
    StageFrame frame (double t, float musicLevel, float voiceLevel);

    // The map of a layer of depth d for a clamped pose, output uv -> stage space.
    static MapRows layerMap (const Pose& pose, float d, float aspect);
    // The projective map from stage space to the LED wall's uv for its four corners.
    static MapRows ledMap (const std::array<Point2, 4>& corners);
};
}
