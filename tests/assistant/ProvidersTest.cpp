// The AI services: the shipped table, the user's own services and the address checks.
#include <gtest/gtest.h>
#include "assistant/Providers.h"
#include "core/SharedSettings.h"
#include "ui/Guides.h"
#include "ui/I18n.h"

using namespace assistant;

// Six rows are compared field by field with the table built for an empty web base, in order, since
// other tests here reach a service by its position, such as list[3] for openrouter.
TEST (Providers, TheShippedSixInOrder)
{
    const auto& list = providers::builtInFor ({});
    // The prefer column holds the model words joined by commas, so a single string can be compared
    // with the whole StringArray.
    struct Row { const char* id; const char* name; ApiStyle api; const char* base; const char* model; const char* prefer; bool needsKey; };
    const Row rows[] = {
        { "gemini", "Gemini", ApiStyle::openai, "https://generativelanguage.googleapis.com/v1beta/openai", "gemini-3.8-flash", "flash", true },
        { "openai", "OpenAI", ApiStyle::openai, "https://api.openai.com/v1", "gpt-4.1-mini", "mini", true },
        { "deepseek", "DeepSeek", ApiStyle::openai, "https://api.deepseek.com/v1", "deepseek-chat", "chat", true },
        { "openrouter", "OpenRouter", ApiStyle::openai, "https://openrouter.ai/api/v1", "google/gemini-3.8-flash", "", true },
        { "anthropic", "Claude", ApiStyle::anthropic, "https://api.anthropic.com/v1", "claude-haiku-5-5", "haiku", true },
        { "local", "This computer (Ollama)", ApiStyle::openai, "http://localhost:11434/v1", "qwen2.5:7b", "", false },
    };
    // ASSERT and not EXPECT, because the loop runs to list.size() and also indexes rows: a longer
    // table would read past the end of the array.
    ASSERT_EQ (list.size(), std::size (rows));
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        const auto& r = rows[i];
        // The checks below share their lines across six services; the trace adds the id to a
        // failure so it can be told which one broke.
        SCOPED_TRACE (r.id);
        EXPECT_EQ (p.id, r.id);
        EXPECT_EQ (p.name, juce::String::fromUTF8 (r.name));
        EXPECT_EQ (p.api, r.api);
        EXPECT_EQ (p.baseUrl, r.base);
        // At most 1 lets through https addresses (0) and plain http to a local host (1), which the
        // Ollama row needs.
        EXPECT_LE (providers::checkBaseUrl (p.baseUrl), 1);
        EXPECT_EQ (p.defaultModel, r.model);
        EXPECT_EQ (p.modelPrefer.joinIntoString (","), r.prefer);
        EXPECT_EQ (p.needsKey, r.needsKey);
        EXPECT_FALSE (p.custom);
        EXPECT_EQ (p.keyUrl, "") << "no web site address: no key guide";
        // Only gemini carries extra request fields; for the other five the var has to be void, not
        // an empty object.
        EXPECT_EQ (p.extraBody.isVoid(), p.id != "gemini");
        EXPECT_EQ (p.headers.size(), p.id == "openrouter" ? 1 : 0);
    }
    EXPECT_EQ (juce::JSON::toString (list[0].extraBody, true), "{\"reasoning_effort\": \"low\"}");
    EXPECT_EQ (list[3].headers["X-Title"], "Zorva Studio");
    EXPECT_FALSE (list[3].headers.containsKey ("HTTP-Referer")) << "not sent without the web site address";
    // Comparing addresses shows that a second call with the same web base returns the very same
    // list, not an equal copy.
    EXPECT_EQ (&providers::builtInFor ({}), &list) << "built once";
}

// The table's names are English; the interface shows a built-in one in its language and
// a name the user gave as it stands.
TEST (Providers, ShownNamesFollowTheInterfaceLanguage)
{
    const auto& list = providers::builtInFor ({});
    const auto local = std::find_if (list.begin(), list.end(), [] (const Provider& p) { return p.id == "local"; });
    // Stops the test before the iterator is dereferenced, and before the language is changed, so
    // an early exit leaves nothing to restore.
    ASSERT_NE (local, list.end());
    const auto was = i18n::current();
    i18n::setLanguage (i18n::Language::en, false);
    EXPECT_EQ (local->shownName(), "This computer (Ollama)");
    EXPECT_EQ (list[1].shownName(), "OpenAI");
    i18n::setLanguage (i18n::Language::vi, false);
    // The bytes outside ASCII need fromUTF8, as the plain juce::String constructor expects ASCII.
    // Each hex escape ends at the y, which is no hex digit.
    EXPECT_EQ (local->shownName(), juce::String::fromUTF8 ("M\xc3\xa1y n\xc3\xa0y (Ollama)"));
    EXPECT_EQ (list[1].shownName(), "OpenAI");
    // The same text as the built-in name, with the language still Vietnamese: only the custom flag
    // can keep it from being translated.
    Provider mine;
    mine.custom = true;
    mine.name = "This computer (Ollama)";
    EXPECT_EQ (mine.shownName(), "This computer (Ollama)") << "the user's own name";
    // shownName() takes no language and follows the current one, so the earlier language is put
    // back for the tests that run later in this process.
    i18n::setLanguage (was, false);
}

TEST (Providers, KeyGuideAndRefererComeFromTheWebSite)
{
    // The base ends in a slash on purpose: the guide address must not get a double slash, and the
    // referer must come out without one.
    const auto& list = providers::builtInFor ("https://zorva.example/");
    // Anchors are in table order and are not always the ids: anthropic uses claude, and local uses
    // ollama.
    const juce::String anchors[] = { "gemini", "openai", "deepseek", "openrouter", "claude", "ollama" };
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (list[i].keyUrl, "https://zorva.example/guides/" + juce::String (providers::keyGuideSlug) + "/#" + anchors[i]);
    EXPECT_EQ (list[3].headers["HTTP-Referer"], "https://zorva.example");
    EXPECT_EQ (list[3].headers.getAllKeys().joinIntoString (","), "HTTP-Referer,X-Title");

    // A web base that is no web site gives neither.
    for (const auto& bad : { "http://zorva.example", "javascript:alert(1)" })
    {
        // Plain http is refused as well as a script address, so neither a guide link nor a referer
        // is built from them. Rows 0 and 3 are the ones that would show it.
        const auto& none = providers::builtInFor (bad);
        EXPECT_EQ (none[0].keyUrl, "") << bad;
        EXPECT_FALSE (none[3].headers.containsKey ("HTTP-Referer")) << bad;
    }

    // builtIn() reads the setting.
    sharedsettings::setValue (guides::baseSettingKey, "https://site.example");
    EXPECT_EQ (providers::builtIn()[1].keyUrl, "https://site.example/guides/assistant-api-key/#openai");
    // Clearing the setting does two jobs: it shows that builtIn() follows a change instead of
    // keeping its first table, and it leaves no web base behind for other tests.
    sharedsettings::setValue (guides::baseSettingKey, "");
    EXPECT_EQ (providers::builtIn()[1].keyUrl, "");
}

TEST (Providers, TableReading)
{
    // Six entries, two survivors. The third repeats id a once the blanks of the first are trimmed,
    // the fourth has no address, the fifth has no id, and 7 is no object.
    const auto list = providers::parse (R"({"providers": [
        {"id": " a ", "baseUrl": "https://a.example/v1/chat/completions/", "needsKey": false, "modelPrefer": [" Big ", 3],
         "headers": {"X-One": "1"}, "extraBody": [1]},
        {"id": "b", "name": "  ", "api": "ANTHROPIC", "baseUrl": "https://b.example/v1/messages"},
        {"id": "a", "baseUrl": "https://again.example"},
        {"id": "c"}, {"baseUrl": "https://d.example"}, 7]})");
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].id, "a");
    EXPECT_EQ (list[0].name, "a");
    // No api is given, so the openai style applies, and its call path is cut off together with the
    // trailing slash.
    EXPECT_EQ (list[0].baseUrl, "https://a.example/v1");
    EXPECT_FALSE (list[0].needsKey);
    // The words are taken as they stand, neither trimmed nor lower-cased, and the number 3 turns
    // into text.
    EXPECT_EQ (list[0].modelPrefer.joinIntoString ("|"), " Big |3");
    // Header names are looked up without regard to case, as juce::StringPairArray does by default.
    EXPECT_EQ (list[0].headers["x-one"], "1");
    // Extra body fields have to be a JSON object; an array is dropped and the entry itself is
    // kept.
    EXPECT_TRUE (list[0].extraBody.isVoid());
    EXPECT_EQ (list[1].name, "b");
    EXPECT_EQ (list[1].api, ApiStyle::anthropic);
    // The messages path is cut only for the anthropic style, so the api has to be known before the
    // address is normalised.
    EXPECT_EQ (list[1].baseUrl, "https://b.example/v1");
    EXPECT_TRUE (list[1].needsKey);
    // Bad text gives an empty list and not an error, including valid JSON whose providers value is
    // an object instead of an array.
    for (const auto& broken : { "", "not json", "[]", "{\"providers\": {}}", "{\"providers\": [[[[" })
        EXPECT_TRUE (providers::parse (broken).empty()) << broken;
}

TEST (Providers, NormaliseAndCheckBaseAddresses)
{
    // What is cut depends on the style: the messages path stays for openai and goes for anthropic.
    // Case does not matter, and cutting repeats: /v1/completions/chat/completions loses
    // /chat/completions, then /completions, and ends at /v1.
    struct Norm { const char* in; ApiStyle style; const char* out; };
    for (const auto& n : { Norm { " https://host/v1/chat/completions/ ", ApiStyle::openai, "https://host/v1" },
                           Norm { "https://host/v1/messages", ApiStyle::openai, "https://host/v1/messages" },
                           Norm { "https://host/v1/messages", ApiStyle::anthropic, "https://host/v1" },
                           Norm { "https://host/v1///", ApiStyle::openai, "https://host/v1" },
                           Norm { "https://host/v1/Chat/Completions", ApiStyle::openai, "https://host/v1" },
                           Norm { "https://host/v1/completions/chat/completions", ApiStyle::openai, "https://host/v1" },
                           Norm { "/", ApiStyle::openai, "" } })
        EXPECT_EQ (providers::normaliseBaseUrl (n.in, n.style), n.out) << n.in;

    struct Check { const char* url; int code; };
    for (const auto& c : { Check { "", 2 }, Check { "ftp://host", 3 }, Check { "https://", 5 }, Check { "https://user@host", 5 },
                           Check { "https://:443/v1", 5 }, Check { "HTTPS://Host/v1", 0 }, Check { "http://localhost:11434/v1", 1 },
                           Check { "http://[::1]:8080", 1 }, Check { "http://studio.local", 1 }, Check { "http://192.168.1.20:8000/v1", 1 },
                           Check { "http://172.32.0.1", 4 }, Check { "http://172.16.0.1", 1 }, Check { "http://10.0.0.5", 1 },
                           Check { "http://127.0.0.1", 1 }, Check { "http://example-server/v1", 4 },
                           Check { "http://127.0.0.1:80@example.com", 5 }, Check { "http://localhost.example.com", 4 },
                           Check { "http://a b", 5 }, Check { "https://host\r\n", 5 }, Check { " https://host", 3 } })
        EXPECT_EQ (providers::checkBaseUrl (c.url), c.code) << c.url;

    // A key goes only over https or to this computer.
    for (const auto& url : { "https://api.example.net/v1", "HTTPS://Host", "http://localhost:11434/v1", "http://127.0.0.1:9", "http://[::1]:8080" })
        EXPECT_TRUE (providers::keyMayGoTo (url)) << url;
    for (const auto& url : { "http://192.168.1.20:8000/v1", "http://studio.local", "http://10.0.0.5", "http://127.0.0.1:80@example.com",
                             "http://localhost.example.com", "ftp://localhost" })
        EXPECT_FALSE (providers::keyMayGoTo (url)) << url;
}

TEST (Providers, CustomServices)
{
    const auto made = providers::makeCustom ("", "http://192.168.1.20:8000/v1/", " llama3 ");
    // The host without its port stands in for a name that was not given.
    EXPECT_EQ (made.name, "192.168.1.20");
    EXPECT_EQ (made.baseUrl, "http://192.168.1.20:8000/v1");
    EXPECT_EQ (made.defaultModel, "llama3");
    EXPECT_TRUE (made.id.startsWith ("custom-"));
    // The prefix custom- has 7 characters and 8 hex digits follow, which makes 15.
    EXPECT_EQ (made.id.length(), 15);
    EXPECT_TRUE (made.id.substring (7).containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (made.needsKey);
    EXPECT_TRUE (made.custom);
    EXPECT_EQ (providers::makeCustom (" Studio PC ", "https://x.example", "m").name, "Studio PC");
    // Equal input gives different ids, so an id cannot be worked out from the address and the same
    // server can be added twice.
    EXPECT_NE (providers::makeCustom ("", "https://x", "").id, providers::makeCustom ("", "https://x", "").id);

    // Five entries, one kept: other-2 and gemini lack the custom- prefix, custom-3 has no address,
    // and the second custom-1 repeats an id.
    const auto stored = juce::JSON::parse (R"([
        {"id": "custom-1", "name": "One", "baseUrl": "https://one.example/v1/", "defaultModel": "m1", "api": "anthropic",
         "needsKey": true, "keyUrl": "https://evil.example", "headers": {"X": "1"}, "modelPrefer": ["a"], "extraBody": {"x": 1}},
        {"id": "other-2", "baseUrl": "https://two.example"}, {"id": "custom-3"}, {"id": "custom-1", "baseUrl": "https://dup.example"},
        {"id": "gemini", "baseUrl": "https://shadow.example"}])");
    const auto custom = providers::customFromVar (stored);
    ASSERT_EQ (custom.size(), 1u);
    const auto& one = custom[0];
    // The stored api says anthropic but is not read. Nor are the key, header, model word and body
    // fields, so edited settings cannot give a custom service a key link or headers.
    EXPECT_EQ (one.api, ApiStyle::openai);
    EXPECT_FALSE (one.needsKey);
    EXPECT_TRUE (one.custom);
    EXPECT_EQ (one.keyUrl, "");
    EXPECT_EQ (one.headers.size(), 0);
    EXPECT_TRUE (one.modelPrefer.isEmpty());
    EXPECT_TRUE (one.extraBody.isVoid());
    // Writing gives back just the four fields that reading takes, with the address already
    // normalised.
    EXPECT_EQ (juce::JSON::toString (providers::customToVar (custom), true),
               "[{\"id\": \"custom-1\", \"name\": \"One\", \"baseUrl\": \"https://one.example/v1\", \"defaultModel\": \"m1\"}]");
    EXPECT_TRUE (providers::customFromVar (juce::var ("nope")).empty());

    // Built-in services win over custom ones of the same id; the first of two custom ones wins.
    auto shadow = providers::makeCustom ("Shadow", "https://shadow.example", "m");
    // makeCustom() gives a custom- id, so the clash with a built-in service has to be set by hand.
    shadow.id = "gemini";
    // A copy keeps the id custom-1; the changed name tells which of the two was kept.
    auto second = one;
    second.name = "Second";
    const auto everything = providers::all ({ one, shadow, second });
    // Six built-in services plus one: shadow loses to gemini and second loses to one, which lands
    // at index 6 after the built-in ones.
    ASSERT_EQ (everything.size(), 7u);
    EXPECT_EQ (everything[0].baseUrl, "https://generativelanguage.googleapis.com/v1beta/openai");
    EXPECT_EQ (everything[6].name, "One");
}

TEST (Providers, PickAReplacementModel)
{
    const juce::StringArray available { "models/gemini-2.0-flash", "gemini-2.5-flash", "gemini-2.5-flash-lite", "gemini-2.5-flash-preview" };
    // The last argument is the model to replace, and it is left out of the choice. The lite and
    // preview variants of 2.5 rank behind the older plain 2.0, whose models/ prefix is gone from
    // the result.
    EXPECT_EQ (providers::pickModel (available, { "flash" }, "gemini-2.5-flash"), "gemini-2.0-flash");
    EXPECT_EQ (providers::pickModel (available, { "flash" }, "gemini-1.0-pro"), "gemini-2.5-flash");
    // Without a preferred word nothing is picked, even though models are available.
    EXPECT_EQ (providers::pickModel (available, {}, "gemini-1.0-pro"), "");
    // Numbers compare by value, so 10 beats 9 where plain text order would put 9 last. The word
    // matches in either case, and gpt-4o drops out for lacking it.
    EXPECT_EQ (providers::pickModel ({ "gpt-9-mini", "gpt-10-mini", "gpt-4o" }, { "MINI" }, "gpt-4.1-mini"), "gpt-10-mini");
    EXPECT_EQ (providers::pickModel ({ "gpt-9-mini", "gpt-10-mini" }, { "mini" }, "gpt-10-mini"), "gpt-9-mini");
    // Each id here is of a kind that is not offered as a replacement, so the answer stays empty
    // even with nothing else to choose.
    EXPECT_EQ (providers::pickModel ({ "a-nano", "b-embed-1", "c-vision", "d-realtime-mini" }, { "" }, "x"), "");
    EXPECT_EQ (providers::pickModel ({ "Alpha", "beta" }, { "" }, "x"), "beta") << "an empty word matches every id";
    // The model to replace is cleaned before the comparison, so it equals the one candidate and
    // none is left.
    EXPECT_EQ (providers::pickModel ({ "only" }, { "only" }, " models/only "), "");

    EXPECT_EQ (providers::cleanModelId ("  models/gemini-2.5-flash "), "gemini-2.5-flash");
    // The prefix is cut only in lower case and only at the very start of the id.
    EXPECT_EQ (providers::cleanModelId ("Models/x"), "Models/x");
    EXPECT_EQ (providers::cleanModelId ("tunedModels/models/x"), "tunedModels/models/x");
}
