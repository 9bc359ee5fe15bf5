// The notification store: reading and writing "notifications.json", which items a
// client sees and in what order, the marks and the events they queue, toasts, the
// program's own items and the checks on actions and links that come from outside.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <limits>
#include <thread>
#include "support/TestHome.h"
#include "presets/StoreFiles.h"
#include "ui/I18n.h"
#include "updates/NotificationCenter.h"

using Item = NotificationCenter::Item;
using Filter = NotificationCenter::Filter;
using Source = NotificationCenter::Source;

namespace
{
// One day in seconds, 86400, the unit of every time these tests put into an item.
constexpr juce::int64 day = 24 * 3600;
// Whole seconds since the Unix epoch, with the milliseconds cut off. Loading prunes by the real
// clock, so item times have to be built around this value and not around a fixed date.
juce::int64 realNow() { return juce::Time::currentTimeMillis() / 1000; }

// The web domain is a static setting shared by the whole process. The destructor clears it when
// the test's scope ends, also when an ASSERT leaves the test early, so that the next test starts
// without a domain.
struct WebDomainSet
{
    WebDomainSet() { NotificationCenter::setWebDomain ("zorva.example"); }
    ~WebDomainSet() { NotificationCenter::setWebDomain ({}); }
};

// An item object as a feed, the account list or the file has it.
juce::var itemVar (const juce::String& id, std::initializer_list<std::pair<const char*, juce::var>> fields = {})
{
    // The object is reference counted. The Ptr holds it while it is filled, and the returned var
    // takes its own reference, so it outlives this function.
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("id", id);
    o->setProperty ("title", "Title of " + id);
    o->setProperty ("body", "Body");
    // A minute old by default: young enough to escape pruning by age, and a known place in the
    // order, which sorts by this time when an item has no created_at.
    o->setProperty ("received_at", realNow() - 60);
    // The caller's fields go in last, so one with a name from above replaces the default. {
    // "received_at", 0 } gives an item of unknown age, for instance.
    for (const auto& [key, value] : fields)
        o->setProperty (key, value);
    return juce::var (o.get());
}

juce::var fileVar (const juce::Array<juce::var>& items, const juce::var& pending = {})
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("version", 1);
    // The two revisions differ from each other and from 0, the value of an empty store, so a check
    // on them shows that the file was really read.
    o->setProperty ("sys_rev", 7);
    o->setProperty ("acct_rev", 3);
    o->setProperty ("items", items);
    // Without the second argument the key is left out altogether, which is a different file from
    // one with an empty object under it.
    if (! pending.isVoid())
        o->setProperty ("pending_events", pending);
    return juce::var (o.get());
}

// A notification centre on a file in a scratch folder, with a client the test can change and a
// count of change messages. The provider lambda captures this, so a Store must stay where it was
// built and not be copied or moved.
struct Store
{
    explicit Store (const juce::var& contents = {})
    {
        // The contents must be on disk before the centre is built below, because the centre is
        // handed only the path. With void contents no file exists at all.
        if (! contents.isVoid())
            file.replaceWithText (juce::JSON::toString (contents));
        centre = std::make_unique<NotificationCenter> (file);
        // The client is read anew at each call, so a test can set client.now or the tier at any
        // time and the next query follows it.
        centre->clientProvider = [this] { return client; };
        centre->addChangeListener (&counter);
    }
    ~Store() { centre->removeChangeListener (&counter); }

    // Stands for a restart of the program. Only what reached the file survives, while client,
    // counter and file stay as they are.
    void reopen()
    {
        centre->removeChangeListener (&counter);
        // The new centre is built, and reads the file, before the assignment destroys the old one.
        // Provider and listener belong to the centre object, so both have to be set again
        // afterwards.
        centre = std::make_unique<NotificationCenter> (file);
        centre->clientProvider = [this] { return client; };
        centre->addChangeListener (&counter);
    }

    // Change messages delivered so far (pending ones are delivered first).
    int changes()
    {
        // A ChangeBroadcaster merges messages that are still waiting, so several changes between
        // two calls of changes() count as one. Tests that count steps therefore call it after each
        // step.
        centre->dispatchPendingMessages();
        return counter.count;
    }

    // A missing or unreadable file parses to a void var, and looking up a key in that gives void
    // again, so the checks on it fail without crashing.
    juce::var saved() const { return juce::JSON::parse (file); }
    // An id that isn't in the queue reads as 0, the same as an entry of 0. Where the absence
    // itself matters, use hasProperty on saved() instead.
    int pendingBits (const juce::String& id) const { return (int) saved()["pending_events"][juce::Identifier (id)]; }

    // The pointer leads into shown and is good only until the next find, which replaces that list.
    // Copy the item to keep it longer. Dismissed items are included by default here, unlike in
    // ids(), and an item that isn't visible gives nullptr.
    const Item* find (const juce::String& id, Filter filter = Filter::all, bool dismissed = true)
    {
        shown = centre->visibleItems (filter, dismissed);
        for (const auto& item : shown)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    // Keeps the order of visibleItems, so comparing the whole list checks filtering and sorting
    // together.
    juce::StringArray ids (Filter filter = Filter::all, bool dismissed = false) const
    {
        juce::StringArray result;
        for (const auto& item : centre->visibleItems (filter, dismissed))
            result.add (item.id);
        return result;
    }

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // The order of these members matters. file is made from scratch, and centre comes after client
    // and counter so that it is destroyed before the objects it refers to.
    zorvatest::ScratchFolder scratch;
    juce::File file = scratch.folder.getChildFile ("notifications.json");
    // Tier, platform, version and the client's time. Tests that depend on a start or expiry time
    // set now themselves.
    NotificationCenter::Client client { "PRO", "Linux", "1.13.0", 0 };
    Counter counter;
    std::unique_ptr<NotificationCenter> centre;
    // Owns the copies that the pointers from find lead to.
    std::vector<Item> shown;
};

}

// Lists print as their items in failure messages.
namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in StringArray's own
// namespace and be declared before the tests that print such lists.
inline void PrintTo (const StringArray& list, std::ostream* os) { *os << "[" << list.joinIntoString (", ") << "]"; }
}

namespace
{
// A store opened anew on the file holds every item as the running one does.
void expectFileHoldsWhatMemoryHolds (Store& store)
{
    // Compares only what the present client can see, dismissed items included. Items hidden by
    // their start time or audience are not covered. Afterwards the store goes on with the reopened
    // centre, so later checks in the calling test look at what the file held.
    const auto inMemory = store.centre->visibleItems (Filter::all, true);
    store.reopen();
    const auto fromFile = store.centre->visibleItems (Filter::all, true);
    // The loop indexes both lists, so equal sizes come first. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ (fromFile.size(), inMemory.size());
    for (size_t i = 0; i < inMemory.size(); ++i)
    {
        const auto& a = fromFile[i];
        const auto& b = inMemory[i];
        EXPECT_EQ (a.id, b.id);
        EXPECT_TRUE (a.source == b.source && a.title == b.title && a.body == b.body && a.cta_action == b.cta_action
                     && a.link_action == b.link_action && a.received_at == b.received_at && a.state == b.state
                     && a.sent == b.sent && a.toasted == b.toasted) << a.id;
    }
}

juce::Array<juce::File> keptAside (const juce::File& file)
{
    // Copies set aside lie next to the original and carry its full name, as in
    // "notifications.json.bad-" with an ending that the pattern leaves open.
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bad-*");
}
}

//==============================================================================
TEST (NotificationStore, ItemDefaultsAndDefaultFile)
{
    const Item item;
    EXPECT_TRUE (item.id.isEmpty() && item.title.isEmpty() && item.cta_action.isEmpty());
    EXPECT_EQ (item.icon, "info");
    EXPECT_EQ (item.source, Source::system);
    EXPECT_FALSE (item.important || item.pinned || item.toasted);
    EXPECT_EQ (item.starts_at + item.expires_at + item.created_at + item.received_at, 0);
    EXPECT_EQ (item.state, 0);
    EXPECT_EQ (item.sent, 0);
    // Only the path is examined here. All other tests work on a scratch file or on none, so the
    // user's own list stays out of it.
    EXPECT_EQ (NotificationCenter::defaultFile().getFileName(), "notifications.json");
    EXPECT_EQ (NotificationCenter::defaultFile().getParentDirectory().getFileName(), "Zorva Studio");
}

TEST (NotificationStore, LoadingReadsWhatItMayAndCleansTheRest)
{
    // Must come before the store is built. Links are checked while the file loads, and without a
    // domain the button of "sys:3" would lose its link too.
    WebDomainSet domain;
    juce::DynamicObject::Ptr pending (new juce::DynamicObject());
    pending->setProperty ("sys:1", 3);
    // An event for an id that has no item in the file. It must be kept all the same, since it
    // still waits to be sent; the check after saving finds its 8 again.
    pending->setProperty ("sys:gone", 8);

    // Six entries of which five survive, each with values the loader must cut, replace or accept:
    // 150 title characters for a limit of 120, an unknown icon, source and state, a plain http
    // link, an empty label, and actions whose validity depends on the source.
    Store store (fileVar ({
        itemVar ("", {}),                                                                  // no id: dropped
        itemVar ("sys:1", { { "icon", "rocket" }, { "title", juce::String::repeatedString ("t", 150) },
                            { "state", "clicked" }, { "sent", 7 }, { "toasted", true } }),
        itemVar ("sys:2", { { "source", "somewhere" }, { "state", "archived" },
                            { "cta_label", "Open" }, { "cta_action", "open_url" }, { "cta_url", "http://zorva.example/x" } }),
        itemVar ("sys:3", { { "cta_label", "" }, { "cta_action", "open_url" }, { "cta_url", "https://zorva.example/x" } }),
        itemVar ("acct:1", { { "source", "account" }, { "cta_label", "Support" }, { "cta_action", "open_support" },
                             { "cta_url", "BL-7KQ2MX" } }),
        itemVar ("local:update:2.0.0", { { "source", "local" }, { "cta_label", "Update" }, { "cta_action", "start_update" },
                                         { "link_label", "See what's new" }, { "link_action", "open_update" } }),
    }, juce::var (pending.get())));

    EXPECT_EQ (store.centre->getSystemRevision(), 7);
    EXPECT_EQ (store.ids (Filter::all, true), juce::StringArray ({ "sys:1", "sys:2", "sys:3", "acct:1", "local:update:2.0.0" }));

    const auto* first = store.find ("sys:1");
    // "rocket" is no known icon, so the default takes its place and the item itself stays.
    EXPECT_EQ (first->icon, "info");
    EXPECT_EQ (first->title.length(), 120);
    // States are names in the file and numbers in memory: 0 new, 1 seen, 2 read, 3 clicked, 4
    // dismissed. An unknown name such as "archived" counts as new.
    EXPECT_EQ (first->state, 3);
    EXPECT_EQ (first->sent, 7);
    EXPECT_TRUE (first->toasted);

    const auto* plainHttp = store.find ("sys:2");
    EXPECT_EQ (plainHttp->source, Source::system);
    EXPECT_EQ (plainHttp->state, 0);
    // A refused link takes the whole button with it, label and action included, so no button is
    // left that does nothing. The rest of the item is kept.
    EXPECT_TRUE (plainHttp->cta_label.isEmpty() && plainHttp->cta_action.isEmpty() && plainHttp->cta_url.isEmpty());

    const auto* noLabel = store.find ("sys:3");
    // With an empty label only the action is cleared, while the address, valid in itself, stays.
    // Compare the refused link above, where all three fields go.
    EXPECT_TRUE (noLabel->cta_action.isEmpty());
    EXPECT_EQ (noLabel->cta_url, "https://zorva.example/x");

    // For open_support the field cta_url carries a support code and no link, so the check on it
    // depends on the action.
    EXPECT_EQ (store.find ("acct:1")->cta_action, "open_support");
    const auto* local = store.find ("local:update:2.0.0");
    EXPECT_EQ (local->source, Source::local);
    // isAllowedAction refuses start_update, so it is the source "local" in the file that lets this
    // one through.
    EXPECT_EQ (local->cta_action, "start_update");   // the program's own actions stay
    EXPECT_EQ (local->link_action, "open_update");

    // Saving writes every key back, pending events included, and a new store reads the same.
    store.centre->save();
    const auto saved = store.saved();
    EXPECT_EQ ((int) saved["version"], 1);
    EXPECT_EQ ((int) saved["acct_rev"], 3);
    EXPECT_EQ (store.pendingBits ("sys:1"), 3);
    EXPECT_EQ (store.pendingBits ("sys:gone"), 8);
    // The name is written, not the number 3, in the form the loader reads.
    EXPECT_EQ (saved["items"][0]["state"].toString(), "clicked");
    // The file that was loaded had no priority for this item. Saving writes the default out.
    EXPECT_EQ (saved["items"][0]["priority"].toString(), "normal");
    // Lines end in CR LF on Linux as well, so the file looks the same on each platform.
    EXPECT_TRUE (store.file.loadFileAsString().contains ("\r\n"));

    expectFileHoldsWhatMemoryHolds (store);
}

// A damaged file starts an empty store and is kept aside, never overwritten by the
// next save; a folder in its place or no file at all is simply an empty store.
TEST (NotificationStore, DamagedFilesAreKeptAside)
{
    // JSON that breaks off, a valid array, a valid string and bare control bytes. Valid JSON of
    // the wrong shape counts as damaged too, because the top level has to be an object.
    for (const juce::String text : { "{ \"items\": [", "[ { \"id\": \"a\" } ]", "\"just text\"", "\x01\x02" })
    {
        Store store;
        // The list of reports is shared by the process. Emptying it here makes the count of 1
        // further down belong to this file alone.
        juce::ignoreUnused (storefiles::takeUnreported());
        // Written behind the back of the running centre, which holds an empty list. Only the
        // reopen below makes a centre read it.
        store.file.replaceWithText (text);
        store.reopen();
        EXPECT_TRUE (store.ids (Filter::all, true).isEmpty()) << text;
        EXPECT_EQ (store.centre->getSystemRevision(), 0);

        Item item;
        item.id = "local:x";
        item.title = "New";
        // Adding an item saves, and this is the moment when a damaged file would be lost if it had
        // not been set aside first.
        store.centre->upsertLocal (item);

        const auto kept = keptAside (store.file);
        ASSERT_EQ (kept.size(), 1) << text;
        EXPECT_EQ (kept[0].loadFileAsString(), text);
        EXPECT_EQ (storefiles::takeUnreported().size(), 1) << "the user is told";
        EXPECT_TRUE (store.saved()["items"].isArray());
    }

    Store folder;
    // Works because a Store without contents writes no file, so the path is still free for a
    // folder.
    folder.file.createDirectory();
    // Something inside the folder that would disappear if a save replaced or emptied it.
    folder.file.getChildFile ("someone's.txt").replaceWithText ("mine");
    folder.reopen();
    EXPECT_TRUE (folder.ids().isEmpty());
    EXPECT_TRUE (keptAside (folder.file).isEmpty());
    Item mine;
    mine.id = "local:z";
    mine.title = "Kept in memory";
    folder.centre->upsertLocal (mine);   // the write fails quietly
    EXPECT_EQ (folder.file.getChildFile ("someone's.txt").loadFileAsString(), "mine");
    // A failed write doesn't undo the change in memory; the item stays visible for this run.
    EXPECT_EQ (folder.ids(), juce::StringArray ({ "local:z" }));

    // No file name: nothing is read or written.
    NotificationCenter memoryOnly { juce::File() };
    Item item;
    item.id = "local:y";
    item.title = "Here";
    memoryOnly.upsertLocal (item);
    // No client provider is set here either. The item shows all the same, as a local item is not
    // held to an audience.
    EXPECT_EQ (memoryOnly.visibleItems (Filter::all, false).size(), 1u);
}

//==============================================================================
TEST (NotificationStore, LinksOpenOnlyOnTheMakersDomain)
{
    WebDomainSet domain;
    const auto longPath = juce::String::repeatedString ("a", 500 - (int) juce::String ("https://zorva.example/").length());
    const struct { juce::String url; bool allowed; } cases[] = {
        { "https://zorva.example", true },
        { "https://zorva.example/news?id=3#top", true },
        { "https://help.zorva.example/a/b", true },
        { "https://HELP.Zorva.Example/a", true },            // host names have no case
        { "https://zorva.example/" + longPath, true },        // 500 characters
        { "https://zorva.example/" + longPath + "x", false }, // 501
        { "http://zorva.example/", false },
        { "HTTPS://zorva.example/", false },
        { "https://zorva.example:8443/", false },
        { "https://user@zorva.example/", false },
        { "https://zorva.example@evil.example/", false },
        { "https://.zorva.example/", false },
        { "https://a..zorva.example/", false },
        { "https://evilzorva.example/", false },
        { "https://zorva.example.evil.example/", false },
        { "https://evil.example/?zorva.example", false },
        { "https://evil.example#.zorva.example", false },
        { "https://evil.example\\.zorva.example/", false },
        { "https://zorva.example/\\evil", false },
        { "https://zorva.example/a b", false },
        { "https://zorva.example/\nx", false },
        { "https://zorva%2eexample/", false },
        { "https://xn--80ak6aa92e.zorva.example/", true },
        { "https://xn--zorva.example/", false },
        { juce::String::fromUTF8 ("https://z\xc3\xb6rva.example/"), false },
        { juce::String::fromUTF8 ("https://\xd0\xb0.zorva.example/"), false },
        { "https://", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NotificationCenter::isAllowedUrl (c.url), c.allowed) << c.url;

    // Without a domain set no link is accepted; a domain that is no plain host name is none.
    for (const char* setting : { "", "zorva.example:443", "*.example", "zorva..example" })
    {
        // The empty setting clears the domain set at the top. The others start from none and must
        // leave it at none, as a port, a wildcard or an empty label is not part of a plain host
        // name.
        NotificationCenter::setWebDomain (setting);
        EXPECT_FALSE (NotificationCenter::isAllowedUrl ("https://zorva.example/")) << setting;
    }
}

TEST (NotificationStore, ActionsTheWindowMayRun)
{
    WebDomainSet domain;
    // A support code is "BL-" and exactly six characters, in upper case throughout. The argument
    // is checked for open_support and open_url; open_library accepts any text here. Action names
    // are compared with their case, so "OPEN_URL" is unknown.
    const struct { const char* action; juce::String argument; bool allowed; } cases[] = {
        { "open_support", "BL-7KQ2MX", true },
        { "open_support", "BL-234567", true },
        { "open_support", "BL-7KQ2M0", false },   // no zero, one, I, L, O or U
        { "open_support", "BL-7KQ2MI", false },
        { "open_support", "BL-7KQ2MU", false },
        { "open_support", "bl-7KQ2MX", false },
        { "open_support", "BL-7kq2mx", false },
        { "open_support", "BL-7KQ2MXA", false },
        { "open_support", "BL-7KQ2M", false },
        { "open_support", "XX-7KQ2MX", false },
        { "open_url", "https://zorva.example/a", true },
        { "open_url", "https://elsewhere.example/a", false },
        { "open_update", "", true },
        { "open_library", "anything", true },
        { "start_update", "", false },          // only the program's own items carry it
        { "", "", false },
        { "OPEN_URL", "https://zorva.example/a", false },
        { "run", "rm -rf ~", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NotificationCenter::isAllowedAction (c.action, c.argument), c.allowed) << c.action << " " << c.argument;
}

TEST (NotificationStore, VersionsAndAudiences)
{
    // Three numeric parts count. A leading v and blanks are skipped, missing parts are 0, and a
    // fourth part or a suffix is ignored. Parts compare as numbers: "1.10" is newer than "1.9.9"
    // because 10 is more than 9. A part without digits, as in "1.x.1", reads as 0.
    const struct { const char* a; const char* b; int order; } versions[] = {
        { "v1.10", "1.10.0", 0 },
        { "1.10", "1.9.9", 1 },
        { "1.2.3-beta", "1.2.3", 0 },
        { " V1.2 ", "1.2.0", 0 },
        { "1.2.3.9", "1.2.3", 0 },
        { "1.x.1", "1.0.1", 0 },
        { "", "0.0.0", 0 },
        { "2", "10", -1 },
        { "99999999999999999999.0", "2147483647.0", 0 },   // held, never overflowing
        { "1. 2", "1.2", 0 },             // parts are read as C reads integers
    };
    for (const auto& v : versions)
    {
        EXPECT_EQ (NotificationCenter::compareVersions (v.a, v.b), v.order) << v.a << " vs " << v.b;
        // Swapping the arguments must turn the sign round exactly. The results are -1, 0 and 1,
        // not just any negative or positive number.
        EXPECT_EQ (NotificationCenter::compareVersions (v.b, v.a), -v.order) << v.b << " vs " << v.a;
    }

    using Audience = NotificationCenter::Audience;
    using Client = NotificationCenter::Client;
    // An audience holds tiers, platforms, lowest and highest version, and an empty field sets no
    // limit. The client's tier is put into upper case before the search, the list is not;
    // platforms must match exactly. Both version limits are inclusive: "1.2" as the lowest admits
    // 1.2.0 and refuses 1.1.9.
    const struct { Audience audience; Client client; bool matches; } audiences[] = {
        { {}, { "FREE", "Linux", "1.0.0", 0 }, true },
        { { { "PRO" }, {}, {}, {} }, { "pro", "Linux", "1.0.0", 0 }, true },
        { { { "pro" }, {}, {}, {} }, { "pro", "Linux", "1.0.0", 0 }, false },   // lists are written in upper case
        { { { "PRO", "FREE" }, {}, {}, {} }, { Client().tier, "Linux", "1.0.0", 0 }, true },
        { { {}, { "Linux" }, {}, {} }, { "FREE", "Linux", "1.0.0", 0 }, true },
        { { {}, { "linux" }, {}, {} }, { "FREE", "Linux", "1.0.0", 0 }, false },
        { { {}, {}, "1.2", {} }, { "FREE", "Linux", "1.2.0", 0 }, true },
        { { {}, {}, "1.2", {} }, { "FREE", "Linux", "1.1.9", 0 }, false },
        { { {}, {}, {}, "1.2.0" }, { "FREE", "Linux", "1.2.1", 0 }, false },
        { { {}, {}, {}, "1.2.0" }, { "FREE", "Linux", "1.2.0", 0 }, true },
    };
    for (size_t i = 0; i < std::size (audiences); ++i)
        EXPECT_EQ (NotificationCenter::matchesAudience (audiences[i].audience, audiences[i].client), audiences[i].matches) << "case " << i;
}

TEST (NotificationStore, ParsedItemsAreHeldToTheirLimits)
{
    WebDomainSet domain;
    juce::DynamicObject::Ptr audience (new juce::DynamicObject());
    // Duplicates are dropped, the number 3 becomes text and the nested array is left out, so the
    // tiers come out as "PRO" and "3".
    audience->setProperty ("tiers", juce::Array<juce::var> { "PRO", "PRO", 3, juce::var (juce::Array<juce::var>()) });
    audience->setProperty ("platforms", "Linux");   // no array: no restriction
    audience->setProperty ("min_ver", 2);

    // Each text is longer than its limit and is cut, not refused: 80 to 64 for the id, 450 to 400
    // for the body, 40 to 30 for the label. The source comes from the second argument.
    const auto item = NotificationCenter::parseItem (itemVar (juce::String::repeatedString ("i", 80), {
        { "body", juce::String::repeatedString ("b", 450) },
        { "cta_label", juce::String::repeatedString ("c", 40) },
        { "cta_action", "open_update" },
        { "priority", "important" },
        { "pinned", true },
        { "starts_at", 1e300 },
        { "expires_at", "1700000000 seconds" },
        { "created_at", juce::var (juce::Array<juce::var> { 5 }) },
        { "received_at", 12 },   // not read from feeds
        { "state", "read" },
        { "audience", juce::var (audience.get()) },
    }), Source::account);

    EXPECT_EQ (item.id.length(), 64);
    EXPECT_EQ (item.body.length(), 400);
    EXPECT_EQ (item.cta_label.length(), 30);
    EXPECT_EQ (item.cta_action, "open_update");
    EXPECT_EQ (item.source, Source::account);
    EXPECT_TRUE (item.important && item.pinned);
    // 1e300 doesn't fit into 64 bits, so the time is held at the largest value instead of
    // overflowing in the conversion.
    EXPECT_EQ (item.starts_at, std::numeric_limits<juce::int64>::max());
    // The leading digits are read and the text after them is ignored. An array, as for created_at,
    // gives 0.
    EXPECT_EQ (item.expires_at, 1700000000);
    EXPECT_EQ (item.created_at, 0);
    EXPECT_EQ (item.received_at, 0);
    // State and reception time are the store's own records. A feed that sends "read" must not mark
    // an item as read for the user, so both stay at 0.
    EXPECT_EQ (item.state, 0);
    EXPECT_EQ (item.audience.tiers, juce::StringArray ({ "PRO", "3" }));
    EXPECT_TRUE (item.audience.platforms.isEmpty());
    EXPECT_EQ (item.audience.min_ver, "2");
}

//==============================================================================
TEST (NotificationStore, VisibleItemsFilterAndOrder)
{
    // Taken once, so all times below keep exact distances to each other even if the clock moves on
    // during the test.
    const auto now = realNow();
    juce::DynamicObject::Ptr proOnly (new juce::DynamicObject());
    proOnly->setProperty ("tiers", juce::Array<juce::var> { "PRO" });
    juce::DynamicObject::Ptr freeOnly (new juce::DynamicObject());
    freeOnly->setProperty ("tiers", juce::Array<juce::var> { "FREE" });

    // Pinned items come first, whatever their age, then the newest. Creation time counts where
    // there is one, reception time otherwise: "acct" at -50, "ended" and "pro" at the default -60,
    // "b" at -100, "c" at -200, "a" at -300 and "mine" at -400. "later" hasn't started, "free" is
    // for another tier and "gone" is dismissed.
    Store store (fileVar ({
        itemVar ("old-pinned", { { "pinned", true }, { "created_at", now - 20 * day } }),
        itemVar ("a", { { "created_at", now - 300 } }),
        itemVar ("b", { { "received_at", now - 100 } }),                      // no creation time: received
        itemVar ("c", { { "received_at", now - 200 } }),
        itemVar ("later", { { "starts_at", now + 1 } }),
        itemVar ("ended", { { "expires_at", now + 5 } }),
        itemVar ("pro", { { "audience", juce::var (proOnly.get()) } }),
        itemVar ("free", { { "audience", juce::var (freeOnly.get()) } }),
        itemVar ("acct", { { "source", "account" }, { "received_at", now - 50 }, { "audience", juce::var (freeOnly.get()) } }),
        itemVar ("mine", { { "source", "local" }, { "received_at", now - 400 }, { "audience", juce::var (freeOnly.get()) } }),
        itemVar ("gone", { { "state", "dismissed" } }),
    }));
    // From here the visible list runs on a fixed time, so the one-second limits below don't depend
    // on how fast the test runs.
    store.client.now = now;

    // Audiences hold for system items only; times use the client's clock.
    // Equal times keep the stored order ("ended" before "pro").
    EXPECT_EQ (store.ids(), juce::StringArray ({ "old-pinned", "acct", "ended", "pro", "b", "c", "a", "mine" }));
    EXPECT_EQ (store.ids (Filter::account), juce::StringArray ({ "acct" }));
    // The system tab shows the program's own items as well: everything visible that isn't an
    // account item.
    EXPECT_EQ (store.ids (Filter::system), juce::StringArray ({ "old-pinned", "ended", "pro", "b", "c", "a", "mine" }));
    EXPECT_TRUE (store.ids (Filter::all, true).contains ("gone"));

    store.client.now = now + 1;   // "later" starts
    // An item counts as started in the very second of starts_at.
    EXPECT_TRUE (store.ids().contains ("later"));
    store.client.now = now + 5;   // "ended" ends at its expiry time itself
    EXPECT_FALSE (store.ids().contains ("ended"));

    // Without a provider the default client has the default tier.
    store.centre->clientProvider = nullptr;
    const auto ids = store.ids();
    EXPECT_TRUE (ids.contains ("free"));
    EXPECT_FALSE (ids.contains ("pro"));
}

TEST (NotificationStore, PruningByExpiryAgeAndCount)
{
    const auto now = realNow();
    {
        // Pruning already happens on loading. At 40 days "old" is past the age limit, while a pin
        // protects from age but not from expiry. A reception time of 0 means the age is unknown,
        // and such an item is kept.
        Store store (fileVar ({
            itemVar ("pinned-old", { { "pinned", true }, { "received_at", now - 40 * day } }),
            itemVar ("old", { { "received_at", now - 40 * day } }),
            itemVar ("pinned-expired", { { "pinned", true }, { "expires_at", now - 1 } }),
            itemVar ("expires-now", { { "expires_at", now + 2 } }),
            itemVar ("unknown-age", { { "received_at", 0 } }),
        }));
        EXPECT_EQ (store.ids (Filter::all, true), juce::StringArray ({ "pinned-old", "expires-now", "unknown-age" }));
        // Exactly the expiry time of "expires-now", which must already count as expired.
        store.centre->prune (now + 2);
        // The client's clock is set before that expiry, so an item merely hidden would show again.
        // That it doesn't proves it was removed from the store.
        store.client.now = now;
        EXPECT_EQ (store.ids (Filter::all, true), juce::StringArray ({ "pinned-old", "unknown-age" }));
    }
    {
        // Sixty items: the fifty most recently received stay, the pinned one first.
        juce::Array<juce::var> many;
        // A higher number means received later. "n0" is the oldest and would be the first to go
        // without its pin.
        for (int i = 0; i < 60; ++i)
            many.add (itemVar ("n" + juce::String (i), { { "received_at", now - 1000 + i }, { "pinned", i == 0 } }));
        Store store (fileVar (many));
        const auto kept = store.ids (Filter::all, true);
        ASSERT_EQ (kept.size(), 50);
        EXPECT_EQ (kept[0], "n0");
        // The pinned item takes up one of the fifty places, which leaves 49 for the newest: "n11"
        // to "n59". "n10" is the first one too many.
        EXPECT_TRUE (kept.contains ("n59") && kept.contains ("n11"));
        EXPECT_FALSE (kept.contains ("n10") || kept.contains ("n1"));
    }
}

//==============================================================================
TEST (NotificationStore, MarksMoveForwardAndQueueEachEventOnce)
{
    Store store (fileVar ({ itemVar ("s1"), itemVar ("s2"), itemVar ("s3"), itemVar ("s4"),
                            itemVar ("mine", { { "source", "local" } }), itemVar ("acct", { { "source", "account" } }) }));
    // Looks the item up anew at each call, because the pointer from find doesn't outlast the next
    // one. The id must be visible, as the result is used unchecked.
    auto stateOf = [&] (const char* id) { return store.find (id)->state; };

    store.centre->markRead ("s1");
    store.centre->markRead ("s1");
    EXPECT_EQ (stateOf ("s1"), 2);
    // The bits are 1 seen, 2 read, 4 clicked and 8 dismissed. Reading an item that was new passes
    // over seen, so that event is queued along with it, and the second markRead adds nothing.
    EXPECT_EQ (store.pendingBits ("s1"), 1 | 2);
    EXPECT_EQ (store.find ("s1")->sent, 1 | 2);

    store.centre->markClicked ("s2");
    store.centre->dismiss ("s2");
    EXPECT_EQ (stateOf ("s2"), 4);
    // A click implies seen and read, the dismissal adds its own bit: 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ (store.pendingBits ("s2"), 1 | 2 | 4 | 8);

    store.centre->dismiss ("s3");
    store.centre->markClicked ("s3");
    EXPECT_EQ (stateOf ("s3"), 4);   // dismissed is final
    // The late click doesn't move the state back from 4 to 3, but its event is in the queue with
    // the others.
    EXPECT_EQ (store.pendingBits ("s3"), 1 | 2 | 4 | 8);

    store.centre->markRead ("mine");
    EXPECT_EQ (stateOf ("mine"), 2);
    // hasProperty is needed here, since pendingBits would give 0 for a missing entry and for an
    // empty one alike.
    EXPECT_FALSE (store.saved()["pending_events"].hasProperty ("mine")) << "the program's own items report nothing";

    // markSeen touches new items only and says nothing when nothing changed.
    const int before = store.changes();
    // "s1" is already read and must not fall back to seen. Only "s4" changes, and the whole call
    // sends one message.
    store.centre->markSeen ({ "s1", "s4" });
    EXPECT_EQ (store.changes(), before + 1);
    EXPECT_EQ (stateOf ("s1"), 2);
    EXPECT_EQ (stateOf ("s4"), 1);
    EXPECT_EQ (store.pendingBits ("s4"), 1);
    // Deleting the file makes a save visible: if it exists again later, something was written.
    store.file.deleteFile();
    store.centre->markSeen ({ "s4", "nobody" });
    EXPECT_EQ (store.changes(), before + 1);
    EXPECT_FALSE (store.file.exists());

    // The other marks always save and tell, even for an unknown id.
    store.centre->markRead ("nobody");
    // One more message than before although no item changed, and the file deleted above is back.
    EXPECT_EQ (store.changes(), before + 2);
    EXPECT_TRUE (store.file.existsAsFile());

    // Marking all read follows the tab: the account tab leaves system items alone.
    store.centre->markAllRead (Filter::account);
    EXPECT_EQ (stateOf ("acct"), 2);
    EXPECT_EQ (stateOf ("s4"), 1);
    store.centre->markAllRead (Filter::all);
    EXPECT_EQ (stateOf ("s4"), 2);
    EXPECT_EQ (store.pendingBits ("s4"), 1 | 2);

    // Events waiting for the server survive a restart.
    store.reopen();
    // Writes out what the new centre has read, so the bits checked next have been through loading
    // and saving both.
    store.centre->save();
    EXPECT_EQ (store.pendingBits ("s2"), 15);
    EXPECT_EQ (store.find ("s2")->state, 4);
}

TEST (NotificationStore, ImportantNewItemsAreToastedOnce)
{
    const auto now = realNow();
    // Two of the five qualify now: important, still new and already started. "quiet" has normal
    // priority, "loud-seen" is marked below, and "loud-later" starts in a day. An item of the
    // program's own is toasted like any other.
    Store store (fileVar ({
        itemVar ("loud", { { "priority", "important" }, { "received_at", now - 10 } }),
        itemVar ("quiet"),
        itemVar ("loud-seen", { { "priority", "important" } }),
        itemVar ("loud-later", { { "priority", "important" }, { "starts_at", now + day } }),
        itemVar ("loud-mine", { { "priority", "important" }, { "source", "local" }, { "received_at", now - 20 } }),
    }));
    store.centre->markSeen ({ "loud-seen" });

    const auto toasts = store.centre->takeNewToasts();
    ASSERT_EQ (toasts.size(), 2u);
    EXPECT_EQ (toasts[0].id, "loud");   // stored order
    EXPECT_EQ (toasts[1].id, "loud-mine");
    // The returned copies already carry the flag, so it is set before the list is handed out.
    EXPECT_TRUE (toasts[0].toasted);
    EXPECT_TRUE (store.centre->takeNewToasts().empty());

    // The shown flag is saved: a restart toasts nothing again.
    store.reopen();
    EXPECT_TRUE (store.centre->takeNewToasts().empty());
    // Reaches the start time of "loud-later". The two toasted earlier are new and important still,
    // so only their saved flag keeps them out of this list.
    store.client.now = now + day;
    const auto later = store.centre->takeNewToasts();
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].id, "loud-later");
}

//==============================================================================
TEST (NotificationStore, LocalItemsAreAddedOrUpdatedInPlace)
{
    Store store;
    Item notice;
    notice.id = "local:library:12";
    notice.icon = "library";
    notice.title = "The scene library has 3 new scenes";
    notice.body = "Beach, Studio, Night";
    notice.cta_label = "Open the library";
    notice.cta_action = "open_library";
    notice.source = Source::system;   // the store makes it local

    store.centre->upsertLocal (notice);
    EXPECT_EQ (store.changes(), 1);
    // Checked against nullptr before use, as the lines after it would otherwise read through a
    // null pointer.
    const auto* added = store.find (notice.id);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->source, Source::local);
    EXPECT_GT (added->received_at, 0);
    // The caller gave no times, so the store sets both from a single moment.
    EXPECT_EQ (added->created_at, added->received_at);
    // A copy of the number, because the item behind added is gone with the next find.
    const auto received = added->received_at;
    // Moves the state away from 0, so that the update further down can show that it keeps the
    // state and doesn't reset it.
    store.centre->markRead (notice.id);
    const int afterRead = store.changes();

    // The same title, body, priority and action: nothing is written or told.
    store.file.deleteFile();
    auto same = notice;
    // The label isn't among the fields compared. A call that changes nothing else has no effect,
    // and the stored label stays the old one.
    same.cta_label = "Another label";
    store.centre->upsertLocal (same);
    EXPECT_EQ (store.changes(), afterRead);
    EXPECT_FALSE (store.file.exists());

    // A new body replaces the item in place; state and times stay.
    auto changed = notice;
    changed.body = "Beach, Studio, Night, Rain";
    // A time set by the caller is ignored when the item exists already; the first reception time
    // is checked below.
    changed.received_at = 5;
    store.centre->upsertLocal (changed);
    EXPECT_EQ (store.changes(), afterRead + 1);
    const auto* updated = store.find (notice.id);
    EXPECT_EQ (updated->body, changed.body);
    EXPECT_EQ (updated->state, 2);
    EXPECT_EQ (updated->received_at, received);
    EXPECT_EQ (store.ids (Filter::all, true).size(), 1);

    // An item without an id is not kept.
    store.centre->upsertLocal (Item());
    EXPECT_EQ (store.ids (Filter::all, true).size(), 1);
}

TEST (NotificationStore, TheUpdateCardFollowsTheUpdateState)
{
    // The card's texts are built from the interface language, and the checks below expect English.
    i18n::setLanguage (i18n::en, false);
    Store store (fileVar ({ itemVar ("sys:1") }));
    auto cards = [&]
    {
        juce::StringArray ids;
        for (const auto& id : store.ids (Filter::all, true))
            if (id.startsWith ("local:update:"))
                ids.add (id);
        return ids;
    };

    // The arguments are whether an update is available, whether it is required, its version and a
    // summary that becomes the body.
    store.centre->syncUpdateItem (true, false, "2.0.0", "Faster start, New themes");
    ASSERT_EQ (cards(), juce::StringArray ({ "local:update:2.0.0" }));
    // A copy, since further calls of find follow while the card is still in use.
    const auto card = *store.find ("local:update:2.0.0");
    EXPECT_EQ (card.title, "New version 2.0.0");
    EXPECT_EQ (card.body, "Faster start, New themes");
    EXPECT_EQ (card.icon, "update");
    EXPECT_TRUE (card.pinned);
    EXPECT_FALSE (card.important);
    EXPECT_EQ (card.cta_label, "Update");
    EXPECT_EQ (card.cta_action, "start_update");
    EXPECT_EQ (card.link_label, "See what's new");
    EXPECT_EQ (card.link_action, "open_update");
    EXPECT_EQ (store.ids().indexOf ("local:update:2.0.0"), 0);   // pinned: first
    // The card isn't important, so it is pinned to the top of the list without a toast.
    EXPECT_TRUE (store.centre->takeNewToasts().empty());

    // The same state again writes nothing.
    store.file.deleteFile();
    store.centre->syncUpdateItem (true, false, "2.0.0", "Faster start, New themes");
    EXPECT_FALSE (store.file.exists());

    store.centre->markRead ("local:update:2.0.0");
    // The same version that has become required. The id is unchanged, so the card gets a new title
    // in place and stays read.
    store.centre->syncUpdateItem (true, true, "2.0.0", "Faster start, New themes");
    EXPECT_EQ (store.find ("local:update:2.0.0")->title, "Update required: 2.0.0");
    EXPECT_EQ (store.find ("local:update:2.0.0")->state, 2);

    // The version is part of the id, so a newer one is a new card in state 0 and the card for
    // 2.0.0 is removed with the same call.
    store.centre->syncUpdateItem (true, false, "2.1.0", "More");
    EXPECT_EQ (cards(), juce::StringArray ({ "local:update:2.1.0" }));
    EXPECT_EQ (store.find ("local:update:2.1.0")->state, 0);

    // The card survives a restart with its action; an update no longer available removes it.
    store.reopen();
    // The action is kept on loading because the card was saved with the source "local".
    EXPECT_EQ (store.find ("local:update:2.1.0")->cta_action, "start_update");
    // Two ways for an update to disappear: the flag says no, or the version is empty although the
    // flag says yes.
    for (const auto& [available, version] : { std::pair { false, "2.1.0" }, std::pair { true, "" } })
    {
        // Puts the card back before each case. Without it the second case would find no card and
        // pass without testing anything.
        store.centre->syncUpdateItem (true, false, "2.1.0", "More");
        store.centre->syncUpdateItem (available, false, version, {});
        EXPECT_TRUE (cards().isEmpty()) << available;
    }
    EXPECT_TRUE (store.ids().contains ("sys:1"));

    // Its texts are in the interface language.
    i18n::setLanguage (i18n::vi, false);
    store.centre->syncUpdateItem (true, true, "3.0.0", {});
    // Copied before the language is set back, which happens ahead of the checks so that later
    // tests get English again.
    const auto translated = *store.find ("local:update:3.0.0");
    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (translated.title, juce::String::fromUTF8 ("C\xe1\xba\xa7n c\xe1\xba\xadp nh\xe1\xba\xadt: 3.0.0"));
    EXPECT_EQ (translated.link_label, juce::String::fromUTF8 ("Xem c\xc3\xb3 g\xc3\xac m\xe1\xbb\x9bi"));
}

// Marks, toasts and the program's items may come from several threads at once.
TEST (NotificationStore, OperationsFromSeveralThreads)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < 20; ++i)
        list.add (itemVar ("t" + juce::String (i), { { "priority", "important" } }));
    Store store (fileVar (list));

    // The threads also call the client provider through the centre. They may share it because none
    // of them changes store.client.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&store, t]
        {
            for (int i = 0; i < 20; ++i)
            {
                // Each thread goes through all twenty ids but starts five further on than the one
                // before, so different threads work on the same items at different moments. Even
                // threads mark read, odd ones mark seen, and neither may undo the other.
                const auto id = "t" + juce::String ((i + t * 5) % 20);
                (t % 2 == 0) ? store.centre->markRead (id) : store.centre->markSeen ({ id });
                // The results don't matter here; the calls are made to run against the marks and
                // the saves of the other threads.
                juce::ignoreUnused (store.centre->takeNewToasts(), store.centre->visibleItems (Filter::all, false));
                Item mine;
                // One id for each thread, so its twenty calls update a single item and the last
                // title it writes is known.
                mine.id = "local:" + juce::String (t);
                mine.title = juce::String (i);
                store.centre->upsertLocal (mine);
            }
        });
    // All threads must have ended before the checks and before the store is destroyed, as they
    // hold a reference to it.
    for (auto& th : threads)
        th.join();

    // The file ends with the last state, not with a snapshot an earlier save took.
    expectFileHoldsWhatMemoryHolds (store);
    const auto ids = store.ids (Filter::all, true);
    // Twenty from the file and one from each of the four threads, well below the fifty that
    // pruning leaves.
    EXPECT_EQ (ids.size(), 24);
    // The store was reopened by the comparison above, so "19", the title of the last round, is
    // read from the file and not from the old centre's memory.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (store.find ("local:" + juce::String (t))->title, "19");
    // At least seen is all that is asked. A seen mark that arrives after a read mark must not take
    // the item back to 0 or lose it.
    for (int i = 0; i < 20; ++i)
        EXPECT_GE (store.find ("t" + juce::String (i))->state, 1);
}
