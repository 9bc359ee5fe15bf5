#pragma once
// What the pads area (the quick-controls model, the quick controls strip and the PK
// Sound Effects window) reads of and asks of the audio processor. The pads do not see
// the processor itself; the application supplies the one implementation (Source/app/hosts/),
// and tests may supply their own. Where the pads used an object of the processor
// directly (the pad player, the mute flags), the host hands out that object, so what the
// pads do is unchanged.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <atomic>
#include <memory>

class QuickActions;
class SfxEngine;

class PadsHost
{
public:
    virtual ~PadsHost() = default;

    // The parameters of the quick controls and the pads: the quick switches with their
    // levels and modes, and the pad volume.
    virtual const ParameterView& parameters() const = 0;
    // The pad player and the quick-controls model the processor owns.
    virtual SfxEngine& sfxEngine() = 0;
    virtual QuickActions& quickActions() = 0;

    // Talk mode's record, kept with the saved state: the value of a key (void while the key
    // is not set) and its change (a void value removes the key).
    virtual juce::var talkRecord (const juce::Identifier& key) const = 0;
    virtual void setTalkRecord (const juce::Identifier& key, const juce::var& value) = 0;

    // The music and microphone mutes: flags the real-time path reads, never saved.
    virtual bool musicMuted() const = 0;
    virtual bool micMuted() const = 0;
    virtual void setMusicMuted (bool muted) = 0;
    virtual void setMicMuted (bool muted) = 0;

    // The meters of the real-time path (linear, 1 = full scale) and whether music or a
    // voice is present.
    struct Meters
    {
        float musicLeft = 0, musicRight = 0, voice = 0, voiceAlt = 0;
        bool musicPresent = false, voicePresent = false;
    };
    virtual Meters meters() const = 0;

    // The loopback capture's hint for the music toggle: 0 nothing (also without a
    // capture), 1 no virtual cable exists, 2 a cable exists but is not used.
    virtual int loopbackHint() const = 0;

    // Sets the tuning amounts of a tune mode (0 Classic, 1 Natural, 2 Hard Tune).
    virtual void applyTuneModeDefaults (int tuneMode) = 0;
};
