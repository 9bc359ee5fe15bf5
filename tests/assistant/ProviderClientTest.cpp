// The provider client over the real transport, against a local server that records every
// request: retries, cancelling, the three recoveries, the model list and what is never sent.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "assistant/ProviderClient.h"
#include "support/TestHome.h"
#include <thread>

using namespace assistant;
using Answer = zorvatest::LocalHttpServer::Answer;
using zorvatest::LocalHttpServer;

namespace
{
// The smallest chat completion these tests need. Finding "Xong" in a result's text shows that the
// reply was parsed as well as received.
const char* const okReply = R"({"choices": [{"finish_reason": "stop", "message": {"role": "assistant", "content": "Xong"}}]})";

Answer reply (int status, const juce::String& body) { return LocalHttpServer::text (status, body); }

// The message is written by the JSON encoder, quotes included, so a text such as unknown name
// "Reasoning_Effort" stays one valid string inside the body.
Answer error (int status, const juce::String& message)
{
    return reply (status, "{\"error\": {\"message\": " + juce::JSON::toString (message) + "}}");
}

// Carries a tool unless told otherwise, because the move of tools into the system text only
// happens for a request that has some.
ChatRequest hello (bool withTool = true)
{
    ChatRequest r;
    r.messages.push_back (assisttest::message (Message::system, "Be brief."));
    r.messages.push_back (assisttest::message (Message::user, "hi"));
    if (withTool)
        r.tools.push_back (assisttest::pingTool());
    return r;
}

// Each call makes a new client with its own transport, so nothing learned by an earlier one (a
// replaced model, a dropped extra body, tools in text) carries over. The 20 and 40 ms pauses
// replace the default 2 and 5 seconds, which would slow every test with a retry.
std::shared_ptr<ProviderClient> clientFor (const Provider& provider, const juce::String& model = "m-1", const juce::String& key = "k-secret-123456789")
{
    auto client = std::make_shared<ProviderClient> (provider, model, key, std::make_shared<JuceHttpTransport>());
    client->setRetryDelaysMs ({ 20, 40 });
    return client;
}

// GoogleTest builds a new fixture for each test, so the server's record starts empty and seen()[0]
// is the first request of that test. Requests for the model list are recorded in the same sequence
// as the chats.
struct Served : ::testing::Test
{
    LocalHttpServer server;
    Provider openai() const { return assisttest::shipped ("openai", server.base()); }
    std::vector<LocalHttpServer::Request> seen() const { return server.recorded(); }
};

// The body of what the client should send for a request in a given state.
juce::String expectedBody (const Provider& p, const juce::String& model, ChatRequest r, bool inText, bool extra = true)
{
    // The flags go on the function's own copy of the request. The expected body comes from the
    // wire builder itself, so these comparisons check which model, tool mode and extra body the
    // client chose, and say little about the format.
    r.toolsInSystemText = inText;
    r.includeExtraBody = extra;
    return wire::buildChatRequest (p, model, "k-secret-123456789", r).body;
}
}

TEST_F (Served, AChatGoesOutAsBuilt)
{
    server.answer ("/v1/chat/completions", reply (200, okReply));
    auto client = clientFor (openai());
    const auto result = client->chat (hello());
    EXPECT_EQ (result.error.type, ProviderError::none);
    EXPECT_EQ (result.text, "Xong");
    EXPECT_EQ (result.retries, 0);
    ASSERT_EQ (seen().size(), 1u);
    const auto r = seen()[0];
    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.target, "/v1/chat/completions");
    EXPECT_EQ (r.bodyText(), expectedBody (openai(), "m-1", hello(), false));
    EXPECT_EQ (r.header ("Authorization"), "Bearer k-secret-123456789");
    EXPECT_EQ (r.header ("Content-Type"), "application/json");
    // With an Expect: 100-continue header a client may hold the body back until the server agrees
    // to take it, which costs a round trip or a wait.
    EXPECT_FALSE (r.head.containsIgnoreCase ("100-continue"));
    // The length is counted in bytes of the recorded body, which differs from the number of
    // characters once the text is not plain ASCII.
    EXPECT_EQ (r.header ("Content-Length"), juce::String (r.body.getSize()));

    // Anthropic: its path and headers.
    server.answer ("/v1/messages", reply (200, R"({"content": [{"type": "text", "text": "Xong"}], "stop_reason": "end_turn"})"));
    const auto claude = assisttest::shipped ("anthropic", server.base());
    const auto answered = clientFor (claude)->chat (hello());
    EXPECT_EQ (answered.text, "Xong");
    EXPECT_EQ (answered.stopReason, "end_turn");
    const auto a = seen().back();
    EXPECT_EQ (a.target, "/v1/messages");
    EXPECT_EQ (a.header ("x-api-key"), "k-secret-123456789");
    EXPECT_EQ (a.header ("anthropic-version"), "2023-06-01");
    // An absent header reads as an empty string here. The key must travel in x-api-key alone.
    EXPECT_EQ (a.header ("Authorization"), "");
    EXPECT_EQ (a.bodyText(), expectedBody (claude, "m-1", hello(), false));
}

TEST_F (Served, PassingTroublesAreRetriedTwice)
{
    struct Case { std::vector<Answer> answers; ProviderError::Type type; int retries; int sends; };
    // Each row gives the answers in order, the final error, the retries and the requests sent,
    // which are one more than the retries. In the second row three 503s use up both retries, so
    // the waiting 200 is never fetched. In the last row the HTTP status is 200 but the body
    // carries code 429, and it is retried like a real 429.
    const Case cases[] = {
        { { error (503, "busy"), error (503, "busy"), reply (200, okReply) }, ProviderError::none, 2, 3 },
        { { error (503, "busy"), error (503, "busy"), error (503, "busy"), reply (200, okReply) }, ProviderError::serverError, 2, 3 },
        { { error (429, "slow"), reply (200, okReply) }, ProviderError::none, 1, 2 },
        { { error (402, "pay"), reply (200, okReply) }, ProviderError::limitReached, 0, 1 },
        { { error (401, "key"), reply (200, okReply) }, ProviderError::keyRefused, 0, 1 },
        { { reply (200, R"({"error": {"code": 429}})"), reply (200, okReply) }, ProviderError::none, 1, 2 },
    };
    for (const auto& c : cases)
    {
        // The second row leaves one answer unused. The third row's single retry comes out right
        // only if a new script replaces what was left of the old one.
        server.script ("/v1/chat/completions", c.answers);
        // The server counts over all rows, so each row compares against the count before its own
        // chat.
        const int before = server.requestCount();
        const auto result = clientFor (openai())->chat (hello());
        EXPECT_EQ (result.error.type, c.type);
        EXPECT_EQ (result.retries, c.retries);
        EXPECT_EQ (server.requestCount() - before, c.sends);
    }
}

TEST_F (Served, RetryPausesAreTwoAndFiveSeconds)
{
    server.script ("/v1/chat/completions", { error (500, "x"), error (500, "x"), reply (200, okReply) });
    // Made without clientFor, which would shorten the pauses under test. This test therefore
    // really waits about seven seconds.
    auto client = std::make_shared<ProviderClient> (openai(), "m-1", "k", std::make_shared<JuceHttpTransport>());
    EXPECT_EQ (client->getRetryDelaysMs(), (std::vector<int> { 2000, 5000 }));
    EXPECT_EQ (client->chat (hello()).retries, 2);
    const auto r = seen();
    ASSERT_EQ (r.size(), 3u);
    // At least the pauses (more under load): the waits are not cut short.
    EXPECT_GE (r[1].atMs - r[0].atMs, 1990.0);
    // Times are taken at the server. The limits lie 10 ms under the nominal pauses, 4990 for 5000,
    // and there is no upper limit because a busy machine may add any delay.
    EXPECT_GE (r[2].atMs - r[1].atMs, 4990.0);
}

TEST_F (Served, ACancelEndsThePauseAtOnce)
{
    server.script ("/v1/chat/completions", { error (503, "busy"), reply (200, okReply) });
    auto client = clientFor (openai());
    // Pauses longer than the test's own time-out: one the cancel did not end fails the test.
    client->setRetryDelaysMs ({ 600000, 600000 });
    // chat blocks the calling thread through its pause, so the cancel has to come from another
    // one.
    std::thread canceller ([&]
    {
        // Waiting for the first request keeps the cancel from arriving before anything was sent,
        // which would be a different case with a count of 0.
        zorvatest::waitUntil ([&] { return server.requestCount() == 1; }, 10000);
        juce::Thread::sleep (50);   // into the pause
        client->cancel();
    });
    const auto result = client->chat (hello());
    // Joined before the client is used again, so that a late cancel cannot hit the next chat.
    canceller.join();
    EXPECT_EQ (result.error.type, ProviderError::cancelled);
    EXPECT_EQ (server.requestCount(), 1);

    // The next chat on the same client runs normally.
    const auto next = client->chat (hello());
    // A cancel ends only the chat it interrupts. This one takes the second scripted answer, still
    // unused because the cancelled chat never retried.
    EXPECT_EQ (next.error.type, ProviderError::none);
    EXPECT_EQ (next.text, "Xong");
}

TEST_F (Served, ACancelJustBeforeTheRequestSendsNothing)
{
    // The cancel arrives after the transport cleared its flag and before it hands the
    // request to the network.
    struct CancelledJustThen : JuceHttpTransport
    {
        // The hook runs inside send, on the same thread, so the cancel falls into that narrow gap
        // on every run without depending on timing.
        void beforeRequest() override { cancel(); }
    };
    server.answer ("/v1/chat/completions", reply (200, okReply));
    CancelledJustThen transport;
    HttpRequest request;
    request.url = server.base() + "/v1/chat/completions";
    request.body = "{}";
    const auto response = transport.send (request);
    EXPECT_TRUE (response.cancelled);
    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (server.requestCount(), 0);
    // There is no HTTP status to go by, so the cancelled flag has to decide the error type.
    EXPECT_EQ (wire::errorFrom ({}, response).type, ProviderError::cancelled);

    // A cancel of the client before its send has the same effect.
    auto client = std::make_shared<ProviderClient> (openai(), "m", "k", std::make_shared<CancelledJustThen>());
    EXPECT_EQ (client->chat (hello()).error.type, ProviderError::cancelled);
    EXPECT_EQ (server.requestCount(), 0);
}

TEST_F (Served, TheExtraBodyIsDroppedWhenTheServiceNamesIt)
{
    const auto gemini = assisttest::shipped ("gemini", server.base());
    const auto path = "/v1beta/openai/chat/completions";
    // The service spells the member Reasoning_Effort while the request has reasoning_effort, so
    // the match must ignore case. The first chat uses up the 400 and one 200, the second chat the
    // last 200.
    server.script (path, { error (400, "Invalid JSON payload: unknown name \"Reasoning_Effort\""), reply (200, okReply), reply (200, okReply) });
    auto client = clientFor (gemini);
    EXPECT_EQ (client->chat (hello()).error.type, ProviderError::none);
    EXPECT_EQ (client->chat (hello()).error.type, ProviderError::none);
    const auto r = seen();
    ASSERT_EQ (r.size(), 3u);
    // Written out as text, unlike the other body checks: the extra member is present in the first
    // request and stands before the model.
    EXPECT_TRUE (r[0].bodyText().startsWith ("{\"reasoning_effort\": \"low\", \"model\""));
    EXPECT_EQ (r[1].bodyText(), expectedBody (gemini, "m-1", hello(), false, false));
    EXPECT_EQ (r[2].bodyText(), r[1].bodyText()) << "never sent again by this client";

    // A bad request that names no member is returned as it is.
    server.script (path, { error (400, "messages must not be empty"), reply (200, okReply) });
    // The new client starts with the extra body again. A 200 is waiting, so a needless second send
    // would show as success and as a count of 2.
    const int before = server.requestCount();
    const auto result = clientFor (gemini)->chat (hello());
    EXPECT_EQ (result.error.type, ProviderError::badRequest);
    EXPECT_EQ (result.error.message, "messages must not be empty");
    EXPECT_EQ (server.requestCount() - before, 1);
}

TEST_F (Served, AMissingModelIsReplacedFromTheModelList)
{
    server.script ("/v1/chat/completions", { error (404, "The model `gpt-4.1-mini` does not exist"), reply (200, okReply), reply (200, okReply) });
    // The expected pick is gpt-10-mini: 10 ranks above 9 as a number, although as text "10" sorts
    // before "9". The realtime variant has the same number and is passed over.
    server.answer ("/v1/models", reply (200, R"({"data": [{"id": "gpt-9-mini"}, {"id": "gpt-10-mini"}, {"id": "gpt-4.1-mini"}, {"id": "gpt-10-mini-realtime"}, {"id": "o3"}]})"));
    auto client = clientFor (openai(), "gpt-4.1-mini");
    const auto result = client->chat (hello());
    EXPECT_EQ (result.error.type, ProviderError::none);
    EXPECT_EQ (result.switchedFrom, "gpt-4.1-mini");
    EXPECT_EQ (result.switchedTo, "gpt-10-mini");
    EXPECT_EQ (client->getModel(), "gpt-10-mini");
    // The client keeps the replacement, so this chat goes straight out with gpt-10-mini. That
    // makes four requests in all: the refused POST, the GET of the list, the repeated POST and
    // this one.
    const auto later = client->chat (hello());
    EXPECT_EQ (later.switchedTo, "") << "reported once";
    const auto r = seen();
    ASSERT_EQ (r.size(), 4u);
    EXPECT_EQ (r[1].method, "GET");
    EXPECT_EQ (r[1].target, "/v1/models");
    EXPECT_EQ (r[1].header ("Authorization"), "Bearer k-secret-123456789");
    EXPECT_EQ (r[2].bodyText(), expectedBody (openai(), "gpt-10-mini", hello(), false));
    EXPECT_EQ (r[3].bodyText(), r[2].bodyText());

    // Services without preference words keep the error: OpenRouter, the local server, custom ones.
    for (const auto& p : { assisttest::shipped ("openrouter", server.base()), assisttest::shipped ("local", server.base()),
                           providers::makeCustom ("Mine", server.base() + "/v1", "x") })
    {
        // Taking the server's address off the base leaves the path to script. For the custom
        // provider "/v1" remains, giving "/v1/chat/completions".
        server.script (p.baseUrl.fromFirstOccurrenceOf (server.base(), false, false) + "/chat/completions",
                       { error (404, "model not found"), reply (200, okReply) });
        const int before = server.requestCount();
        const auto kept = clientFor (p)->chat (hello());
        EXPECT_EQ (kept.error.type, ProviderError::notFound) << p.id;
        // One request means that the model list was not fetched and the chat was not repeated,
        // even though a 200 was ready.
        EXPECT_EQ (server.requestCount() - before, 1) << p.id;
    }
}

TEST_F (Served, ToolsMoveIntoTheSystemText)
{
    server.script ("/v1/chat/completions", { error (400, "tools are not supported by this model"), reply (200, okReply), reply (200, okReply) });
    auto client = clientFor (openai());
    const auto result = client->chat (hello());
    EXPECT_EQ (result.error.type, ProviderError::none);
    EXPECT_TRUE (result.toolsInSystemText);
    // The reason is the HTTP status followed by the service's own message. It is given only by the
    // chat that made the switch; the next one, which starts in that mode, has an empty reason.
    EXPECT_EQ (result.fallbackReason, "HTTP 400: tools are not supported by this model");
    const auto next = client->chat (hello());
    EXPECT_TRUE (next.toolsInSystemText) << "the next chat starts in that mode";
    EXPECT_EQ (next.fallbackReason, "");
    const auto r = seen();
    ASSERT_EQ (r.size(), 3u);
    EXPECT_EQ (r[1].bodyText(), expectedBody (openai(), "m-1", hello(), true));
    EXPECT_EQ (r[2].bodyText(), r[1].bodyText());

    // Without tools there is nothing to move.
    server.script ("/v1/chat/completions", { error (400, "tools are not supported"), reply (200, okReply) });
    // A client made anew, since the one above already sends its tools as text. With no tools in
    // the request the error is returned and the waiting 200 stays unused.
    EXPECT_EQ (clientFor (openai())->chat (hello (false)).error.type, ProviderError::toolsUnsupported);
}

TEST_F (Served, TheThreeRecoveriesInOneCall)
{
    const auto gemini = assisttest::shipped ("gemini", server.base());
    // The order of events is: a 400 drops the extra body, a 404 fetches the model list and
    // switches the model, a 400 moves the tools into the text, and the fourth chat request
    // succeeds. With the list request that makes five.
    server.script ("/v1beta/openai/chat/completions", { error (400, "reasoning_effort is not allowed"), error (404, "models/m-1 is not found"),
                                                         error (400, "Function calling is not enabled"), reply (200, okReply) });
    // The names carry a "models/" prefix that must be gone from the model used. The plain flash
    // model is expected over flash-lite.
    server.answer ("/v1beta/openai/models", reply (200, R"({"models": [{"name": "models/gemini-9-flash"}, {"name": "models/gemini-9-flash-lite"}]})"));
    auto client = clientFor (gemini);
    const auto result = client->chat (hello());
    EXPECT_EQ (result.error.type, ProviderError::none);
    EXPECT_EQ (result.switchedTo, "gemini-9-flash");
    EXPECT_EQ (result.fallbackReason, "HTTP 400: Function calling is not enabled");
    const auto r = seen();
    ASSERT_EQ (r.size(), 5u);
    EXPECT_EQ (r[0].bodyText(), expectedBody (gemini, "m-1", hello(), false, true));
    EXPECT_EQ (r[1].bodyText(), expectedBody (gemini, "m-1", hello(), false, false));
    EXPECT_EQ (r[2].target, "/v1beta/openai/models");
    // Each recovery builds on the ones before it: the new model is tried still without the extra
    // body, and the last request keeps both changes while adding the third.
    EXPECT_EQ (r[3].bodyText(), expectedBody (gemini, "gemini-9-flash", hello(), false, false));
    EXPECT_EQ (r[4].bodyText(), expectedBody (gemini, "gemini-9-flash", hello(), true, false));
}

TEST_F (Served, ModelLists)
{
    struct Case { const char* body; const char* ids; ProviderError::Type type; };
    // The first row drops an empty id, a bare number and a repeat, takes the name where there is
    // no id, and sorts without regard to case and with numbers by value, so 9 comes before 10. The
    // second trims spaces and the "models/" prefix and prefers id to name. In the third, data is
    // not an array, so models is read instead. An answer with neither list is a bad answer, and an
    // error inside a 200 keeps its own type.
    const Case cases[] = {
        { R"({"data": [{"id": "gpt-10-mini"}, {"id": "gpt-9-mini"}, {"id": ""}, {"id": "gpt-9-mini"}, {"name": "b"}, 7, {"id": "A"}]})",
          "A,b,gpt-9-mini,gpt-10-mini", ProviderError::none },
        { R"({"models": [{"name": "models/gemini-2.5-flash"}, {"name": " models/gemini-2.0-flash "}, {"id": "x", "name": "y"}]})",
          "gemini-2.0-flash,gemini-2.5-flash,x", ProviderError::none },
        { R"({"data": {"id": "x"}, "models": [{"id": "m"}]})", "m", ProviderError::none },
        { R"({"list": []})", "", ProviderError::badAnswer },
        { "[]", "", ProviderError::badAnswer },
        { R"({"error": {"code": 401, "message": "bad key"}})", "", ProviderError::keyRefused },
    };
    auto client = clientFor (openai());
    for (const auto& c : cases)
    {
        server.answer ("/v1/models", reply (200, c.body));
        ProviderError e;
        EXPECT_EQ (client->fetchModels (e).joinIntoString (","), c.ids) << c.body;
        EXPECT_EQ (e.type, c.type) << c.body;
    }
    // A list of any length: only its first entries are read, each id once.
    juce::String many;
    // The remainder by 1500 repeats the ids m-0 to m-1499, which with "first" makes 1501 different
    // ones. m-1499 is entry 1501 of the list, so the limit on entries must reach at least that
    // far.
    for (int i = 0; i < 4000; ++i)
        many << (i > 0 ? "," : "") << "{\"id\": \"m-" << (i % 1500) << "\"}";
    server.answer ("/v1/models", reply (200, "{\"data\": [{\"id\": \"first\"}," + many + "]}"));
    ProviderError e;
    const auto read = client->fetchModels (e);
    EXPECT_EQ (read.size(), 1501);
    EXPECT_TRUE (read.contains ("first") && read.contains ("m-1499"));
    many = {};
    // Ten more ids than the limit, all different, so the size checked below can only come from the
    // cut and not from dropped repeats.
    for (int i = 0; i < ProviderClient::maxListedModels + 10; ++i)
        many << (i > 0 ? "," : "") << "{\"id\": \"m-" << i << "\"}";
    server.answer ("/v1/models", reply (200, "{\"data\": [" + many + "]}"));
    EXPECT_EQ (client->fetchModels (e).size(), ProviderClient::maxListedModels);

    server.answer ("/v1/models", error (403, "not yours"));
    EXPECT_TRUE (client->fetchModels (e).isEmpty());
    EXPECT_EQ (e.type, ProviderError::forbidden);

    // Anthropic's list: its key header and version, a GET without a body.
    server.answer ("/v1/models", reply (200, R"({"data": [{"id": "claude-haiku-5-5"}]})"));
    EXPECT_EQ (clientFor (assisttest::shipped ("anthropic", server.base()))->fetchModels (e).joinIntoString (","), "claude-haiku-5-5");
    const auto r = seen().back();
    EXPECT_EQ (r.method, "GET");
    EXPECT_EQ (r.header ("x-api-key"), "k-secret-123456789");
    EXPECT_EQ (r.header ("anthropic-version"), "2023-06-01");
    // The chat and the list share one transport, so a GET must not carry an empty or leftover
    // body.
    EXPECT_EQ (r.body.getSize(), 0u);
}

TEST_F (Served, ConfigurationErrorsSendNothing)
{
    // Answers every path with success, so a request that should not have been sent would be
    // recorded and would look like a good reply.
    server.handle ([] (const juce::String&) { return reply (200, okReply); });
    auto lan = openai();
    lan.baseUrl = "http://192.168.1.20:8000/v1";
    auto noBase = openai();
    noBase.baseUrl = "";
    auto local = assisttest::shipped ("local", server.base());
    struct Case { const char* what; Provider provider; const char* model; const char* key; const char* field; };
    // The first row lacks both base and key and expects baseUrl, which fixes the order of the
    // checks. A key of blanks counts as none. A line break inside a key would end its header and
    // begin another, so it is refused even for the local service, which needs no key. Plain http
    // with a key is refused for a network address, while the test server's own address accepts
    // one.
    const Case cases[] = {
        { "no base and no key", noBase, "m", "", "baseUrl" },
        { "no key", openai(), "m", "  ", "apiKey" },
        { "a key with a line break", openai(), "m", "k\r\nX-Injected: 1", "apiKey" },
        { "a key with a line feed", local, "m", "k\nX: 1", "apiKey" },
        { "a key over plain http to the network", lan, "m", "k", "keyOverHttp" },
        { "no model", openai(), " ", "k", "model" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto client = clientFor (c.provider, c.model, c.key);
        EXPECT_EQ (client->checkConfig().type, ProviderError::config);
        // For a configuration error the message holds the name of the field at fault, not a
        // sentence.
        EXPECT_EQ (client->checkConfig().message, c.field);
        const auto result = client->chat (hello());
        EXPECT_EQ (result.error.type, ProviderError::config);
        EXPECT_EQ (result.error.message, c.field);
        ProviderError e;
        client->fetchModels (e);
        // Listing models needs no model chosen and is also tried without a key, so those two rows
        // may reach the server and their list error is not checked.
        if (juce::String (c.field) != "model" && ! (juce::String (c.what) == "no key"))
        {
            EXPECT_EQ (e.type, ProviderError::config);
            EXPECT_EQ (e.message, c.field);
        }
    }
    // Only the cases the model list does not check reached the server: none of the
    // refused keys, the network address or the empty base.
    for (const auto& r : seen())
    {
        EXPECT_FALSE (r.head.contains ("X-Injected"));
        EXPECT_EQ (r.target, "/v1/models");
    }

    // Keyless, a local-network server is used; the local service needs no key.
    const auto custom = providers::makeCustom ("LAN", "http://192.168.1.20:8000/v1", "m");
    // Only the configuration is checked for this address; no request goes to it. The same provider
    // passes without a key and is refused with one.
    EXPECT_EQ (clientFor (custom, "m", "")->checkConfig().type, ProviderError::none);
    EXPECT_EQ (clientFor (custom, "m", "k")->checkConfig().message, "keyOverHttp");
    EXPECT_EQ (clientFor (local, "qwen", "")->checkConfig().type, ProviderError::none);
    EXPECT_EQ (clientFor (local, "qwen", "")->chat (hello()).text, "Xong");
}

TEST_F (Served, NoAnswerInTimeAgainstNoConnection)
{
    Answer stall;
    // The server takes the request and never answers, so only the transport's own limit can end
    // the wait.
    stall.silent = true;
    server.answer ("/slow", stall);
    JuceHttpTransport transport;
    HttpRequest request;
    request.url = server.base() + "/slow";
    request.timeoutMs = 1500;
    const auto started = juce::Time::getMillisecondCounter();
    auto response = transport.send (request);
    EXPECT_TRUE (response.timedOut);
    EXPECT_EQ (wire::errorFrom ({}, response).type, ProviderError::timeout);
    // The 5000 ms on top of the limit leave room for a busy machine. The counter is unsigned, so
    // the difference stays right even if it wraps round between the two readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1500u + 5000u);

    // A port nobody listens on fails at once: no connection, not a time-out.
    LocalHttpServer gone;
    // A server that really ran supplies a port that was free to use. Its address is read first,
    // then stop closes the port.
    request.url = gone.base() + "/x";
    gone.stop();
    // Far longer than a refused connection takes, so a failure that is not a time-out must come
    // from the connection itself.
    request.timeoutMs = 60000;
    response = transport.send (request);
    EXPECT_FALSE (response.timedOut);
    EXPECT_EQ (wire::errorFrom ({}, response).type, ProviderError::noConnection);
}

TEST_F (Served, TheKeyNeverReachesALogOrAnErrorText)
{
    struct Capture : juce::Logger
    {
        // Log lines may come from more than one thread, so the list is guarded while it grows.
        void logMessage (const juce::String& m) override { const juce::ScopedLock sl (lock); lines.add (m); }
        juce::CriticalSection lock;
        juce::StringArray lines;
    } capture;
    juce::Logger::setCurrentLogger (&capture);
    const juce::String key = "sk-live-abcdefghijklmnop";
    // Every refusal repeats the key, as some services do. The first chat ends at the 401. The
    // second gets the 400, moves its tools into the text and takes the 200, which leaves its
    // fallback reason to examine.
    server.script ("/v1/chat/completions", { error (401, "Incorrect API key provided: " + key + "."),
                                             error (400, "tools not supported for key " + key), reply (200, okReply) });
    server.answer ("/v1/models", error (401, "bad key " + key));
    auto client = clientFor (openai(), "m-1", key);
    const auto refused = client->chat (hello());
    const auto fallback = client->chat (hello());
    ProviderError listError;
    client->fetchModels (listError);
    // JUCE does not own the logger it is given. It has to be taken out before capture goes out of
    // scope, or later log calls would use a dead object.
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_EQ (refused.error.type, ProviderError::keyRefused);
    // The three escaped bytes are the UTF-8 form of an ellipsis. Of the key only the last four
    // characters remain, so a user can still tell which one was refused.
    EXPECT_EQ (refused.error.message, juce::String::fromUTF8 ("Incorrect API key provided: \xe2\x80\xa6mnop."));
    for (const auto& text : { refused.error.message, fallback.fallbackReason, fallback.error.message, listError.message,
                              capture.lines.joinIntoString ("\n") })
        EXPECT_FALSE (text.contains (key)) << text;
    // Shows that the reason was really filled in; an empty text would also have passed the check
    // for the key.
    EXPECT_TRUE (fallback.fallbackReason.startsWith ("HTTP 400: tools not supported for key "));
}
