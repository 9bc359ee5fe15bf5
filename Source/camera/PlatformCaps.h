#pragma once
// What the camera platform can do on this computer, as its back end reports it and the
// engine keeps it. The slots no part of the program reads are kept, in their places,
// as private fillers.
#include <juce_core/juce_core.h>
#include <cstdint>

namespace zvcam
{
struct PlatformCaps
{
    bool gpuUsable = false;            // the picture compositor could be created
    bool virtualCameraUsable = false;  // the virtual camera can run on this system
    bool newCameraKind = false;        // apps of the newer camera kind also see it
private:
    [[maybe_unused]] bool filler4 = false;
public:
    bool personSegmentation = false;   // AI person segmentation is available
private:
    [[maybe_unused]] bool filler6 = false;
public:
    juce::String gpuName;              // the compositor's device as the system names it; empty: none
    juce::String osLabel, osLabelAgain;   // "Linux " and the system's name, twice
    bool isWindows = false;
    int32_t osBuild = 0;               // the Windows build number
    bool windowsOnArm = false;
private:
    [[maybe_unused]] int32_t fillerNumber13 = 0;
    [[maybe_unused]] juce::String fillerText14;
public:
    int32_t gpuTier = -1;              // quality tier; -1: not measured
    bool personAccurate = false;       // the segmentation has a model for the accurate tier
};
}
