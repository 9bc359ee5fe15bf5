#pragma once
// The sound library's background work: the catalogue fetch, the pack downloads and
// the decoding thread. Only PkLibrary and its tests use this header.
#include "pads/PkLibrary.h"
#include "core/CheckedFetch.h"
#include <atomic>
#include <deque>

namespace pklib
{
// One thread, "PK sounds", running queued jobs one at a time in order.
class DecodeThread : public juce::Thread
{
public:
    DecodeThread();
    ~DecodeThread() override;
    void add (std::function<void()> job);

private:
    void run() override;
    juce::CriticalSection lock;
    std::deque<std::function<void()>> jobs;
    juce::WaitableEvent wake;
};

// Unpacks the pack's own sounds ("<item id>.ogg" at the top of the zip) from the zip
// into the folder as regular files; everything else in the zip is ignored. False when
// a wanted entry is a link, larger than the caps or unreadable, or none is present.
bool unpackPack (const juce::File& zip, const PkLibrary::Pack& pack, const juce::File& into);

// Caps on the unpacked sounds.
constexpr juce::int64 maxSoundBytes = 64LL * 1024 * 1024;
constexpr juce::int64 maxUnpackedBytes = 512LL * 1024 * 1024;
}

class PkLibrary::CatalogFetch : public juce::Thread
{
public:
    CatalogFetch (PkLibrary& owner, juce::String address);
    ~CatalogFetch() override;
    void run() override;
    // Asks the thread to end and cancels its request, without waiting.
    void beginStop();

    juce::var result;
    std::atomic<bool> done { false };

private:
    PkLibrary& owner;
    juce::String address;
    checkedfetch::Cancel cancel;
};

class PkLibrary::Download : public juce::Thread
{
public:
    Download (PkLibrary& owner, const juce::String& group, std::vector<Pack> packs, juce::String baseUrl, juce::File staging);
    ~Download() override;
    void run() override;
    // Asks the thread to end and cancels its request, without waiting.
    void beginStop();

    const juce::String group;
    const std::vector<Pack> packs;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> finished { false };
    juce::String error;
    const juce::File staging;

private:
    juce::String fetchPack (const Pack& pack, juce::int64& received);
    // Ends the request that waits for the server, so that stopping never hangs on it.
    checkedfetch::Cancel cancel;
    PkLibrary& owner;
    const juce::String baseUrl;
    juce::int64 totalBytes = 0;
};
