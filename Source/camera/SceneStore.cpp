/*
 * Converts a Scene to and from the JSON of its scene.json, and loads and saves scenes kept one to
 * a folder under "Scenes". fromVar checks and limits the members it reads and keeps a copy of the
 * whole object in loadedJson. toVar starts from that copy and overwrites the members it knows, so
 * unknown keys in the root and its nested objects survive a load and a save. loadAll passes
 * fromVar to loadFolders and sorts the result, while save reaches toVar through saveInFolder. A
 * key or stored name changed on the writing side must change on the reading side as well.
 */
#include "camera/SceneStore.h"
#include "camera/SceneFileParts.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <cstdlib>

namespace zvcam::scenestore
{
using namespace scenefile;

namespace
{
// The numbers are cast to and from the enumeration, so they must match its values. The texts are
// what files hold: renaming one makes files that store the old text fall back to the default in
// readCamera.
constexpr EnumName personModeNames[] = { { 0, "off" }, { 1, "ai" }, { 2, "aiDrawn" } };
constexpr EnumName personQualityNames[] = { { 0, "auto" }, { 1, "fast" }, { 2, "balanced" }, { 3, "accurate" } };

void set (juce::DynamicObject& o, const char* key, const juce::var& value) { o.setProperty (key, value); }
juce::var real (float f) { return (double) f; }

//==============================================================================
void writeCamera (juce::DynamicObject& root, const CameraLayer& c)
{
    // child returns the objects already present, so members of camera, transform, mask and the
    // others that are not set here stay as loaded.
    auto& camera = child (root, "camera");
    set (camera, "deviceUid", c.deviceUid);

    auto& transform = child (camera, "transform");
    set (transform, "x", real (c.x));
    set (transform, "y", real (c.y));
    set (transform, "scale", real (c.scale));
    set (transform, "rotate", real (c.rotate));
    set (transform, "mirror", c.mirror);

    auto& mask = child (camera, "mask");
    // The shape list is built anew and replaces the old array whole, so extra members inside a
    // loaded shape are not carried over.
    juce::Array<juce::var> shapes;
    for (const auto& shape : c.mask.shapes)
    {
        auto* s = new juce::DynamicObject();
        juce::var sv (s);
        set (*s, "op", shape.subtract ? "subtract" : "add");
        juce::Array<juce::var> points;
        for (const auto& p : shape.points)
            points.add (pair (p.x, p.y));
        // The var takes the array as it stands, so the points have to be complete before this
        // call.
        set (*s, "points", points);
        set (*s, "bezier", juce::var());
        shapes.add (sv);
    }
    set (mask, "shapes", shapes);
    set (mask, "feather", real (c.mask.feather));
    set (mask, "expand", real (c.mask.expand));
    set (mask, "invert", c.mask.invert);
    auto& person = child (mask, "person");
    set (person, "mode", writeEnum (c.mask.personMode, personModeNames));
    set (person, "quality", writeEnum (c.mask.personQuality, personQualityNames));

    auto& chroma = child (camera, "chroma");
    set (chroma, "enabled", c.chroma.enabled);
    set (chroma, "key", juce::Array<juce::var> { (int) c.chroma.keyColour.red, (int) c.chroma.keyColour.green,
                                                 (int) c.chroma.keyColour.blue });
    set (chroma, "similarity", real (c.chroma.similarity));
    set (chroma, "smoothness", real (c.chroma.smoothness));
    set (chroma, "spill", real (c.chroma.spill));

    auto& color = child (camera, "color");
    set (color, "auto", c.color.automatic);
    set (color, "exposure", real (c.color.exposure));
    set (color, "temperature", real (c.color.temperature));
    set (color, "saturation", real (c.color.saturation));
    set (color, "contrast", real (c.color.contrast));

    set (camera, "reference", c.reference);
    set (camera, "setup", c.setup);
}

// Appends the usable shapes in file order. The limit counts kept shapes, not elements: 300
// elements of which 50 have too few points give 250 shapes.
void readShapes (const juce::var& mask, std::vector<MaskShape>& shapes)
{
    const auto* elements = arrayOf (mask, "shapes");
    if (elements == nullptr)
        return;
    for (const auto& element : *elements)
    {
        if ((int) shapes.size() >= maxShapes)
            break;
        MaskShape shape;
        // Any other text, or none, makes the shape an adding one.
        shape.subtract = text (element, "op") == "subtract";
        if (const auto* points = arrayOf (element, "points"))
            for (const auto& p : *points)
            {
                if ((int) shape.points.size() >= maxPointsPerShape)
                    break;
                // An element that is not a pair is dropped, but a pair with a bad number is kept
                // with 0 in its place: ["a", 5] gives (0, 5).
                if (const auto* xy = p.getArray(); xy != nullptr && xy->size() == 2)
                    shape.points.push_back ({ numberOr (xy->getReference (0), 0.0f), numberOr (xy->getReference (1), 0.0f) });
            }
        // Fewer than three points enclose no area. The count is taken after bad points were
        // dropped, so four elements with two bad ones lose the whole shape.
        if (shape.points.size() >= 3)
            shapes.push_back (std::move (shape));
    }
}

// Fills the layer from the "camera" member. Without that member each lookup below is void, and the
// layer gets the defaults given here. The shapes are appended, so the layer should come in with an
// empty list, as it does from fromVar.
void readCamera (const juce::var& root, CameraLayer& c)
{
    const auto& camera = root["camera"];
    c.deviceUid = text (camera, "deviceUid");

    const auto& transform = camera["transform"];
    // Position and rotation are taken without limits, unlike scale: a scale of 20 becomes 8, while
    // an x of 20 stays 20.
    c.x = num (transform, "x", 0.0f);
    c.y = num (transform, "y", 0.0f);
    c.scale = number (transform, "scale", 1.0f, 0.1f, 8.0f);
    c.rotate = num (transform, "rotate", 0.0f);
    c.mirror = flag (transform, "mirror", false);

    const auto& mask = camera["mask"];
    readShapes (mask, c.mask.shapes);
    c.mask.feather = number (mask, "feather", 8.0f, 0.0f, 200.0f);
    c.mask.expand = number (mask, "expand", 0.0f, -100.0f, 100.0f);
    c.mask.invert = flag (mask, "invert", false);
    const auto& person = mask["person"];
    c.mask.personMode = readEnum (person["mode"], personModeNames, PersonMode::off);
    c.mask.personQuality = readEnum (person["quality"], personQualityNames, PersonQuality::automatic);

    const auto& chroma = camera["chroma"];
    c.chroma.enabled = flag (chroma, "enabled", false);
    // rgbFrom would also take a longer array, so the exact length is tested here. When the test
    // fails, the key colour the layer came with remains.
    if (const auto* key = arrayOf (chroma, "key"); key != nullptr && key->size() == 3)
    {
        Colour32 rgb = 0;
        rgbFrom (chroma["key"], rgb);
        // Each cast keeps the low eight bits, which drops the alpha: [0, 255, 0] is read as
        // 0xFF00FF00 and gives 0, 255, 0.
        c.chroma.keyColour = { (uint8_t) (rgb >> 16), (uint8_t) (rgb >> 8), (uint8_t) rgb };
    }
    c.chroma.similarity = number (chroma, "similarity", 0.12f, 0.0f, 1.0f);
    c.chroma.smoothness = number (chroma, "smoothness", 0.08f, 0.0f, 1.0f);
    c.chroma.spill = number (chroma, "spill", 0.6f, 0.0f, 1.0f);

    const auto& color = camera["color"];
    // Automatic colour is on unless the file says otherwise, so a file without this member gets
    // it.
    c.color.automatic = flag (color, "auto", true);
    c.color.exposure = number (color, "exposure", 0.0f, -1.0f, 1.0f);
    c.color.temperature = number (color, "temperature", 0.0f, -1.0f, 1.0f);
    c.color.saturation = number (color, "saturation", 0.0f, -1.0f, 1.0f);
    c.color.contrast = number (color, "contrast", 0.0f, -1.0f, 1.0f);

    c.reference = text (camera, "reference");
    c.setup = text (camera, "setup");
}

void readForeground (const juce::var& root, std::vector<ForegroundItem>& items)
{
    const auto* elements = arrayOf (root, "foreground");
    if (elements == nullptr)
        return;
    for (const auto& e : *elements)
    {
        if ((int) items.size() >= maxForeground)
            break;
        ForegroundItem item;
        item.assetId = text (e, "assetId");
        // An item without an asset id is passed over and does not use up a place under
        // maxForeground.
        if (item.assetId.isEmpty())
            continue;
        item.x = num (e, "x", 0.5f);
        item.y = num (e, "y", 0.9f);
        item.scale = number (e, "scale", 0.3f, 0.01f, 2.0f);
        item.rotate = num (e, "rotate", 0.0f);
        item.sway = number (e, "sway", 0.0f, 0.0f, 1.0f);
        item.visible = flag (e, "visible", true);
        item.behind = flag (e, "behind", false);
        items.push_back (std::move (item));
    }
}

bool lessForList (const Scene& a, const Scene& b)
{
    // Hotkey 0, which is also what a missing member reads as, is ranked as 10 and so comes after 1
    // to 9. Equal hotkeys fall through to the name.
    const int ka = a.hotkey == 0 ? 10 : a.hotkey;
    const int kb = b.hotkey == 0 ? 10 : b.hotkey;
    if (ka != kb)
        return ka < kb;
    // Natural order puts "Scene 2" before "Scene 10", and false makes it ignore case.
    return a.name.compareNatural (b.name, false) < 0;
}
}

//==============================================================================
juce::File cameraFolder()
{
    // The variable counts only when it starts with "/" or "~". A relative or empty value falls
    // through to the default folder at the end.
    if (const char* env = std::getenv ("ZORVA_CAMERA_DATA"))
    {
        const auto value = juce::String::fromUTF8 (env);
        if (value.startsWithChar ('/'))
            return juce::File (value);
        if (value.startsWithChar ('~'))
        {
            // The slashes must go because getChildFile takes a text starting with "/" as a full
            // path and would leave the home folder. "~/data" and "~data" both give "data" below
            // the home folder; "~" alone gives the home folder itself.
            const auto rest = value.substring (1).trimCharactersAtStart ("/");
            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            return rest.isEmpty() ? home : home.getChildFile (rest);
        }
    }
    return paths::dataFolder().getChildFile ("Camera");
}

juce::var toVar (const Scene& scene)
{
    // The later calls change nested objects in place, so without a deep copy writing a const scene
    // would alter its loadedJson.
    auto copy = deepCopy (scene.loadedJson);
    // A scene that was not loaded from an object starts with an empty one.
    juce::var rootVar = jsontext::isObject (copy) ? copy : juce::var (new juce::DynamicObject());
    auto& root = *rootVar.getDynamicObject();

    const bool stage = scene.mode == SceneMode::stage;
    // Only stage scenes are marked version 2. fromVar accepts both numbers and takes the mode from
    // "mode", not from the version.
    set (root, "version", stage ? 2 : 1);
    set (root, "mode", stage ? "stage" : "standard");
    writeStage (root, scene);
    set (root, "id", scene.id);
    set (root, "name", scene.name);

    auto& output = child (root, "output");
    // Only the orientation is kept in a Scene, not the size: a file with 1280 by 720 loads as
    // landscape and is saved as 1920 by 1080.
    const bool landscape = scene.output.orientation == Orientation::landscape;
    set (output, "width", landscape ? 1920 : 1080);
    set (output, "height", landscape ? 1080 : 1920);
    set (output, "fps", scene.output.fps);

    auto& background = child (root, "background");
    const auto& b = scene.background;
    set (background, "assetId", b.assetId);
    set (background, "speed", real (b.speed));
    set (background, "zoom", real (b.zoom));
    set (background, "offset", pair (b.offset.x, b.offset.y));
    set (background, "blur", real (b.blur));
    set (background, "dim", real (b.dim));

    writeCamera (root, scene.camera);

    juce::Array<juce::var> items;
    for (const auto& f : scene.foreground)
    {
        auto* o = new juce::DynamicObject();
        juce::var ov (o);
        set (*o, "assetId", f.assetId);
        set (*o, "x", real (f.x));
        set (*o, "y", real (f.y));
        set (*o, "scale", real (f.scale));
        set (*o, "rotate", real (f.rotate));
        set (*o, "sway", real (f.sway));
        set (*o, "visible", f.visible);
        set (*o, "behind", f.behind);
        items.add (ov);
    }
    // As with the mask shapes, the array is replaced whole, and an empty list clears the items of
    // the loaded copy.
    set (root, "foreground", items);

    writeAmbient (root, scene);
    writeSpectrum (root, scene);

    auto& audio = child (root, "audio");
    // These two are not deep-copied here, so objects inside them are shared with the scene; treat
    // the returned value as read-only.
    set (audio, "studioPreset", scene.studioPreset);
    set (audio, "pkSet", scene.pkSet);
    set (root, "hotkey", scene.hotkey);
    return rootVar;
}

juce::Result fromVar (const juce::var& value, Scene& scene)
{
    if (! jsontext::isObject (value))
        return juce::Result::fail ("scene is not a JSON object");
    // The full int range keeps a huge version from being hidden by a narrow limit: 1e12 becomes
    // the largest int and is refused below. A missing version counts as 1, and 2.9 is cut to 2.
    const int version = integer (value, "version", 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (version >= 3)
        return juce::Result::fail ("scene version " + juce::String (version) + " is newer than this Zorva Studio");

    // Everything is read into a local scene that replaces the caller's only at the end, so a
    // refused value leaves the caller's scene as it was.
    Scene s;
    // The copy is separate from the value passed in, so later changes to either do not reach the
    // other.
    s.loadedJson = deepCopy (value);
    s.id = text (value, "id");
    s.name = text (value, "name");
    s.hotkey = integer (value, "hotkey", 0, 0, 9);
    s.mode = text (value, "mode") == "stage" ? SceneMode::stage : SceneMode::standard;
    readStage (value, s.stage);

    const auto& output = value["output"];
    const float width = num (output, "width", 1080.0f), height = num (output, "height", 1920.0f);
    // Only the comparison matters, and equal sides count as portrait.
    s.output.orientation = width > height ? Orientation::landscape : Orientation::portrait;
    s.output.fps = integer (output, "fps", 30, 15, 60);

    const auto& background = value["background"];
    s.background.assetId = text (background, "assetId");
    s.background.speed = number (background, "speed", 1.0f, 0.0f, 4.0f);
    s.background.zoom = number (background, "zoom", 1.0f, 1.0f, 4.0f);
    // An offset that is not exactly two elements leaves the default of a new Scene.
    if (const auto* offset = arrayOf (background, "offset"); offset != nullptr && offset->size() == 2)
        s.background.offset = { numberOr (offset->getReference (0), 0.0f), numberOr (offset->getReference (1), 0.0f) };
    s.background.blur = number (background, "blur", 0.0f, 0.0f, 1.0f);
    s.background.dim = number (background, "dim", 0.0f, 0.0f, 1.0f);

    readCamera (value, s.camera);
    readForeground (value, s.foreground);
    readAmbient (value, s.ambient);
    readSpectrum (value, s.spectrum);

    const auto& audio = value["audio"];
    s.studioPreset = deepCopy (audio["studioPreset"]);
    s.pkSet = deepCopy (audio["pkSet"]);

    scene = std::move (s);
    return juce::Result::ok();
}

// Writes to exactly the file given. Unlike save, it neither makes nor checks an id, so an empty id
// is written as it is.
juce::Result write (const juce::File& file, const Scene& scene)
{
    return writeFile (file, toVar (scene));
}

std::vector<Scene> loadAll (const juce::File& folder, juce::Array<juce::File>* skipped)
{
    // The reason text from fromVar is dropped here; the caller learns of a failure only through
    // skipped. An unreadable file arrives as a void value, which fromVar refuses, so its folder is
    // listed there too.
    auto scenes = loadFolders<Scene> (folder.getChildFile ("Scenes"), "scene.json",
                                      [] (const juce::var& object, Scene& scene) { return fromVar (object, scene).wasOk(); },
                                      skipped);
    // Sorting has to wait until loadFolders is done, because ids are matched to folders by
    // position in folder order.
    std::sort (scenes.begin(), scenes.end(), lessForList);
    return scenes;
}

// Takes the scene by non-const reference because an empty id is filled in and stays, even if
// writing fails, so a second try goes to the same folder. loadedJson is not refreshed; the next
// save starts from the same loaded copy again.
juce::Result save (Scene& scene, const juce::File& folder)
{
    return saveInFolder (scene.id, folder.getChildFile ("Scenes"), "scene.json", "scene id has path characters",
                         [&scene] { return toVar (scene); });
}
}
