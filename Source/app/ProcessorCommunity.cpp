// Community presets and the processor: capture of the current sound, apply, and the
// voice analysis behind the suggested voice type.
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"

namespace
{
// Returns the parameter in its own units, not the normalised 0 to 1 value. An id the parameter
// tree does not know reads as 0.
float plain (const CalvaneAudioProcessor& processor, const char* id)
{
    auto* raw = processor.parameters.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

// Reads through the processor's stored pointers instead of looking up an id. The indices are not
// checked, so callers must stay inside the table; a null entry reads as 0.
float bandValue (const CalvaneAudioProcessor& processor, int band, int field)
{
    auto* raw = processor.eqBandValues[band][field];
    return raw != nullptr ? raw->load() : 0.0f;
}
}

// Builds a complete preset from the current parameter values and leaves the processor untouched.
// Each value is loaded separately, so a parameter changed during the capture may appear with its
// old or its new value.
CommunityStore::CommunityPreset CommunityStore::captureFromProcessor (const CalvaneAudioProcessor& processor,
                                                                      const juce::String& name, const juce::String& author,
                                                                      const juce::String& description,
                                                                      const juce::String& genre, const juce::String& voiceType)
{
    CommunityPreset p;
    p.id = newId ("user_");
    // A name of spaces only counts as empty and gets the default.
    p.name = name.trim().isEmpty() ? juce::String ("Custom Vocal Chain") : name.trim();
    p.author = author.trim().isEmpty() ? juce::String ("Zorva Studio User") : author.trim();
    p.description = description.trim();
    p.genre = genre;
    p.voiceType = voiceType;
    // The average, the count and the user's own rating must agree: one rating of 5 gives an
    // average of 5.
    p.ratingAvg = 5.0f;
    p.ratingCount = 1;
    p.userRating = 5;
    p.downloads = 1;
    p.curated = false;
    p.tuneAmount = plain (processor, paramid::autotuneAmount);
    p.tuneMode = (int) plain (processor, paramid::autotuneMode);
    p.retuneSpeedMs = plain (processor, paramid::retuneSpeed);
    p.humanize = plain (processor, paramid::humanize);
    p.flexTune = plain (processor, paramid::flexTune);
    p.vibrato = plain (processor, paramid::vibrato);
    for (int band = 0; band < 6; ++band)
    {
        auto& b = p.eqBands[(size_t) band];
        // Switches are stored as floats, so anything above one half counts as on.
        b.on = bandValue (processor, band, 0) > 0.5f;
        b.type = (int) bandValue (processor, band, 1);
        b.freqHz = bandValue (processor, band, 2);
        b.gainDb = bandValue (processor, band, 3);
        b.q = bandValue (processor, band, 4);
    }
    p.deEss = plain (processor, paramid::deessAmount);
    p.compAmount = plain (processor, paramid::compAmount);
    p.compMode = (int) plain (processor, paramid::compMode);
    p.reverbAmount = plain (processor, paramid::reverbMix);
    p.reverbMode = (int) plain (processor, paramid::reverbMode);
    return p;
}

// Writes the values soundValues lists for the preset; other parameters keep their setting. An id
// without a parameter is skipped and the rest still apply.
void CommunityStore::applyToProcessor (CalvaneAudioProcessor& processor, const CommunityPreset& preset)
{
    for (const auto& [id, value] : soundValues (preset))
        if (auto* param = processor.parameters.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::AudioProcessorValueTreeState& CommunityStore::parametersOf (CalvaneAudioProcessor& processor)
{
    return processor.parameters;
}

// Combines live readings with the calibration stored in the parameter state, then derives the
// suggestion from them. Without a calibration the level fields keep the defaults of VoiceAnalysis.
CommunityStore::VoiceAnalysis CommunityStore::analyseVoiceFromProcessor (const CalvaneAudioProcessor& processor)
{
    VoiceAnalysis a;
    a.inputTrimDb = plain (processor, paramid::inputTrimDb);
    a.detectedPitchHz = processor.detectedPitchHz.load();
    // Looks the child up without creating it; a missing one comes back as an invalid tree.
    const auto calibration = processor.parameters.state.getChildWithName ("MicCalibration");
    if (calibration.isValid())
    {
        auto number = [&calibration] (const char* key, float fallback)
        {
            const auto v = calibration.getProperty (key, fallback);
            const auto d = (double) v;
            // A NaN or infinity in the saved state would spread through the range calculation, so
            // it is replaced by the fallback.
            return std::isfinite (d) ? (float) d : fallback;
        };
        a.calibrated = true;
        a.noiseFloorDb = number ("noiseFloorDb", a.noiseFloorDb);
        a.normalVoiceDb = number ("normalVoiceDb", a.normalVoiceDb);
        a.loudVoiceDb = number ("loudVoiceDb", a.loudVoiceDb);
        a.peakDb = number ("peakDb", a.peakDb);
        // Needs both voice levels read first. A loud level of -12 and a normal level of -20 give 8
        // dB; a loud level below the normal one gives 0 instead of a negative range.
        a.dynamicRangeDb = juce::jmax (0.0f, a.loudVoiceDb - a.normalVoiceDb);
    }
    // Comes last because it uses the pitch, the calibrated flag and the range filled in above.
    a.suggestedVoiceType = suggestVoiceType (a.detectedPitchHz, a.calibrated, a.dynamicRangeDb,
                                             plain (processor, "EQ2_GAIN"), plain (processor, "EQ5_GAIN"),
                                             plain (processor, "EQ6_GAIN"));
    return a;
}
