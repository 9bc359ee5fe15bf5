// Fuzz target: the assistant's edge towards the network and the model. Each input is an
// answer of an AI service ("<status> <flags>" on the first line, the body after it); it
// goes through errorFrom, parseChatResponse in both styles and both tool modes and
// parseJsonFallback, and every tool call that comes out (and the body itself, read as a
// call's arguments) through checkCall and resultJson under a fixed policy. Whatever the
// input, a checked change names a parameter the policy allows, stays finite and inside
// its range, names come only from their lists, and the result is one JSON object.
// The seed corpus is tests/fuzz/assistant-corpus/, with the hard cases this target
// writes to ZORVA_FUZZ_SEEDS=<folder> when that is set (and then exits).
#include "FuzzSupport.h"
#include "assistant/ChatWire.h"
#include "assistant/ToolChecks.h"
#include "assistant/PolicyFixture.h"
#include "core/compat/JsonText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

using namespace assistant;

namespace
{
using fuzzsupport::require;

const ToolPolicy& fixedPolicy()
{
    static const ToolPolicy policy = assisttest::policy();
    return policy;
}

Provider style (ApiStyle api)
{
    Provider p;
    p.id = api == ApiStyle::anthropic ? "anthropic" : "openai";
    p.api = api;
    p.baseUrl = "https://api.example.net/v1";
    return p;
}

void checkResult (const ChatResult& r)
{
    require (r.error.type >= ProviderError::none && r.error.type <= ProviderError::config);
    require (r.text == r.text.trim());
    if (r.error.type != ProviderError::none)
        require (r.text.isEmpty() && r.toolCalls.empty());
    for (const auto& call : r.toolCalls)
        require (call.name.isNotEmpty() && call.id.isNotEmpty() && (call.arguments.isArray() || jsontext::isObject (call.arguments)));
}

void checkCheck (const CallCheck& c)
{
    const auto& policy = fixedPolicy();
    require (c.changes.size() <= 20);
    for (const auto& change : c.changes)
    {
        const auto spec = policy.specs.find (change.id);
        require (spec != policy.specs.end() && policy.levelOf (change.id) != 99);
        require (std::isfinite (change.value) && change.value >= spec->second.min && change.value <= spec->second.max);
        if (spec->second.kind != ParamSpec::Continuous)
            require (change.value == std::floor (change.value));
        describeValue (spec->second, change.value);
    }
    for (const auto& clamp : c.clamps)
        require (std::isfinite (clamp.applied));
    if (c.tool == CallCheck::ProposePatch)
        require (c.ok == ! c.changes.empty() && c.title.length() <= 40 && c.reason.length() <= 300);
    require (c.name.isEmpty() || policy.lists.presetKeys.contains (c.name) || policy.lists.profileIds.contains (c.name));
    require (c.theme.isEmpty() || policy.lists.themeKeys.contains (c.theme));
    require (c.textSize.isEmpty() || ToolPolicy::textSizes().contains (c.textSize));
    require (c.language.isEmpty() || c.language == "vi" || c.language == "en");
    require (c.page.isEmpty() || ToolPolicy::pages().contains (c.page));
    const auto written = jsontext::write (c.resultJson(), jsontext::Layout::singleLine);
    require (jsontext::isObject (jsontext::parseUntrusted (written)));
}

void checkCalls (const std::vector<ToolCall>& calls, const juce::NamedValueSet& now, bool live)
{
    for (const auto& call : calls)
        checkCheck (checkCall (fixedPolicy(), call, now, live));
}


void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    fuzzsupport::writeDeepSeeds (folder, "{\"choices\":[{\"message\":{\"content\":\"hi\"}}]");
    // The same nesting inside a tool call's arguments, a JSON text of its own.
    const auto arguments = jsontext::write ("{\"a\":'\"',\"x\":" + juce::String::repeatedString ("[", 65000), jsontext::Layout::compact);
    fuzzsupport::writeSeed (folder, "deep-arguments.json", "{\"choices\":[{\"message\":{\"tool_calls\":[{\"id\":\"c\",\"function\":"
                                                           "{\"name\":\"propose_patch\",\"arguments\":" + arguments + "}}]}}]}");
    // A patch of as many changes as the longest input holds, many of them repeated.
    juce::String changes;
    for (int i = 0; changes.length() < (int) fuzzsupport::maxInputBytes - 100; ++i)
        changes << (i == 0 ? "" : ",") << "{\"id\":\"P" << (i % 3000) << "\",\"value\":" << i << "}";
    fuzzsupport::writeSeed (folder, "many-changes.json", "{\"changes\":[" + changes + "]}");
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 300000)
        return 0;
    const auto text = jsontext::fromUtf8Bytes (reinterpret_cast<const char*> (data), size);
    const auto firstLine = text.upToFirstOccurrenceOf ("\n", false, false);
    const bool hasHeader = text.containsChar ('\n') && firstLine.containsOnly ("0123456789 ") && firstLine.length() <= 12;
    HttpResponse response;
    response.status = hasHeader ? firstLine.getIntValue() % 1000 : 200;
    const int flags = hasHeader ? firstLine.fromFirstOccurrenceOf (" ", false, false).getIntValue() : 0;
    response.cancelled = (flags & 1) != 0;
    response.timedOut = (flags & 2) != 0;
    response.tooLarge = (flags & 4) != 0;
    const bool live = (flags & 8) != 0;
    response.body = hasHeader ? text.fromFirstOccurrenceOf ("\n", false, false) : text;

    juce::NamedValueSet now;
    now.set ("EQ5_GAIN", -2.0);
    now.set ("EQ5_FREQ", (flags & 16) != 0 ? 0.0 : 1000.0);
    now.set ("MIC_VOLUME", 100.0);
    now.set ("REVERB_MODE", 1.0);
    now.set ("TUNE_ON", 1.0);

    for (auto api : { ApiStyle::openai, ApiStyle::anthropic })
    {
        const auto provider = style (api);
        const auto error = wire::errorFrom (provider, response);
        require (error.httpStatus == response.status);
        for (bool inText : { false, true })
        {
            const auto result = wire::parseChatResponse (provider, response, inText);
            require (result.toolsInSystemText == inText
                     && (result.error.type == error.type || (error.type == ProviderError::none && result.error.type == ProviderError::badAnswer)));
            checkResult (result);
            checkCalls (result.toolCalls, now, live);
        }
    }

    juce::String reply;
    std::vector<ToolCall> calls;
    wire::parseJsonFallback (response.body, reply, calls);
    require (reply == reply.trim());
    checkCalls (calls, now, live);

    // The body as the arguments of each tool (and of one the model made up).
    const auto arguments = jsontext::parseUntrusted (response.body);
    for (const auto* name : { "propose_patch", "load_studio_preset", "load_music_profile", "set_ui", "open_page", "rm -rf" })
        checkCheck (checkCall (fixedPolicy(), { "c", name, arguments, {} }, now, live));
    return 0;
}
