#include "dsp/ParameterTable.h"

#include "core/NoteNames.h"
#include "dsp/MusicEq.h"
#include "dsp/ParametricEq.h"
#include "dsp/Scales.h"

#include <unordered_map>

namespace paramtable
{
namespace
{
using Band = vocaldsp::ParametricEq::Band;

Row real (const juce::String& id, const juce::String& name, float min, float max, float fresh, float step = 0.01f,
          float skew = 1.0f, const char* unit = "")
{
    Row row;
    row.id = id;
    row.name = name;
    row.min = min;
    row.max = max;
    row.step = step;
    row.skew = skew;
    row.fresh = fresh;
    row.unit = unit;
    return row;
}

Row geometric (const juce::String& id, const juce::String& name, float min, float max, float fresh)
{
    Row row;
    row.id = id;
    row.name = name;
    row.min = min;
    row.max = max;
    row.step = 0.0f;
    row.curve = Curve::geometric;
    row.fresh = fresh;
    return row;
}

Row toggle (const juce::String& id, const juce::String& name, bool fresh)
{
    Row row;
    row.id = id;
    row.name = name;
    row.kind = Kind::toggle;
    row.step = 1.0f;
    row.fresh = fresh ? 1.0f : 0.0f;
    return row;
}

Row choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, int fresh)
{
    Row row;
    row.id = id;
    row.name = name;
    row.kind = Kind::choice;
    row.max = (float) (items.size() - 1);
    row.step = 1.0f;
    row.items = items;
    row.fresh = (float) fresh;
    return row;
}

Row whole (const char* id, const char* name, int min, int max, int fresh)
{
    Row row = real (id, name, (float) min, (float) max, (float) fresh, 1.0f);
    row.kind = Kind::whole;
    return row;
}

// The five rows of every band of one EQ, band 1 first.
void addBands (std::vector<Row>& rows, const char* namePrefix, juce::String (*paramId) (int, const char*),
               Band (*defaultBand) (int), int count)
{
    const juce::StringArray types { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" };
    for (int b = 0; b < count; ++b)
    {
        const Band band = defaultBand (b);
        const juce::String prefix = namePrefix + juce::String (b + 1) + " ";
        const auto id = [&] (const char* field) { return paramId (b, field); };
        using namespace paramid;

        rows.push_back (toggle (id (band::on), prefix + "On", band.on));
        rows.push_back (choice (id (band::type), prefix + "Type", types, (int) band.type));
        rows.push_back (geometric (id (band::freq), prefix + "Freq", 20.0f, 20000.0f, band.freqHz));
        rows.push_back (real (id (band::gain), prefix + "Gain", -18.0f, 18.0f, band.gainDb, 0.1f));
        rows.push_back (geometric (id (band::q), prefix + "Q", 0.1f, 10.0f, band.q));
    }
}

std::vector<Row> makeRows()
{
    using namespace paramid;
    const juce::StringArray keyNames (notenames::sharps, 12);
    std::vector<Row> rows;

    rows.push_back (toggle (bypass, "Bypass", false));
    rows.push_back (real (micVolume, "Mic Volume", 0.0f, 150.0f, 100.0f));
    rows.push_back (real (musicVolume, "Music Volume", 0.0f, 100.0f, 80.0f));
    rows.push_back (real (masterGain, "Master Gain", -24.0f, 12.0f, 0.0f));
    rows.push_back (real (monitorLevel, "Monitor Level", 0.0f, 100.0f, 80.0f));
    rows.push_back (toggle (speakerMode, "Speaker Mode", false));
    rows.push_back (real (afsSens, "Feedback Sensitivity", 0.0f, 100.0f, 50.0f));
    rows.push_back (real (autotuneAmount, "Tune Amount", 0.0f, 100.0f, 50.0f));
    rows.push_back (choice (autotuneMode, "Tune Mode", { "Classic", "Natural", "Hard Tune", "Off", "Custom" }, 0));
    rows.push_back (real (retuneSpeed, "Retune Speed", 0.0f, 400.0f, 40.0f, 0.1f, 0.35f));
    rows.push_back (real (humanize, "Humanize", 0.0f, 100.0f, 20.0f));
    rows.push_back (real (flexTune, "Flex-Tune", 0.0f, 100.0f, 0.0f));
    rows.push_back (real (vibrato, "Vibrato", 0.0f, 100.0f, 100.0f));

    // The custom scale starts as C major.
    const auto cMajor = vocaldsp::scales::maskFor (0, vocaldsp::scales::major, 0);
    for (int i = 0; i < 12; ++i)
        rows.push_back (toggle (noteParamId (i), "Note " + keyNames[i], ((cMajor >> i) & 1) != 0));

    rows.push_back (choice (scale, "Scale",
                            { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom",
                              "Harmonic Minor" },
                            vocaldsp::scales::chromatic));
    rows.push_back (choice (key, "Key", keyNames, 0));
    rows.push_back (real (tuningOffset, "Tuning Offset", -50.0f, 50.0f, 0.0f, 1.0f, 1.0f, "ct"));
    rows.push_back (choice (eqPreset, "EQ Preset", { "Custom", "Vocal Bright", "Warm Body", "De-Mud" }, 0));

    addBands (rows, "EQ ", &eqParamId, &vocaldsp::ParametricEq::defaultBand, voiceEqBands);

    rows.push_back (toggle (musicEqOn, "Music EQ On", false));
    rows.push_back (toggle (musicSpaceOn, "Vocal Space On", false));
    rows.push_back (toggle (musicSpkOn, "Small Speaker On", false));
    rows.push_back (real (musicSpkBass, "Virtual Bass", 0.0f, 100.0f, 50.0f, 1.0f));
    rows.push_back (real (musicSpkWidth, "Stereo Width", 0.0f, 150.0f, 100.0f, 1.0f));
    rows.push_back (toggle (musicVoxOn, "Vocal Reducer On", false));
    rows.push_back (real (musicVoxAmount, "Vocal Reducer Amount", 0.0f, 100.0f, 70.0f, 1.0f));
    rows.push_back (toggle (musicLevelOn, "Song Leveller On", false));
    rows.push_back (choice (musicLevelTarget, "Song Leveller Target", { "-20 LUFS", "-18 LUFS", "-16 LUFS" }, 1));
    rows.push_back (real (musicSpaceDb, "Vocal Space Amount", 0.0f, 6.0f, 3.0f, 0.5f));

    addBands (rows, "Music EQ ", &musicEqParamId, &vocaldsp::MusicEq::defaultBand, musicEqBands);

    rows.push_back (real (compAmount, "Compressor", 0.0f, 100.0f, 40.0f));
    rows.push_back (choice (compMode, "Compressor Mode", { "Vocal", "Soft", "Punchy", "Broadcast" }, 0));
    rows.push_back (real (inputTrimDb, "Input Trim", -12.0f, 24.0f, 0.0f));
    rows.push_back (real (gateThreshDb, "Gate Threshold", -80.0f, -20.0f, -54.0f));
    rows.push_back (real (gateRangeDb, "Gate Range", -60.0f, 0.0f, -40.0f));
    rows.push_back (real (compThreshDb, "Comp Threshold", -40.0f, 0.0f, -15.0f));
    rows.push_back (real (compRatio, "Comp Ratio", 1.0f, 10.0f, 3.0f));
    rows.push_back (real (compMakeupDb, "Comp Makeup", 0.0f, 18.0f, 3.0f));
    rows.push_back (real (deessAmount, "De-Esser", 0.0f, 100.0f, 40.0f));
    rows.push_back (real (reverbMix, "Reverb", 0.0f, 100.0f, 35.0f));
    rows.push_back (choice (reverbMode, "Reverb Mode", { "Room", "Hall", "Plate", "Lush Echo" }, 0));
    rows.push_back (toggle (tuneOn, "Tune On", true));
    rows.push_back (toggle (reverbOn, "Reverb On", true));
    rows.push_back (toggle (echoOn, "Echo On", true));
    rows.push_back (toggle (harmonyOn, "Harmony On", false));
    rows.push_back (choice (harmonyVoice, "Harmony Voice", { "3rd Up", "5th Up", "3rd Down", "Octave Down", "Octave Up" }, 0));
    rows.push_back (real (harmonyMix, "Harmony Level", 0.0f, 100.0f, 50.0f));
    rows.push_back (real (sfxVolume, "Sound Pad Volume", 0.0f, 100.0f, 80.0f));
    rows.push_back (whole (musicTranspose, "Music Transpose", -12, 12, 0));
    rows.push_back (choice (studioPreset, "Studio Preset",
                            { "Live Stream", "Pop Ballad", "Lush Echo Ballad", "Trap / Hard Tune", "Acoustic Natural",
                              "Podcast / Talk", "Bolero", "Male Warm Ballad", "Female Bright Ballad", "V-Pop Bright",
                              "Rap / Hip-hop", "Folk Lyrical", "Quan Ho & Cheo", "Ca Hue", "Vi Giam & Ho Quang",
                              "Cai Luong & Vong Co", "Southern Folk (Ly, Ho)" },
                            0));
    rows.push_back (choice (theme, "Theme", { "Light Studio", "Dark Studio" }, 1));
    rows.push_back (toggle (aiKey, "AI Key Detect", false));
    rows.push_back (real (reverbShortMix, "Short Reverb", 0.0f, 100.0f, 0.0f));
    rows.push_back (real (echoMix, "Echo Level", 0.0f, 100.0f, 0.0f));
    rows.push_back (choice (voiceFxMode, "Voice FX Mode",
                            { "Original Voice", "Vocal Bright", "Warm Body", "De-Mud", "Lofi", "Remix", "Baby Voice",
                              "Chipmunk", "CEO Deep", "PK Megaphone", "Monster" },
                            0));
    return rows;
}
} // namespace

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = makeRows();
    return table;
}

const Row* find (const juce::String& id)
{
    static const std::unordered_map<juce::String, const Row*> byId = []
    {
        std::unordered_map<juce::String, const Row*> map;
        for (const auto& row : rows())
            map.emplace (row.id, &row);
        return map;
    }();
    const auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

float freshValue (const juce::String& id, float otherwise)
{
    const auto* row = find (id);
    return row != nullptr ? row->fresh : otherwise;
}
} // namespace paramtable
