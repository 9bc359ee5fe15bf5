/*
 * Sends chats and model list queries to one configured service and works around failures that a
 * changed or repeated request can cure. chat() checks the settings and calls send(), which repeats
 * a request after server errors and limits. Around it chat() tries up to three changes in turn:
 * dropping the extra body, replacing a missing model, and moving the tools into the system text.
 * What it learns this way is kept for later chats. cancel() can come from another thread while
 * chat() blocks, so the flag is checked before each new step.
 */
#include "assistant/ProviderClient.h"
#include "assistant/ChatWire.h"
#include "assistant/JsonValues.h"
#include "assistant/Providers.h"
#include "core/compat/JsonText.h"
#include <algorithm>
#include <set>

namespace assistant
{
namespace
{
// The message holds a short code for the setting at fault, not a sentence.
ProviderError configError (const char* field)
{
    ProviderError e;
    e.type = ProviderError::config;
    e.message = field;
    return e;
}

bool retryable (const ProviderError& e)
{
    // Status 402 asks for payment, which waiting does not change, so that limit is not retried.
    return e.type == ProviderError::serverError || (e.type == ProviderError::limitReached && e.httpStatus != 402);
}
}

ProviderClient::ProviderClient (Provider p, const juce::String& m, const juce::String& key, std::shared_ptr<HttpTransport> t)
    : provider (std::move (p)), model (m.trim()), apiKey (key.trim()), transport (std::move (t))
{
}

juce::String ProviderClient::getModel() const
{
    const std::lock_guard<std::mutex> l (modelLock);
    return model;
}

// A key that would add header lines of its own, or would cross the network in clear.
ProviderError ProviderClient::keyProblem() const
{
    if (apiKey.isNotEmpty() && ! checkedfetch::isSafeHeaderValue (apiKey))
        return configError ("apiKey");
    if (apiKey.isNotEmpty() && ! providers::keyMayGoTo (provider.baseUrl))
        return configError ("keyOverHttp");
    return {};
}

ProviderError ProviderClient::checkConfig() const
{
    // The first problem found is the one reported: the address before the key, the key before the
    // model.
    if (providers::checkBaseUrl (provider.baseUrl) > 1)
        return configError ("baseUrl");
    if (provider.needsKey && apiKey.isEmpty())
        return configError ("apiKey");
    if (const auto key = keyProblem(); key.type != ProviderError::none)
        return key;
    if (getModel().isEmpty())
        return configError ("model");
    return {};
}

// A service that echoes the key in its message never puts it into what is kept or shown.
juce::String ProviderClient::masked (const juce::String& text) const
{
    if (apiKey.isEmpty() || ! text.contains (apiKey))
        return text;
    // A key of 16 or more characters leaves its last four after the ellipsis; a shorter one leaves
    // the ellipsis alone, as four characters would give away too much of it.
    const auto shown = juce::String::fromUTF8 ("\xe2\x80\xa6") + (apiKey.length() >= 16 ? apiKey.getLastCharacters (4) : juce::String());
    return text.replace (apiKey, shown);
}

std::vector<int> ProviderClient::getRetryDelaysMs() const
{
    const std::lock_guard<std::mutex> l (delaysLock);
    return retryDelaysMs;
}

void ProviderClient::setRetryDelaysMs (std::vector<int> delays)
{
    const std::lock_guard<std::mutex> l (delaysLock);
    retryDelaysMs = std::move (delays);
}

ChatResult ProviderClient::send (const ChatRequest& request)
{
    // Copied once, so delays set meanwhile count from the next send. Their number is the number of
    // retries: two delays allow three requests, and the last result then has retries = 2.
    const auto delays = getRetryDelaysMs();
    ChatResult result;
    for (size_t attempt = 0;; ++attempt)
    {
        // A cancel that came before this send ends the call without a request.
        if (cancelled)
        {
            result = {};
            result.error.type = ProviderError::cancelled;
            result.toolsInSystemText = request.toolsInSystemText;
            result.retries = (int) attempt;
            return result;
        }
        const auto http = wire::buildChatRequest (provider, getModel(), apiKey, request);
        auto response = transport->send (http);
        // A Stop that came while the answer was read ends the call here, the answer unread.
        if (cancelled)
            response.cancelled = true;
        result = wire::parseChatResponse (provider, response, request.toolsInSystemText, &cancelled);
        result.retries = (int) attempt;
        result.error.message = masked (result.error.message);
        if (! retryable (result.error) || attempt >= delays.size() || cancelled)
            return result;
        // cancel() ends this wait early. The result still carries the service's error then; chat()
        // turns it into cancelled at its end.
        if (retryWake.wait (delays[attempt]) || cancelled)
            return result;
    }
}

ChatResult ProviderClient::chat (ChatRequest request)
{
    cancelled = false;
    // A signal left from an earlier cancel would otherwise end the first retry wait at once.
    retryWake.reset();

    ChatResult result;
    result.error = checkConfig();
    if (result.error.type != ProviderError::none)
        return result;

    // Both flags may have been set by an earlier chat, which spares this one a request known to
    // fail.
    request.toolsInSystemText = request.toolsInSystemText || toolFallback;
    request.includeExtraBody = ! dropExtraBody;
    result = send (request);

    // A service that refuses a member of the extra body is asked again without it, and
    // never sent it again.
    if (result.error.type == ProviderError::badRequest && request.includeExtraBody && ! cancelled)
        if (auto* extra = provider.extraBody.getDynamicObject(); extra != nullptr && ! extra->getProperties().isEmpty())
        {
            bool named = false;
            // The extra body is dropped only if the error text names one of its members; a request
            // refused for another reason keeps it.
            for (const auto& p : extra->getProperties())
                named = named || result.error.message.containsIgnoreCase (p.name.toString());
            if (named)
            {
                dropExtraBody = true;
                request.includeExtraBody = false;
                result = send (request);
            }
        }

    // A model the service no longer has is replaced by the best one of its list.
    juce::String from, to;
    // A not-found answer alone could also mean a wrong address, so the message must speak of a
    // model too.
    if (result.error.type == ProviderError::notFound && ! cancelled && result.error.message.containsIgnoreCase ("model")
        && ! provider.modelPrefer.isEmpty())
    {
        const auto old = getModel();
        ProviderError ignored;
        // A failure to fetch the list is not reported: if no replacement comes out, the first
        // not-found result stands.
        const auto replacement = providers::pickModel (fetchModels (ignored), provider.modelPrefer, old);
        if (replacement.isNotEmpty() && ! cancelled)
        {
            {
                // The lock covers only the assignment. send() reads the new name through
                // getModel(), which takes the same lock.
                const std::lock_guard<std::mutex> l (modelLock);
                model = replacement;
            }
            from = old;
            to = replacement;
            result = send (request);
        }
    }

    // A connection without native tool calls gets the tools in the system text, now and
    // for every later chat.
    juce::String reason;
    if (result.error.type == ProviderError::toolsUnsupported && ! request.toolsInSystemText && ! request.tools.empty() && ! cancelled)
    {
        // Must be built before the next send() overwrites the result it quotes.
        reason = "HTTP " + juce::String (result.error.httpStatus) + ": " + result.error.message;
        toolFallback = true;
        request.toolsInSystemText = true;
        result = send (request);
    }

    // Each send() replaces the whole result, so these are filled in last. For the same reason
    // retries counts only the last send.
    result.switchedFrom = from;
    result.switchedTo = to;
    result.fallbackReason = reason;
    if (cancelled)
        result.error.type = ProviderError::cancelled;
    return result;
}

juce::StringArray ProviderClient::fetchModels (ProviderError& error)
{
    error = {};
    if (providers::checkBaseUrl (provider.baseUrl) > 1)
    {
        error = configError ("baseUrl");
        return {};
    }
    // Unlike checkConfig(), this asks for neither a model nor a key: the list can be fetched
    // before a model is chosen, and without a key the service's answer decides.
    if (const auto key = keyProblem(); key.type != ProviderError::none)
    {
        error = key;
        return {};
    }

    HttpRequest http;
    http.method = "GET";
    http.url = provider.baseUrl + "/models";
    http.timeoutMs = modelListTimeoutMs;
    for (int i = 0; i < provider.headers.size(); ++i)
        http.headers.set (provider.headers.getAllKeys()[i], provider.headers.getAllValues()[i]);
    if (provider.api == ApiStyle::anthropic)
    {
        if (apiKey.isNotEmpty())
            http.headers.set ("x-api-key", apiKey);
        http.headers.set ("anthropic-version", "2023-06-01");
    }
    else if (apiKey.isNotEmpty())
        http.headers.set ("Authorization", "Bearer " + apiKey);

    const auto response = transport->send (http);
    error = wire::errorFrom (provider, response);
    error.message = masked (error.message);
    if (error.type != ProviderError::none)
        return {};

    const auto root = jsontext::parseOutside (response.body);
    const auto* list = root.getProperty ("data", {}).getArray();
    if (list == nullptr)
        list = root.getProperty ("models", {}).getArray();
    if (list == nullptr)
    {
        // A missing array is an error; an empty one gives an empty list without an error.
        error.type = ProviderError::badAnswer;
        return {};
    }
    // Only the first entries are read, each id once: a service's list of any length
    // costs the same.
    juce::StringArray ids;
    std::set<juce::String> seen;
    // Blank and repeated entries count towards the limit too. Ids are compared after cleaning, so
    // two entries that clean to the same id are listed once.
    for (int n = 0; n < std::min (list->size(), maxListedModels); ++n)
    {
        const auto& entry = list->getReference (n);
        auto id = json::text (entry, "id");
        if (id.isEmpty())
            id = json::text (entry, "name");
        id = providers::cleanModelId (id);
        if (id.isNotEmpty() && seen.insert (id).second)
            ids.add (id);
    }
    ids.sortNatural();
    return ids;
}

void ProviderClient::cancel()
{
    // The flag must go up first: a send() that is woken or whose request is broken off has to find
    // it set, or it could start another attempt.
    cancelled = true;
    retryWake.signal();
    transport->cancel();
}

void ProviderClient::clearCancel()
{
    // Lowers only the flag; the wake event is reset by chat().
    cancelled = false;
}
}
