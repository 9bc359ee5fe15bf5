/*
 * Keeps one list of notices from the system feed, the account list and the program itself, merges
 * in what the user did with them, and stores it as JSON. makeSessionRequest packs the held
 * revisions and waiting events; handleSessionResponse takes the account items and starts a
 * background fetch when another system revision is announced; applySystemFeed then puts the result
 * in on the message thread. List, revisions and events share one lock, while writing the file has
 * its own mutex. User actions go through mark, which queues events for the next request.
 */
#include "updates/NotificationCenter.h"
#include "updates/JsonReads.h"
#include "core/CheckedFetch.h"
#include "core/Paths.h"
#include "core/MakerSettings.h"
#include "core/compat/JsonText.h"
#include "core/linux/Launcher.h"
#include "presets/StoreFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <pthread.h>

namespace
{
// Powers of two, so one int holds a set: seen and read together are 1 | 2 = 3. The file stores
// these numbers, so a changed bit value would misread what is already saved.
constexpr int seenBit = 1, readBit = 2, clickBit = 4, dismissBit = 8, allEventBits = 15;
// The order carries meaning: mark only lets a state grow, and the numbers index stateNames. The
// file holds the names, not the numbers.
constexpr int stateNew = 0, stateSeen = 1, stateRead = 2, stateClicked = 3, stateDismissed = 4;
constexpr juce::int64 maxAgeSeconds = 30 * 24 * 3600;
constexpr size_t maxItems = 50;
const char* const updateIdPrefix = "local:update:";
const char* const stateNames[] = { "new", "seen", "read", "clicked", "dismissed" };

juce::int64 nowSeconds() { return juce::Time::currentTimeMillis() / 1000; }

using jsonread::clampToInt;
using jsonread::toInt64;

// A property as text ("" when missing, void or not a plain value).
juce::String str (const juce::var& object, const char* key) { return jsonread::toText (object[key]); }

juce::int64 num (const juce::var& object, const char* key) { return toInt64 (object[key]); }

// Takes each plain element once. Anything but an array gives an empty list, which matchesAudience
// reads as no restriction.
juce::StringArray strings (const juce::var& value)
{
    juce::StringArray result;
    if (auto* array = value.getArray())
        for (const auto& element : *array)
            if (jsonread::isPlain (element))
                result.addIfNotAlreadyThere (element.toString());
    return result;
}

juce::var stringsVar (const juce::StringArray& list)
{
    juce::Array<juce::var> array;
    for (const auto& s : list)
        array.add (s);
    return array;
}

const char* sourceName (NotificationCenter::Source s)
{
    switch (s)
    {
        case NotificationCenter::Source::account: return "account";
        case NotificationCenter::Source::local:   return "local";
        case NotificationCenter::Source::system:  break;
    }
    return "system";
}

// An unknown or missing name counts as system, so a stored item with a bad source still has its
// action checked by parseItem, which local items skip.
NotificationCenter::Source sourceFromName (const juce::String& name)
{
    if (name == "account") return NotificationCenter::Source::account;
    if (name == "local")   return NotificationCenter::Source::local;
    return NotificationCenter::Source::system;
}

// The search starts at seen because new is also the answer for an unknown name.
int stateFromName (const juce::String& name)
{
    for (int s = stateSeen; s <= stateDismissed; ++s)
        if (name == stateNames[s])
            return s;
    return stateNew;
}

// The property names must stay those that parseItem and load read back; one renamed only here
// would be lost at the next start.
juce::var itemToVar (const NotificationCenter::Item& item)
{
    juce::DynamicObject::Ptr audience (new juce::DynamicObject());
    audience->setProperty ("tiers", stringsVar (item.audience.tiers));
    audience->setProperty ("platforms", stringsVar (item.audience.platforms));
    audience->setProperty ("min_ver", item.audience.min_ver);
    audience->setProperty ("max_ver", item.audience.max_ver);

    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("id", item.id);
    o->setProperty ("source", sourceName (item.source));
    o->setProperty ("icon", item.icon);
    o->setProperty ("title", item.title);
    o->setProperty ("body", item.body);
    o->setProperty ("cta_label", item.cta_label);
    o->setProperty ("cta_action", item.cta_action);
    o->setProperty ("cta_url", item.cta_url);
    o->setProperty ("link_label", item.link_label);
    o->setProperty ("link_action", item.link_action);
    o->setProperty ("priority", item.important ? "important" : "normal");
    o->setProperty ("pinned", item.pinned);
    o->setProperty ("starts_at", item.starts_at);
    o->setProperty ("expires_at", item.expires_at);
    o->setProperty ("created_at", item.created_at);
    o->setProperty ("received_at", item.received_at);
    o->setProperty ("audience", juce::var (audience.get()));
    // Clamped because the state is used as an array index.
    o->setProperty ("state", stateNames[juce::jlimit (stateNew, stateDismissed, item.state)]);
    o->setProperty ("sent", item.sent);
    o->setProperty ("toasted", item.toasted);
    return juce::var (o.get());
}

// A host name of letters, digits and hyphens in dot-separated labels: no port, user
// part, percent escape, empty label or character outside ASCII.
bool isPlainHostName (const juce::String& host)
{
    // 253 characters for the name and 63 for a label are the limits of DNS.
    if (host.isEmpty() || host.length() > 253)
        return false;
    for (const auto& label : juce::StringArray::fromTokens (host, ".", ""))
    {
        if (label.isEmpty() || label.length() > 63 || label.startsWithChar ('-') || label.endsWithChar ('-'))
            return false;
        // Only lower case passes, so callers convert the text before asking.
        if (! label.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"))
            return false;
    }
    return true;
}

// The maker's web domain for notification links: set by the program or a test, else
// read once from the settings.
struct WebDomain
{
    std::mutex mutex;
    bool known = false;
    juce::String domain;
};

// Built on first use; C++ guarantees a single construction even when several threads arrive
// together.
WebDomain& webDomain()
{
    static WebDomain d;
    return d;
}

// An unusable domain becomes empty, and with an empty domain isAllowedUrl refuses every link.
juce::String cleanDomain (const juce::String& text)
{
    const auto domain = text.trim().toLowerCase();
    return isPlainHostName (domain) ? domain : juce::String();
}

// Three characters of prefix and six from an alphabet without 0, 1, I, L, O and U. Lower case is
// refused.
bool isSupportCode (const juce::String& code)
{
    return code.length() == 9 && code.startsWith ("BL-")
        && code.substring (3).containsOnly ("23456789ABCDEFGHJKMNPQRSTVWXYZ");
}

// The time an item is ordered by in the list.
juce::int64 shownTime (const NotificationCenter::Item& item)
{
    return item.created_at > 0 ? item.created_at : item.received_at;
}

// The stored list with every item of the source replaced by the elements of a feed or
// the account list (in their order, after the other items). An item listed again keeps
// what the user did with it and when it came; everything else comes from the list. An
// account item read elsewhere ("read": true) arrives read and is never toasted.
std::vector<NotificationCenter::Item> replacingSource (const std::vector<NotificationCenter::Item>& stored,
                                                       NotificationCenter::Source source, const juce::var& elements,
                                                       juce::int64 now)
{
    std::vector<NotificationCenter::Item> list;
    for (const auto& item : stored)
        if (item.source != source)
            list.push_back (item);
    // Anything but an array leaves the source with no items at all.
    auto* array = elements.getArray();
    if (array == nullptr)
        return list;
    for (const auto& element : *array)
    {
        auto item = NotificationCenter::parseItem (element, source);
        if (item.id.isEmpty() || item.title.isEmpty())
            continue;
        // Matched by source as well as id, so equal ids from two sources don't take over each
        // other's state.
        for (const auto& old : stored)
            if (old.source == source && old.id == item.id)
            {
                item.state = old.state;
                item.sent = old.sent;
                item.toasted = old.toasted;
                item.received_at = old.received_at;
                break;
            }
        if (item.received_at == 0)
            item.received_at = now;
        // Only new and seen are raised to read; a clicked or dismissed item must not fall back.
        // The bits count as sent, so mark won't report a reading that the account list itself
        // brought.
        if (source == NotificationCenter::Source::account && jsonread::toBool (element["read"])
            && (item.state == stateNew || item.state == stateSeen))
        {
            item.state = stateRead;
            item.sent |= seenBit | readBit;
            item.toasted = true;
        }
        list.push_back (std::move (item));
    }
    return list;
}
}

//==============================================================================
juce::File NotificationCenter::defaultFile() { return paths::dataFolder().getChildFile ("notifications.json"); }

NotificationCenter::NotificationCenter (const juce::File& storeFile) : file (storeFile)
{
    load();
}

NotificationCenter::~NotificationCenter()
{
    // The fetch thread is detached and can outlive this object; the token is how it learns that
    // `this` is gone.
    aliveToken->retire();
}

void NotificationCenter::setApiBase (const juce::String& base)
{
    const juce::ScopedLock sl (lock);
    apiBase = base;
    // fetchSystemAsync appends a path that begins with a slash, so a slash left here would be
    // doubled.
    while (apiBase.endsWithChar ('/'))
        apiBase = apiBase.dropLastCharacters (1);
}

juce::String NotificationCenter::getApiBase() const
{
    const juce::ScopedLock sl (lock);
    return apiBase;
}

int NotificationCenter::getSystemRevision() const
{
    const juce::ScopedLock sl (lock);
    return sysRev;
}

int NotificationCenter::getAccountRevision() const
{
    const juce::ScopedLock sl (lock);
    return acctRev;
}

bool NotificationCenter::isFetchRunning() const
{
    const juce::ScopedLock sl (lock);
    return fetchRunning;
}

// Moves the pending events into the in-flight set and builds the request from that set. The
// outcome must be given to handleSessionResponse: until then the events stay in flight, and
// another request would send them again, merged with newer ones.
juce::var NotificationCenter::makeSessionRequest()
{
    const juce::ScopedLock sl (lock);
    for (const auto& [id, bits] : pendingEvents)
        inFlightEvents[id] |= bits;
    pendingEvents.clear();

    juce::DynamicObject::Ptr request (new juce::DynamicObject());
    request->setProperty ("sys_rev", sysRev);
    request->setProperty ("acct_rev", acctRev);
    // accountSynced isn't stored in the file; it is set only once a reply has been accepted.
    if (! accountSynced)
        request->setProperty ("full", true);

    carriedIds.clear();
    if (! inFlightEvents.empty())
    {
        static const std::pair<int, const char*> names[] = { { seenBit, "seen" }, { readBit, "read" },
                                                             { clickBit, "click" }, { dismissBit, "dismiss" } };
        juce::Array<juce::var> events;
        for (const auto& [id, bits] : inFlightEvents)
        {
            // carriedIds notes which events really went out. With 70 ids in flight, 50 are sent,
            // and after a successful exchange the other 20 return to pending.
            if (events.size() >= 50)
                break;
            juce::DynamicObject::Ptr event (new juce::DynamicObject());
            event->setProperty ("id", id);
            for (const auto& [bit, name] : names)
                if ((bits & bit) != 0)
                    event->setProperty (name, 1);
            events.add (juce::var (event.get()));
            carriedIds.insert (id);
        }
        request->setProperty ("events", events);
    }
    return juce::var (request.get());
}

// Settles the events of the last request first, whatever the outcome, and only then reads the
// reply. Account items arrive within the reply itself; for system items it names just a revision,
// and the items are fetched separately.
void NotificationCenter::handleSessionResponse (const juce::var& reply, bool succeeded)
{
    int announced = 0, heldSysRev = 0;
    {
        const juce::ScopedLock sl (lock);
        // The events of a failed exchange, and those that did not fit into the request, go
        // with the next one.
        for (const auto& [id, bits] : inFlightEvents)
            if (! succeeded || carriedIds.count (id) == 0)
                pendingEvents[id] |= bits;
        inFlightEvents.clear();
        carriedIds.clear();
        if (! succeeded || ! jsontext::isObject (reply))
            return;

        accountSynced = true;
        heldSysRev = sysRev;
        // A reply without "sys_rev" counts as announcing the revision already held, so no fetch
        // follows.
        announced = reply.hasProperty ("sys_rev") ? clampToInt (toInt64 (reply["sys_rev"])) : sysRev;
        announcedSysRev = announced;
        const int newAcctRev = reply.hasProperty ("acct_rev") ? clampToInt (toInt64 (reply["acct_rev"])) : acctRev;

        if (reply.hasProperty ("account"))
        {
            // Taken only together with the list it belongs to; otherwise the next request would
            // claim a revision whose items never came.
            acctRev = newAcctRev;
            const auto now = nowSeconds();
            items = replacingSource (items, Source::account, reply["account"], now);
            prune (now);
        }
    }
    // Called after the lock is released: save takes it briefly for a snapshot, and holding it here
    // would block readers of the list during the disk write.
    save();
    if (reply.hasProperty ("account"))
        sendChangeMessage();

    // sysRev isn't changed here but in applySystemFeed on success. After a failed fetch the
    // revisions still differ, so the next reply announcing it starts another try.
    if (announced != heldSysRev)
        fetchSystemAsync (announced);
}

// Runs at most one fetch at a time. A call made during a fetch, without a base address or with a
// negative revision does nothing, and isn't remembered for later.
void NotificationCenter::fetchSystemAsync (int revision)
{
    juce::String base;
    {
        const juce::ScopedLock sl (lock);
        if (fetchRunning || apiBase.isEmpty() || revision < 0)
            return;
        // Set under the lock before the thread exists, so two calls close together can't both
        // start one. applySystemFeed clears it.
        fetchRunning = true;
        base = apiBase;
    }
    // The thread works on its own copies of base and revision; `this` is captured only to be
    // passed on to the posted call.
    std::thread ([this, token = aliveToken, base, revision]
    {
        pthread_setname_np (pthread_self(), "Notices fetch");
        juce::var reply;
        {
            workertoken::RequestScope scope (token);
            checkedfetch::Request request;
            request.url = base + "/api/v1/notifications?rev=" + juce::String (revision);
            request.timeoutMs = 6000;
            request.deadlineMs = 20000;
            request.redirects = checkedfetch::Redirects::sameOrigin;
            request.maxRedirects = 5;
            request.maxBytes = 1024 * 1024;
            const auto result = checkedfetch::fetch (request, &scope.cancel());
            // On failure the reply stays void but is posted all the same, because applySystemFeed
            // has to clear fetchRunning.
            if (result.isSuccess())
                reply = jsontext::parseOutside (result.text());
        }
        // The centre is touched only on the message thread, while it is alive.
        workertoken::post (token, [this, reply, revision] { applySystemFeed (reply, revision); });
    }).detach();
}

void NotificationCenter::applySystemFeed (const juce::var& reply, int revision)
{
    {
        const juce::ScopedLock sl (lock);
        fetchRunning = false;
        // A void reply, or one without a true "ok", changes neither items nor revision: the feed
        // from before stays in use.
        if (! jsontext::isObject (reply) || ! jsonread::toBool (reply["ok"]))
            return;

        const auto now = nowSeconds();
        items = replacingSource (items, Source::system, reply["items"], now);
        // The revision asked for, not one read from the reply. It is set together with the items,
        // so a saved file has both or neither.
        sysRev = revision;
        prune (now);
    }
    save();
    sendChangeMessage();
}

//==============================================================================
void NotificationCenter::load()
{
    // With an empty juce::File the store lives in memory only; save makes the same test.
    if (file == juce::File())
        return;

    // A file that exists but is no JSON object is kept aside and never overwritten.
    const auto root = storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); });
    if (! jsontext::isObject (root))
        return;

    const juce::ScopedLock sl (lock);
    sysRev = clampToInt (num (root, "sys_rev"));
    acctRev = clampToInt (num (root, "acct_rev"));
    items.clear();

    if (auto* stored = root["items"].getArray())
    {
        for (const auto& element : *stored)
        {
            // parseItem checks actions and links again at each load, so a stored item loses a link
            // that the present web domain no longer allows.
            auto item = parseItem (element, sourceFromName (str (element, "source")));
            if (item.id.isEmpty())
                continue;
            // parseItem leaves out the link fields and the user's state, so a feed can't set them;
            // they are read only from the stored file.
            item.link_label = str (element, "link_label");
            item.link_action = str (element, "link_action");
            item.received_at = num (element, "received_at");
            item.state = stateFromName (str (element, "state"));
            // The mask drops bits that stand for no event, should the file hold a larger number.
            item.sent = (int) (num (element, "sent") & allEventBits);
            item.toasted = (bool) element["toasted"];
            items.push_back (std::move (item));
        }
    }

    // Events unsent in the last run go out with the next request. An entry without a known bit is
    // left out, as it would make an event that says nothing.
    if (const auto& pending = root["pending_events"]; jsontext::isObject (pending))
        for (const auto& property : pending.getDynamicObject()->getProperties())
            if (const int bits = (int) (toInt64 (property.value) & allEventBits); bits != 0)
                pendingEvents[property.name.toString()] = bits;

    prune (nowSeconds());
}

// Works in two steps: a snapshot built under the store's lock, then the write under writeMutex
// alone. Readers wait for the first step but not for the disk.
void NotificationCenter::save() const
{
    if (file == juce::File())
        return;

    juce::var root;
    juce::uint64 snapshot = 0;
    {
        const juce::ScopedLock sl (lock);
        // Numbered under the lock, so a higher number always means a later state of the store.
        snapshot = ++snapshotsTaken;
        juce::Array<juce::var> list;
        for (const auto& item : items)
            list.add (itemToVar (item));

        // In-flight events are stored as pending too. If the program ends before the reply, they
        // are sent again after the next start instead of being lost.
        auto events = pendingEvents;
        for (const auto& [id, bits] : inFlightEvents)
            events[id] |= bits;
        juce::DynamicObject::Ptr pending (new juce::DynamicObject());
        // Property names become juce::Identifier, which must not be empty.
        for (const auto& [id, bits] : events)
            if (id.isNotEmpty())
                pending->setProperty (id, bits);

        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("version", 1);
        o->setProperty ("sys_rev", sysRev);
        o->setProperty ("acct_rev", acctRev);
        o->setProperty ("items", list);
        o->setProperty ("pending_events", juce::var (pending.get()));
        root = juce::var (o.get());
    }
    // A failed write leaves the store as it is in memory; the next save tries again.
    const std::lock_guard<std::mutex> g (writeMutex);
    // Two threads can reach this point in the other order. If snapshot 8 is written first, the
    // thread with 7 leaves here instead of putting older data over it.
    if (snapshot < snapshotWritten)
        return;
    snapshotWritten = snapshot;
    storefiles::write (file, root, jsontext::Layout::multiLine);
}

//==============================================================================
int NotificationCenter::compareVersions (const juce::String& a, const juce::String& b)
{
    // Reduces a version to three numbers: "v2.10.1-beta" gives 2, 10, 1, and "2.9" gives 2, 9, 0.
    // Missing or unreadable parts count as 0, and whatever follows a hyphen is ignored, so
    // "1.2.0-rc1" equals "1.2.0".
    auto triple = [] (const juce::String& text)
    {
        auto t = text.trim();
        while (t.startsWithChar ('v') || t.startsWithChar ('V'))
            t = t.substring (1);
        t = t.upToFirstOccurrenceOf ("-", false, false);
        const auto parts = juce::StringArray::fromTokens (t, ".", "");
        std::array<int, 3> v { 0, 0, 0 };
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            v[(size_t) i] = clampToInt (jsonread::leadingInteger (parts[i]));
        return v;
    };
    // std::array compares element by element from the left, as numbers: 2.10.1 is above 2.9.0
    // because 10 > 9, where a text comparison would say the opposite.
    const auto x = triple (a), y = triple (b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Every condition that is present must hold; an empty list or version restricts nothing. Both
// version bounds are inclusive.
bool NotificationCenter::matchesAudience (const Audience& audience, const Client& client)
{
    // The comparison is case-sensitive and the client's tier is upper-cased first, so the list has
    // to name tiers in upper case.
    if (! audience.tiers.isEmpty() && ! audience.tiers.contains (client.tier.toUpperCase(), false))
        return false;
    if (! audience.platforms.isEmpty() && ! audience.platforms.contains (client.platform, false))
        return false;
    if (audience.min_ver.isNotEmpty() && compareVersions (client.version, audience.min_ver) < 0)
        return false;
    if (audience.max_ver.isNotEmpty() && compareVersions (client.version, audience.max_ver) > 0)
        return false;
    return true;
}

// Marks the domain as known even when the text is unusable and cleaned to nothing; the settings
// are then not consulted, and no link is allowed.
void NotificationCenter::setWebDomain (const juce::String& domain)
{
    auto& d = webDomain();
    const std::lock_guard<std::mutex> g (d.mutex);
    d.domain = cleanDomain (domain);
    d.known = true;
}

juce::String NotificationCenter::getWebDomain()
{
    auto& d = webDomain();
    const std::lock_guard<std::mutex> g (d.mutex);
    if (! d.known)
    {
        // A file opened for the moment: this may run on any thread.
        if (auto settings = sharedsettings::open())
            d.domain = cleanDomain (settings->getValue (makersettings::webDomainKey));
        // Set also when the settings can't be opened, so they are tried once and the domain stays
        // empty until setWebDomain is called.
        d.known = true;
    }
    return d.domain;
}

// Allows https addresses on the maker's domain and its subdomains. The scheme must be in lower
// case, while the host may be in either.
bool NotificationCenter::isAllowedUrl (const juce::String& url)
{
    if (! url.startsWith ("https://") || url.length() > 500)
        return false;
    // Nothing a browser or the launcher could read differently: no white space, control
    // characters or backslashes anywhere.
    if (url.containsChar ('\\') || ! platform::isOpenableUrl (url))
        return false;

    // The scheme takes 8 characters, and the host ends at the first slash, question mark or hash.
    // A port or user part remains in it and makes isPlainHostName refuse the address.
    const auto host = url.substring (8)
                          .upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false)
                          .toLowerCase();
    if (! isPlainHostName (host))
        return false;

    const auto domain = getWebDomain();
    if (domain.isEmpty())
        return false;
    // The dot is needed: for the domain "a.b", the host "x.a.b" passes but "xa.b" doesn't.
    return host == domain || host.endsWith ("." + domain);
}

// The list for items that aren't local. "start_update" isn't in it, so only a card made by the
// program can carry that action.
bool NotificationCenter::isAllowedAction (const juce::String& action, const juce::String& argument)
{
    if (action == "open_url")
        return isAllowedUrl (argument);
    if (action == "open_support")
        return isSupportCode (argument);
    return action == "open_update" || action == "open_library";
}

// Used for feeds, the account list and the stored file alike. It doesn't fail: missing or unfit
// fields come out empty or 0, and callers drop items without an id. Long texts are cut, a title at
// 120 characters.
NotificationCenter::Item NotificationCenter::parseItem (const juce::var& json, Source source)
{
    Item item;
    item.source = source;
    item.id = str (json, "id").substring (0, 64);

    static const juce::StringArray icons { "info", "account", "library", "maintenance", "gift", "update" };
    item.icon = str (json, "icon");
    if (! icons.contains (item.icon))
        item.icon = "info";

    item.title = str (json, "title").substring (0, 120);
    item.body = str (json, "body").substring (0, 400);
    item.cta_action = str (json, "cta_action");
    item.cta_url = str (json, "cta_url");
    item.cta_label = str (json, "cta_label").substring (0, 30);

    // A refused action takes its label and address with it, but the item itself stays and can
    // still be read.
    if (source != Source::local && ! isAllowedAction (item.cta_action, item.cta_url))
    {
        item.cta_label.clear();
        item.cta_url.clear();
        item.cta_action.clear();
    }
    // Without a label there is nothing to offer, so the action goes too; this holds for local
    // items as well.
    if (item.cta_label.isEmpty())
        item.cta_action.clear();

    item.important = str (json, "priority") == "important";
    item.pinned = (bool) json["pinned"];
    item.starts_at = num (json, "starts_at");
    item.expires_at = num (json, "expires_at");
    item.created_at = num (json, "created_at");

    const auto& audience = json["audience"];
    item.audience.tiers = strings (audience["tiers"]);
    item.audience.platforms = strings (audience["platforms"]);
    item.audience.min_ver = str (audience, "min_ver");
    item.audience.max_ver = str (audience, "max_ver");
    return item;
}

//==============================================================================
std::vector<NotificationCenter::Item> NotificationCenter::visibleItems (Filter filter, bool includeDismissed) const
{
    // The provider is called before the lock is taken, so its code doesn't run while the list is
    // held.
    const auto client = clientProvider ? clientProvider() : Client();
    const auto now = client.now != 0 ? client.now : nowSeconds();

    const juce::ScopedLock sl (lock);
    std::vector<Item> result;
    for (const auto& item : items)
    {
        // Shown from starts_at up to, but not including, expires_at: with 100 and 200 it appears
        // at 100 and is gone at 200. A value of 0 means no limit.
        if (item.starts_at >= 1 && now < item.starts_at)
            continue;
        if (item.expires_at >= 1 && now >= item.expires_at)
            continue;
        if (item.source == Source::system && ! matchesAudience (item.audience, client))
            continue;
        if (! includeDismissed && item.state == stateDismissed)
            continue;
        // The system filter lets local items through as well; it leaves out only account items.
        if ((filter == Filter::account && item.source != Source::account)
            || (filter == Filter::system && item.source == Source::account))
            continue;
        result.push_back (item);
    }
    // Pinned items first, then the newest. The sort is stable, so items of equal time keep their
    // order in the store and don't change places between calls.
    std::stable_sort (result.begin(), result.end(), [] (const Item& a, const Item& b)
    {
        if (a.pinned != b.pinned)
            return a.pinned;
        return shownTime (a) > shownTime (b);
    });
    return result;
}

// Drops expired items, then those received more than 30 days ago, then whatever exceeds 50. Being
// pinned protects from the age rule but not from expiry.
void NotificationCenter::prune (juce::int64 now)
{
    // Recursive: callers inside the store already hold it.
    const juce::ScopedLock sl (lock);
    items.erase (std::remove_if (items.begin(), items.end(), [now] (const Item& item)
    {
        if (item.expires_at > 0 && now >= item.expires_at)
            return true;
        return ! item.pinned && item.received_at > 0 && item.received_at < now - maxAgeSeconds;
    }), items.end());

    // The stored order changes only when there are too many items. Pinned ones come first and so
    // are cut last, but beyond 50 they go as well.
    if (items.size() > maxItems)
    {
        std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b)
        {
            if (a.pinned != b.pinned)
                return a.pinned;
            return a.received_at > b.received_at;
        });
        items.resize (maxItems);
    }
}

// Adds a notice of the program's own or updates the one with the same id. The source is forced to
// local, whatever the caller's item says.
void NotificationCenter::upsertLocal (const Item& item)
{
    // An item without an id could never be found again, and the file drops it on loading.
    if (item.id.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);
        const auto now = nowSeconds();
        auto copy = item;
        copy.source = Source::local;
        if (copy.received_at == 0)
            copy.received_at = now;
        if (copy.created_at == 0)
            copy.created_at = copy.received_at;

        auto stored = std::find_if (items.begin(), items.end(), [&] (const Item& i) { return i.id == copy.id; });
        if (stored == items.end())
        {
            items.push_back (std::move (copy));
            prune (now);
        }
        else
        {
            // If title, body, importance and action are the same, the call ends without a write or
            // a message, so it can be repeated at no cost.
            if (stored->title == copy.title && stored->body == copy.body
                && stored->important == copy.important && stored->cta_action == copy.cta_action)
                return;
            // New texts don't make the item new: the user's state, the recorded events and the
            // original times carry over, so a dismissed item stays dismissed.
            copy.state = stored->state;
            copy.sent = stored->sent;
            copy.toasted = stored->toasted;
            copy.created_at = stored->created_at;
            copy.received_at = stored->received_at;
            *stored = std::move (copy);
        }
    }
    save();
    sendChangeMessage();
}

// Keeps at most one update card. No update, or an empty version, removes it; otherwise cards for
// other versions are removed and the current one is added or refreshed by upsertLocal.
void NotificationCenter::syncUpdateItem (bool available, bool required, const juce::String& version, const juce::String& summary)
{
    auto isUpdateCard = [] (const Item& i) { return i.source == Source::local && i.id.startsWith (updateIdPrefix); };

    if (! available || version.isEmpty())
    {
        bool removed = false;
        {
            const juce::ScopedLock sl (lock);
            const auto before = items.size();
            items.erase (std::remove_if (items.begin(), items.end(), isUpdateCard), items.end());
            removed = items.size() != before;
        }
        // Saved and announced only if a card was there, so repeated calls without an update cost
        // nothing.
        if (removed)
        {
            save();
            sendChangeMessage();
        }
        return;
    }

    // The version is part of the id: "2.1.0" gives "local:update:2.1.0". A later version is
    // therefore a different item and starts as new, even if the user dismissed the card before it.
    const auto id = updateIdPrefix + version;
    {
        const juce::ScopedLock sl (lock);
        items.erase (std::remove_if (items.begin(), items.end(),
                                     [&] (const Item& i) { return isUpdateCard (i) && i.id != id; }),
                     items.end());
    }

    Item card;
    card.id = id;
    card.icon = "update";
    card.title = (required ? TRANS ("Update required: %version%") : TRANS ("New version %version%")).replace ("%version%", version);
    card.body = summary;
    // Pinned, so the card stays on top and doesn't age out after 30 days.
    card.pinned = true;
    card.cta_label = TRANS ("Update");
    card.cta_action = "start_update";
    card.link_label = TRANS ("See what's new");
    card.link_action = "open_update";
    upsertLocal (card);
}

//==============================================================================
int NotificationCenter::mark (const juce::StringArray& ids, int bits, int state)
{
    // Changes the items and queues their events, and returns how many items changed. Saving and
    // the change message are left to the callers, which do both after this lock is released.
    const juce::ScopedLock sl (lock);
    int changed = 0;
    for (auto& item : items)
    {
        if (! ids.contains (item.id))
            continue;
        if (state == stateSeen && item.state != stateNew)
            continue;   // only new items become seen
        // Only bits not recorded before are reported. For an item with sent 1 (seen) and bits 3
        // (seen, read), newBits is 2 and sent becomes 3, so each event is queued once.
        const int newBits = bits & ~item.sent;
        item.sent |= bits;
        const bool moved = item.state < state;   // states only move forward; dismissed is last
        if (moved)
            item.state = state;
        // Local items have no counterpart on the server, so their events are recorded in the item
        // but not queued.
        if (newBits != 0 && item.source != Source::local)
            pendingEvents[item.id] |= newBits;
        if (moved || newBits != 0)
            ++changed;
    }
    return changed;
}

void NotificationCenter::markSeen (const juce::StringArray& ids)
{
    // Nothing is written or announced when no item was new, so this can be called repeatedly for
    // the same items.
    if (mark (ids, seenBit, stateSeen) == 0)
        return;
    save();
    sendChangeMessage();
}

void NotificationCenter::markOne (const juce::String& id, int bits, int state)
{
    // Saved and told even when no item has the id.
    mark (juce::StringArray (id), bits, state);
    save();
    sendChangeMessage();
}

// Each action also reports the steps it implies: a click counts as seen and read. Dismissing adds
// only seen, because the item may not have been read.
void NotificationCenter::markRead (const juce::String& id)    { markOne (id, seenBit | readBit, stateRead); }
void NotificationCenter::markClicked (const juce::String& id) { markOne (id, seenBit | readBit | clickBit, stateClicked); }
void NotificationCenter::dismiss (const juce::String& id)     { markOne (id, seenBit | dismissBit, stateDismissed); }

// Marks only what the filter shows at present; expired, not yet started and dismissed items, and
// those meant for other clients, are left as they are.
void NotificationCenter::markAllRead (Filter filter)
{
    juce::StringArray ids;
    for (const auto& item : visibleItems (filter, false))
        if (item.state == stateNew || item.state == stateSeen)
            ids.add (item.id);
    if (ids.isEmpty())
        return;
    // The lock was free since the list was read, but an item clicked or dismissed meanwhile keeps
    // its state, as mark only moves forward.
    mark (ids, seenBit | readBit, stateRead);
    save();
    sendChangeMessage();
}

// Hands out each important new item once: it is marked as toasted in the same step that copies it.
// An item already seen in the list is no longer new and is passed over.
std::vector<NotificationCenter::Item> NotificationCenter::takeNewToasts()
{
    juce::StringArray ids;
    for (const auto& item : visibleItems (Filter::all, false))
        if (item.important && ! item.toasted && item.state == stateNew)
            ids.add (item.id);
    if (ids.isEmpty())
        return {};

    std::vector<Item> toasts;
    {
        const juce::ScopedLock sl (lock);
        for (auto& item : items)
            if (ids.contains (item.id))
            {
                item.toasted = true;
                toasts.push_back (item);
            }
    }
    // Saved so that a restart doesn't show the same toasts again. No change message is sent,
    // unlike after the other changes to items.
    save();
    return toasts;
}
