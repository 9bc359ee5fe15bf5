/*
 * Builds the support report as a tree of juce::var objects and turns it into one line of JSON.
 * build() gathers the user's words, the sections and the monitor's data under one root;
 * sanitiseVar() and finalise() each change the tree they are given in place. finalise() writes the
 * text itself, so whatever must stay out of the text has to leave the tree before it runs.
 * Cleaning and capping walk the tree by recursion. Nothing is kept between calls except constant
 * lists, two of which give the page its choices and the report its ids.
 */
#include "pages/SupportReport.h"
#include "core/compat/JsonText.h"

namespace support
{
// The page keeps its choice as an index into this list, and currentJson() turns that index into
// the id the report carries.
const std::vector<Category>& categories()
{
    static const std::vector<Category> list {
        { "audio_glitch", "Crackling, pops or sound cutting out" },
        { "latency", "Delay (voice late in the headphones)" },
        { "music", "Background music" },
        { "stream", "Livestream, OBS or Mix Out" },
        { "tuning", "Pitch correction or voice effects" },
        { "other", "Something else" },
    };
    return list;
}

// The page holds one tick for each entry, matched by position, and its constructor sizes the ticks
// from this list.
const std::vector<Choice>& heardWhereChoices()
{
    static const std::vector<Choice> list {
        { "headphones", "In the headphones" },
        { "stream", "On the stream" },
        { "recording", "In the recorded file" },
    };
    return list;
}

namespace
{
juce::var newObject() { return juce::var (new juce::DynamicObject()); }

void set (juce::var& object, const juce::Identifier& name, const juce::var& value)
{
    // A var that holds no DynamicObject is left as it is, without an error.
    if (auto* o = object.getDynamicObject())
        o->setProperty (name, value);
}

const juce::StringArray& privateNames()
{
    // The comparison in clean() ignores letter case but needs the whole name, so a spelling with
    // an underscore has its own entry beside the one without.
    static const juce::StringArray names { "email", "displayName", "display_name", "name_user", "apiKey", "api_key",
                                           "key_secret", "signature", "sig", "signedPayload", "password", "token",
                                           "lyrics", "chat", "messages" };
    return names;
}

// Replaces every occurrence of `path` that ends a path: followed by "/" or the end.
// "/home/ann" leaves "/home/anna/x" as it is.
juce::String replaceWholePath (const juce::String& text, const juce::String& path, const juce::String& with)
{
    juce::String result;
    int from = 0;
    for (;;)
    {
        const int at = text.indexOf (from, path);
        if (at < 0)
            break;
        const int end = at + path.length();
        // With the path "/home/ann" and the text "/home/ann/x", at is 0, end is 9 and text[9] is
        // "/", so the match counts: "~" goes into the result and the rest, "/x", is added after
        // the loop, giving "~/x". A match that is not whole is copied unchanged and the search
        // goes on behind it.
        const bool whole = end == text.length() || text[end] == '/';
        result << text.substring (from, whole ? at : end);
        if (whole)
            result << with;
        from = end;
    }
    return from == 0 ? text : result + text.substring (from);
}

// Replaces the name where it is one whole segment of a path: after a "/" and before a
// "/" or the end ("/media/ann/Disk" gives "/media/<user>/Disk").
juce::String replaceSegment (const juce::String& text, const juce::String& name, const juce::String& with)
{
    // The leading slash is part of the match, so the replacement has to put it back.
    return replaceWholePath (text, "/" + name, "/" + with);
}

void clean (juce::var& value, const juce::String& home, const juce::String& login)
{
    if (value.isString())
    {
        auto text = value.toString();
        // The home path goes first: if the login name inside it were replaced before, the home
        // path would no longer be found.
        if (home.length() >= 2 && text.contains (home))
            text = replaceWholePath (text, home, "~");
        if (login.length() >= 2 && text.contains ("/" + login))
            text = replaceSegment (text, login, "<user>");
        value = text;
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            clean (element, home, login);
    }
    else if (auto* object = value.getDynamicObject())
    {
        // The names are collected first because removing members while looping over them would
        // upset the loop. They are removed before the walk below, so nothing under them is
        // visited.
        juce::Array<juce::Identifier> doomed;
        for (const auto& member : object->getProperties())
            if (privateNames().contains (member.name.toString(), true))
                doomed.add (member.name);
        for (const auto& name : doomed)
            object->removeProperty (name);

        auto& members = object->getProperties();
        for (int i = 0; i < members.size(); ++i)
        {
            auto v = members.getValueAt (i);
            clean (v, home, login);
            // v is a copy of the member's var, so a rewritten string reaches the object only by
            // being set back.
            members.set (members.getName (i), v);
        }
    }
}

// Cuts every array held by a member of that name, at any depth, to `largest` elements
// (its last ones when keepLast, else its first ones); the number of elements removed.
int capArrays (juce::var& value, const juce::Identifier& name, int largest, bool keepLast)
{
    int removed = 0;
    if (auto* object = value.getDynamicObject())
    {
        auto& members = object->getProperties();
        for (int i = 0; i < members.size(); ++i)
        {
            auto v = members.getValueAt (i);
            if (members.getName (i) == name)
                if (auto* array = v.getArray(); array != nullptr && array->size() > largest)
                {
                    // With 60 elements and a largest of 50 the surplus is 10: keepLast removes
                    // elements 0 to 9, otherwise elements 50 to 59 go.
                    const int surplus = array->size() - largest;
                    array->removeRange (keepLast ? 0 : largest, surplus);
                    removed += surplus;
                }
            removed += capArrays (v, name, largest, keepLast);
            members.set (members.getName (i), v);
        }
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            removed += capArrays (element, name, largest, keepLast);
    }
    return removed;
}
}

juce::var build (const UserInput& input, const Parts& parts)
{
    auto root = newObject();
    set (root, "schema", schemaName);
    // The meta member is present even when its part is missing, as an empty object.
    set (root, "meta", parts.meta.isObject() ? parts.meta : newObject());

    auto user = newObject();
    set (user, "category", input.category);
    juce::Array<juce::var> heard;
    for (const auto& id : input.heardWhere)
        heard.add (id);
    set (user, "heardWhere", heard);
    // Trimmed before the cut, so blanks at the start do not use up the length.
    set (user, "description", input.description.trim().substring (0, maxDescription));
    set (root, "user", user);

    const std::pair<const char*, const juce::var*> sections[] = {
        { "audioDevice", &parts.audioDevice }, { "audioHealth", &parts.audioHealth }, { "music", &parts.music },
        { "headphones", &parts.headphones }, { "mixOut", &parts.mixOut }, { "latency", &parts.latency },
        { "balance", &parts.balance }, { "calibration", &parts.calibration }, { "preset", &parts.preset },
        { "params", &parts.params }, { "feedback", &parts.feedback }, { "live", &parts.live },
        { "platform", &parts.platform }, { "lastTake", &parts.lastTake }, { "sample", &parts.sample },
    };
    // An object var refers to a counted object, so the report shares these sections with parts,
    // and later changes to the report reach them too.
    for (const auto& [name, part] : sections)
        if (part->isObject())
            set (root, name, *part);

    if (parts.monitor.isObject())
    {
        const auto events = parts.monitor.getProperty ("events", juce::var());
        // With a monitor object the member is present even if the monitor gave no events, then as
        // an empty array.
        set (root, "events", events.isVoid() ? juce::var (juce::Array<juce::var>()) : events);
        // health refers to the same object that root holds, so it need not be set back.
        auto health = root.getProperty ("audioHealth", juce::var());
        if (jsontext::isObject (health))
        {
            const auto perMinute = parts.monitor.getProperty ("xrunsPerMinute", juce::var());
            set (health, "xrunsPerMinute", perMinute.isVoid() ? juce::var (juce::Array<juce::var>()) : perMinute);
        }
    }
    return root;
}

void sanitiseVar (juce::var& value, const juce::String& homePath, const juce::String& loginName)
{
    clean (value, homePath, loginName);
}

juce::String finalise (juce::var& report, int budgetBytes)
{
    juce::StringArray trimmed;
    juce::String text;
    auto serialise = [&] { text = jsontext::write (report, jsontext::Layout::singleLine); };
    // Measures the text last written, not the tree, so a cut has to be followed by serialise()
    // before the next check.
    auto tooLong = [&] { return (int) text.getNumBytesAsUTF8() > budgetBytes; };
    auto note = [&] (const char* name, bool once)
    {
        // With once false the name is added even if it is there already: "events" stands twice
        // when the list was first capped and then dropped.
        if (! once || ! trimmed.contains (name))
            trimmed.add (name);
    };
    auto capDeviceLists = [&] (int largest)
    {
        // The counts are added rather than joined by a logical or, so the outputs are capped even
        // when the inputs already lost something.
        const int removed = capArrays (report, "inputs", largest, false) + capArrays (report, "outputs", largest, false);
        if (removed > 0)
            note ("deviceLists", true);
        return removed > 0;
    };
    auto capEvents = [&] (int largest)
    {
        const bool removed = capArrays (report, "events", largest, true) > 0;
        if (removed)
            note ("events", true);
        return removed;
    };
    auto drop = [&] (const char* name)
    {
        auto* root = report.getDynamicObject();
        if (root == nullptr || ! tooLong() || ! root->hasProperty (name))
            return;
        root->removeProperty (name);
        note (name, false);
        serialise();
    };

    // These two caps apply whatever the length; the tighter ones below are tried only while the
    // text is over the budget.
    capDeviceLists (32);
    capEvents (50);
    serialise();
    drop ("lastTake");
    if (tooLong() && capDeviceLists (8))
        serialise();
    drop ("live");
    drop ("params");
    if (tooLong() && capEvents (20))
        serialise();
    drop ("events");
    if (! trimmed.isEmpty())
    {
        juce::Array<juce::var> names;
        for (const auto& name : trimmed)
            names.add (name);
        // Set after the last cut, so the list is complete; the text is then written once more to
        // contain it.
        set (report, "trimmed", names);
        serialise();
    }
    return text;
}
}
