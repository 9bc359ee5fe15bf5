/*
 * Reads JSON values from scene files leniently, writes them back, and rules on the ids that name
 * record folders. Bytes go from readFile to parseBytes, and the small readers then take members
 * out of the resulting var, answering a fallback where a value does not fit. For output, writeFile
 * turns a var into text and replaces the target file. settleIds, moveToIdFolder and saveInFolder
 * all test ids with isSafeId before an id becomes a folder name. No state is kept between calls.
 */
#include "camera/SceneFileParts.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

namespace zvcam::scenefile
{
juce::var deepCopy (const juce::var& value)
{
    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (array->size());
        for (const auto& element : *array)
            copy.add (deepCopy (element));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        // The var owns the new object before the recursion starts; the raw pointer is only for
        // filling it.
        juce::var result (copy);
        const auto& props = object->getProperties();
        for (int i = 0; i < props.size(); ++i)
            copy->setProperty (props.getName (i), deepCopy (props.getValueAt (i)));
        return result;
    }
    return value;
}

juce::DynamicObject& child (juce::DynamicObject& parent, const juce::Identifier& name)
{
    // An existing object is returned with its members intact, so keys the caller does not set
    // stay. The reference is good only while the parent holds that member.
    if (auto* existing = parent.getProperty (name).getDynamicObject())
        return *existing;
    auto* made = new juce::DynamicObject();
    parent.setProperty (name, juce::var (made));
    return *made;
}

juce::var pair (float a, float b)
{
    return juce::Array<juce::var> { (double) a, (double) b };
}

float numberOr (const juce::var& value, float fallback)
{
    // A double such as 1e300 is finite but does not fit a float, so it gives the fallback.
    if (const auto d = jsontext::finiteNumber (value); d && std::abs (*d) <= (double) FLT_MAX)
        return (float) *d;
    return fallback;
}

float num (const juce::var& object, const juce::Identifier& key, float fallback)
{
    // Indexing a var that is no object gives a void var, so a missing parent object also ends in
    // the fallback.
    return numberOr (object[key], fallback);
}

juce::String text (const juce::var& object, const juce::Identifier& key)
{
    const auto& v = object[key];
    return v.isString() ? v.toString() : juce::String();
}

float number (const juce::var& object, const juce::Identifier& key, float fallback, float low, float high)
{
    return std::clamp (num (object, key, fallback), low, high);
}

int integer (const juce::var& object, const juce::Identifier& key, int fallback, int low, int high)
{
    const auto d = jsontext::finiteNumber (object[key]);
    if (! d)
        return fallback;
    // Limiting comes before the cast because converting a double outside the range of int is
    // undefined. With 15 to 60, 59.94 gives 59 and 1e12 gives 60. The fallback above is returned
    // without limiting.
    return (int) std::trunc (std::clamp (*d, (double) low, (double) high));
}

bool flag (const juce::var& object, const juce::Identifier& key, bool fallback)
{
    const auto& v = object[key];
    if (v.isBool())
        return (bool) v;
    // Doubles are not accepted: 1.0 gives the fallback, while the integer 1 gives true.
    if (v.isInt() || v.isInt64())
        return (juce::int64) v != 0;
    return fallback;
}

juce::var rgbVar (Colour32 colour)
{
    return juce::Array<juce::var> { (int) ((colour >> 16) & 0xff), (int) ((colour >> 8) & 0xff), (int) (colour & 0xff) };
}

bool rgbFrom (const juce::var& value, Colour32& colour)
{
    const auto* array = value.getArray();
    if (array == nullptr || array->size() < 3)
        return false;
    Colour32 c = 0xff000000;
    for (int i = 0; i < 3; ++i)
    {
        const auto d = jsontext::finiteNumber (array->getReference (i));
        // [300, 12.7, "x"] becomes 255, 12 and 0, shifted by 16, 8 and 0 bits: 0xFFFF0C00.
        const auto byte = d ? (Colour32) std::trunc (std::clamp (*d, 0.0, 255.0)) : 0u;
        c |= byte << (8 * (2 - i));
    }
    colour = c;
    return true;
}

const juce::Array<juce::var>* arrayOf (const juce::var& object, const juce::Identifier& key)
{
    return object[key].getArray();
}

juce::var readFile (const juce::File& file)
{
    // Only a regular file within the limit is read: a FIFO in its place returns at once.
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxFileBytes, bytes))
        return {};
    return parseBytes (bytes.getData(), bytes.getSize());
}

juce::var parseBytes (const void* data, size_t size)
{
    if (size > (size_t) maxFileBytes)
        return {};
    return jsontext::parseUntrusted (jsontext::fromUtf8Bytes (static_cast<const char*> (data), size));
}

juce::Result writeFile (const juce::File& target, const juce::var& value)
{
    const auto text = jsontext::write (value, jsontext::Layout::multiLine);
    // This points into the string above, which must live until the write is done.
    const auto utf8 = text.toUTF8();
    paths::ReplaceFailure failure;
    // sizeInBytes counts the closing zero byte, which does not belong in the file.
    if (paths::replaceFileAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1, failure))
        return juce::Result::ok();
    using Step = paths::ReplaceFailure::Step;
    const char* what = failure.step == Step::createFolder ? "cannot create "
                     : failure.step == Step::writeTemporary ? "cannot write "
                     : "cannot replace ";
    return juce::Result::fail (what + failure.file.getFullPathName());
}

bool isSafeId (const juce::String& id)
{
    // The alphabet of the ids this program makes (newId); a longer UUID form still fits.
    return id.isNotEmpty() && id.length() <= 64 && id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-");
}

juce::String newId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

juce::StringArray settleIds (const juce::StringArray& readIds, const juce::StringArray& folderNames,
                             const juce::StringArray& everyFolder)
{
    jassert (readIds.size() == folderNames.size());
    // Folders without a usable record count too, since their names are occupied all the same.
    const std::set<juce::String> folders (everyFolder.begin(), everyFolder.end());
    std::set<juce::String> taken;
    juce::StringArray ids;
    for (int i = 0; i < readIds.size(); ++i)
    {
        const auto& read = readIds[i];
        const auto& own = folderNames[i];
        // If folders "a" and "b" both hold the id "a", the first keeps it and the second becomes
        // "b". If both hold "x" and no folder has that name, the first keeps "x" and the second
        // becomes "b".
        const bool keep = isSafeId (read) && (read == own || (folders.count (read) == 0 && taken.count (read) == 0));
        // A folder name that is no id of ours ("~", a name with spaces) gives the record a
        // fresh id: it is saved into a new folder of its own.
        ids.add (keep ? read : isSafeId (own) ? own : newId());
        taken.insert (ids[i]);
    }
    return ids;
}

bool moveToIdFolder (const juce::File& folder, const juce::String& id)
{
    const auto target = paths::childNamed (folder.getParentDirectory(), id);
    return isSafeId (id) && target != juce::File() && paths::renameFolder (folder, target);
}

juce::Result saveInFolder (juce::String& id, const juce::File& parent, const char* fileName, const char* refusal,
                           const std::function<juce::var()>& value)
{
    if (id.isEmpty())
        id = newId();
    const auto folder = paths::childNamed (parent, id);
    if (! isSafeId (id) || folder == juce::File())
        return juce::Result::fail (refusal);
    // The value is asked for only now, after the id is settled, so a callback that reads the same
    // id writes the new one.
    return writeFile (folder.getChildFile (fileName), value());
}

juce::Array<juce::File> subFolders (const juce::File& folder)
{
    auto found = folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    // The file system promises no order; sorting makes settleIds favour the same record on each
    // load.
    std::sort (found.begin(), found.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return found;
}
}
