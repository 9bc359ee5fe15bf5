#pragma once
// The music video's moving backgrounds, painted from code: a table of 17 scenes and the
// one painter that draws a scene by its identifier. Every picture is a pure function of
// (identifier, area, time): all randomness comes from fixed seeds, so any frame can be
// painted alone, in any order, on any thread, and comes out the same.
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <utility>
#include <vector>

namespace videobg
{
namespace pixels
{
struct Runs;
struct Target;
}

// One row of the scene table.
struct Scene
{
    const char* id;      // stored in "video.json" and passed to draw
    const char* name;    // shown on the scene's tile (Vietnamese, as stored)
    const char* group;   // category
    bool animated;       // may be painted live on every frame
    juce::Colour accent; // the spectrum's colour when the project's is automatic
};

// The 17 scenes in the order of the tiles.
const std::vector<Scene>& scenes();
// The row with exactly this identifier (byte for byte), or null.
const Scene* findScene (const juce::String& id);

// Paints the scene so that it covers the area at time t (seconds), then darkens the
// edges. An identifier that names no scene gets a plain dark gradient. The graphics
// state is left as it was. An area without a positive, finite size, or a time that is
// not finite, paints nothing.
void draw (const juce::String& id, juce::Graphics& g, juce::Rectangle<float> area, double t);

// A scene prepared for one picture size: its layers that do not move are painted once,
// here, so a picture costs only what moves. A picture is what draw paints over the whole
// picture followed by a black veil of alpha `veil` (the video's darkening), to within the
// rounding of layers blended in eight bits. Read-only once prepared: copies share the
// layers, and any number of threads may draw at once.
class PreparedScene
{
public:
    // An identifier that names no scene prepares the plain dark gradient; a size that is
    // not positive prepares nothing, and draw then paints nothing.
    void prepare (const juce::String& id, int width, int height, float veil);
    // The picture at time t (seconds), its top left corner at the origin.
    void draw (juce::Graphics& g, double t) const;
    // The same into an ARGB picture of the prepared size (anything else: as the graphics
    // above), its large gradients filled and its layers laid straight into the pixels:
    // the way the video paints, within a level or two of the above.
    void draw (juce::Image& picture, double t) const;
    // True when the picture covers every pixel opaquely by itself.
    bool opaque() const { return base.image.isValid() || (covers && width > 0 && height > 0); }

private:
    // A prepared layer, the rows [first, last) that hold anything, and the runs of each
    // row that do (shared by the copies).
    struct Layer
    {
        juce::Image image;
        int first = 0, last = 0;
        std::shared_ptr<const pixels::Runs> runs;
    };
    enum class Kind
    {
        plain,
        road,
        rice,
        layered
    };
    void paint (juce::Graphics& g, const juce::Image::BitmapData* pixels, double t) const;

    juce::String id;
    int width = 0, height = 0;
    Kind kind = Kind::plain;
    bool night = false, covers = false;
    Layer base, still, top;   // images null where the scene has no such layer
    // A scene in steps: its still steps between the first and the last, by step.
    std::vector<std::pair<int, Layer>> middle;
};

// Darkens the edges of the area: nothing inside 55 % of the half-diagonal, black of
// alpha `amount` at the corners.
void vignette (juce::Graphics& g, juce::Rectangle<float> area, float amount);

// The same over the whole of an ARGB picture, laid straight into its pixels (any other
// picture is drawn on through juce::Graphics).
void vignette (juce::Image& picture, float amount);

// Fills the path through `transform` with the graphics' current fill, pixel for pixel as
// g.fillPath does, where g draws untransformed onto an image (a picture's own context):
// JUCE makes the edge table of a shape as large as the clip, every row of the picture for
// a dot of a few pixels, so the clip is narrowed to the shape's bounds first. Given the
// pixels g draws onto (`onto`), a plain colour under a rectangular clip is filled straight
// into them by pixels::fillPath, the same pixels again.
void fillWithin (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform = {},
                 const pixels::Target* onto = nullptr);

// Blurs an image in place (three box passes each way, in integers); nothing for a
// radius below 0.5 or a null image.
void blur (juce::Image& image, float radius);

// The seeded random source of every painter: JUCE's Random with the seed (a 48-bit
// linear congruential sequence), one draw being its next float in [0, 1).
class SceneRng
{
public:
    explicit SceneRng (juce::int64 seed) : random (seed) {}
    float operator()() { return random.nextFloat(); }
    // An integer below `limit`: the next 32-bit value times limit, shifted right by 32.
    int below (int limit) { return random.nextInt (limit); }

private:
    juce::Random random;
};
}
