// Error texts that take functions return in English, marked NEEDS_TRANS for the
// callers that translate them, all have their Vietnamese entry.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <regex>
#include "ui/I18n.h"

namespace
{
// The program's Source folder.
juce::File sourceFolder()
{
    return juce::File (ZORVA_REPO_DIR).getChildFile ("Source");
}
}

TEST (TakeTexts, EveryMarkedTextHasAVietnameseEntry)
{
    juce::LocalisedStrings table (i18n::vietnameseTable(), false);
    const auto sources = sourceFolder();
    ASSERT_TRUE (sources.getChildFile ("takes").isDirectory()) << sources.getFullPathName();
    // Group 1 is the text between the quotes with its escapes still in it. The marker must hold
    // one literal: a variable, or two literals side by side, does not match.
    static const std::regex marked (R"(NEEDS_TRANS\s*\(\s*"((?:[^"\\]|\\.)*)\"\s*\))");
    int checked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h", juce::File::findFiles))
    {
        const auto text = entry.getFile().loadFileAsString().toStdString();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), marked); it != std::sregex_iterator(); ++it)
        {
            // Escaped quotes are the one escape turned back, to match the table's keys.
            const auto literal = juce::String::fromUTF8 ((*it)[1].str().c_str()).replace ("\\\"", "\"");
            ++checked;
            // translate() returns its second argument for an unknown key, and no real translation
            // starts with that control character.
            EXPECT_NE (table.translate (literal, "\x01missing"), "\x01missing")
                << "no Vietnamese entry for \"" << literal << "\" in " << entry.getFile().getFileName();
        }
    }
    // Without a minimum, a pattern that matches nothing would pass.
    EXPECT_GE (checked, 12);
}
