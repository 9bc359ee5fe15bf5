#include "app/Parameters.h"

#include "core/NoteNames.h"
#include "dsp/MusicEq.h"
#include "dsp/ParametricEq.h"
#include "dsp/Scales.h"

#include <algorithm>
#include <cmath>

namespace params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Band = vocaldsp::ParametricEq::Band;

const juce::StringArray keyNames (notenames::sharps, 12);

juce::ParameterID idOf (const juce::String& id)
{
    return { id, 0 };
}

juce::String noteParamId (int pitchClass)
{
    return "NOTE_" + juce::String (pitchClass);
}

// A linear range with step 0.01.
void addFloat (Layout& layout, const char* id, const char* name, float min, float max, float def)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id), name, min, max, def));
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float def,
               const juce::AudioParameterFloatAttributes& attributes = {})
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, def, attributes));
}

void addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool def)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (id), name, def));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& items, int def)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id), name, items, def));
}

// A range whose position maps geometrically from start to end, with no step:
// the middle position is the geometric mean of the ends.
juce::NormalisableRange<float> logarithmicRange (float start, float end)
{
    return {
        start, end,
        [] (float s, float e, float position)
        {
            return (float) ((double) s * std::pow ((double) e / (double) s, (double) position));
        },
        [] (float s, float e, float value)
        {
            const double position = std::log ((double) value / (double) s) / std::log ((double) e / (double) s);
            // Zero, negative and NaN values land on the start of the range.
            if (! (position > 0.0))
                return 0.0f;
            return (float) std::min (position, 1.0);
        },
        [] (float, float, float value) { return value; }
    };
}

struct BandFamily
{
    const char* namePrefix;                       // "EQ " or "Music EQ "
    juce::String (*paramId) (int, const char*);
    Band (*defaultBand) (int);
    int count;
};

struct SharedBandRanges
{
    juce::NormalisableRange<float> frequency;
    juce::NormalisableRange<float> q;
    juce::StringArray types;
};

void addBands (Layout& layout, const BandFamily& family, const SharedBandRanges& shared)
{
    for (int n = 1; n <= family.count; ++n)
    {
        const Band band = family.defaultBand (n - 1);
        const juce::String prefix = family.namePrefix + juce::String (n) + " ";
        const auto id = [&] (const char* field) { return family.paramId (n - 1, field); };

        addSwitch (layout, id ("ON"), prefix + "On", band.on);
        addChoice (layout, id ("TYPE"), prefix + "Type", shared.types, (int) band.type);
        addFloat (layout, id ("FREQ"), prefix + "Freq", shared.frequency, band.freqHz);
        addFloat (layout, id ("GAIN"), prefix + "Gain", { -18.0f, 18.0f, 0.1f }, band.gainDb);
        addFloat (layout, id ("Q"), prefix + "Q", shared.q, band.q);
    }
}

int truncatedRawValue (const juce::AudioProcessorValueTreeState& state, const char* id, int fallback)
{
    if (auto* value = state.getRawParameterValue (id))
    {
        const float v = value->load();
        if (std::isfinite (v) && std::abs (v) < 1.0e6f)
            return (int) v;
    }
    return fallback;
}
} // namespace

juce::String eqParamId (int band, const char* field)
{
    return "EQ" + juce::String (band + 1) + "_" + field;
}

juce::String musicEqParamId (int band, const char* field)
{
    return "MEQ" + juce::String (band + 1) + "_" + field;
}

Layout createLayout()
{
    Layout layout;

    addSwitch (layout, "BYPASS", "Bypass", false);
    addFloat (layout, "MIC_VOLUME", "Mic Volume", 0.0f, 150.0f, 100.0f);
    addFloat (layout, "MUSIC_VOLUME", "Music Volume", 0.0f, 100.0f, 80.0f);
    addFloat (layout, "GAIN", "Master Gain", -24.0f, 12.0f, 0.0f);
    addFloat (layout, "MONITOR_LEVEL", "Monitor Level", 0.0f, 100.0f, 80.0f);
    addSwitch (layout, "SPEAKER_MODE", "Speaker Mode", false);
    addFloat (layout, "AFS_SENS", "Feedback Sensitivity", 0.0f, 100.0f, 50.0f);
    addFloat (layout, "AUTOTUNE_AMOUNT", "Tune Amount", 0.0f, 100.0f, 50.0f);
    addChoice (layout, "AUTOTUNE_MODE", "Tune Mode", { "Classic", "Natural", "Hard Tune", "Off", "Custom" }, 0);
    addFloat (layout, "RETUNE_SPEED", "Retune Speed", { 0.0f, 400.0f, 0.1f, 0.35f }, 40.0f);
    addFloat (layout, "HUMANIZE", "Humanize", 0.0f, 100.0f, 20.0f);
    addFloat (layout, "FLEX_TUNE", "Flex-Tune", 0.0f, 100.0f, 0.0f);
    addFloat (layout, "VIBRATO", "Vibrato", 0.0f, 100.0f, 100.0f);

    // The custom scale starts as C major.
    const auto cMajor = vocaldsp::scales::maskFor (0, vocaldsp::scales::major, 0);
    for (int i = 0; i < 12; ++i)
        addSwitch (layout, noteParamId (i), "Note " + keyNames[i], ((cMajor >> i) & 1) != 0);

    addChoice (layout, "SCALE", "Scale",
               { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom", "Harmonic Minor" },
               vocaldsp::scales::chromatic);
    addChoice (layout, "KEY", "Key", keyNames, 0);
    addFloat (layout, "TUNING_OFFSET", "Tuning Offset", { -50.0f, 50.0f, 1.0f }, 0.0f,
              juce::AudioParameterFloatAttributes().withLabel ("ct"));
    addChoice (layout, "EQ_PRESET", "EQ Preset", { "Custom", "Vocal Bright", "Warm Body", "De-Mud" }, 0);

    // Every band of both EQs shares these.
    const SharedBandRanges shared { logarithmicRange (20.0f, 20000.0f),
                                    logarithmicRange (0.1f, 10.0f),
                                    { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" } };

    addBands (layout, { "EQ ", &eqParamId, &vocaldsp::ParametricEq::defaultBand, 6 }, shared);

    addSwitch (layout, "MUSIC_EQ_ON", "Music EQ On", false);
    addSwitch (layout, "MUSIC_SPACE_ON", "Vocal Space On", false);
    addSwitch (layout, "MUSIC_SPK_ON", "Small Speaker On", false);
    addFloat (layout, "MUSIC_SPK_BASS", "Virtual Bass", { 0.0f, 100.0f, 1.0f }, 50.0f);
    addFloat (layout, "MUSIC_SPK_WIDTH", "Stereo Width", { 0.0f, 150.0f, 1.0f }, 100.0f);
    addSwitch (layout, "MUSIC_VOX_ON", "Vocal Reducer On", false);
    addFloat (layout, "MUSIC_VOX_AMOUNT", "Vocal Reducer Amount", { 0.0f, 100.0f, 1.0f }, 70.0f);
    addSwitch (layout, "MUSIC_LEVEL_ON", "Song Leveller On", false);
    addChoice (layout, "MUSIC_LEVEL_TARGET", "Song Leveller Target", { "-20 LUFS", "-18 LUFS", "-16 LUFS" }, 1);
    addFloat (layout, "MUSIC_SPACE_DB", "Vocal Space Amount", { 0.0f, 6.0f, 0.5f }, 3.0f);

    addBands (layout, { "Music EQ ", &musicEqParamId, &vocaldsp::MusicEq::defaultBand, 8 }, shared);

    addFloat (layout, "COMP_AMOUNT", "Compressor", 0.0f, 100.0f, 40.0f);
    addChoice (layout, "COMP_MODE", "Compressor Mode", { "Vocal", "Soft", "Punchy", "Broadcast" }, 0);
    addFloat (layout, "INPUT_TRIM_DB", "Input Trim", -12.0f, 24.0f, 0.0f);
    addFloat (layout, "GATE_THRESH_DB", "Gate Threshold", -80.0f, -20.0f, -54.0f);
    addFloat (layout, "GATE_RANGE_DB", "Gate Range", -60.0f, 0.0f, -40.0f);
    addFloat (layout, "COMP_THRESH_DB", "Comp Threshold", -40.0f, 0.0f, -15.0f);
    addFloat (layout, "COMP_RATIO", "Comp Ratio", 1.0f, 10.0f, 3.0f);
    addFloat (layout, "COMP_MAKEUP_DB", "Comp Makeup", 0.0f, 18.0f, 3.0f);
    addFloat (layout, "DEESS_AMOUNT", "De-Esser", 0.0f, 100.0f, 40.0f);
    addFloat (layout, "REVERB_MIX", "Reverb", 0.0f, 100.0f, 35.0f);
    addChoice (layout, "REVERB_MODE", "Reverb Mode", { "Room", "Hall", "Plate", "Lush Echo" }, 0);
    addSwitch (layout, "TUNE_ON", "Tune On", true);
    addSwitch (layout, "REVERB_ON", "Reverb On", true);
    addSwitch (layout, "ECHO_ON", "Echo On", true);
    addSwitch (layout, "HARMONY_ON", "Harmony On", false);
    addChoice (layout, "HARMONY_VOICE", "Harmony Voice",
               { "3rd Up", "5th Up", "3rd Down", "Octave Down", "Octave Up" }, 0);
    addFloat (layout, "HARMONY_MIX", "Harmony Level", 0.0f, 100.0f, 50.0f);
    addFloat (layout, "SFX_VOLUME", "Sound Pad Volume", 0.0f, 100.0f, 80.0f);
    layout.add (std::make_unique<juce::AudioParameterInt> (idOf ("MUSIC_TRANSPOSE"), "Music Transpose", -12, 12, 0));
    addChoice (layout, "STUDIO_PRESET", "Studio Preset",
               { "Live Stream", "Pop Ballad", "Lush Echo Ballad", "Trap / Hard Tune", "Acoustic Natural",
                 "Podcast / Talk", "Bolero", "Male Warm Ballad", "Female Bright Ballad", "V-Pop Bright",
                 "Rap / Hip-hop", "Folk Lyrical", "Quan Ho & Cheo", "Ca Hue", "Vi Giam & Ho Quang",
                 "Cai Luong & Vong Co", "Southern Folk (Ly, Ho)" },
               0);
    addChoice (layout, "THEME", "Theme", { "Light Studio", "Dark Studio" }, 1);
    addSwitch (layout, "AI_KEY", "AI Key Detect", false);
    addFloat (layout, "REVERB_SHORT_MIX", "Short Reverb", 0.0f, 100.0f, 0.0f);
    addFloat (layout, "ECHO_MIX", "Echo Level", 0.0f, 100.0f, 0.0f);
    addChoice (layout, "VOICE_FX_MODE", "Voice FX Mode",
               { "Original Voice", "Vocal Bright", "Warm Body", "De-Mud", "Lofi", "Remix", "Baby Voice",
                 "Chipmunk", "CEO Deep", "PK Megaphone", "Monster" },
               0);

    return layout;
}

std::uint16_t effectiveNoteMask (const juce::AudioProcessorValueTreeState& state)
{
    std::uint16_t custom = 0;

    for (int i = 0; i < 12; ++i)
        if (auto* value = state.getRawParameterValue (noteParamId (i)))
            if (value->load() > 0.5f)
                custom = (std::uint16_t) (custom | (1u << i));

    // Missing parameters read as the fresh tree's values.
    const int key = truncatedRawValue (state, "KEY", 0);
    const int scale = truncatedRawValue (state, "SCALE", vocaldsp::scales::chromatic);
    return vocaldsp::scales::maskFor (key, scale, custom);
}

void setCustomNoteMask (juce::AudioProcessorValueTreeState& state, std::uint16_t mask)
{
    for (int i = 0; i < 12; ++i)
        if (auto* note = state.getParameter (noteParamId (i)))
            note->setValueNotifyingHost (((mask >> i) & 1) != 0 ? 1.0f : 0.0f);

    // Select the custom scale so that the set just written is the one in force.
    if (auto* scale = state.getParameter ("SCALE"))
        scale->setValueNotifyingHost (scale->convertTo0to1 ((float) vocaldsp::scales::custom));
}
} // namespace params
