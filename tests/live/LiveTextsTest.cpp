// Every text the Livestream studio's code shows has its Vietnamese entry, with the same
// placeholders, so no notice comes out half in English or with a number missing.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include "BinaryData.h"

TEST (LiveTexts, EveryShownTextHasItsVietnameseEntry)
{
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false));
    const auto folder = juce::File (ZORVA_REPO_DIR).getChildFile ("Source/live");
    int seen = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.cpp"))
    {
        const auto text = file.loadFileAsString();
        for (int at = text.indexOf ("TRANS (\""); at >= 0; at = text.indexOf (at + 1, "TRANS (\""))
        {
            const auto start = at + 8;
            const auto english = text.substring (start, text.indexOfChar (start, '"'));
            ++seen;
            const auto vi = TRANS (english);
            EXPECT_NE (vi, english) << file.getFileName() << ": " << english;
            for (const auto* placeholder : { "%s", "%d", "%n%", "%k", "%files%" })
                EXPECT_EQ (vi.contains (placeholder), english.contains (placeholder)) << english;
        }
    }
    EXPECT_GT (seen, 20) << "the texts were found";
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
