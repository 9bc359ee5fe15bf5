#pragma once
// Scene files: each scene is "Scenes/<id>/scene.json" in the camera data folder. The
// reader is lenient (missing, mistyped or out-of-range values become defaults or
// limits, files from outside are size- and count-limited) and keeps a copy of what it
// read, from which the writer starts, so members this version does not know survive.
#include "camera/Scene.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace zvcam::scenestore
{
// The camera data folder: $ZORVA_CAMERA_DATA when it begins with "~" (the home folder)
// or "/", else "Camera" in the application data folder. Not created here.
juce::File cameraFolder();

// The scene as a JSON object, starting from a copy of what was last read.
juce::var toVar (const Scene& scene);

// Replaces the scene as a whole on success; leaves it unchanged on failure ("scene is
// not a JSON object", "scene version <n> is newer than this Zorva Studio").
juce::Result fromVar (const juce::var& value, Scene& scene);

// Writes the scene file atomically: the old file is either left as it was or replaced
// whole. Fails with "cannot create ", "cannot write " or "cannot replace " and a path.
juce::Result write (const juce::File& file, const Scene& scene);

// Every readable scene under the folder, sorted by hot key (none last), then by name
// in natural order ignoring case. Folders whose "scene.json" could not be used
// (too large, not JSON, refused) go to `skipped` when given.
std::vector<Scene> loadAll (const juce::File& cameraFolder, juce::Array<juce::File>* skipped = nullptr);

// Gives the scene a new id when it has none (kept even when the rest fails), then
// writes "Scenes/<id>/scene.json". An id that could name a path elsewhere fails with
// "scene id has path characters" and nothing is written.
juce::Result save (Scene& scene, const juce::File& cameraFolder);
}
