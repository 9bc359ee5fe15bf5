/*
 * Converts a melody to and from JSON and keeps it in a file named after the video id. Saving goes
 * from toJson to an atomic replacement of the file; loading reads the bytes up to a size limit and
 * passes the text to fromJson, which checks version, note count and ranges. A missing file, a bad
 * id and a rejected text look the same to the caller: an empty melody.
 */
#include "karaoke/ReferenceMelody.h"
#include "karaoke/KaraokeLibrary.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace karaoke
{
namespace
{
// The decimal number at the start of a piece (0 when there is none); no hexadecimal,
// "inf" or "nan" forms.
float leadingNumber (const juce::String& piece)
{
    return (float) piece.getDoubleValue();
}
}

juce::String ReferenceMelody::toJson() const
{
    juce::String list;
    // About 20 bytes a note, as in "123.45,0.50,60.00;" with its 18, spares the string repeated
    // growth.
    list.preallocateBytes (notes.size() * 20);
    for (const auto& n : notes)
        list << juce::String (n.start, 2) << ',' << juce::String (n.duration, 2) << ',' << juce::String (n.pitch, 2) << ';';

    // The var made below takes shared ownership of this object and frees it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("v", 1);
    o->setProperty ("total", (double) total);
    o->setProperty ("singer", singer);
    o->setProperty ("at", at);
    o->setProperty ("notes", list);
    return jsontext::write (juce::var (o), jsontext::Layout::singleLine);
}

ReferenceMelody ReferenceMelody::fromJson (const juce::String& text)
{
    const auto root = jsontext::parseUntrusted (text);
    if (! jsontext::isObject (root) || loose::toInt (root["v"], 0) != 1)
        return {};

    ReferenceMelody melody;
    melody.total = (float) std::clamp (loose::toDouble (root["total"], 0.0), 0.0, 100.0);
    melody.singer = loose::toText (root["singer"]).substring (0, 60);
    melody.at = loose::toInt64 (root["at"], 0);

    const auto list = loose::toText (root["notes"]);
    juce::StringArray pieces;
    pieces.addTokens (list, ";", {});
    // The list ends in ";", which leaves an empty last piece; it must go, or the three-part test
    // would reject the melody.
    pieces.removeEmptyStrings (false);
    // Tested before memory is reserved for the notes.
    if (pieces.size() > maxNotes)
        return {};
    melody.notes.reserve ((size_t) pieces.size());
    for (const auto& piece : pieces)
    {
        juce::StringArray parts;
        parts.addTokens (piece, ",", {});
        if (parts.size() != 3)
            return {};
        Note n { leadingNumber (parts[0]), leadingNumber (parts[1]), leadingNumber (parts[2]) };
        // One note outside these bounds discards the melody, so callers don't meet a partly read
        // one.
        const bool ok = std::isfinite (n.start) && std::isfinite (n.duration) && std::isfinite (n.pitch)
                     && n.start >= 0.0f && n.start <= 21600.0f && n.duration > 0.0f && n.duration <= 60.0f
                     && n.pitch >= 12.0f && n.pitch <= 120.0f;
        if (! ok)
            return {};
        melody.notes.push_back (n);
    }
    return melody;
}

namespace melodystore
{
juce::File folder()
{
    return paths::dataFolder().getChildFile ("Melodies");
}

juce::File fileFor (const juce::String& videoId)
{
    // The id becomes part of a file name, so it is checked before a path is built from it.
    if (! isValidVideoId (videoId))
        return {};
    return folder().getChildFile (videoId + ".json");
}

ReferenceMelody load (const juce::String& videoId)
{
    const auto file = fileFor (videoId);
    juce::MemoryBlock bytes;
    if (file == juce::File() || ! regularfile::read (file, ReferenceMelody::maxFileBytes, bytes))   // never a FIFO
        return {};
    return ReferenceMelody::fromJson (jsontext::fromUtf8Bytes ((const char*) bytes.getData(), bytes.getSize()));
}

bool save (const juce::String& videoId, const ReferenceMelody& melody)
{
    const auto file = fileFor (videoId);
    if (file == juce::File() || (int) melody.notes.size() < ReferenceMelody::minNotesToSave)
        return false;
    return paths::replaceFileAtomically (file, melody.toJson());
}
}
}
