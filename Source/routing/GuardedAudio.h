#pragma once
#include <juce_core/juce_core.h>

namespace routing
{
// What the sound-card guard and the start-up device choice need of the audio
// processor. The processor implements it; routing code never sees the processor
// itself. Message thread, except where a member says otherwise.
class GuardedAudio
{
public:
    virtual ~GuardedAudio() = default;

    // The count of audio blocks so far; it moves only while the device delivers audio.
    virtual int audioBlockCount() const = 0;
    // Holds the microphone and the device output (read by the audio thread).
    virtual void setDeviceHolds (bool holdMic, bool holdOutput) = 0;
    // The livestream (mix-out) output chosen now, empty when off.
    virtual juce::String livestreamOutputName() const = 0;
    // Whether the livestream output plays now.
    virtual bool livestreamOutputRunning() const = 0;
    // Opens the livestream output again on that device; false, with the reason, when it cannot.
    virtual bool reopenLivestreamOutput (const juce::String& deviceName, juce::String& error) = 0;
    // Whether that microphone would record the program's own sound.
    virtual bool microphoneHearsOwnOutput (const juce::String& microphone) const = 0;
};
}
