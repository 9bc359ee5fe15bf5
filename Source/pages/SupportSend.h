#pragma once
// Carries a finished support report to the maker's support service ("apiBase" +
// "/api/v1/support/report"), uploads each file of an audio sample for a report that was
// sent ("/api/v1/support/sample"), and remembers the last five codes sent with their
// upload tokens (settings key "supportCodes").
//
// Every request runs on a thread of its own through the checked fetch: https, or plain
// http only to this computer; redirects only on the API base's own origin, so neither the
// report nor a token reaches another host; replies of at most 64 KiB; a time bound on
// the whole call. Without an API base nothing connects anywhere. Results come back on the
// message thread; the caller guards its own lifetime.
#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

namespace support
{
struct SendResult
{
    bool ok = false;
    juce::String code;           // the support code the service gave the report
    juce::String error;          // the text to show when ok is false
    juce::String uploadToken;
    bool duplicate = false;      // the service had this report already and updated it
    bool samples = false;        // the service takes audio samples for this report
    int statusCode = 0;          // 0 when no answer came
};

struct SentCode
{
    juce::String code, token;
    juce::int64 at = 0;          // milliseconds since 1970 when the report was sent
};

// Posts the report text; the callback runs once on the message thread (unless it is
// empty or the message loop has stopped).
void sendAsync (const juce::String& reportJson, std::function<void (SendResult)> callback);
// Whether this copy has a support address to send to (the settings file's, read now).
bool hasAddress();

// Uploads one sample file ("mix" or "dry") for a sent report's code with its token;
// the callback gets success and, on failure, the text to show.
void uploadSampleAsync (const juce::String& code, const juce::String& name, const juce::String& token,
                        const juce::File& file, std::function<void (bool ok, juce::String error)> callback);

// The remembered codes, newest first (at most 5).
std::vector<SentCode> recentCodes();
// Remembers a code as the newest, replacing an entry of the same code.
void rememberCode (const SentCode& entry);
// The upload token of a code sent less than 23 h 55 min before `nowMs`; else empty.
juce::String tokenFor (const juce::String& code, juce::int64 nowMs);
juce::String tokenFor (const juce::String& code);

// Ends every request still running and waits up to `waitMs` for their threads, and for
// the sample conversions that register here (runInBackground); the application calls it
// as it quits.
void cancelRequests (int waitMs);

// Runs the job on a detached thread that cancelRequests waits for.
void runInBackground (std::function<void()> job);

// The bounds of the calls, in milliseconds; tests shorten them.
struct Limits
{
    int reportDeadlineMs = 30000;
    int uploadDeadlineMs = 180000;
    int connectMs = 10000;
    juce::int64 maxReplyBytes = 65536;
    juce::int64 maxSampleBytes = 20971520;
};
Limits& limits();
}
