#include "core/XmlGate.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <expat.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace xmlgate
{
namespace
{
// A tag or attribute name that JUCE's reader reads as the same name: ASCII letters,
// digits, "_", "-", ":" and ".". Expat has already checked that it is an XML name, so it
// begins with a letter, "_" or ":". Names outside ASCII are refused because JUCE's reader
// decides them by the C library's locale.
bool isPlainName (const char* name)
{
    if (*name == 0)
        return false;
    for (; *name != 0; ++name)
    {
        const char c = *name;
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.'))
            return false;
    }
    return true;
}

// JUCE's writer keeps a control character of a value (a tab, a line end, or one of the
// others below 32) as a character reference, "&#1;", which XML 1.0 does not allow for
// most of them and expat refuses. Before the parse such a reference becomes a character of
// a private-use block that no text of the program holds, U+10FE00 plus the control
// character, and that one becomes the control character again in every value read.
constexpr char32_t controlStandIn = 0x10fe00;

bool isRefusedControl (juce::uint32 c) { return c >= 1 && c < 32 && c != '\t' && c != '\n' && c != '\r'; }

std::string withControlStandIns (const char* text, size_t size)
{
    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < size;)
    {
        if (text[i] == '&' && i + 2 < size && text[i + 1] == '#')
        {
            const bool hex = text[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            juce::uint32 value = 0;
            int digits = 0;
            for (; j < size && digits < 3; ++j, ++digits)
            {
                const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[j])
                                  : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (d < 0)
                    break;
                value = value * (hex ? 16u : 10u) + (juce::uint32) d;
            }
            if (digits > 0 && j < size && text[j] == ';' && isRefusedControl (value))
            {
                const char32_t standIn = controlStandIn + value;
                out += (char) (0xf0 | (standIn >> 18));
                out += (char) (0x80 | ((standIn >> 12) & 0x3f));
                out += (char) (0x80 | ((standIn >> 6) & 0x3f));
                out += (char) (0x80 | (standIn & 0x3f));
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// A value's text with the stand-ins made control characters again, in one pass over it:
// a text may hold millions of them.
juce::String valueText (const char* text, size_t size)
{
    if (std::memchr (text, '\xf4', size) == nullptr)
        return juce::String::fromUTF8 (text, (int) size);
    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < size;)
    {
        if (i + 3 < size && std::memcmp (text + i, "\xf4\x8f\xb8", 3) == 0)
        {
            const auto c = (juce::uint32) (unsigned char) text[i + 3] - 0x80u;
            if (isRefusedControl (c))
            {
                out += (char) c;
                i += 4;
                continue;
            }
        }
        out += text[i++];
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// White space as JUCE's reader tells it (the C library's, for characters outside ASCII).
bool hasNonSpace (const std::string& text)
{
    for (const char c : text)
        if ((unsigned char) c >= 0x80)
            return valueText (text.data(), text.size()).containsNonWhitespaceChars();
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return true;
    return false;
}

// One expat parse of one text, counting against the bounds and, when `build`, making the
// tree as it goes. Expat reads iteratively, and so does the tree's making: no depth of
// input reaches the stack.
class Reader
{
public:
    explicit Reader (bool shouldBuild) : build (shouldBuild), parser (XML_ParserCreate ("UTF-8"))
    {
        if (parser == nullptr)
            return;
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler (parser, &Reader::onText);
        XML_SetCdataSectionHandler (parser, &Reader::onCdataStart, &Reader::onCdataEnd);
        XML_SetProcessingInstructionHandler (parser, &Reader::onInstruction);
        // A document type is never taken: with it would come entities of its own, which
        // JUCE's reader expands differently, and external ones, which point anywhere.
        XML_SetStartDoctypeDeclHandler (parser, &Reader::onDoctype);
        XML_SetEntityDeclHandler (parser, &Reader::onEntityDecl);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    ~Reader()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    bool read (const char* data, size_t size)
    {
        if (parser == nullptr || size > maxBytes)
            return false;
        bool parsed;
        if (std::memchr (data, '#', size) != nullptr)
        {
            const auto text = withControlStandIns (data, size);
            parsed = XML_Parse (parser, text.data(), (int) text.size(), XML_TRUE) == XML_STATUS_OK;
        }
        else
            parsed = XML_Parse (parser, data, (int) size, XML_TRUE) == XML_STATUS_OK;
        return parsed && ! refused && open.empty() && (! build || root != nullptr);
    }

    std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    const bool build;
    XML_Parser parser;
    bool refused = false;
    int elements = 0;
    std::unordered_set<std::string> names;
    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;
    bool inCdata = false;

    static Reader& of (void* data) { return *static_cast<Reader*> (data); }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool takeName (const char* name)
    {
        if (! isPlainName (name))
            return false;
        if (names.size() < (size_t) maxNames)
            names.emplace (name);
        else if (names.count (name) == 0)
            return false;
        return true;
    }

    // Text between markup: dropped when it is only white space, as JUCE's reader drops it.
    void flushText()
    {
        if (build && ! open.empty() && hasNonSpace (text))
            open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (valueText (text.data(), text.size()))));
        text.clear();
    }

    void start (const char* name, const char** attributes)
    {
        if (refused)
            return;
        flushText();
        if ((int) open.size() >= maxDepth || ++elements > maxElements || ! takeName (name))
            return refuse();
        int count = 0;
        for (const char** a = attributes; *a != nullptr; a += 2)
            if (++count > maxAttributes || ! takeName (a[0]))
                return refuse();
        Open next;
        if (build)
        {
            next.element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            for (const char** a = attributes; *a != nullptr; a += 2)
                next.element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), valueText (a[1], std::strlen (a[1])));
        }
        open.push_back (std::move (next));
    }

    void end()
    {
        if (refused || open.empty())
            return;
        flushText();
        auto closed = std::move (open.back());
        open.pop_back();
        if (! build)
            return;
        // Prepending from the last child keeps the adding linear: appending walks the
        // element's list of children each time.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());
        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
    }

    static void XMLCALL onStart (void* data, const XML_Char* name, const XML_Char** attributes) { of (data).start (name, attributes); }
    static void XMLCALL onEnd (void* data, const XML_Char*) { of (data).end(); }

    static void XMLCALL onText (void* data, const XML_Char* s, int length)
    {
        auto& r = of (data);
        if (r.build && ! r.refused)
            r.text.append (s, (size_t) length);
    }

    // A CDATA section is a text element of its own, white space or not, as JUCE's reader
    // makes it.
    static void XMLCALL onCdataStart (void* data)
    {
        auto& r = of (data);
        r.flushText();
        r.inCdata = true;
    }

    static void XMLCALL onCdataEnd (void* data)
    {
        auto& r = of (data);
        if (r.build && ! r.refused && ! r.open.empty())
            r.open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (valueText (r.text.data(), r.text.size()))));
        r.text.clear();
        r.inCdata = false;
    }

    // A processing instruction inside an element is refused: no writer of the program's
    // files puts one there, and JUCE's reader, which reads the text the program writes
    // from these trees, never ends on one that text follows.
    static void XMLCALL onInstruction (void* data, const XML_Char*, const XML_Char*)
    {
        auto& r = of (data);
        if (! r.open.empty())
            r.refuse();
    }

    static void XMLCALL onDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { of (data).refuse(); }

    static void XMLCALL onEntityDecl (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                      const XML_Char*, const XML_Char*)
    {
        of (data).refuse();
    }
};
}

bool withinLimits (const juce::String& text)
{
    Reader reader (false);
    return reader.read (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text)
{
    return parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t size)
{
    Reader reader (true);
    if (data == nullptr || ! reader.read (static_cast<const char*> (data), size))
        return nullptr;
    return reader.takeRoot();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxFileBytes)
{
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxFileBytes, bytes))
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
