// Community presets and the processor's sound, through the community host: capture of the
// current sound, apply, and the voice analysis behind the suggested voice type.
#include "presets/CommunityHost.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"

#include <cmath>

namespace
{
// An id without a parameter reads as 0, so a capture goes through with that setting at 0.
float plain (CommunityHost& host, const juce::String& id)
{
    auto* raw = host.parameters().getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

float bandValue (CommunityHost& host, int band, const char* field)
{
    return plain (host, studiopresetvalues::eqId (band, field));
}
}

// Each capture gets a fresh id, so capturing the same sound twice gives two separate presets.
// Name, author and description are trimmed, and a blank name or author falls back to a stock text.
// Genre and voice type are taken as given.
CommunityStore::CommunityPreset CommunityStore::captureFrom (CommunityHost& host,
                                                             const juce::String& name, const juce::String& author,
                                                             const juce::String& description,
                                                             const juce::String& genre, const juce::String& voiceType)
{
    CommunityPreset p;
    p.id = newId ("user_");
    p.name = name.trim().isEmpty() ? juce::String ("Custom Vocal Chain") : name.trim();
    p.author = author.trim().isEmpty() ? juce::String ("Zorva Studio User") : author.trim();
    p.description = description.trim();
    p.genre = genre;
    p.voiceType = voiceType;
    // The four numbers must agree: one rating of 5 stars, the user's own, gives an average of 5.0
    // over a count of 1.
    p.ratingAvg = 5.0f;
    p.ratingCount = 1;
    p.userRating = 5;
    p.downloads = 1;
    p.curated = false;
    p.tuneAmount = plain (host, paramid::autotuneAmount);
    p.tuneMode = (int) plain (host, paramid::autotuneMode);
    p.retuneSpeedMs = plain (host, paramid::retuneSpeed);
    p.humanize = plain (host, paramid::humanize);
    p.flexTune = plain (host, paramid::flexTune);
    p.vibrato = plain (host, paramid::vibrato);
    for (int band = 0; band < 6; ++band)
    {
        auto& b = p.eqBands[(size_t) band];
        // Switches arrive as floats, so the test at 0.5 turns 1.0 into on and 0.0 into off.
        b.on = bandValue (host, band, "ON") > 0.5f;
        b.type = (int) bandValue (host, band, "TYPE");
        b.freqHz = bandValue (host, band, "FREQ");
        b.gainDb = bandValue (host, band, "GAIN");
        b.q = bandValue (host, band, "Q");
    }
    p.deEss = plain (host, paramid::deessAmount);
    p.compAmount = plain (host, paramid::compAmount);
    p.compMode = (int) plain (host, paramid::compMode);
    p.reverbAmount = plain (host, paramid::reverbMix);
    p.reverbMode = (int) plain (host, paramid::reverbMode);
    return p;
}

// The preset holds values in the parameters' own units while the host expects 0 to 1, hence the
// conversion. Ids without a parameter are skipped and the rest are still set.
void CommunityStore::applyTo (CommunityHost& host, const CommunityPreset& preset)
{
    auto& tree = host.parameters();
    for (const auto& [id, value] : soundValues (preset))
        if (auto* param = tree.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

CommunityStore::VoiceAnalysis CommunityStore::analyseVoice (CommunityHost& host)
{
    VoiceAnalysis a;
    a.inputTrimDb = plain (host, paramid::inputTrimDb);
    a.detectedPitchHz = host.detectedPitchHz();
    const auto calibration = host.storedCalibration();
    // Without a valid calibration record the level fields keep their defaults and calibrated is
    // not set here.
    if (calibration.isValid())
    {
        // A missing or non-finite entry yields the fallback, which is the field's own default at
        // each call.
        auto number = [&calibration] (const char* key, float fallback)
        {
            const auto v = calibration.getProperty (key, fallback);
            const auto d = (double) v;
            return std::isfinite (d) ? (float) d : fallback;
        };
        a.calibrated = true;
        a.noiseFloorDb = number ("noiseFloorDb", a.noiseFloorDb);
        a.normalVoiceDb = number ("normalVoiceDb", a.normalVoiceDb);
        a.loudVoiceDb = number ("loudVoiceDb", a.loudVoiceDb);
        a.peakDb = number ("peakDb", a.peakDb);
        // Floored at 0: loud -12 and normal -20 give 8 dB, while loud -20 and normal -12 give 0.
        a.dynamicRangeDb = juce::jmax (0.0f, a.loudVoiceDb - a.normalVoiceDb);
    }
    a.suggestedVoiceType = suggestVoiceType (a.detectedPitchHz, a.calibrated, a.dynamicRangeDb,
                                             plain (host, "EQ2_GAIN"), plain (host, "EQ5_GAIN"),
                                             plain (host, "EQ6_GAIN"));
    return a;
}
