#include "ui/I18n.h"
#include "app/SharedSettings.h"
#include "BinaryData.h"
#include <atomic>

namespace i18n
{
namespace
{
std::atomic<bool> english { false };
}

juce::String vietnameseTable()
{
    return juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize);
}

void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    juce::String language;
    if (auto file = sharedsettings::open())
    {
        if (! file->containsKey ("language"))
            sharedsettings::setValue ("language", "vi");   // also in the application's own copy
        language = sharedsettings::open()->getValue ("language");
    }

    english = (language == "en");
    if (english)
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    else
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vietnameseTable(), false));
}

bool isEnglish() { return english.load(); }
}
