#pragma once
// The assistant's HTTP side: a blocking request whose cancel works from another thread.
// JuceHttpTransport is a thin layer over the program's checked fetch.
#include "assistant/AssistantTypes.h"
#include "core/CheckedFetch.h"

namespace assistant
{
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Performs the request on the calling thread; every failure comes back in the response.
    virtual HttpResponse send (const HttpRequest& request) = 0;
    // Any thread: ends the request in flight as soon as possible.
    virtual void cancel() = 0;
};

class JuceHttpTransport : public HttpTransport
{
public:
    JuceHttpTransport() = default;

    // A call that gets no whole answer is ended this long after its time-out.
    static constexpr int timeoutSlackMs = 250;
    // The longest answer body taken (a long model list fits); longer ones are dropped.
    static constexpr int maxBodyBytes = 8 * 1024 * 1024;
    // Redirects followed, each to the same scheme, host and port with the same request.
    static constexpr int maxRedirects = 3;

    HttpResponse send (const HttpRequest& request) override;
    void cancel() override;

protected:
    // Between clearing the cancel flag and handing the request to the network (a seam
    // for tests of a cancel that arrives just then).
    virtual void beforeRequest() {}

private:
    checkedfetch::Cancel cancelSwitch;

    JUCE_DECLARE_NON_COPYABLE (JuceHttpTransport)
};
}
