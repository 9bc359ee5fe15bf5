#pragma once
// What the take windows (the recordings browser, the take editor and its panels, the
// on-air strip, and the "Make a video" window above them) read of and ask of the audio
// processor. The takes area does not see the processor; the application supplies the one
// implementation (Source/app/hosts/TakesHost.h), and tests may supply their own.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include "pads/QuickActions.h"

#include <memory>

class SessionRecorder;
class TakePlayer;

class TakesHost
{
public:
    virtual ~TakesHost() = default;
    virtual TakePlayer& player() = 0;
    virtual SessionRecorder& recorder() = 0;
    // The parameters the take windows read: the take's voice settings, the music path's
    // settings and what a share code carries.
    virtual const ParameterView& parameters() const = 0;
    // The live microphone and music switches: true while switched off. Read only; they
    // change through setOn.
    virtual bool micMuted() const = 0;
    virtual bool musicMuted() const = 0;
    // Switches the live microphone or music on or off the way the main window's switches
    // do (through the quick actions), so every switch of them follows.
    virtual void setOn (QuickActions::Toggle toggle, bool on) = 0;
    // The main window's music EQ profile, and whether its curve was changed since.
    virtual juce::String musicEqProfileId() = 0;
    virtual bool musicEqProfileEdited() = 0;
    // Another host for the same processor, for a window that outlives this one's owner.
    virtual std::unique_ptr<TakesHost> clone() const = 0;
};
