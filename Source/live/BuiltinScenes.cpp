#include "live/BuiltinScenes.h"
#include "core/Paths.h"
#include "video/ProceduralBackgrounds.h"
#include <map>
#include <mutex>

namespace zvlive::builtin
{
namespace
{
const char* const prefix = "builtin:";

// The moment of the painted loop the still picture shows: clouds, waves and lights are
// well under way there.
constexpr double paintedAt = 4.0;

std::mutex& paintLock()
{
    static std::mutex lock;
    return lock;
}

juce::String orientationName (zvcam::Orientation o) { return o == zvcam::Orientation::landscape ? "landscape" : "portrait"; }
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> list {
        { "rice-field", "Rice field", "builtin:countryside" },
        { "river-boat", "River at sunset", "builtin:countryside" },
        { "moon-village", "Moonlit village", "builtin:countryside" },
        { "lotus-pond", "Lotus pond", "builtin:countryside" },
        { "sea", "Blue sea", "builtin:sky" },
        { "sunset-hills", "Sunset hills", "builtin:sky" },
        { "starry-sky", "Starry sky", "builtin:sky" },
        { "city-night", "City at night", "builtin:city" },
        { "rain-window", "Rain on the porch", "builtin:city" },
        { "violet-glow", "Violet glow", "builtin:city" },
    };
    return list;
}

const std::vector<Group>& groups()
{
    static const std::vector<Group> list {
        { "builtin:countryside", "Countryside" },
        { "builtin:sky", "Sea and sky" },
        { "builtin:city", "City and glow" },
    };
    return list;
}

juce::String firstScene() { return juce::String (prefix) + "rice-field"; }
juce::String idOf (const Scene& scene) { return juce::String (prefix) + scene.painter; }
bool isBuiltin (const juce::String& assetId) { return assetId.startsWith (prefix); }

const Scene* find (const juce::String& assetId)
{
    if (! isBuiltin (assetId))
        return nullptr;
    const auto painter = assetId.substring ((int) std::strlen (prefix));
    for (const auto& scene : scenes())
        if (painter == scene.painter)
            return &scene;
    return nullptr;
}

juce::String nameOf (const Scene& scene) { return juce::translate (scene.name); }

juce::String groupName (const juce::String& groupId)
{
    for (const auto& group : groups())
        if (groupId == group.id)
            return juce::translate (group.name);
    return groupId;
}

juce::Image paint (const juce::String& assetId, int width, int height)
{
    const auto* scene = find (assetId);
    if (scene == nullptr || width <= 0 || height <= 0)
        return {};
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    videobg::draw (scene->painter, g, picture.getBounds().toFloat(), paintedAt);
    return picture;
}

juce::File pictureFile (const juce::File& cameraFolder, const juce::String& assetId, zvcam::Orientation orientation)
{
    const auto* scene = find (assetId);
    if (scene == nullptr || cameraFolder == juce::File())
        return {};
    const auto file = cameraFolder.getChildFile ("Builtin").getChildFile (juce::String (scene->painter) + "-" + orientationName (orientation) + ".png");
    const std::lock_guard<std::mutex> lock (paintLock());
    if (file.existsAsFile() && file.getSize() > 0)
        return file;
    const bool portrait = orientation == zvcam::Orientation::portrait;
    const auto picture = paint (assetId, portrait ? 1080 : 1920, portrait ? 1920 : 1080);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (! picture.isValid() || ! file.getParentDirectory().createDirectory() || ! png.writeImageToStream (picture, bytes)
        || ! paths::replaceFileAtomically (file, bytes.getData(), bytes.getDataSize()))
        return {};
    return file;
}

juce::Image thumbnail (const juce::String& assetId, int height)
{
    static std::map<juce::String, juce::Image> kept;
    const auto key = assetId + "@" + juce::String (height);
    if (const auto found = kept.find (key); found != kept.end())
        return found->second;
    auto picture = paint (assetId, juce::jmax (1, height * 9 / 16), height);
    if (picture.isValid())
        kept[key] = picture;
    return picture;
}
}
