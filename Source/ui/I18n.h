#pragma once
#include <juce_core/juce_core.h>

// The interface language: Vietnamese by default, English when the settings key
// "language" is exactly "en". Texts are written in English and go through JUCE's
// TRANS; for Vietnamese the table embedded in the program is installed as JUCE's
// current translation set, for English none is.
namespace i18n
{
enum Language { vi = 0, en = 1 };

// Runs once per process (later calls return at once): writes "language" = "vi"
// when the key is missing, reads it and applies the matching translation table.
void initialise();

Language current();
bool isEnglish();   // may be read from any thread

// Saves the choice under "language" when save is true (even when it is already the
// current one); when the language changes, installs its table and tells the listeners.
void setLanguage (Language language, bool save);

struct Listener
{
    virtual ~Listener() = default;
    // Called after the language changed and its translations are installed.
    virtual void languageChanged() = 0;
};
void addListener (Listener* listener);      // a second add of the same listener does nothing
void removeListener (Listener* listener);

// A sentence with a count in it: `one` (already translated) when n is 1, else `other`,
// with %n% replaced by n. English needs the two forms; Vietnamese gives both the same.
juce::String counted (int n, const juce::String& one, const juce::String& other);

// The embedded Vietnamese table as JUCE translation text.
juce::String vietnameseTable();

// Makes the next initialise() read the settings file again (tests).
void resetForTests();
}
