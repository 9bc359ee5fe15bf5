#pragma once
// Small fixtures of the assistant's tests: the shipped services pointed at a local server
// and pieces of requests (the tool policy is in PolicyFixture.h).
#include "assistant/ChatWire.h"
#include "assistant/Providers.h"
#include "assistant/ToolChecks.h"
#include "PolicyFixture.h"
#include "support/LocalHttpServer.h"

namespace assisttest
{
// A shipped service (by id) as it is, but answering at the given base address: the
// tests' only way to move a service, since nothing shipped changes the built-in addresses.
inline assistant::Provider shipped (const juce::String& id, const juce::String& base = {})
{
    for (auto p : assistant::providers::builtInFor ({}))
        if (p.id == id)
        {
            if (base.isNotEmpty())
                p.baseUrl = assistant::providers::normaliseBaseUrl (base + p.baseUrl.fromFirstOccurrenceOf ("://", false, false)
                                                                                   .fromFirstOccurrenceOf ("/", true, false), p.api);
            return p;
        }
    return {};
}

inline assistant::Message message (assistant::Message::Role role, const juce::String& text)
{
    assistant::Message m;
    m.role = role;
    m.text = text;
    return m;
}

inline assistant::ToolCall call (const juce::String& name, const juce::var& arguments, const juce::String& id = "c1")
{
    return { id, name, arguments, {} };
}

inline juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// One tool with a schema of one property.
inline assistant::ToolSpec pingTool()
{
    return { "ping", "Answer ok", json (R"({"type": "object", "properties": {"ok": {"type": "boolean"}}, "required": ["ok"]})") };
}

}
