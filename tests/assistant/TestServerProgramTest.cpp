// Against the scripted test server program: a chat in each style, a model list and each
// recovery appear in its request log exactly as built.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "ServerProgram.h"
#include "assistant/ProviderClient.h"

using namespace assistant;

namespace
{
// Minimal reply bodies for the two styles: one carries the text in choices[0].message.content, the
// other in a content block of type text. Both hold the same word, so the chat checks can expect
// the same text.
const char* const okOpenai = R"({"choices": [{"message": {"content": "Xong"}}]})";
const char* const okAnthropic = R"({"content": [{"type": "text", "text": "Xong"}]})";

// The body goes into the script as a JSON string, not as a nested object, so its quotes are
// escaped here and the client gets exactly the text passed in.
juce::var answer (int status, const juce::String& body)
{
    return assisttest::json ("{\"status\": " + juce::String (status) + ", \"body\": " + juce::JSON::toString (body) + "}");
}

// The message is quoted here and the whole body again by answer(), so a message that itself holds
// quotes, such as the one naming "reasoning_effort", survives both layers.
juce::var errorAnswer (int status, const juce::String& message)
{
    return answer (status, "{\"error\": {\"message\": " + juce::JSON::toString (message) + "}}");
}


// The header's value in a request head, or empty.
juce::String header (const juce::var& request, const juce::String& name)
{
    // Names are compared without case, as HTTP header names have none. Only the first colon splits
    // a line, so a value with colons stays whole, and a request line without a colon matches no
    // name.
    for (const auto& line : juce::StringArray::fromLines (request["head"].toString()))
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}
}

TEST (TestServerProgram, ChatsModelListAndRecoveriesAreLoggedAsBuilt)
{
    auto routes = assisttest::json ("{}");
    // Each path maps to the list of its answers in the order they are to be given, so a recovery
    // is scripted as the refusal first and the good answer second.
    auto route = [&routes] (const char* path, juce::Array<juce::var> answers) { routes.getDynamicObject()->setProperty (path, answers); };
    route ("/chat1/v1/chat/completions", { answer (200, okOpenai) });
    route ("/chat2/v1/messages", { answer (200, okAnthropic) });
    route ("/list/v1/models", { answer (200, R"({"data": [{"id": "gpt-9-mini"}, {"id": "gpt-10-mini"}]})") });
    route ("/extra/v1beta/openai/chat/completions", { errorAnswer (400, "Unknown name \"reasoning_effort\""), answer (200, okOpenai) });
    route ("/switch/v1/chat/completions", { errorAnswer (404, "The model m-1 does not exist"), answer (200, okOpenai) });
    // The list still offers the refused m-1, so the switch has to pass over the name that just
    // failed and settle on gpt-10-mini.
    route ("/switch/v1/models", { answer (200, R"({"data": [{"id": "gpt-10-mini"}, {"id": "m-1"}]})") });
    route ("/tools/v1/messages", { errorAnswer (400, "tool use is not supported"), answer (200, okAnthropic) });
    auto script = assisttest::json ("{}");
    script.getDynamicObject()->setProperty ("routes", routes);
    script.getDynamicObject()->setProperty ("otherwise", answer (404, "{}"));

    assisttest::ServerProgram program (script);
    // Every provider address below starts with this base, so the test stops here rather than
    // report a failure for each chat.
    ASSERT_TRUE (program.base().startsWith ("http://127.0.0.1:")) << "the test server program did not start";
    const auto base = program.base();
    const juce::String key = "k-program-1";

    ChatRequest request;
    request.messages.push_back (assisttest::message (Message::system, "Be brief."));
    request.messages.push_back (assisttest::message (Message::user, juce::String::fromUTF8 ("Xin chào, giọng hơi rè")));
    request.tools.push_back (assisttest::pingTool());
    // Builds the expected body with the same builder the client uses, from a copy of the request.
    // Only the two flags and the model differ between attempts, so a comparison shows which
    // variant was really sent.
    auto sent = [&] (const Provider& p, const juce::String& model, bool inText, bool extra)
    {
        auto r = request;
        r.toolsInSystemText = inText;
        r.includeExtraBody = extra;
        return wire::buildChatRequest (p, model, key, r).body;
    };
    // A new client for each call, since a client keeps the model it switched to. The 10 ms delays
    // keep any retry short.
    auto client = [&] (const Provider& p, const juce::String& model = "m-1")
    {
        auto c = std::make_shared<ProviderClient> (p, model, key, std::make_shared<JuceHttpTransport>());
        c->setRetryDelaysMs ({ 10, 10 });
        return c;
    };

    // Each scenario has its own path prefix, so those of the same style do not use up each other's
    // scripted answers.
    const auto openai1 = assisttest::shipped ("openai", base + "/chat1");
    const auto claude2 = assisttest::shipped ("anthropic", base + "/chat2");
    const auto list = assisttest::shipped ("openai", base + "/list");
    const auto gemini = assisttest::shipped ("gemini", base + "/extra");
    const auto switching = assisttest::shipped ("openai", base + "/switch");
    const auto tools = assisttest::shipped ("anthropic", base + "/tools");

    EXPECT_EQ (client (openai1)->chat (request).text, "Xong");
    EXPECT_EQ (client (claude2)->chat (request).text, "Xong");
    ProviderError e;
    EXPECT_EQ (client (list)->fetchModels (e).joinIntoString (","), "gpt-9-mini,gpt-10-mini");
    EXPECT_EQ (client (gemini)->chat (request).error.type, ProviderError::none);
    EXPECT_EQ (client (switching)->chat (request).switchedTo, "gpt-10-mini");
    EXPECT_EQ (client (tools)->chat (request).fallbackReason, "HTTP 400: tool use is not supported");

    struct Expected { const char* method; const char* target; juce::String body; const char* keyHeader; juce::String keyValue; };
    // One row per request in the order of the calls above: three plain calls give one row each,
    // the extra-field recovery two, the model switch three (refused chat, model list, new chat)
    // and the tools recovery two, ten in all.
    const Expected expected[] = {
        { "POST", "/chat1/v1/chat/completions", sent (openai1, "m-1", false, true), "Authorization", "Bearer " + key },
        { "POST", "/chat2/v1/messages", sent (claude2, "m-1", false, true), "x-api-key", key },
        { "GET", "/list/v1/models", "", "Authorization", "Bearer " + key },
        { "POST", "/extra/v1beta/openai/chat/completions", sent (gemini, "m-1", false, true), "Authorization", "Bearer " + key },
        { "POST", "/extra/v1beta/openai/chat/completions", sent (gemini, "m-1", false, false), "Authorization", "Bearer " + key },
        { "POST", "/switch/v1/chat/completions", sent (switching, "m-1", false, true), "Authorization", "Bearer " + key },
        { "GET", "/switch/v1/models", "", "Authorization", "Bearer " + key },
        { "POST", "/switch/v1/chat/completions", sent (switching, "gpt-10-mini", false, true), "Authorization", "Bearer " + key },
        { "POST", "/tools/v1/messages", sent (tools, "m-1", false, true), "x-api-key", key },
        { "POST", "/tools/v1/messages", sent (tools, "m-1", true, true), "x-api-key", key },
    };
    // Waits for at least the expected number, then the next check demands exactly that number,
    // which catches a surplus request and keeps expected[i] within its bounds.
    ASSERT_TRUE (zorvatest::waitUntil ([&] { return program.requests().size() >= std::size (expected); }, 10000));
    const auto logged = program.requests();
    ASSERT_EQ (logged.size(), std::size (expected));
    for (size_t i = 0; i < logged.size(); ++i)
    {
        const auto& r = logged[i];
        const auto& x = expected[i];
        SCOPED_TRACE (juce::String ((int) i) + " " + x.target);
        EXPECT_EQ (r["method"].toString(), x.method);
        EXPECT_EQ (r["target"].toString(), x.target);
        EXPECT_EQ (r["body"].toString(), x.body);
        EXPECT_EQ (header (r, x.keyHeader), x.keyValue);
        // The model list requests carry no body, so only the POST rows are checked for a content
        // type. An "Expect: 100-continue" head would make the client wait for an interim answer
        // before it sends the body.
        if (juce::String (x.method) == "POST")
        {
            EXPECT_EQ (header (r, "Content-Type"), "application/json");
            EXPECT_FALSE (r["head"].toString().containsIgnoreCase ("100-continue"));
        }
        if (juce::String (x.keyHeader) == "x-api-key")
        {
            EXPECT_EQ (header (r, "anthropic-version"), "2023-06-01");
        }
    }
}
