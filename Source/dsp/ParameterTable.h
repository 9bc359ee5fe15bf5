#pragma once
// The processor's parameter tree as a table: for every parameter its id, name, kind,
// range, default and unit. The tree (app/Parameters.cpp) is built from it, and code that
// names a parameter takes the id from paramid:: below instead of spelling it. Saved
// states, presets, share codes and take files store these ids and plain values, so an
// id or a default never changes once released.
//
// Plain C++ and juce_core only: the table is read by the voice chain, the presets and the
// windows alike.
#include <juce_core/juce_core.h>

#include <vector>

// Ids of the single parameters, in tree order. The EQ band fields and the note switches
// come from paramtable::eqParamId, musicEqParamId and noteParamId.
namespace paramid
{
inline constexpr char bypass[] = "BYPASS";
inline constexpr char micVolume[] = "MIC_VOLUME";
inline constexpr char musicVolume[] = "MUSIC_VOLUME";
inline constexpr char masterGain[] = "GAIN";
inline constexpr char monitorLevel[] = "MONITOR_LEVEL";
inline constexpr char speakerMode[] = "SPEAKER_MODE";
inline constexpr char afsSens[] = "AFS_SENS";
inline constexpr char autotuneAmount[] = "AUTOTUNE_AMOUNT";
inline constexpr char autotuneMode[] = "AUTOTUNE_MODE";
inline constexpr char retuneSpeed[] = "RETUNE_SPEED";
inline constexpr char humanize[] = "HUMANIZE";
inline constexpr char flexTune[] = "FLEX_TUNE";
inline constexpr char vibrato[] = "VIBRATO";
inline constexpr char scale[] = "SCALE";
inline constexpr char key[] = "KEY";
inline constexpr char tuningOffset[] = "TUNING_OFFSET";
inline constexpr char eqPreset[] = "EQ_PRESET";
inline constexpr char musicEqOn[] = "MUSIC_EQ_ON";
inline constexpr char musicSpaceOn[] = "MUSIC_SPACE_ON";
inline constexpr char musicSpkOn[] = "MUSIC_SPK_ON";
inline constexpr char musicSpkBass[] = "MUSIC_SPK_BASS";
inline constexpr char musicSpkWidth[] = "MUSIC_SPK_WIDTH";
inline constexpr char musicVoxOn[] = "MUSIC_VOX_ON";
inline constexpr char musicVoxAmount[] = "MUSIC_VOX_AMOUNT";
inline constexpr char musicLevelOn[] = "MUSIC_LEVEL_ON";
inline constexpr char musicLevelTarget[] = "MUSIC_LEVEL_TARGET";
inline constexpr char musicSpaceDb[] = "MUSIC_SPACE_DB";
inline constexpr char compAmount[] = "COMP_AMOUNT";
inline constexpr char compMode[] = "COMP_MODE";
inline constexpr char inputTrimDb[] = "INPUT_TRIM_DB";
inline constexpr char gateThreshDb[] = "GATE_THRESH_DB";
inline constexpr char gateRangeDb[] = "GATE_RANGE_DB";
inline constexpr char compThreshDb[] = "COMP_THRESH_DB";
inline constexpr char compRatio[] = "COMP_RATIO";
inline constexpr char compMakeupDb[] = "COMP_MAKEUP_DB";
inline constexpr char deessAmount[] = "DEESS_AMOUNT";
inline constexpr char reverbMix[] = "REVERB_MIX";
inline constexpr char reverbMode[] = "REVERB_MODE";
inline constexpr char tuneOn[] = "TUNE_ON";
inline constexpr char reverbOn[] = "REVERB_ON";
inline constexpr char echoOn[] = "ECHO_ON";
inline constexpr char harmonyOn[] = "HARMONY_ON";
inline constexpr char harmonyVoice[] = "HARMONY_VOICE";
inline constexpr char harmonyMix[] = "HARMONY_MIX";
inline constexpr char sfxVolume[] = "SFX_VOLUME";
inline constexpr char musicTranspose[] = "MUSIC_TRANSPOSE";
inline constexpr char studioPreset[] = "STUDIO_PRESET";
inline constexpr char theme[] = "THEME";
inline constexpr char aiKey[] = "AI_KEY";
inline constexpr char reverbShortMix[] = "REVERB_SHORT_MIX";
inline constexpr char echoMix[] = "ECHO_MIX";
inline constexpr char voiceFxMode[] = "VOICE_FX_MODE";

// Field names of an EQ band's ids: (0, band::gain) gives "EQ1_GAIN".
namespace band
{
inline constexpr char on[] = "ON";
inline constexpr char type[] = "TYPE";
inline constexpr char freq[] = "FREQ";
inline constexpr char gain[] = "GAIN";
inline constexpr char q[] = "Q";
// The five in the order of a band's rows in the tree.
inline constexpr const char* fields[5] = { on, type, freq, gain, q };
} // namespace band
} // namespace paramid

namespace paramtable
{
enum class Kind
{
    real,     // a float range
    whole,    // a whole number from min to max, step 1
    toggle,   // a switch: 0 off, 1 on
    choice    // one of items, stored as its index
};

// How a real range maps its 0..1 position to a value.
enum class Curve
{
    stepped,     // linear or skewed from min to max, in steps of `step` (0: no step)
    geometric    // the middle position is the geometric mean of the ends; no step
};

// Where a parameter is named besides the tree. The take's voice list, the share codes'
// sound group, the assistant's quick switches, the music settings the windows read and the
// names the user reads are built from these, so a parameter joins them on its row alone.
struct Facts
{
    const char* shown = nullptr;   // the name the user reads, in English (translated where shown); null: generated or none
    int take = 0;                  // its place in a take's voice list (the take panel's order, ascending); 0: takes leave it out
    bool shared = false;           // a share code carries it, besides the ids the studio presets set
    bool assistant = false;        // the assistant may set it, besides the ids the studio presets set
    bool music = false;            // a setting of the music path's stages (its EQ, space, speakers, reducer, leveller)
};

// The take place of the voice EQ bands: after every other take parameter, in table order.
inline constexpr int takeAfterAll = 1000;

struct Row
{
    juce::String id;
    juce::String name;             // the host-facing name; never translated
    Kind kind = Kind::real;
    float min = 0.0f, max = 1.0f;
    float step = 0.01f;
    float skew = 1.0f;
    Curve curve = Curve::stepped;
    float fresh = 0.0f;            // the default, as a plain value (a choice's index, a switch's 0/1)
    juce::StringArray items;       // a choice's items, in index order
    juce::String unit;             // the unit label hosts show next to the value
    Facts facts;
};

inline constexpr int voiceEqBands = 6;
inline constexpr int musicEqBands = 8;

// Every parameter in the tree's index order: the single ones, the note switches, the
// voice EQ bands after EQ_PRESET, the music EQ bands after MUSIC_SPACE_DB.
const std::vector<Row>& rows();

// The row of an id, or nullptr for an id the tree does not have.
const Row* find (const juce::String& id);

// The ids of the rows a fact selects, in table order.
juce::StringArray idsWhere (bool (*select) (const Row&));

// The default plain value of an id; `otherwise` for an id the tree does not have.
float freshValue (const juce::String& id, float otherwise = 0.0f);

// Ids of voice EQ band fields: band counted from 0, e.g. (0, "ON") gives "EQ1_ON".
// The band is not checked.
inline juce::String eqParamId (int band, const char* field)
{
    return "EQ" + juce::String (band + 1) + "_" + field;
}

// The same for the music EQ: (7, "GAIN") gives "MEQ8_GAIN".
inline juce::String musicEqParamId (int band, const char* field)
{
    return "MEQ" + juce::String (band + 1) + "_" + field;
}

// The note switch of a pitch class 0..11: "NOTE_0" is C. The pitch class is not checked.
inline juce::String noteParamId (int pitchClass)
{
    return "NOTE_" + juce::String (pitchClass);
}
} // namespace paramtable
