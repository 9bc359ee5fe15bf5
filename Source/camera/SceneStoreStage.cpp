// The scene file's "stage", "ambient" and "spectrum" members. Each is written only when
// it says something or was in the file read, so a plain scene's file has none of them.
#include "camera/AmbientModel.h"
#include "camera/SceneFileParts.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <cmath>

namespace zvcam::scenefile
{
namespace
{
// These tables hold the file's spelling of enum values: writeEnum turns a value into its text, and
// readEnum turns the text back or falls back to the value passed last. The numbers must match the
// enums' own values. Renaming a text makes scenes that already hold the old one read as the
// fallback.
constexpr EnumName ledNames[] = { { 0, "camera" }, { 1, "composite" } };
constexpr EnumName directorNames[] = { { 0, "still" }, { 1, "manual" }, { 2, "beat" }, { 3, "auto" } };
constexpr EnumName actionNames[] = { { 0, "cheer" }, { 1, "seat" }, { 2, "vip" }, { 3, "confetti" } };
constexpr EnumName fullNames[] = { { 0, "rotate" }, { 1, "cheer" } };
// Shared by the ambient effects and the spectrum, so an edit here changes how both are stored.
constexpr EnumName depthNames[] = { { 0, "depth3d" }, { 1, "over" }, { 2, "background" } };
constexpr EnumName reactNames[] = { { 0, "none" }, { 1, "voice" }, { 2, "beat" } };
constexpr EnumName styleNames[] = { { 0, "bars" }, { 1, "wave" }, { 2, "ring" } };

void set (juce::DynamicObject& o, const char* key, const juce::var& value) { o.setProperty (key, value); }
// juce::var keeps real numbers as double. 0.55f is held as about 0.5500000119, which narrows back
// to the same float on reading.
juce::var real (float f) { return (double) f; }

bool has (const juce::DynamicObject& root, const char* key) { return root.hasProperty (key); }

// A two-element array as a point, each coordinate limited; nothing for anything else.
bool pointFrom (const juce::var& value, float low, float high, Point2& point)
{
    // getArray gives null for anything but an array, so it is tested before the size. A longer
    // array is refused as well, not cut to two.
    const auto* xy = value.getArray();
    if (xy == nullptr || xy->size() != 2)
        return false;
    // An element that is not a number counts as 0 before the limits apply: [2, "x"] with limits
    // -0.5 and 1.5 becomes (1.5, 0) and is still accepted as a point.
    point = { std::clamp (numberOr (xy->getReference (0), 0.0f), low, high),
              std::clamp (numberOr (xy->getReference (1), 0.0f), low, high) };
    return true;
}
}

//==============================================================================
void writeStage (juce::DynamicObject& root, const Scene& scene)
{
    // A scene in another mode gets no "stage" member of its own, but one that came with the file
    // is kept and brought up to date with the current settings.
    if (scene.mode != SceneMode::stage && ! has (root, "stage"))
        return;
    const auto& st = scene.stage;
    auto& stage = child (root, "stage");
    set (stage, "assetId", "stage." + st.asset);
    set (stage, "venue", st.venue);
    set (stage, "crowd", st.crowd);

    auto& led = child (stage, "led");
    // The corners keep their order, and readStage accepts only a list of exactly four.
    juce::Array<juce::var> corners;
    for (const auto& p : st.corners)
        corners.add (pair (p.x, p.y));
    set (led, "corners", corners);
    set (led, "content", writeEnum (st.content, ledNames));
    set (led, "glow", real (st.glow));
    set (led, "scanline", real (st.scanline));
    set (led, "pixelGrid", real (st.pixelGrid));
    set (led, "brightness", real (st.brightness));
    set (led, "floorReflection", real (st.floorReflection));

    auto& audience = child (stage, "audience");
    set (audience, "occupancy", real (st.occupancy));
    set (audience, "spill", st.spill);
    set (audience, "reactToVoice", st.reactToVoice);

    auto& effects = child (stage, "effects");
    set (effects, "beatLights", st.beatLights);
    set (effects, "laser", real (st.laser));
    set (effects, "smoke", real (st.smoke));
    set (effects, "strobe", st.strobe);
    set (effects, "bpm", real (st.bpm));
    set (effects, "bpmFromMusic", st.bpmFromMusic);

    auto& director = child (stage, "director");
    set (director, "mode", writeEnum (st.directorMode, directorNames));
    set (director, "parallax", st.parallax);
    set (director, "followEvents", st.followEvents);
    set (director, "maxZoom", real (st.maxZoom));
    set (director, "barsPerMove", st.barsPerMove);
    juce::Array<juce::var> shots;
    for (const auto& shot : st.shots)
    {
        // The var takes a counted reference to the new object before anything is set on it, so the
        // object has an owner throughout and lives on in the list once `ov` goes out of scope.
        auto* o = new juce::DynamicObject();
        juce::var ov (o);
        set (*o, "id", shot.id);
        set (*o, "zoom", real (shot.zoom));
        set (*o, "center", pair (shot.center.x, shot.center.y));
        set (*o, "roll", real (shot.roll));
        shots.add (ov);
    }
    // Replaces the list as a whole, even with an empty one, so shots deleted from the scene also
    // leave the file.
    set (director, "shots", shots);

    auto& events = child (stage, "events");
    set (events, "source", "manual");
    juce::Array<juce::var> rules;
    // All three rules are written each time, whatever their actions. The trigger texts are matched
    // again in readStage, so a new trigger needs an entry in both places.
    const std::pair<const char*, StageAction> triggers[] = {
        { "gift.small", st.giftSmall }, { "gift.medium", st.giftMedium }, { "gift.large", st.giftLarge } };
    for (const auto& [trigger, action] : triggers)
    {
        auto* o = new juce::DynamicObject();
        juce::var ov (o);
        set (*o, "trigger", trigger);
        set (*o, "action", writeEnum (action, actionNames));
        rules.add (ov);
    }
    set (events, "rules", rules);
    set (events, "whenFull", writeEnum (st.whenFull, fullNames));
    set (events, "showNames", st.showNames);
}

// Expects `st` to arrive with default settings: the enum members, the corners and the asset keep
// what `st` holds when the file gives nothing usable, and shots are appended to those already
// there. Numbers and flags take the defaults written out below instead.
void readStage (const juce::var& root, StageSettings& st)
{
    // Looking up a missing member of a juce::var gives a void var, not an error. The groups below
    // therefore need no test of their own: without "led", its numbers simply become their
    // defaults.
    const auto& stage = root["stage"];
    if (! jsontext::isObject (stage))
        return;
    // 6 is the length of "stage.", the prefix writeStage adds: "stage.hall" gives "hall". An id
    // without the prefix is ignored.
    if (const auto asset = text (stage, "assetId"); asset.startsWith ("stage."))
        st.asset = asset.substring (6);
    st.venue = text (stage, "venue");
    st.crowd = text (stage, "crowd");

    const auto& led = stage["led"];
    if (const auto* corners = arrayOf (led, "corners"); corners != nullptr && corners->size() == 4)
    {
        // The corners are collected aside and taken all or none. If one of the four entries is not
        // a two-element array, `found` ends with three points and the previous corners stay.
        std::vector<Point2> found;
        for (const auto& c : *corners)
            if (Point2 p; pointFrom (c, -0.5f, 1.5f, p))
                found.push_back (p);
        if (found.size() == 4)
            st.corners = std::move (found);
    }
    st.content = readEnum (led["content"], ledNames, st.content);
    st.glow = number (led, "glow", 0.55f, 0.0f, 1.0f);
    st.scanline = number (led, "scanline", 0.35f, 0.0f, 1.0f);
    st.pixelGrid = number (led, "pixelGrid", 0.2f, 0.0f, 1.0f);
    // The arguments after the name are the default, the lowest and the highest value: a missing
    // brightness becomes 1.1, and one of 3 is limited to 2.
    st.brightness = number (led, "brightness", 1.1f, 0.5f, 2.0f);
    st.floorReflection = number (led, "floorReflection", 0.25f, 0.0f, 1.0f);

    const auto& audience = stage["audience"];
    st.occupancy = number (audience, "occupancy", 0.7f, 0.0f, 1.0f);
    st.spill = flag (audience, "spill", true);
    st.reactToVoice = flag (audience, "reactToVoice", true);

    const auto& effects = stage["effects"];
    st.beatLights = flag (effects, "beatLights", true);
    st.laser = number (effects, "laser", 0.3f, 0.0f, 1.0f);
    st.smoke = number (effects, "smoke", 0.4f, 0.0f, 1.0f);
    st.strobe = flag (effects, "strobe", false);
    st.bpm = number (effects, "bpm", 96.0f, 40.0f, 220.0f);
    st.bpmFromMusic = flag (effects, "bpmFromMusic", true);

    const auto& director = stage["director"];
    st.directorMode = readEnum (director["mode"], directorNames, st.directorMode);
    st.parallax = flag (director, "parallax", true);
    st.followEvents = flag (director, "followEvents", true);
    st.maxZoom = number (director, "maxZoom", 1.5f, 1.0f, 1.5f);
    st.barsPerMove = integer (director, "barsPerMove", 4, 1, 16);
    if (const auto* shots = arrayOf (director, "shots"))
        for (const auto& e : *shots)
        {
            // Tested before an entry is looked at, so the list never grows past maxShots. Entries
            // skipped for want of an id do not count towards the limit.
            if ((int) st.shots.size() >= maxShots)
                break;
            StageShot shot;
            shot.id = text (e, "id");
            if (shot.id.isEmpty())
                continue;
            shot.zoom = number (e, "zoom", 1.0f, 1.0f, 1.5f);
            // pointFrom leaves its target untouched when it refuses a value, so the middle is set
            // here explicitly.
            if (! pointFrom (e["center"], 0.0f, 1.0f, shot.center))
                shot.center = { 0.5f, 0.5f };
            shot.roll = number (e, "roll", 0.0f, -10.0f, 10.0f);
            st.shots.push_back (std::move (shot));
        }

    const auto& events = stage["events"];
    if (const auto* rules = arrayOf (events, "rules"))
        for (const auto& rule : *rules)
        {
            const auto trigger = text (rule, "trigger");
            // Picks the setting that the trigger controls, or null for an unknown trigger, whose
            // rule is then ignored. When a trigger occurs twice the later rule wins, unless its
            // action cannot be read, in which case the earlier result stays.
            auto* field = trigger == "gift.small" ? &st.giftSmall
                        : trigger == "gift.medium" ? &st.giftMedium
                        : trigger == "gift.large" ? &st.giftLarge : nullptr;
            if (field != nullptr)
                *field = readEnum (rule["action"], actionNames, *field);
        }
    st.whenFull = readEnum (events["whenFull"], fullNames, st.whenFull);
    st.showNames = flag (events, "showNames", true);
}

//==============================================================================
void writeAmbient (juce::DynamicObject& root, const Scene& scene)
{
    if (scene.ambient.empty())
    {
        // The root starts from what was last read, so returning without this would leave the
        // deleted effects in the file and bring them back at the next load.
        if (has (root, "ambient"))
            set (root, "ambient", juce::Array<juce::var>());
        return;
    }
    juce::Array<juce::var> list;
    for (const auto& e : scene.ambient)
    {
        // Copies of a juce::var share one object, so the members are set on a deep copy to leave
        // `loadedJson` as it was read. An effect that was not loaded from a file starts from an
        // empty object.
        auto copy = deepCopy (e.loadedJson);
        juce::var ov = jsontext::isObject (copy) ? copy : juce::var (new juce::DynamicObject());
        auto& o = *ov.getDynamicObject();
        if (e.type == AmbientType::unknown)
        {
            // A type this version does not know: written back as it was read.
            set (o, "type", e.typeName);
            list.add (ov);
            continue;
        }
        set (o, "type", ambient::preset (e.type).id);
        set (o, "enabled", e.enabled);
        set (o, "depth", writeEnum (e.depth, depthNames));
        set (o, "density", real (e.density));
        set (o, "speed", real (e.speed));
        set (o, "size", real (e.size));
        set (o, "wind", real (e.wind));
        set (o, "opacity", real (e.opacity));
        // The text "auto" is not a colour, so rgbFrom refuses it in readAmbient and the effect
        // comes back with its automatic colour.
        set (o, "colour", e.autoColour ? juce::var ("auto") : rgbVar (e.colour));
        set (o, "react", writeEnum (e.react, reactNames));
        set (o, "reactAmount", real (e.reactAmount));
        set (o, "cameraClear", real (e.cameraClear));
        // Seeds go up to 4294967295, which a 32-bit int cannot hold, hence the 64-bit value.
        set (o, "seed", (juce::int64) e.seed);
        list.add (ov);
    }
    // The new list follows the order of scene.ambient and replaces the old one, so removed or
    // reordered effects are carried over.
    set (root, "ambient", list);
}

void readAmbient (const juce::var& root, std::vector<AmbientEffect>& effects)
{
    const auto* elements = arrayOf (root, "ambient");
    if (elements == nullptr)
        return;
    for (const auto& element : *elements)
    {
        if ((int) effects.size() >= maxEffects)
            break;
        if (! jsontext::isObject (element))
            continue;
        const auto typeName = text (element, "type");
        const auto type = ambient::typeFrom (typeName);
        // A known type starts from the effect made for it, whose values serve as the defaults
        // below, so a missing "density" takes that type's own density. An unknown type starts from
        // a plain AmbientEffect.
        AmbientEffect e = type == AmbientType::unknown ? AmbientEffect() : ambient::makeEffect (type, 1234);
        e.type = type;
        // For an unknown type, this name and the copy of the element are what writeAmbient puts
        // back into the file.
        e.typeName = typeName;
        e.loadedJson = deepCopy (element);

        e.enabled = flag (element, "enabled", true);
        e.depth = readEnum (element["depth"], depthNames, e.depth);
        e.density = number (element, "density", e.density, 0.0f, 1.0f);
        e.speed = number (element, "speed", e.speed, 0.0f, 2.0f);
        e.size = number (element, "size", e.size, 0.0f, 1.0f);
        e.wind = number (element, "wind", e.wind, -1.0f, 1.0f);
        e.opacity = number (element, "opacity", e.opacity, 0.0f, 1.0f);
        // Anything that is not a readable colour, including "auto" and a missing member, means
        // automatic.
        e.autoColour = ! rgbFrom (element["colour"], e.colour);
        e.react = readEnum (element["react"], reactNames, e.react);
        e.reactAmount = number (element, "reactAmount", e.reactAmount, 0.0f, 1.0f);
        e.cameraClear = number (element, "cameraClear", e.cameraClear, 0.0f, 1.0f);
        // Limited before the cast because converting a double outside the range of uint32_t is
        // undefined. -5 becomes 0 and 12.9 becomes 12; without a finite number the seed stays as
        // it was.
        if (const auto seed = jsontext::finiteNumber (element["seed"]))
            e.seed = (uint32_t) std::trunc (std::clamp (*seed, 0.0, 4294967295.0));
        effects.push_back (std::move (e));
    }
}

//==============================================================================
void writeSpectrum (juce::DynamicObject& root, const Scene& scene)
{
    const auto& sp = scene.spectrum;
    // A disabled spectrum is still written when it has a rectangle of its own or was in the file,
    // so its settings last while it is switched off.
    if (! sp.enabled && ! sp.customRect && ! has (root, "spectrum"))
        return;
    auto& o = child (root, "spectrum");
    set (o, "enabled", sp.enabled);
    set (o, "style", writeEnum (sp.style, styleNames));
    set (o, "mirror", sp.mirror);
    if (sp.customRect)
        set (o, "rect", juce::Array<juce::var> { real (sp.rect.getX()), real (sp.rect.getY()),
                                                 real (sp.rect.getWidth()), real (sp.rect.getHeight()) });
    else
        o.removeProperty ("rect");
    if (sp.lineSize.w > 0.0f && sp.lineSize.h > 0.0f)
        set (o, "lineSize", pair (sp.lineSize.w, sp.lineSize.h));
    else
        o.removeProperty ("lineSize");
    if (sp.ringWidth > 0.0f)
        set (o, "ringWidth", real (sp.ringWidth));
    else
        o.removeProperty ("ringWidth");
    set (o, "depth", writeEnum (sp.depth, depthNames));
    // The colour has three forms: "auto", an object with "from" and "to", or a single colour.
    // readSpectrum tells them apart by trying the single colour first.
    if (sp.autoColour)
        set (o, "colour", "auto");
    else if (sp.gradient)
    {
        auto* g = new juce::DynamicObject();
        juce::var gv (g);
        set (*g, "from", rgbVar (sp.from));
        set (*g, "to", rgbVar (sp.to));
        set (o, "colour", gv);
    }
    else
        set (o, "colour", rgbVar (sp.from));
    set (o, "opacity", real (sp.opacity));
    set (o, "glow", real (sp.glow));
    set (o, "bands", sp.bands);
}

void readSpectrum (const juce::var& root, SpectrumSettings& sp)
{
    const auto& o = root["spectrum"];
    if (! jsontext::isObject (o))
        return;
    sp.enabled = flag (o, "enabled", false);
    sp.style = readEnum (o["style"], styleNames, sp.style);
    sp.mirror = flag (o, "mirror", false);

    if (const auto* r = arrayOf (o, "rect"); r != nullptr && r->size() >= 4)
    {
        // The size is limited before the position because the position's upper limit depends on
        // it. [0.8, 0.5, 0.5, 0.2] has width 0.5, so x is pulled back from 0.8 to 0.5 and the
        // right edge ends at 1.
        const float w = std::clamp (numberOr (r->getReference (2), 0.0f), 0.1f, 1.0f);
        const float h = std::clamp (numberOr (r->getReference (3), 0.0f), 0.03f, 1.0f);
        const float x = std::clamp (numberOr (r->getReference (0), 0.0f), 0.0f, 1.0f - w);
        const float y = std::clamp (numberOr (r->getReference (1), 0.0f), 0.0f, 1.0f - h);
        sp.rect = { x, y, w, h };
        sp.customRect = true;
    }
    if (const auto* ls = arrayOf (o, "lineSize"); ls != nullptr && ls->size() >= 2)
    {
        const float w = numberOr (ls->getReference (0), 0.0f), h = numberOr (ls->getReference (1), 0.0f);
        // Both sides must be positive, or the size counts as not given. A positive side below its
        // minimum is raised: [0.05, 0.5] becomes 0.1 by 0.5.
        if (w > 0.0f && h > 0.0f)
            sp.lineSize = { std::clamp (w, 0.1f, 1.0f), std::clamp (h, 0.03f, 1.0f) };
    }
    if (const float ring = num (o, "ringWidth", 0.0f); ring > 0.0f)
        sp.ringWidth = std::clamp (ring, 0.1f, 1.0f);
    sp.depth = readEnum (o["depth"], depthNames, sp.depth);

    // Automatic is the starting point, and a complete colour or gradient replaces it. A gradient
    // with only one readable end therefore stays automatic.
    sp.autoColour = true;
    sp.gradient = false;
    const auto& colour = o["colour"];
    Colour32 single = 0, from = 0, to = 0;
    if (rgbFrom (colour, single))
    {
        sp.autoColour = false;
        sp.from = sp.to = single;
    }
    else if (jsontext::isObject (colour) && rgbFrom (colour["from"], from) && rgbFrom (colour["to"], to))
    {
        sp.autoColour = false;
        sp.gradient = true;
        sp.from = from;
        sp.to = to;
    }
    sp.opacity = number (o, "opacity", 0.9f, 0.0f, 1.0f);
    sp.glow = number (o, "glow", 0.4f, 0.0f, 1.0f);
    // Just two band counts result: 24 or less gives 24, and anything above, such as 25, gives 48.
    // Without a finite number the count stays as it was.
    if (const auto bands = jsontext::finiteNumber (o["bands"]))
        sp.bands = *bands <= 24.0 ? 24 : 48;
    sp.loadedJson = deepCopy (o);
}
}
