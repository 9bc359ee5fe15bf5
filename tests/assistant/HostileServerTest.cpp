// Answers that are broken, slow, huge, too wide to parse or redirected: each ends with its
// error within the time-out and a little slack, never in a hang or a crash.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "assistant/ChatWire.h"
#include "assistant/ProviderClient.h"
#include "support/TestHome.h"
#include "support/Unblocked.h"
#include <thread>

using namespace assistant;
using Answer = zorvatest::LocalHttpServer::Answer;
using zorvatest::LocalHttpServer;

namespace
{
const juce::String okReply = R"({"choices": [{"message": {"content": "Xong, )" + juce::String::repeatedString ("x", 3000) + "\"}}]})";

Answer reply (int status, const juce::String& body) { return LocalHttpServer::text (status, body); }
}

TEST (HostileServer, BrokenAndSlowAnswers)
{
    LocalHttpServer server (true);
    Answer cut = reply (200, okReply), badChunk = reply (200, okReply), shortLength = reply (200, okReply), excess = reply (200, okReply),
           closed, stall, drip = reply (200, okReply), chunked = reply (200, okReply), cut503 = reply (503, R"({"error": "busy, busy"})");
    cut.cutAfter = 100;
    badChunk.badChunk = true;
    shortLength.declaredLength = okReply.length() + 50;
    excess.declaredLength = 40;   // the body read is cut off inside the JSON
    closed.closeBeforeStatus = true;
    stall.silent = true;
    drip.dripMs = 40;
    chunked.chunked = true;
    cut503.cutAfter = 5;

    struct Case { const char* what; Answer answer; ProviderError::Type type; int status; };
    const Case cases[] = {
        { "a whole chunked answer", chunked, ProviderError::none, 200 },
        { "cut body", cut, ProviderError::badAnswer, 200 },
        { "bad chunk", badChunk, ProviderError::badAnswer, 200 },
        { "body shorter than its Content-Length", shortLength, ProviderError::badAnswer, 200 },
        { "Content-Length shorter than the body", excess, ProviderError::badAnswer, 200 },
        { "closed before the status line", closed, ProviderError::noConnection, 0 },
        { "never answers", stall, ProviderError::timeout, 0 },
        { "drips its answer", drip, ProviderError::timeout, 0 },
        { "a cut 503 is still a 503", cut503, ProviderError::serverError, 503 },
    };
    const auto provider = assisttest::shipped ("openai", server.base());
    JuceHttpTransport transport;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.answer ("/v1/chat/completions", c.answer);
        auto request = wire::buildChatRequest (provider, "m", "k", {});
        request.timeoutMs = 2000;
        const auto started = juce::Time::getMillisecondCounter();
        const auto result = wire::parseChatResponse (provider, transport.send (request), false);
        EXPECT_EQ (result.error.type, c.type);
        EXPECT_EQ (result.error.httpStatus, c.status);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) request.timeoutMs + 5000u);
        if (c.type == ProviderError::none)
        {
            EXPECT_TRUE (result.text.startsWith ("Xong, xxx"));
        }
    }
}

TEST (HostileServer, AnswerLargerThanTheCap)
{
    LocalHttpServer server;
    // Over the cap, announced or not: dropped unread, whatever its status.
    Answer announced, endless;
    announced.status = 200;
    announced.body.setSize ((size_t) JuceHttpTransport::maxBodyBytes + 1, true);
    endless.endless = true;
    const auto provider = assisttest::shipped ("openai", server.base());
    JuceHttpTransport transport;
    for (const auto& answer : { announced, endless })
    {
        server.answer ("/v1/chat/completions", answer);
        auto request = wire::buildChatRequest (provider, "m", "k", {});
        request.timeoutMs = 20000;
        const auto response = transport.send (request);
        EXPECT_TRUE (response.tooLarge);
        EXPECT_TRUE (response.body.isEmpty());
        EXPECT_EQ (wire::parseChatResponse (provider, response, false).error.type, ProviderError::badAnswer);
    }
}

TEST (HostileServer, RedirectsStayAtTheServiceWithTheSameRequest)
{
    LocalHttpServer server, elsewhere;
    auto provider = assisttest::shipped ("anthropic", server.base());
    auto hop = [] (const juce::String& to)
    {
        Answer a;
        a.status = 307;
        a.location = to;
        return a;
    };
    server.answer ("/v1/messages", hop ("/v2/messages"));
    server.answer ("/v2/messages", hop (server.base() + "/v3/messages"));
    server.answer ("/v3/messages", hop ("/v4/messages"));
    server.answer ("/v4/messages", reply (200, R"({"content": [{"type": "text", "text": "there"}]})"));
    auto client = std::make_shared<ProviderClient> (provider, "m", "k-123", std::make_shared<JuceHttpTransport>());
    ChatRequest request;
    request.messages.push_back (assisttest::message (Message::user, "hi"));
    auto result = client->chat (request);
    EXPECT_EQ (result.text, "there");
    auto seen = server.recorded();
    ASSERT_EQ (seen.size(), 4u);
    for (const auto& r : seen)
    {
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.bodyText(), seen[0].bodyText());
        EXPECT_EQ (r.header ("x-api-key"), "k-123");
    }

    // A fourth redirect is not followed: the 307 is the answer, a bad request.
    server.answer ("/v4/messages", hop ("/v5/messages"));
    result = client->chat (request);
    EXPECT_EQ (result.error.type, ProviderError::badRequest);
    EXPECT_EQ (result.error.httpStatus, 307);
    EXPECT_EQ (server.requestCount(), 8);

    // To another port, or one that would turn the POST into a GET: not followed, and the
    // other listener hears nothing.
    for (const auto& a : { hop (elsewhere.base() + "/v1/messages"), [&] { auto see = hop ("/v4/messages"); see.status = 303; return see; }() })
    {
        server.answer ("/v1/messages", a);
        result = client->chat (request);
        EXPECT_EQ (result.error.type, ProviderError::badRequest);
    }
    EXPECT_EQ (elsewhere.requestCount(), 0);
    EXPECT_EQ (server.requestCount(), 10);
}

// An answer of 160,000 members (1.8 MB) held JUCE's reader for most of a minute, and Stop
// could not end it. The gate refuses it unparsed; a Stop while such an answer is still
// coming in ends the chat as stopped.
TEST (HostileServer, AnAnswerOfManyMembersIsRefusedAndStopEndsItsReading)
{
    LocalHttpServer server;
    juce::MemoryOutputStream wide;
    wide << R"({"choices": [{"message": {"content": "Xong"}}])";
    for (int i = 0; i < 160000; ++i)
        wide << ",\"k" << i << "\":0";
    wide << "}";
    const auto provider = assisttest::shipped ("openai", server.base());
    auto client = std::make_shared<ProviderClient> (provider, "m-1", "k-secret-123456789", std::make_shared<JuceHttpTransport>());
    client->setRetryDelaysMs ({});
    ChatRequest request;
    request.messages.push_back (assisttest::message (Message::user, "hi"));

    server.answer ("/v1/chat/completions", reply (200, wide.toString()));
    const auto refused = zorvatest::unblocked ("a chat answered with many members", [&] { return client->chat (request); });
    EXPECT_EQ (refused.error.type, ProviderError::badAnswer);
    EXPECT_EQ (refused.text, "");

    // The same answer a byte at a time: Stop comes while it is being read.
    auto dripping = reply (200, wide.toString());
    dripping.dripMs = 20;
    server.answer ("/v1/chat/completions", dripping);
    std::thread stop ([&]
    {
        zorvatest::waitUntil ([&] { return server.requestCount() == 2; }, 60000);
        client->cancel();
    });
    const auto stopped = zorvatest::unblocked ("a chat stopped while its answer is read", [&] { return client->chat (request); });
    stop.join();
    EXPECT_EQ (stopped.error.type, ProviderError::cancelled);
    EXPECT_EQ (server.requestCount(), 2);
}

// 120 tool calls of a few thousand names each (3.6 MB) held the worker for minutes: every
// call's arguments were parsed on their own, each within the gate, and all their names
// went into JUCE's pool. Now more calls than a model makes are refused before any
// arguments are read, fewer calls share one budget of names with the answer, and a Stop
// while such an answer drips in ends the chat as stopped, as for one large answer.
TEST (HostileServer, AnAnswerOfManyToolCallsIsRefusedAndStopEndsItsReading)
{
    const auto answerOf = [] (int calls, int namesEach)
    {
        juce::MemoryOutputStream body;
        body << R"({"choices": [{"message": {"content": null, "tool_calls": [)";
        for (int c = 0; c < calls; ++c)
        {
            juce::String args ("{");
            for (int i = 0; i < namesEach; ++i)
                args << (i > 0 ? "," : "") << "\"c" << c << "n" << i << "\":1";
            body << (c > 0 ? "," : "") << R"({"id": "call)" << c << R"(", "type": "function", "function": {"name": "set_ui", "arguments": )"
                 << juce::JSON::toString (args + "}") << "}}";
        }
        body << "]}}]}";
        return body.toString();
    };
    LocalHttpServer server;
    const auto provider = assisttest::shipped ("openai", server.base());
    auto client = std::make_shared<ProviderClient> (provider, "m-1", "k-secret-123456789", std::make_shared<JuceHttpTransport>());
    client->setRetryDelaysMs ({});
    ChatRequest request;
    request.messages.push_back (assisttest::message (Message::user, "hi"));

    const struct { const char* what; juce::String body; } answers[] = {
        { "more calls than a model makes", answerOf (120, 3000) },
        { "fewer calls, too many names together", answerOf (wire::maxToolCalls / 2, 3000) },
    };
    int requests = 0;
    for (const auto& a : answers)
    {
        SCOPED_TRACE (a.what);
        server.answer ("/v1/chat/completions", reply (200, a.body));
        const auto refused = zorvatest::unblocked ("a chat answered with many tool calls", [&] { return client->chat (request); });
        EXPECT_EQ (refused.error.type, ProviderError::badAnswer);
        EXPECT_TRUE (refused.toolCalls.empty());
        EXPECT_EQ (server.requestCount(), ++requests);
    }

    // The first answer a byte at a time: Stop comes while it is being read.
    auto dripping = reply (200, answers[0].body);
    dripping.dripMs = 20;
    server.answer ("/v1/chat/completions", dripping);
    ++requests;
    std::thread stop ([&]
    {
        zorvatest::waitUntil ([&] { return server.requestCount() == requests; }, 60000);
        client->cancel();
    });
    const auto stopped = zorvatest::unblocked ("a chat of many tool calls stopped while its answer is read", [&] { return client->chat (request); });
    stop.join();
    EXPECT_EQ (stopped.error.type, ProviderError::cancelled);
    EXPECT_TRUE (stopped.toolCalls.empty());
    EXPECT_EQ (server.requestCount(), requests);
}
