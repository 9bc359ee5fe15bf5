// Fuzz target: the scene and camera-setup file readers, fed the bytes a shared file
// holds. A scene the reader accepts has every value finite and inside its range, and
// its written text reads back to the same text; its drawn mask rasterises and its
// layout is finite. With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs (the
// tests' files, the examples of the file format, hard cases) there and exits.
#include "FuzzSupport.h"
#include "camera/CameraSetups.h"
#include "camera/CompositeLayout.h"
#include "camera/DrawnMask.h"
#include "camera/SceneFileParts.h"
#include "camera/SceneStore.h"
#include "camera/SceneFixtures.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

using namespace zvcam;

namespace
{
using fuzzsupport::require;

// Both bounds are inclusive, and NaN or an infinity fails whatever the bounds are.
bool within (float v, float low, float high) { return std::isfinite (v) && v >= low && v <= high; }
bool finite (float v) { return std::isfinite (v); }

// Walks arrays and objects to any depth and stops at the first NaN or infinity. Empty containers
// pass, and so do strings, booleans and integers, which cannot hold either value.
bool allFinite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite ((double) v);
    if (const auto* array = v.getArray())
    {
        for (const auto& e : *array)
            if (! allFinite (e))
                return false;
        return true;
    }
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (! allFinite (p.value))
                return false;
    return true;
}

// Serves a scene's camera mask and a camera setup's mask, so both readers are held to the same
// bounds.
void checkMask (const MaskSettings& m)
{
    require (within (m.feather, 0, 200) && within (m.expand, -100, 100));
    require (m.shapes.size() <= (size_t) scenefile::maxShapes);
    for (const auto& shape : m.shapes)
    {
        // Fewer than three points enclose no area, so the two-point shape in limits.json must not
        // come through. Coordinates need only be finite: 1e30 passes here, and the rasteriser has
        // to cope with it.
        require (shape.points.size() >= 3 && shape.points.size() <= (size_t) scenefile::maxPointsPerShape);
        for (const auto& p : shape.points)
            require (finite (p.x) && finite (p.y));
    }
}

void checkChroma (const ChromaSettings& c)
{
    require (within (c.similarity, 0, 1) && within (c.smoothness, 0, 1) && within (c.spill, 0, 1));
}

// Runs on the scene first read and again on the one read back from its written text. It judges
// only the result: whether the reader clamps, drops or replaces a bad value makes no difference
// here.
void checkScene (const Scene& s)
{
    require (s.output.fps >= 15 && s.output.fps <= 60 && s.hotkey >= 0 && s.hotkey <= 9);
    const auto& b = s.background;
    require (within (b.speed, 0, 4) && within (b.zoom, 1, 4) && within (b.blur, 0, 1) && within (b.dim, 0, 1)
             && finite (b.offset.x) && finite (b.offset.y));
    const auto& c = s.camera;
    // Position and rotation need only be finite, but the scale has a floor of 0.1, so the scale of
    // 0 in limits.json may not survive reading.
    require (finite (c.x) && finite (c.y) && within (c.scale, 0.1f, 8) && finite (c.rotate));
    checkMask (c.mask);
    checkChroma (c.chroma);
    for (float v : { c.color.exposure, c.color.temperature, c.color.saturation, c.color.contrast })
        require (within (v, -1, 1));
    require (s.foreground.size() <= (size_t) scenefile::maxForeground);
    for (const auto& f : s.foreground)
        require (f.assetId.isNotEmpty() && finite (f.x) && finite (f.y) && within (f.scale, 0.01f, 2) && finite (f.rotate)
                 && within (f.sway, 0, 1));
    require (s.ambient.size() <= (size_t) scenefile::maxEffects);
    for (const auto& e : s.ambient)
        require (within (e.density, 0, 1) && within (e.speed, 0, 2) && within (e.size, 0, 1) && within (e.wind, -1, 1)
                 && within (e.opacity, 0, 1) && within (e.reactAmount, 0, 1) && within (e.cameraClear, 0, 1));
    const auto& sp = s.spectrum;
    // Position and size can each be in range while the rectangle still runs off the frame: x 0.9
    // with width 0.5 ends at 1.4. The edge tests catch that, and 1.0001 leaves room for float
    // rounding in the sum.
    require (within (sp.rect.getWidth(), 0.1f, 1) && within (sp.rect.getHeight(), 0.03f, 1)
             && within (sp.rect.getX(), 0, 1) && within (sp.rect.getY(), 0, 1)
             && sp.rect.getRight() <= 1.0001f && sp.rect.getBottom() <= 1.0001f);
    // A width of exactly 0 is accepted without looking at the height. With any other width both
    // sides count, so 0.5 by 0 fails.
    require (sp.lineSize.w == 0 || (within (sp.lineSize.w, 0.1f, 1) && within (sp.lineSize.h, 0.03f, 1)));
    require (sp.ringWidth == 0 || within (sp.ringWidth, 0.1f, 1));
    require ((sp.bands == 24 || sp.bands == 48) && within (sp.opacity, 0, 1) && within (sp.glow, 0, 1));
    const auto& st = s.stage;
    // Corners come as a full set of four or not at all. Each may lie up to half a frame outside,
    // so the -1 and 2 in stage.json are too far.
    require (st.corners.empty() || st.corners.size() == 4);
    for (const auto& p : st.corners)
        require (within (p.x, -0.5f, 1.5f) && within (p.y, -0.5f, 1.5f));
    for (float v : { st.glow, st.scanline, st.pixelGrid, st.floorReflection, st.occupancy, st.laser, st.smoke })
        require (within (v, 0, 1));
    require (within (st.brightness, 0.5f, 2) && within (st.bpm, 40, 220) && within (st.maxZoom, 1, 1.5f));
    require (st.barsPerMove >= 1 && st.barsPerMove <= 16 && st.shots.size() <= (size_t) scenefile::maxShots);
    for (const auto& shot : st.shots)
        require (shot.id.isNotEmpty() && within (shot.zoom, 1, 1.5f) && within (shot.center.x, 0, 1) && within (shot.center.y, 0, 1)
                 && within (shot.roll, -10, 10));
}

using fuzzsupport::writeSeed;

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    writeSeed (folder, "busy.json", camerafixtures::busySceneText());
    writeSeed (folder, "triangle.json", camerafixtures::triangleSceneText());
    writeSeed (folder, "setup.json", camerafixtures::setupText());
    // Made by the program's own writer from a default scene, so this seed follows the format when
    // the writer changes.
    writeSeed (folder, "default.json", jsontext::write (scenestore::toVar (Scene()), jsontext::Layout::multiLine));
    // Mixes wrong types with values out of range: a fractional rate, a negative hotkey, a bare 5
    // among the points, a word for a boolean and a foreground entry without an asset.
    writeSeed (folder, "limits.json",
               R"({"version": 3.5, "output": {"fps": 29.97, "width": 1080, "height": 1080}, "hotkey": -3,
                   "camera": {"transform": {"mirror": 1.0, "scale": 0}, "chroma": {"key": [300, -5, 12.9]},
                   "mask": {"shapes": [{"op": "subtract", "points": [[0, 0], [1, 0], 5, [0.5, 1]]}, {"points": [[0, 0], [1, 1]]}]}},
                   "foreground": [{"assetId": "a", "visible": "yes"}, {"x": 1}]})");
    writeSeed (folder, "stage.json",
               R"({"version": 2, "mode": "stage", "stage": {"assetId": "stage.tea", "led": {"corners": [[-1, 0], [2, 0.5], [1, 1], [0, 1]]},
                   "director": {"barsPerMove": 40, "maxZoom": 0.5, "shots": [{"center": [2, -1]}, {"id": "a", "center": [0.3]}]},
                   "events": {"rules": [{"trigger": "gift.small", "action": "seat"}, {"trigger": "gift.small", "action": "confetti"}]}}})");
    // The seed 5000000000 is above the largest 32-bit unsigned value, 4294967295, and -5 is below
    // zero, so both ends of an integer conversion are tried.
    writeSeed (folder, "ambient.json",
               R"({"ambient": [{"type": "aurora", "own": 1}, {"type": "fireflies", "seed": -5}, {"type": "snow", "seed": 5000000000,
                   "colour": [1, 2]}], "spectrum": {"rect": [0.9, 0.2, 0.5, 0.01], "lineSize": [0.5, 0], "ringWidth": 0.05,
                   "bands": 12, "colour": {"from": [255, 0, 0], "to": [0, 0, 255]}}})");
    // Each size overflows something different: 1e999 a double, 1e300 a float, and 1e30 fits a
    // float but no 64-bit integer.
    writeSeed (folder, "numbers.json",
               R"({"version": 1e999, "output": {"fps": 1e30}, "hotkey": -1e30, "camera": {"transform": {"scale": 1e300, "x": -1e999},
                   "mask": {"shapes": [{"points": [[0, 0], [1e30, 0], [0, 1e30]]}], "expand": -1e30}}, "ambient": [{"type": "rain", "seed": 1e30}]})");
    writeSeed (folder, "ids.json", R"({"id": "..", "name": "x", "reference": "../../etc/passwd", "camera": {"mask": {}}})");
    fuzzsupport::writeDeepSeeds (folder, "{\"version\":2");
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    return 0;
}

// The bytes are parsed once and the result is offered to both readers in turn. A refusal is a
// normal outcome; only an accepted result has to meet the checks.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parsed = scenefile::parseBytes (data, size);

    Scene scene;
    if (scenestore::fromVar (parsed, scene).wasOk())
    {
        checkScene (scene);
        // What the writer sets is finite (members it does not know are kept as they
        // were read, where JUCE's reader may have made 1e999 an infinity).
        require (allFinite (scenestore::toVar (camerafixtures::withoutReadCopies (scene))));

        // The comparison starts from the text written for the accepted scene, not from the input,
        // whose spacing and out-of-range values may differ. From there, reading and writing must
        // change nothing.
        const auto text = jsontext::write (scenestore::toVar (scene), jsontext::Layout::multiLine);
        Scene again;
        // The length is in UTF-8 bytes, not characters: a letter such as ê is one character but
        // two bytes, and a character count would cut the text short.
        require (scenestore::fromVar (scenefile::parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()), again).wasOk());
        checkScene (again);
        require (jsontext::write (scenestore::toVar (again), jsontext::Layout::multiLine) == text);

        // The key must begin with the raster size, so the same mask at another size gets another
        // key.
        const auto key = maskKey (scene.camera.mask, 96, 54);
        require (key.startsWith ("96x54|"));
        const auto image = rasteriseMask (scene.camera.mask, 96, 54);
        require (image.width == 96 && image.height == 54 && image.pixels.size() == (size_t) (96 * 54));
        // An ordinary aspect, then zero, which would break a plain division, then 1e30, which fits
        // a float but overflows when squared.
        for (float aspect : { 16.0f / 9.0f, 0.0f, 1.0e30f })
        {
            const auto layout = placement::compositeLayout (scene, aspect, { 8.0f, 8.0f, 1000.0f, 600.0f });
            require (finite (layout.frame.getX()) && finite (layout.frame.getY()) && finite (layout.frame.getWidth())
                     && finite (layout.frame.getHeight()));
            // The point is transformed in place, so it is set anew for each aspect. Being off the
            // origin, it brings the scale and rotation terms into the result; (0, 0) would show
            // only the translation.
            float x = 1.0f, y = 1.0f;
            layout.camera.transformPoint (x, y);
            require (finite (x) && finite (y));
        }
    }

    // Tried whether or not the bytes were accepted as a scene.
    setups::CameraSetup setup;
    if (setups::fromVar (parsed, setup).wasOk())
    {
        checkMask (setup.mask);
        checkChroma (setup.chroma);
        // A path such as the one in ids.json must not come out of an accepted setup.
        require (setup.reference.isEmpty() || paths::isPlainName (setup.reference));
        const auto text = jsontext::write (setups::toVar (setup), jsontext::Layout::multiLine);
        setups::CameraSetup again;
        require (setups::fromVar (scenefile::parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()), again).wasOk());
        require (jsontext::write (setups::toVar (again), jsontext::Layout::multiLine) == text);
        // The scene built here is a default one apart from the setup's mask and chroma, so the
        // comparison must hold on those two alone, whatever the setup's reference is.
        require (setups::sameContent (again, [&] { Scene s; s.camera.mask = again.mask; s.camera.chroma = again.chroma; return s; }()));
    }
    return 0;
}
