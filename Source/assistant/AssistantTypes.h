#pragma once
// The assistant engine's shared records: an AI service (Provider), one HTTP exchange,
// one chat call and its result, and the outcome of a call to a service. Plain values,
// copied between the worker threads that run calls and the message thread.
#include <juce_core/juce_core.h>
#include <vector>

namespace assistant
{
// The request format a service speaks.
enum class ApiStyle : int
{
    openai = 0,      // chat completions (also Gemini's, DeepSeek's, OpenRouter's, Ollama's and every custom service)
    anthropic = 1    // messages
};

// One AI service.
struct Provider
{
    juce::String id;                 // stable; the key of the chosen model and of the stored API key
    juce::String name;               // shown to the user
    ApiStyle api = ApiStyle::openai;
    juce::String baseUrl;            // normalised (providers::normaliseBaseUrl); request paths are appended
    juce::String defaultModel;
    juce::String keyUrl;             // the help page about getting a key; empty for custom services
    bool needsKey = true;
    bool custom = false;             // added by the user
    juce::StringPairArray headers;   // sent with every request to the service
    juce::StringArray modelPrefer;   // words of a suitable replacement model; empty: no automatic switch
    juce::var extraBody;             // void, or an object merged into every chat request body

    // The name in the interface language: a built-in one through the translation table,
    // a name the user gave as it stands.
    juce::String shownName() const { return custom ? name : juce::translate (name); }
};

struct HttpRequest
{
    juce::String url;
    juce::String method = "POST";    // any other value (case ignored) is sent as a GET
    juce::StringPairArray headers;   // names compared without regard to case, sent in order
    juce::String body;               // sent only with POST
    int timeoutMs = 60000;
};

struct HttpResponse
{
    int status = 0;                  // 0 when no HTTP answer arrived
    juce::String body;               // the whole body, also for error statuses
    bool timedOut = false;           // no answer, and the time-out was (nearly) used up
    bool cancelled = false;
    bool tooLarge = false;           // the body was longer than the transport takes (dropped)
};

struct ProviderError
{
    enum Type : int
    {
        none = 0,
        noConnection = 1,
        timeout = 2,
        keyRefused = 3,
        forbidden = 4,
        notFound = 5,
        limitReached = 6,
        serverError = 7,
        badRequest = 8,
        toolsUnsupported = 9,
        badAnswer = 10,
        cancelled = 11,
        config = 12
    };
    Type type = none;
    int httpStatus = 0;
    juce::String message;            // the service's own text, or for `config` the setting at fault
};

// A tool call asked for by the model.
struct ToolCall
{
    juce::String id;
    juce::String name;               // as the model wrote it
    juce::var arguments;             // normally a JSON object
    juce::var extra;                 // void, or the call's provider-specific keys
};

struct Message
{
    enum Role : int
    {
        system = 0,
        user = 1,
        assistant = 2,
        tool = 3
    };
    Role role = user;
    juce::String text;
    std::vector<ToolCall> toolCalls;   // assistant turns
    juce::String toolCallId, toolName; // tool results: the call answered
    juce::var extra;                   // void, or the assistant message's provider-specific keys
};

// One tool offered to the model.
struct ToolSpec
{
    juce::String name;
    juce::String description;
    juce::var schema;                // the JSON schema of its arguments
};

// One chat call.
struct ChatRequest
{
    std::vector<Message> messages;   // in conversation order
    std::vector<ToolSpec> tools;     // empty: no tools offered
    bool toolsInSystemText = false;  // the tools described in the system text, answered in JSON
    int maxTokens = 1024;
    bool includeExtraBody = true;    // the provider's extra body merged into the request body
};

// The result of one chat call.
struct ChatResult
{
    ProviderError error;
    juce::String text;               // the reply, trimmed
    std::vector<ToolCall> toolCalls;
    juce::String stopReason;
    bool toolsInSystemText = false;  // the mode of the request this answers
    juce::var extra;                 // void, or the assistant message's provider-specific keys
    int retries = 0;                 // retries used by the last send, 0 to 2
    juce::String switchedFrom, switchedTo;   // the model before and after an automatic switch
    juce::String fallbackReason;     // "HTTP <status>: <message>" when the tools moved into the system text
};
}
