#include "pages/ThirdPartyParts.h"
#include "BinaryData.h"
#include <algorithm>

namespace thirdparty
{
namespace
{
struct Field
{
    juce::String name;
    juce::StringArray lines;   // the value's first line, then its continuation lines
};

using Paragraph = std::vector<Field>;

// Paragraphs are separated by lines that are empty or hold only white space; a line that
// starts with white space continues the field above it.
std::vector<Paragraph> paragraphsOf (const juce::String& text)
{
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    auto flush = [&]
    {
        // Runs of blank lines make no empty paragraphs. The clear below brings the moved-from
        // vector back to a known empty state.
        if (! current.empty())
            paragraphs.push_back (std::move (current));
        current.clear();
    };
    for (const auto& raw : juce::StringArray::fromLines (text))
    {
        const auto line = raw.trimCharactersAtEnd ("\r\t ");
        if (line.isEmpty())
        {
            flush();
            continue;
        }
        if (juce::CharacterFunctions::isWhitespace (line[0]))
        {
            // Only one leading white-space character is dropped; linkedLine relies on what is left
            // to recognise a deeper indent. A continuation line before any field is ignored.
            if (! current.empty())
                current.back().lines.add (line.substring (1));
            continue;
        }
        const int colon = line.indexOfChar (':');
        // A line with no colon, or with nothing before it, is skipped, and continuation lines
        // after it join the last good field.
        if (colon <= 0)
            continue;
        current.push_back ({ line.substring (0, colon).trim(), juce::StringArray (line.substring (colon + 1).trim()) });
    }
    flush();
    return paragraphs;
}

const Field* find (const Paragraph& paragraph, const char* name)
{
    for (const auto& field : paragraph)
        if (field.name.equalsIgnoreCase (name))
            return &field;
    // The pointer found above points into the paragraph, so it is valid only while that paragraph
    // lives unchanged.
    return nullptr;
}

// "name (package): licence", indented below the header's Comment.
bool linkedLine (const juce::String& line, Part& part)
{
    // The indent test works on text that has already lost one white-space character, so the file
    // needs at least two. "  zlib (zlib1g): Zlib" gives the name "zlib" and the licence "Zlib".
    if (line.isEmpty() || ! juce::CharacterFunctions::isWhitespace (line[0]))
        return false;
    const auto text = line.trim();
    const int open = text.indexOf (" (");
    const int close = text.indexOf (open, "): ");
    if (open <= 0 || close < 0)
        return false;
    part = { text.substring (0, open).trim(), text.substring (close + 3).trim() };
    return part.licence.isNotEmpty();
}
}

std::vector<Part> partsOf (const juce::String& copyrightText)
{
    std::vector<Part> embedded, linked;
    for (const auto& paragraph : paragraphsOf (copyrightText))
    {
        const auto* comment = find (paragraph, "Comment");
        // Only the header has a Format field, so this paragraph never counts as a carried part.
        if (find (paragraph, "Format") != nullptr)
        {
            if (comment != nullptr)
                for (const auto& line : comment->lines)
                    if (Part part; linkedLine (line, part))
                        linked.push_back (part);
            continue;
        }
        const auto* licence = find (paragraph, "License");
        if (find (paragraph, "Files") == nullptr || licence == nullptr || comment == nullptr)
            continue;
        // Index 0 always exists, because a field is created together with its first line.
        const Part part { comment->lines[0].trim(), licence->lines[0].trim() };
        if (part.name.isEmpty() || part.licence.isEmpty())
            continue;
        auto same = std::find_if (embedded.begin(), embedded.end(), [&] (const Part& p) { return p.name == part.name; });
        if (same == embedded.end())
        {
            embedded.push_back (part);
            continue;
        }
        // The joined text is split again so that whole licence names are compared. "MIT" followed
        // by "BSD-3-Clause" becomes "MIT, BSD-3-Clause", and a further "MIT" adds nothing.
        auto known = juce::StringArray::fromTokens (same->licence, ",", "");
        known.trim();
        if (! known.contains (part.licence))
            same->licence << ", " << part.licence;
    }
    embedded.insert (embedded.end(), linked.begin(), linked.end());
    return embedded;
}

juce::String builtInText()
{
    return juce::String::fromUTF8 (BinaryData::copyright, BinaryData::copyrightSize);
}

const std::vector<Part>& shipped()
{
    // A function-local static is set up once, on first use, even when several threads call at the
    // same time.
    static const std::vector<Part> parts = partsOf (builtInText());
    return parts;
}
}
