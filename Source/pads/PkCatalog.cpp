/*
 * Turns a catalogue's JSON bytes into typed lists of groups, packs and items. parse picks the JSON
 * reader by where the bytes came from, and read then converts the resulting var field by field
 * with small helpers that also accept numbers and flags written as text. read fills a local
 * Contents and hands it over at the very end, so a rejected catalogue leaves the caller's copy
 * untouched.
 */
#include "pads/PkCatalog.h"
#include "core/compat/JsonText.h"
#include <cmath>

namespace pkcatalog
{
namespace
{
// A text of the catalogue; a number gives its text form, except one beyond the double
// range (1e999), which has none that a JSON file can hold: it reads as empty.
juce::String str (const juce::var& v, const char* key)
{
    const auto& value = v.getProperty (key, {});
    return value.isDouble() && ! std::isfinite ((double) value) ? juce::String() : value.toString();
}

// A whole number of the catalogue. JUCE's own conversions cast doubles outside the
// 64-bit range and negate the lowest value of a digit string, both undefined: such
// values read as 0 here.
juce::int64 wholeNumber (const juce::var& v)
{
    if (v.isDouble())
    {
        const double d = v;
        // The cast drops the fraction, so 3.9 reads as 3; the limit stays just under 2^63, about
        // 9.22e18, where the cast stops being defined.
        return std::isfinite (d) && std::abs (d) < 9.0e18 ? (juce::int64) d : 0;
    }
    if (v.isString())
    {
        const auto text = v.toString().trim();
        // The sign is set aside for the digit check only: "-12" reads as -12, while "+5", "1e3"
        // and "" read as 0.
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.length() <= jsontext::maxDigits && digits.containsOnly ("0123456789")
                   ? text.getLargeIntValue()
                   : 0;
    }
    if (v.isInt() || v.isInt64() || v.isBool())
        return (juce::int64) v;
    return 0;
}

// Text counts as true for "true" in any case or for a non-zero whole number, so "2" is true, but
// "yes" and "0.5" are false.
bool flag (const juce::var& v)
{
    if (v.isString())
        return v.toString().trim().equalsIgnoreCase ("true") || wholeNumber (v) != 0;
    if (v.isDouble())
        return (double) v != 0.0;
    return (bool) v;
}

double decimal (const juce::var& v)
{
    if (v.isString())
        return v.toString().getDoubleValue();
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() ? (double) v : 0.0;
}

// A pack may name no group, and an item no group or no pack.
bool safeOrEmpty (const juce::String& id) { return id.isEmpty() || isSafeId (id); }

}

bool isSafeId (const juce::String& id)
{
    // Without dots, slashes or commas an id cannot lead out of its folder, and lists of ids can be
    // joined with commas.
    return id.length() >= 1 && id.length() <= 64
           && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

juce::var parse (const void* data, size_t size, Source source)
{
    if (data == nullptr || size == 0)
        return {};
    const auto text = jsontext::fromUtf8Bytes (static_cast<const char*> (data), size);
    return source == Source::server ? jsontext::parseOutside (text) : jsontext::parseUntrusted (text);
}

bool read (const juce::var& catalogue, Contents& out)
{
    const auto* itemList = catalogue["items"].getArray();
    if (itemList == nullptr)
        return false;

    Contents c;
    c.version = wholeNumber (catalogue.getProperty ("version", 0));
    c.baseUrl = str (catalogue, "baseUrl");
    if (auto* list = catalogue["groups"].getArray())
        for (auto& g : *list)
        {
            PkLibrary::Group group { str (g, "id"), str (g, "name"), flag (g.getProperty ("embedded", false)) };
            if (! isSafeId (group.id))
                return false;
            c.groups.push_back (group);
        }
    if (auto* list = catalogue["packs"].getArray())
        for (auto& p : *list)
        {
            PkLibrary::Pack pack { str (p, "id"), str (p, "group"), str (p, "key"), str (p, "sha256"),
                                   wholeNumber (p.getProperty ("bytes", 0)), {} };
            if (! isSafeId (pack.id) || ! safeOrEmpty (pack.group))
                return false;
            if (auto* ids = p["items"].getArray())
                for (auto& id : *ids)
                {
                    // One bad id rejects the whole catalogue. A numeric id is checked and stored
                    // by its text, 12 as "12".
                    if (! isSafeId (id.toString()))
                        return false;
                    pack.items.add (id.toString());
                }
            c.packs.push_back (pack);
        }
    for (auto& i : *itemList)
    {
        PkLibrary::Item item { str (i, "id"), str (i, "name"), str (i, "group"), str (i, "sha256"), str (i, "pack"),
                               decimal (i.getProperty ("seconds", 0.0)) };
        if (! isSafeId (item.id) || ! safeOrEmpty (item.group) || ! safeOrEmpty (item.pack))
            return false;
        c.items.push_back (item);
    }
    out = std::move (c);
    return true;
}
}
