/*
 * Runs one HTTP request on the calling thread and accepts its answer only within the limits the
 * request sets. fetch checks the address and headers, then makes one connection per hop and lets
 * nextHop decide whether a redirect is followed, refused or taken as the answer. A body goes
 * through Sink into memory or into a part file that replaces the target once its size and hash
 * match. Cancel, Flight and Watchdog share one lock and one stream pointer, so another thread can
 * end a transfer; a stream must be deregistered before it is destroyed.
 */
#include "core/CheckedFetch.h"
#include "core/compat/JsonText.h"
#include "core/RegularFile.h"
#include <juce_cryptography/juce_cryptography.h>
#include <chrono>
#include <limits>
#include <cstdio>
#include <condition_variable>
#include <thread>
#include <pthread.h>

namespace checkedfetch
{
//==============================================================================
juce::String hostOf (const juce::String& address)
{
    const int colon = address.indexOfChar (':');
    if (colon <= 0)
        return {};
    const auto afterScheme = address.substring (colon + 1);
    if (! afterScheme.startsWith ("//"))
        return {};
    const auto rest = afterScheme.substring (2);
    const int end = rest.indexOfAnyOf ("/?#");
    const auto authority = (end < 0 ? rest : rest.substring (0, end)).toLowerCase();
    // User names, percent escapes and backslashes are refused because another URL parser could
    // read a different host out of the same text.
    if (authority.isEmpty() || authority.containsAnyOf ("@%\\"))
        return {};

    juce::String host, port;
    if (authority.startsWithChar ('['))
    {
        // An IPv6 host keeps its brackets, so its own colons are not taken for the start of a
        // port: "[::1]:8080" gives "[::1]".
        const int close = authority.indexOfChar (']');
        if (close < 0)
            return {};
        host = authority.substring (0, close + 1);
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return {};
        port = after.substring (1);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", false, false);
    }
    // An empty port passes, as in "host:"; a second colon ends up in the port text and fails the
    // digit test.
    if (host.isEmpty() || host == "[]" || ! port.containsOnly ("0123456789") || port.length() > 5)
        return {};
    return host;
}

namespace
{
// The numbers of a dotted IPv4 address ("a.b.c.d", each 0 to 255); empty otherwise.
juce::Array<int> ipv4Parts (const juce::String& host)
{
    if (! host.containsOnly ("0123456789."))
        return {};
    auto parts = juce::StringArray::fromTokens (host, ".", "");
    // Short forms such as "127.1" are not expanded; they yield no numbers and so count as neither
    // loopback nor private.
    if (parts.size() != 4)
        return {};
    juce::Array<int> numbers;
    for (auto& part : parts)
    {
        // The length is tested before the value, so a long run of digits cannot overflow the
        // conversion to int.
        if (part.isEmpty() || part.length() > 3 || part.getIntValue() > 255)
            return {};
        numbers.add (part.getIntValue());
    }
    return numbers;
}

bool isControl (juce::juce_wchar c) { return c < 0x20 || c == 0x7f; }

juce::String schemeInLowerCase (const juce::String& address)
{
    for (auto* scheme : { "https://", "http://" })
        if (address.startsWithIgnoreCase (scheme))
            return juce::String (scheme) + address.substring ((int) std::strlen (scheme));
    return address;
}

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a "Location" names, seen from the address that answered with it.
juce::String resolveLocation (const juce::String& current, const juce::String& location)
{
    const auto l = location.trim();
    if (l.isEmpty())
        return {};
    // An address of its own ("scheme:..."), whatever the scheme: the rule judges it.
    const int colon = l.indexOfChar (':');
    // The text before the colon must look like a scheme, so a relative "a/b:c" is not mistaken for
    // an absolute address: "a/b" contains a slash.
    if (colon > 0 && l.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-")
        && juce::CharacterFunctions::isLetter (l[0]))
        return schemeInLowerCase (l);
    const int schemeEnd = current.indexOf ("://");
    if (schemeEnd < 0)
        return {};
    if (l.startsWith ("//"))
        return current.substring (0, schemeEnd + 1) + l;
    // The search starts behind "://", so the slashes of the scheme are not taken for the path.
    const int pathStart = current.indexOfAnyOf ("/?#", schemeEnd + 3);
    const auto origin = pathStart < 0 ? current : current.substring (0, pathStart);
    if (l.startsWithChar ('/'))
        return origin + l;
    // A relative path: beside the last segment of the current path.
    auto path = pathStart < 0 ? juce::String ("/") : current.substring (pathStart).upToFirstOccurrenceOf ("?", false, false)
                                                                                   .upToFirstOccurrenceOf ("#", false, false);
    if (! path.startsWithChar ('/'))
        path = "/";
    return origin + path.upToLastOccurrenceOf ("/", true, false) + l;
}
}

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    const auto parts = ipv4Parts (host);
    return parts.size() == 4 && parts[0] == 127;
}

bool isPrivateNetworkHost (const juce::String& host)
{
    if (host == "localhost" || host == "::1" || host.endsWith (".local") || host.endsWith (".localhost"))
        return true;
    const auto parts = ipv4Parts (host);
    if (parts.size() != 4)
        return false;
    const int a = parts[0], b = parts[1];
    return a == 10 || a == 127 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

// Expects the scheme in lower case. Https may go to any host that parses; plain http goes to this
// computer, or to the private network if the request permits that. Spaces and control characters
// are refused first, since they could break up the request line.
bool isAllowedAddress (const juce::String& address, PlainHttp plainHttp)
{
    for (auto c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;
    if (address.startsWith ("https://"))
        return hostOf (address).isNotEmpty();
    if (! address.startsWith ("http://"))
        return false;
    const auto host = hostOf (address);
    if (host.isEmpty())
        return false;
    if (isLoopbackHost (host))
        return true;
    const auto bare = host.startsWithChar ('[') ? host.substring (1, host.length() - 1) : host;
    return plainHttp == PlainHttp::privateNetwork && isPrivateNetworkHost (bare);
}

juce::String originOf (const juce::String& address)
{
    const auto host = hostOf (address);
    if (host.isEmpty())
        return {};
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.substring (0, rest.indexOfAnyOf ("/?#") < 0 ? rest.length() : rest.indexOfAnyOf ("/?#"));
    // Searching behind the last bracket skips the colons of an IPv6 host; without a bracket the
    // index is -1 and the whole authority is searched.
    auto port = authority.substring (authority.lastIndexOfChar (']') + 1).fromFirstOccurrenceOf (":", false, false);
    if (port.isEmpty())
        port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    return scheme + "://" + host + ":" + juce::String (port.getIntValue());
}

// A colon or line break inside a name would change how the header line is split, so names are
// limited to visible ASCII without a colon.
bool isSafeHeaderName (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    for (auto c : name)
        if (isControl (c) || c == ':' || c == ' ' || c > 0x7e)
            return false;
    return true;
}

// A line break in a value would begin another header. Tabs are refused as well, while empty values
// and characters beyond ASCII pass.
bool isSafeHeaderValue (const juce::String& value)
{
    for (auto c : value)
        if (isControl (c))
            return false;
    return true;
}

// Decides on one answer without touching the network. Where it returns early the hop keeps its
// default action, and fetch then goes on to read this answer as the final one; refuse ends the
// whole call instead.
Hop nextHop (const juce::String& currentUrl, const juce::String& method, int status, const juce::String& location,
             Redirects policy, int hopsSoFar, int maxRedirects, PlainHttp plainHttp)
{
    Hop hop;
    const bool plainGet = method.equalsIgnoreCase ("GET");
    // With maxRedirects at 5, hopsSoFar runs from 0 to 4 for the redirects that are followed; a
    // sixth redirect answer is returned as it is.
    if (policy == Redirects::none || ! isRedirectStatus (status) || hopsSoFar >= maxRedirects)
        return hop;
    // 307 and 308 keep the method and body. The other statuses commonly turn a POST into a GET, so
    // for POST and PUT they are not followed.
    if (! plainGet && status != 307 && status != 308)
        return hop;
    const auto target = resolveLocation (currentUrl, location);
    if (target.isEmpty())
        return hop;
    // Two addresses that do not parse both have an empty origin; the second test keeps them from
    // counting as equal.
    hop.sameOrigin = originOf (target) == originOf (currentUrl) && originOf (target).isNotEmpty();
    if (policy == Redirects::sameOrigin && ! hop.sameOrigin)
        return hop;
    // Another origin is reached only by a plain GET, which carries nothing of the request.
    if (! hop.sameOrigin && ! plainGet)
        return hop;
    // A chain that has reached https may not fall back to http, not even to a loopback address
    // that would be allowed as a first request.
    if (! isAllowedAddress (target, plainHttp) || (currentUrl.startsWith ("https://") && ! target.startsWith ("https://")))
    {
        hop.action = Hop::Action::refuse;
        return hop;
    }
    hop.action = Hop::Action::follow;
    hop.url = target;
    return hop;
}

//==============================================================================
void Cancel::cancel()
{
    // The lock stays held during the stream's cancel, so the fetching thread cannot get past
    // leave() and destroy the stream meanwhile. The flag lasts until reset(), so a fetch started
    // later with the same switch ends as cancelled too.
    const std::lock_guard<std::mutex> l (lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

void Cancel::reset()
{
    const std::lock_guard<std::mutex> l (lock);
    cancelled = false;
}

bool Cancel::isCancelled() const
{
    const std::lock_guard<std::mutex> l (lock);
    return cancelled;
}

// The fetch's side of a Cancel switch: registering the stream in flight, and the
// deadline's watchdog, which ends the stream from its own thread.
struct Flight
{
    explicit Flight (Cancel& c) : cancel (c)
    {
        // Clears what an earlier call's deadline left behind but keeps a cancel that came before
        // the start. The switch has room for one stream and one deadline flag, so it serves one
        // fetch at a time.
        const std::lock_guard<std::mutex> l (cancel.lock);
        cancel.expired = false;
    }

    // Registers the stream unless the call was cancelled or its time is up; from then on
    // cancel() and the deadline reach it.
    bool enter (juce::WebInputStream* stream)
    {
        // Testing the flags and storing the pointer under one lock leaves no gap in which a cancel
        // could be missed.
        const std::lock_guard<std::mutex> l (cancel.lock);
        if (cancel.cancelled || cancel.expired)
            return false;
        cancel.stream = stream;
        return true;
    }

    // Must run before the stream is destroyed; otherwise cancel() or expire() could call into a
    // dead object.
    void leave()
    {
        const std::lock_guard<std::mutex> l (cancel.lock);
        cancel.stream = nullptr;
    }

    void expire()
    {
        const std::lock_guard<std::mutex> l (cancel.lock);
        // The flag is set even when no stream is registered, as between two hops, so that the next
        // enter() refuses.
        cancel.expired = true;
        if (cancel.stream != nullptr)
            cancel.stream->cancel();
    }

    bool cancelled() const
    {
        const std::lock_guard<std::mutex> l (cancel.lock);
        return cancel.cancelled;
    }

    bool expired() const
    {
        const std::lock_guard<std::mutex> l (cancel.lock);
        return cancel.expired;
    }

    Cancel& cancel;
};

namespace
{
// Ends the call's stream when the deadline passes; gone with the call.
class Watchdog
{
public:
    Watchdog (Flight& flight, int ms)
    {
        // Zero or less means no deadline: no thread starts, and the destructor has nothing to
        // join.
        if (ms <= 0)
            return;
        thread = std::thread ([this, &flight, ms]
        {
            // Linux allows thread names of up to 15 characters; this one has 14.
            pthread_setname_np (pthread_self(), "Fetch deadline");
            std::unique_lock<std::mutex> l (lock);
            // The predicate covers a finish that came before the wait began as well as spurious
            // wake-ups; the result is false only if the time ran out with the call still going.
            if (! wake.wait_for (l, std::chrono::milliseconds (ms), [this] { return finished; }))
                flight.expire();
        });
    }

    // Wakes the thread at once instead of letting it sleep out the deadline. The join guarantees
    // that it no longer uses the flight when this returns.
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            finished = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

// Where a 2xx body goes: memory, or the part file beside the target.
class Sink
{
public:
    Sink (const Request& r, Result& res) : request (r), result (res) {}

    ~Sink()
    {
        // Closes the file before deleting it. Each early return in fetch relies on this to remove
        // a partial download; after a successful rename the path is empty and nothing is deleted.
        file.reset();
        if (part != juce::File())
            part.deleteFile();
    }

    bool begin (bool toFile)
    {
        if (! toFile)
            return true;
        // A rename cannot cross file systems, so the default part file sits beside the target; a
        // partFile chosen by the caller has to be on the target's file system as well.
        part = request.partFile != juce::File() ? request.partFile
                                                : request.saveTo.getSiblingFile (request.saveTo.getFileName() + ".part");
        // JUCE's output stream appends to an existing file, so a leftover part would end up in
        // front of the new data.
        part.deleteFile();
        file = std::make_unique<juce::FileOutputStream> (part, 65536);
        return file->openedOk();
    }

    bool write (const void* data, size_t size)
    {
        if (file != nullptr)
            return file->write (data, size);
        result.body.append (data, size);
        return true;
    }

    // Checks and moves the part file over the target; false with the outcome set.
    bool finish()
    {
        if (file == nullptr)
            return true;
        // Buffered data may fail to reach the disk only at the flush, so the status is read after
        // it.
        file->flush();
        const bool written = file->getStatus().wasOk();
        file.reset();
        if (! written)
        {
            result.outcome = Outcome::writeFailed;
            return false;
        }
        // The hash is computed from the file read back, not from the bytes as they arrived. It
        // stays in the result after a mismatch, too.
        result.sha256 = juce::SHA256 (part).toHexString();
        // A negative size or an empty hash switches off that check. Bodies kept in memory never
        // get here, so neither expectation applies to them.
        if ((request.expectedBytes >= 0 && part.getSize() != request.expectedBytes)
            || (request.expectedSha256.isNotEmpty() && ! result.sha256.equalsIgnoreCase (request.expectedSha256.trim())))
        {
            result.outcome = Outcome::mismatch;
            return false;
        }
        // One rename over the target: until it happens the earlier file stays whole.
        if (std::rename (part.getFullPathName().toRawUTF8(), request.saveTo.getFullPathName().toRawUTF8()) != 0)
        {
            result.outcome = Outcome::writeFailed;
            return false;
        }
        part = juce::File();
        return true;
    }

private:
    const Request& request;
    Result& result;
    juce::File part;
    std::unique_ptr<juce::FileOutputStream> file;
};

// Runs once, for the first address. On later hops nextHop checks the address again, and headerText
// cuts the headers down once the origin has changed.
bool validRequest (const Request& request, const juce::String& url)
{
    const auto& method = request.method;
    if (! (method.equalsIgnoreCase ("GET") || method.equalsIgnoreCase ("POST") || method.equalsIgnoreCase ("PUT")))
        return false;
    if (! isAllowedAddress (url, request.plainHttp))
        return false;
    const auto& names = request.headers.getAllKeys();
    const auto& values = request.headers.getAllValues();
    for (int i = 0; i < names.size(); ++i)
        if (! isSafeHeaderName (names[i]) || ! isSafeHeaderValue (values[i]))
            return false;
    // A secret goes only over https, or to this computer.
    if (url.startsWith ("http://") && ! isLoopbackHost (hostOf (url)))
        for (auto& secret : request.secretHeaders)
            if (request.headers.containsKey (secret))
                return false;
    return true;
}

// The header text of one hop, one "name: value" line each, in the request's order.
juce::String headerText (const juce::StringPairArray& headers, bool sameOrigin, bool withBody)
{
    juce::String text;
    const auto& names = headers.getAllKeys();
    const auto& values = headers.getAllValues();
    // Once the chain has left the first origin just User-Agent and Accept go along, so credentials
    // in other headers do not reach another host.
    for (int i = 0; i < names.size(); ++i)
        if (sameOrigin || names[i].equalsIgnoreCase ("User-Agent") || names[i].equalsIgnoreCase ("Accept"))
            text << names[i] << ": " << values[i] << "\r\n";
    // curl would otherwise hold a body back for a second waiting for "100 Continue".
    if (withBody)
        text << "Expect:\r\n";
    return text;
}
}

// Covers bodies held in memory; after a download into a file this is empty, because the sink wrote
// the bytes there.
juce::String Result::text() const
{
    return jsontext::fromUtf8Bytes (static_cast<const char*> (body.getData()), body.getSize());
}

Result fetch (const Request& request, Cancel* cancelSwitch)
{
    Result result;
    // Stands in when the caller passes no switch, so the deadline works the same way without one.
    Cancel own;
    Flight flight (cancelSwitch != nullptr ? *cancelSwitch : own);
    // Declared after the flight and so destroyed before it, which keeps the reference in its
    // thread valid. The deadline spans the whole call with all its hops, whereas timeoutMs applies
    // to each connection.
    Watchdog watchdog (flight, request.deadlineMs);

    auto url = schemeInLowerCase (request.url.trim());
    result.url = url;
    if (! validRequest (request, url))
    {
        result.outcome = Outcome::refused;
        return result;
    }

    const bool isGet = request.method.equalsIgnoreCase ("GET");
    juce::MemoryBlock body;
    if (! isGet)
    {
        body = request.body;
        // A body in memory takes precedence over bodyFile. A file that cannot be read ends the
        // call before anything is sent.
        if (body.isEmpty() && request.bodyFile != juce::File()
            && ! regularfile::read (request.bodyFile, std::numeric_limits<juce::int64>::max(), body))
        {
            result.outcome = Outcome::refused;
            return result;
        }
    }

    bool sameOrigin = true;
    // The loop has no limit of its own; nextHop ends it by no longer following once maxRedirects
    // is reached.
    for (int hops = 0;; ++hops)
    {
        // Keeps the query exactly as written; JUCE's parsing constructor would take it apart into
        // parameters.
        auto target = juce::URL::createWithoutParsing (url);
        if (! isGet)
            target = target.withPOSTData (body);
        auto web = std::make_unique<juce::WebInputStream> (target, false);
        web->withExtraHeaders (headerText (request.headers, sameOrigin, ! isGet));
        web->withConnectionTimeout (juce::jmax (1, request.timeoutMs));
        // Redirects are not left to curl, so that each new address passes through nextHop first.
        web->withNumRedirectsToFollow (0);
        // JUCE picks POST when there is body data and GET otherwise, so PUT and a POST with an
        // empty body have to be named.
        if (request.method.equalsIgnoreCase ("PUT"))
            web->withCustomRequestCommand ("PUT");
        else if (! isGet && body.isEmpty())
            web->withCustomRequestCommand ("POST");

        // curl gives up on its own once its time limits strike (JUCE sets them to the
        // time-out in whole seconds); that is a time-out too, not a broken answer.
        const auto hopStarted = juce::Time::getMillisecondCounterHiRes();
        // A time-out of 1500 ms rounds up to 2000, so a failure 1900 ms or more into the hop
        // counts as timed out; the 100 ms allow for curl stopping slightly early.
        const double curlLimitMs = (double) ((juce::jmax (1, request.timeoutMs) + 999) / 1000) * 1000.0;
        // The common exit for failures. The outcome passed in counts only if neither deadline nor
        // cancel struck, because both show up as an ordinary broken transfer; the deadline wins if
        // both did. The partial body is dropped. Calling it after the stream is already gone does
        // no harm.
        auto ended = [&] (Outcome outcome)
        {
            flight.leave();
            web.reset();
            result.body.reset();
            const bool curlTimedOut = (outcome == Outcome::noAnswer || outcome == Outcome::transferError)
                                      && juce::Time::getMillisecondCounterHiRes() - hopStarted >= curlLimitMs - 100.0;
            result.outcome = flight.expired() ? Outcome::timedOut
                           : flight.cancelled() ? Outcome::cancelled
                           : curlTimedOut ? Outcome::timedOut : outcome;
            if (result.outcome == Outcome::timedOut || result.outcome == Outcome::cancelled)
                result.status = 0;
            return result;
        };

        if (! flight.enter (web.get()))
            return ended (Outcome::cancelled);

        const bool connected = web->connect (nullptr);
        result.status = juce::jmax (0, web->getStatusCode());
        result.headers = web->getResponseHeaders();
        result.url = url;
        if (! connected || result.status == 0)
            return ended (Outcome::noAnswer);

        const auto hop = nextHop (url, request.method, result.status, result.headers.getValue ("Location", {}),
                                  request.redirects, hops, request.maxRedirects, request.plainHttp);
        if (hop.action == Hop::Action::refuse)
            return ended (Outcome::refused);
        if (hop.action == Hop::Action::follow)
        {
            flight.leave();
            web.reset();
            if (flight.expired() || flight.cancelled())
                return ended (Outcome::cancelled);
            url = hop.url;
            // Once false this stays false: a chain from a to b and back to a does not get the full
            // headers again.
            sameOrigin = sameOrigin && hop.sameOrigin;
            ++result.redirects;
            continue;
        }

        // The answer's body: into the sink for a 2xx answer, else into memory.
        const bool toFile = request.saveTo != juce::File() && result.status >= 200 && result.status <= 299;
        Sink sink (request, result);
        if (! sink.begin (toFile))
            return ended (Outcome::writeFailed);
        const auto declared = web->getTotalLength();
        // An unknown length is reported as -1 and passes here; the check inside the loop then
        // enforces the limit.
        if (declared > request.maxBytes)
            return ended (Outcome::tooLarge);
        juce::HeapBlock<char> buffer (65536);
        while (! web->isExhausted())
        {
            const int n = web->read (buffer, 65536);
            if (n < 0)
                return ended (Outcome::transferError);
            // An empty read alone does not mean the end; unless the stream reports an error,
            // isExhausted decides.
            if (n == 0)
            {
                if (web->isError())
                    break;
                continue;
            }
            // Checked before writing, so nothing beyond the limit is stored: with 100000 allowed,
            // 65536 bytes received and 40000 more arriving, the call ends here.
            if (result.bytes + n > request.maxBytes)
                return ended (Outcome::tooLarge);
            result.bytes += n;
            if (! sink.write (buffer, (size_t) n))
                return ended (Outcome::writeFailed);
            // Runs on the fetching thread between reads, so a slow callback slows the transfer.
            // The second value is -1 when the length is unknown.
            if (request.progress)
                request.progress (result.bytes, declared);
        }
        // A connection that closes early can look like a normal end; 900 bytes of a declared 1000
        // are a transfer error.
        if (web->isError() || (declared >= 0 && result.bytes != declared))
            return ended (Outcome::transferError);
        flight.leave();
        web.reset();
        // The last point at which a cancel or the deadline counts; hashing and renaming then run
        // to completion.
        if (flight.expired() || flight.cancelled())
            return ended (Outcome::cancelled);
        // The sink has already set the outcome, which ended() would overwrite.
        if (! sink.finish())
            return result;
        // Done means that an answer arrived whole, whatever its status: a 404 also ends here, with
        // its text in memory and no file written, so callers must look at status too.
        result.outcome = Outcome::done;
        return result;
    }
}

// Redirects may lead to other hosts, yet nextHop still refuses a step from https to http.
Request publishedGet (const juce::String& url, int timeoutMs, juce::int64 maxBytes)
{
    Request request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxBytes;
    request.redirects = Redirects::anyHost;
    request.maxRedirects = 5;
    return request;
}

Request verifiedFileGet (const juce::String& url, const juce::File& saveTo, const juce::File& partFile,
                         juce::int64 bytes, const juce::String& sha256, int timeoutMs)
{
    // The expected size doubles as the limit, so a longer body is cut off during the transfer and
    // a shorter one fails in the sink. A size of -1 for "unknown" would not work here, as the
    // limit would be -1 too.
    auto request = publishedGet (url, timeoutMs, bytes);
    request.saveTo = saveTo;
    request.partFile = partFile;
    request.expectedBytes = bytes;
    request.expectedSha256 = sha256;
    return request;
}

float runningFraction (juce::int64 done, juce::int64 total)
{
    // Stays at 0.99 or below so that a running transfer does not look complete; an unknown total
    // shows as one half.
    return total > 0 ? juce::jlimit (0.0f, 0.99f, (float) ((double) done / (double) total)) : 0.5f;
}

void countProgress (Request& request, juce::int64& done, juce::int64 total, std::atomic<float>& fraction)
{
    // Progress reports give the running total of one fetch, so the bytes of earlier files are held
    // fixed here: 3000 before plus 1000 received of 8000 gives 0.5. Call this anew before each
    // file. done and fraction are captured by reference and must outlive the request's use.
    const auto before = done;
    request.progress = [&done, &fraction, before, total] (juce::int64 received, juce::int64)
    {
        done = before + received;
        fraction.store (runningFraction (done, total));
    };
}
}
