#pragma once
// A Livestream scene: everything needed to compose one livestream picture. A plain
// value type; every thread works on its own copy. The juce::var members share their
// reference-counted objects between copies, and no scene code changes such an object
// after reading it (the reader keeps a deep copy, the writer works on one).
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <vector>

namespace zvcam
{
struct Point2
{
    float x = 0.0f, y = 0.0f;
};

// Output format: portrait is 1080 x 1920, landscape 1920 x 1080.
enum class Orientation : int32_t { portrait = 0, landscape = 1 };

// In stage mode the virtual concert stage replaces the ordinary layout.
enum class SceneMode : int32_t { standard = 0, stage = 1 };

enum class PersonMode : int32_t { off = 0, ai = 1, aiDrawn = 2 };
enum class PersonQuality : int32_t { automatic = 0, fast = 1, balanced = 2, accurate = 3 };

enum class AmbientType : int32_t
{
    rain = 0, snow, fireflies, petals, leaves, bokeh, glitter, lightLeak, hearts,
    unknown = 9   // a stored type name that no row of the ambient table has
};
enum class SpectrumStyle : int32_t { bars = 0, wave = 1, ring = 2 };
// The layer an effect or the spectrum is drawn in.
enum class AmbientDepth : int32_t { depth3d = 0, over = 1, background = 2 };
// What moves an effect.
enum class AmbientReact : int32_t { none = 0, voice = 1, beat = 2 };

enum class LedContent : int32_t { camera = 0, composite = 1 };
enum class DirectorMode : int32_t { still = 0, manual = 1, beat = 2, automatic = 3 };
enum class StageAction : int32_t { cheer = 0, seat = 1, vip = 2, confetti = 3 };
enum class WhenFull : int32_t { rotate = 0, cheer = 1 };

// Colours are 0xAARRGGBB.
using Colour32 = uint32_t;

struct Rgb8
{
    uint8_t red = 0, green = 0, blue = 0;
};

struct Size2
{
    float w = 0.0f, h = 0.0f;
};

struct OutputSettings
{
    Orientation orientation = Orientation::portrait;
    int fps = 30;   // 15..60
};

struct BackgroundSettings
{
    juce::String assetId;   // empty: no background
    float speed = 1.0f;     // 0..4
    float zoom = 1.0f;      // 1..4
    Point2 offset;
    float blur = 0.0f;      // 0..1
    float dim = 0.0f;       // 0..1
};

// One drawn polygon, in camera-picture coordinates (0..1 across and down). A stored
// shape has at least three points.
struct MaskShape
{
    bool subtract = false;   // true: a hole
    std::vector<Point2> points;
};

struct MaskSettings
{
    std::vector<MaskShape> shapes;   // in drawing order
    float feather = 8.0f;            // 0..200, pixels of a 1920-wide picture
    float expand = 0.0f;             // -100..100, same unit
    bool invert = false;
    PersonMode personMode = PersonMode::off;
    PersonQuality personQuality = PersonQuality::automatic;
};

struct ChromaSettings
{
    bool enabled = false;
    Rgb8 keyColour { 0, 177, 64 };
    float similarity = 0.12f;   // 0..1
    float smoothness = 0.08f;   // 0..1
    float spill = 0.6f;         // 0..1
};

struct ColorSettings
{
    bool automatic = true;
    float exposure = 0.0f, temperature = 0.0f, saturation = 0.0f, contrast = 0.0f;   // -1..1
};

struct CameraLayer
{
    juce::String deviceUid;        // "none": no camera
    float x = 0.0f, y = 0.0f;      // offset from the centre, in output widths and heights
    float scale = 1.0f;            // 0.1..8; 1 just covers the output frame
    float rotate = 0.0f;           // degrees
    bool mirror = false;
    MaskSettings mask;
    ChromaSettings chroma;
    ColorSettings color;
    juce::String reference;        // kept and written back unchanged
    juce::String setup;            // id of the camera setup followed; empty: none
};

struct ForegroundItem
{
    juce::String assetId;   // never empty in a stored item
    float x = 0.5f, y = 0.9f;
    float scale = 0.3f;     // 0.01..2
    float rotate = 0.0f;
    float sway = 0.0f;      // 0..1
    bool visible = true;
    bool behind = false;    // drawn behind the person
};

struct AmbientEffect
{
    AmbientType type = AmbientType::rain;
    juce::String typeName { "rain" };   // as read; written back for an unknown type
    bool enabled = true;
    AmbientDepth depth = AmbientDepth::depth3d;
    float density = 0.5f;      // 0..1
    float speed = 1.0f;        // 0..2
    float size = 0.5f;         // 0..1
    float wind = 0.15f;        // -1..1
    float opacity = 0.8f;      // 0..1
    bool autoColour = true;
    Colour32 colour = 0xFFFFFFFF;
    AmbientReact react = AmbientReact::none;
    float reactAmount = 0.5f;  // 0..1
    float cameraClear = 0.0f;  // 0..1
    uint32_t seed = 1234;
    juce::var loadedJson;      // this effect's object as last read
};

struct SpectrumSettings
{
    bool enabled = false;
    SpectrumStyle style = SpectrumStyle::bars;
    bool mirror = false;
    bool customRect = false;   // rect was placed by the user
    juce::Rectangle<float> rect { 0.06f, 0.56f, 0.88f, 0.08f };
    Size2 lineSize;            // 0, 0: not set
    float ringWidth = 0.0f;    // 0: not set
    AmbientDepth depth = AmbientDepth::background;
    bool autoColour = true;
    bool gradient = false;
    Colour32 from = 0xFFFFFFFF, to = 0xFF38BDF8;
    float opacity = 0.9f;
    float glow = 0.4f;
    int bands = 48;            // 24 or 48
    juce::var loadedJson;      // the "spectrum" object as last read
};

struct StageShot
{
    juce::String id;           // never empty in a stored shot
    float zoom = 1.0f;         // 1..1.5
    Point2 center { 0.5f, 0.5f };
    float roll = 0.0f;         // -10..10 degrees
};

struct StageSettings
{
    juce::String asset { "led" };   // stage preset id, stored as "stage." + asset
    juce::String venue, crowd;
    std::vector<Point2> corners;    // four LED wall corners, or none
    LedContent content = LedContent::camera;
    float glow = 0.55f, scanline = 0.35f, pixelGrid = 0.2f, brightness = 1.1f, floorReflection = 0.25f;
    float occupancy = 0.7f;
    bool spill = true, reactToVoice = true;
    bool beatLights = true;
    float laser = 0.3f, smoke = 0.4f;
    bool strobe = false;
    float bpm = 96.0f;
    bool bpmFromMusic = true;
    DirectorMode directorMode = DirectorMode::still;
    bool parallax = true, followEvents = true;
    float maxZoom = 1.5f;
    int barsPerMove = 4;
    std::vector<StageShot> shots;   // empty: the orientation's default shots
    StageAction giftSmall = StageAction::cheer, giftMedium = StageAction::seat, giftLarge = StageAction::vip;
    WhenFull whenFull = WhenFull::rotate;
    bool showNames = true;
};

struct Scene
{
    juce::String id;       // folder name; empty until first saved
    juce::String name;
    SceneMode mode = SceneMode::standard;
    StageSettings stage;
    OutputSettings output;
    BackgroundSettings background;
    CameraLayer camera;
    std::vector<ForegroundItem> foreground;
    std::vector<AmbientEffect> ambient;
    SpectrumSettings spectrum;
    int hotkey = 0;        // 1..9; 0 none
    juce::var studioPreset, pkSet;   // "audio" members, kept as they are
    juce::var loadedJson;  // the whole object of the file as last read
};
}
