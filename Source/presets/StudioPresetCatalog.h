#pragma once
#include <juce_core/juce_core.h>

// The process-wide studio preset catalogue, shared through juce::SharedResourcePointer.
// It starts from the built-in catalogue; the downloadable catalogue arrives with the presets work.
class StudioPresetCatalog
{
public:
    StudioPresetCatalog();
    ~StudioPresetCatalog();

    // Records an announced catalogue revision and the API base; with no base nothing is fetched.
    void requestRev (int revision, const juce::String& apiBase);
    int getRequestedRevision() const;

private:
    juce::CriticalSection lock;
    int announcedRevision = 0;
    juce::String base;
};
