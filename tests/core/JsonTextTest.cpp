// Text from outside through the project's JSON reader: characters above U+FFFF that
// JUCE's own writer stores as surrogate pairs come back whole.
#include <gtest/gtest.h>
#include "core/compat/JsonText.h"
#include <atomic>
#include <functional>

namespace
{
juce::String parsedName (const juce::String& json)
{
    return jsontext::parseUntrusted (json).getProperty ("name", "<none>").toString();
}

const juce::String emoji = juce::String::fromUTF8 ("B\xc3\xa0i h\xc3\xa1t \xf0\x9f\x8e\xa4\xf0\x9f\x94\xa5");   // "Bài hát 🎤🔥"
}

TEST (JsonText, EmojiSurviveJucesWriterAndOurs)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", emoji);
    const juce::var value (object);

    const auto jucesText = juce::JSON::toString (value, true);
    ASSERT_TRUE (jucesText.containsIgnoreCase ("\\ud83c\\udfa4")) << jucesText;   // stored as a pair
    EXPECT_EQ (parsedName (jucesText), emoji);
    EXPECT_EQ (parsedName (jsontext::write (value, jsontext::Layout::compact)), emoji);
}

TEST (JsonText, SurrogateEscapesOutsideAPairAndLookalikes)
{
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const struct { const char* json; juce::String name; } cases[] = {
        { R"({"name":"a\ud83c\udfa4b"})", juce::String::fromUTF8 ("a\xf0\x9f\x8e\xa4" "b") },
        { R"({"name":"a\uD83C\uDFA4b"})", juce::String::fromUTF8 ("a\xf0\x9f\x8e\xa4" "b") },   // capitals
        { R"({"name":"lone \ud83c here"})", "lone " + replacement + " here" },
        { R"({"name":"low first \udfa4\ud83c"})", "low first " + replacement + replacement },
        { R"({"name":"at the end \ud83c"})", "at the end " + replacement },
        { R"({"name":"\\ud83c is text"})", "\\ud83c is text" },                      // an escaped backslash
        { R"({"name":"\u00e0 stays"})", juce::String::fromUTF8 ("\xc3\xa0 stays") },
    };
    for (auto& c : cases)
        EXPECT_EQ (parsedName (c.json), c.name) << c.json;

    // Broken escapes are still refused, not repaired.
    EXPECT_TRUE (jsontext::parseUntrusted (R"({"name":"\ud83c\uzzzz"})").isVoid());
}

TEST (JsonText, NumbersTheReaderCannotHoldAreRefusedBeforeParsing)
{
    const struct { const char* json; bool read; } cases[] = {
        { R"({"n":-12})", true },
        { R"({"n":-1.5e3})", true },
        { R"({"n":"-x"})", true },                                     // a minus inside a string
        { R"({"n":-"9223372036854775808"})", false },                  // digits hidden in a string
        { R"({"n":- 9})", true },                                      // JUCE's reader allows the space
        { R"({"n":- "9"})", false },
        { R"({"n":1234567890123456789})", false },                     // more digits than 64 bits hold
    };
    for (auto& c : cases)
        EXPECT_EQ (jsontext::withinLimits (c.json), c.read) << c.json;
}

// The gate must see strings where JUCE's reader sees them: a quote of the other kind
// inside a string, or a single-quoted string (which JUCE's reader also takes), must not
// hide the nesting that follows from the depth limit.
TEST (JsonText, NestingBehindEitherQuoteIsCounted)
{
    const auto deep = juce::String::repeatedString ("[", 100000);
    const auto shallow = juce::String::repeatedString ("[", 60) + juce::String::repeatedString ("]", 60);
    const struct { juce::String json; bool read; } cases[] = {
        { "{\"a\":'\"',\"b\":" + deep, false },                 // a double quote inside a single-quoted string
        { "{\"a\":\"'\",\"b\":" + deep, false },                // and the other way round
        { "{\"a\":'\\'\"',\"b\":" + deep, false },              // an escaped single quote does not end it
        { "{\"a\":'[[[[',\"b\":" + shallow + "}", true },      // brackets inside it are text
        { "{\"a\":'12345678901234567890'}", true },           // and so are its digits
        { "{\"a\":'\"'}", true },
        // A closer too many neither lets deeper nesting through later...
        { "[" + juce::String::repeatedString ("]", 100) + juce::String::repeatedString ("[", 100), false },
        // ...nor refuses nesting that stays within the limit.
        { "[]]]" + shallow, true },
    };
    for (auto& c : cases)
        EXPECT_EQ (jsontext::withinLimits (c.json), c.read) << c.json.substring (0, 40);

    // Through the reader itself: refused, not a crash; what JUCE reads in single quotes stays read.
    EXPECT_TRUE (jsontext::parseUntrusted ("{\"a\":'\"',\"b\":" + deep).isVoid());
    const auto quoted = jsontext::parseUntrusted (juce::String::fromUTF8 ("{\"name\":'it\\'s \"\\ud83c\\udfa4\"'}"));
    EXPECT_EQ (quoted.getProperty ("name", {}).toString(), juce::String::fromUTF8 ("it's \"\xf0\x9f\x8e\xa4\""));
}

namespace
{
// `count` comma-separated pieces, piece(i) making the i-th.
juce::String joined (int count, const std::function<juce::String (int)>& piece)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << (i > 0 ? "," : "") << piece (i);
    return out.toString();
}

juce::String objectOf (int members, const juce::String& prefix = "k")
{
    return "{" + joined (members, [&] (int i) { return "\"" + prefix + juce::String (i) + "\":0"; }) + "}";
}

juce::String arrayOf (int items) { return "[" + joined (items, [] (int) { return juce::String ("0"); }) + "]"; }
}

// JUCE's reader adds each member of an object by searching the members before it and pools
// every name in a sorted list: many members or many names cost it the square of their
// number (160,000 keys took it half a minute). The gate counts them before parsing.
TEST (JsonText, MembersItemsAndNamesAreBoundedAtTheLimitAndOnePast)
{
    const int m = jsontext::maxMembers, n = jsontext::maxNames, items = jsontext::maxItems;
    // Objects of `each` members, names taken afresh for every object.
    const auto namesIn = [] (int objects, int each)
    {
        return "[" + joined (objects, [&] (int o) { return objectOf (each, "o" + juce::String (o) + "k"); }) + "]";
    };
    const struct { const char* what; juce::String json; bool read; } cases[] = {
        { "an object at the bound", objectOf (m), true },
        { "an object one past it", objectOf (m + 1), false },
        { "an array at the bound", arrayOf (items), true },
        { "an array one past it", arrayOf (items + 1), false },
        { "an empty object and array", "{\"a\":{},\"b\":[]}", true },
        { "one past, nested in an array", "[1,[" + objectOf (m + 1) + "]]", false },
        { "one past, nested in an object", "{\"a\":{\"b\":" + objectOf (m + 1) + "}}", false },
        // The count is per container: siblings and a parent's own members do not add up.
        { "two siblings at the bound", "[" + objectOf (m) + "," + objectOf (m) + "]", true },
        { "a parent closed before its last member", "{\"a\":" + objectOf (m) + ",\"b\":1}", true },
        { "members after an inner array", "{\"x\":" + arrayOf (10) + "," + objectOf (m - 1).substring (1), true },
        // Commas inside strings are text.
        { "commas in a string", "{\"a\":\"" + juce::String::repeatedString (",", m * 2) + "\"}", true },
        { "commas in a single-quoted string", "{\"a\":'" + juce::String::repeatedString (",", m * 2) + "'}", true },
        // Names across the whole text, however few each object has.
        { "names at the bound", namesIn (n / 100, 100), true },
        { "one name past it", namesIn (n / 100, 100).dropLastCharacters (1) + ",{\"extra\":0}]", false },
        { "the same names again and again", "[" + joined (200, [&] (int) { return objectOf (100); }) + "]", true },
        { "names with white space before their colons", namesIn (n / 100, 100).replace ("\":", "\" \t:").dropLastCharacters (1) + ",{\"extra\"\n:0}]", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsontext::withinLimits (c.json), c.read) << c.what;

    // Through the reader: the widest object allowed comes back whole.
    const auto wide = jsontext::parseUntrusted (objectOf (m));
    ASSERT_TRUE (jsontext::isObject (wide));
    EXPECT_EQ (wide.getDynamicObject()->getProperties().size(), m);
    EXPECT_TRUE (jsontext::parseUntrusted (objectOf (160000)).isVoid());
}

namespace
{
juce::String objectOfNames (int count, int first = 0)
{
    juce::String s ("{");
    for (int i = 0; i < count; ++i)
        s << (i > 0 ? "," : "") << "\"k" << (first + i) << "\":" << i;
    return s + "}";
}
}

// A budget counts the different names of every text it reads together, and a ledger
// those that outside texts have let into the pool lately: a text that would take either
// past its bound is refused, and names met before cost nothing.
TEST (JsonText, BudgetsAndLedgersCountNamesAcrossTexts)
{
    {
        jsontext::Budget budget (100);
        EXPECT_TRUE (jsontext::parseUntrusted (objectOfNames (60), budget).isObject());
        EXPECT_TRUE (jsontext::parseUntrusted (objectOfNames (60), budget).isObject());      // the same names again
        EXPECT_TRUE (jsontext::parseUntrusted (objectOfNames (40, 60), budget).isObject());  // 100 in all
        EXPECT_FALSE (budget.exhausted());
        EXPECT_TRUE (jsontext::parseUntrusted (objectOfNames (1, 100), budget).isVoid());    // the 101st
        EXPECT_TRUE (budget.exhausted());
        // Without a budget each text has the default bound of its own.
        EXPECT_TRUE (jsontext::parseUntrusted (objectOfNames (101, 100)).isObject());
    }
    {
        jsontext::NameLedger ledger (150);
        jsontext::Budget first (100, nullptr, &ledger), second (100, nullptr, &ledger);
        EXPECT_TRUE (jsontext::withinLimits (objectOfNames (100), first));
        EXPECT_EQ (ledger.size(), 100);
        EXPECT_TRUE (jsontext::withinLimits (objectOfNames (100), second));   // names the ledger holds
        jsontext::Budget more (100, nullptr, &ledger);
        EXPECT_TRUE (jsontext::withinLimits (objectOfNames (50, 100), more));
        EXPECT_EQ (ledger.size(), 150);
        jsontext::Budget third (100, nullptr, &ledger);
        EXPECT_FALSE (jsontext::withinLimits (objectOfNames (1, 150), third));
        EXPECT_TRUE (third.exhausted());
        EXPECT_EQ (ledger.size(), 150);
        // A text refused for its own limits lets nothing in.
        jsontext::NameLedger other (1000);
        jsontext::Budget fourth (1000, nullptr, &other);
        EXPECT_FALSE (jsontext::withinLimits (objectOfNames (10) + juce::String::repeatedString ("[", 100), fourth));
        EXPECT_EQ (other.size(), 0);
    }
    {
        // A raised cancel flag ends the reading of a long text, and of the next.
        std::atomic<bool> stop { false };
        jsontext::Budget budget (jsontext::maxNames, &stop);
        const auto longText = "[" + juce::String::repeatedString ("1,", 200000) + "1]";
        EXPECT_TRUE (jsontext::parseUntrusted (longText, budget).isArray());
        stop = true;
        EXPECT_TRUE (budget.cancelled());
        EXPECT_TRUE (jsontext::parseUntrusted (longText, budget).isVoid());
        EXPECT_FALSE (budget.exhausted());
    }
}

// A service that fills the ledger (a dozen answers of a few thousand new names each) is
// refused only until its names age out: a window after a name was last brought it is
// forgotten, while names that texts keep bringing stay.
TEST (JsonText, TheLedgerForgetsNamesNoTextBroughtForAWindow)
{
    double now = 0;
    jsontext::NameLedger ledger (jsontext::maxOutsideNames, 60.0, [&now] { return now; });
    // An answer of `count` new names from k<first> on, in objects of a thousand members.
    const auto answer = [&ledger] (int count, int first)
    {
        juce::StringArray objects;
        for (int done = 0; done < count; done += jsontext::maxMembers)
            objects.add (objectOfNames (std::min (jsontext::maxMembers, count - done), first + done));
        jsontext::Budget budget (jsontext::maxNames, nullptr, &ledger);
        return jsontext::parseUntrusted ("[" + objects.joinIntoString (",") + "]", budget).isArray();
    };
    const int perAnswer = jsontext::maxNames;
    const int filling = jsontext::maxOutsideNames / perAnswer;
    for (int i = 0; i < filling; ++i)
        EXPECT_TRUE (answer (perAnswer, i * perAnswer)) << i;
    EXPECT_TRUE (answer (jsontext::maxOutsideNames - filling * perAnswer, filling * perAnswer));
    EXPECT_FALSE (answer (1, 1 << 24)) << "one new name past the bound";
    EXPECT_TRUE (answer (perAnswer, 0)) << "names it holds cost nothing";

    now = 30;
    EXPECT_TRUE (answer (perAnswer, 0));   // the first answer's names are brought again
    EXPECT_FALSE (answer (1, 1 << 24));
    now = 61;   // every other name is a window old
    EXPECT_EQ (ledger.size(), perAnswer);
    EXPECT_TRUE (answer (perAnswer, 1 << 24));
    now = 80;
    EXPECT_EQ (ledger.size(), 2 * perAnswer);
    now = 95;   // the names brought again at 30 are a window old too
    EXPECT_EQ (ledger.size(), perAnswer);
    now = 200;
    EXPECT_EQ (ledger.size(), 0);

    // Run after run of answers with new names, each run a window after the last: every
    // answer of a run that fits is taken, and so is the first of the next.
    for (int run = 0; run < 3; ++run)
    {
        now += 61;
        for (int i = 0; i < filling; ++i)
            EXPECT_TRUE (answer (perAnswer, (run + 2) * (1 << 24) + i * perAnswer)) << run << " " << i;
    }
}

// Text from a service counts in the one ledger of every outside source.
TEST (JsonText, ServiceTextCountsInTheOutsideLedger)
{
    const int before = jsontext::outsideNames().size();
    EXPECT_TRUE (jsontext::parseOutside (objectOfNames (30, 1 << 28)).isObject());
    EXPECT_EQ (jsontext::outsideNames().size(), before + 30);
    EXPECT_TRUE (jsontext::parseOutside (objectOfNames (30, 1 << 28)).isObject());
    EXPECT_EQ (jsontext::outsideNames().size(), before + 30);
    EXPECT_TRUE (jsontext::parseOutside ("[" + juce::String::repeatedString ("[", 100) + "]").isVoid());
    EXPECT_EQ (jsontext::outsideNames().size(), before + 30);
}

namespace
{
// A file's text of `count` new names from k<first> on, in objects of a thousand members.
juce::String fileOfNames (int count, int first)
{
    juce::StringArray objects;
    for (int done = 0; done < count; done += jsontext::maxMembers)
        objects.add (objectOfNames (std::min (jsontext::maxMembers, count - done), first + done));
    return "[" + objects.joinIntoString (",") + "]";
}
}

// Files that together bring more names than the stored ledger holds: past the bound the
// rest are refused as "not now" (not as unreadable), letting nothing in, and read normally
// once the names have aged out. A file broken in itself stays unreadable whatever the
// ledger holds.
TEST (JsonText, FilesShareABoundAcrossTextsAndAreRefusedOnlyForNow)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    double now = 0;
    jsontext::NameLedger ledger (jsontext::maxStoredNames, 60.0, [&now] { return now; });

    const int files = 125, perFile = jsontext::maxNames;
    const int fit = jsontext::maxStoredNames / perFile;
    juce::Array<juce::File> written;
    for (int i = 0; i < files; ++i)
    {
        written.add (folder.getChildFile ("f" + juce::String (i) + ".json"));
        ASSERT_TRUE (written.getLast().replaceWithText (fileOfNames (perFile, i * perFile)));
    }
    for (int i = 0; i < files; ++i)
    {
        const auto r = jsontext::readFile (written[i], -1, ledger);
        EXPECT_EQ (r.outcome, i < fit ? jsontext::Outcome::read : jsontext::Outcome::notNow) << i;
        EXPECT_EQ (r.value.isArray(), i < fit) << i;
    }
    EXPECT_EQ (ledger.size(), fit * perFile);
    // Names it holds already cost nothing.
    EXPECT_EQ (jsontext::readFile (written[0], -1, ledger).outcome, jsontext::Outcome::read);

    // The rest of the room taken: a small file of the program's own with names the ledger
    // has not met waits too, and so does pasted text.
    const auto own = folder.getChildFile ("own.json");
    ASSERT_TRUE (own.replaceWithText (R"({"version": 2, "title": "B\u00e0i h\u00e1t", "gain": 0.5})"));
    EXPECT_EQ (jsontext::parseStored (fileOfNames (jsontext::maxStoredNames - fit * perFile, 1 << 26), ledger).outcome,
               jsontext::Outcome::read);
    EXPECT_EQ (jsontext::readFile (own, -1, ledger).outcome, jsontext::Outcome::notNow);
    EXPECT_EQ (jsontext::parseStored (R"({"pasted": 1})", ledger).outcome, jsontext::Outcome::notNow);

    // What fails for itself says so, full ledger or not. (Text whose new names are only
    // found not to be JSON by JUCE's reader waits too: that reader is what the bound spares.)
    struct Case { const char* what; juce::String text; };
    const Case broken[] = {
        { "not JSON", "[1, 2" },
        { "not JSON, names known", "{\"k0\": " },
        { "past its own name bound", objectOfNames (jsontext::maxNames + 1, 1 << 27) },
        { "too deep", juce::String::repeatedString ("[", jsontext::maxDepth + 1) },
    };
    for (const auto& c : broken)
        EXPECT_EQ (jsontext::parseStored (c.text, ledger).outcome, jsontext::Outcome::unreadable) << c.what;
    EXPECT_EQ (jsontext::readFile (folder.getChildFile ("missing.json"), -1, ledger).outcome, jsontext::Outcome::unreadable);
    EXPECT_EQ (ledger.size(), jsontext::maxStoredNames);

    now = 61;
    const auto again = jsontext::readFile (own, -1, ledger);
    ASSERT_EQ (again.outcome, jsontext::Outcome::read);
    EXPECT_EQ (again.value["title"].toString(), juce::String::fromUTF8 ("B\xc3\xa0i h\xc3\xa1t"));
    EXPECT_EQ (jsontext::readFile (written[fit], -1, ledger).outcome, jsontext::Outcome::read);
    folder.deleteRecursively();
}

// A service that fills its ledger leaves the stored files' ledger alone, and the reverse.
TEST (JsonText, AServiceFillingItsLedgerDoesNotStopAFileBeingRead)
{
    int first = 1 << 29;
    while (jsontext::outsideNames().size() < jsontext::maxOutsideNames)
    {
        const int count = std::min (jsontext::maxNames, jsontext::maxOutsideNames - jsontext::outsideNames().size());
        ASSERT_TRUE (jsontext::parseOutside (fileOfNames (count, first)).isArray());
        first += count;
    }
    EXPECT_TRUE (jsontext::parseOutside (objectOfNames (1, first)).isVoid()) << "the service's ledger is full";

    juce::TemporaryFile file (".json");
    ASSERT_TRUE (file.getFile().replaceWithText (objectOfNames (40, first + 100)));
    const int stored = jsontext::storedNames().size();
    const auto r = jsontext::readFile (file.getFile());
    EXPECT_EQ (r.outcome, jsontext::Outcome::read);
    EXPECT_EQ (jsontext::storedNames().size(), stored + 40);
    EXPECT_EQ (jsontext::outsideNames().size(), jsontext::maxOutsideNames);
}
