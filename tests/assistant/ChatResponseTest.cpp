// Answers and errors of the AI services, in both styles and both tool modes.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "assistant/ChatWire.h"
#include "core/compat/JsonText.h"

#include <atomic>

using namespace assistant;
using Type = ProviderError::Type;

namespace
{
// Only the status and body are set. The flags for cancelled, timed out and too large keep their
// defaults, and the tests set them where they matter.
HttpResponse answer (int status, const juce::String& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// The status is 200 throughout, so an error in the result comes from reading the body. With inText
// set, the answer's text may hold the reply object with its calls.
ChatResult openai (const juce::String& body, bool inText = false)
{
    return wire::parseChatResponse (assisttest::shipped ("openai"), answer (200, body), inText);
}

ChatResult anthropic (const juce::String& body, bool inText = false)
{
    return wire::parseChatResponse (assisttest::shipped ("anthropic"), answer (200, body), inText);
}
}

TEST (ChatResponse, ErrorsByStatusAndBody)
{
    const auto p = assisttest::shipped ("openai");
    // The message is the text expected from the error, empty where the body offers none.
    struct Case { int status; const char* body; Type type; const char* message; };
    // The status picks the type first; for 400, 404 and 422 a message about tools or functions
    // turns it into toolsUnsupported. With status 200 an error object counts only if no answer
    // stands beside it: code 429 alone is limitReached, but with "choices" present it is no error.
    // A code may be a number or text such as "401"; 99999999999999 does not fit in 32 bits and
    // falls back to badAnswer.
    const Case cases[] = {
        { 401, R"({"error": {"message": "Incorrect API key", "type": "auth"}})", Type::keyRefused, "Incorrect API key" },
        { 402, "", Type::limitReached, "" },
        { 429, R"({"error": "slow down"})", Type::limitReached, "slow down" },
        { 403, R"({"error": {"message": "", "type": "permission_denied"}})", Type::forbidden, "permission_denied" },
        { 408, "{}", Type::timeout, "" },
        { 504, "<html>gateway</html>", Type::timeout, "" },
        { 500, R"({"message": "oops"})", Type::serverError, "oops" },
        { 503, R"([{"error": {"message": "overloaded"}}])", Type::serverError, "overloaded" },
        { 599, "", Type::serverError, "" },
        { 400, R"({"error": {"message": "Tools are not supported for this model"}})", Type::toolsUnsupported, "Tools are not supported for this model" },
        { 400, R"({"error": {"message": "Unknown field reasoning_effort"}})", Type::badRequest, "Unknown field reasoning_effort" },
        { 422, R"({"error": {"message": "bad schema"}})", Type::badRequest, "bad schema" },
        { 422, R"({"error": {"message": "functions are not supported"}})", Type::toolsUnsupported, "functions are not supported" },
        { 404, R"({"error": {"message": "This model does not support TOOL use"}})", Type::toolsUnsupported, "This model does not support TOOL use" },
        { 404, R"({"error": {"message": "The model gpt-x does not exist"}})", Type::notFound, "The model gpt-x does not exist" },
        { 404, R"({"error": {"message": "no function_call here"}})", Type::toolsUnsupported, "no function_call here" },
        { 301, "", Type::badRequest, "" },
        { 418, R"({"error": {"message": ["a"]}})", Type::badRequest, "" },
        { 101, "", Type::badRequest, "" },
        { 200, R"({"error": {"code": 429, "message": "quota"}})", Type::limitReached, "quota" },
        { 200, R"({"error": {"code": "401", "message": "key"}})", Type::keyRefused, "key" },
        { 200, R"({"error": {"message": "odd"}})", Type::badAnswer, "odd" },
        { 200, R"({"error": {"code": 99999999999999}})", Type::badAnswer, "" },
        { 200, R"({"error": {"code": 429}, "choices": []})", Type::none, "" },
        { 200, R"({"error": null, "content": []})", Type::none, "" },
        { 200, R"([{"error": {"code": 429}}])", Type::none, "" },
        { 201, "not json", Type::none, "" },
    };
    for (const auto& c : cases)
    {
        // The rows all use the OpenAI service, including the one whose body has "content" instead
        // of "choices".
        const auto e = wire::errorFrom (p, answer (c.status, c.body));
        EXPECT_EQ (e.type, c.type) << c.status << " " << c.body;
        EXPECT_EQ (e.message, c.message) << c.status << " " << c.body;
        // This is the status of the transport, not the code in the body: the row with code 429
        // inside a 200 answer still reports 200.
        EXPECT_EQ (e.httpStatus, c.status);
    }

    // Without an answer: cancelled whatever came, else the clock decides.
    auto none = answer (0, "");
    // Status 0 stands for no answer at all; the timedOut flag then separates a timeout from a
    // missing connection.
    EXPECT_EQ (wire::errorFrom (p, none).type, Type::noConnection);
    none.timedOut = true;
    EXPECT_EQ (wire::errorFrom (p, none).type, Type::timeout);
    // The body is a complete, readable answer, which shows that cancelling outranks even a
    // success.
    auto cancelled = answer (200, R"({"choices": [{"message": {"content": "hi"}}]})");
    cancelled.cancelled = true;
    EXPECT_EQ (wire::errorFrom (p, cancelled).type, Type::cancelled);
    auto huge = answer (401, "");
    // Status 401 alone would give keyRefused, so badAnswer proves that the size flag is looked at
    // before the status.
    huge.tooLarge = true;
    EXPECT_EQ (wire::errorFrom (p, huge).type, Type::badAnswer);
}

TEST (ChatResponse, ShapesThatAreNoAnswer)
{
    // Several of these are valid JSON of the wrong shape: an array, a bare string, an empty
    // "choices", and an object where the list belongs. None of them may pass as an empty but
    // successful reply.
    for (const auto& body : { "not json", "[1, 2]", R"({"choices": []})", R"({"choices": {}})", "\"text\"", "" })
    {
        const auto r = openai (body);
        EXPECT_EQ (r.error.type, Type::badAnswer) << body;
        EXPECT_EQ (r.error.httpStatus, 200);
        // A failed reading hands out neither text nor calls, so a caller cannot act on half an
        // answer.
        EXPECT_TRUE (r.text.isEmpty() && r.toolCalls.empty());
    }
    // The text has to come in a list of blocks: "content" as a string, or no "content" at all, is
    // refused.
    for (const auto& body : { R"({"content": "text"})", R"({"stop_reason": "end_turn"})", "[]" })
        EXPECT_EQ (anthropic (body).error.type, Type::badAnswer) << body;
    // The body would read as the answer "hi". The status is checked first, so that text must not
    // reach the caller.
    const auto refused = wire::parseChatResponse (assisttest::shipped ("openai"), answer (401, R"({"choices": [{"message": {"content": "hi"}}]})"), false);
    EXPECT_EQ (refused.error.type, Type::keyRefused);
    EXPECT_TRUE (refused.text.isEmpty());
}

TEST (ChatResponse, OpenAiReplies)
{
    // Content parts: text parts and plain strings, other parts skipped; the text trimmed.
    auto r = openai (R"({"choices": [{"finish_reason": "stop", "message": {"role": "assistant", "content":
        [{"type": "text", "text": "  Hello"}, {"type": "image_url", "text": "no"}, {"text": " there"}, " and more \n"]}}]})");
    EXPECT_EQ (r.error.type, Type::none);
    // The pieces "  Hello", " there" and " and more \n" are joined first and trimmed once at the
    // end, so the inner spaces survive. A part without a "type" counts as text, while the image
    // part is skipped although it has a "text" key.
    EXPECT_EQ (r.text, "Hello there and more");
    EXPECT_EQ (r.stopReason, "stop");
    // "role" and "content" are standard keys, so they are not collected as provider extras.
    EXPECT_TRUE (r.extra.isVoid());

    // Tool calls: ids made up where missing, nameless calls dropped without using a number,
    // arguments as a JSON text parsed, anything else {}; provider keys kept in order.
    r = openai (R"({"choices": [{"finish_reason": "tool_calls", "message": {"role": "assistant", "content": null,
        "reasoning_content": "hidden", "reasoning_details": [{"x": 1}], "refusal": null,
        "tool_calls": [{"id": "", "type": "function", "index": 0, "function": {"name": "set_ui", "arguments": "{\"theme\": \"dark\"}"},
                        "thought_signature": "s1"},
                       {"id": "x", "function": {"name": "", "arguments": "{}"}},
                       {"function": {"name": "open_page", "arguments": "not json"}},
                       {"id": "keep", "function": {"name": "ping", "arguments": {"ok": true}}}]}}]})");
    // Four entries came in and the nameless one was dropped. The check stops the test on failure
    // because the lines below index the list.
    ASSERT_EQ (r.toolCalls.size(), 3u);
    EXPECT_TRUE (r.toolCalls[0].id.startsWith ("call_0_"));
    // The prefix "call_0_" takes 7 characters, so 8 more follow it.
    EXPECT_EQ (r.toolCalls[0].id.length(), 15);
    EXPECT_EQ (juce::JSON::toString (r.toolCalls[0].arguments, true), "{\"theme\": \"dark\"}");
    // The standard keys "id", "type", "index" and "function" stay out of extra; what remains has
    // to be sent back with the call.
    EXPECT_EQ (juce::JSON::toString (r.toolCalls[0].extra, true), "{\"thought_signature\": \"s1\"}");
    // The number is 1, not 2: the dropped entry before it did not use one up.
    EXPECT_TRUE (r.toolCalls[1].id.startsWith ("call_1_"));
    // Unreadable arguments become an empty object instead of costing the call.
    EXPECT_EQ (juce::JSON::toString (r.toolCalls[1].arguments, true), "{}");
    EXPECT_TRUE (r.toolCalls[1].extra.isVoid());
    // A given id is kept as it is. The arguments of this call came as an object rather than as
    // text, which is accepted as well.
    EXPECT_EQ (r.toolCalls[2].id, "keep");
    // Of the other message keys, the "reasoning_details" list is kept, while the plain string
    // "reasoning_content" and the null "refusal" are not.
    EXPECT_EQ (juce::JSON::toString (r.extra, true), "{\"reasoning_details\": [{\"x\": 1}]}");
    EXPECT_EQ (r.text, "");

    // The old single function call, only when there is no tool_calls array.
    r = openai (R"({"choices": [{"message": {"function_call": {"name": "ping", "arguments": "{\"ok\": false}"}}}]})");
    ASSERT_EQ (r.toolCalls.size(), 1u);
    EXPECT_TRUE (r.toolCalls[0].id.startsWith ("call_0_"));
    // An empty "tool_calls" list still counts as present, so the old form beside it is ignored and
    // no call results.
    r = openai (R"({"choices": [{"message": {"tool_calls": [], "function_call": {"name": "ping"}}}]})");
    EXPECT_TRUE (r.toolCalls.empty());
}

TEST (ChatResponse, AnthropicReplies)
{
    const auto r = anthropic (R"({"content": [{"type": "text", "text": " Part one"}, {"type": "thinking", "text": "x"},
        {"type": "text", "text": ", two "}, {"type": "tool_use", "id": "", "name": "ping", "input": {"ok": true}},
        {"type": "tool_use", "id": "t2", "name": "", "input": {}}, {"type": "tool_use", "id": "t3", "name": "open_page", "input": "[1]"}],
        "stop_reason": "tool_use", "usage": {"input_tokens": 5}})");
    EXPECT_EQ (r.error.type, Type::none);
    // The thinking block adds nothing although it has a "text" key. " Part one" and ", two " are
    // joined and then trimmed.
    EXPECT_EQ (r.text, "Part one, two");
    EXPECT_EQ (r.stopReason, "tool_use");
    // The call t2 has an empty name and is dropped, so t3 moves up to index 1.
    ASSERT_EQ (r.toolCalls.size(), 2u);
    EXPECT_TRUE (r.toolCalls[0].id.startsWith ("call_0_"));
    EXPECT_EQ (r.toolCalls[1].id, "t3");
    // An input given as text is parsed too. Readable JSON is kept here even when it is an array;
    // the request side is where anything but an object becomes {}.
    EXPECT_EQ (juce::JSON::toString (r.toolCalls[1].arguments, true), "[1]");
}

TEST (ChatResponse, ToolsInTheSystemText)
{
    // The object inside prose and a code fence: its reply and calls, numbered from 0.
    const auto wrapped = juce::String ("Sure!\n```json\n{\"reply\": \"  Done \", \"calls\": [{\"name\": \"set_ui\", \"arguments\": {\"theme\": \"dark\"}}, "
                                       "{\"name\": \"\"}, {\"name\": \"open_page\", \"arguments\": \"{\\\"page\\\": \\\"eq\\\"}\"}]}\n```\nBye");
    // The wrapped answer is turned into a JSON string, because the service delivers it as the
    // message's text. The quotes inside are escaped there and restored by the reading.
    const auto body = "{\"choices\": [{\"message\": {\"content\": " + juce::JSON::toString (wrapped) + "}}]}";
    auto r = openai (body, true);
    EXPECT_TRUE (r.toolsInSystemText);
    // The reply is trimmed, and the prose and the code fence around the object are left out of the
    // text.
    EXPECT_EQ (r.text, "Done");
    ASSERT_EQ (r.toolCalls.size(), 2u);
    EXPECT_TRUE (r.toolCalls[0].id.startsWith ("call_0_"));
    EXPECT_TRUE (r.toolCalls[1].id.startsWith ("call_1_"));
    // Arguments written as JSON text inside the reply object are parsed, just like native ones.
    EXPECT_EQ (juce::JSON::toString (r.toolCalls[1].arguments, true), "{\"page\": \"eq\"}");
    // The same answer outside the mode is prose.
    EXPECT_EQ (openai (body, false).text, wrapped.trim());

    juce::String reply;
    // The list starts with one entry, and the same two outputs are reused for every case, so the
    // checks below also show that old contents are cleared whether or not an object is found.
    std::vector<ToolCall> calls { assisttest::call ("x", {}) };
    struct Case { const char* text; bool found; const char* reply; };
    // Either key alone makes a reply object: "calls" without a reply gives an empty text, and a
    // "reply" without calls is found even inside an array. An object with neither key, or a
    // closing brace ahead of the opening one, is plain prose.
    for (const auto& c : { Case { "{\"calls\": []}", true, "" }, Case { "  just prose  ", false, "just prose" },
                           Case { "} then {", false, "} then {" }, Case { "{\"other\": 1}", false, "{\"other\": 1}" },
                           Case { "{not json}", false, "{not json}" }, Case { "", false, "" },
                           Case { "[{\"reply\": \"x\"}]", true, "x" } })
    {
        EXPECT_EQ (wire::parseJsonFallback (c.text, reply, calls), c.found) << c.text;
        // When nothing is found the reply is the whole text, trimmed, so the user still sees what
        // the model said.
        EXPECT_EQ (reply, c.reply) << c.text;
        EXPECT_TRUE (calls.empty());
    }

    // Native calls in that mode stay as they are.
    r = anthropic (R"({"content": [{"type": "text", "text": "{\"reply\": \"no\", \"calls\": [{\"name\": \"open_page\"}]} "},
                                   {"type": "tool_use", "id": "n1", "name": "ping", "input": {}}]})", true);
    // The text also holds a reply object naming open_page. One call in the result shows that it
    // was not read, as that could carry out calls twice over.
    ASSERT_EQ (r.toolCalls.size(), 1u);
    EXPECT_EQ (r.toolCalls[0].id, "n1");
    // The object stays in the text word for word; trimming removes only the space at its end.
    EXPECT_EQ (r.text, "{\"reply\": \"no\", \"calls\": [{\"name\": \"open_page\"}]}");
}

TEST (ChatResponse, EscapedTextIsReadWhole)
{
    // An emoji as an escaped surrogate pair, a lone half, Vietnamese as escapes and as UTF-8.
    const auto whole = openai (juce::String (R"({"choices": [{"message": {"content": "\ud83d\ude00 \ud83d x \u0110\u00e0n )")
                               + juce::String::fromUTF8 ("đàn") + "\"}}]}");
    // The pair d83d de00 becomes the four bytes of one emoji, and the lone half becomes ef bf bd,
    // the replacement character U+FFFD. The text after it must still be there, which shows that a
    // bad escape does not cut the answer short.
    EXPECT_EQ (whole.text, juce::String::fromUTF8 ("\xf0\x9f\x98\x80 \xef\xbf\xbd x \xc4\x90\xc3\xa0n đàn"));
}

TEST (ChatResponse, DeepNestingBehindAQuoteIsRefusedUnread)
{
    // 200 KB of nesting after a string in single quotes that holds a double quote.
    const auto hidden = "'\"', \"x\": " + juce::String::repeatedString ("[", 200000);
    // A depth check that knows double quotes alone would take the one inside the single quotes as
    // the start of a string. From then on it would be off by one quote and count the 200000
    // brackets as text, while a parser that accepts single quotes would descend into them.
    EXPECT_EQ (openai ("{\"choices\": [{\"message\": {\"content\": \"hi\"}}], \"a\": " + hidden).error.type, Type::badAnswer);
    EXPECT_EQ (anthropic ("{\"content\": [{\"type\": \"text\", \"text\": \"hi\"}], \"a\": " + hidden).error.type, Type::badAnswer);
    // The body cannot be read, but the status is enough to name the error.
    EXPECT_EQ (wire::errorFrom (assisttest::shipped ("openai"), answer (500, "{\"error\": " + hidden)).type, Type::serverError);

    // The same inside an answer that reads: as a tool call's arguments, and as the reply
    // object of the mode with the tools in the system text.
    const auto inside = juce::JSON::toString ("{\"a\": " + hidden + "}");
    // Here the nesting is packed into a JSON string, so the outer answer is shallow and reads
    // normally. The danger returns when the arguments text is parsed on its own.
    const auto called = openai ("{\"choices\": [{\"message\": {\"tool_calls\": [{\"id\": \"c\", \"function\": {\"name\": \"set_ui\", \"arguments\": "
                                + inside + "}}]}}]}");
    ASSERT_EQ (called.toolCalls.size(), 1u);
    // The call survives with empty arguments, the same result as for any other arguments text that
    // cannot be read.
    EXPECT_EQ (juce::JSON::toString (called.toolCalls[0].arguments, true), "{}");
    const auto prose = openai ("{\"choices\": [{\"message\": {\"content\": " + inside + "}}]}", true);
    // A reply object that cannot be read is treated as prose, which is not an error; there are
    // simply no calls to carry out.
    EXPECT_EQ (prose.error.type, Type::none);
    EXPECT_TRUE (prose.toolCalls.empty());
}

namespace
{
// An arguments object of `count` different names from n<first> on.
juce::String argumentsOf (int count, int first = 0)
{
    // For example argumentsOf (2, 4) gives {"n4":1,"n5":1}. Ranges that do not overlap therefore
    // share no name.
    juce::String s ("{");
    for (int i = 0; i < count; ++i)
        s << (i > 0 ? "," : "") << "\"n" << (first + i) << "\":1";
    return s + "}";
}

// An answer of the given arguments texts, one tool call each, in either style or as the
// reply object of the mode with the tools in the system text.
enum class Form { openai, anthropic, inText };

// Every form carries the same calls, so one table of cases can be run through all three paths. An
// empty list gives an answer with an empty list of calls.
juce::String answerOfCalls (Form form, const juce::StringArray& arguments)
{
    juce::String calls;
    for (int i = 0; i < arguments.size(); ++i)
    {
        // The arguments become a JSON string in every form, including the Anthropic input, so each
        // of them goes through a second parse of its own.
        const auto args = juce::JSON::toString (arguments[i]);
        // The native forms get the ids c0, c1 and so on. The reply object has no place for an id.
        calls << (i > 0 ? "," : "")
              << (form == Form::openai      ? "{\"id\": \"c" + juce::String (i) + "\", \"function\": {\"name\": \"set_ui\", \"arguments\": " + args + "}}"
                  : form == Form::anthropic ? "{\"type\": \"tool_use\", \"id\": \"c" + juce::String (i) + "\", \"name\": \"set_ui\", \"input\": " + args + "}"
                                            : "{\"name\": \"set_ui\", \"arguments\": " + args + "}");
    }
    if (form == Form::openai)
        return "{\"choices\": [{\"message\": {\"tool_calls\": [" + calls + "]}}]}";
    if (form == Form::anthropic)
        return "{\"content\": [" + calls + "]}";
    // In this form the arguments are escaped twice: once inside the reply object and again when
    // that object becomes the message's text.
    const auto object = "{\"reply\": \"ok\", \"calls\": [" + calls + "]}";
    return "{\"choices\": [{\"message\": {\"content\": " + juce::JSON::toString (object) + "}}]}";
}

juce::StringArray repeated (const juce::String& text, int times)
{
    juce::StringArray all;
    for (int i = 0; i < times; ++i)
        all.add (text);
    return all;
}
}

// One answer and the argument texts of its calls are read in one budget of names; an
// answer of more calls than a model makes, or with one call's arguments longer than any
// of the tools takes, is refused whole rather than partly carried out.
TEST (ChatResponse, OneAnswerIsReadWithinOneBudgetAndItsBoundsOnCalls)
{
    const auto small = argumentsOf (2);
    // The fixed part, {"k": " and "}, is 7 + 2 = 9 bytes, so filling with the maximum minus 9
    // lands exactly on the limit.
    const auto longest = "{\"k\": \"" + juce::String::repeatedString ("x", wire::maxArgumentsBytes - 9) + "\"}";
    // Three tenths each means that three texts use nine tenths of the budget and the fourth brings
    // it to twelve tenths. No single text is over the limit, so a refusal can only come from
    // counting them together.
    const int wide = jsontext::maxNames * 3 / 10;   // four such texts pass the budget of one answer
    juce::StringArray different, same = repeated (argumentsOf (wide), 4);
    // Text i starts at name i * wide, right after the last name of the one before, so no name
    // occurs twice.
    for (int i = 0; i < 4; ++i)
        different.add (argumentsOf (wide, i * wide));

    struct Case { const char* what; juce::StringArray arguments; Type type; };
    // The limits are tested on both sides: the exact maximum passes and one more is refused. The
    // pair of rows on names has equally many entries in both, so repeated names must count once
    // for the first of them to pass.
    const Case cases[] = {
        { "as many calls as allowed", repeated (small, wire::maxToolCalls), Type::none },
        { "one call more", repeated (small, wire::maxToolCalls + 1), Type::badAnswer },
        { "arguments as long as allowed", { longest }, Type::none },
        { "arguments a byte longer", { longest.replace ("\"}", "x\"}") }, Type::badAnswer },
        { "the same names in every call", same, Type::none },
        { "different names in every call, too many together", different, Type::badAnswer },
    };
    // If the 9 above were wrong, the two length cases would no longer sit on either side of the
    // limit, so the test stops here in that event.
    ASSERT_EQ (longest.getNumBytesAsUTF8(), (size_t) wire::maxArgumentsBytes);
    // Three forms times six cases: the bounds have to hold however the calls arrive.
    for (const auto form : { Form::openai, Form::anthropic, Form::inText })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " in form " + juce::String ((int) form));
            const auto body = answerOfCalls (form, c.arguments);
            // The inText form is an OpenAI answer read with the flag set; it has no Anthropic
            // counterpart here.
            const auto r = form == Form::anthropic ? anthropic (body, false) : openai (body, form == Form::inText);
            EXPECT_EQ (r.error.type, c.type);
            // A refused answer has no calls at all, not the ones that came before the limit was
            // reached.
            EXPECT_EQ (r.toolCalls.size(), c.type == Type::none ? (size_t) c.arguments.size() : 0u);
            if (c.type != Type::none)
            {
                // This matters most for the inText form, whose reply "ok" must not be shown when
                // its calls were refused. Accepted answers are left out, since their text differs
                // between the forms.
                EXPECT_TRUE (r.text.isEmpty());
            }
        }

    // A Stop raised by the time the answer is read ends the reading as stopped.
    std::atomic<bool> stop { true };
    // The calls with the same names are accepted in the table above, so the cancelled result here
    // can only come from the flag.
    const auto stopped = wire::parseChatResponse (assisttest::shipped ("openai"), answer (200, answerOfCalls (Form::openai, same)), false, &stop);
    EXPECT_EQ (stopped.error.type, Type::cancelled);
    EXPECT_TRUE (stopped.toolCalls.empty());
}
