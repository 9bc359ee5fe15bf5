// Fuzz target: the readers of the program's XML files, fed the same bytes: the gate and
// its parse (xmlgate) on the text the bytes are taken as, the gate on the bytes as they
// are (the settings files), the settings reader on them and, when they begin with the
// state mark, the reader of a plug-in state in JUCE's binary form. On a thread with a
// worker's small stack, it checks that
//   - the gate's answer and its parse agree, and a tree it gives stays within its bounds
//     (nesting, elements, names, attributes);
//   - bytes the gate takes as they are, it takes as text too, as the same tree (only
//     well-formed UTF-8 passes the first, and it is text as it stands), and the settings
//     reader takes them exactly when they are a settings document;
//   - the ValueTree a state becomes is written back as text the gate takes again.
// make fuzz gives each input 5 s and 1 GB, so a reader that is slow or greedy fails too.
// With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs (a state as the program
// writes it, a settings file, the hard cases) there and exits.
#include "FuzzSupport.h"
#include "core/SharedSettings.h"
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
    // Markup hidden in overlong UTF-8 ("\xc0\xbc" is an overlong "<", "\xc0\xbe" ">",
    // "\xc0\xbf" "?"): a reader that decodes it as markup nests without end or, on an
    // instruction followed by text, never ends.
    const juce::String overlongOpen ("\xc0\xbc" "a\xc0\xbe");
    const auto bytesSeed = [&folder] (const char* name, const std::string& bytes)
    { folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()); };
    std::string hidden = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"";
    for (int i = 0; i < 40000; ++i)
        hidden += "\xc0\xbc" "a\xc0\xbe";
    bytesSeed ("settings-overlong-deep.xml", hidden + "\"/>\n</PROPERTIES>\n");
    bytesSeed ("settings-overlong-instruction.xml",
               "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>\xc0\xbc\xc0\xbfp\xc0\xbf\xc0\xbe text \xc0\xbc\xc0\xbfp\xc0\xbf\xc0\xbe"
               "more</PROPERTIES>");
    // Character references by the ten thousand, in a value and as text.
    juce::String references ("<PROPERTIES><VALUE name=\"a\" val=\"");
    references << juce::String::repeatedString ("&#1;&#x1f;&amp;", 8000) << "\"/><VALUE name=\"b\"><t>"
               << juce::String::repeatedString ("&#2;x&#10;", 8000) << "</t></VALUE></PROPERTIES>";
    writeSeed (folder, "settings-references.xml", references);
    writeSeed (folder, "deep-longest.xml", juce::String::repeatedString ("<a>", (int) fuzzsupport::maxInputBytes / 3 - 1));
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

std::unique_ptr<juce::XmlElement> checkText (const juce::String& text)
{
    const bool within = xmlgate::withinLimits (text);
    auto tree = xmlgate::parseUntrusted (text);
    require (within == (tree != nullptr));
    if (tree == nullptr)
        return nullptr;
    checkTree (*tree);

    // As a state is restored, and written again at the next save.
    const auto restored = juce::ValueTree::fromXml (*tree);
    if (restored.isValid())
        require (xmlgate::parseUntrusted (restored.toXmlString()) != nullptr);
    return tree;
}

void checkInput (const uint8_t* data, size_t size)
{
    const auto asText = checkText (jsontext::fromUtf8Bytes (reinterpret_cast<const char*> (data), size));

    const auto asBytes = xmlgate::parseBytes (data, size);
    if (asBytes != nullptr)
    {
        checkTree (*asBytes);
        // Alike in every tag, attribute (name and value, in order), text and child.
        require (asText != nullptr && asBytes->isEquivalentTo (asText.get(), false));
    }
    const auto settings = sharedsettings::SettingsFile::readBytes (data, size);
    require (settings.readable == (asBytes != nullptr && asBytes->hasTagName ("PROPERTIES")));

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
    // Each input's names leave JUCE's name pool with it (the pool clears itself only every
    // 30 s): one run reads a great many texts of hundreds of new names each, the program a
    // state now and then, and an input is timed on its own cost.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
