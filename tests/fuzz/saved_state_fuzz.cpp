// Fuzz target: the saved-state reader, the gate and its parse together (xmlgate), fed
// any bytes as XML text and, when they begin with the state mark, as a plug-in state in
// JUCE's binary form. On a thread with a worker's small stack, it checks that
//   - the gate's answer and its parse agree, and a tree it gives stays within its bounds
//     (nesting, elements, names, attributes);
//   - JUCE's own reader, which still reads the settings files after the gate, reads the
//     same shape of tree from every text the gate takes (or nothing), never a deeper one;
//   - the ValueTree a state becomes is written back as text the gate takes again.
// With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs (a state as the program
// writes it, a settings file, the hard cases) there and exits.
#include "FuzzSupport.h"
#include "core/XmlGate.h"
#include "core/compat/JsonText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <set>

namespace
{
using fuzzsupport::require;
using fuzzsupport::writeSeed;

// The stack of a worker thread: JUCE's reader recurses once per level.
constexpr size_t readerStackBytes = 256 * 1024;

juce::MemoryBlock binaryState (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    return out.getMemoryBlock();
}

void writeBinarySeed (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    folder.getChildFile (name).replaceWithData (binaryState (text).getData(), binaryState (text).getSize());
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    juce::String state ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters recordStemsDryV1=\"1\" masterGainV2=\"1\" "
                        "userPreset=\"T&#234;n &amp; &lt;b&gt;\">\n");
    for (int i = 0; i < 200; ++i)
        state << "  <PARAM id=\"P" << i << "\" value=\"" << (i * 0.37) << "\"/>\n";
    state << "  <FeedbackNotches a=\"1\"/>\n  <presetReference/>\n</Parameters>\n";
    writeSeed (folder, "state.xml", state);
    writeBinarySeed (folder, "state.bin", state);
    writeSeed (folder, "settings.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"language\" val=\"vi\"/>\n"
               "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>\n"
               "  </VALUE>\n</PROPERTIES>\n");
    writeSeed (folder, "text.xml", "<r>  <a/>\n text &amp; more<!-- c --> after<b/><![CDATA[ <raw> ]]>\r\n&#x1F3B5;</r>");
    writeSeed (folder, "instruction.xml", "<?xml version=\"1.0\"?><?p x?><r><?q?> <a/><?q?>b</r><?z?>");
    // As deep as the longest input holds (JUCE's reader overflowed a worker's stack at a
    // few thousand levels).
    const auto deep = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 7000);
    for (const auto& [name, opener] : { std::pair { "behind-comment-pi.xml", "<!--><?-->" }, { "behind-pi.xml", "<?><!--?>" },
                                        { "behind-dash.xml", "<!--->]]><![CDATA[-->" }, { "behind-entity.xml", "<!-->&x;<!---->" },
                                        { "behind-inner-comment.xml", "<!--<!---->" } })
    {
        writeSeed (folder, name, juce::String ("<Parameters>") + opener + deep + "</Parameters>");
        writeBinarySeed (folder, juce::String (name).replace (".xml", ".bin"), juce::String ("<Parameters>") + opener + deep + "</Parameters>");
    }
    writeSeed (folder, "doctype.xml", "<!DOCTYPE r [<!ENTITY x \"y\"><!ENTITY z SYSTEM \"/etc/hostname\">]><r>&x;&z;</r>");
    juce::String names ("<Parameters>");
    for (int i = 0; i < 600; ++i)
        names << "<PARAM id=\"x\" n" << i << "=\"1\"/>";
    writeSeed (folder, "many-names.xml", names + "</Parameters>");
    writeSeed (folder, "deep-longest.xml", juce::String::repeatedString ("<a>", (int) fuzzsupport::maxInputBytes / 3 - 1));
}

// The shape of a tree: tag names, attribute names in order, and the children; text
// elements count, their text and the attributes' values do not (expat turns white space
// in a value into spaces, JUCE's reader keeps it).
bool sameShape (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.isTextElement() != b.isTextElement() || a.getTagName() != b.getTagName()
        || a.getNumAttributes() != b.getNumAttributes() || a.getNumChildElements() != b.getNumChildElements())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i))
            return false;
    for (auto* x = a.getFirstChildElement(), *y = b.getFirstChildElement(); x != nullptr; x = x->getNextElement(), y = y->getNextElement())
        if (! sameShape (*x, *y))
            return false;
    return true;
}

void checkTree (const juce::XmlElement& root)
{
    std::set<juce::String> names;
    int elements = 0;
    std::function<void (const juce::XmlElement&, int)> walk = [&] (const juce::XmlElement& e, int depth)
    {
        if (e.isTextElement())
            return;
        require (depth <= xmlgate::maxDepth && ++elements <= xmlgate::maxElements);
        require (e.getNumAttributes() <= xmlgate::maxAttributes);
        names.insert (e.getTagName());
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));
        for (auto* child : e.getChildIterator())
            walk (*child, depth + 1);
    };
    walk (root, 1);
    require ((int) names.size() <= xmlgate::maxNames);
}

void checkText (const juce::String& text)
{
    const bool within = xmlgate::withinLimits (text);
    const auto tree = xmlgate::parseUntrusted (text);
    require (within == (tree != nullptr));
    if (tree == nullptr)
        return;
    checkTree (*tree);
    if (const auto juceTree = juce::parseXML (text))
        require (sameShape (*tree, *juceTree));

    // As a state is restored, and written again at the next save.
    const auto restored = juce::ValueTree::fromXml (*tree);
    if (restored.isValid())
        require (xmlgate::parseUntrusted (restored.toXmlString()) != nullptr);
}

void checkInput (const uint8_t* data, size_t size)
{
    checkText (jsontext::fromUtf8Bytes (reinterpret_cast<const char*> (data), size));
    if (size > 8 && juce::ByteOrder::littleEndianInt (data) == 0x21324356)
        if (const auto state = xmlgate::parseBinaryState (data, size))
            checkTree (*state);
}

struct SmallStack : juce::Thread
{
    SmallStack() : juce::Thread ("saved state reader", readerStackBytes) {}
    void run() override { work(); }
    std::function<void()> work;
};
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > fuzzsupport::maxInputBytes)
        return 0;
    SmallStack reader;
    reader.work = [=] { checkInput (data, size); };
    require (reader.startThread());
    reader.waitForThreadToExit (-1);
    return 0;
}
