#pragma once
// What the pages (the EQ window with its voice and music EQ and music tools, and the
// tune page) read of and ask of the audio processor. The pages do not see the
// processor itself; the application supplies the one implementation (Source/app/hosts/),
// and tests may supply their own. Where the pages used an object of the processor
// directly (the analysers, the singers), the host hands out that
// object, so what the pages do is unchanged.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vocaldsp { struct SpectrumTap; class FeedbackSuppressor; class VocalReducer; }
namespace vocaldsp::voicerange { struct Voice; }
namespace voiceprofiles { struct Store; }

class PagesHost
{
public:
    virtual ~PagesHost() = default;

    //==========================================================================
    // Parameters.

    // The parameters of the pages: the voice and music EQ, the music tools and the tuning.
    virtual const ParameterView& parameters() const = 0;
    // The id of an EQ band field (ON, TYPE, FREQ, GAIN, Q) of a voice or a music band.
    virtual juce::String eqParamId (bool music, int band, const char* field) const = 0;
    // Cached handles of the five fields of an EQ row (6 voice bands, then 8 music
    // bands); a missing parameter is null.
    virtual std::atomic<float>* const* eqBandValues (int row) const = 0;

    //==========================================================================
    // The EQ window: analysers and figures published by the real-time path.

    virtual const vocaldsp::SpectrumTap& voiceSpectrum() const = 0;   // the processed voice
    virtual const vocaldsp::SpectrumTap& musicSpectrum() const = 0;   // the processed left music channel
    virtual const vocaldsp::FeedbackSuppressor& feedbackSuppressor() const = 0;
    virtual double engineSampleRate() const = 0;
    virtual float voiceMeter() const = 0;
    // 0 final mix, 1 music played directly, 2 the output carries the stream.
    virtual int routeMode() const = 0;
    // Held while the user hears the music without the optional stages.
    virtual void setMusicCompareHeld (bool held) = 0;

    // The music EQ profiles.
    virtual juce::String musicEqProfileId() const = 0;
    virtual bool musicEqProfileEdited() const = 0;
    virtual bool applyMusicEqProfile (const juce::String& id) = 0;

    // The music tools' live figures: the room the music gives the voice (dB), the
    // song's loudness (LUFS, below -90 while unmeasured) and the levelling gain (dB),
    // and the vocal reducer's published state.
    virtual float vocalSpaceCut() const = 0;
    virtual float songLoudness() const = 0;
    virtual float songGainDb() const = 0;
    virtual const vocaldsp::VocalReducer& vocalReducer() const = 0;

    //==========================================================================
    // The tune page.

    // Pitch history: detected, corrected and target note per chunk, overwritten in a
    // circle; write is the next slot.
    static constexpr int tuneScopeSize = 1024;
    using ScopeFrames = std::array<std::array<float, 3>, tuneScopeSize>;
    struct TuneScope
    {
        const ScopeFrames& frames;
        const std::atomic<int>& write;
    };
    virtual TuneScope tuneScope() const = 0;

    // The voice-range measure: quarter semitones from MIDI 24 up to 96, in seconds, the
    // switch the real-time path reads, and the owner count (+1 by every page that
    // starts a measure; a page ends it only while the count is still the one it took).
    static constexpr int rangeBins = 288;
    using RangeBins = std::array<float, rangeBins>;
    struct VoiceMeasure
    {
        RangeBins& histogram;
        float& total;
        std::atomic<bool>& on;
        int& owner;
    };
    virtual VoiceMeasure voiceMeasure() = 0;

    virtual uint16_t effectiveNoteMask() const = 0;
    virtual void setCustomNoteMask (uint16_t mask) = 0;
    // Sets the tuning amounts of a tune mode (0 Classic, 1 Natural, 2 Hard Tune).
    virtual void applyTuneModeDefaults (int tuneMode) = 0;
    virtual bool micMuted() const = 0;

    // Singers: reloading reads "voice_profiles.json" again; storing returns the stored
    // singer's id, empty when nothing was written.
    virtual void reloadVoiceProfiles() = 0;
    virtual const voiceprofiles::Store& singers() const = 0;
    virtual juce::String storeSinger (const juce::String& id, const juce::String& name, const vocaldsp::voicerange::Voice& voice) = 0;
    virtual juce::String activeSingerId() const = 0;   // empty unless a stored singer
};
