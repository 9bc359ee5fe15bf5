#pragma once
// The wire formats of the assistant's chat calls, in the OpenAI chat-completions and
// the Anthropic messages styles: one chat call written as one HTTP request, and any
// answer read back as a reply, tool calls or one classified error. Pure functions of
// their arguments, for any thread.
//
// In the tools-in-system-text mode (for a connection that refuses native tool calls)
// the tools are described in the system text and the model answers with one JSON
// object {"reply": ..., "calls": [...]}; earlier calls and results travel as text.
#include "assistant/AssistantTypes.h"

#include <atomic>

namespace assistant::wire
{
// The whole HTTP request of one chat call. An empty key sends no credentials.
HttpRequest buildChatRequest (const Provider& provider, const juce::String& model, const juce::String& apiKey,
                              const ChatRequest& request);

// The error an answer stands for (type `none` for a usable answer); the same rules for
// both styles.
ProviderError errorFrom (const Provider& provider, const HttpResponse& response);

// The reply, tool calls, stop reason and provider-specific keys of an answer, or its
// error. `toolsInSystemText`: the mode of the request that was sent.
// A raised `cancel` (the Stop) ends the reading at its next stretch, as `cancelled`.
//
// An answer past one of these bounds is refused whole, as an answer that could not be
// read: a model asks for a handful of small calls per answer (the widest of the program's
// tools, a patch of every parameter, takes some kilobytes), and each call's arguments that
// come as JSON text are parsed in the same budget of names as the answer itself.
inline constexpr int maxToolCalls = 64;
inline constexpr int maxArgumentsBytes = 256 * 1024;
ChatResult parseChatResponse (const Provider& provider, const HttpResponse& response, bool toolsInSystemText,
                              const std::atomic<bool>* cancel = nullptr);

// Reads an answer given in the tools-in-system-text form: the JSON object from the
// text's first "{" to its last "}". True when it held "reply" or "calls"; `reply` is
// always the trimmed text or the object's reply.
bool parseJsonFallback (const juce::String& text, juce::String& reply, std::vector<ToolCall>& calls);
}
