#pragma once
#include <juce_events/juce_events.h>
#include "core/MakerSettings.h"
#include "updates/WorkerToken.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The notification store of the maker's messages, kept in "notifications.json": items
// of the maker's system feed, of the user's account and of the program itself (the
// update card, the scene library notice). It decides which items this client may see,
// records what the user did with each (seen, read, clicked, dismissed) and hands
// important new items to the main window as toasts. Every operation may be called from
// any thread; change messages reach listeners on the message thread.
class NotificationCenter : public juce::ChangeBroadcaster
{
public:
    enum class Source { system = 0, account = 1, local = 2 };

    // The bell list's tabs: every item, account items, or everything but account items.
    enum class Filter { all = 0, account = 1, system = 2 };

    // Who may see a system item; an empty list or text places no restriction.
    struct Audience
    {
        juce::StringArray tiers;       // upper-case tier names
        juce::StringArray platforms;   // exact platform names
        juce::String min_ver, max_ver; // inclusive version bounds
    };

    // The tier of a client whose provider does not say otherwise.
    static constexpr const char* defaultTier = makersettings::clientTier;

    // What audiences are matched against. The version is the program's own version text;
    // a `now` of 0 means the clock is read.
    struct Client
    {
        juce::String tier = defaultTier;
        juce::String platform;
        juce::String version;
        juce::int64 now = 0;
    };

    // One notification. Members carry the names of their keys in the file.
    struct Item
    {
        juce::String id;
        Source source = Source::system;
        juce::String icon = "info";
        juce::String title, body;
        juce::String cta_label, cta_action, cta_url;   // the call to action and its argument
        juce::String link_label, link_action;          // a secondary link (local items only)
        bool important = false;
        bool pinned = false;
        juce::int64 starts_at = 0, expires_at = 0, created_at = 0, received_at = 0;   // Unix seconds
        Audience audience;
        int state = 0;   // 0 new, 1 seen, 2 read, 3 clicked, 4 dismissed
        int sent = 0;    // event bits already recorded (1 seen, 2 read, 4 click, 8 dismiss)
        bool toasted = false;
    };

    static juce::File defaultFile();

    // Loads the file (an empty File means nothing is loaded or saved). A file that exists
    // but cannot be read is moved aside as "notifications.json.bad-<time>" and never
    // overwritten; the store then starts empty.
    explicit NotificationCenter (const juce::File& storeFile);
    // Ends a system-feed fetch in flight; its reply is then dropped.
    ~NotificationCenter() override;

    void setApiBase (const juce::String& base);
    juce::String getApiBase() const;

    // Empty until the owner assigns it; called before the lock is taken.
    std::function<Client()> clientProvider;

    // The notification part of a session request: the revisions held, whether the full
    // account list is wanted (until the first reply of this run) and the queued events
    // (at most 50 items), which are then in flight.
    juce::var makeSessionRequest();
    // Takes the notification part of the reply to the last request: the account items
    // and the announced revision of the system feed, which is fetched when it differs
    // from the one held. A failed exchange (succeeded false) puts the events back.
    void handleSessionResponse (const juce::var& reply, bool succeeded);
    int getSystemRevision() const;
    int getAccountRevision() const;
    // A system-feed fetch is under way.
    bool isFetchRunning() const;

    // Whether the main window has its Livestream tab (set by its timer); while it is
    // clear the list hides the action button of "open_library" items.
    bool libraryAvailable = false;

    //==============================================================================
    // Version texts compared by their (major, minor, patch): below 0, 0 or above 0.
    static int compareVersions (const juce::String& a, const juce::String& b);
    static bool matchesAudience (const Audience&, const Client&);

    // Links of notifications open only on the maker's web domain (or a subdomain), over
    // https, with a plain host name. The domain is the setting "webDomain"; while it is
    // empty no link is accepted.
    static bool isAllowedUrl (const juce::String& url);
    static void setWebDomain (const juce::String& domain);
    static juce::String getWebDomain();

    // Whether an action may run with its argument: "open_url" with an allowed link,
    // "open_support" with a support code, "open_update" and "open_library" always.
    static bool isAllowedAction (const juce::String& action, const juce::String& argument);

    // Reads one item of a feed, the account list or the file: texts cut to their
    // limits, unknown icons become "info", refused actions are cleared (not for local items).
    static Item parseItem (const juce::var& json, Source source);

    // Copies of the items this client may see now, pinned first, newest first.
    std::vector<Item> visibleItems (Filter filter, bool includeDismissed) const;

    // Drops expired items, unpinned items older than 30 days, and all but the 50 newest.
    // Neither saves nor notifies.
    void prune (juce::int64 now);

    // Adds the program's own item, or updates the stored one with the same id when its
    // title, body, priority or action changed (its state and times stay).
    void upsertLocal (const Item& item);

    // Keeps the local update card ("local:update:<version>") in step with the update state.
    void syncUpdateItem (bool available, bool required, const juce::String& version, const juce::String& summary);

    void markSeen (const juce::StringArray& ids);
    void markRead (const juce::String& id);
    void markClicked (const juce::String& id);
    void dismiss (const juce::String& id);
    void markAllRead (Filter filter);

    // Important visible items still new and never shown as a toast; they are marked as
    // shown, so each comes back once.
    std::vector<Item> takeNewToasts();

    void save() const;

private:
    void load();
    // Starts the fetch of the system feed at the revision (from handleSessionResponse).
    void fetchSystemAsync (int revision);
    void applySystemFeed (const juce::var& reply, int revision);
    // Moves every item with one of the ids up to the state (never back) and records the
    // event bits; returns how many items changed.
    int mark (const juce::StringArray& ids, int bits, int state);
    void markOne (const juce::String& id, int bits, int state);

    mutable juce::CriticalSection lock;
    juce::File file;
    std::vector<Item> items;
    int sysRev = 0, acctRev = 0;
    int announcedSysRev = -1;
    bool accountSynced = false;   // a session reply came in this run
    bool fetchRunning = false;
    juce::String apiBase;
    std::map<juce::String, int> pendingEvents, inFlightEvents;
    std::set<juce::String> carriedIds;   // the ids the last request carried
    std::shared_ptr<WorkerToken> aliveToken = std::make_shared<WorkerToken>();

    // Saves from several threads write one at a time, and a snapshot older than the one
    // already written is dropped, so the file never goes back to an earlier state.
    mutable std::mutex writeMutex;
    mutable juce::uint64 snapshotsTaken = 0;   // guarded by lock
    mutable juce::uint64 snapshotWritten = 0;  // the newest one written; guarded by writeMutex
};
