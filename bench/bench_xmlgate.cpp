// Time of the XML gate on long texts full of control-character references ("&#1;", as
// JUCE's writer keeps a control character of a value), which the gate puts back before
// expat reads the text: a 4 MB text of one value that holds nothing else, and a 4 MB
// settings file of many values read from the disk through SettingsFile::read. The lines
// give the milliseconds per call; the note says what was read, so a refused text shows.
#include "Bench.h"
#include "core/SharedSettings.h"
#include "core/XmlGate.h"

namespace
{
constexpr int megabytes = 4;

juce::String oneValueOfReferences()
{
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"k\" val=\"";
    const juce::String tail = "\"/></PROPERTIES>\n";
    const int references = (megabytes * 1024 * 1024 - head.length() - tail.length()) / 4;
    return head + juce::String::repeatedString ("&#1;", references) + tail;
}

// Values of a kilobyte each, half references of the control characters JUCE's writer
// keeps that way, half text.
juce::String manyValues()
{
    juce::String value;
    for (int c = 1; value.length() < 1024; c = c % 31 + 1)
        value << "&#" << c << ";" << "abcd";
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; text.length() < megabytes * 1024 * 1024 - 2048; ++i)
        text << "  <VALUE name=\"key" << i << "\" val=\"" << value << "\"/>\n";
    return text + "</PROPERTIES>\n";
}

bench::Result xmlGate (double)
{
    const auto references = oneValueOfReferences();
    std::unique_ptr<juce::XmlElement> doc;
    bench::timeCalls ("parseUntrusted, 4 MB of \"&#1;\"", 5, [&] { doc = xmlgate::parseUntrusted (references); });
    const auto* value = doc != nullptr ? doc->getChildByName ("VALUE") : nullptr;
    const auto readBack = value != nullptr ? value->getStringAttribute ("val").length() : -1;

    const auto file = juce::File::createTempFile ("zorva-bench.settings");
    file.replaceWithText (manyValues(), false, false, "\n");
    sharedsettings::SettingsFile::Contents contents;
    auto result = bench::timeCalls ("SettingsFile::read, 4 MB file", 5, [&] { contents = sharedsettings::SettingsFile::read (file); });
    const auto fileBytes = file.getSize();
    file.deleteFile();

    result.note = "one value of " + std::to_string (readBack) + " characters read back (-1: refused); the file of "
                + std::to_string (fileBytes) + " bytes " + (contents.readable ? "read, " : "refused, ")
                + std::to_string (contents.values.size()) + " values";
    return result;
}
}

ZORVA_BENCH ("XmlGate", { 0.0 }, xmlGate);
