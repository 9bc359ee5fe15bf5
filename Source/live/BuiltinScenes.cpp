/*
 * Resolves a built-in asset id to its painter and delivers that scene as an image in memory or as
 * a PNG in the camera folder. fileFor only builds a path; prepare takes the path apart again to
 * learn what to paint, so the two must agree on the naming, and pictureFile runs one after the
 * other. One lock in prepare spans the check, the painting and the write, and so also guards the
 * map of files already read. Thumbnails go through paint alone and have their own map, outside
 * that lock.
 */
#include "live/BuiltinScenes.h"
#include "core/Paths.h"
#include "core/PictureFile.h"
#include "video/ProceduralBackgrounds.h"
#include <map>
#include <mutex>
#include <sys/stat.h>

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

// The files this process has read whole, with what the system said of them then (which
// file, its size and the nanosecond it was last written): a file still as it was is not
// read again each time a scene names it.
struct Checked
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator== (const Checked&) const = default;
};

bool describe (const juce::File& file, Checked& out)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes while a folder does not.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020. Two writes within
    // the same second can therefore still differ.
    out = { info.st_dev, info.st_ino, info.st_size, (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
    return true;
}

// Has no lock of its own: callers hold paintLock(), as prepare does.
std::map<juce::String, Checked>& checkedFiles()
{
    static std::map<juce::String, Checked> files;
    return files;
}

void remember (const juce::File& file)
{
    // If the file cannot be described, nothing is recorded, and the next check has to read it.
    if (Checked now; describe (file, now))
        checkedFiles()[file.getFullPathName()] = now;
}

// True when the file is the picture it should be: read whole once (a cut copy, a bad
// disk block or a stray edit gives no picture) at the size it is painted at.
bool readsWhole (const juce::File& file, int width, int height)
{
    // Described before it is read: if the file changes during the read, the stored description is
    // the older one, so the next call sees a difference and reads again.
    Checked now;
    if (! describe (file, now) || now.size <= 0)
        return false;
    auto& checked = checkedFiles();
    const auto key = file.getFullPathName();
    if (const auto found = checked.find (key); found != checked.end() && found->second == now)
        return true;
    const auto picture = picturefile::loadPicture (file);
    if (! picture.isValid() || picture.getWidth() != width || picture.getHeight() != height)
        return false;
    checked[key] = now;
    return true;
}

juce::String orientationName (zvcam::Orientation o) { return o == zvcam::Orientation::landscape ? "landscape" : "portrait"; }
}

const std::vector<Scene>& scenes()
{
    // Built once and never changed, so the pointers that find returns stay valid while the program
    // runs.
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
    // Cuts the 8 characters of the prefix: "builtin:sea" gives "sea". A group id such as
    // "builtin:sky" passes isBuiltin too, but matches no painter and ends as null.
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
    // An unknown group is shown by its id rather than as an empty name.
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

juce::File fileFor (const juce::File& cameraFolder, const juce::String& assetId, zvcam::Orientation orientation)
{
    const auto* scene = find (assetId);
    if (scene == nullptr || cameraFolder == juce::File())
        return {};
    return cameraFolder.getChildFile ("Builtin").getChildFile (juce::String (scene->painter) + "-" + orientationName (orientation) + ".png");
}

bool prepare (const juce::File& file)
{
    // These name checks come before any disk access, so a path that fileFor would not have
    // produced is refused untouched.
    if (file.getParentDirectory().getFileName() != "Builtin" || ! file.hasFileExtension ("png"))
        return false;
    // "<painter>-<orientation>.png": the painter's id holds dashes of its own.
    const auto stem = file.getFileNameWithoutExtension();
    const bool portrait = stem.endsWith ("-" + orientationName (zvcam::Orientation::portrait));
    if (! portrait && ! stem.endsWith ("-" + orientationName (zvcam::Orientation::landscape)))
        return false;
    // Cut at the last dash only: "rice-field-portrait" gives "rice-field".
    const auto assetId = juce::String (prefix) + stem.upToLastOccurrenceOf ("-", false, false);
    if (find (assetId) == nullptr)
        return false;
    const int width = portrait ? 1080 : 1920, height = portrait ? 1920 : 1080;
    // Two threads wanting the same picture take turns: the second finds the finished file and does
    // not paint it again.
    const std::lock_guard<std::mutex> lock (paintLock());
    // A file that does not read whole (cut short, damaged) is painted and written again.
    if (readsWhole (file, width, height))
        return true;
    const auto picture = paint (assetId, width, height);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    // The order matters: the PNG is encoded completely in memory before the file is replaced, so a
    // failed encoding leaves the file on disk as it was.
    if (! picture.isValid() || ! file.getParentDirectory().createDirectory() || ! png.writeImageToStream (picture, bytes)
        || ! paths::replaceFileAtomically (file, bytes.getData(), bytes.getDataSize()))
        return false;
    // Recorded after the replacement, which changes the file's description; the next call then
    // accepts it without reading it back.
    remember (file);
    return true;
}

juce::File pictureFile (const juce::File& cameraFolder, const juce::String& assetId, zvcam::Orientation orientation)
{
    const auto file = fileFor (cameraFolder, assetId, orientation);
    return file != juce::File() && prepare (file) ? file : juce::File();
}

juce::Image thumbnail (const juce::String& assetId, int height)
{
    static std::map<juce::String, juce::Image> kept;
    // Each height has its own entry, and entries are never dropped.
    const auto key = assetId + "@" + juce::String (height);
    if (const auto found = kept.find (key); found != kept.end())
        return found->second;
    // 9:16 in whole numbers: height 160 gives width 90. Height 1 would give 0, so the width is
    // raised to 1.
    auto picture = paint (assetId, juce::jmax (1, height * 9 / 16), height);
    if (picture.isValid())
        kept[key] = picture;
    return picture;
}
}
