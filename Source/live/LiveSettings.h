#pragma once
// The Livestream studio's settings, kept in "live.json" in the camera data folder: one
// JSON object, one key per field, no version key.
#include <juce_core/juce_core.h>

namespace zvlive
{
struct LiveSettings
{
    juce::String activeScene;      // id of the active scene
    juce::String camera;           // unique id of the chosen camera; "none": camera off
    bool virtualCamera = false;
    bool captureWindow = false;
    bool cameraLocked = true;      // exposure and white balance held
    bool avAutomatic = true;       // sound and picture kept in sync by the engine
    double avManualMs = 0.0;       // picture delay while avAutomatic is false
    bool detached = false;         // the page lives in a window of its own
    bool onboarded = false;
    bool sceneChosen = false;
    bool maskDone = false;
    bool basicDeclined = false;
    juce::String windowBounds;     // the detached window's bounds, as the page writes them
    juce::var benchmarks;          // machine key -> {"tier", "gpuMs", "slowestMs", "at"}; void when none
    juce::StringArray myMedia;     // absolute paths of the user's own videos and pictures

    // The settings of an object; defaults for everything that is not one. Paths in
    // "myMedia" that are not absolute or do not name a file are dropped.
    static LiveSettings fromVar (const juce::var& value);
    // The object, keys in their fixed order; "benchmarks" only when it holds an object.
    juce::var toVar() const;

    // Reads the file. A file that exists but holds no JSON object is moved aside (it is
    // never overwritten) and its new location goes to keptAside.
    static LiveSettings read (const juce::File& file, juce::File* keptAside = nullptr);
    // Replaces the file whole, UTF-8; false when it could not be written (the old file stays).
    bool write (const juce::File& file) const;
};

// "live.json" in the camera folder.
juce::File settingsFile (const juce::File& cameraFolder);
}
