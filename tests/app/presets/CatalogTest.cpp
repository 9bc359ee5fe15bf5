/*
 * Takes the preset catalogue from single values, through whole documents, to fetches over HTTP
 * from a server on this machine. The parsing tests call serverpresets directly and need no
 * network. The fetching tests build a Served first, so its cache file and server outlive the
 * catalogue using them, then announce a revision with requestRev and pump messages until get() or
 * the server's request count shows the effect. A request that must not happen gives no signal, so
 * those checks pump for a fixed time and compare the counts afterwards.
 */
#include <gtest/gtest.h>
#include "PresetFixtures.h"
#include "presets/StudioPresetCatalog.h"
#include "support/TestHome.h"
#include "support/LocalHttpServer.h"

using zorvatest::LocalHttpServer;

namespace
{
// Text that is not valid JSON comes back as a void var, which the callers hand on like any other
// value.
juce::var json (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

// Messages are pumped while waiting, so work posted to the message thread can run; a plain sleep
// would hold it back. The limit matters only when the condition never comes true.
bool waitFor (const std::function<bool()>& done, int ms = 15000)
{
    return zorvatest::pumpUntil (done, ms);
}

juce::String catalogue (int rev, const char* id = "warm-1")
{
    return juce::String (R"({"rev": )") + juce::String (rev) + R"(, "presets": [{"key": "online:)" + id
           + R"(", "name_vi": "Ấm", "name_en": "Warm", "values": {"tune": 12}}]})";
}

// A JSON answer, as the catalogue server sends it.
LocalHttpServer::Answer reply (int status, const juce::String& body = {})
{
    auto a = LocalHttpServer::text (status, body);
    a.headers.set ("Content-Type", "application/json");
    return a;
}

// The server clears the proxy variables, so the catalogue's requests reach it directly.
struct Served
{
    // If the server did not start, this fails at the top of the test, before the less clear
    // failures that would follow.
    Served() { EXPECT_TRUE (server.isRunning()); }
    // The file is the one a catalogue reads when it is built, so a Served must be made before the
    // first catalogue, or revision 0 could not be expected.
    presettest::FreshFile cache { StudioPresetCatalog::defaultFile() };
    LocalHttpServer server;
};
}

TEST (ServerPresets, ApplyValues)
{
    struct Case { const char* values; float StudioPreset::*field; float expected; };
    // Numbers outside a field's limits move to the nearest limit: tune 150 becomes 100 and lowCut
    // -5 becomes 20. Values of the wrong type, such as true or null, leave the preset's own 50;
    // read as numbers they would give 1 or 0.
    for (const auto& c : { Case { R"({"tune": 150})", &StudioPreset::tune, 100 },
                           Case { R"({"retune": -5})", &StudioPreset::retune, -1 },
                           Case { R"({"retune": 0.5})", &StudioPreset::retune, 1 },
                           Case { R"({"lowCut": -5})", &StudioPreset::lowCut, 20 },
                           Case { R"({"tune": "50"})", &StudioPreset::tune, 50 },
                           Case { R"({"tune": true})", &StudioPreset::tune, 50 },
                           Case { R"({"tune": null})", &StudioPreset::tune, 50 },
                           Case { R"({"echo": 99})", &StudioPreset::echo, 40 } })
    {
        // A copy, so each case starts from the unchanged preset.
        auto p = kStudioPresets[0];
        serverpresets::applyValues (p, json (c.values));
        EXPECT_EQ (p.*c.field, c.expected) << c.values;
    }
    struct ModeCase { const char* values; int expected; };
    // A half goes to the even neighbour, so 2.5 and 1.5 both give 2. The result stays within 0 to
    // 3: 3.7 ends at 3 and -8 at 0.
    for (const auto& c : { ModeCase { R"({"tuneMode": 2.5})", 2 }, ModeCase { R"({"tuneMode": 1.5})", 2 },
                           ModeCase { R"({"tuneMode": 3.7})", 3 }, ModeCase { R"({"tuneMode": -8})", 0 } })
    {
        auto p = kStudioPresets[0];
        serverpresets::applyValues (p, json (c.values));
        EXPECT_EQ (p.tuneMode, c.expected) << c.values;
    }
    auto p = kStudioPresets[0];
    // A value that is not an object has no fields to read and leaves the preset as it was.
    serverpresets::applyValues (p, juce::var ("tune"));
    EXPECT_EQ (p.tune, 50.0f);
}

TEST (ServerPresets, Parse)
{
    struct Case { const char* doc; bool ok; int rev; };
    // The catalogue may stand alone or inside "catalog"; when that field is not an object, the
    // outer one is read. The revision must be a real number that is not negative and fits: 5.9 is
    // cut to 5, while "5", true, -1 and 1e300 refuse the whole document.
    for (const auto& c : { Case { R"({"rev": 5, "presets": []})", true, 5 },
                           Case { R"({"catalog": {"rev": 5.9, "presets": []}})", true, 5 },
                           Case { R"({"catalog": 3, "rev": 4, "presets": []})", true, 4 },
                           Case { R"({"rev": "5", "presets": []})", false, 0 },
                           Case { R"({"rev": true, "presets": []})", false, 0 },
                           Case { R"({"rev": -1, "presets": []})", false, 0 },
                           Case { R"({"rev": 1e300, "presets": []})", false, 0 },
                           Case { R"({"rev": 3, "presets": {}})", false, 0 },
                           Case { R"([1])", false, 0 } })
    {
        serverpresets::Catalog out;
        // A mark that no valid document can give, since negative revisions are refused. It must
        // survive a failed parse, which shows that the output is written only on success.
        out.rev = -7;
        EXPECT_EQ (serverpresets::parse (json (c.doc), "1.13.0", out), c.ok) << c.doc;
        EXPECT_EQ (out.rev, c.ok ? c.rev : -7) << c.doc;
    }

    // 40 characters is the longest id accepted; the entry with one letter more must be left out.
    const auto id40 = juce::String::repeatedString ("a", 40);
    const auto doc = juce::String (R"({"rev": 2, "presets": [
        7,
        {"key": "Live Stream", "desc_vi": "  Một  ", "hidden": 1, "values": {"tune": 10}},
        {"key": "Live Stream", "values": {"comp": 20}},
        {"key": "live stream", "values": {"tune": 99}},
        {"key": "Bolero", "min_app_version": "1.13", "values": {"tune": 1}},
        {"key": "Ca Hue", "min_app_version": "1.13.1", "values": {"tune": 1}},
        {"key": "Pop Ballad", "min_app_version": "2", "values": {"tune": 1}},
        {"key": "Rap / Hip-hop", "min_app_version": "1.x", "values": {"tune": 1}},
        {"key": "online:a-2", "name_vi": "v", "name_en": "e", "sort": 1},
        {"key": "online:a-10", "name_vi": "v", "name_en": "e", "sort": 1},
        {"key": "online:a-10", "name_vi": "dup", "name_en": "dup", "sort": -5},
        {"key": "online:first", "name_vi": "v", "name_en": "e", "sort": -3, "values": {"reverb": 65}},
        {"key": "online:Upper", "name_vi": "v", "name_en": "e"},
        {"key": "online:has space", "name_vi": "v", "name_en": "e"},
        {"key": "online:)" + id40 + R"(", "name_vi": "v", "name_en": "e", "sort": 9},
        {"key": "online:)" + id40 + R"(b", "name_vi": "v", "name_en": "e"},
        {"key": "online:noname", "name_vi": "  ", "name_en": "e"},
        {"key": "online:huge", "name_vi": "v", "name_en": "e", "sort": 1e12}
    ]})");
    serverpresets::Catalog out;
    ASSERT_TRUE (serverpresets::parse (juce::JSON::parse (doc), "1.13.0", out));
    // The list always holds the built-in presets, changed or not; entries that match none of them,
    // like "live stream" in small letters, do not add to it.
    ASSERT_EQ (out.builtins.size(), 17u);
    EXPECT_EQ (out.builtins[0].preset.tune, 10.0f);
    // Two entries for one key are applied in turn: the second sets comp and keeps the tune of 10
    // set by the first.
    EXPECT_EQ (out.builtins[0].preset.comp, 20.0f);
    EXPECT_EQ (out.builtins[0].descVi, "") << "a later entry without a description clears it";
    EXPECT_FALSE (out.builtins[0].hidden);
    // The app is 1.13.0. A minimum of 1.13 equals it and applies; 1.13.1 and 2 are newer, so those
    // presets keep 0 and 60. A minimum of 1.x does not hold its entry back.
    EXPECT_EQ (out.builtins[6].preset.tune, 1.0f);
    EXPECT_EQ (out.builtins[13].preset.tune, 0.0f);
    EXPECT_EQ (out.builtins[1].preset.tune, 60.0f);
    EXPECT_EQ (out.builtins[10].preset.tune, 1.0f);
    EXPECT_STREQ (out.builtins[6].preset.name, "Bolero");

    juce::StringArray ids;
    for (const auto& o : out.online)
        ids.add (o.id);
    // Sorted by "sort" and then by id as text, so a-10 comes before a-2. The second a-10 is
    // dropped, and its sort of -5 with it. Capitals, a space, a blank name and a sort of 1e12 each
    // rule an entry out.
    juce::StringArray expected { "first", "a-10", "a-2" };
    expected.add (id40);
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (out.online[1].nameVi, "v");
    EXPECT_EQ (out.online[0].preset.reverb, 65.0f);
    // Fields an online entry does not give come from a base preset whose tune is 50.
    EXPECT_EQ (out.online[0].preset.tune, 50.0f);
    // An online preset has no fixed name in the preset itself; its names are in nameVi and nameEn,
    // so code that shows presets must not read this pointer for it.
    EXPECT_EQ (out.online[0].preset.name, nullptr);
}

TEST (ServerPresets, AddressRule)
{
    struct Case { const char* address; bool allowed; };
    // Plain http is allowed only for this machine, and the host must match as a whole: a name that
    // merely begins with localhost is another host. With a user part, the real host is what
    // follows the @, so such addresses are refused, over https too. The scheme must be in small
    // letters and a port must be digits only.
    for (const auto& c : { Case { "https://api.example.net", true },
                           Case { "https://api.example.net:8443/v2", true },
                           Case { "http://127.0.0.1:8080", true },
                           Case { "http://localhost", true },
                           Case { "http://[::1]:99/x", true },
                           Case { "http://localhost.example.net", false },
                           Case { "http://127.0.0.1.example.net", false },
                           Case { "http://127.0.0.1@evil.example", false },
                           Case { "https://user:pw@api.example.net", false },
                           Case { "http://example.net", false },
                           Case { "HTTPS://api.example.net", false },
                           Case { "ftp://127.0.0.1", false },
                           Case { "https://", false },
                           Case { "http://localhost:80x", false },
                           Case { "https://a b", false },
                           Case { "", false } })
        EXPECT_EQ (serverpresets::allowedAddress (c.address), c.allowed) << c.address;
}

TEST (Catalogue, AcceptedRevisionIsPublishedCachedAndReadAtStart)
{
    Served s;
    s.server.handle ([] (const juce::String& path)
    {
        // The path is compared together with its query, so the answer is 200 only if the request
        // names revision 3 exactly as announced.
        return reply (path == "/api/v1/public/studio-presets?rev=3" ? 200 : 404, R"({"catalog": )" + catalogue (3) + "}");
    });
    {
        StudioPresetCatalog c;
        EXPECT_EQ (c.get()->rev, 0);
        c.requestRev (3, s.server.base());
        // requestRev returns before the fetch is done, so the new revision has to be waited for.
        ASSERT_TRUE (waitFor ([&] { return c.get()->rev == 3; }));
        ASSERT_EQ (c.get()->online.size(), 1u);
        EXPECT_EQ (c.get()->online[0].nameVi, juce::String::fromUTF8 ("Ấm"));
        EXPECT_EQ (s.server.requestCount(), 1);
        const auto head = s.server.requestHeads()[0];
        EXPECT_TRUE (head.containsIgnoreCase ("\nHost: 127.0.0.1")) << "the whole head is recorded";
        EXPECT_FALSE (head.containsIgnoreCase ("cookie"));

        // The cache holds the inner catalogue on one line, without the "catalog" wrapper the
        // server sent.
        const auto cached = s.cache.file.loadFileAsString();
        EXPECT_FALSE (cached.containsAnyOf ("\r\n"));
        EXPECT_TRUE (cached.startsWith ("{\"rev\": 3, \"presets\": "));

        c.requestRev (3, s.server.base());   // not newer: nothing fetched
        c.requestRev (2, s.server.base());
        // Gives a wrong request time to arrive before the count is compared.
        zorvatest::pumpMessages (200);
        EXPECT_EQ (s.server.requestCount(), 1);
    }
    // The first catalogue is gone by now. This one makes no request, so its revision can only come
    // from the cache file.
    StudioPresetCatalog restarted;
    EXPECT_EQ (restarted.get()->rev, 3);
    EXPECT_EQ (restarted.get()->online[0].id, "warm-1");
}

TEST (Catalogue, NoBaseNoRequest)
{
    Served s;
    s.server.handle ([] (const juce::String&) { return reply (200, catalogue (5)); });
    StudioPresetCatalog c;
    // Neither an empty base nor a host that only begins like the local one may lead to a request.
    // The second uses the running server's port, so the host is all that is wrong with it.
    for (const auto& base : { juce::String(), juce::String ("http://127.0.0.1.example.net:" + juce::String (s.server.getPort())) })
    {
        c.requestRev (5, base);
        zorvatest::pumpMessages (300);
    }
    EXPECT_EQ (s.server.requestCount(), 0);
    EXPECT_EQ (c.get()->rev, 0);
}

TEST (Catalogue, BadRepliesKeepTheOldCatalogue)
{
    Served s;
    // 5000 open brackets, never closed: input that would drive a recursive parser very deep.
    juce::String deep = "{\"rev\": 9, \"presets\": " + juce::String::repeatedString ("[", 5000);
    struct Reply { int status; juce::String body; };
    // The first two bodies are valid, so only the status can refuse them. The fourth is valid as
    // well but carries 2 << 20 = 2097152 extra spaces, so only its size counts against it. The
    // last revision is larger than a 64-bit integer can hold.
    const Reply replies[] = {
        { 404, catalogue (9) }, { 500, catalogue (9) }, { 200, "{not json" },
        { 200, catalogue (9) + juce::String::repeatedString (" ", 2 << 20) }, { 200, deep },
        { 200, R"({"rev": 12345678901234567890, "presets": []})" },
    };
    StudioPresetCatalog c;
    // Revision 4 is put in directly, without a request, and gives the bad replies something to
    // leave alone.
    ASSERT_TRUE (c.take (json (catalogue (4).toRawUTF8()), false));
    for (const auto& bad : replies)
    {
        const int before = s.server.requestCount();
        // The reply is copied into the handler, which stays installed after the loop and so
        // outlives the array.
        s.server.handle ([bad] (const juce::String&) { return reply (bad.status, bad.body); });
        // An announcement made while the previous reply is still being read is dropped
        // with that failed fetch, so the test announces again until the server is asked.
        ASSERT_TRUE (waitFor ([&]
        {
            // Asks again only while the server has seen nothing new, so one bad reply is not
            // fetched over and over.
            if (s.server.requestCount() == before)
                c.requestRev (9, s.server.base());
            return s.server.requestCount() > before;
        }));
        zorvatest::pumpMessages (300);
        EXPECT_EQ (c.get()->rev, 4) << bad.status << " " << bad.body.substring (0, 40) << " " << bad.body.length();
    }
}

TEST (Catalogue, RedirectsAreCheckedHopByHop)
{
    Served s;
    const auto base = s.server.base();
    s.server.handle ([base] (const juce::String& path)
    {
        auto r = reply (200);
        // A path without "hop" gives an empty string and so 0; /hop2 gives 2.
        const auto hop = path.fromFirstOccurrenceOf ("hop", false, false).getIntValue();
        if (path.startsWith ("/api"))
        {
            r.status = 302;
            // A relative target here and absolute ones further on, so both forms must be resolved.
            r.location = "/hop1";
        }
        else if (path.startsWith ("/hop") && hop < 3)
        {
            r.status = 307;
            r.location = base + "/hop" + juce::String (hop + 1);
        }
        else if (path == "/hop3")
            r = reply (200, catalogue (6));
        return r;
    });
    StudioPresetCatalog c;
    c.requestRev (6, base);
    ASSERT_TRUE (waitFor ([&] { return c.get()->rev == 6; }));
    // The first request and three redirects make four; the third hop carries the answer.
    EXPECT_EQ (s.server.requestCount(), 4);

    // A fourth hop, or a hop to a host the rule refuses, is not followed.
    s.server.handle ([base] (const juce::String& path)
    {
        auto r = reply (301);
        const auto hop = path.fromFirstOccurrenceOf ("hop", false, false).getIntValue();
        // This chain never ends, so only the catalogue's own limit can stop it after /hop3.
        r.location = path.startsWith ("/api") ? "/hop1" : "/hop" + juce::String (hop + 1);
        return r;
    });
    const int before = s.server.requestCount();
    c.requestRev (7, base);
    ASSERT_TRUE (waitFor ([&] { return s.server.requestCount() >= before + 4; }));
    // Time for a fifth request to show up, if one were made.
    zorvatest::pumpMessages (500);
    EXPECT_EQ (s.server.requestCount(), before + 4);

    s.server.handle ([] (const juce::String&)
    {
        auto r = reply (302);
        r.location = "http://example.net/api";
        return r;
    });
    const int beforeRemote = s.server.requestCount();
    // A newer revision than the one that just failed. The published one is still 6, as a failed
    // fetch does not raise it.
    c.requestRev (8, base);
    ASSERT_TRUE (waitFor ([&] { return s.server.requestCount() == beforeRemote + 1; }));
    zorvatest::pumpMessages (500);
    EXPECT_EQ (c.get()->rev, 6);
}

TEST (Catalogue, DestructionDuringAHeldBodyEndsPromptly)
{
    Served s;
    s.server.handle ([] (const juce::String&)
    {
        // The head and the start of the body, then the connection is held open with
        // most of the announced length still to come.
        const juce::String start = "{\"rev\": 3, ";
        auto r = reply (200, start);
        // The client has been promised 100000 more bytes and goes on reading when the catalogue is
        // destroyed.
        r.declaredLength = start.length() + 100000;
        r.hang = true;
        return r;
    });
    auto c = std::make_unique<StudioPresetCatalog>();
    c->requestRev (3, s.server.base());
    ASSERT_TRUE (waitFor ([&] { return s.server.requestCount() == 1; }));
    // The request has been counted, but the client may not be reading the body yet; the pause lets
    // it get there.
    zorvatest::pumpMessages (200);
    const auto started = juce::Time::getMillisecondCounter();
    c.reset();
    // The stream is cancelled, not waited out: far below JUCE's 10 s forced kill.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u);
    // Stopped only after the time was taken, so a closing connection cannot be what ended the
    // read.
    s.server.stop();
}

TEST (Catalogue, DestructionWhileTheServerNeverAnswersEndsPromptlyAndKeepsTheCache)
{
    Served s;
    s.server.handle ([] (const juce::String&)
    {
        auto r = reply (200);
        // Nothing is sent, not even a status line, so the client is still waiting for the head, an
        // earlier stage than in the test above.
        r.silent = true;
        return r;
    });
    {
        StudioPresetCatalog first;
        // Passing true also writes the cache file, which the next catalogue reads when it is
        // built.
        ASSERT_TRUE (first.take (json (catalogue (2).toRawUTF8()), true));
    }
    auto c = std::make_unique<StudioPresetCatalog>();
    ASSERT_EQ (c->get()->rev, 2);
    c->requestRev (3, s.server.base());
    ASSERT_TRUE (waitFor ([&] { return s.server.requestCount() == 1; }));
    zorvatest::pumpMessages (200);
    const auto started = juce::Time::getMillisecondCounter();
    c.reset();
    // A quit never waits on the network; the bound leaves room for a loaded machine.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
    s.server.stop();
    StudioPresetCatalog restarted;
    // The fetch that was cut short must not have touched the cache, so a restart finds revision 2
    // again.
    EXPECT_EQ (restarted.get()->rev, 2);
}
