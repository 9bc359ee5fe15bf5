// The notification part of the session exchange, the system feed fetched from a test
// server when its revision changes, the update card, and the exchange's own worker.
#include "UpdateFixtures.h"
#include "updates/NotificationCenter.h"
#include "updates/SessionExchange.h"
#include "ui/I18n.h"

using namespace uptest;
using Item = NotificationCenter::Item;
using Filter = NotificationCenter::Filter;
using Source = NotificationCenter::Source;
using Server = zorvatest::LocalHttpServer;

namespace
{
// One centre per test, kept in a notifications file of the test's own folder. The helpers read
// through visibleItems() and through the file, so a test checks what a reader of the list or of
// the disk would find.
struct Centre
{
    // The client description comes from a lambda with fixed values, so the centre is given the
    // same plan, platform and version whichever build runs the test.
    Centre() { centre.clientProvider = [] { return NotificationCenter::Client { "FREE", "Linux", "1.13.0", 0 }; }; }
    // The pointer leads into `shown`, which the next find() replaces, so it holds just until then;
    // tests call find() again after a change instead of keeping it. Null means that no visible
    // item has the id.
    const Item* find (const juce::String& id)
    {
        shown = centre.visibleItems (Filter::all, true);
        for (const auto& item : shown)
            if (item.id == id)
                return &item;
        return nullptr;
    }
    // Sorted, so a comparison does not depend on the order in which the centre shows its items.
    juce::StringArray ids (Filter filter = Filter::all)
    {
        juce::StringArray result;
        for (const auto& item : centre.visibleItems (filter, true))
            result.add (item.id);
        result.sort (false);
        return result;
    }
    // Parsed from disk at each call, so it tells what the centre has written rather than what it
    // holds in memory.
    juce::var saved() const { return juce::JSON::parse (file); }

    // The order of these members matters: `file` is derived from `folders` and `centre` is built
    // on `file`. Destruction runs the other way, so the centre is gone before its folder is.
    PrivateFolders folders;
    juce::File file = folders.data.getChildFile ("notifications.json");
    NotificationCenter centre { file };
    std::vector<Item> shown;
};

// Keeps the order of the request. A request without "events" gives an empty list, the same as one
// with an empty array.
juce::StringArray eventIds (const juce::var& request)
{
    juce::StringArray ids;
    if (auto* events = request["events"].getArray())
        for (const auto& e : *events)
            ids.add (e["id"].toString());
    return ids;
}
}

TEST (NotificationFeeds, RequestsCarryTheRevisionsTheFullFlagAndTheEvents)
{
    Centre c;
    // On an empty store both revisions are 0, and the request asks for the full list because no
    // reply has been handled yet.
    auto first = c.centre.makeSessionRequest();
    EXPECT_EQ ((int) first["sys_rev"], 0);
    EXPECT_EQ ((int) first["acct_rev"], 0);
    EXPECT_TRUE ((bool) first["full"]);
    EXPECT_FALSE (first.hasProperty ("events"));
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"acct_rev": 3, "account": [
        {"id": "a1", "title": "One"}, {"id": "a2", "title": "Two"}, {"id": "", "title": "no id"}, {"id": "a3"}]})"), true);
    // Two of the four entries are kept: the one with an empty id and the one without a title are
    // dropped.
    EXPECT_EQ (c.ids (Filter::account), juce::StringArray ("a1", "a2"));

    // Read and clicked before the next exchange: one event with all three marks.
    c.centre.markRead ("a1");
    c.centre.markClicked ("a1");
    // Making a request puts its events in flight; the next handleSessionResponse() decides whether
    // they are settled or go back to the queue.
    auto second = c.centre.makeSessionRequest();
    EXPECT_FALSE (second.hasProperty ("full")) << "the full list was had in this run";
    EXPECT_EQ ((int) second["acct_rev"], 3);
    ASSERT_EQ (eventIds (second), juce::StringArray ("a1"));
    const auto event = (*second["events"].getArray())[0];
    // Comparing the text pins the names and order of the marks, and that they are written as 1
    // rather than true.
    EXPECT_EQ (juce::JSON::toString (event, true), R"({"id": "a1", "seen": 1, "read": 1, "click": 1})");

    // Failed: the events go with the next request; answered: they are gone.
    c.centre.handleSessionResponse ({}, false);
    // This call sends a1 out a second time, so the successful reply on the next line has something
    // to settle.
    EXPECT_EQ (eventIds (c.centre.makeSessionRequest()), juce::StringArray ("a1"));
    c.centre.handleSessionResponse (juce::JSON::parse ("{}"), true);
    EXPECT_EQ (eventIds (c.centre.makeSessionRequest()), juce::StringArray());
    c.centre.handleSessionResponse ({}, true);   // a reply that is no object still settles them
}

TEST (NotificationFeeds, AtMostFiftyEventsARequestInTheOrderOfTheirIds)
{
    // Events for 60 items wait in the file (the store itself keeps at most 50 items).
    PrivateFolders folders;
    const auto file = folders.data.getChildFile ("notifications.json");
    juce::DynamicObject::Ptr pending (new juce::DynamicObject());
    // Filled from 59 down to 0, so the order of insertion is the reverse of the one expected. The
    // padding to two digits makes text order equal number order; without it "id10" would come
    // before "id2".
    for (int i = 59; i >= 0; --i)
        pending->setProperty ("id" + juce::String (i).paddedLeft ('0', 2), 1);
    file.replaceWithText (juce::JSON::toString (object ({ { "pending_events", juce::var (pending.get()) } })));
    // The centre is built on a file that already holds the events, as after a restart.
    NotificationCenter centre (file);

    const auto carried = eventIds (centre.makeSessionRequest());
    // The 60 events split into id00 to id49 in this request and id50 to id59 in the next.
    ASSERT_EQ (carried.size(), 50);
    EXPECT_EQ (carried[0], "id00");
    EXPECT_EQ (carried[49], "id49");

    // Success settles just the 50 that were carried; the ten that had to wait stay pending.
    centre.handleSessionResponse (juce::JSON::parse ("{}"), true);
    const auto next = eventIds (centre.makeSessionRequest());
    ASSERT_EQ (next.size(), 10);
    EXPECT_EQ (next[0], "id50");
    // In flight, they are still in the file, in case the program ends before the answer.
    EXPECT_EQ (juce::JSON::parse (file)["pending_events"].getDynamicObject()->getProperties().size(), 10);
    centre.handleSessionResponse ({}, false);
    // The failed reply brings back the ten that were in flight, with none lost and none doubled.
    EXPECT_EQ (eventIds (centre.makeSessionRequest()).size(), 10);
}

TEST (NotificationFeeds, AccountRepliesReplaceTheAccountItemsAndKeepWhatTheUserDid)
{
    Centre c;
    Item mine;
    mine.id = "local:notice";
    mine.title = "Local";
    // A local item beside the account items shows below that an account reply touches its own kind
    // alone.
    c.centre.upsertLocal (mine);
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"account": [{"id": "a1", "title": "Old title"},
        {"id": "a2", "title": "Read elsewhere", "read": true, "priority": "important"}]})"), true);
    EXPECT_EQ (c.find ("a2")->state, 2) << "arrives read";
    EXPECT_TRUE (c.centre.takeNewToasts().empty()) << "and is never toasted";
    c.centre.markClicked ("a1");
    // The time is copied out of the item, because the later find() calls replace the list that the
    // pointer leads into.
    const auto received = c.find ("a1")->received_at;

    // Listed again: its state, events and arrival stay, its texts follow the list.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"acct_rev": 9, "account": [{"id": "a1", "title": "New title", "read": true}]})"), true);
    // Stops the test here if a1 was dropped, since the lines below read through the pointer.
    ASSERT_NE (c.find ("a1"), nullptr);
    EXPECT_EQ (c.find ("a1")->title, "New title");
    // The list calls a1 read, which is state 2, but its click had already brought it to 3. The
    // listed state must not pull it back.
    EXPECT_EQ (c.find ("a1")->state, 3) << "a clicked item stays clicked";
    EXPECT_EQ (c.find ("a1")->received_at, received);
    EXPECT_EQ (c.find ("a2"), nullptr) << "no longer listed";
    EXPECT_EQ (c.centre.getAccountRevision(), 9);

    // "account" present but no array, or empty: every account item goes, others stay.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"account": "none"})"), true);
    // The local card came through upsertLocal() and not from the account list, so clearing that
    // list leaves it.
    EXPECT_EQ (c.ids(), juce::StringArray ("local:notice"));
    EXPECT_EQ (c.centre.getAccountRevision(), 9) << "a missing revision keeps the one held";
}

TEST (NotificationFeeds, AnAnnouncedRevisionFetchesTheSystemFeedOnce)
{
    Centre c;
    Server server (true);
    std::atomic<int> answered { 0 };
    // The feed exists for revision 5 alone; another path, such as the one for revision 6 below, is
    // answered with "ok": false.
    server.handle ([&answered] (const juce::String& path)
    {
        ++answered;
        if (path == "/api/v1/notifications?rev=5")
            return Server::text (200, R"({"ok": true, "items": [{"id": "s1", "title": "Maintenance", "icon": "maintenance"},
                {"id": "s2", "title": "Gift", "cta_action": "open_url", "cta_url": "http://plain.example/", "cta_label": "Open"}]})");
        return Server::text (200, R"({"ok": false})");
    });

    // No API base: nothing is fetched.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 5})"), true);
    EXPECT_FALSE (c.centre.isFetchRunning());
    // The base ends in a slash on purpose. The handler compares the whole path, so a doubled slash
    // would miss the feed and get the refusal instead.
    c.centre.setApiBase (server.base() + "/");

    // A negative revision starts nothing; a missing one is the one held.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": -1})"), true);
    c.centre.handleSessionResponse (juce::JSON::parse (R"({})"), true);
    EXPECT_FALSE (c.centre.isFetchRunning());

    // The session reply carries just the number. The centre then asks for the items itself, naming
    // that revision in the query.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 5})"), true);
    EXPECT_TRUE (c.centre.isFetchRunning());
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 5})"), true);   // no second fetch meanwhile
    ASSERT_TRUE (zorvatest::pumpUntil ([&c] { return ! c.centre.isFetchRunning(); }, 20000));
    // Revision 5 has been announced three times by now, once without a base and twice with one,
    // and has led to a single request.
    EXPECT_EQ (server.requestCount(), 1);
    // The held revision moves when the feed has been taken, not when it is announced; the refused
    // revision 6 below leaves it at 5.
    EXPECT_EQ (c.centre.getSystemRevision(), 5);
    EXPECT_EQ (c.ids (Filter::system), juce::StringArray ("s1", "s2"));
    // The button's action goes, but the item itself stays in the list, as the ids above show.
    EXPECT_EQ (c.find ("s2")->cta_action, "") << "a link the centre refuses is cleared";
    EXPECT_EQ (c.saved()["sys_rev"].toString(), "5");

    // The same revision again: nothing to fetch. A feed that says "ok": false changes
    // nothing, and the same announcement fetches again later.
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 5})"), true);
    EXPECT_FALSE (c.centre.isFetchRunning());
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 6})"), true);
    ASSERT_TRUE (zorvatest::pumpUntil ([&c] { return ! c.centre.isFetchRunning(); }, 20000));
    // Because 5 is still the revision held, the next announcement of 6 counts as new and starts
    // another fetch.
    EXPECT_EQ (c.centre.getSystemRevision(), 5);
    EXPECT_EQ (c.ids (Filter::system), juce::StringArray ("s1", "s2"));
    c.centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 6})"), true);
    EXPECT_TRUE (c.centre.isFetchRunning());
    ASSERT_TRUE (zorvatest::pumpUntil ([&c] { return ! c.centre.isFetchRunning(); }, 20000));
    // One request for revision 5 and two for revision 6.
    EXPECT_EQ (server.requestCount(), 3);
}

TEST (NotificationFeeds, AFetchWhoseCentreIsGoneIsDropped)
{
    PrivateFolders folders;
    Server server;
    // The answer is a valid feed with a title to look for, so a fetch that was still applied after
    // the centre's end would show in the file.
    Server::Answer late = Server::text (200, R"({"ok": true, "items": [{"id": "s1", "title": "Late"}]})");
    late.silent = true;
    server.handle ([late] (const juce::String&) { return late; });
    {
        NotificationCenter centre (folders.data.getChildFile ("n.json"));
        centre.setApiBase (server.base());
        centre.handleSessionResponse (juce::JSON::parse (R"({"sys_rev": 2})"), true);
        // Waits until the request has reached the server. Without this the centre could be gone
        // before there was a fetch to drop.
        ASSERT_TRUE (zorvatest::pumpUntil ([&server] { return server.requestCount() == 1; }, 10000));
    }
    // The request was ended with the centre; nothing reaches freed memory.
    zorvatest::pumpMessages (200);
    // Holds too when the centre has written no file, since a missing file loads as an empty
    // string.
    EXPECT_FALSE (folders.data.getChildFile ("n.json").loadFileAsString().contains ("Late"));
}

TEST (NotificationFeeds, TheUpdateCardFollowsTheUpdateState)
{
    Centre c;
    // The arguments are whether an update is available, whether it is required, its version and
    // its notes.
    c.centre.syncUpdateItem (true, false, "2.0.0", "Faster start");
    // The version is part of the id, so another version is another card, while a change of title
    // within one version keeps the card and its state.
    const auto* card = c.find ("local:update:2.0.0");
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->title, "New version 2.0.0");
    EXPECT_EQ (card->cta_action, "start_update");
    EXPECT_EQ (card->link_action, "open_update");
    EXPECT_TRUE (card->pinned);
    EXPECT_FALSE (card->important);

    // The text of the file is taken before the repeated call, so any rewrite with a changed value
    // would show.
    const auto text = c.file.loadFileAsString();
    c.centre.syncUpdateItem (true, false, "2.0.0", "Faster start");
    EXPECT_EQ (c.file.loadFileAsString(), text) << "the same card is not written again";

    c.centre.markRead ("local:update:2.0.0");
    c.centre.syncUpdateItem (true, true, "2.0.0", "Faster start");
    EXPECT_EQ (c.find ("local:update:2.0.0")->title, "Update required: 2.0.0");
    EXPECT_EQ (c.find ("local:update:2.0.0")->state, 2) << "retitled, still read";

    c.centre.syncUpdateItem (true, false, "2.1.0", "More");
    // The card of 2.0.0 is replaced, not joined, and the new one starts unread although the old
    // one had been read.
    EXPECT_EQ (c.ids(), juce::StringArray ("local:update:2.1.0"));
    EXPECT_EQ (c.find ("local:update:2.1.0")->state, 0);
    // Without an available update the card goes, even though a version is still passed.
    c.centre.syncUpdateItem (false, false, "2.1.0", {});
    EXPECT_TRUE (c.ids().isEmpty());
}

TEST (SessionExchange, PostsTheNotificationPartAndHandsTheReplyOn)
{
    PrivateFolders folders;
    Server server (true);
    std::atomic<int> calls { 0 };
    server.handle ([&calls] (const juce::String&)
    {
        // The first call gets a notification part and an integer revision, the second an error
        // status, and those from the third on an object with the revision as text and no
        // notification part.
        return ++calls == 1 ? Server::text (200, R"({"notifications": {"acct_rev": 4}, "catalogue_rev": 17})")
                            : calls == 2 ? Server::text (500, "down") : Server::text (200, R"({"catalogue_rev": "17"})");
    });

    // Guards `replies` and `revisions`, which the hooks fill while the exchange runs on its
    // worker.
    std::mutex lock;
    std::vector<std::pair<juce::String, bool>> replies;
    std::vector<int> revisions;
    SessionExchange::Hooks hooks;
    // What this hook returns becomes the "notifications" member of the posted body, as the check
    // of the body below shows.
    hooks.request = [] { return juce::JSON::parse (R"({"sys_rev": 1, "acct_rev": 2, "full": true})"); };
    hooks.reply = [&] (const juce::var& reply, bool ok)
    {
        const std::lock_guard<std::mutex> l (lock);
        replies.push_back ({ juce::JSON::toString (reply, true), ok });
    };
    hooks.catalogueRevision = [&] (int revision)
    {
        const std::lock_guard<std::mutex> l (lock);
        revisions.push_back (revision);
    };
    {
        // The exchange lives in a block of its own, so it has ended before the records are read,
        // and the objects its hooks refer to outlive it.
        SessionExchange exchange (server.base(), hooks, 0, 20);
        // More than three exchanges may have run when the wait ends, so the checks below ask for
        // at least three and look at the first three.
        ASSERT_TRUE (zorvatest::waitUntil ([&exchange] { return exchange.exchangesDone() >= 3; }, 20000));
    }

    const auto requests = server.recorded();
    ASSERT_GE (requests.size(), 3u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/v1/session");
    EXPECT_EQ (requests[0].bodyText(), R"({"notifications":{"sys_rev":1,"acct_rev":2,"full":true}})");
    EXPECT_TRUE (requests[0].header ("Content-Type").startsWith ("application/json"));
    for (auto* name : { "Cookie", "Authorization" })
        EXPECT_EQ (requests[0].header (name), "") << "no identity is sent";

    const std::lock_guard<std::mutex> l (lock);
    ASSERT_GE (replies.size(), 3u);
    // The hook is handed the notification part alone, not the whole answer with its catalogue
    // revision.
    EXPECT_EQ (replies[0], (std::pair<juce::String, bool> { R"({"acct_rev": 4})", true }));
    EXPECT_FALSE (replies[1].second) << "a failed exchange";
    EXPECT_TRUE (replies[2].second) << "an object without notifications still settles the events";
    // The single 17 comes from the first answer. The second failed, and the later ones carry "17"
    // as a string, which does not reach the hook.
    EXPECT_EQ (revisions, std::vector<int> { 17 }) << "only an integer revision is taken";
}

TEST (SessionExchange, WithoutAnApiBaseNothingStarts)
{
    bool asked = false;
    SessionExchange::Hooks hooks;
    hooks.request = [&asked] { asked = true; return juce::var(); };
    // An empty base, a scheme other than HTTP and a plain http address of a named host are each
    // turned down.
    for (auto* base : { "", "ftp://api.example", "http://api.example" })
    {
        SessionExchange exchange (base, hooks, 0, 10);
        EXPECT_FALSE (exchange.isRunning()) << base;
    }
    // The request hook would be the first step of an exchange, so this shows that no worker got
    // even that far.
    EXPECT_FALSE (asked);
}

TEST (SessionExchange, DestroyingItEndsTheRequestInFlight)
{
    Server server;
    Server::Answer silent;
    silent.silent = true;
    server.handle ([silent] (const juce::String&) { return silent; });
    std::atomic<bool> failed { false };
    SessionExchange::Hooks hooks;
    hooks.request = [] { return juce::var(); };
    hooks.reply = [&failed] (const juce::var&, bool ok) { failed = ! ok; };
    {
        SessionExchange exchange (server.base(), hooks, 0, 60000);
        // The request must be at the server before the block ends; otherwise there would be
        // nothing in flight to end.
        ASSERT_TRUE (zorvatest::waitUntil ([&server] { return server.requestCount() == 1; }, 10000));
    }
    // Read without any waiting, so the failed reply has to be handed over before the exchange's
    // destructor returns.
    EXPECT_TRUE (failed.load()) << "the events stay queued for the next exchange";
}
