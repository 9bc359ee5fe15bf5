#pragma once
// The local community preset library: six curated presets built into the program
// and the presets the user publishes, with ratings and download counts, kept in
// "community_library.json". The record and its JSON form also carry the older
// "ZV1:" share codes.
#include <juce_core/juce_core.h>
#include <array>
#include <vector>

#include "dsp/ParametricEq.h"
#include "presets/StudioPresets.h"

class CommunityHost;

class CommunityStore
{
public:
    struct CommunityPreset
    {
        juce::String id, name, author, description;
        juce::String genre { "Live Stream" };
        juce::String voiceType { "All Voices" };
        float ratingAvg = 4.8f;
        int ratingCount = 1;
        int userRating = 0;     // 1..5; 0 not rated
        int downloads = 0;
        bool curated = false;
        float tuneAmount = 50.0f;
        int tuneMode = 0;
        float retuneSpeedMs = 40.0f;
        float humanize = 20.0f;
        float flexTune = 0.0f;
        float vibrato = 100.0f;
        std::array<vocaldsp::ParametricEq::Band, 6> eqBands {};
        float deEss = 40.0f;
        float compAmount = 50.0f;
        int compMode = 0;
        float reverbAmount = 35.0f;
        int reverbMode = 1;
    };

    struct VoiceAnalysis
    {
        bool calibrated = false;
        float noiseFloorDb = -90.0f;
        float normalVoiceDb = -60.0f;
        float loudVoiceDb = -60.0f;
        float peakDb = -90.0f;
        float dynamicRangeDb = 0.0f;
        float inputTrimDb = 0.0f;
        float detectedPitchHz = 0.0f;
        juce::String suggestedVoiceType;
    };

    CommunityStore();

    juce::File folder;                       // the library file is its "community_library.json"
    std::vector<CommunityPreset> presets;    // display order

    void populateBuiltInCommunityPresets();
    void loadFromDisk();
    // Both return whether the file was written.
    bool saveToDisk() const;
    bool addOrUpdatePreset (CommunityPreset preset);

    juce::File libraryFile() const;

    // One more download of the preset (an Apply). The counts are ints that a library
    // file may hold at their largest value: they stay there rather than wrap.
    static void countDownload (CommunityPreset& preset) noexcept;
    // The user's rating of 1..5 stars folded into the preset's average: a first rating
    // adds to the count (which stays at its largest value), a later one replaces the
    // user's earlier stars. The average stays within 1..5.
    static void rate (CommunityPreset& preset, int stars) noexcept;

    static juce::var presetToVar (const CommunityPreset& preset);
    static CommunityPreset presetFromVar (const juce::var& value);
    // Reads a "ZV1:", "KE1:" or "RH1:" code or a bare JSON object; false with the
    // (English) reason in error, leaving out untouched.
    static bool decodeShareCode (const juce::String& code, CommunityPreset& out, juce::String& error);

    // The preset's sound as parameter values, in the order they are applied:
    // tuning, the six EQ bands (ON, TYPE, FREQ, GAIN, Q), "EQ_PRESET" 0, de-esser,
    // compressor and reverb.
    static studiopresetvalues::ValueList soundValues (const CommunityPreset& preset);

    // The host's current sound as a new, unpublished preset (a name or author left blank
    // gets the default one); the preset's sound onto the host's parameters; the stored
    // calibration, input trim and pitch with a voice type. Parameters the tree lacks read
    // as 0 and are not set.
    static CommunityPreset captureFrom (CommunityHost& host, const juce::String& name,
                                        const juce::String& author, const juce::String& description,
                                        const juce::String& genre, const juce::String& voiceType);
    static void applyTo (CommunityHost& host, const CommunityPreset& preset);
    static VoiceAnalysis analyseVoice (CommunityHost& host);

    // The voice type rule of analyseVoice on plain values.
    static juce::String suggestVoiceType (float pitchHz, bool calibrated, float dynamicRangeDb,
                                          float eq2Gain, float eq5Gain, float eq6Gain);

    // "user_" / "imported_" followed by 8 lower-case hex digits of a new UUID.
    static juce::String newId (const juce::String& prefix);

    // The English labels of the six voice types.
    static const juce::StringArray& voiceTypes();
};
