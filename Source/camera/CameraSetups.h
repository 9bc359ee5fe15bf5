#pragma once
// Camera setups: the camera-position part of a scene (drawn mask, person cut-out,
// green-screen key, the device it was made with, a reference picture) saved under a
// name of its own, so several scenes can share it. Each lives in "Setups/<id>/" of the
// camera data folder as "setup.json", beside its "reference.jpg".
#include "camera/Scene.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace zvcam::setups
{
struct CameraSetup
{
    juce::String id;          // folder name under "Setups"; empty until saved
    juce::String name;
    juce::String deviceUid;
    MaskSettings mask;
    ChromaSettings chroma;
    juce::String reference;   // file name in the setup's folder; empty: none
    juce::var loadedJson;     // the object as last read
};

// The object of "setup.json", starting from a copy of what was last read.
juce::var toVar (const CameraSetup& setup);

// Reads one setup's object; its id stays as the file has it. Fails, leaving the setup
// unchanged, with "setup is not a JSON object", "setup version is newer than this
// Zorva Studio" or the scene reader's refusal of the camera part.
juce::Result fromVar (const juce::var& object, CameraSetup& setup);

// Every readable setup, sorted by name in natural order ignoring case. A folder without
// an id in its file, or whose id would name another folder, takes the folder's name.
std::vector<CameraSetup> loadAll (const juce::File& cameraFolder);

// Gives the setup a new id when it has none, then writes "Setups/<id>/setup.json"
// atomically. Fails with "setup id has path characters", or "cannot create ",
// "cannot write " or "cannot replace " and a path; the old file stays as it was.
juce::Result save (CameraSetup& setup, const juce::File& cameraFolder);

// Deletes "Setups/<id>" with what it holds; a link there is removed, not followed.
// False for an id that could name a path elsewhere, and when the deletion failed.
bool remove (const juce::String& id, const juce::File& cameraFolder);

// A new, unsaved setup of the scene's camera: its device, mask and key.
CameraSetup fromScene (const Scene& scene, const juce::String& name);

// True when the scene's camera has the setup's mask and key, as they would be written.
bool sameContent (const CameraSetup& setup, const Scene& scene);
}
