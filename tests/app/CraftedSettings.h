#pragma once
// Settings files whose markup hides in overlong UTF-8: "\xc0\xbc" is an overlong "<",
// "\xc0\xbe" ">" and "\xc0\xbf" "?". A reader that decodes them as markup (JUCE's does)
// sees elements nested far past its stack in the first, and in the second an
// instruction followed by text, on which JUCE's reader never ends.
#include <juce_core/juce_core.h>
#include <string>
#include <vector>

namespace zorvatest
{
struct CraftedSettings
{
    const char* what;
    std::string bytes;
};

inline std::vector<CraftedSettings> craftedSettings()
{
    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"theme\" val=\"2\"/>\n  <VALUE name=\"x\">";
    for (int i = 0; i < 200000; ++i)
        deep += "\xc0\xbc" "a\xc0\xbe";
    deep += "</VALUE>\n</PROPERTIES>\n";
    return { { "nesting hidden in overlong bytes", deep },
             { "an instruction and text hidden in overlong bytes",
               "<PROPERTIES><VALUE name=\"theme\" val=\"2\"/>\xc0\xbc\xc0\xbfp\xc0\xbf\xc0\xbe text \xc0\xbc\xc0\xbfp\xc0\xbf\xc0\xbe"
               "more</PROPERTIES>" } };
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}
}
