// The languages the tests of each area's wiring into the processor (tests/app/<area>) read
// the program's texts in, as their areas' own test programs set them up for every test:
//  - karaoke: the first audio processor of a process settles the interface language from
//    the settings (Vietnamese when none is stored). Several karaoke tests build processors,
//    while others compare English texts; so before the first of them one processor is made
//    and the language is then set to English (no translation table), as it is in a run
//    that makes no processor. Tests of translated texts compare with TRANS.
//  - pads: English, in the settings before any processor starts (it installs the language
//    of the settings) and in the translation in force.
// The program's other tests keep the language their own processors settle.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "ui/I18n.h"
#include <string_view>

namespace
{
struct AreaLanguages : testing::EmptyTestEventListener
{
    void OnTestStart (const testing::TestInfo& test) override
    {
        const std::string_view file (test.file());
        if (! karaokeSettled && file.find ("app/karaoke/") != std::string_view::npos)
        {
            karaokeSettled = true;
            {
                CalvaneAudioProcessor settles;
            }
            i18n::setLanguage (i18n::en, false);
        }
        else if (file.find ("app/pads/") != std::string_view::npos)
        {
            sharedsettings::setValue ("language", "en");
            i18n::setLanguage (i18n::en, false);
        }
    }

    bool karaokeSettled = false;
};

[[maybe_unused]] const bool areaLanguages = []
{
    testing::UnitTest::GetInstance()->listeners().Append (new AreaLanguages());
    return true;
}();
}
