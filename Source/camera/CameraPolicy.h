#pragma once
// What this computer can do in the Livestream studio and what the user is told about
// it, and whether the maker's remote rules switch the feature off here.
#include "camera/PlatformCaps.h"
#include <juce_core/juce_core.h>

namespace zvcam::policy
{
struct Conditions
{
    bool live = true;            // a Livestream picture can be composed
    bool virtualCamera = true;   // the virtual camera can be offered
    bool outputWindow = true;    // false only when no picture can be composed
    bool ai = true;              // AI person segmentation is available
    bool aiAccurate = true;      // and its "Accurate" quality (else Balanced runs for it)
    bool stage = true;           // the virtual stage can be drawn
    juce::String liveNote, virtualCameraNote, aiNote, aiAccurateNote, stageTitle, stageNote;   // translated; empty: nothing to say
};

Conditions evaluate (const PlatformCaps& caps, bool stageAvailable);

// The rules are clauses cut at ";" (or a line end), each of terms cut at ","; the
// rules match when one clause has terms and every term matches: "*", "os:linux",
// "os:win", "os:mac", "gpu:<part of the graphics description>", "ver<=1.2" (also
// >=, <, >, =). A term not understood makes its clause fail.
bool killMatches (const juce::String& rules, bool isWindows, const juce::String& appVersion, const juce::String& gpu);
}
