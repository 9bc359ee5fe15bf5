// The first audio processor of a process settles the interface language from the
// settings (Vietnamese when none is stored). Several karaoke tests build processors,
// while others compare English texts; so before the first karaoke test of this folder
// runs, one processor is made and the language is then set to English (no translation
// table), as it is in a run that makes no processor. Tests of translated texts compare
// with TRANS. The program's other tests keep the language their own processors settle.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "ui/I18n.h"
#include <string_view>

namespace
{
struct SettleLanguage : testing::EmptyTestEventListener
{
    void OnTestStart (const testing::TestInfo& test) override
    {
        if (settled || std::string_view (test.file()).find ("karaoke/") == std::string_view::npos)
            return;
        settled = true;
        {
            CalvaneAudioProcessor settles;
        }
        i18n::setLanguage (i18n::en, false);
    }

    bool settled = false;
};

[[maybe_unused]] const bool settleLanguage = []
{
    testing::UnitTest::GetInstance()->listeners().Append (new SettleLanguage());
    return true;
}();
}
