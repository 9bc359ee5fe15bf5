// The answer half of the chat wire formats: errors, replies and tool calls.
#include "assistant/ChatWire.h"
#include "assistant/JsonValues.h"
#include "core/compat/JsonText.h"

namespace assistant::wire
{
namespace
{
// Matches in any letter case, so "Tools are not enabled" counts. errorFromParsed asks it for
// statuses 400, 404 and 422, where only the message tells a refusal of tools from a bad request or
// a missing address.
bool mentionsTools (const juce::String& message)
{
    const auto lower = message.toLowerCase();
    return lower.contains ("tool") || lower.contains ("function call") || lower.contains ("function_call")
           || lower.contains ("functions are not supported");
}

// Everything one answer makes the reader parse: the body, and the arguments of its tool
// calls when they come as JSON text. One budget of names for all of it, shared with the
// program's ledger of names from answers, and the Stop flag that ends the reading.
struct Reading
{
    // cancel may be null, for a reading that nothing can stop.
    explicit Reading (const std::atomic<bool>* cancel) : budget (jsontext::maxNames, cancel, &jsontext::outsideNames()) {}

    jsontext::Budget budget;
    // Set when the answer goes past a bound of its own (too many calls, arguments too
    // long, too many names in all): the whole answer is refused, never half of it taken.
    bool refused = false;
};

// Tool arguments: an object (or array) as it is, a JSON text of one parsed, else {}.
juce::var argumentsFrom (const juce::var& value, Reading& reading)
{
    if (json::isObjectOrArray (value))
        return value;
    if (value.isString())
    {
        const auto text = value.toString();
        // The size is checked before the parser sees the text. A text of exactly 262144 bytes
        // still passes; one byte more refuses the whole answer.
        if (text.getNumBytesAsUTF8() > (size_t) maxArgumentsBytes)
        {
            reading.refused = true;
            return json::object();
        }
        const auto parsed = jsontext::parseUntrusted (text, reading.budget);
        // Running out of budget or a raised Stop refuses the answer. Text that parses to neither
        // an object nor an array, such as a bare 5, only turns into empty arguments.
        if (reading.budget.exhausted() || reading.budget.cancelled())
            reading.refused = true;
        if (json::isObjectOrArray (parsed))
            return parsed;
    }
    return json::object();
}

// The index keeps ids apart within one answer and the random part across answers, as in "call_2_"
// followed by eight hex digits.
juce::String makeCallId (size_t index)
{
    return "call_" + juce::String ((juce::int64) index) + "_" + juce::Uuid().toString().substring (0, 8);
}

// The members of an object that are not in the list, in their order; void when none.
juce::var extraOf (const juce::var& value, std::initializer_list<const char*> leftOut)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return {};
    auto* extra = new juce::DynamicObject();
    // The var owns the new object from here on, so it is released when the function returns void
    // for an empty result.
    juce::var kept (extra);
    for (const auto& p : object->getProperties())
    {
        bool skip = false;
        for (auto* name : leftOut)
            skip = skip || p.name.toString() == name;
        if (! skip)
            extra->setProperty (p.name, p.value);
    }
    return extra->getProperties().isEmpty() ? juce::var() : kept;
}

// An error "code" as a number: a JSON number or a text of digits.
int codeOf (const juce::var& code)
{
    int n = 0;
    if (jsontext::toInt (code, n))
        return n;
    // Nine digits at most always fit an int, so the conversion cannot overflow. The minus sign is
    // not counted: "-32600" gives -32600, while "rate_limit" or an empty text gives 0, which
    // stands for no usable code.
    const auto text = code.isString() ? code.toString().trim() : juce::String();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return 0;
    return text.getIntValue();
}

// Drops a call without a name, since there would be nothing to run, and makes an id when the
// answer gave none.
void addCall (std::vector<ToolCall>& calls, ToolCall call)
{
    if (call.name.isEmpty())
        return;
    // The index is the number of calls kept so far, so the third kept call gets "call_2_...".
    if (call.id.isEmpty())
        call.id = makeCallId (calls.size());
    calls.push_back (std::move (call));
}

// An answer with more entries of tool calls than a model makes is refused before any of
// their arguments is read.
bool tooManyCalls (const juce::Array<juce::var>* entries, Reading& reading)
{
    // 64 entries pass and 65 refuse the answer. Nameless entries count too. The result also
    // reports a refusal made earlier in the same reading.
    if (entries != nullptr && entries->size() > maxToolCalls)
        reading.refused = true;
    return reading.refused;
}

void readAnthropic (const juce::var& root, ChatResult& result, Reading& reading)
{
    // The pointer stays valid after the temporary var is gone, because copies of an array var
    // share one array and root holds it. A root that is itself an array has no members, so it ends
    // below as badAnswer.
    const auto* blocks = root.getProperty ("content", {}).getArray();
    if (blocks == nullptr)
    {
        result.error.type = ProviderError::badAnswer;
        return;
    }
    // Text and tool_use blocks share one array, so the calls are counted in a pass of their own:
    // 64 calls among 100 text blocks are still accepted.
    int uses = 0;
    for (const auto& block : *blocks)
        uses += json::text (block, "type") == "tool_use" ? 1 : 0;
    if (uses > maxToolCalls)
    {
        reading.refused = true;
        return;
    }
    for (const auto& block : *blocks)
    {
        const auto type = json::text (block, "type");
        if (type == "text")
            result.text << json::text (block, "text");
        else if (type == "tool_use")
            addCall (result.toolCalls, { json::text (block, "id"), json::text (block, "name"), argumentsFrom (block.getProperty ("input", {}), reading), {} });
        // What has been gathered by now is left in the result; parseChatResponse clears it when it
        // sees the refusal.
        if (reading.refused)
            return;
    }
    result.stopReason = json::text (root, "stop_reason");
}

void readOpenai (const juce::var& root, ChatResult& result, Reading& reading)
{
    const auto* choices = root.getProperty ("choices", {}).getArray();
    if (choices == nullptr || choices->isEmpty())
    {
        result.error.type = ProviderError::badAnswer;
        return;
    }
    // Only the first choice is read, whatever the number of choices.
    const auto& choice = choices->getReference (0);
    const auto message = choice.getProperty ("message", {});
    const auto content = message.getProperty ("content", {});
    // Content is a plain string or an array of parts. Anything else, such as null beside tool
    // calls, leaves the text empty and is no error.
    if (content.isString())
        result.text = content.toString();
    else if (auto* parts = content.getArray())
        for (const auto& part : *parts)
        {
            // A part may be a bare string, or an object whose type is "text" or absent. Other
            // types are skipped.
            if (part.isString())
                result.text << part.toString();
            else if (jsontext::isObject (part) && (! part.hasProperty ("type") || json::text (part, "type") == "text"))
                result.text << json::text (part, "text");
        }
    result.stopReason = json::text (choice, "finish_reason");
    // Keeps the message members that are not in this list, so {"role", "content", "x"} leaves an
    // object with "x" alone. A member read here in future should join the list, or it will be kept
    // twice.
    result.extra = extraOf (message, { "role", "content", "tool_calls", "function_call", "refusal", "reasoning",
                                       "reasoning_content", "annotations", "audio" });
    const auto toolCalls = message.getProperty ("tool_calls", {});
    if (auto* entries = toolCalls.getArray())
    {
        if (tooManyCalls (entries, reading))
            return;
        for (const auto& entry : *entries)
        {
            const auto function = entry.getProperty ("function", {});
            // The entry's own unlisted members travel with the call, apart from those of the
            // message.
            addCall (result.toolCalls, { json::text (entry, "id"), json::text (function, "name"),
                                         argumentsFrom (function.getProperty ("arguments", {}), reading),
                                         extraOf (entry, { "id", "type", "function", "index" }) });
            if (reading.refused)
                return;
        }
        // A tool_calls array settles the matter even when empty; function_call is looked at only
        // without one.
        return;
    }
    const auto single = message.getProperty ("function_call", {});
    // This form holds a single call and no id is read from it, so one is made with index 0.
    if (jsontext::isObject (single))
        addCall (result.toolCalls, { makeCallId (0), json::text (single, "name"), argumentsFrom (single.getProperty ("arguments", {}), reading), {} });
}

bool fallbackFrom (const juce::String& text, juce::String& reply, std::vector<ToolCall>& calls, Reading& reading)
{
    // The whole trimmed text is the reply until an object proves otherwise, so a plain prose
    // answer comes back intact with a false result.
    reply = text.trim();
    calls.clear();
    if (text.isEmpty())
        return false;
    const int first = text.indexOfChar ('{');
    const int last = text.lastIndexOfChar ('}');
    // Covers a missing brace, where the index is -1, and a last "}" that stands before the first
    // "{".
    if (first < 0 || first >= last)
        return false;
    // Prose around the object is cut away: from 'Sure: {"reply": "Hi"} Done' only the part in
    // braces is parsed. The end of substring is exclusive, hence the + 1.
    const auto object = jsontext::parseUntrusted (text.substring (first, last + 1), reading.budget);
    if (reading.budget.exhausted() || reading.budget.cancelled())
        reading.refused = true;
    // An object with neither key is taken as ordinary text that happens to hold braces.
    if (! jsontext::isObject (object) || ! (object.hasProperty ("reply") || object.hasProperty ("calls")))
        return false;
    // An object with "calls" alone gives an empty reply, not the raw JSON.
    reply = json::text (object, "reply").trim();
    if (auto* entries = object.getProperty ("calls", {}).getArray())
    {
        if (tooManyCalls (entries, reading))
            return false;
        for (const auto& entry : *entries)
        {
            // The arguments are read before the name is checked, so a nameless entry still spends
            // budget and can still refuse the answer.
            ToolCall call { makeCallId (calls.size()), json::text (entry, "name"), argumentsFrom (entry.getProperty ("arguments", {}), reading), {} };
            if (reading.refused)
                return false;
            if (call.name.isNotEmpty())
                calls.push_back (std::move (call));
        }
    }
    // Callers must look at reading.refused before they use this result: an object without a calls
    // array gets here even when the budget ran out.
    return true;
}

// The order of the checks matters: a stopped, missing or oversized answer is classified before
// parsed is used, as its body was not read.
ProviderError errorFromParsed (const HttpResponse& response, const juce::var& parsed)
{

    ProviderError error;
    error.httpStatus = response.status;
    if (response.cancelled)
    {
        error.type = ProviderError::cancelled;
        return error;
    }
    // Status 0 means that no HTTP answer came, so only the timedOut flag can tell the two causes
    // apart.
    if (response.status == 0)
    {
        error.type = response.timedOut ? ProviderError::timeout : ProviderError::noConnection;
        return error;
    }
    // A body longer than the transport takes is not an answer to read.
    if (response.tooLarge)
    {
        error.type = ProviderError::badAnswer;
        return error;
    }

    // An error may come wrapped in an array, as in [{"error": {...}}]; its first element is then
    // read.
    const auto root = parsed.isArray() ? (parsed.getArray()->isEmpty() ? juce::var() : parsed[0]) : parsed;
    const auto e = root.getProperty ("error", {});
    if (e.isString())
        error.message = e.toString();
    else if (jsontext::isObject (e))
    {
        error.message = json::text (e, "message");
        if (error.message.isEmpty())
            error.message = json::text (e, "type");
    }
    else
        error.message = json::text (root, "message");

    const int status = response.status;
    if (status < 200 || status > 299)
    {
        // The first match wins, so 504 must stand before the test for 500 and above: 504 is a
        // timeout, 503 a serverError. Statuses not named here, such as 302 or 409, end as
        // badRequest.
        error.type = status == 401                  ? ProviderError::keyRefused
                   : status == 402 || status == 429 ? ProviderError::limitReached
                   : status == 403                  ? ProviderError::forbidden
                   : status == 408 || status == 504 ? ProviderError::timeout
                   : status >= 500                  ? ProviderError::serverError
                   : status == 400 || status == 422 ? (mentionsTools (error.message) ? ProviderError::toolsUnsupported : ProviderError::badRequest)
                   : status == 404                  ? (mentionsTools (error.message) ? ProviderError::toolsUnsupported : ProviderError::notFound)
                                                    : ProviderError::badRequest;
        return error;
    }
    // A success status can still carry an error. It counts only when the object has neither
    // "choices" nor "content", so an "error" member beside a real reply does not discard that
    // reply.
    if (jsontext::isObject (parsed) && parsed.hasProperty ("error") && ! parsed.hasProperty ("choices") && ! parsed.hasProperty ("content"))
    {
        // The code in the body stands in for the HTTP status: status 200 with code "429" is
        // limitReached.
        const int code = codeOf (e.getProperty ("code", {}));
        error.type = code == 429 ? ProviderError::limitReached : code == 401 ? ProviderError::keyRefused : ProviderError::badAnswer;
        return error;
    }
    // A usable answer may have a "message" or "error" member that was picked up above, so the text
    // is cleared to leave no message beside type none.
    error.message = {};
    return error;
}

// Whether the body is read at all: an answer that was stopped, never came or was too
// large is not.
bool bodyIsRead (const HttpResponse& response)
{
    return ! response.cancelled && response.status != 0 && ! response.tooLarge;
}
}

ProviderError errorFrom (const Provider&, const HttpResponse& response)
{
    Reading reading (nullptr);
    return errorFromParsed (response, bodyIsRead (response) ? jsontext::parseUntrusted (response.body, reading.budget) : juce::var());
}

ChatResult parseChatResponse (const Provider& provider, const HttpResponse& response, bool toolsInSystemText,
                              const std::atomic<bool>* cancel)
{
    ChatResult result;
    result.toolsInSystemText = toolsInSystemText;
    // The body is parsed once, for its error and its reply alike.
    Reading reading (cancel);
    const auto root = bodyIsRead (response) ? jsontext::parseUntrusted (response.body, reading.budget) : juce::var();
    result.error = errorFromParsed (response, root);
    // A Stop during the parse would otherwise pass for an unreadable body. An error already found
    // from the status is kept.
    if (result.error.type == ProviderError::none && reading.budget.cancelled())
        result.error.type = ProviderError::cancelled;
    if (result.error.type != ProviderError::none)
        return result;
    if (! json::isObjectOrArray (root))
    {
        result.error.type = ProviderError::badAnswer;
        return result;
    }
    if (provider.api == ApiStyle::anthropic)
        readAnthropic (root, result, reading);
    else
        readOpenai (root, result, reading);
    // The readers only mark a refusal; here it gets its type, with the Stop flag deciding between
    // cancelled and badAnswer.
    if (reading.refused && result.error.type == ProviderError::none)
        result.error.type = reading.budget.cancelled() ? ProviderError::cancelled : ProviderError::badAnswer;
    if (result.error.type != ProviderError::none)
    {
        result.text = {};
        result.toolCalls.clear();
        result.stopReason = {};
        result.extra = juce::var();
        return result;
    }
    // The text form is tried only when no native call was found, so native calls are never
    // replaced by calls read from the text.
    if (toolsInSystemText && result.toolCalls.empty())
    {
        juce::String reply;
        std::vector<ToolCall> calls;
        const bool found = fallbackFrom (result.text, reply, calls, reading);
        if (reading.refused)
        {
            // toolCalls needs no clearing here, as this branch is entered only while it is empty.
            result.error.type = reading.budget.cancelled() ? ProviderError::cancelled : ProviderError::badAnswer;
            result.text = {};
            result.stopReason = {};
            result.extra = juce::var();
            return result;
        }
        if (found)
        {
            result.text = reply;
            result.toolCalls = std::move (calls);
        }
    }
    result.text = result.text.trim();
    return result;
}

// Works with a budget of its own and no Stop flag. On a refusal the calls read so far are dropped
// and the result is false.
bool parseJsonFallback (const juce::String& text, juce::String& reply, std::vector<ToolCall>& calls)
{
    Reading reading (nullptr);
    const bool found = fallbackFrom (text, reply, calls, reading);
    if (reading.refused)
        calls.clear();
    return found && ! reading.refused;
}
}
