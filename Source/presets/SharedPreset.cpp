/*
 * Turns a Preset into share text and back, and carries its values to and from the live parameters.
 * Going out, capture or fromRecordingInfo fills a Preset, toVar builds the JSON tree and toCode
 * compresses it. Coming in, parse chooses fromV2 or fromZv1 by the form of the text, and both pass
 * each value through legalValue. soundChanges compares a preset with the current state, applySound
 * sets just what differs, and the set it returns can go to applyValues to undo that. Values stay
 * in the parameters' plain units until setPlain converts them.
 */
#include "presets/SharedPreset.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"
#include "presets/StudioPresets.h"

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace sharedpreset
{
namespace
{
const juce::String prefixV2 ("ZV2:");
constexpr int inflateStep = 4096;

// Three decimals keep the JSON, and so the code, short: -3.14159 becomes -3.142, and a float read
// back as 0.30000001 becomes 0.3.
double round3 (double x)
{
    return std::round (x * 1000.0) / 1000.0;
}

// How far two plain values may lie apart and still count as equal: a ten-thousandth of the range's
// width, with widths below 1 counted as 1. A range of -60 to 0 gives 0.006, a range of 0 to 1
// gives 0.0001. groupVar and soundChanges share it, so a value left out as the default is judged
// by the same measure as a change.
double tolerance (juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return juce::jmax ((double) range.end - (double) range.start, 1.0) * 0.0001;
}

// getDefaultValue is normalised to 0..1, while presets hold plain values, so it has to be
// converted before the two can be compared.
double defaultPlain (juce::RangedAudioParameter& p)
{
    return (double) p.convertFrom0to1 (p.getDefaultValue());
}

// Collects the characters after the first match of the prefix, in any letter case, up to the first
// one outside the alphabet. "Try zv2:eJx-_ now" with urlSafe gives "eJx-_"; a space or line break
// ends the code. The result is empty both when the prefix is absent and when nothing usable
// follows it.
juce::String codeAfter (const juce::String& text, const juce::String& prefix, bool urlSafe)
{
    const int at = text.indexOfIgnoreCase (prefix);
    if (at < 0)
        return {};
    juce::String code;
    // The index counts characters, and advancing the character pointer does too, so text with
    // multi-byte characters before the prefix still lands on the right place.
    auto p = text.getCharPointer() + (at + prefix.length());
    auto start = p;
    int count = 0;
    for (; ! p.isEmpty(); ++p, ++count)
    {
        const auto c = *p;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || (urlSafe ? (c == '-' || c == '_') : (c == '+' || c == '/' || c == '='));
        if (! ok)
            break;
    }
    return juce::String (start, (size_t) count);
}

// tooLarge is kept apart from damaged because parse gives the user a different message for it.
enum class Inflated { ok, damaged, tooLarge };

// Inflates in chunks and checks the total after each one, so a small code that expands enormously
// is stopped early: the output passes the limit by at most one chunk. Sixteen full chunks of 4096
// make exactly 65536 bytes and are still allowed; one byte more ends the loop. Every exit from the
// loop runs through inflateEnd, which frees zlib's state.
Inflated inflateCode (const juce::MemoryBlock& input, juce::MemoryOutputStream& output)
{
    // The zeroed struct gives zlib null allocators, which select its default ones. A window of 15
    // expects the zlib header that toCode writes, not gzip or raw deflate data.
    z_stream zs {};
    if (inflateInit2 (&zs, 15) != Z_OK)
        return Inflated::damaged;
    zs.next_in = (Bytef*) input.getData();
    zs.avail_in = (uInt) input.getSize();
    unsigned char chunk[inflateStep];
    Inflated result = Inflated::damaged;
    for (;;)
    {
        zs.next_out = chunk;
        zs.avail_out = inflateStep;
        const int rc = inflate (&zs, Z_NO_FLUSH);
        output.write (chunk, (size_t) (inflateStep - zs.avail_out));
        if (output.getDataSize() > (size_t) maxTextLength)
        {
            result = Inflated::tooLarge;
            break;
        }
        // The end mark is the only way to success. A stream that ends properly but holds no bytes
        // counts as damaged, since there is no JSON to read.
        if (rc == Z_STREAM_END)
        {
            result = output.getDataSize() > 0 ? Inflated::ok : Inflated::damaged;
            break;
        }
        // With the input used up, a full chunk may mean more output is waiting, so the loop goes
        // round again. Room left in the chunk means zlib has nothing more to give.
        if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0))
            break;   // broken, or the stream ends before its end mark
    }
    inflateEnd (&zs);
    return result;
}

// Copies the entries whose id is in the list and whose value is legal, and skips the others
// without an error, so one unknown id does not spoil the preset. A sound id skipped here counts as
// missing, which soundChanges takes as the default in a complete preset. A value that is no object
// leaves the group empty.
void readGroup (const juce::var& value, const juce::StringArray& ids, const ParameterView& parameters,
                juce::NamedValueSet& out)
{
    auto held = value;
    auto* object = held.getDynamicObject();
    if (object == nullptr)
        return;
    const auto& props = object->getProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        const auto id = props.getName (i).toString();
        double legal;
        if (ids.contains (id) && legalValue (parameters, id, props.getValueAt (i), legal))
            out.set (props.getName (i), legal);
    }
}

// Reads the current JSON form, whether it came from a code or was pasted directly. Everything goes
// into a local Preset that is moved out at the end, so the caller's preset is untouched on
// failure.
bool fromV2 (const juce::var& value, const ParameterView& parameters, Preset& preset, juce::String& error)
{
    if (value.getProperty ("zorva", {}).toString() != "preset")
    {
        error = TRANS ("This is not a Zorva preset.");
        return false;
    }
    int version = 0;
    const auto v = value.getProperty ("v", {});
    if (! jsontext::toInt (v, version))
        version = jsontext::isNumber (v) && (double) v > 0 ? 3 : (int) v;   // huge numbers count as newer
    // Checked before any content is read, because a later format may give the same fields another
    // meaning.
    if (version >= 3)
    {
        error = TRANS ("This preset was made by a newer Zorva Studio. Update the app to use it.");
        return false;
    }
    Preset p;
    p.name = cleanText (value.getProperty ("name", {}).toString(), 32, true);
    p.author = cleanText (value.getProperty ("author", {}).toString(), 32, true);
    p.desc = cleanText (value.getProperty ("desc", {}).toString(), 200, false);
    p.app = cleanText (value.getProperty ("app", {}).toString(), 16, true);
    readGroup (value.getProperty ("sound", {}), soundIds(), parameters, p.sound);
    readGroup (value.getProperty ("device", {}), deviceIds(), parameters, p.device);
    p.complete = true;
    p.version = 2;
    // Tested after cleaning, so a name made only of spaces also gets the fallback.
    if (p.name.isEmpty())
        p.name = TRANS ("Shared preset");
    preset = std::move (p);
    return true;
}

// CommunityStore decodes the older forms, both prefixed codes and bare JSON; this wraps the record
// in a Preset with the same limits on text and values as fromV2.
bool fromZv1 (const juce::String& text, const ParameterView& parameters, Preset& preset, juce::String& error)
{
    CommunityStore::CommunityPreset record;
    juce::String decodeError;
    if (! CommunityStore::decodeShareCode (text, record, decodeError))
    {
        error = TRANS (decodeError);
        return false;
    }

    Preset p;
    for (const auto& [id, value] : CommunityStore::soundValues (record))
    {
        double legal;
        if (legalValue (parameters, id, value, legal))
            p.sound.set (juce::Identifier (id), legal);
    }

    p.name = cleanText (record.name, 32, true);
    p.author = cleanText (record.author, 32, true);
    p.desc = cleanText (record.description, 200, false);
    // An older code need not hold a value for each sound id. With complete false, soundChanges
    // leaves the parameters without a value alone instead of setting them to their defaults.
    p.complete = false;
    p.version = 1;
    if (p.name.isEmpty())
        p.name = TRANS ("Shared preset");
    preset = std::move (p);
    return true;
}

// Walks the id list rather than the stored values, so the output order is fixed and ids outside
// the list are dropped. Defaults are omitted only when parameters are given too; an id the view
// does not know is written even then.
juce::var groupVar (const juce::NamedValueSet& values, const juce::StringArray& ids, bool omitDefaults,
                    const ParameterView* parameters)
{
    auto* group = new juce::DynamicObject();
    for (const auto& id : ids)
    {
        const auto* value = values.getVarPointer (juce::Identifier (id));
        if (value == nullptr)
            continue;
        const double v = (double) *value;
        if (omitDefaults && parameters != nullptr)
            if (auto* p = parameters->getParameter (id))
                if (std::abs (v - defaultPlain (*p)) <= tolerance (*p))
                    continue;
        group->setProperty (juce::Identifier (id), round3 (v));
    }
    // The var takes shared ownership of the new object, so nothing here deletes it.
    return juce::var (group);
}

// The host expects a normalised value, so the plain one is converted first; the host and the
// parameter's listeners are told of the change.
void setPlain (juce::RangedAudioParameter& p, double value)
{
    p.setValueNotifyingHost (p.convertTo0to1 ((float) value));
}
}

// Built once, on first use. Its order is also the order of the JSON's sound group and of the list
// soundChanges returns.
const juce::StringArray& soundIds()
{
    static const juce::StringArray ids = []
    {
        // The studio presets' ids, then the table's other rows a share code carries (the
        // effects' switches and what presets leave alone), in table order.
        auto list = studiopresetvalues::presetIds();
        for (const auto& id : paramtable::idsWhere ([] (const paramtable::Row& row) { return row.facts.shared; }))
            list.addIfNotAlreadyThere (id);
        return list;
    }();
    return ids;
}

// These are carried along in a preset but soundChanges does not read the device group, so
// applySound takes nothing from it.
const juce::StringArray& deviceIds()
{
    static const juce::StringArray ids { paramid::inputTrimDb, paramid::micVolume, paramid::musicVolume, paramid::monitorLevel, paramid::sfxVolume,
                                         paramid::gateThreshDb, paramid::gateRangeDb, paramid::compThreshDb, paramid::compRatio,
                                         paramid::compMakeupDb, paramid::speakerMode, paramid::afsSens };
    return ids;
}

// Line breaks are removed, not turned into spaces: "Warm\nVoice" as a single line becomes
// "WarmVoice". With singleLine false, "\n" stays and only "\r" and tabs go.
juce::String cleanText (const juce::String& text, int maximum, bool singleLine)
{
    auto s = text.removeCharacters (singleLine ? "\r\t\n" : "\r\t").trim();
    // One pass only halves a run of spaces, so it repeats: four become two, then one.
    if (singleLine)
        while (s.contains ("  "))
            s = s.replace ("  ", " ");
    // The cut can fall just after a space, hence the second trim: "Warm voice" cut to 5 is "Warm "
    // and ends as "Warm".
    return s.substring (0, maximum).trim();
}

bool legalValue (const ParameterView& parameters, const juce::String& id, const juce::var& value, double& out)
{
    // The id may come from pasted text: one the view lacks is refused, not looked up.
    auto* param = parameters.contains (id) ? parameters.getParameter (id) : nullptr;
    // Strings are refused even when they look like numbers. A boolean passes and becomes 0 or 1
    // below.
    if (param == nullptr || ! (jsontext::isNumber (value) || value.isBool()))
        return false;
    const double d = (double) value;
    if (! std::isfinite (d))
        return false;

    // The clamp works in double, before the cast to float, so 1e300 becomes the range's end
    // instead of overflowing.
    const auto& range = param->getNormalisableRange();
    auto v = (float) juce::jlimit ((double) range.start, (double) range.end, d);
    // The range's own snapping function when it has one; otherwise the interval's
    // grid, then the ends.
    v = range.snapToLegalValue (v);
    double result = v;
    // Switches, choices and whole-number parameters must end on an integer, whatever the float
    // snapping left behind.
    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr
        || dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr
        || dynamic_cast<juce::AudioParameterInt*> (param) != nullptr)
        result = std::round (result);
    if (! std::isfinite (result))
        return false;
    // Written only on success, so callers may pass an uninitialised variable and read it after
    // true.
    out = result;
    return true;
}

// Takes the live plain values. An id the view does not have is left out, and as complete stays
// true, it later stands for its default.
Preset capture (const ParameterView& parameters, const juce::String& name, const juce::String& author,
                const juce::String& description)
{
    Preset p;
    p.name = cleanText (name, 32, true);
    p.author = cleanText (author, 32, true);
    p.desc = cleanText (description, 200, false);
    p.app = appversion::text;
    for (const auto& id : soundIds())
        if (auto* raw = parameters.getRawParameterValue (id))
            p.sound.set (juce::Identifier (id), round3 (raw->load()));
    for (const auto& id : deviceIds())
        if (auto* raw = parameters.getRawParameterValue (id))
            p.device.set (juce::Identifier (id), round3 (raw->load()));
    return p;
}

// Rebuilds a preset from the settings stored beside a take. The folder's name becomes the preset's
// name, and the preset is replaced only on success.
bool fromRecordingInfo (const juce::File& takeFolder, Preset& preset, juce::String& error)
{
    const auto file = takeFolder.getChildFile ("recording.json");
    if (! file.existsAsFile())
    {
        error = TRANS ("This take was recorded before Zorva Studio saved its settings with each take.");
        return false;
    }
    const auto reading = jsontext::readFile (file, 4 * 1024 * 1024);   // never blocks on a FIFO
    if (reading.notNow())
    {
        error = TRANS ("The take's settings file cannot be read right now. Try again in a few minutes.");
        return false;
    }
    const auto& root = reading.value;
    // The settings at the end of the take win; those from its start serve only when the end has no
    // params object.
    const auto start = root.getProperty ("start", {});
    auto params = root.getProperty ("end", {}).getProperty ("params", {});
    if (! jsontext::isObject (params))
        params = start.getProperty ("params", {});
    auto* object = params.getDynamicObject();
    // A file that held no usable JSON arrives here too, because getProperty on a void value just
    // gives the empty default.
    if (object == nullptr)
    {
        error = TRANS ("The take's settings file is damaged.");
        return false;
    }

    Preset p;
    const auto& props = object->getProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        const auto id = props.getName (i).toString();
        const double v = (double) props.getValueAt (i);
        if (! std::isfinite (v))
            continue;
        if (soundIds().contains (id))
            p.sound.set (props.getName (i), round3 (v));
        else if (deviceIds().contains (id))
            p.device.set (props.getName (i), round3 (v));
    }
    p.name = cleanText (takeFolder.getFileName(), 32, true);
    // Keeps what follows the last space, so "Studio 2.1" gives "2.1"; text without a space is
    // taken whole.
    const auto app = start.getProperty ("app", {}).toString();
    p.app = cleanText (app.containsChar (' ') ? app.fromLastOccurrenceOf (" ", false, false) : app, 16, true);
    preset = std::move (p);
    return true;
}

juce::var toVar (const Preset& preset, bool omitDefaults, const ParameterView* parameters)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("zorva", "preset");
    o->setProperty ("v", 2);
    o->setProperty ("name", preset.name);
    if (preset.author.isNotEmpty())
        o->setProperty ("author", preset.author);
    if (preset.desc.isNotEmpty())
        o->setProperty ("desc", preset.desc);
    if (preset.app.isNotEmpty())
        o->setProperty ("app", preset.app);
    o->setProperty ("sound", groupVar (preset.sound, soundIds(), omitDefaults, parameters));
    o->setProperty ("device", groupVar (preset.device, deviceIds(), omitDefaults, parameters));
    return juce::var (o);
}

// Leaves out values at their defaults to shorten the code, which works because fromV2 marks what
// it reads as complete. An empty string means that compression failed.
juce::String toCode (const Preset& preset, const ParameterView& parameters)
{
    const auto json = jsontext::write (toVar (preset, true, &parameters), jsontext::Layout::compact);
    // Points into json, which therefore has to live until deflate is done. The size excludes the
    // terminating zero.
    const auto* bytes = json.toRawUTF8();
    const auto size = (uLong) json.getNumBytesAsUTF8();

    z_stream zs {};
    if (deflateInit2 (&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst case for this size, so a single call with Z_FINISH can complete
    // the stream; any other result is treated as failure.
    juce::HeapBlock<unsigned char> out (deflateBound (&zs, size));
    zs.next_in = (Bytef*) bytes;
    zs.avail_in = (uInt) size;
    zs.next_out = out.get();
    zs.avail_out = (uInt) deflateBound (&zs, size);
    const int rc = deflate (&zs, Z_FINISH);
    const auto written = (size_t) zs.total_out;
    deflateEnd (&zs);
    if (rc != Z_STREAM_END)
        return {};

    // "+", "/" and "=" can be altered in links and messages. The first two are swapped for "-" and
    // "_", and the padding is dropped because parse can work it out from the length.
    auto text = juce::Base64::toBase64 (out.get(), written).replaceCharacter ('+', '-').replaceCharacter ('/', '_');
    while (text.endsWithChar ('='))
        text = text.dropLastCharacters (1);
    return prefixV2 + text;
}

// Tries the forms in a fixed order: a current code, bare JSON, then the older prefixes. Each
// failure sets its own message.
bool parse (const juce::String& pasted, const ParameterView& parameters, Preset& preset, juce::String& error)
{
    error.clear();
    // Pasted text may hold broken UTF-8: only whole characters are looked at.
    const char* raw = pasted.toRawUTF8();
    // A character takes at most four bytes in UTF-8, so 65536 characters need no more than 262144.
    // Anything over that plus 64 is turned away before the text is copied and cleaned.
    if (std::strlen (raw) > (size_t) maxTextLength * 4 + 64)
    {
        error = TRANS ("This preset code is too large.");
        return false;
    }
    const auto text = jsontext::sanitised (pasted).trim();
    if (text.isEmpty())
    {
        error = TRANS ("Nothing to import: copy a preset code (ZV2:...) first.");
        return false;
    }
    // The check above counts bytes; this one holds the cleaned text to the limit in characters.
    if (text.length() > maxTextLength)
    {
        error = TRANS ("This preset code is too large.");
        return false;
    }
    const auto damaged = TRANS ("This preset code is damaged. Copy it again in full.");
    const auto notNow = TRANS ("This preset code cannot be read right now. Try again in a few minutes.");

    // The prefix may stand anywhere, so a code copied together with the words around it is still
    // found.
    if (text.containsIgnoreCase (prefixV2))
    {
        auto code = codeAfter (text, prefixV2, true).replaceCharacter ('-', '+').replaceCharacter ('_', '/');
        if (code.isEmpty())
        {
            error = damaged;
            return false;
        }
        // Restores the padding toCode dropped: a code of 10 characters gets two "=" to reach 12.
        while (code.length() % 4 != 0)
            code << "=";
        juce::MemoryOutputStream decoded;
        if (! juce::Base64::convertFromBase64 (decoded, code) || decoded.getDataSize() == 0)
        {
            error = damaged;
            return false;
        }
        juce::MemoryOutputStream inflated;
        const auto outcome = inflateCode (decoded.getMemoryBlock(), inflated);
        if (outcome != Inflated::ok)
        {
            error = outcome == Inflated::tooLarge ? TRANS ("This preset code is too large.") : damaged;
            return false;
        }
        const auto reading = jsontext::parseStored (
            jsontext::fromUtf8Bytes ((const char*) inflated.getData(), inflated.getDataSize()));
        const auto& json = reading.value;
        // Void covers both bad JSON and a reading refused for the moment. Only the first is the
        // code's fault, so the user is told either to copy again or to wait.
        if (json.isVoid())
        {
            error = reading.notNow() ? notNow : damaged;
            return false;
        }
        return fromV2 (json, parameters, preset, error);
    }

    if (text.startsWithChar ('{'))
    {
        const auto reading = jsontext::parseStored (text);
        const auto& json = reading.value;
        if (! jsontext::isObject (json))
        {
            error = reading.notNow() ? notNow : TRANS ("This preset JSON is not valid.");
            return false;
        }
        if (json.getProperty ("zorva", {}).toString() == "preset")
            return fromV2 (json, parameters, preset, error);
        // Older JSON has no "zorva" mark and is known by either of these two fields.
        if (json.hasProperty ("tuneAmount") || json.hasProperty ("eqBands"))
            return fromZv1 (text, parameters, preset, error);
        error = TRANS ("This is not a Zorva preset.");
        return false;
    }

    for (auto* legacy : { "ZV1:", "KE1:", "RH1:" })
    {
        if (! text.containsIgnoreCase (legacy))
            continue;
        // Puts the prefix back in its standard upper case and drops the text around the code
        // before decoding.
        return fromZv1 (juce::String (legacy) + codeAfter (text, legacy, false), parameters, preset, error);
    }
    error = TRANS ("No preset code found. A code starts with ZV2:");
    return false;
}

// Lists what applying the preset would alter, without altering it. If a complete preset lacks an
// id whose default is 0 and the current value is 3, the list holds a change from 3 to 0; an
// incomplete preset gives no entry for that id.
std::vector<Change> soundChanges (const Preset& preset, const ParameterView& parameters)
{
    std::vector<Change> changes;
    for (const auto& id : soundIds())
    {
        auto* p = parameters.getParameter (id);
        if (p == nullptr)
            continue;
        double target;
        if (const auto* v = preset.sound.getVarPointer (juce::Identifier (id)))
            target = (double) *v;
        else if (preset.complete)
            target = defaultPlain (*p);
        else
            continue;
        const double current = (double) parameters.getRawParameterValue (id)->load();
        if (std::abs (current - target) > tolerance (*p))
            changes.push_back ({ id, current, target });
    }
    return changes;
}

// The full list of changes is worked out before the first parameter is set, so each undo value is
// the one from before the whole operation, even if setting one parameter moves another.
juce::NamedValueSet applySound (const Preset& preset, const ParameterView& parameters)
{
    juce::NamedValueSet undo;
    for (const auto& change : soundChanges (preset, parameters))
        if (auto* p = parameters.getParameter (change.paramId))
        {
            undo.set (juce::Identifier (change.paramId), change.from);
            setPlain (*p, change.to);
        }
    return undo;
}

// Sets the values as they are, with no legalValue step and no comparison, so it suits sets such as
// the one applySound returns. Ids the view does not have are skipped.
void applyValues (const juce::NamedValueSet& values, const ParameterView& parameters)
{
    for (int i = 0; i < values.size(); ++i)
        if (const auto id = values.getName (i).toString(); parameters.contains (id))
            if (auto* p = parameters.getParameter (id))
                setPlain (*p, (double) values.getValueAt (i));
}
}
