/*
 * Turns one HttpRequest into a checked fetch and the fetch's outcome into an HttpResponse, while
 * the caller waits. Both methods share cancelSwitch: send clears it at its start, and cancel
 * raises it from another thread to end the fetch. The outcome is reported through the status and
 * the flags, from which the reader of the answer derives its error.
 */
#include "assistant/HttpTransport.h"

namespace assistant
{
HttpResponse JuceHttpTransport::send (const HttpRequest& request)
{
    HttpResponse response;
    // Cleared before beforeRequest, so a cancel that arrives during that call still stops the
    // fetch.
    cancelSwitch.reset();
    beforeRequest();

    checkedfetch::Request fetch;
    fetch.url = request.url;
    const bool post = request.method.equalsIgnoreCase ("POST");
    fetch.method = post ? "POST" : "GET";
    fetch.headers = request.headers;
    if (post)
        fetch.body.append (request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());
    // A key goes only over https or to this computer; a model server on the local
    // network is reached over plain http only without one.
    fetch.secretHeaders = { "Authorization", "x-api-key" };
    fetch.plainHttp = checkedfetch::PlainHttp::privateNetwork;
    fetch.timeoutMs = juce::jmax (1, request.timeoutMs);
    fetch.deadlineMs = fetch.timeoutMs + timeoutSlackMs;
    fetch.maxBytes = maxBodyBytes;
    fetch.redirects = checkedfetch::Redirects::sameOrigin;
    fetch.maxRedirects = maxRedirects;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = checkedfetch::fetch (fetch, &cancelSwitch);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    using checkedfetch::Outcome;
    // The switch is asked too, so a cancel that comes just as the fetch finishes still counts.
    response.cancelled = cancelSwitch.isCancelled() || result.outcome == Outcome::cancelled;
    switch (result.outcome)
    {
        case Outcome::done:
            response.status = result.status;
            response.body = result.text();
            break;
        case Outcome::transferError:
            // The status decides: a broken body is never read as an answer.
            response.status = result.status;
            break;
        case Outcome::tooLarge:
            response.status = result.status;
            response.tooLarge = true;
            break;
        case Outcome::timedOut:
            response.timedOut = true;
            break;
        case Outcome::noAnswer:
            // The time spent tells a timeout from a failed connection: with a limit of 30000 ms,
            // no answer after 29750 ms or more is a timeout.
            response.timedOut = ! response.cancelled && elapsed >= request.timeoutMs - timeoutSlackMs;
            break;
        case Outcome::refused:
        case Outcome::cancelled:
        case Outcome::writeFailed:
        case Outcome::mismatch:
            break;
    }
    if (response.cancelled)
    {
        response.status = 0;
        response.timedOut = false;
    }
    return response;
}

void JuceHttpTransport::cancel()
{
    cancelSwitch.cancel();
}
}
