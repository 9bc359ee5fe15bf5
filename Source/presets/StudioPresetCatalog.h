#pragma once
// The studio preset catalogue: the 17 built-in studio presets as the maker's server
// leaves them, plus the presets that exist only on the server. One process-wide
// object (juce::SharedResourcePointer) owns the current snapshot, the cache file
// "studio_presets.json" and the download thread.
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>
#include <vector>

#include "presets/StudioPresets.h"

namespace serverpresets
{
struct Builtin
{
    StudioPreset preset {};
    juce::String descVi, descEn;   // empty: readers show the built-in description
    bool hidden = false;
};

struct Online
{
    juce::String id;               // 1..40 of a-z, 0-9 and "-"
    juce::String nameVi, nameEn;
    juce::String descVi, descEn;
    StudioPreset preset {};        // "Live Stream" values with the server's on top
    int sort = 0;
    bool hidden = false;
};

struct Catalog
{
    Catalog();                     // the built-in catalogue, revision 0
    int rev = 0;
    std::vector<Builtin> builtins; // always 17, in the order of kStudioPresets
    std::vector<Online> online;    // by sort, then id
};

// Applies the valid fields of a "values" object to the preset; bad values are skipped,
// out-of-range values limited.
void applyValues (StudioPreset& preset, const juce::var& values);

// Builds a catalogue from the server's JSON; false when the document's shape is wrong.
bool parse (const juce::var& root, const juce::String& appVersion, Catalog& out);

// The studio preset of that number (limited to the built-in 17): the catalogue's
// replacement when the catalogue holds that many, else the built-in record. Everything
// that applies a studio preset (the processor, a take's voice) takes it from here.
StudioPreset effectivePreset (const Catalog* catalogue, int number);

// Whether an API base may be asked: "https://" with a host, or "http://" to
// 127.0.0.1, localhost or [::1]; never with a user part.
bool allowedAddress (const juce::String& address);
}

class StudioPresetCatalog : public juce::ChangeBroadcaster, private juce::AsyncUpdater
{
public:
    StudioPresetCatalog();
    ~StudioPresetCatalog() override;

    static juce::File defaultFile();

    std::shared_ptr<const serverpresets::Catalog> get() const;

    // Takes a parsed document; true when it was accepted and is now current.
    bool take (const juce::var& document, bool save);

    // Records an announced revision and the API base; a fetch follows on the message
    // thread when the revision is newer than the current one. Any thread.
    void requestRev (int revision, const juce::String& apiBase);
    // The revision most recently announced through requestRev (0 before any).
    int getRequestedRevision() const { return lastRequestedRev.load(); }

    // Longest body accepted, and the longest a download may take in all.
    static constexpr int maxBodyBytes = 1 << 20;
    static constexpr int maxFetchMs = 30000;

    class Fetch;

private:
    void handleAsyncUpdate() override;
    void loadCache();

    juce::CriticalSection catalogueLock;
    std::shared_ptr<const serverpresets::Catalog> current;
    std::atomic<int> pendingRev { 0 };
    std::atomic<int> lastRequestedRev { 0 };
    juce::CriticalSection baseLock;
    juce::String apiBase;
    std::unique_ptr<Fetch> fetch;
    juce::File cacheFile;
};
