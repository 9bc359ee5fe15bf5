// The first audio processor of a process settles the interface language from the
// settings (Vietnamese when none is stored). Several karaoke tests build processors,
// while others compare English texts; so one processor is made before any test runs and
// the language is then set to English (no translation table), as it is in a run that
// makes no processor. Tests of translated texts compare with TRANS.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "ui/I18n.h"

namespace
{
struct SettleLanguage : testing::Environment
{
    void SetUp() override
    {
        {
            CalvaneAudioProcessor settles;
        }
        i18n::setLanguage (i18n::en, false);
    }
};

[[maybe_unused]] const auto* settleLanguage = testing::AddGlobalTestEnvironment (new SettleLanguage());
}
