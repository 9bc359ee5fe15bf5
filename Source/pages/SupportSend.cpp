/*
 * Builds each support request on the caller's thread or a worker, runs it there through a
 * cancellable fetch, and posts the outcome back to the message thread. Workers and cancel switches
 * are recorded in one mutex-guarded Background object, through which cancelRequests ends the calls
 * and waits for the threads. The code list is separate from the sending: it lives in the shared
 * settings as JSON, newest first, and is rewritten whole by rememberCode. Sending a report does
 * not store its code, so the caller passes it to rememberCode if tokenFor is to find the token
 * later.
 */
#include "pages/SupportSend.h"
#include "core/CheckedFetch.h"
#include "core/MakerSettings.h"
#include "core/ServerProblem.h"
#include "core/SharedSettings.h"
#include "core/compat/JsonText.h"
#include "core/RegularFile.h"
#include <juce_events/juce_events.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <pthread.h>

namespace support
{
namespace
{
constexpr const char* codesKey = "supportCodes";
constexpr const char* reportPath = "/api/v1/support/report";
constexpr const char* samplePath = "/api/v1/support/sample";
// tokenFor compares with a strict less-than, so a token exactly 86100000 ms old already counts as
// expired.
constexpr juce::int64 tokenLifeMs = 86100000;   // 23 h 55 min
constexpr int maxCodes = 5;

// The requests and conversions running now, so that a quitting program can end them
// and wait for their threads before it tears down what they use.
struct Background
{
    // Guards running and cancels, and is the mutex that finished waits on. It is held only for
    // bookkeeping, never during a fetch or a job.
    std::mutex lock;
    std::condition_variable finished;
    // Jobs started by runInBackground and not yet finished, including jobs that make no request.
    // It can therefore be larger than the number of cancel switches.
    int running = 0;
    std::set<std::shared_ptr<checkedfetch::Cancel>> cancels;
};

Background& background()
{
    static auto* b = new Background();   // never destroyed: detached threads may outlive statics
    return *b;
}

juce::String apiBase()
{
    // Trailing slashes go because reportPath and samplePath begin with one. An address of nothing
    // but spaces or slashes ends up empty, which the callers treat as no address.
    auto base = makersettings::apiBase().trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return base;
}

juce::String cannotReach() { return TRANS ("Can't reach the server - please try again later"); }
// A call that got no answer at all: this computer offline, or the server silent.
juce::String noAnswer (const checkedfetch::Request& request, const checkedfetch::Result& reply)
{
    if (reply.status != 0)
        return cannotReach();   // an answer began but did not arrive whole
    return serverproblem::describe (serverproblem::failedCall (request.url, reply.outcome), "Zorva", request.url, {});
}
juce::String noAddress() { return TRANS ("No support address is set on this computer"); }

// Makes one call with a cancel switch that cancelRequests can reach.
checkedfetch::Result fetchCancellable (const checkedfetch::Request& request)
{
    // The local shared pointer keeps the switch alive for the whole fetch, which receives only a
    // raw pointer. The set holds a second reference so that cancelRequests can use it from another
    // thread.
    auto cancel = std::make_shared<checkedfetch::Cancel>();
    {
        auto& b = background();
        const std::lock_guard<std::mutex> g (b.lock);
        b.cancels.insert (cancel);
    }
    // The lock is free here. Holding it across the call would stop cancelRequests from reaching
    // the switch until the call had ended by itself.
    auto result = checkedfetch::fetch (request, cancel.get());
    auto& b = background();
    const std::lock_guard<std::mutex> g (b.lock);
    b.cancels.erase (cancel);
    return result;
}

checkedfetch::Request requestTo (const juce::String& url, const char* method, int deadlineMs)
{
    checkedfetch::Request r;
    r.url = url;
    r.method = method;
    // Two separate bounds: timeoutMs comes from the connect limit, while deadlineMs is the
    // caller's bound on the whole call and differs between report and upload.
    r.timeoutMs = limits().connectMs;
    r.deadlineMs = deadlineMs;
    r.maxBytes = limits().maxReplyBytes;
    r.redirects = checkedfetch::Redirects::sameOrigin;
    r.maxRedirects = 5;
    return r;
}

template <typename Call>
void post (Call&& call)
{
    // The call runs later, when the caller's locals are gone, so it must own all that it captures.
    juce::MessageManager::callAsync (std::forward<Call> (call));
}

// The body: {"report": <the text as built>} when the text is JSON, else a null report.
// The text goes in as it is, so support receives exactly what the page showed.
juce::String bodyFor (const juce::String& reportJson)
{
    juce::var parsed;
    // The size and depth check comes before the parse, so text outside the limits is never parsed.
    // For example {"a":1} gives {"report": {"a":1}}, while empty or broken text gives {"report":
    // null}; the parsed value itself is thrown away.
    const bool json = reportJson.trim().isNotEmpty() && jsontext::withinLimits (reportJson)
                      && juce::JSON::parse (reportJson, parsed).wasOk();
    return "{\"report\": " + (json ? reportJson.trim() : juce::String ("null")) + "}";
}

SendResult readReply (const checkedfetch::Request& request, const checkedfetch::Result& reply)
{
    SendResult result;
    // The default text for a reply that arrives whole but is not a JSON object. It also stays in
    // place on success without a message, so callers must look at ok before they use error.
    result.error = cannotReach();
    result.statusCode = reply.status;
    if (reply.outcome != checkedfetch::Outcome::done)
    {
        result.error = noAnswer (request, reply);
        return result;
    }

    const auto answer = jsontext::parseOutside (reply.text());
    if (! answer.isObject())
        return result;
    // Success is decided by the body's ok field, not by the HTTP status; a missing field counts as
    // false.
    result.ok = (bool) answer.getProperty ("ok", false);
    result.code = answer.getProperty ("code", {}).toString();
    result.uploadToken = answer.getProperty ("upload_token", {}).toString();
    result.duplicate = (bool) answer.getProperty ("duplicate", false);
    result.samples = (bool) answer.getProperty ("samples", false);
    const auto message = answer.getProperty ("message", {}).toString();
    if (message.isNotEmpty())
        result.error = message;
    else if (! result.ok)
    {
        // The reason in brackets is the body's error field, or the HTTP status when the body has
        // none, for example "(503)".
        const auto why = answer.getProperty ("error", {});
        result.error = TRANS ("The server refused the report") + " ("
                       + (why.isVoid() ? juce::String (reply.status) : why.toString()) + ")";
    }
    return result;
}

juce::var codesToVar (const std::vector<SentCode>& codes)
{
    juce::Array<juce::var> list;
    for (const auto& c : codes)
    {
        // The var made from this pointer takes a counted reference to the object, so the list owns
        // it and nothing is deleted by hand.
        auto* o = new juce::DynamicObject();
        o->setProperty ("code", c.code);
        o->setProperty ("token", c.token);
        o->setProperty ("at", c.at);
        list.add (juce::var (o));
    }
    return list;
}
}

Limits& limits()
{
    // One shared, changeable set of values that worker threads read too, without a lock. Change
    // them before a request starts.
    static Limits l;
    return l;
}

void runInBackground (std::function<void()> job)
{
    auto& b = background();
    {
        const std::lock_guard<std::mutex> g (b.lock);
        // Counted before the thread exists, so a cancelRequests call made straight after this
        // function returns already waits for the job.
        ++b.running;
    }
    std::thread ([job = std::move (job)]
    {
        // Linux allows 15 characters for a thread name; a longer one is refused.
        pthread_setname_np (pthread_self(), "Support send");
        job();
        auto& bg = background();
        const std::lock_guard<std::mutex> g (bg.lock);
        // The count drops under the lock, so the waiting thread cannot miss the change between
        // testing its condition and going to sleep.
        --bg.running;
        bg.finished.notify_all();
    }).detach();
}

void cancelRequests (int waitMs)
{
    auto& b = background();
    std::unique_lock<std::mutex> g (b.lock);
    for (const auto& cancel : b.cancels)
        cancel->cancel();
    // Waiting releases the lock, which the workers need to remove their switches and lower the
    // count. A zero or negative waitMs tests the count once; when the time runs out the function
    // returns although jobs are still running.
    b.finished.wait_for (g, std::chrono::milliseconds (juce::jmax (0, waitMs)), [&b] { return b.running == 0; });
}

bool hasAddress()
{
    return apiBase().isNotEmpty();
}

void sendAsync (const juce::String& reportJson, std::function<void (SendResult)> callback)
{
    const auto base = apiBase();
    if (base.isEmpty())
    {
        SendResult result;
        result.error = noAddress();
        // Posted rather than called directly, so the callback never runs before sendAsync has
        // returned, just as with a real reply.
        post ([callback = std::move (callback), result]
        {
            if (callback)
                callback (result);
        });
        return;
    }

    auto request = requestTo (base + reportPath, "POST", limits().reportDeadlineMs);
    request.headers.set ("Content-Type", "application/json");
    const auto body = bodyFor (reportJson);
    // The byte count leaves out the terminating zero, so the body is exactly the UTF-8 text.
    request.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    runInBackground ([request = std::move (request), callback = std::move (callback)]
    {
        auto result = readReply (request, fetchCancellable (request));
        post ([callback, result]
        {
            if (callback)
                callback (result);
        });
    });
}

void uploadSampleAsync (const juce::String& code, const juce::String& name, const juce::String& token,
                        const juce::File& file, std::function<void (bool, juce::String)> callback)
{
    // The settings are read on the calling thread, before the worker starts.
    const auto base = apiBase();
    runInBackground ([base, code, name, token, file, callback = std::move (callback)]
    {
        // Every way out of the job goes through here, so the callback is posted once. On success
        // the text is blanked, whatever the caller passed.
        auto finish = [&callback] (bool ok, const juce::String& error)
        {
            post ([callback, ok, error]
            {
                if (callback)
                    callback (ok, ok ? juce::String() : error);
            });
        };
        if (base.isEmpty())
            return finish (false, noAddress());
        // Tested ahead of the read only to give a clearer message; the read applies the same bound
        // again, as the file may have changed in between.
        if (file.getSize() > limits().maxSampleBytes)
            return finish (false, TRANS ("The sample is too large to send. Please record a shorter one"));
        juce::MemoryBlock bytes;
        if (! regularfile::read (file, limits().maxSampleBytes, bytes))   // never a FIFO
            return finish (false, TRANS ("The sample file could not be read"));

        // withParameter escapes the values, so a code or token with reserved characters cannot
        // break the query.
        const auto url = juce::URL (base + samplePath)
                             .withParameter ("code", code)
                             .withParameter ("name", name)
                             .withParameter ("token", token);
        auto request = requestTo (url.toString (true), "PUT", limits().uploadDeadlineMs);
        // An upload gets at least 30 s here even when connectMs is lower, as its default of 10000
        // is.
        request.timeoutMs = juce::jmax (request.timeoutMs, 30000);
        request.headers.set ("Content-Type", "audio/flac");
        request.body = std::move (bytes);
        const auto reply = fetchCancellable (request);
        if (reply.outcome != checkedfetch::Outcome::done)
            return finish (false, noAnswer (request, reply));

        const auto answer = jsontext::parseOutside (reply.text());
        const bool ok = jsontext::isObject (answer) && (bool) answer.getProperty ("ok", false);
        const auto message = jsontext::isObject (answer) ? answer.getProperty ("message", {}).toString() : juce::String();
        if (message.isNotEmpty())
            return finish (ok, message);
        finish (ok, TRANS ("The server refused the sample") + " (" + juce::String (reply.status) + ")");
    });
}

namespace
{
// The stored codes; `notNow` is set when the stored text could not be read for now (too
// many names read lately): it is not damaged then, and must not be written over.
std::vector<SentCode> storedCodes (bool& notNow)
{
    std::vector<SentCode> codes;
    notNow = false;
    auto settings = sharedsettings::open();
    if (settings == nullptr)
        return codes;
    const auto reading = jsontext::parseStored (settings->getValue (codesKey));
    notNow = reading.notNow();
    const auto& parsed = reading.value;
    if (auto* list = parsed.getArray())
        for (const auto& entry : *list)
        {
            // An entry that is not an object still yields an element, with empty texts and time 0,
            // so one bad entry does not lose the rest.
            SentCode c;
            if (jsontext::isObject (entry))
            {
                c.code = entry.getProperty ("code", {}).toString();
                c.token = entry.getProperty ("token", {}).toString();
                c.at = (juce::int64) entry.getProperty ("at", (juce::int64) 0);
            }
            codes.push_back (c);
        }
    return codes;
}
}

std::vector<SentCode> recentCodes()
{
    bool notNow = false;
    return storedCodes (notNow);
}

void rememberCode (const SentCode& entry)
{
    // Without this test unavailable settings would look like an empty list, and the code below
    // would go on to write a list holding only the new entry.
    if (sharedsettings::open() == nullptr)
        return;
    bool notNow = false;
    auto codes = storedCodes (notNow);
    if (notNow)
        return;   // the codes stored before stay; this one is not remembered
    // Removing the old entry first keeps each code once. From A B C D E, remembering C gives C A B
    // D E, and remembering F gives F A B C D.
    codes.erase (std::remove_if (codes.begin(), codes.end(), [&entry] (const SentCode& c) { return c.code == entry.code; }), codes.end());
    codes.insert (codes.begin(), entry);
    if (codes.size() > (size_t) maxCodes)
        codes.resize ((size_t) maxCodes);
    sharedsettings::setValue (codesKey, jsontext::write (codesToVar (codes), jsontext::Layout::singleLine));
}

juce::String tokenFor (const juce::String& code, juce::int64 nowMs)
{
    for (const auto& c : recentCodes())
        if (c.code == code)
            return nowMs - c.at < tokenLifeMs ? c.token : juce::String();
    return {};
}

juce::String tokenFor (const juce::String& code)
{
    return tokenFor (code, juce::Time::currentTimeMillis());
}
}
