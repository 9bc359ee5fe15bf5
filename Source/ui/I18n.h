#pragma once
#include <juce_core/juce_core.h>

// The interface language: Vietnamese by default, English when the settings key
// "language" is exactly "en". Texts go through JUCE's TRANS with the Vietnamese
// table embedded in the program.
namespace i18n
{
// Runs once per process (later calls return at once): writes "language" = "vi"
// when the key is missing, reads it and applies the matching translation table.
void initialise();

bool isEnglish();

// The embedded Vietnamese table as JUCE translation text.
juce::String vietnameseTable();
}
