// The report document: placing the parts, taking out private data, fitting the budget.
#include <gtest/gtest.h>
#include "pages/SupportReport.h"
#include "core/compat/JsonText.h"
#include "support/JsonKeys.h"

using zorvatest::keysOf;

namespace
{
// Checks three steps of a support report one by one. build places the parts and the user's input
// in one var, sanitiseVar takes private members and paths out of a var in place, and finalise cuts
// a report towards a byte budget. finalise changes the report it is given and also returns it as
// one line of JSON, so the tests look at both. The helpers make parts and lists of a known size;
// object keeps its members in the order given, which the comparisons with keysOf rely on.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

juce::var array (int count, const juce::String& prefix)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i)
        list.add (prefix + juce::String (i));
    return list;
}

// Each detail starts with the event's index, so a test can tell which events a cut left: with
// events (70), the last one starts with 69.
juce::var events (int count, int detailBytes = 10)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i)
        list.add (object ({ { "kind", "device" }, { "detail", juce::String (i) + juce::String::repeatedString ("x", detailBytes) } }));
    return list;
}

juce::String big (int bytes) { return juce::String::repeatedString ("y", bytes); }

juce::var trimmedOf (const juce::var& report) { return report.getProperty ("trimmed", juce::var()); }
// A var that is no list gives no names, so a report without a trimmed member compares equal to an
// empty list.
juce::StringArray names (const juce::var& list)
{
    juce::StringArray out;
    if (auto* a = list.getArray())
        for (const auto& v : *a)
            out.add (v.toString());
    return out;
}
}

TEST (SupportReportBuild, MembersComeInTheirOrderAndOnlyObjectsAndArraysArePlaced)
{
    support::Parts parts;
    // A part that is no object is not simply left out here: the report still has meta, as an
    // object.
    parts.meta = "not an object";
    parts.audioDevice = object ({ { "driver", "PulseAudio" } });
    parts.audioHealth = object ({ { "blocks", 3 } });
    parts.music = 42;                                  // a number: left out
    parts.latency = juce::Array<juce::var> { 1, 2 };   // an array passes and is written as it is
    parts.platform = object ({ { "linux", object ({}) } });
    // The monitor gets no member of its own: its events go to the end of the report and its counts
    // into audioHealth.
    parts.monitor = object ({ { "events", events (2) }, { "xrunsPerMinute", juce::Array<juce::var> { 0, 1 } } });
    parts.sample = object ({ { "seconds", 12.3 } });

    support::UserInput input;
    input.category = "latency";
    input.heardWhere = { "headphones", "stream" };
    // Spaces go before the cut to 2000 characters. Cut first, the two leading spaces would count
    // and leave 1998 letters.
    input.description = "  " + big (2500) + "  ";
    const auto report = support::build (input, parts);

    EXPECT_EQ (keysOf (report), juce::StringArray ({ "schema", "meta", "user", "audioDevice", "audioHealth", "latency", "platform", "sample", "events" }));
    EXPECT_EQ (report["schema"].toString(), "ZorvaStudio.SupportReport.v2");
    EXPECT_TRUE (jsontext::isObject (report["meta"]));
    EXPECT_EQ (keysOf (report["user"]), juce::StringArray ({ "category", "heardWhere", "description" }));
    EXPECT_EQ (report["user"]["description"].toString(), big (2000));
    EXPECT_EQ (names (report["user"]["heardWhere"]), input.heardWhere);
    EXPECT_TRUE (report["latency"].isArray());
    EXPECT_EQ (keysOf (report["audioHealth"]), juce::StringArray ({ "blocks", "xrunsPerMinute" }));
    EXPECT_EQ (report["events"].size(), 2);
}

TEST (SupportReportBuild, MonitorEdgeCases)
{
    struct Case
    {
        const char* what;
        juce::var monitor, audioHealth;
        bool events, perMinute;
    };
    // An empty monitor object still gives both lists, each empty; a void one gives neither. The
    // counts need an audioHealth object to go into: an array cannot take a member, and a missing
    // section is not made for them.
    const Case cases[] = {
        { "a monitor without events", object ({}), object ({}), true, true },
        { "no monitor", {}, object ({}), false, false },
        { "audio health as an array", object ({ { "events", events (1) } }), juce::Array<juce::var> { 1 }, true, false },
        { "no audio health", object ({ { "events", events (1) } }), {}, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        support::Parts parts;
        parts.monitor = c.monitor;
        parts.audioHealth = c.audioHealth;
        const auto report = support::build ({}, parts);
        EXPECT_EQ (report.hasProperty ("events"), c.events);
        if (c.events)
        {
            EXPECT_TRUE (report["events"].isArray());
        }
        EXPECT_EQ (jsontext::isObject (report["audioHealth"]) && report["audioHealth"].hasProperty ("xrunsPerMinute"), c.perMinute);
        if (c.perMinute)
        {
            EXPECT_EQ (report["audioHealth"]["xrunsPerMinute"].size(), 0);
        }
        EXPECT_FALSE (report.hasProperty ("monitor"));
    }
    EXPECT_EQ (support::build ({}, {})["user"]["description"].toString(), "");
}

TEST (SupportReportSanitise, PrivateMembersGoAtEveryDepth)
{
    // Names match as a whole and in any letter case: Email and TOKEN go, accessToken, userEmail
    // and tokens stay. The nested ones check that the walk enters objects inside lists as well.
    auto value = object ({ { "Email", "a@b.c" },
                           { "list", juce::Array<juce::var> { object ({ { "TOKEN", "t" }, { "accessToken", "keep" } }) } },
                           { "deep", object ({ { "Signature", "s" }, { "userEmail", "keep" }, { "messages", juce::Array<juce::var> { 1 } } }) },
                           { "tokens", "keep" } });
    support::sanitiseVar (value, "/home/ann");
    EXPECT_EQ (keysOf (value), juce::StringArray ({ "list", "deep", "tokens" }));
    EXPECT_EQ (keysOf (value["list"][0]), juce::StringArray ({ "accessToken" }));
    EXPECT_EQ (keysOf (value["deep"]), juce::StringArray ({ "userEmail" }));
}

TEST (SupportReportSanitise, TheHomeFolderAndTheLoginNameGoOnlyAsWholePaths)
{
    struct Case
    {
        const char* home;
        const char* login;
        const char* text;
        const char* expected;
    };
    // The home folder counts when a slash or the end of the text follows it, so /home/ann/a
    // changes and /home/anna/x does not. Elsewhere the login name goes as a whole folder name, as
    // in /media/ann/Disk, but not within annex.
    const Case cases[] = {
        { "/home/ann", "ann", "/home/ann/Music/a.wav", "~/Music/a.wav" },
        { "/home/ann", "ann", "/home/anna/x", "/home/anna/x" },
        { "/home/ann", "ann", "saved in /home/ann", "saved in ~" },
        { "/home/ann", "ann", "/home/ann/a and /home/ann/b", "~/a and ~/b" },
        { "/home/ann", "ann", "/media/ann/Disk/Take 1", "/media/<user>/Disk/Take 1" },
        { "/home/ann", "ann", "/run/user/ann", "/run/user/<user>" },
        { "/home/ann", "ann", "/media/annex/x and Ann's mic", "/media/annex/x and Ann's mic" },
        { "", "", "/home/ann/x", "/home/ann/x" },           // a home of "/" is trimmed to nothing
        { "/", "a", "/a/b", "/a/b" },                      // too short to look for
        { "/home/ann", "", "/HOME/ANN/x", "/HOME/ANN/x" },  // letter case counts
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::var v = juce::String (c.text);
        support::sanitiseVar (v, c.home, c.login);
        EXPECT_EQ (v.toString(), juce::String (c.expected));
    }

    // Inside the take information and its lists, member names untouched.
    auto info = object ({ { "/home/ann", juce::Array<juce::var> { "/home/ann/Documents/Take 1/Mix.wav" } } });
    support::sanitiseVar (info, "/home/ann", "ann");
    EXPECT_EQ (keysOf (info), juce::StringArray ({ "/home/ann" }));
    EXPECT_EQ (info["/home/ann"][0].toString(), "~/Documents/Take 1/Mix.wav");
}

TEST (SupportReportFinalise, AReportThatFitsKeepsEverything)
{
    auto report = object ({ { "schema", "x" }, { "lastTake", object ({ { "folder", "Take" } }) }, { "params", object ({}) },
                            { "events", events (3) } });
    const auto text = support::finalise (report, 65536);
    EXPECT_FALSE (report.hasProperty ("trimmed"));
    EXPECT_EQ (keysOf (report), juce::StringArray ({ "schema", "lastTake", "params", "events" }));
    EXPECT_FALSE (text.containsChar ('\n'));
    // Both sides are compared as text, since two vars holding separate objects are unequal even
    // when the members match.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (text), true), juce::JSON::toString (report, true));
}

TEST (SupportReportFinalise, ListsAreCappedAndSectionsDroppedInOrderWhileTooLong)
{
    // Section sizes in bytes; -1 leaves the section out.
    struct Case
    {
        const char* what;
        int budget;
        int events, eventBytes, inputs;
        int lastTakeBytes, liveBytes, paramsBytes;
        juce::StringArray kept, trimmed;
        int eventsLeft, inputsLeft;
    };
    // The caps of 50 events and 32 inputs hold even when the report is far under its budget. Past
    // that, sections go in a fixed order, not by size: in the third case a lastTake of 100 bytes
    // goes before live and params of 2000 each. Sixty events cut to 20 leave one events entry in
    // trimmed, and dropping the member adds a second. Forty inputs cut to 8 are still one
    // deviceLists entry.
    const Case cases[] = {
        { "fits after capping", 65536, 70, 10, 40, 0, 0, 0, { "audioDevice", "lastTake", "live", "params", "events" }, { "deviceLists", "events" }, 50, 32 },
        { "fits after lastTake", 8000, 10, 10, 4, 10000, 100, 100, { "audioDevice", "live", "params", "events" }, { "lastTake" }, 10, 4 },
        { "live and params go", 1500, 10, 10, 4, 100, 2000, 2000, { "audioDevice", "events" }, { "lastTake", "live", "params" }, 10, 4 },
        { "events to 20", 2000, 60, 30, 4, -1, -1, -1, { "audioDevice", "events" }, { "events" }, 20, 4 },
        { "events go", 1000, 60, 30, 40, -1, -1, -1, { "audioDevice" }, { "deviceLists", "events", "events" }, -1, 8 },
        { "still too long", 100, 2, 10, 2, 0, -1, -1, { "audioDevice" }, { "lastTake", "events" }, -1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto report = object ({ { "schema", "ZorvaStudio.SupportReport.v2" },
                                { "audioDevice", object ({ { "inputs", array (c.inputs, "in") }, { "outputs", array (2, "out") } }) } });
        auto* root = report.getDynamicObject();
        if (c.lastTakeBytes >= 0)
            root->setProperty ("lastTake", object ({ { "recording", big (c.lastTakeBytes) } }));
        if (c.liveBytes >= 0)
            root->setProperty ("live", object ({ { "x", big (c.liveBytes) } }));
        if (c.paramsBytes >= 0)
            root->setProperty ("params", object ({ { "x", big (c.paramsBytes) } }));
        root->setProperty ("events", events (c.events, c.eventBytes));

        const auto text = support::finalise (report, c.budget);
        auto keys = keysOf (report);
        keys.removeString ("schema");
        keys.removeString ("trimmed");
        EXPECT_EQ (keys, c.kept);
        EXPECT_EQ (names (trimmedOf (report)), c.trimmed);
        if (c.eventsLeft >= 0)
        {
            ASSERT_EQ (report["events"].size(), c.eventsLeft);
            // The newest stay, in their order.
            EXPECT_TRUE (report["events"][c.eventsLeft - 1]["detail"].toString().startsWith (juce::String (c.events - 1)));
            EXPECT_TRUE (report["events"][0]["detail"].toString().startsWith (juce::String (c.events - c.eventsLeft)));
        }
        EXPECT_EQ (report["audioDevice"]["inputs"].size(), c.inputsLeft);
        // Device lists lose their end, while events lose their start.
        EXPECT_EQ (report["audioDevice"]["inputs"][0].toString(), "in0");
        // The returned text must hold trimmed too, so it has to be written after the last cut is
        // noted.
        EXPECT_EQ (juce::JSON::parse (text)["trimmed"].size(), c.trimmed.size());
    }
}

TEST (SupportReportFinalise, NothingElseIsCutAfterTheEvents)
{
    auto report = object ({ { "schema", "x" }, { "audioDevice", object ({ { "name", big (500) } }) } });
    // The budget is no firm limit: with no section left to drop, the returned text is longer than
    // asked, and a caller has to expect that. Nothing was cut, so no trimmed member is added
    // either.
    const auto text = support::finalise (report, 100);
    EXPECT_GT ((int) text.getNumBytesAsUTF8(), 100);
    EXPECT_FALSE (report.hasProperty ("trimmed"));
    EXPECT_TRUE (report.hasProperty ("audioDevice"));
}

TEST (SupportReportFinalise, ListsAreCappedAnywhereAlsoInSectionsDroppedLater)
{
    // outputs lies in an object in a list in live, so the cap has to follow both objects and
    // arrays. At 65536 bytes the report fits, and 40 entries still become 32.
    auto report = object ({ { "schema", "x" },
                            { "live", object ({ { "cams", juce::Array<juce::var> { object ({ { "outputs", array (40, "o") } }) } } }) } });
    support::finalise (report, 65536);
    EXPECT_EQ (report["live"]["cams"][0]["outputs"].size(), 32);
    EXPECT_EQ (names (trimmedOf (report)), juce::StringArray ({ "deviceLists" }));
}

TEST (SupportReportFinalise, SizesCountUtf8BytesAndTextStaysUnescaped)
{
    const auto vietnamese = juce::String::fromUTF8 ("Tiếng rè khi hát");
    // The control characters must be escaped for the text to stay valid JSON on one line, while
    // the Vietnamese letters stay as they are.
    auto report = object ({ { "user", object ({ { "description", vietnamese + "\n\t\x01" } }) } });
    const auto text = support::finalise (report, 65536);
    EXPECT_TRUE (text.contains (vietnamese)) << text;
    EXPECT_TRUE (text.contains ("\\n\\t\\u0001")) << text;

    // Just over the budget in bytes, not in characters: the section goes.
    const int pad = 200;
    auto sized = object ({ { "params", object ({ { "v", juce::String::repeatedString (juce::String::fromUTF8 ("ế"), pad) } }) } });
    // Taken before finalise, which changes sized. The letter has three bytes in UTF-8, so 200 of
    // them take 600 bytes and the text is 400 bytes longer than its character count; a budget of
    // 10 more than that count is met by characters and missed by bytes.
    const auto characters = jsontext::write (sized, jsontext::Layout::singleLine).length();
    support::finalise (sized, characters + 10);
    EXPECT_FALSE (sized.hasProperty ("params"));
}
