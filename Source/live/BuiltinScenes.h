#pragma once
// The scenes that come with the program: backgrounds painted from the music video's
// scene painters, so the Livestream studio shows a picture behind the camera without any
// server or file of the user's. A built-in scene's asset id is "builtin:" followed by its
// painter's id (no library id can hold ":"); its picture is painted once per orientation
// at the output's size into "Builtin/<painter>-<orientation>.png" in the camera data
// folder and kept there.
#include "camera/Scene.h"
#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace zvlive::builtin
{
struct Scene
{
    const char* painter;   // the music video painter's id
    const char* name;      // English, translated where shown
    const char* group;     // a Group's id
};

struct Group
{
    const char* id;        // "builtin:<word>", never a library group's id
    const char* name;      // English, translated where shown
};

// The scenes in the order of their tiles, and their groups in the order of the chips.
const std::vector<Scene>& scenes();
const std::vector<Group>& groups();

// "builtin:rice-field": the first scene of a new user when no server is set up.
juce::String firstScene();
juce::String idOf (const Scene& scene);
bool isBuiltin (const juce::String& assetId);
// The scene with this asset id, or null.
const Scene* find (const juce::String& assetId);
// The scene's and a group's name in the user's language.
juce::String nameOf (const Scene& scene);
juce::String groupName (const juce::String& groupId);

// The scene's picture for the orientation in the camera folder, painted and written the
// first time it is asked for (about a tenth of a second), and again whenever the file
// there does not read whole at its size (a copy cut short, a bad disk block); a file is
// read once a run while it keeps its size and time. Empty for an id that names no
// built-in scene, or when the folder cannot be written. Safe on any thread.
juce::File pictureFile (const juce::File& cameraFolder, const juce::String& assetId, zvcam::Orientation orientation);
// The same file named without touching it (where pictureFile would put it): for the
// message thread, which hands it to the camera engine to prepare on its loading thread.
juce::File fileFor (const juce::File& cameraFolder, const juce::String& assetId, zvcam::Orientation orientation);
// What pictureFile does to a file that fileFor named: checked whole, or painted and
// written; true when it is ready. False, and nothing touched, for any other file. Reads
// the file whole the first time: never on the message thread.
bool prepare (const juce::File& file);
// The scene painted at the size (no file involved); a null image for an unknown id.
juce::Image paint (const juce::String& assetId, int width, int height);
// A thumbnail of the scene in portrait, `height` pixels high, painted once and kept in
// memory. Message thread.
juce::Image thumbnail (const juce::String& assetId, int height);
}
