/*
 * Checks the parameter tree that params::createLayout builds: ids and their order, names, kinds,
 * ranges, fresh values, choice lists and value mappings, and then the note mask functions that
 * read and write the tree. TreeHost owns a tree without the rest of the application, and its small
 * accessors let a test write a plain value and read back what the tree made of it. Expected values
 * are written out by hand in the tests, so a change in the parameter table shows up as a mismatch
 * instead of being copied into the expectation. The last tests hand TreeHost small layouts of
 * their own, to see how the mask functions deal with unusual or absent parameters.
 */
#include <gtest/gtest.h>

#include "app/Parameters.h"
#include "dsp/MusicEq.h"
#include "dsp/ParameterTable.h"
#include "support/BareProcessor.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

namespace
{
// The smallest processor that owns a parameter tree, as the real one does.
class TreeHost : public zorvatest::BareProcessor
{
public:
    // The layout is taken by value and moved on into the tree, so a test can hand over its own
    // one; with no argument the host gets the application's full layout.
    explicit TreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout = params::createLayout())
        : state (*this, nullptr, "Parameters", std::move (layout))
    {
    }

    const juce::String getName() const override { return "TreeHost"; }

    // Throws on an unknown id instead of returning null, so a misspelt or removed parameter fails
    // the one test with its id in the message and callers can use the reference unchecked.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    // Reads the plain value the tree keeps for the parameter (Hz, dB, choice index), not the 0..1
    // position. The id must exist in the tree, as the pointer is used without a check.
    float raw (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    // Sets a plain value the way a user's change does.
    void set (const juce::String& id, float plain)
    {
        // convertTo0to1 first snaps the plain value to the parameter's range and step, then maps
        // it to 0..1. An out-of-range value passed here therefore tests the limits: 20 for a range
        // of -12..12 arrives as 12.
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // Public because the params functions under test take the tree itself. Its constructor
    // registers the parameters with this processor, which is why host.getParameters() lists them.
    juce::AudioProcessorValueTreeState state;
};

// JUCE's parameter base class has no id, so the id is fetched through the subclass that carries
// one. A parameter without an id gives an empty string, which then fails the comparison in the
// calling test.
juce::String parameterId (const juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
        return withId->getParameterID();
    return {};
}

// GoogleTest builds a new fixture for each test, so each one starts from a fresh tree and may
// change values without putting them back.
class Parameters : public ::testing::Test
{
protected:
    TreeHost host;
};
} // namespace

// Bands are counted from 0 in code but from 1 in the ids, so band 5 gives "EQ6_Q". Being one off
// here would address the neighbouring band without any error.
TEST (ParameterIds, EqBandFieldForms)
{
    EXPECT_EQ (paramtable::eqParamId (0, "ON"), "EQ1_ON");
    EXPECT_EQ (paramtable::eqParamId (5, "Q"), "EQ6_Q");
    EXPECT_EQ (paramtable::eqParamId (2, "FREQ"), "EQ3_FREQ");
    EXPECT_EQ (paramtable::musicEqParamId (7, "GAIN"), "MEQ8_GAIN");
    EXPECT_EQ (paramtable::musicEqParamId (0, "TYPE"), "MEQ1_TYPE");
    EXPECT_EQ (paramtable::eqParamId (11, "ON"), "EQ12_ON");  // the band is not checked
}

TEST_F (Parameters, AllParametersInDeclarationOrder)
{
    // The order is spelled out instead of read from the table, because comparing the tree with the
    // table alone would not notice a row that moved in both.
    juce::StringArray expected { "BYPASS", "MIC_VOLUME", "MUSIC_VOLUME", "GAIN", "MONITOR_LEVEL", "SPEAKER_MODE",
                                 "AFS_SENS", "AUTOTUNE_AMOUNT", "AUTOTUNE_MODE", "RETUNE_SPEED", "HUMANIZE",
                                 "FLEX_TUNE", "VIBRATO" };
    for (int i = 0; i < 12; ++i)
        expected.add ("NOTE_" + juce::String (i));
    expected.addArray ({ "SCALE", "KEY", "TUNING_OFFSET", "EQ_PRESET" });
    const char* fields[] = { "ON", "TYPE", "FREQ", "GAIN", "Q" };
    for (int n = 1; n <= 6; ++n)
        for (auto* field : fields)
            expected.add ("EQ" + juce::String (n) + "_" + field);
    expected.addArray ({ "MUSIC_EQ_ON", "MUSIC_SPACE_ON", "MUSIC_SPK_ON", "MUSIC_SPK_BASS", "MUSIC_SPK_WIDTH",
                         "MUSIC_VOX_ON", "MUSIC_VOX_AMOUNT", "MUSIC_LEVEL_ON", "MUSIC_LEVEL_TARGET", "MUSIC_SPACE_DB" });
    for (int n = 1; n <= 8; ++n)
        for (auto* field : fields)
            expected.add ("MEQ" + juce::String (n) + "_" + field);
    expected.addArray ({ "COMP_AMOUNT", "COMP_MODE", "INPUT_TRIM_DB", "GATE_THRESH_DB", "GATE_RANGE_DB",
                         "COMP_THRESH_DB", "COMP_RATIO", "COMP_MAKEUP_DB", "DEESS_AMOUNT", "REVERB_MIX", "REVERB_MODE",
                         "TUNE_ON", "REVERB_ON", "ECHO_ON", "HARMONY_ON", "HARMONY_VOICE", "HARMONY_MIX",
                         "SFX_VOLUME", "MUSIC_TRANSPOSE", "STUDIO_PRESET", "THEME", "AI_KEY", "REVERB_SHORT_MIX",
                         "ECHO_MIX", "VOICE_FX_MODE" });
    // Guards the hand-made list itself: 13 leading ids, 12 notes, 4 more, 6 x 5 voice EQ fields,
    // 10 music ids, 8 x 5 music EQ fields and 25 at the end make 134.
    ASSERT_EQ (expected.size(), 134);

    // The released parameters keep their indices; a later row follows them, and the tree
    // holds exactly the table's rows, each with its unit label.
    const auto& all = host.getParameters();
    const auto& rows = paramtable::rows();
    // New parameters may be appended, hence "at least" here, while the next check ties the tree to
    // the table's exact size. Both are ASSERTs because the loop below indexes rows by the tree's
    // size.
    ASSERT_GE (all.size(), expected.size());
    ASSERT_EQ (all.size(), (int) rows.size());
    for (int i = 0; i < all.size(); ++i)
    {
        const auto id = parameterId (all[i]);
        if (i < expected.size())
            EXPECT_EQ (id, expected[i]) << "index " << i;
        EXPECT_EQ (id, rows[(size_t) i].id) << "index " << i;
        EXPECT_EQ (all[i]->getVersionHint(), 0) << id;
        EXPECT_EQ (all[i]->getLabel(), rows[(size_t) i].unit) << id;
    }
    // The position in the expected list serves as the index into the tree, which holds because the
    // loop above has compared the two index by index.
    EXPECT_EQ (all[expected.indexOf ("TUNING_OFFSET")]->getLabel(), "ct");
}

// Names, kinds, ranges and fresh values of a spread of parameters.
TEST_F (Parameters, RepresentativeDefinitions)
{
    enum Kind { Switch, Float, Choice, Int };
    // One expected definition. The numbers are plain values; for a choice they are item indices,
    // so max is the item count less one: SCALE has seven items and runs 0..6. Rows that leave skew
    // out expect a linear range.
    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float min, max, step, fresh;
        float skew = 1.0f;
    };
    const Row rows[] = {
        { "BYPASS", "Bypass", Switch, 0, 1, 1, 0 },
        { "MIC_VOLUME", "Mic Volume", Float, 0, 150, 0.01f, 100 },
        { "GAIN", "Master Gain", Float, -24, 12, 0.01f, 0 },
        { "AFS_SENS", "Feedback Sensitivity", Float, 0, 100, 0.01f, 50 },
        { "AUTOTUNE_MODE", "Tune Mode", Choice, 0, 4, 1, 0 },
        { "RETUNE_SPEED", "Retune Speed", Float, 0, 400, 0.1f, 40, 0.35f },
        { "FLEX_TUNE", "Flex-Tune", Float, 0, 100, 0.01f, 0 },
        { "VIBRATO", "Vibrato", Float, 0, 100, 0.01f, 100 },
        { "NOTE_0", "Note C", Switch, 0, 1, 1, 1 },
        { "NOTE_1", "Note C#", Switch, 0, 1, 1, 0 },
        { "NOTE_11", "Note B", Switch, 0, 1, 1, 1 },
        { "SCALE", "Scale", Choice, 0, 6, 1, 2 },
        { "KEY", "Key", Choice, 0, 11, 1, 0 },
        { "TUNING_OFFSET", "Tuning Offset", Float, -50, 50, 1, 0 },
        { "EQ_PRESET", "EQ Preset", Choice, 0, 3, 1, 0 },
        { "EQ1_ON", "EQ 1 On", Switch, 0, 1, 1, 1 },
        { "EQ1_TYPE", "EQ 1 Type", Choice, 0, 4, 1, 0 },
        { "EQ1_GAIN", "EQ 1 Gain", Float, -18, 18, 0.1f, 0 },
        { "EQ2_GAIN", "EQ 2 Gain", Float, -18, 18, 0.1f, -2 },
        { "EQ3_GAIN", "EQ 3 Gain", Float, -18, 18, 0.1f, -1.5f },
        { "EQ6_TYPE", "EQ 6 Type", Choice, 0, 4, 1, 3 },
        { "EQ6_GAIN", "EQ 6 Gain", Float, -18, 18, 0.1f, 4 },
        { "MUSIC_SPK_BASS", "Virtual Bass", Float, 0, 100, 1, 50 },
        { "MUSIC_SPK_WIDTH", "Stereo Width", Float, 0, 150, 1, 100 },
        { "MUSIC_VOX_AMOUNT", "Vocal Reducer Amount", Float, 0, 100, 1, 70 },
        { "MUSIC_LEVEL_TARGET", "Song Leveller Target", Choice, 0, 2, 1, 1 },
        { "MUSIC_SPACE_DB", "Vocal Space Amount", Float, 0, 6, 0.5f, 3 },
        { "MEQ1_ON", "Music EQ 1 On", Switch, 0, 1, 1, 0 },
        { "MEQ8_TYPE", "Music EQ 8 Type", Choice, 0, 4, 1, 4 },
        { "MEQ8_GAIN", "Music EQ 8 Gain", Float, -18, 18, 0.1f, 0 },
        { "COMP_MODE", "Compressor Mode", Choice, 0, 3, 1, 0 },
        { "INPUT_TRIM_DB", "Input Trim", Float, -12, 24, 0.01f, 0 },
        { "GATE_THRESH_DB", "Gate Threshold", Float, -80, -20, 0.01f, -54 },
        { "GATE_RANGE_DB", "Gate Range", Float, -60, 0, 0.01f, -40 },
        { "COMP_THRESH_DB", "Comp Threshold", Float, -40, 0, 0.01f, -15 },
        { "COMP_RATIO", "Comp Ratio", Float, 1, 10, 0.01f, 3 },
        { "COMP_MAKEUP_DB", "Comp Makeup", Float, 0, 18, 0.01f, 3 },
        { "DEESS_AMOUNT", "De-Esser", Float, 0, 100, 0.01f, 40 },
        { "REVERB_MIX", "Reverb", Float, 0, 100, 0.01f, 35 },
        { "REVERB_MODE", "Reverb Mode", Choice, 0, 3, 1, 0 },
        { "TUNE_ON", "Tune On", Switch, 0, 1, 1, 1 },
        { "HARMONY_VOICE", "Harmony Voice", Choice, 0, 4, 1, 0 },
        { "HARMONY_MIX", "Harmony Level", Float, 0, 100, 0.01f, 50 },
        { "SFX_VOLUME", "Sound Pad Volume", Float, 0, 100, 0.01f, 80 },
        { "MUSIC_TRANSPOSE", "Music Transpose", Int, -12, 12, 1, 0 },
        { "STUDIO_PRESET", "Studio Preset", Choice, 0, 16, 1, 0 },
        { "THEME", "Theme", Choice, 0, 1, 1, 1 },
        { "AI_KEY", "AI Key Detect", Switch, 0, 1, 1, 0 },
        { "REVERB_SHORT_MIX", "Short Reverb", Float, 0, 100, 0.01f, 0 },
        { "ECHO_MIX", "Echo Level", Float, 0, 100, 0.01f, 0 },
        { "VOICE_FX_MODE", "Voice FX Mode", Choice, 0, 10, 1, 0 },
    };

    for (const auto& row : rows)
    {
        // Names the row in each failure message below, since the checks themselves print just the
        // numbers.
        SCOPED_TRACE (row.id);
        auto& p = host.param (row.id);
        EXPECT_EQ (p.getName (100), row.name);

        // The kind is tested apart from the range because a switch and a two-item choice share the
        // same numbers: BYPASS and THEME both run 0..1 in steps of 1.
        switch (row.kind)
        {
            case Switch: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr); break;
            case Float: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr); break;
            case Choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&p), nullptr); break;
            case Int: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&p), nullptr); break;
        }

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // Compared with a tolerance because the fresh value may have been through the 0..1 mapping
        // and back, which costs a float a few last digits.
        EXPECT_NEAR (host.raw (row.id), row.fresh, 1e-4f);
    }
}

// A choice is held as an index, so the order of the items matters as much as their wording:
// inserting one in the middle would give the values behind it another meaning.
TEST_F (Parameters, ChoiceLists)
{
    struct Row
    {
        const char* id;
        juce::StringArray items;
    };
    const Row rows[] = {
        { "AUTOTUNE_MODE", { "Classic", "Natural", "Hard Tune", "Off", "Custom" } },
        { "SCALE", { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom", "Harmonic Minor" } },
        { "KEY", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "EQ_PRESET", { "Custom", "Vocal Bright", "Warm Body", "De-Mud" } },
        { "EQ4_TYPE", { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" } },
        { "MEQ5_TYPE", { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" } },
        { "MUSIC_LEVEL_TARGET", { "-20 LUFS", "-18 LUFS", "-16 LUFS" } },
        { "COMP_MODE", { "Vocal", "Soft", "Punchy", "Broadcast" } },
        { "REVERB_MODE", { "Room", "Hall", "Plate", "Lush Echo" } },
        { "HARMONY_VOICE", { "3rd Up", "5th Up", "3rd Down", "Octave Down", "Octave Up" } },
        { "STUDIO_PRESET", { "Live Stream", "Pop Ballad", "Lush Echo Ballad", "Trap / Hard Tune", "Acoustic Natural",
                             "Podcast / Talk", "Bolero", "Male Warm Ballad", "Female Bright Ballad", "V-Pop Bright",
                             "Rap / Hip-hop", "Folk Lyrical", "Quan Ho & Cheo", "Ca Hue", "Vi Giam & Ho Quang",
                             "Cai Luong & Vong Co", "Southern Folk (Ly, Ho)" } },
        { "THEME", { "Light Studio", "Dark Studio" } },
        { "VOICE_FX_MODE", { "Original Voice", "Vocal Bright", "Warm Body", "De-Mud", "Lofi", "Remix", "Baby Voice",
                             "Chipmunk", "CEO Deep", "PK Megaphone", "Monster" } },
    };

    for (const auto& row : rows)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&host.param (row.id));
        // Stops the test here, as the next line reads the list through this pointer.
        ASSERT_NE (choice, nullptr) << row.id;
        EXPECT_EQ (choice->choices, row.items) << row.id;
    }

    // Ties fresh indices to the text shown for them: SCALE starts at index 2, which is the third
    // item.
    EXPECT_EQ (host.param ("SCALE").getCurrentValueAsText(), "Chromatic");
    EXPECT_EQ (host.param ("THEME").getCurrentValueAsText(), "Dark Studio");
    EXPECT_EQ (host.param ("STUDIO_PRESET").getCurrentValueAsText(), "Live Stream");
    EXPECT_EQ (host.param ("MUSIC_LEVEL_TARGET").getCurrentValueAsText(), "-18 LUFS");
}

TEST_F (Parameters, FreshSwitches)
{
    // The ids of the switches that start on; a switch not listed must start off. The seven notes
    // are C D E F G A B, so a first change to the custom scale starts from C major and not from
    // silence.
    const std::set<juce::String> on { "TUNE_ON", "REVERB_ON", "ECHO_ON",
                                      "EQ1_ON", "EQ2_ON", "EQ3_ON", "EQ4_ON", "EQ5_ON", "EQ6_ON",
                                      "MEQ2_ON", "MEQ3_ON", "MEQ4_ON", "MEQ5_ON", "MEQ6_ON", "MEQ7_ON",
                                      "NOTE_0", "NOTE_2", "NOTE_4", "NOTE_5", "NOTE_7", "NOTE_9", "NOTE_11" };
    // Counted so that a switch turned into another kind of parameter is noticed; the loop would
    // otherwise just pass over it.
    int switches = 0;
    for (auto* p : host.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterBool*> (p) == nullptr)
            continue;
        ++switches;
        const auto id = parameterId (p);
        EXPECT_EQ (host.raw (id), on.count (id) ? 1.0f : 0.0f) << id;
    }
    EXPECT_EQ (switches, 12 + 6 + 8 + 12);  // notes, voice bands, music bands, the rest
}

// Every band of both EQs starts from its default record.
TEST_F (Parameters, FreshEqBands)
{
    // Expected start of one band, in band order. The type is an index into Low Cut, Low Shelf,
    // Bell, High Shelf, High Cut, so voice band 6 with type 3 is a high shelf at 8500 Hz.
    struct Row
    {
        int type;
        float freq, gain, q;
        bool on;
    };
    const Row voice[6] = { { 0, 70, 0, 0.707f, true }, { 1, 110, -2, 0.707f, true }, { 2, 380, -1.5f, 1.1f, true },
                           { 2, 1200, 0, 1, true }, { 2, 2800, 3, 1, true }, { 3, 8500, 4, 0.707f, true } };
    const Row music[8] = { { 0, 30, 0, 0.707f, false }, { 1, 90, 0, 0.707f, true }, { 2, 250, 0, 1, true },
                           { 2, 800, 0, 1, true }, { 2, 2500, 0, 1, true }, { 2, 6000, 0, 1, true },
                           { 3, 10000, 0, 0.707f, true }, { 4, 18000, 0, 0.707f, false } };

    // One check serves both EQs: the id function is passed as a pointer and, compared by address,
    // also tells which name prefix to expect. Frequencies get a relative tolerance, 0.18 Hz at
    // 18000 Hz, as their rounding error grows with the value.
    const auto check = [this] (const Row& row, juce::String (*id) (int, const char*), int band)
    {
        SCOPED_TRACE (id (band, "ON"));
        EXPECT_EQ (host.raw (id (band, "ON")), row.on ? 1.0f : 0.0f);
        EXPECT_EQ (host.raw (id (band, "TYPE")), (float) row.type);
        EXPECT_NEAR (host.raw (id (band, "FREQ")), row.freq, row.freq * 1e-5f);
        EXPECT_NEAR (host.raw (id (band, "GAIN")), row.gain, 1e-5f);
        EXPECT_NEAR (host.raw (id (band, "Q")), row.q, 1e-5f);
        // Cuts the field off the displayed name, so "Music EQ 3 Gain" becomes "Music EQ 3", and
        // sets it against the zero-based band plus one.
        EXPECT_EQ (host.param (id (band, "GAIN")).getName (100).upToLastOccurrenceOf (" ", false, false),
                   (id == &paramtable::eqParamId ? "EQ " : "Music EQ ") + juce::String (band + 1));
    };
    for (int b = 0; b < 6; ++b)
        check (voice[b], &paramtable::eqParamId, b);
    for (int b = 0; b < 8; ++b)
        check (music[b], &paramtable::musicEqParamId, b);

    // The music table is also what the music EQ hands out, with indices held to 0..7.
    for (int i = -2; i < 10; ++i)
    {
        // Runs two steps past each end: -2 and -1 must give band 0, and 8 and 9 must give band 7.
        // The values are compared exactly, since these records do not pass through the 0..1
        // mapping.
        const auto band = vocaldsp::MusicEq::defaultBand (i);
        const auto& row = music[std::clamp (i, 0, 7)];
        EXPECT_EQ (band.type, row.type) << i;
        EXPECT_EQ (band.freqHz, row.freq) << i;
        EXPECT_EQ (band.gainDb, row.gain) << i;
        EXPECT_EQ (band.q, row.q) << i;
        EXPECT_EQ (band.on, row.on) << i;
    }
}

TEST_F (Parameters, RetuneSpeedIsSkewed)
{
    auto& p = host.param ("RETUNE_SPEED");
    // With a skew of 0.35 the middle position gives 400 x 0.5^(1/0.35) = 55.204, which the 0.1
    // step rounds to 55.2. The other way, the default of 40 sits at (40/400)^0.35 = 0.4467.
    EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.5f), 55.2f);
    EXPECT_NEAR (p.getDefaultValue(), 0.4467f, 1e-4f);

    // The same mapping seen through the tree: once from a position, as a slider or host sends it,
    // and once from a plain value, where 123.456 snaps to 123.5.
    p.setValueNotifyingHost (0.5f);
    EXPECT_FLOAT_EQ (host.raw ("RETUNE_SPEED"), 55.2f);
    host.set ("RETUNE_SPEED", 123.456f);
    EXPECT_FLOAT_EQ (host.raw ("RETUNE_SPEED"), 123.5f);
}

TEST_F (Parameters, EqFrequencyAndQAreLogarithmicWithoutSteps)
{
    for (const char* id : { "EQ1_FREQ", "EQ6_FREQ", "MEQ1_FREQ", "MEQ8_FREQ" })
    {
        SCOPED_TRACE (id);
        auto& p = host.param (id);
        // An interval of 0 means no snapping, so a frequency such as 70.1234 Hz reads back as it
        // was set and not rounded.
        EXPECT_EQ (p.getNormalisableRange().interval, 0.0f);
        // The curve is 20 x 1000^position: halfway gives 20 x 31.623 = 632.456 Hz, and 70 Hz sits
        // at ln(3.5) / ln(1000) = 0.18136.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), 632.456f, 0.01f);
        EXPECT_NEAR (p.convertTo0to1 (70.0f), 0.18136f, 1e-5f);

        struct Row { float set, reads; };
        // A logarithm has no value at 0 or below, so such input must be held to 20 Hz before it is
        // mapped. NaN must end there too, because it fails ordinary comparisons and could
        // otherwise pass a clamp and reach the filters.
        for (auto [set, reads] : { Row { 30000, 20000 }, Row { 10, 20 }, Row { 0, 20 }, Row { -5, 20 },
                                   Row { std::numeric_limits<float>::quiet_NaN(), 20 }, Row { 70.1234f, 70.1234f },
                                   Row { 20, 20 }, Row { 20000, 20000 } })
        {
            host.set (id, set);
            EXPECT_NEAR (host.raw (id), reads, reads * 1e-5f) << "set " << set;
        }
    }

    for (const char* id : { "EQ3_Q", "MEQ4_Q" })
    {
        SCOPED_TRACE (id);
        auto& p = host.param (id);
        // Q runs 0.1 x 100^position, so the middle of the control is exactly 1 and each half
        // covers a factor of ten.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), 1.0f, 1e-5f);
        EXPECT_NEAR (p.convertFrom0to1 (0.0f), 0.1f, 1e-6f);
        EXPECT_NEAR (p.convertFrom0to1 (1.0f), 10.0f, 1e-4f);
        host.set (id, 0.7071f);
        EXPECT_NEAR (host.raw (id), 0.7071f, 1e-5f);
        host.set (id, 50.0f);
        EXPECT_NEAR (host.raw (id), 10.0f, 1e-4f);
    }
}

TEST_F (Parameters, WholeNumberSteps)
{
    // The range is symmetric, so the middle position must mean no transposition at all.
    EXPECT_EQ (host.param ("MUSIC_TRANSPOSE").convertFrom0to1 (0.5f), 0.0f);
    for (auto [set, reads] : { std::pair { 3.4f, 3.0f }, { -7.6f, -8.0f }, { 20.0f, 12.0f }, { -20.0f, -12.0f } })
    {
        host.set ("MUSIC_TRANSPOSE", set);
        EXPECT_EQ (host.raw ("MUSIC_TRANSPOSE"), reads) << set;
    }
    // Positions that fall between whole steps: 0.37 is -12 + 24 x 0.37 = -3.12 and has to read -3.
    // A host can send such values, and the tree must not pass a fraction on.
    for (float normalised : { 0.013f, 0.37f, 0.61f, 0.999f })
    {
        host.param ("MUSIC_TRANSPOSE").setValueNotifyingHost (normalised);
        const float v = host.raw ("MUSIC_TRANSPOSE");
        EXPECT_EQ (v, std::round (v)) << normalised;
    }

    // TUNING_OFFSET is a float parameter with a step of 1, so its rounding comes from the range
    // and is tested apart from the int parameter above.
    for (auto [set, reads] : { std::pair { 12.4f, 12.0f }, { -3.6f, -4.0f }, { 75.0f, 50.0f } })
    {
        host.set ("TUNING_OFFSET", set);
        EXPECT_EQ (host.raw ("TUNING_OFFSET"), reads) << set;
    }
    // The last round of the loop left 75 clamped to 50; its text has no decimals.
    EXPECT_EQ (host.param ("TUNING_OFFSET").getCurrentValueAsText(), "50");
}

TEST_F (Parameters, EffectiveNoteMaskFollowsKeyAndScale)
{
    // A fresh tree is chromatic.
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0xFFF);

    // G major whatever the note switches say.
    host.set ("SCALE", 0);
    // Bit n of the mask stands for NOTE_n, with C as bit 0. G major is C D E F# G A B, bits 0, 2,
    // 4, 6, 7, 9 and 11, which is 0xAD5. The two switches set next contradict that scale (C# on, C
    // off) and must not show in the result.
    host.set ("KEY", 7);
    host.set ("NOTE_1", 1);
    host.set ("NOTE_0", 0);
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0xAD5);

    // Harmonic minor on D. The mask 0x6B7 has eight notes, C C# D E F G A A#: both the plain
    // seventh C and the raised seventh C# are allowed.
    host.set ("SCALE", 6);
    host.set ("KEY", 2);
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0x6B7);

    // The custom scale reads the switches: now C# D E F G A B.
    host.set ("SCALE", 5);
    // KEY is still 2 here, yet the mask equals the switches as they stand: the custom scale is not
    // turned to the key.
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0xAB6);
}

TEST_F (Parameters, SetCustomNoteMaskWritesSwitchesAndSelectsCustom)
{
    // Keeps the last value heard for each id, so the test can tell that a change was announced and
    // not just written.
    struct Listener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override { heard.set (id, value); }
        juce::NamedValueSet heard;
    } listener;
    host.state.addParameterListener ("SCALE", &listener);
    host.state.addParameterListener ("NOTE_4", &listener);

    // Starts from G major so that the call has to change the scale. The mask 0x091 is bits 0, 4
    // and 7, the notes C E G, counted from C and not from the key.
    host.set ("KEY", 7);
    host.set ("SCALE", 0);
    params::setCustomNoteMask (host.state, 0x091);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (host.raw ("NOTE_" + juce::String (i)), (i == 0 || i == 4 || i == 7) ? 1.0f : 0.0f) << i;
    EXPECT_EQ (host.raw ("SCALE"), 5.0f);
    EXPECT_EQ (host.param ("SCALE").getCurrentValueAsText(), "Custom");
    // The key keeps its value: choosing notes by hand does not touch it, so going back to a named
    // scale finds the same key.
    EXPECT_EQ (host.raw ("KEY"), 7.0f);
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0x091);

    // Listeners hear it like a user's change.
    EXPECT_EQ ((float) listener.heard["SCALE"], 5.0f);
    // NOTE_4 was already on in the fresh tree, but the listener must still hold 1 for it after the
    // call.
    EXPECT_EQ ((float) listener.heard["NOTE_4"], 1.0f);

    // Bits above B are dropped; an empty set means every note.
    params::setCustomNoteMask (host.state, 0xF800);
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0x800);
    // With no note allowed there would be nothing to tune to, so a mask of 0 comes back as all
    // twelve notes.
    params::setCustomNoteMask (host.state, 0);
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0xFFF);

    // The tree belongs to the fixture and outlives the local listener, so it must be detached
    // before it goes out of scope.
    host.state.removeParameterListener ("SCALE", &listener);
    host.state.removeParameterListener ("NOTE_4", &listener);
}

// Other trees: the functions read what exists and skip what does not.
TEST (NoteMaskOnOtherTrees, ANoteAtExactlyHalfWayIsOff)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Float parameters stand in for the note switches because a bool parameter cannot hold 0.5.
    // SCALE starts at 5, the custom scale, so that the notes are read at all.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "NOTE_2", 0 }, "n", 0.0f, 1.0f, 0.5f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "NOTE_4", 0 }, "n", 0.0f, 1.0f, 0.51f),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "SCALE", 0 }, "Scale", 0, 6, 5));
    TreeHost host (std::move (layout));
    // Makes sure the value really is exactly 0.5; a rounding error in either direction would leave
    // the boundary untested.
    ASSERT_EQ (host.raw ("NOTE_2"), 0.5f);

    // Bit 4 alone: 0.51 counts as on and 0.5 does not. The ten notes this tree lacks count as off,
    // and the absent KEY does no harm.
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0x010);
}

TEST (NoteMaskOnOtherTrees, MissingParametersAreSkipped)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Creates the even notes alone (C D E F# G# A#), all off, so both functions meet gaps between
    // parameters that exist.
    for (int i = 0; i < 12; i += 2)
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "NOTE_" + juce::String (i), 0 },
                                                                "n", false));
    TreeHost host (std::move (layout));

    // Without "KEY" and "SCALE" the fresh tree's chromatic scale applies.
    EXPECT_EQ (params::effectiveNoteMask (host.state), 0xFFF);

    // 0x0AB is bits 0, 1, 3, 5 and 7. Of these just NOTE_0 exists here, so it alone turns on; the
    // odd ones and the selection of the custom scale have no parameter to go to and are passed
    // over.
    params::setCustomNoteMask (host.state, 0x0AB);
    for (int i = 0; i < 12; i += 2)
        EXPECT_EQ (host.raw ("NOTE_" + juce::String (i)), i == 0 ? 1.0f : 0.0f) << i;
}
