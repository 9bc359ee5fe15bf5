/*
 * Code under test calls send() on its own threads while the test steers and inspects from another,
 * and one mutex with one condition variable joins the two. A test calls hold() before the request
 * it wants to stop, waits for it with waitForRequests(), then calls release(). The functions after
 * the class build scripted answers in the chat completions format, so a test states only texts and
 * tool calls.
 */
#pragma once
// A stand-in HTTP transport for the turn engine and the session: it answers from a
// script in order, keeps every request, and can hold a request until the test lets it
// go, ignoring its cancel (a transport stuck inside the network).
#include "assistant/HttpTransport.h"
#include "assistant/JsonValues.h"
#include <condition_variable>
#include <mutex>

namespace assisttest
{
class ScriptedTransport : public assistant::HttpTransport
{
public:
    explicit ScriptedTransport (std::vector<assistant::HttpResponse> script = {}) : answers (std::move (script)) {}

    assistant::HttpResponse send (const assistant::HttpRequest& request) override
    {
        std::unique_lock<std::mutex> l (mutex);
        // Recorded before any waiting, so waitForRequests() already sees a request that is still
        // held.
        sent.push_back (request);
        ++inFlight;
        changed.notify_all();
        if (toHold > 0)
        {
            --toHold;
            // Tickets number the held requests. With two held, release() sets released to 2 and
            // both go; the next held one draws ticket 3 and waits for another release().
            const int ticket = ++held;
            // The wait gives up the mutex, so cancel(), add() and the counters still work while a
            // request is stuck here.
            changed.wait (l, [this, ticket] { return released >= ticket; });
        }
        --inFlight;
        ++returned;
        changed.notify_all();
        // The answer is chosen after the hold, not on arrival: a request that overtakes a held one
        // takes the earlier answer, and add() can still supply one during the hold.
        if (next < answers.size())
            return answers[next++];
        // A request beyond the script gets a server error at once instead of blocking the test.
        return { 500, R"({"error": {"message": "no more answers"}})" };
    }

    void cancel() override
    {
        const std::lock_guard<std::mutex> l (mutex);
        // Only counted: it wakes nobody, so a held request stays held.
        ++cancels;
    }

    // The next n requests wait in send() until release(), whatever cancel() says.
    void hold (int n = 1)
    {
        const std::lock_guard<std::mutex> l (mutex);
        toHold += n;
    }

    // Lets every held request go.
    void release()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            // Covers only requests already waiting. Called before one arrives, it changes nothing
            // and that request will still wait.
            released = held;
        }
        changed.notify_all();
    }

    bool waitForRequests (size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> l (mutex);
        // Counts from construction on, not from this call, and gives false when the time runs out.
        return changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return sent.size() >= count; });
    }

    void add (assistant::HttpResponse answer)
    {
        const std::lock_guard<std::mutex> l (mutex);
        answers.push_back (std::move (answer));
    }

    std::vector<assistant::HttpRequest> requests()
    {
        const std::lock_guard<std::mutex> l (mutex);
        // A copy made under the lock, since another thread may add to the list while the test
        // reads.
        return sent;
    }

    int returnedCount()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return returned;
    }

    int cancelCount()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return cancels;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<assistant::HttpResponse> answers;
    size_t next = 0;
    std::vector<assistant::HttpRequest> sent;
    int toHold = 0, held = 0, released = 0;
    int inFlight = 0, returned = 0, cancels = 0;
};

// OpenAI-style answers.
inline assistant::HttpResponse replyAnswer (const juce::String& text)
{
    return { 200, jsontext::write (assistant::json::object ({ { "choices", juce::Array<juce::var> { assistant::json::object ({
                                       { "message", assistant::json::object ({ { "role", "assistant" }, { "content", text } }) },
                                       { "finish_reason", "stop" } }) } } }), jsontext::Layout::singleLine) };
}

struct CallSpec
{
    juce::String name;
    // Goes into the answer as a string, not as nested JSON, so a test can also pass arguments that
    // do not parse.
    juce::String argumentsJson;
};

inline assistant::HttpResponse callsAnswer (std::vector<CallSpec> calls, const juce::String& text = {})
{
    juce::Array<juce::var> list;
    // Ids start again at call_1 in each answer, so two scripted answers share ids.
    int n = 0;
    for (const auto& c : calls)
        list.add (assistant::json::object ({ { "id", "call_" + juce::String (++n) }, { "type", "function" },
                                            { "function", assistant::json::object ({ { "name", c.name }, { "arguments", c.argumentsJson } }) } }));
    // Without text the content is a void var, not an empty string.
    auto message = assistant::json::object ({ { "role", "assistant" }, { "content", text.isEmpty() ? juce::var() : juce::var (text) },
                                             { "tool_calls", list } });
    return { 200, jsontext::write (assistant::json::object ({ { "choices", juce::Array<juce::var> { assistant::json::object ({
                                       { "message", message }, { "finish_reason", "tool_calls" } }) } } }), jsontext::Layout::singleLine) };
}

// A propose_patch call's arguments: title and (id, value-as-JSON) pairs.
inline juce::String patchArgs (const juce::String& title, std::initializer_list<std::pair<const char*, const char*>> changes)
{
    // Values go in as raw JSON: 0.5 stays a number, and a text needs its own quotes. The title
    // below is quoted and escaped by JSON::toString.
    juce::StringArray items;
    for (const auto& [id, value] : changes)
        items.add (juce::String ("{\"id\": \"") + id + "\", \"value\": " + value + "}");
    return "{\"title\": " + juce::JSON::toString (title) + ", \"reason\": \"r\", \"changes\": [" + items.joinIntoString (", ") + "]}";
}
}
