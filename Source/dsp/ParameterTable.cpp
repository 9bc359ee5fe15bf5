/*
 * Builds the full parameter list once, in a fixed order, and answers lookups from it. Small
 * helpers each fill one kind of row, and makeRows() strings their results together, calling
 * addBands() for the two equalisers. rows() keeps the finished vector for the life of the program.
 * find() indexes that vector by id and hands out pointers into it, and freshValue() goes through
 * find(), while idsWhere() scans the rows in order. Nothing changes a row after it is built, which
 * is what keeps those pointers valid.
 */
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

// Kind and curve are left at Row's own defaults, real and stepped. Neither the order of min and
// max nor the default's place between them is checked here.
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

// The step is cleared because Row would otherwise start it at 0.01, and a geometric curve has
// none. Both ends must be above zero for a geometric mean to make sense.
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

// Row's default range of 0 to 1 already fits a switch, so only the step has to change: with 1
// there is nothing between off and on.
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

// The value is an index into items, so the range runs from Row's default min of 0 to the last
// index. The starting index is not checked against the list.
Row choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, int fresh)
{
    Row row;
    row.id = id;
    row.name = name;
    row.kind = Kind::choice;
    // Five items give a max of 4. An empty list would give -1, below min, so a choice needs at
    // least one item.
    row.max = (float) (items.size() - 1);
    row.step = 1.0f;
    row.items = items;
    row.fresh = (float) fresh;
    return row;
}

// The row with what else names it.
Row with (Row row, const Facts& facts)
{
    // This replaces the whole Facts of the row, it does not merge: a second call would drop what
    // the first one set.
    row.facts = facts;
    return row;
}

// Borrows real() for the filling, with a step of 1, and then corrects the kind, which real()
// leaves at Kind::real.
Row whole (const char* id, const char* name, int min, int max, int fresh)
{
    Row row = real (id, name, (float) min, (float) max, (float) fresh, 1.0f);
    row.kind = Kind::whole;
    return row;
}

// The five rows of every band of one EQ, band 1 first.
void addBands (std::vector<Row>& rows, const char* namePrefix, juce::String (*paramId) (int, const char*),
               Band (*defaultBand) (int), int count, const Facts& facts)
{
    // The band type's numeric value is used directly as the index into this list, so the order
    // here has to follow that of the equaliser's type values.
    const juce::StringArray types { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" };
    for (int b = 0; b < count; ++b)
    {
        // The band number is counted from 0 for the defaults and the id, but from 1 in the name: b
        // = 0 gives "EQ 1 Freq" beside the id "EQ1_FREQ".
        const Band band = defaultBand (b);
        const juce::String prefix = namePrefix + juce::String (b + 1) + " ";
        const auto id = [&] (const char* field) { return paramId (b, field); };
        using namespace paramid;

        // The shown names are made from the id (ParamDisplay), the band's number filled in.
        rows.push_back (with (toggle (id (band::on), prefix + "On", band.on), facts));
        // These pushes follow the order of paramid::band::fields, which is documented as the order
        // of a band's rows, so the two have to change together.
        rows.push_back (with (choice (id (band::type), prefix + "Type", types, (int) band.type), facts));
        // On the geometric curve the middle position is sqrt (20 * 20000), about 632 Hz, where a
        // linear range would put it near 10 kHz.
        rows.push_back (with (geometric (id (band::freq), prefix + "Freq", 20.0f, 20000.0f, band.freqHz), facts));
        rows.push_back (with (real (id (band::gain), prefix + "Gain", -18.0f, 18.0f, band.gainDb, 0.1f), facts));
        // The ends are reciprocal, so the middle position is exactly a Q of 1.
        rows.push_back (with (geometric (id (band::q), prefix + "Q", 0.1f, 10.0f, band.q), facts));
    }
}

// A row's position in this vector is its parameter's index in the tree, so inserting or moving a
// row shifts the index of everything behind it.
std::vector<Row> makeRows()
{
    using namespace paramid;
    // Serves both the note switches and the Key choice, so index i means the same pitch class in
    // each, with C at 0.
    const juce::StringArray keyNames (notenames::sharps, 12);
    std::vector<Row> rows;

    // Each row with what else names it (Facts): the take places follow the take panel,
    // from the tune switch (1) to the harmony level (21), the voice EQ bands last.
    rows.push_back (with (toggle (bypass, "Bypass", false), { .shown = "Bypass the effects" }));
    rows.push_back (with (real (micVolume, "Mic Volume", 0.0f, 150.0f, 100.0f), { .shown = "Mic volume" }));
    rows.push_back (with (real (musicVolume, "Music Volume", 0.0f, 100.0f, 80.0f), { .shown = "Music volume" }));
    rows.push_back (with (real (masterGain, "Master Gain", -24.0f, 12.0f, 0.0f), { .shown = "Master gain" }));
    rows.push_back (with (real (monitorLevel, "Monitor Level", 0.0f, 100.0f, 80.0f), { .shown = "Headphone level" }));
    rows.push_back (with (toggle (speakerMode, "Speaker Mode", false), { .shown = "Speaker mode" }));
    rows.push_back (with (real (afsSens, "Feedback Sensitivity", 0.0f, 100.0f, 50.0f),
                          { .shown = "Feedback guard sensitivity" }));
    // Take places are independent of the table order: place 1 belongs to the tune switch, whose
    // row comes much later. Places 1 to 21 are each used once.
    rows.push_back (with (real (autotuneAmount, "Tune Amount", 0.0f, 100.0f, 50.0f), { .shown = "Tune amount", .take = 2 }));
    rows.push_back (with (choice (autotuneMode, "Tune Mode", { "Classic", "Natural", "Hard Tune", "Off", "Custom" }, 0),
                          { .shown = "Tune mode", .take = 3 }));
    // The skew below 1 gives the low values more travel. Read the way JUCE ranges read it, the
    // middle position is 400 * 0.5^(1 / 0.35), about 55 instead of 200.
    rows.push_back (with (real (retuneSpeed, "Retune Speed", 0.0f, 400.0f, 40.0f, 0.1f, 0.35f),
                          { .shown = "Retune speed", .take = 4 }));
    rows.push_back (with (real (humanize, "Humanize", 0.0f, 100.0f, 20.0f), { .shown = "Humanize", .take = 5 }));
    rows.push_back (with (real (flexTune, "Flex-Tune", 0.0f, 100.0f, 0.0f), { .shown = "Flex-Tune", .take = 6 }));
    rows.push_back (with (real (vibrato, "Vibrato", 0.0f, 100.0f, 100.0f), { .shown = "Vibrato", .take = 7 }));

    // The custom scale starts as C major.
    const auto cMajor = vocaldsp::scales::maskFor (0, vocaldsp::scales::major, 0);
    // Bit i of the mask is pitch class i, so C, D, E, F, G, A and B (0, 2, 4, 5, 7, 9, 11) start
    // on. These rows skip with(), so they have no shown name and no take place.
    for (int i = 0; i < 12; ++i)
        rows.push_back (toggle (noteParamId (i), "Note " + keyNames[i], ((cMajor >> i) & 1) != 0));

    // The default is a constant from the scales code used as an index, so this order must agree
    // with it. Custom is 5 and Harmonic Minor comes after it, as 6.
    rows.push_back (with (choice (scale, "Scale",
                                  { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom",
                                    "Harmonic Minor" },
                                  vocaldsp::scales::chromatic), { .shown = "Scale" }));
    rows.push_back (with (choice (key, "Key", keyNames, 0), { .shown = "Key" }));
    // Step and skew are written out only to reach the unit argument behind them.
    rows.push_back (with (real (tuningOffset, "Tuning Offset", -50.0f, 50.0f, 0.0f, 1.0f, 1.0f, "ct"),
                          { .shown = "Tuning offset" }));
    rows.push_back (with (choice (eqPreset, "EQ Preset", { "Custom", "Vocal Bright", "Warm Body", "De-Mud" }, 0),
                          { .shown = "EQ preset", .take = 11 }));

    // All 30 rows get the same take place, so only their table order tells them apart. Their shown
    // name stays null.
    addBands (rows, "EQ ", &eqParamId, &vocaldsp::ParametricEq::defaultBand, voiceEqBands, { .take = takeAfterAll });

    rows.push_back (with (toggle (musicEqOn, "Music EQ On", false), { .shown = "Music EQ", .music = true }));
    rows.push_back (with (toggle (musicSpaceOn, "Vocal Space On", false), { .shown = "Auto music balance", .music = true }));
    rows.push_back (with (toggle (musicSpkOn, "Small Speaker On", false), { .shown = "Small speakers & width", .music = true }));
    rows.push_back (with (real (musicSpkBass, "Virtual Bass", 0.0f, 100.0f, 50.0f, 1.0f), { .shown = "Virtual bass", .music = true }));
    rows.push_back (with (real (musicSpkWidth, "Stereo Width", 0.0f, 150.0f, 100.0f, 1.0f), { .shown = "Stereo width", .music = true }));
    rows.push_back (with (toggle (musicVoxOn, "Vocal Reducer On", false), { .shown = "Reduce the original vocal", .music = true }));
    rows.push_back (with (real (musicVoxAmount, "Vocal Reducer Amount", 0.0f, 100.0f, 70.0f, 1.0f),
                          { .shown = "Reduce the original vocal (amount)", .music = true }));
    rows.push_back (with (toggle (musicLevelOn, "Song Leveller On", false), { .shown = "Song leveller", .music = true }));
    // The stored value is the index, not the loudness: the default 1 stands for -18 LUFS.
    rows.push_back (with (choice (musicLevelTarget, "Song Leveller Target", { "-20 LUFS", "-18 LUFS", "-16 LUFS" }, 1),
                          { .shown = "Target loudness", .music = true }));
    rows.push_back (with (real (musicSpaceDb, "Vocal Space Amount", 0.0f, 6.0f, 3.0f, 0.5f),
                          { .shown = "Auto music balance (amount)", .music = true }));

    // Adds 40 rows, "MEQ1_ON" to "MEQ8_Q". They carry the music flag and no take place, unlike the
    // voice bands.
    addBands (rows, "Music EQ ", &musicEqParamId, &vocaldsp::MusicEq::defaultBand, musicEqBands, { .music = true });

    rows.push_back (with (real (compAmount, "Compressor", 0.0f, 100.0f, 40.0f),
                          { .shown = "Compressor amount", .take = 8 }));
    rows.push_back (with (choice (compMode, "Compressor Mode", { "Vocal", "Soft", "Punchy", "Broadcast" }, 0),
                          { .shown = "Compressor mode", .take = 9 }));
    rows.push_back (with (real (inputTrimDb, "Input Trim", -12.0f, 24.0f, 0.0f), { .shown = "Input gain" }));
    rows.push_back (with (real (gateThreshDb, "Gate Threshold", -80.0f, -20.0f, -54.0f),
                          { .shown = "Noise gate threshold" }));
    rows.push_back (with (real (gateRangeDb, "Gate Range", -60.0f, 0.0f, -40.0f), { .shown = "Noise gate range" }));
    // Threshold, ratio and makeup have no take place, so a take keeps only the compressor's amount
    // and mode.
    rows.push_back (with (real (compThreshDb, "Comp Threshold", -40.0f, 0.0f, -15.0f), { .shown = "Compressor threshold" }));
    rows.push_back (with (real (compRatio, "Comp Ratio", 1.0f, 10.0f, 3.0f), { .shown = "Compressor ratio" }));
    rows.push_back (with (real (compMakeupDb, "Comp Makeup", 0.0f, 18.0f, 3.0f), { .shown = "Compressor makeup" }));
    rows.push_back (with (real (deessAmount, "De-Esser", 0.0f, 100.0f, 40.0f), { .shown = "De-Esser", .take = 10 }));
    rows.push_back (with (real (reverbMix, "Reverb", 0.0f, 100.0f, 35.0f), { .shown = "Long reverb", .take = 13 }));
    rows.push_back (with (choice (reverbMode, "Reverb Mode", { "Room", "Hall", "Plate", "Lush Echo" }, 0),
                          { .shown = "Reverb type", .take = 14 }));
    // The shared and assistant flags are separate facts, though each row here that sets one also
    // sets the other.
    rows.push_back (with (toggle (tuneOn, "Tune On", true),
                          { .shown = "Tune switch", .take = 1, .shared = true, .assistant = true }));
    rows.push_back (with (toggle (reverbOn, "Reverb On", true),
                          { .shown = "Reverb switch", .take = 12, .shared = true, .assistant = true }));
    rows.push_back (with (toggle (echoOn, "Echo On", true),
                          { .shown = "Echo switch", .take = 16, .shared = true, .assistant = true }));
    rows.push_back (with (toggle (harmonyOn, "Harmony On", false),
                          { .shown = "Harmony switch", .take = 19, .shared = true, .assistant = true }));
    rows.push_back (with (choice (harmonyVoice, "Harmony Voice", { "3rd Up", "5th Up", "3rd Down", "Octave Down", "Octave Up" }, 0),
                          { .shown = "Harmony voice", .take = 20, .shared = true, .assistant = true }));
    rows.push_back (with (real (harmonyMix, "Harmony Level", 0.0f, 100.0f, 50.0f),
                          { .shown = "Harmony level", .take = 21, .shared = true, .assistant = true }));
    rows.push_back (with (real (sfxVolume, "Sound Pad Volume", 0.0f, 100.0f, 80.0f), { .shown = "Sound pad volume" }));
    rows.push_back (with (whole (musicTranspose, "Music Transpose", -12, 12, 0), { .shown = "Music key shift" }));
    // Saved states hold the index (0 to 16), so putting a new preset anywhere but at the end would
    // make old values point at a different one.
    rows.push_back (with (choice (studioPreset, "Studio Preset",
                                  { "Live Stream", "Pop Ballad", "Lush Echo Ballad", "Trap / Hard Tune", "Acoustic Natural",
                                    "Podcast / Talk", "Bolero", "Male Warm Ballad", "Female Bright Ballad", "V-Pop Bright",
                                    "Rap / Hip-hop", "Folk Lyrical", "Quan Ho & Cheo", "Ca Hue", "Vi Giam & Ho Quang",
                                    "Cai Luong & Vong Co", "Southern Folk (Ly, Ho)" },
                                  0), { .shown = "Preset" }));
    rows.push_back (with (choice (theme, "Theme", { "Light Studio", "Dark Studio" }, 1), { .shown = "Colour theme" }));
    rows.push_back (with (toggle (aiKey, "AI Key Detect", false), { .shown = "Automatic key" }));
    rows.push_back (with (real (reverbShortMix, "Short Reverb", 0.0f, 100.0f, 0.0f),
                          { .shown = "Short reverb", .take = 15 }));
    // The echo switch starts on while this level starts at 0, so the two defaults have to be read
    // together.
    rows.push_back (with (real (echoMix, "Echo Level", 0.0f, 100.0f, 0.0f), { .shown = "Echo level", .take = 17 }));
    rows.push_back (with (choice (voiceFxMode, "Voice FX Mode",
                                  { "Original Voice", "Vocal Bright", "Warm Body", "De-Mud", "Lofi", "Remix", "Baby Voice",
                                    "Chipmunk", "CEO Deep", "PK Megaphone", "Monster" },
                                  0), { .shown = "Voice FX", .take = 18, .shared = true, .assistant = true }));
    return rows;
}
} // namespace

const std::vector<Row>& rows()
{
    // Built on the first call, and only once even if several threads arrive together, as the
    // language guarantees for a local static.
    static const std::vector<Row> table = makeRows();
    return table;
}

const Row* find (const juce::String& id)
{
    static const std::unordered_map<juce::String, const Row*> byId = []
    {
        std::unordered_map<juce::String, const Row*> map;
        // The loop must bind by reference: with a copy, the map would store the address of a loop
        // variable that is gone after each pass. For a duplicate id, emplace keeps the first row.
        for (const auto& row : rows())
            map.emplace (row.id, &row);
        return map;
    }();
    const auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

// A plain function pointer, so a lambda passed here cannot capture. It must not be null, and each
// call walks the table and builds a new array.
juce::StringArray idsWhere (bool (*select) (const Row&))
{
    juce::StringArray ids;
    for (const auto& row : rows())
        if (select (row))
            ids.add (row.id);
    return ids;
}

// An unknown id cannot be told from a default that equals the fallback; find() can tell them
// apart.
float freshValue (const juce::String& id, float otherwise)
{
    const auto* row = find (id);
    return row != nullptr ? row->fresh : otherwise;
}
} // namespace paramtable
