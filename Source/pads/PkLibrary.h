#pragma once
#include <juce_events/juce_events.h>
#include "pads/SfxEngine.h"
#include <map>
#include <memory>
#include <vector>

// The library of short sounds for the pads: built-in sounds embedded in the program,
// and packs listed in a catalogue that are downloaded from the maker's server, one
// group at a time. It keeps the user's order, pins, hidden and new sounds in
// "PkLibrary/state.xml" in the data folder. One shared instance, reached through
// juce::SharedResourcePointer<PkLibrary>; message thread only. Background work (the
// catalogue fetch, one download thread per group, one decoding thread) hands its
// results back to the message thread.
class PkLibrary : public juce::ChangeBroadcaster, public juce::AsyncUpdater
{
public:
    struct Group
    {
        juce::String id, name;
        bool embedded = false;
    };
    struct Pack
    {
        juce::String id, group, key, sha256;
        juce::int64 bytes = 0;
        juce::StringArray items;
    };
    struct Item
    {
        juce::String id, name, group, sha256, pack;
        double seconds = 0.0;
    };
    using Installed = Item;

    // Packs declared larger than this are not downloaded.
    static constexpr juce::int64 maxPackBytes = 256LL * 1024 * 1024;
    // The catalogue answer is read up to this size.
    static constexpr int maxCatalogBytes = 2 * 1024 * 1024;

    PkLibrary();
    ~PkLibrary() override;

    bool applyCatalog (const juce::var& catalogue);

    const Item* findItem (const juce::String& id) const;
    std::vector<const Item*> getItems (const juce::String& group, bool includeHidden) const;
    const std::vector<Group>& getGroups() const { return groups; }
    const std::vector<Item>& getAllItems() const { return items; }
    bool isHidden (const juce::String& id) const { return hidden.contains (id); }
    bool isPinned (const juce::String& id) const { return pinned.contains (id); }
    bool isNew (const juce::String& id) const { return newIds.contains (id); }
    int hiddenCount (const juce::String& group) const;
    juce::File itemFile (const juce::String& id) const;
    juce::int64 getCatalogVersion() const { return catalogVersion; }
    juce::String getBaseUrl() const { return baseUrl; }

    bool isBuiltIn (const juce::String& id) const;
    bool isAvailable (const juce::String& id) const;
    bool isCurrent (const Item& item) const;
    // Whether sounds of the group were installed from its packs.
    bool hasInstalled (const juce::String& group) const;
    std::vector<const Pack*> packsFor (const juce::String& group) const;

    void setHidden (const juce::String& id, bool hide);
    void showAllHidden (const juce::String& group);
    void setPinned (const juce::String& id, bool pin);
    void moveItem (const juce::String& id, int delta);
    void moveToStart (const juce::String& id);
    void markSeen (const juce::String& id);
    void syncOrder (const juce::String& group);
    void saveState() const;
    void removeDownloaded (const juce::String& group);
    juce::StringArray getOrder (const juce::String& group) const;

    // Background work.
    void refreshCatalog();
    bool isFetching() const { return fetch != nullptr; }
    void download (const juce::String& group);
    void cancelDownload (const juce::String& group);
    bool isDownloading (const juce::String& group) const;
    float downloadProgress (const juce::String& group) const;
    juce::String downloadError (const juce::String& group) const;
    SfxEngine::SamplePtr loadSample (const juce::String& id, juce::String& error);
    void loadSampleAsync (const juce::String& id, std::function<void (SfxEngine::SamplePtr)> callback);

    // The library folder, "PkLibrary" in the data folder.
    static juce::File folder();
    // Ids of groups, packs and items name files and folders: only [A-Za-z0-9_-]{1,64}.
    static bool isSafeId (const juce::String& id);
    // Addresses the library may fetch: https, or http to a loopback host.
    static bool isAllowedAddress (const juce::String& url);
    // A notice about a "state.xml" that could not be read and was kept aside; once.
    juce::String takeStartupNotice();

    void handleAsyncUpdate() override;

    class CatalogFetch;
    class Download;

private:
    void readState();
    static bool insideLibrary (const juce::File& f);
    static void deleteInside (const juce::File& f);

    std::vector<Group> groups;
    std::vector<Pack> packs;
    std::vector<Item> items;
    juce::String baseUrl;
    juce::int64 catalogVersion = -1;
    std::map<juce::String, std::pair<const void*, int>> embedded;
    std::map<juce::String, juce::String> builtInSha;
    std::map<juce::String, Installed> installed;
    juce::StringArray hidden, pinned, newIds;
    std::map<juce::String, juce::StringArray> order;
    std::map<juce::String, std::unique_ptr<Download>> downloads;
    std::map<juce::String, juce::String> downloadErrors;
    std::unique_ptr<CatalogFetch> fetch;
    std::unique_ptr<juce::Thread> pool;
    juce::String startupNotice;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PkLibrary)
    JUCE_DECLARE_NON_COPYABLE (PkLibrary)
};
