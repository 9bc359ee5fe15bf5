#include "ui/I18n.h"
#include "core/SharedSettings.h"
#include "BinaryData.h"
#include <algorithm>
#include <atomic>
#include <vector>

namespace i18n
{
namespace
{
std::atomic<bool> english { false };
bool initialised = false;

std::vector<Listener*>& listeners()
{
    static std::vector<Listener*> list;
    return list;
}

// English needs no table: with none installed, TRANS returns its argument. The
// Vietnamese table is parsed anew each time, so it always matches the embedded file.
void install (Language language)
{
    english = (language == en);
    if (language == en)
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    else
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vietnameseTable(), false));
}
}

juce::String counted (int n, const juce::String& one, const juce::String& other)
{
    return (n == 1 ? one : other).replace ("%n%", juce::String (n));
}

juce::String vietnameseTable()
{
    return juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize);
}

void initialise()
{
    if (initialised)
        return;
    initialised = true;

    juce::String language;
    if (auto file = sharedsettings::open())
    {
        if (! file->containsKey ("language"))
            sharedsettings::setValue ("language", "vi");   // also in the application's own copy
        language = sharedsettings::open()->getValue ("language");
    }

    install (language == "en" ? en : vi);
}

Language current() { return english.load() ? en : vi; }

bool isEnglish() { return english.load(); }

void setLanguage (Language language, bool save)
{
    initialise();

    if (save)
        sharedsettings::setValue ("language", language == en ? "en" : "vi");

    if (language == current())
        return;
    install (language);

    // Listeners may add or remove listeners from their callback: only those registered
    // before the loop, and still registered when their turn comes, are called.
    const auto snapshot = listeners();
    for (auto* listener : snapshot)
        if (std::find (listeners().begin(), listeners().end(), listener) != listeners().end())
            listener->languageChanged();
}

void addListener (Listener* listener)
{
    auto& list = listeners();
    if (listener != nullptr && std::find (list.begin(), list.end(), listener) == list.end())
        list.push_back (listener);
}

void removeListener (Listener* listener)
{
    auto& list = listeners();
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}

void resetForTests() { initialised = false; }
}
