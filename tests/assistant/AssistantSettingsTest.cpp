// The assistant's saved configuration in the settings file.
#include <gtest/gtest.h>
#include "assistant/AssistantSettings.h"
#include "assistant/Providers.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "support/FullStoredLedger.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"

using namespace assistant;

namespace
{
// A settings file of the test's own (test programs of one run share the home).
struct SettingsTest : ::testing::Test
{
    // Members are built in the order declared and destroyed in reverse, so the folder exists
    // before its path goes into XDG_CONFIG_HOME, and the variable object is gone before the folder
    // is. Keep this order.
    zorvatest::ScratchFolder scratch;
    zorvatest::ScopedVariable configHome { "XDG_CONFIG_HOME", scratch.folder.getFullPathName() };

    // Reads the raw text under the key without going through load, so a test sees what was written
    // and not what load makes of it.
    static juce::String stored() { return sharedsettings::open()->getValue (AssistantSettings::settingsKey); }
    // Bypasses save, which lets a test plant text that save would never produce.
    static void store (const juce::String& text) { sharedsettings::setValue (AssistantSettings::settingsKey, text); }
};
}

TEST (AssistantSettings, Modes)
{
    // Matching is exact: a capital letter or a leading space is enough to miss. Whatever is not
    // recognised, the empty text included, becomes Confirm, so "Auto" gives Confirm and not Auto.
    const struct { const char* text; Mode mode; } cases[] = {
        { "suggest", Mode::Suggest }, { "auto", Mode::Auto }, { "confirm", Mode::Confirm }, { "", Mode::Confirm },
        { "Auto", Mode::Confirm }, { " auto", Mode::Confirm }, { "SUGGEST", Mode::Confirm },
    };
    for (const auto& c : cases)
        EXPECT_EQ (modeFromString (c.text), c.mode) << c.text;
    EXPECT_EQ (modeToString (Mode::Suggest), "suggest");
    EXPECT_EQ (modeToString (Mode::Auto), "auto");
    EXPECT_EQ (modeToString (Mode::Confirm), "confirm");
    // A number outside the enum is written as "confirm", the same fallback that modeFromString
    // uses for unknown text.
    EXPECT_EQ (modeToString ((Mode) 7), "confirm");
}

TEST_F (SettingsTest, MissingOrDamagedTextGivesTheDefaults)
{
    // The cases fail at different depths: no text, broken JSON, valid JSON that is not an object,
    // and last an object whose fields all have the wrong type. There, "yes" must not count as true
    // for panelOpen.
    for (const auto* text : { "", "{", "[1, 2]", "\"assistant\"", "null", R"({"provider": 5, "models": [1], "mode": true, "panelOpen": "yes"})" })
    {
        SCOPED_TRACE (text);
        store (text);
        const auto s = AssistantSettings::load();
        EXPECT_EQ (s.provider, "gemini");
        EXPECT_TRUE (s.models.empty());
        EXPECT_EQ (s.mode, Mode::Confirm);
        EXPECT_FALSE (s.panelOpen);
        EXPECT_TRUE (s.customProviders.empty());
    }
    // Here the whole file is gone, not just the value under the key.
    juce::File (paths::settingsFile()).deleteFile();
    EXPECT_EQ (AssistantSettings::load().provider, "gemini");
}

TEST_F (SettingsTest, StoredTextByteForByte)
{
    AssistantSettings s;
    s.provider = "anthropic";
    // The spaces around this name are trimmed when saving, while the blank "deepseek" entry below
    // is dropped, so two of the three models come back.
    s.models["openai"] = "  gpt-4o-mini ";
    s.models["anthropic"] = "claude-x";
    s.models["deepseek"] = "   ";
    s.mode = Mode::Auto;
    s.panelOpen = true;
    // The trailing slash of the address is gone in the text expected below: "/v1/" is stored as
    // "/v1".
    s.customProviders.push_back (providers::makeCustom (juce::String::fromUTF8 ("Máy nhà"), "http://192.168.1.5:11434/v1/", "llama3"));
    // The id is made by makeCustom, so the expected text is put together around it.
    const auto id = s.customProviders[0].id;
    s.save();
    // Fixes the order of the fields and the spacing too. The models come out sorted by provider,
    // "anthropic" before "openai", although "openai" was set first. The accented name is stored as
    // it is, not escaped.
    EXPECT_EQ (stored(), juce::String::fromUTF8 (R"({"provider": "anthropic", "models": {"anthropic": "claude-x", "openai": "gpt-4o-mini"}, )"
                                                 R"("mode": "auto", "panelOpen": true, "customProviders": [{"id": ")") + id
                             + juce::String::fromUTF8 (R"(", "name": "Máy nhà", "baseUrl": "http://192.168.1.5:11434/v1", "defaultModel": "llama3"}]})"));

    const auto back = AssistantSettings::load();
    EXPECT_EQ (back.provider, "anthropic");
    EXPECT_EQ (back.models.size(), 2u) << "blank models are not written";
    EXPECT_EQ (back.models.at ("openai"), "gpt-4o-mini");
    EXPECT_EQ (back.mode, Mode::Auto);
    EXPECT_TRUE (back.panelOpen);
    // ASSERT leaves the test here if the list has another size, since reading element 0 of an
    // empty vector is undefined.
    ASSERT_EQ (back.customProviders.size(), 1u);
    EXPECT_EQ (back.customProviders[0].id, id);
    back.save();
    const auto first = stored();
    AssistantSettings::load().save();
    EXPECT_EQ (stored(), first) << "load and save change nothing";

    // A chosen custom service survives only while it is still listed.
    store (R"({"provider": ")" + id + R"(", "customProviders": []})");
    // The id belongs to the service saved above, but the list stored with it is empty, so the
    // choice falls back to the default.
    EXPECT_EQ (AssistantSettings::load().provider, "gemini");
    store (R"({"provider": "custom-gone0000"})");
    EXPECT_EQ (AssistantSettings::load().provider, "gemini");
}

TEST_F (SettingsTest, ModelsForEachProvider)
{
    Provider openai;
    openai.id = "openai";
    // The spaces tell the two sources apart: a default is returned untouched, a chosen model is
    // trimmed.
    openai.defaultModel = " gpt-default ";
    AssistantSettings s;
    EXPECT_EQ (s.modelFor (openai), " gpt-default ") << "the default as it is";
    // A blank choice counts as no choice.
    s.models["openai"] = "   ";
    EXPECT_EQ (s.modelFor (openai), " gpt-default ");
    s.models["openai"] = " gpt-chosen ";
    EXPECT_EQ (s.modelFor (openai), "gpt-chosen");
}

TEST_F (SettingsTest, CopyOfTheApplicationAndUpdate)
{
    // Before start-up finished (no copy) the file is still written.
    ASSERT_EQ (sharedsettings::appCopy(), nullptr);
    AssistantSettings s;
    s.mode = Mode::Suggest;
    s.save();
    EXPECT_EQ (AssistantSettings::load().mode, Mode::Suggest);

    // With the application's copy: the same text goes there too.
    sharedsettings::SettingsFile copy (paths::settingsOptions());
    // The pointer now refers to a local object, so it has to be cleared before this test ends.
    sharedsettings::appCopy() = &copy;
    s.provider = "openai";
    s.save();
    EXPECT_EQ (copy.getValue (AssistantSettings::settingsKey), stored());

    // Two writers: each changes only its own fields.
    auto stale = AssistantSettings::load();
    // The function changes one field of the settings as they are stored now, and the rest is kept.
    // That is why the second update, which sets only the mode, does not lose "gpt-switched".
    AssistantSettings::update ([] (AssistantSettings& x) { x.models["openai"] = "gpt-switched"; });
    AssistantSettings::update ([] (AssistantSettings& x) { x.mode = Mode::Auto; });
    const auto now = AssistantSettings::load();
    EXPECT_EQ (now.models.at ("openai"), "gpt-switched");
    EXPECT_EQ (now.mode, Mode::Auto);
    EXPECT_EQ (now.provider, "openai");
    // The object loaded before the updates is a snapshot and does not follow them. Saving it here
    // would write its old fields over both changes.
    EXPECT_EQ (stale.models.count ("openai"), 0u);
    sharedsettings::appCopy() = nullptr;
}

// Settings that cannot be read for now (too many names read lately) are not damaged: the
// defaults loaded in their place are never saved over them, by a change or a plain save.
TEST_F (SettingsTest, SettingsRefusedForNowAreNotReplaced)
{
    // Provider and mode differ from the defaults "gemini" and "confirm", so defaults saved over
    // this text would show in the last comparison.
    const juce::String text (R"({"provider": "openai", "mode": "auto", "fromAnotherVersion": 1})");
    store (text);
    // Has to come after the text is stored and before load, which from here on can only return
    // defaults marked unreadForNow.
    zorvatest::fillStoredNames();
    const auto loaded = AssistantSettings::load();
    EXPECT_TRUE (loaded.unreadForNow);
    loaded.save();
    // The caller never sees the settings that update loads, so update itself has to respect the
    // refusal.
    AssistantSettings::update ([] (AssistantSettings& s) { s.mode = Mode::Suggest; });
    EXPECT_EQ (stored(), text);
}
