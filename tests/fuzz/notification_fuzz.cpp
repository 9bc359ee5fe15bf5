// Fuzz target: the notification JSON from outside: the store file as loaded
// ("notifications.json"), the account part of a session reply, a system feed's items
// (parseItem), and links (isAllowedUrl, isAllowedAction), fed the bytes a server or a
// damaged file could hold. What the store keeps stays within the item limits, never
// carries an action it would refuse, and an allowed link is https on the maker's domain.
// With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs there and exits.
#include "FuzzSupport.h"
#include "core/compat/JsonText.h"
#include "updates/NotificationCenter.h"

#include <clocale>
#include <cstdlib>

namespace
{
using fuzzsupport::require;
using fuzzsupport::writeSeed;

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    writeSeed (folder, "store.json",
               R"({"version": 1, "sys_rev": 7, "acct_rev": 3, "items": [{"id": "s1", "source": "system", "icon": "gift", "title": "A gift",)"
               R"( "body": "Open it", "cta_label": "Open", "cta_action": "open_url", "cta_url": "https://news.zorva.example/a?b=1",)"
               R"( "priority": "important", "pinned": true, "starts_at": 0, "expires_at": 9999999999, "created_at": 1700000000,)"
               R"( "received_at": 1700000001, "audience": {"tiers": ["FREE", "PRO"], "platforms": ["Linux"], "min_ver": "1.2", "max_ver": "2.0.0"},)"
               R"( "state": "seen", "sent": 1, "toasted": false}, {"id": "local:update:2.0.0", "source": "local", "icon": "update",)"
               R"( "title": "New version 2.0.0", "cta_label": "Update", "cta_action": "start_update", "link_label": "See what's new",)"
               R"( "link_action": "open_update", "state": "dismissed"}], "pending_events": {"s1": 3, "x": -1}})");
    writeSeed (folder, "reply.json",
               R"({"sys_rev": 9, "acct_rev": 4, "account": [{"id": "a1", "title": "Support answered", "cta_action": "open_support",)"
               R"( "cta_url": "BL-ABC234", "cta_label": "Open", "read": true}, {"id": "a2", "title": "Library", "cta_action": "open_library",)"
               R"( "cta_label": "Open"}], "items": [{"id": "f1", "title": "Feed"}], "ok": true})");
    writeSeed (folder, "links.txt", "https://zorva.example.evil.example/");
    writeSeed (folder, "userinfo.txt", "https://user@zorva.example/");
    writeSeed (folder, "port.txt", "https://news.zorva.example:8443/x");
    fuzzsupport::writeDeepSeeds (folder, "{\"sys_rev\":9");
    writeSeed (folder, "numbers.json", R"({"sys_rev": 1e999, "acct_rev": "-99999999999999999999", "account": [{"id": 5, "title": 6,)"
                                       R"( "created_at": -1e300, "expires_at": "12abc", "pinned": "yes"}], "pending_events": [1]})");
}

juce::File scratch()
{
    static const auto folder = []
    {
        auto f = juce::File::getCurrentWorkingDirectory().getChildFile ("notification-fuzz-files");
        f.createDirectory();
        return f;
    }();
    return folder;
}

void checkStored (const NotificationCenter& centre)
{
    static const juce::StringArray icons { "info", "account", "library", "maintenance", "gift", "update" };
    for (const auto& item : centre.visibleItems (NotificationCenter::Filter::all, true))
    {
        require (item.id.isNotEmpty() && item.id.length() <= 64);
        require (item.title.length() <= 120 && item.body.length() <= 400 && item.cta_label.length() <= 30);
        require (icons.contains (item.icon));
        require (item.state >= 0 && item.state <= 4);
        require (item.cta_label.isNotEmpty() || item.cta_action.isEmpty());
        if (item.source != NotificationCenter::Source::local && item.cta_action.isNotEmpty())
            require (NotificationCenter::isAllowedAction (item.cta_action, item.cta_url));
    }
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    NotificationCenter::setWebDomain ("zorva.example");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > fuzzsupport::maxInputBytes)
        return 0;
    const auto text = jsontext::fromUtf8Bytes (reinterpret_cast<const char*> (data), size);

    // Links and actions.
    if (NotificationCenter::isAllowedUrl (text))
    {
        require (text.startsWith ("https://") && text.length() <= 500);
        const auto host = text.substring (8).upToFirstOccurrenceOf ("/", false, false)
                              .upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false).toLowerCase();
        require (host == "zorva.example" || host.endsWith (".zorva.example"));
        require (! host.containsAnyOf ("@:\\ "));
    }
    for (auto* action : { "open_url", "open_support", "open_update", "open_library", "start_update" })
        juce::ignoreUnused (NotificationCenter::isAllowedAction (action, text));

    // The store file: written, loaded (a broken one is kept aside, then removed here).
    const auto file = scratch().getChildFile ("notifications.json");
    file.replaceWithData (data, size);
    {
        NotificationCenter centre (file);
        centre.clientProvider = [] { return NotificationCenter::Client { "FREE", "Linux", "1.13.0", 0 }; };
        checkStored (centre);

        // A session reply and a feed's items.
        const auto reply = jsontext::parseUntrusted (text);
        centre.makeSessionRequest();
        centre.handleSessionResponse (reply, true);
        checkStored (centre);
        if (auto* items = reply["items"].getArray())
            for (const auto& element : *items)
            {
                const auto item = NotificationCenter::parseItem (element, NotificationCenter::Source::system);
                require (item.cta_action.isEmpty() || NotificationCenter::isAllowedAction (item.cta_action, item.cta_url));
            }
        juce::ignoreUnused (centre.makeSessionRequest(), centre.takeNewToasts());
    }
    for (const auto& f : scratch().findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    return 0;
}
