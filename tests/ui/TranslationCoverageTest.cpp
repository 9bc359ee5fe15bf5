// Every text that the program passes to the translation function must have its
// Vietnamese entry in the embedded table.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <regex>
#include "ui/I18n.h"

namespace
{
// Finds the literal texts given to TRANS (...) or juce::translate (...) in one source file.
juce::StringArray translatedLiterals (const juce::String& source)
{
    juce::StringArray found;
    static const std::regex call (R"((?:TRANS|translate)\s*\(\s*"((?:[^"\\]|\\.)*)\"\s*\))");
    auto text = source.toStdString();
    for (auto it = std::sregex_iterator (text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
    {
        auto literal = juce::String::fromUTF8 ((*it)[1].str().c_str());
        found.add (literal.replace ("\\\"", "\"").replace ("\\n", "\n").replace ("\\\\", "\\"));
    }
    return found;
}
}

TEST (Translations, EveryTranslatedTextHasAVietnameseEntry)
{
    juce::LocalisedStrings table (i18n::vietnameseTable(), false);
    EXPECT_EQ (table.getLanguageName(), "Vietnamese");

    juce::File sources (ZORVA_SOURCE_DIR);
    ASSERT_TRUE (sources.isDirectory());
    int checked = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h", juce::File::findFiles))
    {
        for (auto& text : translatedLiterals (entry.getFile().loadFileAsString()))
        {
            ++checked;
            EXPECT_NE (table.translate (text, "\x01missing"), "\x01missing")
                << "no Vietnamese entry for \"" << text << "\" in " << entry.getFile().getFileName();
        }
    }
    EXPECT_GT (checked, 0);
}

TEST (Translations, TableIsWellFormedUtf8Nfc)
{
    auto table = i18n::vietnameseTable();
    EXPECT_TRUE (table.startsWith ("language: Vietnamese"));
    // Decomposed Vietnamese would carry combining marks (U+0300..U+036F); the table must be precomposed.
    for (auto c : table)
        EXPECT_FALSE (c >= 0x300 && c <= 0x36f) << "combining mark U+" << juce::String::toHexString ((int) c);
}

TEST (Translations, NoEnglishWordsLeftInTheVietnameseTexts)
{
    // Words a Vietnamese reader met in English; device and take names (which come from
    // outside, not from the table) may keep theirs.
    const char* const english[] = { "Base URL", "De-Esser", "fade", "verse", "exciter", "System audio", "Zorva Assistant" };
    juce::LocalisedStrings table (i18n::vietnameseTable(), false);
    const auto& mappings = table.getMappings();
    ASSERT_GT (mappings.size(), 0);
    for (int i = 0; i < mappings.size(); ++i)
        for (const auto* word : english)
            EXPECT_FALSE (mappings.getAllValues()[i].containsIgnoreCase (word))
                << "\"" << mappings.getAllKeys()[i] << "\" reads \"" << mappings.getAllValues()[i] << "\"";

    // The AI Assistant tab has one name: where the texts send the user to it they name it as the tab does.
    const auto tab = table.translate ("AI Assistant");
    for (const char* text : { "Add your API key in Settings > AI Assistant.", "Open Settings > AI Assistant",
                              "Suggestion only: change the mode in Settings > AI Assistant to apply it from here." })
        EXPECT_TRUE (table.translate (text).contains (tab)) << text << " -> " << table.translate (text);
}
