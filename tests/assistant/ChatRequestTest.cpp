// The chat requests, byte for byte, in both styles and both tool modes.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"

using namespace assistant;
using assisttest::message;

namespace
{
const char* const vietnamese = "Xin chào, giọng hơi rè";   // raw UTF-8 in the source
const char* const thanks = "Cảm ơn 😀\t\x01";            // an emoji, a tab and U+0001

// The const char* constructor of juce::String is meant for ASCII, so text with other characters
// has to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A conversation of every role: the system text, a user turn, the model's tool call and
// its result, and the user again.
ChatRequest conversation()
{
    ChatRequest r;
    r.messages.push_back (message (Message::system, utf8 ("Bạn là trợ lý.")));
    r.messages.push_back (message (Message::user, utf8 (vietnamese)));
    // The text is empty on purpose. A turn with calls alone becomes "content": null in the OpenAI
    // style and a message without a text block in the Anthropic style.
    auto turn = message (Message::assistant, "");
    turn.toolCalls.push_back (assisttest::call ("ping", assisttest::json (R"({"ok": true})"), "t1"));
    r.messages.push_back (turn);
    // The result is plain text that happens to be JSON. It travels as a string, so its quotes
    // appear escaped in the expected bodies.
    auto result = message (Message::tool, R"({"ok": true, "status": "done"})");
    // This id has to equal the id of the call above, since it is what ties the result to its call
    // on the wire.
    result.toolCallId = "t1";
    // The native formats send the id alone; the name shows up when tools are described in the
    // system text, as "[Tool result: ping #t1]".
    result.toolName = "ping";
    r.messages.push_back (result);
    r.messages.push_back (message (Message::user, utf8 (thanks)));
    r.tools.push_back (assisttest::pingTool());
    return r;
}

// The model name is fixed to "m", so tests of the body can spell out short expected texts. The key
// affects the headers and not the body, hence the default.
juce::String bodyOf (const Provider& p, const ChatRequest& r, const juce::String& key = "k-1")
{
    return wire::buildChatRequest (p, "m", key, r).body;
}

// Joining the headers in their stored order lets one string comparison check names, values and
// order together.
juce::String headersOf (const HttpRequest& h)
{
    juce::StringArray lines;
    for (int i = 0; i < h.headers.size(); ++i)
        lines.add (h.headers.getAllKeys()[i] + ": " + h.headers.getAllValues()[i]);
    return lines.joinIntoString ("\n");
}

// The spacing matters because bodies are compared as whole strings. The same text is expected
// under "parameters" in the OpenAI style and under "input_schema" in the Anthropic style.
const char* const schema = R"({"type": "object", "properties": {"ok": {"type": "boolean"}}, "required": ["ok"]})";
// In this raw string \n and \" are each two characters, a backslash and a letter or quote. The
// text is already escaped the way it appears inside a JSON string, so it can be pasted into an
// expected body as it is.
const char* const instructions =
    R"(TOOLS (no native tool calling on this connection). To use a tool, answer with exactly one JSON object and nothing else, in this shape:\n{\"reply\": \"what you say to the user\", \"calls\": [{\"name\": \"<tool name>\", \"arguments\": { ... }}]}\nUse \"calls\": [] when no tool is needed. Tool results come back as a user message starting with \"[Tool result:\". Available tools (name, description, JSON Schema of arguments):\n)";
// One such line is expected for each tool, escaped like the instructions above, with the schema
// written out inside the text.
const char* const toolLine = R"(- ping: Answer ok\n  arguments schema: {\"type\": \"object\", \"properties\": {\"ok\": {\"type\": \"boolean\"}}, \"required\": [\"ok\"]}\n)";
}

// The whole body is compared as one string, so a change in key order or spacing fails here even if
// the JSON means the same.
TEST (ChatRequest, OpenAiStyleByteForByte)
{
    const auto gemini = assisttest::shipped ("gemini");
    const auto http = wire::buildChatRequest (gemini, "gemini-3.8-flash", "k-1", conversation());
    EXPECT_EQ (http.url, "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions");
    EXPECT_EQ (http.method, "POST");
    EXPECT_EQ (http.timeoutMs, 60000);
    // The key travels as a Bearer token after the content type.
    EXPECT_EQ (headersOf (http), "Content-Type: application/json\nAuthorization: Bearer k-1");
    // The service's extra "reasoning_effort" leads the object. A call's arguments are a string
    // holding JSON, so their quotes are escaped, whereas the tool's schema is a real nested
    // object.
    const auto expected = utf8 (R"({"reasoning_effort": "low", "model": "gemini-3.8-flash", "messages": [)"
        R"({"role": "system", "content": "Bạn là trợ lý."}, )"
        R"({"role": "user", "content": "Xin chào, giọng hơi rè"}, )"
        R"({"role": "assistant", "content": null, "tool_calls": [{"id": "t1", "type": "function", "function": {"name": "ping", "arguments": "{\"ok\": true}"}}]}, )"
        R"({"role": "tool", "tool_call_id": "t1", "content": "{\"ok\": true, \"status\": \"done\"}"}, )"
        R"({"role": "user", "content": "Cảm ơn 😀\t\u0001"}], )"
        R"("tools": [{"type": "function", "function": {"name": "ping", "description": "Answer ok", "parameters": )") + schema + "}}], "
        R"("tool_choice": "auto", "stream": false})";
    EXPECT_EQ (http.body, expected);
}

// The same conversation as in the OpenAI test, so the differences between the two expected bodies
// are exactly the differences between the styles.
TEST (ChatRequest, AnthropicStyleByteForByte)
{
    const auto claude = assisttest::shipped ("anthropic");
    const auto http = wire::buildChatRequest (claude, "claude-haiku-5-5", "k-1", conversation());
    EXPECT_EQ (http.url, "https://api.anthropic.com/v1/messages");
    EXPECT_EQ (headersOf (http), "Content-Type: application/json\nx-api-key: k-1\nanthropic-version: 2023-06-01");
    // The system text moves out of the messages into its own key, and the call's input is a nested
    // object instead of a string. The tool result and the user text after it share one user
    // message, so five messages become three plus "system".
    const auto expected = utf8 (R"({"model": "claude-haiku-5-5", "max_tokens": 1024, "system": "Bạn là trợ lý.", "messages": [)"
        R"({"role": "user", "content": [{"type": "text", "text": "Xin chào, giọng hơi rè"}]}, )"
        R"({"role": "assistant", "content": [{"type": "tool_use", "id": "t1", "name": "ping", "input": {"ok": true}}]}, )"
        R"({"role": "user", "content": [{"type": "tool_result", "tool_use_id": "t1", "content": "{\"ok\": true, \"status\": \"done\"}"}, )"
        R"({"type": "text", "text": "Cảm ơn 😀\t\u0001"}]}], )"
        R"("tools": [{"name": "ping", "description": "Answer ok", "input_schema": )") + schema + "}]}";
    EXPECT_EQ (http.body, expected);
}

TEST (ChatRequest, ToolsInTheSystemTextByteForByte)
{
    auto request = conversation();
    // The tools stay in the request; the flag changes how they are sent. The bodies below have no
    // "tools" key and no native call or result blocks.
    request.toolsInSystemText = true;
    // The doubled backslashes give the escaped form of one blank line between the system text and
    // the instructions.
    const auto system = utf8 ("Bạn là trợ lý.") + "\\n\\n" + instructions + toolLine;
    // The earlier native call is retold in the reply shape the instructions ask for. The call's id
    // is not part of that shape.
    const juce::String fallback = R"({\"reply\": \"\", \"calls\": [{\"name\": \"ping\", \"arguments\": {\"ok\": true}}]})";
    // Without a native result block, the name and id in the first line are what tells the model
    // which call this answers.
    const juce::String result = R"([Tool result: ping #t1]\n{\"ok\": true, \"status\": \"done\"})";

    // In the OpenAI style the tool result and the next user text stay two separate user messages.
    EXPECT_EQ (bodyOf (assisttest::shipped ("openai"), request),
               R"({"model": "m", "messages": [{"role": "system", "content": ")" + system + "\"}, "
               + utf8 (R"({"role": "user", "content": "Xin chào, giọng hơi rè"}, )")
               + R"({"role": "assistant", "content": ")" + fallback + "\"}, "
               + R"({"role": "user", "content": ")" + result + "\"}, "
               + utf8 (R"({"role": "user", "content": "Cảm ơn 😀\t\u0001"}], "stream": false})"));

    // In the Anthropic style the retold result and the user text are merged as two text blocks of
    // one user message, just as native results are.
    EXPECT_EQ (bodyOf (assisttest::shipped ("anthropic"), request),
               R"({"model": "m", "max_tokens": 1024, "system": ")" + system + "\", \"messages\": ["
               + utf8 (R"({"role": "user", "content": [{"type": "text", "text": "Xin chào, giọng hơi rè"}]}, )")
               + R"({"role": "assistant", "content": [{"type": "text", "text": ")" + fallback + "\"}]}, "
               + R"({"role": "user", "content": [{"type": "text", "text": ")" + result + "\"}, "
               + utf8 (R"({"type": "text", "text": "Cảm ơn 😀\t\u0001"}]}]})"));

    // Without tools, the system text is the system messages alone.
    request.tools.clear();
    // The flag is still set here. The searched piece includes the closing quote and brace, so it
    // would not match if any instructions followed the system text.
    EXPECT_TRUE (bodyOf (assisttest::shipped ("openai"), request).contains (utf8 (R"({"role": "system", "content": "Bạn là trợ lý."})")));
}

TEST (ChatRequest, EnvelopeRules)
{
    // These are changeable copies, because the steps below edit their headers. The order of the
    // steps matters: later checks see the earlier edits.
    auto openai = assisttest::shipped ("openai");
    auto claude = assisttest::shipped ("anthropic");
    ChatRequest hello;
    hello.messages.push_back (message (Message::user, "hi"));

    // No key: no credentials, but the Anthropic version always.
    EXPECT_EQ (headersOf (wire::buildChatRequest (openai, "m", "", hello)), "Content-Type: application/json");
    EXPECT_EQ (headersOf (wire::buildChatRequest (claude, "m", "", hello)), "Content-Type: application/json\nanthropic-version: 2023-06-01");

    // A service's own headers come after Content-Type and can replace it; the key replaces
    // its "Authorization" only when there is a key.
    openai.headers.set ("content-type", "text/plain");
    openai.headers.set ("Authorization", "Token mine");
    // The lower-case name replaced the value and kept the first spelling and place, so names are
    // matched without regard to case. With an empty key the service's own "Authorization"
    // survives.
    EXPECT_EQ (headersOf (wire::buildChatRequest (openai, "m", "", hello)), "Content-Type: text/plain\nAuthorization: Token mine");
    // With a key the value of "Authorization" is replaced in its place, so there is one such
    // header and not two.
    EXPECT_EQ (headersOf (wire::buildChatRequest (openai, "m", "k", hello)), "Content-Type: text/plain\nAuthorization: Bearer k");

    // The extra body comes first, "model" keeps a place it takes from it; left out on request.
    auto gemini = assisttest::shipped ("gemini");
    EXPECT_TRUE (bodyOf (gemini, hello).startsWith (R"({"reasoning_effort": "low", "model": "m", "messages": )"));
    // A copy is changed so that hello still asks for the extra body in the check after next.
    auto without = hello;
    without.includeExtraBody = false;
    EXPECT_TRUE (bodyOf (gemini, without).startsWith (R"({"model": "m", "messages": )"));
    // The extra body names a model of its own to provoke a clash. The requested model wins the
    // value, while the key keeps first place ahead of "top_k".
    gemini.extraBody = assisttest::json (R"({"model": "other", "top_k": 3})");
    EXPECT_TRUE (bodyOf (gemini, hello).startsWith (R"({"model": "m", "top_k": 3, "messages": )"));

    // No system text: no "system" key, and the OpenAI messages begin with the user.
    EXPECT_EQ (bodyOf (claude, hello), R"({"model": "m", "max_tokens": 1024, "messages": [{"role": "user", "content": [{"type": "text", "text": "hi"}]}]})");
    EXPECT_EQ (bodyOf (openai, hello), R"({"model": "m", "messages": [{"role": "user", "content": "hi"}], "stream": false})");

    // Two system messages, one empty one: one blank line between the two texts.
    auto twoSystems = hello;
    // The empty message sits between the two others. If it were joined like them, it would leave
    // two blank lines between "A" and "B".
    twoSystems.messages.insert (twoSystems.messages.begin(), { message (Message::system, "A"), message (Message::system, ""),
                                                               message (Message::system, "B") });
    EXPECT_TRUE (bodyOf (claude, twoSystems).contains (R"("system": "A\n\nB", )"));
}

TEST (ChatRequest, TurnShapes)
{
    const auto openai = assisttest::shipped ("openai");
    const auto claude = assisttest::shipped ("anthropic");
    // Every result carries the same text "r", so the ids alone tell the blocks apart in the
    // expected bodies.
    auto toolResult = [] (const char* id)
    {
        auto m = message (Message::tool, "r");
        m.toolCallId = id;
        m.toolName = "ping";
        return m;
    };
    // This cuts off everything up to the list but keeps what follows it. That is why the expected
    // texts end in "}" for Anthropic and in "stream": false for OpenAI.
    auto messagesOf = [] (const juce::String& body) { return body.fromFirstOccurrenceOf ("\"messages\": ", false, false); };

    // Anthropic: user texts and results in a row share one user message; a result after an
    // assistant turn opens a new one; an empty assistant turn is one space.
    ChatRequest r;
    // Trace: "u", a and b fall into one user message; the assistant turn closes it; c then opens a
    // second one. The roles therefore alternate user, assistant, user.
    r.messages = { message (Message::user, "u"), toolResult ("a"), toolResult ("b"), message (Message::assistant, ""), toolResult ("c") };
    EXPECT_EQ (messagesOf (bodyOf (claude, r)),
               R"([{"role": "user", "content": [{"type": "text", "text": "u"}, {"type": "tool_result", "tool_use_id": "a", "content": "r"}, )"
               R"({"type": "tool_result", "tool_use_id": "b", "content": "r"}]}, {"role": "assistant", "content": [{"type": "text", "text": " "}]}, )"
               R"({"role": "user", "content": [{"type": "tool_result", "tool_use_id": "c", "content": "r"}]}]})");

    // Anthropic assistant text and calls; arguments that are no object become {}.
    auto turn = message (Message::assistant, "Let me");
    // The arguments are a bare string here. The wire formats want an object, so it is replaced by
    // an empty one and the call itself is kept.
    turn.toolCalls.push_back (assisttest::call ("ping", juce::var ("not an object"), "t9"));
    r.messages = { turn };
    EXPECT_EQ (messagesOf (bodyOf (claude, r)),
               R"([{"role": "assistant", "content": [{"type": "text", "text": "Let me"}, {"type": "tool_use", "id": "t9", "name": "ping", "input": {}}]}]})");

    // OpenAI: provider-specific keys of the turn and of the call go before "role" and "id";
    // "arguments" is the JSON text of the object, "{}" for anything else.
    turn.text = "";
    // Extra keys have to go back with the turn they came from; the response tests show the same
    // kind of keys being collected into extra.
    turn.extra = assisttest::json (R"({"reasoning_details": [1]})");
    turn.toolCalls[0].extra = assisttest::json (R"({"thought_signature": "sig"})");
    // The quotes inside the value check escaping on two levels: a "b" is escaped once in the
    // arguments' own JSON text and again when that text becomes a string in the body.
    turn.toolCalls.push_back (assisttest::call ("ping", assisttest::json (R"({"text": "a \"b\""})"), "t10"));
    r.messages = { turn };
    // The first call still has the string arguments from above and is written as "{}". With the
    // text now empty, "content" is null, not the single space the Anthropic style uses.
    EXPECT_EQ (messagesOf (bodyOf (openai, r)),
               R"([{"reasoning_details": [1], "role": "assistant", "content": null, "tool_calls": [)"
               R"({"thought_signature": "sig", "id": "t9", "type": "function", "function": {"name": "ping", "arguments": "{}"}}, )"
               R"({"id": "t10", "type": "function", "function": {"name": "ping", "arguments": "{\"text\": \"a \\\"b\\\"\"}"}}]}], "stream": false})");

    // "max_tokens" only for Anthropic, "stream" only for OpenAI.
    EXPECT_FALSE (bodyOf (openai, r).contains ("max_tokens"));
    EXPECT_FALSE (bodyOf (claude, r).contains ("stream"));
}
