#pragma once
// The program's one way to ask a web server for something. Every download, upload and
// API call goes through fetch(): the address is checked before anything is sent (https,
// or plain http only to this computer), redirects are followed here hop by hop and each
// hop is checked again, no header line can carry a line break, a call has a byte cap
// and may have a deadline, and another thread can cancel it at any moment.
//
// It works around what JUCE 7's curl layer does on its own: curl re-sends custom headers
// (an API key) to any host a redirect names, gives up only below 100 bytes a second (a
// server that drips holds a call for ever), waits a second on "Expect: 100-continue"
// before sending a body, and reads a body of any length.
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <mutex>

namespace checkedfetch
{
//==============================================================================
// Addresses

// The host of "scheme://host[:port]/...", in lower case (an IPv6 host keeps its
// brackets), or empty when the authority is not a plain host and port: a user part
// ("user@", "user:pw@") is refused, because a browser or curl takes the host after the
// "@" while a reader sees the text before it; percent escapes and backslashes, which
// URL parsers also rewrite in the host, are refused too, and so is a port that is not
// one to five digits.
juce::String hostOf (const juce::String& address);

// "localhost", "[::1]" or a dotted IPv4 address in 127.0.0.0/8.
bool isLoopbackHost (const juce::String& host);

// A host of this computer or of a private network (lower case, without IPv6
// brackets): "localhost", "::1", names ending in ".local" or ".localhost", and dotted
// IPv4 addresses in 10/8, 127/8, 192.168/16 and 172.16/12.
bool isPrivateNetworkHost (const juce::String& host);

// Which plain-http hosts a call may reach; https reaches any host.
enum class PlainHttp
{
    loopbackOnly,    // this computer only (the maker's server, downloads)
    privateNetwork   // also the local network (a model server the user runs there)
};

// True for an address a call may be made to: "https://" with a host, or "http://" to
// a host the rule allows; scheme in lower case, no user part, and no space, line break
// or control character anywhere.
bool isAllowedAddress (const juce::String& address, PlainHttp plainHttp = PlainHttp::loopbackOnly);

// "scheme://host:port" with the scheme's default port written out, for comparing
// where two addresses lead; empty when the address has no plain host.
juce::String originOf (const juce::String& address);

// True for a header name (a token) or value that may be sent: no control character,
// line break included, and for a name no ":" or space.
bool isSafeHeaderName (const juce::String& name);
bool isSafeHeaderValue (const juce::String& value);

//==============================================================================
// Redirects

enum class Redirects
{
    none,         // every 3xx answer is returned as it is
    sameOrigin,   // followed only to the same scheme, host and port, with the same request
    anyHost       // followed to any address the rule allows (GET only); on another origin
                  // only the "User-Agent" and "Accept" headers go along
};

// What to do with one 3xx answer of a call, decided before the next hop.
struct Hop
{
    enum class Action
    {
        returnAsIs,   // not followed: the 3xx answer is the call's answer
        follow,
        refuse        // the target may not be reached: the call ends as refused
    };
    Action action = Action::returnAsIs;
    juce::String url;            // the target, when followed
    bool sameOrigin = true;      // false: only "User-Agent" and "Accept" go along
};

// A redirect is followed only for 301, 302, 303, 307 and 308 with a "Location", and
// for a request with a body only on 307 and 308 (which keep the method and body);
// never from https to plain http, never more than `maxRedirects` times.
Hop nextHop (const juce::String& currentUrl, const juce::String& method, int status, const juce::String& location,
             Redirects policy, int hopsSoFar, int maxRedirects, PlainHttp plainHttp);

//==============================================================================
// Cancelling

// A call's cancel switch, shared by the thread that makes the call and any thread that
// may end it. cancel() ends the request in flight (its wait for the server included)
// and makes every later call with this switch end at once, without a byte sent, until
// reset(). One call at a time per switch.
class Cancel
{
public:
    Cancel() = default;
    void cancel();
    void reset();
    bool isCancelled() const;

private:
    friend struct Flight;
    mutable std::mutex lock;
    juce::WebInputStream* stream = nullptr;   // the request in flight, while one is
    bool cancelled = false;
    bool expired = false;                     // the call's deadline passed

    JUCE_DECLARE_NON_COPYABLE (Cancel)
};

//==============================================================================
// Calls

struct Request
{
    juce::String url;
    juce::String method = "GET";                // GET, POST or PUT, in any case; others are refused
    juce::StringPairArray headers;              // sent in this order
    juce::MemoryBlock body;                     // POST and PUT only
    juce::File bodyFile;                        // or the body from a file
    // Headers holding a secret (an API key, a token): the call is refused when it would
    // send one over plain http to a host other than this computer.
    juce::StringArray secretHeaders;

    int timeoutMs = 10000;                      // connecting, and the longest curl allows a transfer to
                                                // stay below 100 bytes a second (rounded up to seconds)
    int deadlineMs = 0;                         // the whole call, redirects included; 0: none
    juce::int64 maxBytes = 4 * 1024 * 1024;     // longest body taken; longer ends as tooLarge
    Redirects redirects = Redirects::none;
    int maxRedirects = 3;
    PlainHttp plainHttp = PlainHttp::loopbackOnly;

    // File sink: a 2xx body is written to the part file and renamed over saveTo only
    // when it arrived whole (and matches what is expected); otherwise the part file is
    // removed and saveTo is left as it was. Without one the body is kept in memory.
    juce::File saveTo;
    juce::File partFile;                        // where the body is written first; empty: "<saveTo>.part"
    juce::int64 expectedBytes = -1;             // -1: any length
    juce::String expectedSha256;                // hexadecimal; empty: not checked

    // Called on the calling thread after each piece of the body: bytes so far and the
    // announced length (-1 when not announced).
    std::function<void (juce::int64 received, juce::int64 total)> progress;
};

enum class Outcome
{
    done,            // an answer arrived whole (any status; a 3xx that was not followed too)
    refused,         // nothing sent: the address, a redirect's target, a header or the method is not allowed
    noAnswer,        // no HTTP answer: no connection, or the server closed before a status
    cancelled,       // ended through the Cancel switch
    timedOut,        // the deadline passed, or curl's time limit struck (timeoutMs in whole
                     // seconds, connecting or too slow), before the answer was whole
    transferError,   // the body ended early or broken (a short body, a bad chunk)
    tooLarge,        // the body is longer than maxBytes
    writeFailed,     // the file sink could not be written
    mismatch         // the file arrived whole but its length or SHA-256 differs from what was expected
};

struct Result
{
    Outcome outcome = Outcome::noAnswer;
    int status = 0;                  // the last answer's HTTP status; 0 when none came
    juce::StringPairArray headers;   // that answer's headers
    juce::MemoryBlock body;          // the body (memory sink, or a non-2xx answer of a file sink)
    juce::int64 bytes = 0;           // body bytes received
    juce::String sha256;             // of the file written (file sink, done)
    juce::String url;                // the address of the last hop
    int redirects = 0;               // redirects followed

    bool isSuccess() const { return outcome == Outcome::done && status >= 200 && status <= 299; }
    // The body as text from outside bytes (broken UTF-8 kept safe).
    juce::String text() const;
};

// Makes the call on the calling thread and returns when it has ended. Never throws.
Result fetch (const Request& request, Cancel* cancel = nullptr);

// A GET of something the maker's server publishes (a catalogue, a file), which may sit
// behind a content network: redirects to any allowed host, at most five; a longer body
// than maxBytes ends as tooLarge.
Request publishedGet (const juce::String& url, int timeoutMs, juce::int64 maxBytes);
// The same for a file of known length and SHA-256, written to saveTo through the part
// file (the default one when empty): cut off at the first byte beyond the length, kept
// only when it matches both.
Request verifiedFileGet (const juce::String& url, const juce::File& saveTo, const juce::File& partFile,
                         juce::int64 bytes, const juce::String& sha256, int timeoutMs);
// Progress of a download of known length, for a bar: 0 to 0.99 while it runs (1 is for
// a finished one), 0.5 when the length is not positive.
float runningFraction (juce::int64 done, juce::int64 total);
// Has a download of several files report into one bar: `done` grows from its value now by
// what this request receives, and `fraction` gets the running fraction of `total`. The
// counters must outlive the fetch.
void countProgress (Request& request, juce::int64& done, juce::int64 total, std::atomic<float>& fraction);
}
