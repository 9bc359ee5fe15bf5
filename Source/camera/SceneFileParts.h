#pragma once
// The pieces the scene and camera-setup files share: the lenient reading rules, the
// value encodings, the limits on what a file from outside may hold, the file reader
// and writer, and the rules for the ids that name folders.
#include "camera/Scene.h"
#include <juce_core/juce_core.h>
#include <cstddef>
#include <functional>
#include <vector>

namespace zvcam::scenefile
{
// What a file from outside may hold. Larger files are not read; elements past a count
// are dropped as invalid ones are.
inline constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
inline constexpr int maxShapes = 256;
inline constexpr int maxPointsPerShape = 1024;
inline constexpr int maxForeground = 64;
inline constexpr int maxEffects = 32;
inline constexpr int maxShots = 64;

// An independent copy of a JSON value: objects and arrays are copied member by member,
// so the copy shares nothing with the original.
juce::var deepCopy (const juce::var& value);

// The member object of that name; a missing member, or one of another type, is replaced
// by a new empty object first.
juce::DynamicObject& child (juce::DynamicObject& parent, const juce::Identifier& name);

// [a, b], widened to double.
juce::var pair (float a, float b);

// A float member: an int, 64-bit int or double that is finite, also as a float.
// Anything else (bool, text, null, missing, infinite) gives the fallback.
float num (const juce::var& object, const juce::Identifier& key, float fallback);
// The same for a value on its own (an array element).
float numberOr (const juce::var& value, float fallback);

// The reading rules.
juce::String text (const juce::var& object, const juce::Identifier& key);
float number (const juce::var& object, const juce::Identifier& key, float fallback, float low, float high);
// An integer member: a finite number, limited as a double, then its fraction dropped.
int integer (const juce::var& object, const juce::Identifier& key, int fallback, int low, int high);
// A JSON bool, or a JSON integer (true when not 0); anything else gives the fallback.
bool flag (const juce::var& object, const juce::Identifier& key, bool fallback);

// [red, green, blue] of a 0xAARRGGBB colour.
juce::var rgbVar (Colour32 colour);
// From an array of at least three elements: 0xFF000000 plus the first three as red,
// green and blue (each a number's integer part limited to 0..255, 0 for anything else).
// False, leaving the colour alone, for anything else.
bool rgbFrom (const juce::var& value, Colour32& colour);

// The stored names of an enumeration.
struct EnumName
{
    int value;
    const char* text;
};

template <typename E, size_t N>
E readEnum (const juce::var& value, const EnumName (&names)[N], E unchanged)
{
    if (value.isString())
        for (const auto& n : names)
            if (value.toString() == n.text)
                return static_cast<E> (n.value);
    return unchanged;
}

// The stored name; a value outside the table is written as the table's first name.
template <typename E, size_t N>
juce::var writeEnum (E value, const EnumName (&names)[N])
{
    for (const auto& n : names)
        if (n.value == static_cast<int> (value))
            return n.text;
    return names[0].text;
}

// The array of a member, or nullptr when it is not an array.
const juce::Array<juce::var>* arrayOf (const juce::var& object, const juce::Identifier& key);

// The JSON value of bytes from outside: void when there are more than maxFileBytes or
// they are not JSON within the parser's limits. Broken UTF-8 and NUL bytes are mended
// first.
juce::var parseBytes (const void* data, size_t size);
// The same for a file: also void when it is missing or unreadable.
juce::var readFile (const juce::File& file);

// Writes the value as multi-line JSON (CR LF line ends) through a temporary file beside
// the target. Fails with "cannot create " + the folder, "cannot write " + the temporary
// file or "cannot replace " + the target, each a full path; the old file is then as it was.
juce::Result writeFile (const juce::File& target, const juce::var& value);

// An id that may name a folder: 1 to 64 characters of the alphabet of generated ids
// (lower-case letters, digits, "-"), so no id of a file can name ".", "..", "~" (the home
// folder, to JUCE) or a path.
bool isSafeId (const juce::String& id);
// A new random id (dashed lower-case UUID).
juce::String newId();

// The ids of records read from folders of one parent (`folderNames`, in name order;
// `everyFolder` names all the parent's folders). A read id is kept when it is safe and
// is its folder's own name, or names no folder there and no record before it; every
// other record takes its folder's name. So no two records share an id, and none names a
// folder outside the parent or another record's folder. A record whose folder's name is
// not a safe id either gets a new id.
juce::StringArray settleIds (const juce::StringArray& readIds, const juce::StringArray& folderNames,
                             const juce::StringArray& everyFolder);

// A record read from a folder whose name is no id (settleIds gave it one) is moved, folder
// and all, into the folder its id names beside it, once: the next load finds the same id
// there, and saving or deleting the record reaches that folder. Nothing is replaced; false
// (and the folder where it was) when it cannot be moved.
bool moveToIdFolder (const juce::File& folder, const juce::String& id);

// The direct sub-folders of a folder (hidden ones included, links followed), by name.
juce::Array<juce::File> subFolders (const juce::File& folder);

// The records kept one to a folder below `parent`, each in the file `fileName`: `read`
// (object, record) makes a record of the file's JSON or answers false; folders without
// the file are passed over, those whose file could not be used go to `skipped`. The
// records' ids are settled by settleIds, and a folder not named by an id is moved to its
// record's (moveToIdFolder).
template <typename Record, typename Read>
std::vector<Record> loadFolders (const juce::File& parent, const char* fileName, Read&& read, juce::Array<juce::File>* skipped)
{
    juce::StringArray everyFolder, readFrom, readIds;
    juce::Array<juce::File> readFolders;
    std::vector<Record> records;
    for (const auto& sub : subFolders (parent))
    {
        everyFolder.add (sub.getFileName());
        const auto file = sub.getChildFile (fileName);
        if (! file.existsAsFile())
            continue;
        Record record;
        if (! read (readFile (file), record))
        {
            if (skipped != nullptr)
                skipped->add (sub);
            continue;
        }
        readFrom.add (sub.getFileName());
        readFolders.add (sub);
        readIds.add (record.id);
        records.push_back (std::move (record));
    }
    const auto ids = settleIds (readIds, readFrom, everyFolder);
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].id = ids[(int) i];
        if (! isSafeId (readFrom[(int) i]))
            moveToIdFolder (readFolders[(int) i], records[i].id);
    }
    return records;
}

// Gives a record without an id a new one (kept even when the rest fails), then writes
// the value in `parent`/<id>/`fileName`. An id that could name a path elsewhere fails
// with `refusal`, and nothing is written.
juce::Result saveInFolder (juce::String& id, const juce::File& parent, const char* fileName, const char* refusal,
                           const std::function<juce::var()>& value);

// The members of the scene file that describe the stage, the ambient effects and the
// spectrum (written into / read from the top-level object).
void writeStage (juce::DynamicObject& root, const Scene& scene);
void readStage (const juce::var& root, StageSettings& stage);
void writeAmbient (juce::DynamicObject& root, const Scene& scene);
void readAmbient (const juce::var& root, std::vector<AmbientEffect>& effects);
void writeSpectrum (juce::DynamicObject& root, const Scene& scene);
void readSpectrum (const juce::var& root, SpectrumSettings& spectrum);
}
