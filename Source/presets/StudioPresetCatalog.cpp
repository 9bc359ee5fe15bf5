#include "presets/StudioPresetCatalog.h"

StudioPresetCatalog::StudioPresetCatalog() = default;
StudioPresetCatalog::~StudioPresetCatalog() = default;

void StudioPresetCatalog::requestRev (int revision, const juce::String& apiBase)
{
    const juce::ScopedLock sl (lock);
    announcedRevision = revision;
    base = apiBase;
}

int StudioPresetCatalog::getRequestedRevision() const
{
    const juce::ScopedLock sl (lock);
    return announcedRevision;
}
