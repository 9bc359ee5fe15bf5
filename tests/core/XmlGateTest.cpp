// XML from outside through the gate before JUCE's reader: nesting is counted where the
// reader would open an element, and nothing the scan cannot follow the way the reader
// does (a document type, an entity of its own, a broken tag) gets through.
#include <gtest/gtest.h>
#include "core/XmlGate.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"

#include <sys/stat.h>

namespace
{
juce::String nested (int levels, const juce::String& open = "<a>", const juce::String& close = "</a>")
{
    return juce::String::repeatedString (open, levels) + juce::String::repeatedString (close, levels);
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
        { "a closer too many", "</a></a>" + nested (d), true },
        { "a closer too many, then too deep", "</a></a>" + nested (d + 1), false },
        // Markup inside these is text to the reader, and so to the gate.
        { "elements in a comment", "<r><!--" + deep + "--></r>", true },
        { "elements in CDATA", "<r><![CDATA[" + deep + "]]></r>", true },
        { "elements in an attribute", "<r v=\"" + juce::String::repeatedString ("&lt;a&gt;", 100) + "<a><a>\" w='\"<a>'/>", true },
        { "a self-closing end in an attribute", juce::String::repeatedString ("<a v=\"/>\">", d + 1), false },
        { "a quote after the tag's end", juce::String::repeatedString ("<a>\"", d + 1), false },
        // What the reader does not read as the gate does is refused.
        { "a document type", "<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>", false },
        { "an undeclared entity", "<r>&x;</r>", false },
        { "an entity that hides a quote", "<a b=\"&x\";z=\">" + deep + "\"/>", false },
        { "an entity that hides a comment", "<r>&x<!--;" + deep + "--></r>", false },
        { "a broken number entity", "<r>&#12a;</r>", false },
        { "a tag without a name", "<r>< >" + deep, false },
        { "an attribute without a value", "<a b>" + deep, false },
        { "an unquoted value", "<a b=c>" + deep, false },
        { "an unterminated value", "<a b=\"" + deep, false },
        { "a comment inside a tag", "<a <!-- x --> b=\"1\">" + deep, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (xmlgate::withinLimits (c.xml), c.read) << c.what;

    // Through the reader: refused rather than a crash, and a plain document read whole.
    EXPECT_EQ (xmlgate::parseUntrusted ("<r>" + deep), nullptr);
    const auto doc = xmlgate::parseUntrusted ("<r a=\"1 &amp; 2\"><p/><p/></r>");
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getStringAttribute ("a"), "1 & 2");
    EXPECT_EQ (doc->getNumChildElements(), 2);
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
