// XML from outside is read by expat into JUCE's tree, within bounds on nesting, names,
// attributes, elements and bytes; a document type, an entity of its own or text that is
// not well-formed is refused. Wherever the gate takes a text, JUCE's own reader (which
// reads the text the program writes from these trees) reads the same tree from it, and
// bytes that are not UTF-8 are refused when the gate is given the bytes themselves.
#include <gtest/gtest.h>
#include "core/XmlGate.h"
#include "core/compat/JsonText.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"

#include <sys/stat.h>

namespace
{
juce::String nested (int levels, const juce::String& open = "<a>", const juce::String& close = "</a>")
{
    return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
}

// JUCE's reader on a thread with a small stack (a worker's), or null when it read nothing.
std::unique_ptr<juce::XmlElement> juceReaderOnSmallStack (const juce::String& text)
{
    struct Reader : juce::Thread
    {
        explicit Reader (const juce::String& t) : juce::Thread ("xml reader", 256 * 1024), text (t) {}
        void run() override { result = juce::parseXML (text); }
        juce::String text;
        std::unique_ptr<juce::XmlElement> result;
    } reader (text);
    reader.startThread();
    reader.waitForThreadToExit (-1);
    return std::move (reader.result);
}

// Distinct names r, n0, n1, ...: `count` of them in all, as sibling tags or as attributes.
juce::String siblingsNamed (int count)
{
    juce::String s ("<r>");
    for (int i = 1; i < count; ++i)
        s << "<n" << i << "/>";
    return s + "</r>";
}

juce::String attributesNamed (int count)
{
    juce::String s ("<r");
    for (int i = 0; i < count; ++i)
        s << " a" << i << "=\"1\"";
    return s + "/>";
}
}

TEST (XmlGate, NestingIsCountedWhereTheReaderOpensElements)
{
    const int d = xmlgate::maxDepth;
    const auto deep = juce::String::repeatedString ("<a>", 40000);
    const struct { const char* what; juce::String xml; bool read; } cases[] = {
        { "at the bound", nested (d), true },
        { "one past it", nested (d + 1), false },
        { "one past, with attributes", nested (d + 1, "<a b=\"1\" c='2'>"), false },
        { "one past, with white space after <", nested (d + 1, "< a >"), false },
        { "many siblings", "<r>" + juce::String::repeatedString ("<p id=\"x\" v=\"1\"/>", 10000) + "</r>", true },
        { "siblings that close", "<r>" + juce::String::repeatedString ("<p></p>", 10000) + "</r>", true },
        { "a header, a comment and text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<r a=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x41;\">t &amp; u</r>", true },
        // A closer without its opener is not well-formed, whatever follows.
        { "a closer too many", "</a></a>" + nested (d), false },
        { "a closer too many, then too deep", "</a></a>" + nested (d + 1), false },
        // Markup inside these is text to the reader, and so to the gate.
        { "elements in a comment", "<r><!--" + deep + "--></r>", true },
        { "elements in CDATA", "<r><![CDATA[" + deep + "]]></r>", true },
        { "elements in an attribute", "<r v=\"" + juce::String::repeatedString ("&lt;a&gt;", 100) + "\" w='\"&gt;'/>", true },
        { "a bare < in an attribute", "<r v=\"<a><a>\"/>", false },
        { "a self-closing end in an attribute", juce::String::repeatedString ("<a v=\"/>\">", d + 1), false },
        { "a quote after the tag's end", juce::String::repeatedString ("<a>\"", d + 1), false },
        // Where a comment or processing instruction ends: the search starts after its
        // opener, so "<!-->" and "<?>" open one that goes on.
        { "<!--> opens a comment", "<r><!-->" + nested (d + 1) + "--></r>", true },
        { "<!---> opens a comment", "<r><!--->" + nested (d + 1) + "--></r>", true },
        { "<?> is no processing instruction", "<r><?>" + nested (2) + "?></r>", false },
        { "deep behind <!--><?-->", "<r><!--><?-->" + nested (d) + "</r>", false },
        { "as deep as allowed behind <!--><?-->", "<r><!--><?-->" + nested (d - 1) + "</r>", true },
        { "deep behind <!--><?-->, never closed", "<r><!--><?-->" + deep, false },
        { "deep behind an inner comment", "<r><!--<!---->" + nested (d) + "</r>", false },
        { "deep behind a processing instruction", "<r><?p <!-- ?>" + nested (d) + "<!-- --></r>", false },
        // JUCE's reader goes round for ever on text after an instruction inside an element.
        { "text after a processing instruction", "<r><?p x?>b</r>", false },
        { "an instruction before and after the element", "<?xml version=\"1.0\"?><?p x?><r/><?q?>", true },
        { "deep behind a CDATA end in a comment", "<r><!--->]]><![CDATA[-->" + nested (d) + "]]></r>", false },
        { "deep behind a hidden entity", "<r><!-->&x;<!---->" + nested (d) + "</r>", false },
        // What the reader does not read as the gate does is refused.
        { "a document type", "<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>", false },
        { "a document type without entities", "<!DOCTYPE r><r/>", false },
        { "an undeclared entity", "<r>&x;</r>", false },
        { "an entity that hides a quote", "<a b=\"&x\";z=\">" + deep + "\"/>", false },
        { "an entity that hides a comment", "<r>&x<!--;" + deep + "--></r>", false },
        { "a broken number entity", "<r>&#12a;</r>", false },
        { "a tag without a name", "<r>< >" + deep, false },
        { "an attribute without a value", "<a b>" + deep, false },
        { "an unquoted value", "<a b=c>" + deep, false },
        { "an unterminated value", "<a b=\"" + deep, false },
        { "a comment inside a tag", "<a <!-- x --> b=\"1\">" + deep, false },
        { "a name outside ASCII", juce::String::fromUTF8 ("<r\xc3\xa9/>"), false },
        { "a second root", "<r/><r/>", false },
        { "no element at all", "<!-- -->", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (xmlgate::withinLimits (c.xml), c.read);
        const auto gate = xmlgate::parseUntrusted (c.xml);
        EXPECT_EQ (gate != nullptr, c.read);
        // JUCE's reader, which reads the text the program writes from these trees, reads
        // the same tree from every text the gate takes.
        if (gate != nullptr)
        {
            const auto juceTree = juceReaderOnSmallStack (c.xml);
            ASSERT_NE (juceTree, nullptr);
            EXPECT_TRUE (gate->isEquivalentTo (juceTree.get(), false));
        }
    }
}

TEST (XmlGate, NamesAttributesElementsAndBytesAreBoundedExactly)
{
    const auto elements = [] (int count) { return "<r>" + juce::String::repeatedString ("<p/>", count - 1) + "</r>"; };
    const auto bytes = [] (size_t count) { return "<r>" + juce::String::repeatedString ("x", (int) count - 7) + "</r>"; };
    const auto names = siblingsNamed (xmlgate::maxNames);
    const struct { const char* what; juce::String xml; bool read; } cases[] = {
        { "as many names as allowed", names, true },
        { "one name more", siblingsNamed (xmlgate::maxNames + 1), false },
        { "a name used again costs nothing", names.replace ("</r>", "<n1/><n2 n3=\"\"/></r>"), true },
        { "as many attributes as allowed", attributesNamed (xmlgate::maxAttributes), true },
        { "one attribute more", attributesNamed (xmlgate::maxAttributes + 1), false },
        { "tag and attribute names count together", siblingsNamed (xmlgate::maxNames).replace ("<r>", "<r z=\"1\">"), false },
        { "as many elements as allowed", elements (xmlgate::maxElements), true },
        { "one element more", elements (xmlgate::maxElements + 1), false },
        { "as many bytes as allowed", bytes (xmlgate::maxBytes), true },
        { "one byte more", bytes (xmlgate::maxBytes + 1), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (xmlgate::withinLimits (c.xml), c.read);
        EXPECT_EQ (xmlgate::parseUntrusted (c.xml) != nullptr, c.read);
    }
}

TEST (XmlGate, TheTreeIsTheOneJuceWouldRead)
{
    // What the program's own files hold (attributes with every escape JUCE's writer
    // uses, elements in order, values that are XML), and text and CDATA as JUCE keeps them.
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < 300; ++i)
    {
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", "key " + juce::String (i));
        value->setAttribute ("val", "<a b=\"1\"> & 'x'\n\r\t\x01\x1f" + juce::String::charToString (0x1f3b5) + juce::String::fromUTF8 (" Vi\xe1\xbb\x87t"));
    }
    auto* setup = doc.createNewChildElement ("VALUE");
    setup->setAttribute ("name", "audioSetup");
    setup->createNewChildElement ("DEVICESETUP")->setAttribute ("deviceType", "ALSA");
    const auto written = doc.toString();
    const auto mixed = juce::String ("<r>  <a/>\n  text &amp; more<!-- c --> after<b/><![CDATA[ <raw> ]]><![CDATA[  ]]>\r\n</r>");
    // JUCE's writer keeps control characters as references that XML 1.0 does not allow.
    const auto controls = juce::String ("<r v=\"a&#1;b&#x1f;&#9;\">&#8;<c/>&#11;&#12; </r>");
    for (const auto& text : { written, mixed, controls })
    {
        const auto gate = xmlgate::parseUntrusted (text);
        ASSERT_NE (gate, nullptr);
        const auto juceTree = juce::parseXML (text);
        ASSERT_NE (juceTree, nullptr);
        EXPECT_TRUE (gate->isEquivalentTo (juceTree.get(), false)) << gate->toString();
    }
    const auto read = xmlgate::parseUntrusted (written);
    EXPECT_EQ (read->getNumChildElements(), 301);
    EXPECT_EQ (read->getChildElement (299)->getStringAttribute ("name"), "key 299");
    EXPECT_EQ (read->getChildElement (0)->getStringAttribute ("val"), doc.getChildElement (0)->getStringAttribute ("val"));
    EXPECT_EQ (xmlgate::parseUntrusted (controls)->getStringAttribute ("v"), "a\x01" "b\x1f\t");
    EXPECT_EQ (xmlgate::parseUntrusted ("<r>&#0;</r>"), nullptr);
}

TEST (XmlGate, FilesAndBinaryStates)
{
    zorvatest::ScratchFolder scratch;
    const auto plain = scratch.folder.getChildFile ("state.xml");
    ASSERT_TRUE (plain.replaceWithText ("<r><p/></r>"));
    const auto fifo = scratch.folder.getChildFile ("pipe.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto deep = scratch.folder.getChildFile ("deep.xml");
    ASSERT_TRUE (deep.replaceWithText ("<r>" + juce::String::repeatedString ("<a>", 40000)));
    const struct { const char* what; juce::File file; juce::int64 limit; bool read; } files[] = {
        { "a file within the limit", plain, 100, true },
        { "one byte over the limit", plain, plain.getSize() - 1, false },
        { "a FIFO without a writer", fifo, 100, false },
        { "nested too deep", deep, 1 << 20, false },
        { "nothing there", scratch.folder.getChildFile ("missing.xml"), 100, false },
    };
    for (const auto& c : files)
        EXPECT_EQ (zorvatest::unblocked (c.what, [&] { return xmlgate::parseFile (c.file, c.limit) != nullptr; }), c.read) << c.what;

    // The framework's binary form round-trips; deep text inside it is refused like any other.
    const auto binary = [] (const juce::String& text, int extraLength = 0)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + extraLength);
        out << text;
        return out.getMemoryBlock();
    };
    const auto ok = binary ("<Parameters a=\"1\"/>");
    const auto parsed = xmlgate::parseBinaryState (ok.getData(), ok.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "Parameters");
    const auto tooDeep = binary ("<Parameters>" + juce::String::repeatedString ("<a>", 40000));
    EXPECT_EQ (xmlgate::parseBinaryState (tooDeep.getData(), tooDeep.getSize()), nullptr);
    const auto longer = binary ("<P/>", 1000);   // a length past the end reads what is there
    EXPECT_NE (xmlgate::parseBinaryState (longer.getData(), longer.getSize()), nullptr);
    const juce::MemoryBlock text ("<Parameters/>", 13);
    EXPECT_EQ (xmlgate::parseBinaryState (text.getData(), text.getSize()), nullptr);
    EXPECT_EQ (xmlgate::parseBinaryState (nullptr, 0), nullptr);
}

// Bytes are taken as they are only when they are UTF-8 through and through: JUCE's decoder
// takes an overlong "\xc0\xbc" as "<", and the text the bytes would otherwise become holds
// "?" in its place, which hides markup from a check made on the text.
TEST (XmlGate, BytesThatAreNotUtf8AreRefused)
{
    const struct { const char* what; std::string bytes; bool read; } cases[] = {
        { "plain", "<r a=\"1\"/>", true },
        { "Vietnamese and an emoji", "<r a=\"Vi\xe1\xbb\x87t \xf0\x9f\x8e\xb5\"/>", true },
        { "a byte-order mark", "\xef\xbb\xbf<r/>", true },
        { "overlong < in a value", "<r a=\"\xc0\xbc" "b/\xc0\xbe\"/>", false },
        { "overlong markup as text", "<r>\xc0\xbc" "a\xc0\xbe</r>", false },
        { "overlong in three bytes", "<r>\xe0\x80\xbc</r>", false },
        { "a surrogate half", "<r>\xed\xa0\x80</r>", false },
        { "past U+10FFFF", "<r>\xf4\x90\x80\x80</r>", false },
        { "a lone continuation byte", "<r>\x80</r>", false },
        { "cut off before the end", "<r a=\"\xe1\xbb\"/>", false },
        { "a NUL", std::string ("<r>a\0b</r>", 10), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tree = xmlgate::parseBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (tree != nullptr, c.read);
        if (tree != nullptr)
        {
            EXPECT_TRUE (tree->isEquivalentTo (xmlgate::parseUntrusted (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size())).get(), false));
        }
    }
    // The same overlong bytes taken as text: two "?" each, and the text is well-formed.
    const std::string overlong ("<r a=\"\xc0\xbc\"/>");
    EXPECT_EQ (xmlgate::parseUntrusted (jsontext::fromUtf8Bytes (overlong.data(), overlong.size()))->getStringAttribute ("a"), "??");
    EXPECT_EQ (xmlgate::parseBytes (nullptr, 0), nullptr);
}

// Control characters are kept by JUCE's writer as references; a text of hundreds of
// thousands of them (a value the size of a settings file's bound) comes back whole and in
// order, between other text and beside characters that only look like the gate's own.
TEST (XmlGate, ManyCharacterReferencesComeBackInOrder)
{
    const int count = 200000;
    // U+10FE09 is a character of the block the gate uses, for a tab, which needs no reference.
    const std::string lookalike ("\xf4\x8f\xb8\x89");
    std::string text ("<r v=\""), expected, textChild;
    for (int i = 0; i < count; ++i)
    {
        const int c = 1 + i % 8;
        text += (i % 2 == 0 ? "&#" + std::to_string (c) : "&#x" + std::to_string (c)) + ";x";
        expected += { (char) c, 'x' };
        textChild += "\x1fy";
    }
    text += lookalike + "\">";
    for (int i = 0; i < count; ++i)
        text += "&#31;y";
    text += "</r>";
    expected += lookalike;

    const auto tree = xmlgate::parseBytes (text.data(), text.size());
    ASSERT_NE (tree, nullptr);
    EXPECT_TRUE (tree->getStringAttribute ("v") == juce::String::fromUTF8 (expected.data(), (int) expected.size()));
    ASSERT_EQ (tree->getNumChildElements(), 1);
    EXPECT_TRUE (tree->getFirstChildElement()->getText() == juce::String::fromUTF8 (textChild.data(), (int) textChild.size()));
}
