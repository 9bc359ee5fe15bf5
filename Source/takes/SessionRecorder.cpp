#include "takes/SessionRecorder.h"
#include "core/Paths.h"

namespace
{
juce::CriticalSection overrideLock;
juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}
}

SessionRecorder::SessionRecorder() : juce::TimeSliceThread ("Session Recorder Disk Writer") {}

SessionRecorder::~SessionRecorder()
{
    stop();
    stopThread (2000);
}

bool SessionRecorder::start (double, const juce::File&, juce::String& error, int)
{
    error = TRANS ("Recording is not available in this version.");
    return false;
}

void SessionRecorder::write (const float*, const float*, const float*, const float*,
                             const float*, const float*, const float*, int count)
{
    if (count < 1 || ! isRecording())
        return;
}

void SessionRecorder::stop()
{
    recording.store (false, std::memory_order_release);
}

void SessionRecorder::setInfoProvider (std::function<juce::var()> provider)
{
    const juce::ScopedLock sl (providerLock);
    infoProvider = std::move (provider);
}

juce::File SessionRecorder::getDefaultRecordingsFolder()
{
    {
        const juce::ScopedLock sl (overrideLock);
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }
    return paths::documentsFolder().getChildFile (paths::appName).getChildFile ("Recordings");
}

void SessionRecorder::setRecordingsFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock);
    overrideFolder() = folder;
}
