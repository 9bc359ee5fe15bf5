/*
 * Keeps the community library's preset list: fills it from a built-in table, merges the saved JSON
 * file into it, and writes ratings and user presets back. The order matters:
 * populateBuiltInCommunityPresets() empties the list, so loadFromDisk() has to follow it, as
 * stored ratings are applied to the entries already there. Presets pass through presetToVar() and
 * presetFromVar() on their way to and from the file, and decodeShareCode() reads a shared code
 * with that same reader, so one set of defaults and limits covers both. soundValues() then turns a
 * preset into the parameter values that make its sound.
 */
#include "presets/CommunityStore.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "presets/StoreFiles.h"

#include <cmath>
#include <limits>

namespace
{
// The rows of the table below are filled by position, so a field added or moved here needs the
// same change in each row.
struct Curated
{
    const char* id;
    const char* name;
    const char* author;
    const char* description;
    const char* genre;
    const char* voiceType;
    float ratingAvg;
    int ratingCount;
    int downloads;
    float tuneAmount;
    int tuneMode;
    float retuneSpeedMs, humanize, flexTune, vibrato, deEss, compAmount;
    int compMode;
    float reverbAmount;
    int reverbMode;
    float lowCutHz;
    float gains[5];   // bands 2..6, dB
};

// The authors are credits of the program's own sound team, not of real people.
const Curated curated[] = {
    { "comm_bolero_sweet", "Sweet Bolero Lounge", "Zorva Bolero Desk",
      "Lush stereo echo with warm low-mids; preserves natural Vietnamese vibrato and slides",
      "Bolero", "Male Warm", 4.9f, 148, 1420, 35, 1, 95, 65, 55, 100, 45, 45, 1, 52, 3, 75, { 2, -1.5f, 0.5f, 2, 2.5f } },
    { "comm_tiktok_idol", "TikTok Idol Crystal", "Zorva Live Team",
      "Silky 8.5 kHz air boost and tight vocal leveling that cuts through phone speakers on live streams",
      "Live Stream", "Female Bright", 4.8f, 215, 2310, 62, 0, 35, 25, 10, 40, 65, 58, 0, 34, 2, 110, { -2, -2.5f, 0, 3.2f, 4.8f } },
    { "comm_ballad_tear", "Late Night Acoustic Ballad", "Zorva Acoustic Room",
      "Intimate hall tail and gentle compression so soft falsetto notes stay upfront without harshness",
      "Ballad", "Light / Airy", 4.9f, 96, 890, 50, 1, 70, 50, 35, 85, 55, 48, 1, 42, 1, 85, { 0.5f, -2, -0.5f, 2.5f, 3.5f } },
    { "comm_vpop_remix", "V-Pop Club & Remix Hook", "Zorva Remix Lab",
      "Fast pitch snap, punchy compression, and bright presence for Vinahouse / EDM / V-Pop remixes",
      "V-Pop", "All Voices", 4.7f, 112, 1150, 82, 0, 12, 10, 0, 20, 68, 65, 2, 28, 2, 115, { -2.5f, -3, 0.5f, 4, 5.2f } },
    { "comm_male_baritone", "Deep Baritone Warmth", "Zorva Warm Voices",
      "Cleans 350 Hz boxiness on condenser mics while keeping chest resonance rich and commanding",
      "Ballad", "Deep / Bass", 4.8f, 84, 760, 55, 0, 42, 30, 15, 50, 52, 52, 0, 38, 1, 72, { 1.8f, -3.2f, 0, 2.8f, 3 } },
    { "comm_melodic_rap", "Melodic Trap & R&B", "Zorva Beat Corner",
      "Zero-retune robotic snap with tight de-essing and short room ambience for modern melodic rap",
      "Rap / Trap", "Husky / Emotional", 4.7f, 73, 640, 96, 2, 3, 5, 0, 0, 65, 68, 2, 16, 0, 120, { -3, -2.8f, 1, 3.8f, 4.5f } },
};

// The starting bands for built-in and read presets alike. Whatever the table or the JSON does not
// give, such as the q of a built-in preset, keeps the value set here.
std::array<vocaldsp::ParametricEq::Band, 6> defaultBands()
{
    std::array<vocaldsp::ParametricEq::Band, 6> bands {};
    for (int i = 0; i < 6; ++i)
        bands[(size_t) i] = vocaldsp::ParametricEq::defaultBand (i);
    return bands;
}

// A present value as a finite double (strings read as numbers), or nothing.
bool finiteNumber (const juce::var& v, double& out)
{
    // Objects and arrays also read as 0 rather than as missing. A "tuneAmount" of [] therefore
    // gives 0, not the default of 50.
    if (v.isVoid() || v.isUndefined() || v.isObject() || v.isArray())
    {
        out = 0.0;
        return true;   // a present null reads as 0
    }
    const double d = (double) v;
    // out is left unwritten on this path and the callers pass an uninitialised variable, so they
    // may read it only after a true result.
    if (! std::isfinite (d))
        return false;
    out = d;
    return true;
}

// Reads one number member: missing gives the default; a value that is not finite
// (the text "nan" or "inf" included) gives the default too; the rest is clamped.
float readFloat (const juce::NamedValueSet& props, const char* key, float fallback, float lo, float hi)
{
    const auto* v = props.getVarPointer (key);
    double d;
    if (v == nullptr || ! finiteNumber (*v, d))
        return fallback;
    // The clamp runs on the double, before the cast, so a number too large for a float ends at hi:
    // 1e300 for "tuneAmount" becomes 100.
    return (float) juce::jlimit ((double) lo, (double) hi, d);
}

// Like readFloat(), but the fraction is dropped towards zero first: 2.9 gives 2 and -0.5 gives 0.
int readInt (const juce::NamedValueSet& props, const char* key, int fallback, int lo, int hi)
{
    const auto* v = props.getVarPointer (key);
    double d;
    if (v == nullptr || ! finiteNumber (*v, d))
        return fallback;
    // Clamping has to come before the cast, because casting a double outside the range of int is
    // undefined. A "downloads" of 1e12 ends at the largest int.
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (d));
}

// The fallback is only for a missing member. An empty text that is present stays empty.
juce::String readText (const juce::NamedValueSet& props, const char* key, const juce::String& fallback)
{
    const auto* v = props.getVarPointer (key);
    return v == nullptr ? fallback : v->toString();
}

// decodeShareCode() cuts four characters off after a match, so a prefix added here must be four
// characters long or that cut must change too. Upper and lower case both match.
bool startsWithLegacyPrefix (const juce::String& code)
{
    for (auto* prefix : { "ZV1:", "RH1:", "KE1:" })
        if (code.startsWithIgnoreCase (prefix))
            return true;
    return false;
}
}

CommunityStore::CommunityStore() : folder (paths::dataFolder()) {}

juce::File CommunityStore::libraryFile() const { return folder.getChildFile ("community_library.json"); }

// Joins the prefix and the first 8 hex digits of a random UUID, which gives ids of the form user_
// plus 8 digits.
juce::String CommunityStore::newId (const juce::String& prefix)
{
    return prefix + juce::Uuid().toString().toLowerCase().removeCharacters ("-").substring (0, 8);
}

// Built on the first call and shared afterwards. The texts must stay equal to the voice types in
// the curated table and to those suggestVoiceType() returns, since they are plain strings with no
// other link.
const juce::StringArray& CommunityStore::voiceTypes()
{
    static const juce::StringArray types { "All Voices", "Male Warm", "Female Bright",
                                           "Light / Airy", "Deep / Bass", "Husky / Emotional" };
    return types;
}

// Drops the whole list first, user presets and ratings included; loadFromDisk() brings the saved
// ones back.
void CommunityStore::populateBuiltInCommunityPresets()
{
    presets.clear();
    for (const auto& c : curated)
    {
        CommunityPreset p;
        p.id = c.id;
        p.name = c.name;
        p.author = c.author;
        p.description = c.description;
        p.genre = c.genre;
        p.voiceType = c.voiceType;
        p.ratingAvg = c.ratingAvg;
        p.ratingCount = c.ratingCount;
        p.downloads = c.downloads;
        // saveToDisk() leaves presets with this flag out of "userPresets", so their texts and
        // sound come from the table at each start.
        p.curated = true;
        p.tuneAmount = c.tuneAmount;
        p.tuneMode = c.tuneMode;
        p.retuneSpeedMs = c.retuneSpeedMs;
        p.humanize = c.humanize;
        p.flexTune = c.flexTune;
        p.vibrato = c.vibrato;
        p.deEss = c.deEss;
        p.compAmount = c.compAmount;
        p.compMode = c.compMode;
        p.reverbAmount = c.reverbAmount;
        p.reverbMode = c.reverbMode;
        p.eqBands = defaultBands();
        // The first band takes only its frequency from the table, and the other five only their
        // gain. For "comm_bolero_sweet" eqBands[0] gets 75 Hz and eqBands[1] gets gains[0], 2 dB.
        p.eqBands[0].freqHz = c.lowCutHz;
        for (int band = 1; band < 6; ++band)
            p.eqBands[(size_t) band].gainDb = c.gains[band - 1];
        presets.push_back (std::move (p));
    }
}

// Merges the file into the present list. When no JSON object can be read, the list stays as it
// was.
void CommunityStore::loadFromDisk()
{
    const auto file = libraryFile();
    const auto root = storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); });
    if (! jsontext::isObject (root))
        return;

    // The pointer outlives the temporary var it came from because root still holds a reference to
    // the object.
    if (auto* ratings = root.getProperty ("ratings", {}).getDynamicObject())
    {
        for (auto& p : presets)
        {
            // A juce::Identifier must not be empty, so a preset without an id is looked up under
            // "_" instead.
            const auto* stored = ratings->getProperties().getVarPointer (juce::Identifier (p.id.isEmpty() ? "_" : p.id));
            // A preset that already carries the user's stars is skipped, so loading again does not
            // count the same vote twice.
            if (stored == nullptr || p.userRating != 0)
                continue;
            double d;
            // A stored value that is not a finite number counts as 1 star, as does 0 or null after
            // the clamp.
            const int stars = finiteNumber (*stored, d) ? (int) juce::jlimit (1.0, 5.0, std::trunc (d)) : 1;
            // The file holds just the stars, so the vote is worked into the table's average and
            // count again at each load.
            rate (p, stars);
        }
    }

    if (const auto* list = root.getProperty ("userPresets", {}).getArray())
    {
        // Runs backwards because each new preset goes to the front: for A, B in the file, B is
        // inserted first and A then lands ahead of it. If two entries share an id, the one nearer
        // the start of the file wins, since it is read last.
        for (int i = list->size(); --i >= 0;)
        {
            auto read = presetFromVar (list->getReference (i));
            // An entry whose id is already in the list replaces that preset in its place, keeping
            // ids unique among those merged.
            auto found = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.id == read.id; });
            if (found != presets.end())
                *found = std::move (read);
            else
                presets.insert (presets.begin(), std::move (read));
        }
    }
}

namespace
{
// Stops at the largest int, as signed overflow is undefined.
int oneMore (int count) noexcept
{
    return count < std::numeric_limits<int>::max() ? count + 1 : count;
}
}

// A negative count is treated as 0 and becomes 1. Only the preset in memory changes; keeping the
// count takes a later saveToDisk().
void CommunityStore::countDownload (CommunityPreset& preset) noexcept
{
    preset.downloads = oneMore (std::max (0, preset.downloads));
}

// Works the user's vote into the running average; a repeated vote replaces the earlier one. From
// average 4 with 1 vote, 2 stars give (4 + 2) / 2 = 3 with 2 votes. Changing that to 5 gives (3 *
// 2 - 2 + 5) / 2 = 4.5, still with 2 votes.
void CommunityStore::rate (CommunityPreset& preset, int stars) noexcept
{
    stars = juce::jlimit (1, 5, stars);
    const float avg = preset.ratingAvg, r = (float) stars;
    const int count = std::max (0, preset.ratingCount), old = preset.userRating;
    // The old stars are already part of the average, so they are taken out and the count stays.
    // The divisor is at least 1, which avoids dividing by zero when the count is 0.
    if (old != 0)
        preset.ratingAvg = (avg * (float) count - (float) old + r) / (float) std::max (count, 1);
    else
    {
        // With no votes yet the old average drops out and the result is r itself. The 1 is added
        // as a float, so a count at the int limit cannot overflow.
        preset.ratingAvg = (avg * (float) count + r) / ((float) count + 1.0f);
        preset.ratingCount = oneMore (count);
    }
    // Rounding, or an average that does not fit its count, could push the result outside the star
    // range.
    preset.ratingAvg = juce::jlimit (1.0f, 5.0f, preset.ratingAvg);
    preset.userRating = stars;
}

// Stores the stars of each rated preset that has an id, and the full data of those that are not
// curated. A curated preset's average, vote count and downloads are not written.
bool CommunityStore::saveToDisk() const
{
    // Not deleted by hand: the object is reference counted and belongs to the var that wraps it
    // below. The same goes for root.
    auto* ratings = new juce::DynamicObject();
    juce::Array<juce::var> user;
    for (const auto& p : presets)
    {
        if (p.userRating > 0 && p.id.isNotEmpty())
            ratings->setProperty (juce::Identifier (p.id), p.userRating);
        if (! p.curated)
            user.add (presetToVar (p));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty ("ratings", juce::var (ratings));
    root->setProperty ("userPresets", user);
    return storefiles::write (libraryFile(), juce::var (root));
}

// Replaces the preset with the same id, or puts a new one at the front, which moves the positions
// of all others by one. The result tells only about the save; the list keeps the change either
// way.
bool CommunityStore::addOrUpdatePreset (CommunityPreset preset)
{
    if (preset.id.isEmpty())
        preset.id = newId ("user_");
    auto found = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.id == preset.id; });
    if (found != presets.end())
        *found = std::move (preset);
    else
        presets.insert (presets.begin(), std::move (preset));
    return saveToDisk();
}

// The keys must match those presetFromVar() reads, because a key that differs would silently come
// back as its default. The curated flag is not written.
juce::var CommunityStore::presetToVar (const CommunityPreset& p)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", p.id);
    o->setProperty ("name", p.name);
    o->setProperty ("author", p.author);
    o->setProperty ("description", p.description);
    o->setProperty ("genre", p.genre);
    o->setProperty ("voiceType", p.voiceType);
    o->setProperty ("ratingAvg", (double) p.ratingAvg);
    o->setProperty ("ratingCount", p.ratingCount);
    o->setProperty ("userRating", p.userRating);
    o->setProperty ("downloads", p.downloads);
    o->setProperty ("tuneAmount", (double) p.tuneAmount);
    o->setProperty ("tuneMode", p.tuneMode);
    o->setProperty ("retuneSpeedMs", (double) p.retuneSpeedMs);
    o->setProperty ("humanize", (double) p.humanize);
    o->setProperty ("flexTune", (double) p.flexTune);
    o->setProperty ("vibrato", (double) p.vibrato);
    juce::Array<juce::var> bands;
    for (const auto& b : p.eqBands)
    {
        auto* band = new juce::DynamicObject();
        band->setProperty ("on", b.on);
        band->setProperty ("type", (int) b.type);
        band->setProperty ("freq", (double) b.freqHz);
        band->setProperty ("gain", (double) b.gainDb);
        band->setProperty ("q", (double) b.q);
        bands.add (juce::var (band));
    }
    o->setProperty ("eqBands", bands);
    o->setProperty ("deEss", (double) p.deEss);
    o->setProperty ("compAmount", (double) p.compAmount);
    o->setProperty ("compMode", p.compMode);
    o->setProperty ("reverbAmount", (double) p.reverbAmount);
    o->setProperty ("reverbMode", p.reverbMode);
    return juce::var (o);
}

// Does not reject anything: a missing or unusable member gets its default, a number out of range
// is clamped, and a value that is no object yields a complete default preset with a new id.
CommunityStore::CommunityPreset CommunityStore::presetFromVar (const juce::var& value)
{
    CommunityPreset p;
    p.eqBands = defaultBands();
    const juce::NamedValueSet empty;
    auto held = value;
    auto* object = held.getDynamicObject();
    const auto& props = object != nullptr ? object->getProperties() : empty;

    // An id that is present is kept even when it is empty; addOrUpdatePreset() gives such a preset
    // a new one.
    p.id = props.contains ("id") ? props["id"].toString() : newId ("imported_");
    p.name = readText (props, "name", "Imported Preset");
    p.author = readText (props, "author", "Community");
    p.description = readText (props, "description", {});
    p.genre = readText (props, "genre", "Live Stream");
    p.voiceType = readText (props, "voiceType", "All Voices");
    p.ratingAvg = readFloat (props, "ratingAvg", 5.0f, 1.0f, 5.0f);
    // At least 1, so that the average read above stands for one vote or more when rate() weighs
    // it.
    p.ratingCount = readInt (props, "ratingCount", 1, 1, std::numeric_limits<int>::max());
    p.userRating = readInt (props, "userRating", 0, 0, 5);
    p.downloads = readInt (props, "downloads", 1, 0, std::numeric_limits<int>::max());
    p.tuneAmount = readFloat (props, "tuneAmount", 50.0f, 0.0f, 100.0f);
    p.tuneMode = readInt (props, "tuneMode", 0, 0, 4);
    p.retuneSpeedMs = readFloat (props, "retuneSpeedMs", 40.0f, 0.0f, 400.0f);
    p.humanize = readFloat (props, "humanize", 20.0f, 0.0f, 100.0f);
    p.flexTune = readFloat (props, "flexTune", 0.0f, 0.0f, 100.0f);
    p.vibrato = readFloat (props, "vibrato", 100.0f, 0.0f, 100.0f);
    p.deEss = readFloat (props, "deEss", 40.0f, 0.0f, 100.0f);
    p.compAmount = readFloat (props, "compAmount", 50.0f, 0.0f, 100.0f);
    p.compMode = readInt (props, "compMode", 0, 0, 3);
    p.reverbAmount = readFloat (props, "reverbAmount", 35.0f, 0.0f, 100.0f);
    p.reverbMode = readInt (props, "reverbMode", 1, 0, 3);

    if (const auto* bands = props["eqBands"].getArray())
    {
        // Entries past the sixth are ignored, and a shorter list leaves the remaining bands at
        // their defaults.
        for (int i = 0; i < juce::jmin (bands->size(), 6); ++i)
        {
            auto element = bands->getReference (i);
            auto* band = element.getDynamicObject();
            // A skipped entry still uses up its position, so the bands after it do not shift.
            if (band == nullptr)
                continue;
            const auto& b = band->getProperties();
            auto& target = p.eqBands[(size_t) i];
            if (const auto* on = b.getVarPointer ("on"))
            {
                double d;
                // Besides true and false, any finite number other than 0 switches the band on,
                // also as text: 1 and "1" are on, 0 and null are off.
                target.on = on->isBool() ? (bool) *on : (finiteNumber (*on, d) && d != 0.0);
            }
            // The fallbacks here are the band's own present values, so a member that is missing
            // keeps the default of that particular band.
            target.type = readInt (b, "type", target.type, 0, 4);
            target.freqHz = readFloat (b, "freq", target.freqHz, 20.0f, 20000.0f);
            target.gainDb = readFloat (b, "gain", target.gainDb, -18.0f, 18.0f);
            target.q = readFloat (b, "q", target.q, 0.1f, 10.0f);
        }
    }
    return p;
}

// Accepts a prefixed Base64 code or bare JSON. out is written only on success and error only on
// failure, so a failed paste leaves the caller's preset as it was.
bool CommunityStore::decodeShareCode (const juce::String& codeIn, CommunityPreset& out, juce::String& error)
{
    const auto code = codeIn.trim();
    if (code.isEmpty())
    {
        error = "Clipboard or preset code is empty.";
        return false;
    }

    juce::String json;
    if (startsWithLegacyPrefix (code))
    {
        const auto payload = code.substring (4).trim();
        juce::MemoryOutputStream bytes;
        // The length is checked before decoding, so a payload cut short or without its padding,
        // say 6 characters, is refused.
        if (payload.isEmpty() || payload.length() % 4 != 0 || ! juce::Base64::convertFromBase64 (bytes, payload)
            || bytes.getDataSize() == 0)
        {
            error = "Invalid ZV1 preset code format.";
            return false;
        }
        json = jsontext::fromUtf8Bytes ((const char*) bytes.getData(), bytes.getDataSize());
    }
    else if (code.startsWithChar ('{'))
        json = code;
    else
    {
        error = "Unrecognized preset code. Codes start with ZV1: or JSON.";
        return false;
    }

    const auto reading = jsontext::parseStored (json);
    const auto& parsed = reading.value;
    if (! jsontext::isObject (parsed))
    {
        // A reading that cannot be done at present gets its own message, so the user is told to
        // try again rather than that the code is corrupted.
        error = reading.notNow() ? "This preset code cannot be read right now. Try again in a few minutes."
                                 : "Corrupted preset data inside code.";
        return false;
    }
    out = presetFromVar (parsed);
    return true;
}

// Gives 42 values: 6 for tuning, 5 for each of the 6 bands, and 6 more. Modes, types and switches
// are passed as floats, and texts, ratings and downloads are left out.
studiopresetvalues::ValueList CommunityStore::soundValues (const CommunityPreset& p)
{
    studiopresetvalues::ValueList list {
        { paramid::autotuneAmount, p.tuneAmount }, { paramid::autotuneMode, (float) p.tuneMode },
        { paramid::retuneSpeed, p.retuneSpeedMs }, { paramid::humanize, p.humanize },
        { paramid::flexTune, p.flexTune }, { paramid::vibrato, p.vibrato } };
    for (int band = 0; band < 6; ++band)
    {
        const auto& b = p.eqBands[(size_t) band];
        list.emplace_back (studiopresetvalues::eqId (band, paramid::band::on), b.on ? 1.0f : 0.0f);
        list.emplace_back (studiopresetvalues::eqId (band, paramid::band::type), (float) b.type);
        list.emplace_back (studiopresetvalues::eqId (band, paramid::band::freq), b.freqHz);
        list.emplace_back (studiopresetvalues::eqId (band, paramid::band::gain), b.gainDb);
        list.emplace_back (studiopresetvalues::eqId (band, paramid::band::q), b.q);
    }
    // A fixed 0, not taken from the preset, whose equaliser is described fully by the band values
    // above.
    list.emplace_back (paramid::eqPreset, 0.0f);
    list.emplace_back (paramid::deessAmount, p.deEss);
    list.emplace_back (paramid::compAmount, p.compAmount);
    list.emplace_back (paramid::compMode, (float) p.compMode);
    list.emplace_back (paramid::reverbMix, p.reverbAmount);
    list.emplace_back (paramid::reverbMode, (float) p.reverbMode);
    return list;
}

// The first rule that fits wins, so the order decides when several do.
juce::String CommunityStore::suggestVoiceType (float pitchHz, bool calibrated, float dynamicRangeDb,
                                               float eq2Gain, float eq5Gain, float eq6Gain)
{
    // Strong gain in the two top bands is enough without a high pitch: 120 Hz with gains of 3.5
    // and 3 gives 6.5 and ends here, before the low pitch rule is reached.
    if (pitchHz > 210.0f || eq5Gain + eq6Gain > 5.5f)
        return "Female Bright";
    // Both limits are exclusive, and a pitch of 0 falls through to the rules below.
    if (pitchHz > 75.0f && pitchHz < 145.0f)
        return "Deep / Bass";
    // The dynamic range counts only when calibrated is set. Values from 5.5 to 11.5 dB, both
    // included, match neither of these two rules and go on to the gain check.
    if (calibrated && dynamicRangeDb > 11.5f)
        return "Husky / Emotional";
    if (calibrated && dynamicRangeDb < 5.5f)
        return "Light / Airy";
    if (eq2Gain >= 0.5f)
        return "Male Warm";
    return "All Voices";
}
