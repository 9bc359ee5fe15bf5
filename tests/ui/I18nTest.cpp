// The interface language: the saved choice under "language", the installed
// translation table and the listeners.
#include <gtest/gtest.h>
#include "ui/I18n.h"
#include "ui/Theme.h"
#include "core/SharedSettings.h"
#include "support/TestHome.h"
#include <functional>

namespace
{
// Follows the language choice from the value stored under "language" to the current language, the
// table TRANS reads and the calls to listeners. All of this is state of the whole process, so the
// fixture rewrites the stored value and restarts the module before and after each of its tests.
// The listener translates a text at the moment it is told, which shows whether the new table was
// already in place, and then runs an optional callback that can change the list of listeners. The
// last test uses a table of its own instead.
struct RecordingListener : i18n::Listener
{
    std::function<void()> onChange;
    std::vector<juce::String> seen;   // "Dark Studio" as translated when told
    void languageChanged() override
    {
        seen.push_back (TRANS ("Dark Studio"));
        if (onChange)
            onChange();
    }
};

class Language : public ::testing::Test
{
protected:
    void SetUp() override { startWith (nullptr); }
    void TearDown() override
    {
        // A test may have pointed this at a settings file among its locals, which is gone by now,
        // so it must be cleared before the settings are used again.
        sharedsettings::appCopy() = nullptr;
        startWith ("vi");
    }

    // A fresh start of the program with this stored value (nullptr: no key).
    static void startWith (const char* stored)
    {
        {
            auto file = sharedsettings::open();
            // Removing the key first keeps two cases apart: nullptr leaves no key at all, while ""
            // stores an empty value.
            file->removeValue ("language");
            if (stored != nullptr)
                file->setValue ("language", stored);
            file->save();
        }
        // The reset has to come first, so that initialise chooses from the stored value and not
        // from what an earlier test left.
        i18n::resetForTests();
        i18n::initialise();
    }
    static juce::String storedLanguage() { return sharedsettings::open()->getValue ("language", "(missing)"); }
};
}

TEST_F (Language, FirstStartSavesVietnameseAndTranslates)
{
    EXPECT_EQ (storedLanguage(), "vi");
    EXPECT_EQ (i18n::current(), i18n::vi);
    EXPECT_FALSE (i18n::isEnglish());
    EXPECT_EQ (TRANS ("Dark Studio"), juce::String::fromUTF8 ("Studio Tối"));
    // A text without an entry comes back unchanged.
    EXPECT_EQ (TRANS ("dark studio"), "dark studio");   // keys are case-sensitive
}

TEST_F (Language, StoredValueChoosesTheLanguage)
{
    // Just the exact text "en" gives English; "EN" and "en " with its trailing space fall back to
    // Vietnamese.
    struct Case { const char* stored; i18n::Language expected; };
    const Case cases[] = {
        { "en", i18n::en }, { "vi", i18n::vi }, { "EN", i18n::vi }, { "English", i18n::vi },
        { "en ", i18n::vi }, { "fr", i18n::vi }, { "", i18n::vi },
    };
    for (auto& c : cases)
    {
        startWith (c.stored);
        EXPECT_EQ (i18n::current(), c.expected) << "\"" << c.stored << "\"";
        EXPECT_EQ (TRANS ("Rose Night"), c.expected == i18n::en ? juce::String ("Rose Night") : juce::String::fromUTF8 ("Đêm Hồng"))
            << "\"" << c.stored << "\"";
        EXPECT_EQ (storedLanguage(), c.stored);   // read, never rewritten
    }
}

TEST_F (Language, SetLanguageSavesAndTellsListenersOncePerRealChange)
{
    zorvatest::ScratchFolder scratch;
    sharedsettings::SettingsFile appFile (scratch.folder.getChildFile ("app.settings"), juce::PropertiesFile::Options());
    // From here a saved choice must reach both the shared settings and this second file.
    sharedsettings::appCopy() = &appFile;

    RecordingListener listener;
    i18n::addListener (&listener);
    i18n::addListener (&listener);   // registered once only

    // Without the key, finding "vi" afterwards proves that setLanguage wrote it, although the
    // language did not change.
    sharedsettings::open()->removeValue ("language");
    i18n::setLanguage (i18n::vi, true);             // already current: saved, nobody told
    EXPECT_TRUE (listener.seen.empty());
    EXPECT_EQ (storedLanguage(), "vi");
    EXPECT_EQ (appFile.getValue ("language"), "vi");

    i18n::setLanguage (i18n::en, false);            // changed, not saved
    ASSERT_EQ (listener.seen.size(), 1u);
    EXPECT_EQ (listener.seen[0], "Dark Studio");    // the English texts are in place when told
    EXPECT_TRUE (i18n::isEnglish());
    EXPECT_EQ (storedLanguage(), "vi");

    i18n::setLanguage (i18n::en, true);
    EXPECT_EQ (listener.seen.size(), 1u);
    EXPECT_EQ (storedLanguage(), "en");
    EXPECT_EQ (appFile.getValue ("language"), "en");

    i18n::setLanguage (i18n::vi, true);             // the table is installed again
    ASSERT_EQ (listener.seen.size(), 2u);
    EXPECT_EQ (listener.seen[1], juce::String::fromUTF8 ("Studio Tối"));
    EXPECT_EQ (storedLanguage(), "vi");

    // One removal is enough despite the two addListener calls, and it must happen before the local
    // listener goes away.
    i18n::removeListener (&listener);
    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (listener.seen.size(), 2u);
}

TEST_F (Language, ListenersChangedDuringANotification)
{
    std::vector<char> calls;
    RecordingListener a, b, c;
    // The first round calls a alone: b is removed before its turn, and c, added during the round,
    // waits for the next one. In the second round a adds c again, yet c is called once.
    a.onChange = [&] { calls.push_back ('a'); i18n::removeListener (&b); i18n::addListener (&c); };
    b.onChange = [&] { calls.push_back ('b'); };
    c.onChange = [&] { calls.push_back ('c'); };
    i18n::addListener (&a);
    i18n::addListener (&b);

    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (calls, std::vector<char> { 'a' });
    calls.clear();
    i18n::setLanguage (i18n::vi, false);
    EXPECT_EQ (calls, (std::vector<char> { 'a', 'c' }));

    for (auto* l : { &a, &b, &c })
        i18n::removeListener (l);
}

TEST (Translations, EveryThemeNameHasAVietnameseEntry)
{
    juce::LocalisedStrings table (i18n::vietnameseTable(), false);
    for (auto id : theme::all())
    {
        const auto& name = theme::presetFor (id).name;
        // The fallback marks a missing entry. Plain translate would return the name itself, which
        // could not be told from a translation equal to the name.
        EXPECT_NE (table.translate (name, "\x01missing"), "\x01missing") << name;
    }
}
