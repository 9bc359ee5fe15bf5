#pragma once
// The scene library's threads: the catalogue fetch and the downloads. Only the library
// and its tests use this header.
#include "camera/CameraLibrary.h"
#include "core/CheckedFetch.h"
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace zvcam
{
namespace library
{
// The server's text for a failed request, by the HTTP status (0: no answer).
juce::String statusText (int status);
// "Could not write to the Zorva folder (<folder>)".
juce::String writeFailure (const juce::File& folder);
// "<variant>-<16 hexadecimal digits>.<extension>": the only names the library gives the
// files of a variant, so a variant whose name begins like another's is never taken for it.
bool isVariantFile (const juce::String& fileName, const juce::String& variant);
}

// The target files being fetched, one run at a time each: two runs that want the same
// file (the basic pack and a single download of one of its items) would otherwise write
// and rename into the same item folder at once.
class CameraLibrary::Claims
{
public:
    // Takes the file for the caller, first waiting while another run holds it; false
    // (and nothing taken) once `stop` says the caller is ending.
    bool take (const juce::File& file, const std::function<bool()>& stop);
    void release (const juce::File& file);

private:
    std::mutex lock;
    std::condition_variable freed;
    std::set<juce::String> held;
};

class CameraLibrary::CatalogFetch : public juce::Thread
{
public:
    // Starts the thread at once.
    CatalogFetch (CameraLibrary& owner, juce::String url);
    // Cancels the request and waits for the thread.
    ~CatalogFetch() override;
    void run() override;
    void beginStop();

    juce::var result;        // the fetched catalogue; void when none arrived whole
    int status = 0;          // the answer's HTTP status; 0 when none came
    checkedfetch::Outcome outcome = checkedfetch::Outcome::noAnswer;
    std::atomic<bool> done { false };

private:
    CameraLibrary& owner;
    const juce::String url;
    checkedfetch::Cancel cancel;
};

class CameraLibrary::Download : public juce::Thread
{
public:
    Download (CameraLibrary& owner, std::vector<Job> jobs, juce::String baseUrl);
    // Cancels the request in flight and waits for the thread.
    ~Download() override;
    void run() override;
    // Asks the thread to end and cancels its request, without waiting.
    void beginStop();

    // The part file of the job in this run: beside the target, "<target name>.<token>.part".
    juce::File partFor (const Job& job) const;

    std::atomic<float> progress { 0.0f };
    std::atomic<bool> done { false };
    juce::String error;              // read only after done
    const std::vector<Job> jobs;
    const juce::String token;        // random, lower-case hexadecimal

private:
    juce::String runJob (const Job& job);
    juce::String addressOf (const Job& job, juce::String& error);

    CameraLibrary& owner;
    const juce::String baseUrl;
    juce::int64 totalBytes = 0;
    juce::int64 doneBytes = 0;
    checkedfetch::Cancel cancel;
};
}
