#pragma once
// The virtual concert stage's building blocks: the fixed geometry of each orientation,
// the venues, the default camera shots, the director that moves the virtual camera, the
// beat clock and the audience in the seats. Positions are in stage space (0..1 across
// and down the unzoomed picture), times in seconds of the engine's stage clock. None of
// these classes locks: the engine calls them under its stage lock.
#include "camera/Scene.h"
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace zvcam::stage
{
// The fractional part of sin(x · 12.9898 + 78.233) · 43758.5453, worked out in double
// from the single-precision x and returned in single precision.
float hash01 (float x);

struct Seat
{
    const char* id;    // "B1", "A3", ...
    float x, y;        // the seat's centre
    float scale;       // size of its person relative to a front-row one
    int row;           // 0 back, 1 front
};

struct Layout
{
    std::array<Point2, 4> ledCorners;   // top-left, top-right, bottom-right, bottom-left
    float floorTop, floorBottom;
    std::vector<Seat> seats;            // the back row, then the front row, left to right
    int backCount;                      // the first front-row seat's index
    std::array<float, 4> crowdRect;     // x0, y0, x1, y1 where a crowd video goes
};

// The geometry of an orientation, built once.
const Layout& layout (Orientation orientation);

// A venue: its texts (shown translated) and its palette of eleven 0xRRGGBB colours
// (backdrop top and middle, floor, seat, three beams, laser, three LED backdrops).
struct Preset
{
    const char* id;
    const char* name;
    const char* description;
    std::array<uint32_t, 11> palette;
    int venueKind;
};

// The three built-in venues; a stage's venue is the one whose id is the scene's asset,
// else the first.
const std::vector<Preset>& presets();
const Preset& presetFor (const juce::String& asset);

// The five shots a stage starts with.
std::vector<StageShot> defaultShots (Orientation orientation);

// A camera pose: zoom about a centre, roll in radians, and a short zoom impulse.
struct Pose
{
    float zoom = 1.0f;
    Point2 center { 0.5f, 0.5f };
    float roll = 0.0f;
    float punch = 0.0f;
};

enum class Move : int32_t { pan = 0, pushIn = 1, pullOut = 2, cut = 3, punch = 4 };

// Moves the virtual camera: cuts and eased moves between poses, automatic moves on the
// beat or at random, following a gift to its seat, and the zoom punch.
class Director
{
public:
    DirectorMode mode = DirectorMode::still;
    std::vector<StageShot> shots;
    float maxZoom = 1.5f;        // from the scene, 1..1.5
    float zoomLimit = 1.5f;      // set by the engine before each frame
    int barsPerMove = 4;
    bool followEvents = true;

    Pose pose, from, to;
    double tweenStart = 0.0, tweenDuration = 0.0;
    bool tweening = false;
    double holdUntil = -1.0;     // automatic moves wait until then
    double nextAutoAt = 0.0;
    double returnAt = -1.0;      // back to the first shot after a large gift; -1 none
    double lastUpdate = -1.0;
    int moveCount = 0;
    int lastChoice = -1;

    juce::String label;              // the move in progress ("Pan", ...), shown translated
    juce::String shotLabel { "Wide" };
    int shotIndex = 0;
    float shownZoom = 1.0f;

    static constexpr const char* followLabel = "Follows the event";

    // The display name of a default shot's id; any other id as it is.
    static juce::String shotName (const juce::String& id);
    // The pose of a shot; the neutral pose for an index out of range.
    Pose poseOf (int shot) const;

    void tweenTo (Pose target, double duration, double t, const juce::String& moveLabel, int shot);
    void cut (int shot, double t, bool byHand);
    void run (Move move, double t, bool byHand);
    void follow (Point2 seat, bool large, double t);
    void onBeat (int64_t beat, bool beatLights, double t);
    void update (double t);

private:
    Pose limited (Pose p) const;
    int64_t previousBeat = -1;
};

// Tempo and beat phase, from taps or from the level of the backing music.
class BeatClock
{
public:
    float bpm = 96.0f;           // set by the scene or by tapping, 40..220
    float musicBpm = 0.0f;       // detected in the backing music
    bool locked = false;         // the detection holds
    bool useMusic = true;
    double anchor = 0.0;         // a beat's time
    std::vector<double> taps;    // the recent taps, at most 5
    std::deque<float> onsets;    // one onset strength per 1/30 s, newest at the back, at most 300
    int64_t lastFrame = -1;
    double historyStart = 0.0;
    float lastLevel = 0.0f, averageLevel = 0.0f;
    double nextAnalysis = 0.0;
    double lastRise = -100.0;

    // The tempo in force: the music's when followed and locked, else the set one.
    float tempo() const;
    // Beats since the anchor at time t (fractional).
    double beatPosition (double t) const;

    void tap (double t);
    // The backing music's level at time t (0.02 counts as audible), once per frame.
    void feedLevel (double t, float level);
};

struct Person
{
    bool occupied = false, guest = false, vip = false;
    int seed = 0;
    double seatedAt = -99.0;
    float x = 0.5f;              // where the person walks in from
    float reactThreshold = 0.5f;
    float phase = 0.0f;          // sway phase, 0..6.28
    bool hasStick = false;
    double standUntil = -1.0;
    juce::String name;
    int labelId = -1;            // the engine's name-label picture; -1 none
};

// A confetti shower (1) or a cheer of light orbs (2).
struct Burst
{
    int kind = 0;
    double t = 0.0;
    float seed = 0.0f;
};

class Audience
{
public:
    struct Result
    {
        StageAction action = StageAction::cheer;
        int seat = -1;           // -1: nobody seated
        bool cheered = false;    // a seat was wanted, the gift became a cheer
    };

    int orientation = -1;
    std::vector<Seat> seats;
    std::vector<Person> people;  // one per seat
    std::vector<Burst> bursts;   // at most 4, oldest first
    int frontStart = 0;
    int guestCount = 0;
    float occupancy = -1.0f;
    float excitement = 0.2f;     // 0.2..1

    void configure (Orientation o, float share);
    void burst (int kind, double t);
    Result apply (StageAction action, const juce::String& name, double t, WhenFull whenFull);
};
}
