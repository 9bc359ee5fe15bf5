// Every pads test reads the program's texts in English: the settings say so before
// any processor starts (it installs the language of the settings), and so does the
// translation in force.
#include <gtest/gtest.h>
#include "core/SharedSettings.h"
#include "ui/I18n.h"

namespace
{
struct EnglishTexts : ::testing::Environment
{
    void SetUp() override
    {
        sharedsettings::setValue ("language", "en");
        i18n::setLanguage (i18n::en, false);
    }
};

[[maybe_unused]] const auto* const english = ::testing::AddGlobalTestEnvironment (new EnglishTexts());
}
