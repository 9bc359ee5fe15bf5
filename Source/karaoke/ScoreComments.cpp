/*
 * Chooses and fills in the remarks shown for results, challenges and events. addBank merges line
 * collections, the built-in one first and the user's later, into banks by style id and situation
 * key. The for... methods turn a result or event into a key, pick draws a line for it and fill
 * replaces the placeholders. The picks share one list of recent lines, so that remarks don't soon
 * repeat, whichever method asked for them.
 */
#include "karaoke/ScoreComments.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "BinaryData.h"
#include "core/RegularFile.h"

namespace vocaldsp
{
const char* SingScore::gradeName (int grade) noexcept
{
    static const char* const names[] = { "C", "B", "A", "S", "SS", "SSS" };
    return names[juce::jlimit (0, 5, grade)];
}
}

namespace karaoke
{
// The built-in bank is added here, before a user bank can be, so its first style comes first in
// styles and serves as the fallback in pick.
ScoreComments::ScoreComments() : random (juce::Random().nextInt64() ^ juce::Time::getHighResolutionTicks())
{
    addBank (juce::JSON::parse (juce::String::fromUTF8 (BinaryData::comments_vi_json, BinaryData::comments_vi_jsonSize)));
}

// Adds to what is there: a style id already known keeps its name and description and gains the new
// lines. Returns false when there is no "styles" list; unusable entries in a list are skipped and
// the result is still true.
bool ScoreComments::addBank (const juce::var& bank)
{
    const auto* list = bank.getProperty ("styles", {}).getArray();
    if (list == nullptr)
        return false;

    for (const auto& style : *list)
    {
        const auto id = style.getProperty ("id", {}).toString().trim();
        auto* lines = style.getProperty ("lines", {}).getDynamicObject();
        if (id.isEmpty() || lines == nullptr || ! style.isObject())
            continue;

        // This test must come before banks[id] below, which creates the entry; otherwise a new
        // style would not be listed in styles.
        if (banks.find (id) == banks.end())
        {
            const auto& name = style.getProperty ("name", {});
            styles.push_back ({ id, name.isVoid() ? id : name.toString(), style.getProperty ("description", {}).toString() });
        }
        auto& bankOfStyle = banks[id];

        for (const auto& entry : lines->getProperties())
        {
            const auto* items = entry.value.getArray();
            if (items == nullptr)
                continue;
            auto& target = bankOfStyle[entry.name.toString()];
            for (const auto& item : *items)
            {
                // Cut before the duplicate test, so two lines that differ only beyond the limit
                // count as one.
                const auto line = item.toString().trim().substring (0, maxLineLength);
                if (line.isNotEmpty() && ! target.contains (line))
                    target.add (line);
            }
        }
    }
    return true;
}

juce::File ScoreComments::userBankFile()
{
    return paths::dataFolder().getChildFile ("ScoreComments.json");
}

void ScoreComments::loadUserBank()
{
    const auto file = userBankFile();
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxUserBankBytes, bytes))   // a FIFO in its place is passed over
        return;
    const auto parsed = jsontext::parseUntrusted (jsontext::fromUtf8Bytes ((const char*) bytes.getData(), bytes.getSize()));
    // Text that gives no value leaves the banks as they were.
    if (! parsed.isVoid())
        addBank (parsed);
}

// The first matching test wins, so their order is the priority. Below 78 the faults come first:
// coverage 45 with an offset of -20 cents gives "trait.little", not "trait.flat". From 78 up the
// strengths come first: a 4.5 second note hides the same offset. An empty string means that
// nothing stands out.
juce::String ScoreComments::traitFor (const vocaldsp::SingScore::Result& r)
{
    const float gain = r.tunedTotal - r.total;
    if (! r.hasKey)
        return "trait.no_key";
    if (r.total < 78.0f)
    {
        if (r.coverage < 50.0f)           return "trait.little";
        if (r.offKeyShare > 0.25f)        return "trait.wrong_notes";
        if (r.meanOffsetCents <= -15.0f)  return "trait.flat";
        if (r.meanOffsetCents >= 15.0f)   return "trait.sharp";
        if (r.stability < 60.0f)          return "trait.unsteady";
        if (gain >= 12.0f)                return "trait.autotune";
        return {};
    }
    if (r.longestNote >= 4.0f)            return "trait.long_note";
    if (r.vibratoNotes >= 3)              return "trait.vibrato";
    if (gain >= 8.0f)                     return "trait.autotune";
    if (r.meanOffsetCents <= -15.0f)      return "trait.flat";
    if (r.meanOffsetCents >= 15.0f)       return "trait.sharp";
    return {};
}

juce::String ScoreComments::pick (const juce::String& styleId, const juce::String& key)
{
    auto linesOf = [this, &key] (const juce::String& id) -> const juce::StringArray*
    {
        const auto style = banks.find (id);
        if (style == banks.end())
            return nullptr;
        const auto lines = style->second.find (key);
        return lines == style->second.end() || lines->second.isEmpty() ? nullptr : &lines->second;
    };

    const auto* source = linesOf (styleId);
    // A style that is unknown or has no lines for the key borrows those of the first style. If
    // that has none either, the remark is empty.
    if (source == nullptr && ! styles.empty())
        source = linesOf (styles.front().id);
    if (source == nullptr)
        return {};

    juce::StringArray candidates;
    for (const auto& line : *source)
        if (std::find (recent.begin(), recent.end(), line) == recent.end())
            candidates.add (line);
    // When the lines for the key were all used recently, repeating one is better than saying
    // nothing.
    if (candidates.isEmpty())
        candidates = *source;

    const auto chosen = candidates[random.nextInt (candidates.size())];
    // The line is remembered with its placeholders unfilled, so it is recognised again even with
    // another singer or score.
    recent.push_back (chosen);
    while ((int) recent.size() > recentLines)
        recent.pop_front();
    return chosen;
}

juce::String ScoreComments::fill (const juce::String& line, const vocaldsp::SingScore::Result* result,
                                  const Vars& vars, int combo)
{
    auto text = line;
    // Without a result, {score}, {grade}, {gain} and {longest} stay in the text as written, so
    // lines for events and challenges can't use them.
    if (result != nullptr)
    {
        // The difference is rounded as a whole: 84.6 against 78.2 gives 6, though the rounded
        // totals 85 and 78 are 7 apart. A loss is shown as 0.
        const int gain = juce::roundToInt (result->tunedTotal - result->total);
        text = text.replace ("{score}", juce::String (juce::roundToInt (result->total)))
                   .replace ("{grade}", vocaldsp::SingScore::gradeName (juce::jlimit (0, 5, result->grade)))
                   .replace ("{gain}", juce::String (juce::jmax (0, gain)))
                   .replace ("{longest}", juce::String (result->longestNote, 1));
    }
    return text.replace ("{singer}", vars.singer.isEmpty() ? juce::String::fromUTF8 ("bạn") : vars.singer)
               .replace ("{song}", vars.song)
               .replace ("{combo}", juce::String (combo));
}

juce::String ScoreComments::gradeKey (int grade)
{
    static const char* const keys[] = { "result.c", "result.b", "result.a", "result.s", "result.ss", "result.sss" };
    return keys[juce::jlimit (0, 5, grade)];
}

juce::String ScoreComments::forResult (const juce::String& styleId, const vocaldsp::SingScore::Result& result, const Vars& vars)
{
    // An unscored result gets this one line, with no grade or trait remark.
    if (! result.valid)
        return fill (pick (styleId, "notscored"), &result, vars, 0);

    auto remark = fill (pick (styleId, gradeKey (result.grade)), &result, vars, 0);
    const auto trait = traitFor (result);
    if (trait.isNotEmpty())
    {
        const auto extra = fill (pick (styleId, trait), &result, vars, 0);
        // Tested so that a trait without lines leaves no trailing space.
        if (extra.isNotEmpty())
            remark << " " << extra;
    }
    return remark;
}

juce::String ScoreComments::forChallenge (const juce::String& styleId, float best, const juce::String& holder,
                                          bool ownRecord, const Vars& vars)
{
    const auto line = fill (pick (styleId, ownRecord ? "challenge.self" : "challenge.other"), nullptr, vars, 0);
    // {best} and {holder} are not known to fill, so they are replaced afterwards.
    return line.replace ("{best}", juce::String (juce::roundToInt (best)))
               .replace ("{holder}", holder.isEmpty() ? juce::String::fromUTF8 ("Người hát trước") : holder);
}

juce::String ScoreComments::forEvent (const juce::String& styleId, const vocaldsp::SingScore::Event& event, const Vars& vars)
{
    // A high note comes before the streak. After that, streaks of 5, 10, 15 and so on get a combo
    // line, while a streak of 7 gets the phrase line for its grade.
    if (event.kind == 1)
        return fill (pick (styleId, "highnote"), nullptr, vars, 0);
    if (event.streak >= 5 && event.streak % 5 == 0)
        return fill (pick (styleId, "combo"), nullptr, vars, event.streak);
    static const char* const keys[] = { "phrase.miss", "phrase.ok", "phrase.good", "phrase.perfect" };
    return fill (pick (styleId, keys[juce::jlimit (0, 3, event.grade)]), nullptr, vars, event.streak);
}
}
