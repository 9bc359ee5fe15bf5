#include "core/XmlGate.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <cstring>

namespace xmlgate
{
namespace
{
// A forward scan over the UTF-8 bytes of the text. Markup is ASCII, so bytes of other
// characters are only ever text or name characters here.
class Scan
{
public:
    explicit Scan (const char* text) : p (text) {}

    bool withinLimits()
    {
        int depth = 0;
        while (*p != 0)
        {
            if (*p == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }
            if (startsWith ("<!--"))
            {
                skipPast ("-->");
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                skipPast ("]]>");
                continue;
            }
            if (startsWith ("<?"))
            {
                skipPast ("?>");
                continue;
            }
            // A document type (and the entities it would declare) is never taken.
            if (startsWith ("<!"))
                return false;
            if (startsWith ("</"))
            {
                // The reader ends the open element at the first ">" whatever comes between.
                skipPast (">");
                depth = depth > 0 ? depth - 1 : 0;
                continue;
            }
            bool opens = false;
            if (! tag (opens))
                return false;
            if (opens && ++depth > maxDepth)
                return false;
        }
        return true;
    }

private:
    const char* p;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.' || (unsigned char) c >= 0x80;
    }

    bool startsWith (const char* s) const { return std::strncmp (p, s, std::strlen (s)) == 0; }

    void skipPast (const char* end)
    {
        const char* found = std::strstr (p, end);
        p = found != nullptr ? found + std::strlen (end) : p + std::strlen (p);
    }

    void skipSpace()
    {
        while (isSpace (*p))
            ++p;
    }

    // One of the entities the reader turns into a single character. Any other name makes
    // the reader swallow everything up to the next ";" (quotes and "<" included), and an
    // undeclared name that starts with "<" is even parsed as markup, so the scan cannot
    // follow it: such text is refused.
    bool entity()
    {
        ++p;   // the ampersand
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (juce::CharPointer_UTF8 (p).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
            {
                p += std::strlen (name);
                return true;
            }
        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p) >= 0 : (*p >= '0' && *p <= '9'))
        {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
            return false;
        ++p;
        return true;
    }

    // An opening tag from its "<" to its ">": a name, then attributes of the form
    // name="value" or name='value'. `opens` tells an element that holds content from one
    // closed by "/>". Anything else inside a tag is refused: the reader's way out of a
    // broken tag differs from case to case, and no writer produces one.
    bool tag (bool& opens)
    {
        ++p;   // the "<"
        skipSpace();
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        for (;;)
        {
            skipSpace();
            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                opens = false;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                opens = true;
                return true;
            }
            if (! isNameChar (*p))
                return false;
            while (isNameChar (*p))
                ++p;
            skipSpace();
            if (*p != '=')
                return false;
            ++p;
            skipSpace();
            const char quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (*p != quote)
            {
                if (*p == 0)
                    return false;
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                    continue;
                }
                ++p;
            }
            ++p;
        }
    }
};
}

bool withinLimits (const juce::String& text)
{
    return Scan (text.toRawUTF8()).withinLimits();
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text)
{
    if (! withinLimits (text))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxBytes, bytes))
        return nullptr;
    return parseUntrusted (jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> parseBinaryState (const void* data, size_t size)
{
    // JUCE's copyXmlToBinary writes the mark "VC2!" as a little-endian 32-bit number,
    // then the length of the text.
    constexpr juce::uint32 mark = 0x21324356;
    if (data == nullptr || size <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != mark)
        return nullptr;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > 0x7fffffff)
        return nullptr;
    return parseUntrusted (jsontext::fromUtf8Bytes (bytes + 8, std::min (size - 8, length)));
}
}
