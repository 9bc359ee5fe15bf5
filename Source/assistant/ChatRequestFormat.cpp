// The request half of the chat wire formats.
#include "assistant/ChatWire.h"
#include "assistant/JsonValues.h"
#include "core/compat/JsonText.h"

namespace assistant::wire
{
namespace
{
// The shape asked for here is a contract with two functions below: assistantAsFallbackJson replays
// earlier turns with the same "reply" and "calls" keys, and toolResultAsText begins with the
// "[Tool result:" announced here. Change them together, or the history will contradict the
// instructions.
const char* const toolsInstructions =
    "TOOLS (no native tool calling on this connection). To use a tool, answer with exactly one JSON object and nothing "
    "else, in this shape:\n{\"reply\": \"what you say to the user\", \"calls\": [{\"name\": \"<tool name>\", \"arguments\": "
    "{ ... }}]}\nUse \"calls\": [] when no tool is needed. Tool results come back as a user message starting with "
    "\"[Tool result:\". Available tools (name, description, JSON Schema of arguments):\n";

juce::String written (const juce::var& value)
{
    return jsontext::write (value, jsontext::Layout::singleLine);
}

// A schema or arguments value as it may be sent: an object or array, else an empty object.
juce::var objectOrEmpty (const juce::var& value)
{
    return json::isObjectOrArray (value) ? value : json::object();
}

// Gathers the system messages from anywhere in the conversation, in their order, with a blank line
// between them. The tool descriptions come last, and only in text mode with at least one tool. An
// empty result makes both request formats leave the system part out.
juce::String systemText (const ChatRequest& request)
{
    juce::StringArray parts;
    for (const auto& m : request.messages)
        if (m.role == Message::system && m.text.isNotEmpty())
            parts.add (m.text);
    if (request.toolsInSystemText && ! request.tools.empty())
    {
        juce::String block (toolsInstructions);
        for (const auto& tool : request.tools)
            block << "- " << tool.name << ": " << tool.description << "\n  arguments schema: " << written (objectOrEmpty (tool.schema)) << "\n";
        parts.add (block);
    }
    return parts.joinIntoString ("\n\n");
}

// A result of tool "eq" for call "c1" with the text "ok" becomes "[Tool result: eq #c1]", a line
// break and "ok". The name and id stay in the text because a plain user message has no field for
// them.
juce::String toolResultAsText (const Message& m)
{
    return "[Tool result: " + m.toolName + " #" + m.toolCallId + "]\n" + m.text;
}

// Writes a past assistant turn as if the model had answered in the requested JSON shape. That
// shape has no place for call ids, so they are dropped.
juce::String assistantAsFallbackJson (const Message& m)
{
    juce::Array<juce::var> calls;
    for (const auto& call : m.toolCalls)
        calls.add (json::object ({ { "name", call.name }, { "arguments", objectOrEmpty (call.arguments) } }));
    return written (json::object ({ { "reply", m.text }, { "calls", calls } }));
}

juce::var textBlock (const juce::String& text)
{
    return json::object ({ { "type", "text" }, { "text", text } });
}

// Builds the list for the messages format. System messages are skipped because buildChatRequest
// sends their text in the body's own "system" field.
juce::var anthropicMessages (const ChatRequest& request)
{
    juce::Array<juce::var> messages;
    // User texts and tool results that follow one another share one user message.
    auto addUserBlock = [&messages] (const juce::var& block)
    {
        if (! messages.isEmpty())
        {
            auto& last = messages.getReference (messages.size() - 1);
            // A JUCE var shares its array when copied, so adding to the array of the var returned
            // here changes the message already in the list. Two tool results after one assistant
            // turn therefore end up as two blocks of a single user message, which this format
            // expects for the answers to parallel calls.
            if (json::text (last, "role") == "user")
                if (auto* content = last.getProperty ("content", {}).getArray())
                {
                    content->add (block);
                    return;
                }
        }
        messages.add (json::object ({ { "role", "user" }, { "content", juce::Array<juce::var> { block } } }));
    };
    const bool inText = request.toolsInSystemText;
    for (const auto& m : request.messages)
    {
        switch (m.role)
        {
            case Message::system:
                break;
            case Message::user:
                addUserBlock (textBlock (m.text));
                break;
            case Message::tool:
                addUserBlock (inText ? textBlock (toolResultAsText (m))
                                     : json::object ({ { "type", "tool_result" }, { "tool_use_id", m.toolCallId }, { "content", m.text } }));
                break;
            case Message::assistant:
            {
                juce::Array<juce::var> blocks;
                // In text mode a turn without calls stays plain text; only a turn with calls is
                // rewritten as JSON.
                if (inText)
                    blocks.add (textBlock (m.toolCalls.empty() ? m.text : assistantAsFallbackJson (m)));
                else
                {
                    // Empty text adds no block, since the messages format refuses empty text
                    // blocks. A turn made of calls alone is then just its tool_use blocks.
                    if (m.text.isNotEmpty())
                        blocks.add (textBlock (m.text));
                    for (const auto& call : m.toolCalls)
                        blocks.add (json::object ({ { "type", "tool_use" }, { "id", call.id }, { "name", call.name },
                                                    { "input", objectOrEmpty (call.arguments) } }));
                }
                // Reached with no blocks when a native turn had neither text nor calls. The single
                // space keeps the turn in the conversation with content that isn't empty.
                if (blocks.isEmpty())
                    blocks.add (textBlock (" "));
                messages.add (json::object ({ { "role", "assistant" }, { "content", blocks } }));
                break;
            }
        }
    }
    return messages;
}

// Builds the list for chat completions. Here the system text is the first message of the list, and
// messages that follow one another are not merged.
juce::var openaiMessages (const ChatRequest& request, const juce::String& system)
{
    juce::Array<juce::var> messages;
    if (system.isNotEmpty())
        messages.add (json::object ({ { "role", "system" }, { "content", system } }));
    const bool inText = request.toolsInSystemText;
    for (const auto& m : request.messages)
    {
        switch (m.role)
        {
            case Message::system:
                break;
            case Message::user:
                messages.add (json::object ({ { "role", "user" }, { "content", m.text } }));
                break;
            case Message::tool:
                // In text mode the result goes back under the user role, because the assistant
                // turn before it was sent without native calls that a "tool" message could refer
                // to.
                messages.add (inText ? json::object ({ { "role", "user" }, { "content", toolResultAsText (m) } })
                                     : json::object ({ { "role", "tool" }, { "tool_call_id", m.toolCallId }, { "content", m.text } }));
                break;
            case Message::assistant:
            {
                if (inText)
                {
                    messages.add (json::object ({ { "role", "assistant" },
                                                  { "content", m.toolCalls.empty() ? m.text : assistantAsFallbackJson (m) } }));
                    break;
                }
                auto message = json::object();
                // The provider's own keys go in first, so that the role, content and calls set
                // afterwards win over extras of the same name. The call entries below keep the
                // same order for the same reason.
                if (auto* extra = m.extra.getDynamicObject())
                    for (const auto& p : extra->getProperties())
                        json::set (message, p.name, p.value);
                json::set (message, "role", "assistant");
                // Empty text is sent as a void value, not as an empty string, which is the usual
                // form for a turn that holds only tool calls.
                json::set (message, "content", m.text.isEmpty() ? juce::var() : juce::var (m.text));
                if (! m.toolCalls.empty())
                {
                    juce::Array<juce::var> calls;
                    for (const auto& call : m.toolCalls)
                    {
                        auto entry = json::object();
                        if (auto* extra = call.extra.getDynamicObject())
                            for (const auto& p : extra->getProperties())
                                json::set (entry, p.name, p.value);
                        json::set (entry, "id", call.id);
                        json::set (entry, "type", "function");
                        // This format carries the arguments as a string of JSON, not as a nested
                        // object, so they are written out here and escaped again with the whole
                        // body. Arguments that are no object or array become the text of an empty
                        // object.
                        json::set (entry, "function", json::object ({ { "name", call.name },
                                                                      { "arguments", written (objectOrEmpty (call.arguments)) } }));
                        calls.add (entry);
                    }
                    json::set (message, "tool_calls", calls);
                }
                messages.add (message);
                break;
            }
        }
    }
    return messages;
}
}

// Assembles the whole POST without sending it. The headers and the body are both filled from
// general to specific, so a later entry replaces an earlier one with the same name.
HttpRequest buildChatRequest (const Provider& provider, const juce::String& model, const juce::String& apiKey,
                              const ChatRequest& request)
{
    HttpRequest http;
    http.method = "POST";
    http.headers.set ("Content-Type", "application/json");
    // The service's headers may replace the content type, while the key header set further down
    // replaces one of the same name from here.
    for (int i = 0; i < provider.headers.size(); ++i)
        http.headers.set (provider.headers.getAllKeys()[i], provider.headers.getAllValues()[i]);

    auto body = json::object();
    // Extras go in before the fields this function sets, so they can add options but cannot change
    // the model, the messages or the streaming choice.
    if (request.includeExtraBody)
        if (auto* extra = provider.extraBody.getDynamicObject())
            for (const auto& p : extra->getProperties())
                json::set (body, p.name, p.value);
    json::set (body, "model", model);

    const auto system = systemText (request);
    // The tools are offered in one way only: as native definitions here, or as part of the text
    // that systemText has just made.
    const bool nativeTools = ! request.toolsInSystemText && ! request.tools.empty();
    if (provider.api == ApiStyle::anthropic)
    {
        http.url = provider.baseUrl + "/messages";
        // Without a key no key header is sent at all, which suits services that need none. The
        // other format does the same.
        if (apiKey.isNotEmpty())
            http.headers.set ("x-api-key", apiKey);
        http.headers.set ("anthropic-version", "2023-06-01");
        // The messages format requires a token limit. The chat completions branch does not send
        // maxTokens.
        json::set (body, "max_tokens", request.maxTokens);
        if (system.isNotEmpty())
            json::set (body, "system", system);
        json::set (body, "messages", anthropicMessages (request));
        if (nativeTools)
        {
            juce::Array<juce::var> tools;
            for (const auto& t : request.tools)
                tools.add (json::object ({ { "name", t.name }, { "description", t.description }, { "input_schema", objectOrEmpty (t.schema) } }));
            json::set (body, "tools", tools);
        }
    }
    else
    {
        // The path brings its own slash, so the base address must not end in one.
        http.url = provider.baseUrl + "/chat/completions";
        if (apiKey.isNotEmpty())
            http.headers.set ("Authorization", "Bearer " + apiKey);
        json::set (body, "messages", openaiMessages (request, system));
        if (nativeTools)
        {
            juce::Array<juce::var> tools;
            for (const auto& t : request.tools)
                tools.add (json::object ({ { "type", "function" },
                                           { "function", json::object ({ { "name", t.name }, { "description", t.description },
                                                                         { "parameters", objectOrEmpty (t.schema) } }) } }));
            json::set (body, "tools", tools);
            json::set (body, "tool_choice", "auto");
        }
        // Asks for the answer in one piece, to match HttpResponse, which holds a whole body. Being
        // set last, it also overrides a "stream" from the extra body.
        json::set (body, "stream", false);
    }
    http.body = written (body);
    return http;
}
}
