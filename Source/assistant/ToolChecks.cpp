/*
 * Turns a model's tool call into a CallCheck with final, limited values, and that check into the
 * JSON sent back. checkCall picks a branch by the call's name, and the branches fill the same
 * CallCheck. Patches take the longest way: a change has to pass the policy's standing for its id,
 * then readValue, then the parameter's range and stepLimit. The current values are only read here,
 * so a caller has to carry out the accepted changes itself.
 */
#include "assistant/ToolChecks.h"
#include "assistant/JsonValues.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace assistant
{
namespace
{
// Refused and unchanged ids use up no place. Once 20 changes are accepted, a further readable one
// is refused as too_many, even if it would have turned out unchanged.
constexpr int maxChanges = 20;

juce::var argument (const ToolCall& call, const char* key)
{
    return jsontext::isObject (call.arguments) ? call.arguments.getProperty (key, {}) : juce::var();
}

juce::String argumentText (const ToolCall& call, const char* key)
{
    return json::text (argument (call, key)).trim();
}

// A gate for leadingNumber, which reads text without digits as 0: a word such as "loud" has to be
// refused here, not taken as a request for 0. A lone sign or point is refused too.
bool looksNumeric (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto first = t[0];
    return juce::CharacterFunctions::isDigit (first) || ((first == '-' || first == '+' || first == '.') && t.length() >= 2);
}

// The number at the start of the text: sign, digits, decimal point, exponent; no digits
// read as 0. Read without the locale, so a decimal point is always ".".
double leadingNumber (const juce::String& text)
{
    const std::string s = text.toStdString();
    size_t i = 0;
    bool negative = false;
    // The sign is kept apart from the digits, so a '-' found in number later can only belong to
    // the exponent; the out-of-range case below depends on that.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t start = i;
    auto digits = [&s, &i]
    {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > from;
    };
    bool any = digits();
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        // digits() stands first so that it runs even when whole digits were found; the other way
        // round, "2.75" would stop after the point and read as 2.
        any = digits() || any;
    }
    if (! any)
        return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        // The exponent is taken only when a digit follows it: "1e3" gives 1000, while "2e" gives
        // 2.
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && s[e] >= '0' && s[e] <= '9')
        {
            i = e;
            digits();
        }
    }
    std::string number = s.substr (start, i - start);
    if (number.front() == '.')
        number.insert (number.begin(), '0');
    double value = 0.0;
    // Text such as "1e-999" ends as 0 and "1e999" as infinity, which readValue's isfinite test
    // turns into a refusal.
    const auto r = std::from_chars (number.data(), number.data() + number.size(), value);
    // Beyond a double: too large is refused by the caller, too small is 0.
    if (r.ec == std::errc::result_out_of_range)
        return number.find_first_of ("eE") != std::string::npos && number.find ('-') != std::string::npos
                   ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

// The requested value as a number of the parameter's kind; false when it cannot be read.
bool readValue (const ParamSpec& spec, const juce::var& requested, double& out)
{
    // Any number but 0 means on, while text has to match one of the words below: the number 2 is
    // on, the text "2" is refused.
    if (spec.kind == ParamSpec::Switch)
    {
        if (requested.isBool())
        {
            out = (bool) requested ? 1.0 : 0.0;
            return true;
        }
        if (jsontext::isNumber (requested))
        {
            out = (double) requested != 0.0 ? 1.0 : 0.0;
            return true;
        }
        if (! requested.isString())
            return false;
        const auto t = requested.toString().trim().toLowerCase();
        for (auto* on : { "on", "true", "1", "yes", "b\xe1\xba\xadt", "bat" })
            if (t == juce::String::fromUTF8 (on))
                return (out = 1.0), true;
        for (auto* off : { "off", "false", "no", "0", "t\xe1\xba\xaft", "tat" })
            if (t == juce::String::fromUTF8 (off))
                return (out = 0.0), true;
        return false;
    }

    if (spec.kind == ParamSpec::Choice)
    {
        double index = 0.0;
        if (requested.isBool())
            return false;
        if (requested.isString())
        {
            // Names are tried before indexes, so a choice that is itself named "4" and stands at
            // index 1 gives 1, not 4.
            const auto t = requested.toString().trim();
            for (int i = 0; i < spec.choices.size(); ++i)
                if (t.equalsIgnoreCase (spec.choices[i]))
                    return (out = i), true;
            // Digits only: an index. More digits than any choice list has are refused
            // before they are read.
            if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
                return false;
            index = (double) t.getIntValue();
        }
        else if (const auto number = jsontext::finiteNumber (requested))
            index = *number;
        else
            return false;
        // Nothing is rounded or moved into the list: with 3 choices, 0, 1 and 2 pass, while 1.5
        // and 3 are refused.
        if (index < 0.0 || index != std::floor (index) || index >= (double) spec.choices.size())
            return false;
        out = index;
        return true;
    }

    double value = 0.0;
    if (jsontext::isNumber (requested))
        value = (double) requested;
    else if (requested.isString() && looksNumeric (requested.toString()))
    {
        const auto raw = requested.toString();
        const auto t = raw.trim();
        value = leadingNumber (t);
        // Kilo forms are scaled to the plain unit, so "3.5 kHz" and "3.5k" both give 3500. Other
        // trailing text is ignored: "-2.5 dB" gives -2.5.
        if (raw.containsIgnoreCase ("khz") || t.endsWithIgnoreCase ("k"))
            value *= 1000.0;
    }
    else
        return false;
    // Refuses infinity here, before checkPatch could limit it to the end of the range and accept
    // it.
    if (! std::isfinite (value))
        return false;
    out = value;
    return true;
}

bool startsLikeEq (const juce::String& id) { return id.startsWith ("EQ") || id.startsWith ("MEQ"); }

// The step a continuous parameter may take from its current value c in one call, with
// the reason a request beyond it is kept smaller; no rule: an empty reason.
juce::String stepLimit (const juce::String& id, double c, bool live, double& low, double& high)
{
    // Wide enough to stand for no limit. The volume rules below replace only high, so one call may
    // turn a level down by any amount but up only by a step.
    low = -1.0e9;
    high = 1.0e9;
    if (startsLikeEq (id) && id.endsWith ("_GAIN"))
    {
        const double s = live ? 3.0 : 6.0;
        low = c - s;
        high = c + s;
        return live ? "live_step" : "step";
    }
    // One octave either way: 1000 allows 500 to 2000. At 0 both bounds would be 0 and the
    // frequency could not move, so a current value that is not positive gets no step rule.
    if (startsLikeEq (id) && id.endsWith ("_FREQ") && c > 0.0)
    {
        low = 0.5 * c;
        high = 2.0 * c;
        return "step";
    }
    // The factor alone would hold a volume of 0 at 0, so the fixed step of 1 takes over for small
    // values: 0 may go to 1, 2 to 3, and 10 to 14.1.
    if (id == paramid::micVolume)
        high = std::max (c + 1.0, 1.41 * c);
    else if (id == paramid::inputTrimDb || id == paramid::compMakeupDb)
        high = c + 3.0;
    else if (id == paramid::musicVolume || id == paramid::monitorLevel || id == paramid::sfxVolume)
        high = c + 15.0;
    else
        return {};
    return "volume_step";
}

void refuse (CallCheck& check, const juce::String& id, const char* why)
{
    if ((int) check.rejections.size() < maxListedRejections)
        check.rejections.push_back ({ id, why });
    else
        ++check.moreRejections;
}

// The first pass folds repeated ids into one entry, the second judges each id. An id ends as a
// change, as unchanged or as a refusal; a clamp only annotates an id that is also in changes.
// Steps are measured from current.
void checkPatch (const ToolPolicy& policy, const ToolCall& call, const juce::NamedValueSet& current, bool live, CallCheck& check)
{
    check.tool = CallCheck::ProposePatch;
    check.title = argumentText (call, "title").substring (0, 40);
    check.reason = argumentText (call, "reason").substring (0, 300);

    // Each id once, at its first place, with the last value asked for it.
    juce::StringArray ids;
    juce::Array<juce::var> values;
    std::map<juce::String, int> placeOf;
    if (auto* changes = argument (call, "changes").getArray())
    {
        check.unreadChanges = std::max (0, changes->size() - maxReadChanges);
        for (int n = 0; n < std::min (changes->size(), maxReadChanges); ++n)
        {
            const auto& element = changes->getReference (n);
            const auto id = json::text (element, "id").trim();
            if (id.isEmpty())
                continue;
            const auto value = element.getProperty ("value", {});
            // ids.size() is the index a new entry is about to get, so ids and values have to grow
            // together. EQ5_GAIN 2, EQ6_GAIN 1, EQ5_GAIN 4 ends as EQ5_GAIN 4, EQ6_GAIN 1.
            const auto [at, added] = placeOf.emplace (id, ids.size());
            if (! added)
                values.set (at->second, value);
            else
            {
                ids.add (id);
                values.add (value);
            }
        }
    }
    check.level = 1;
    if (ids.isEmpty())
    {
        check.level = 2;
        return;
    }

    int accepted = 0;
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& id = ids[i];
        const auto& requested = values.getReference (i);
        const auto found = policy.specs.find (id);
        double v = 0.0;
        // The order decides which reason is reported. A forbidden id is named as such even when it
        // has no spec, and levelOf catches ids that have a spec but stand in none of the
        // changeable lists.
        if (ToolPolicy::forbiddenIds().contains (id))
            refuse (check, id, "forbidden");
        else if (found == policy.specs.end())
            refuse (check, id, "unknown");
        else if (policy.levelOf (id) == 99)
            refuse (check, id, "not_allowed");
        else if (! readValue (found->second, requested, v))
            refuse (check, id, "bad_value");
        else if (accepted >= maxChanges)
            refuse (check, id, "too_many");
        else
        {
            const auto& spec = found->second;
            juce::String why;
            const double inRange = juce::jlimit (spec.min, spec.max, v);
            if (inRange != v)
                why = "range";
            v = inRange;
            const auto* known = current.getVarPointer (id);
            // Without a finite current value there is nothing to measure a step from, so only the
            // range applies and the change cannot count as unchanged.
            const auto now = known != nullptr ? jsontext::finiteNumber (*known, true) : std::nullopt;
            if (now.has_value())
            {
                const double c = *now;
                if (spec.kind == ParamSpec::Continuous)
                {
                    double low = 0.0, high = 0.0;
                    const auto rule = stepLimit (id, c, live, low, high);
                    const double stepped = juce::jlimit (low, high, v);
                    // The step is applied to the value already held to the range, and its reason
                    // replaces "range" only when it moves the value again. With a gain at 0, not
                    // live, and a range of -12 to 12, a request for 30 becomes 12, then 6,
                    // reported as "step".
                    if (rule.isNotEmpty() && stepped != v)
                    {
                        why = rule;
                        // A current value outside the range can put the step's bounds outside it
                        // too, so the range is applied once more.
                        v = juce::jlimit (spec.min, spec.max, stepped);
                    }
                }
                // Compared after the limits: asking for more when the value already sits at its
                // maximum ends as unchanged, with no clamp recorded.
                if (std::abs (v - c) < 0.000001)
                {
                    check.unchanged.add (id);
                    continue;
                }
            }
            if (why.isNotEmpty())
                check.clamps.push_back ({ id, json::text (requested), v, why });
            check.changes.push_back ({ id, v });
            // The strictest change sets the level of the whole patch: one level 3 id among level 2
            // ids makes it 3.
            check.level = std::max (check.level, policy.levelOf (id));
            ++accepted;
        }
    }
    // Refusals beside an accepted change do not fail the patch; one whose ids were all refused or
    // unchanged is not ok.
    check.ok = accepted > 0;
    if (! check.ok)
        check.level = 2;
}

// The list's own spelling of a name, compared without regard to case; empty when absent.
juce::String listed (const juce::StringArray& list, const juce::String& name)
{
    for (const auto& entry : list)
        if (entry.equalsIgnoreCase (name))
            return entry;
    return {};
}

// Serves both load tools; checkCall sets the tool first and passes the matching list. A missing
// name is refused as "unknown", just like one that is not listed.
void checkLoad (const juce::StringArray& list, const ToolCall& call, CallCheck& check)
{
    check.level = 2;
    check.name = listed (list, argumentText (call, "name"));
    check.ok = check.name.isNotEmpty();
    if (! check.ok)
        check.rejections.push_back ({ "name", "unknown" });
}

void checkUi (const ToolPolicy& policy, const ToolCall& call, CallCheck& check)
{
    check.tool = CallCheck::SetUi;
    check.level = 1;
    const juce::StringArray languages { "vi", "en" };
    const std::pair<const char*, std::pair<const juce::StringArray*, juce::String*>> fields[] = {
        { "theme", { &policy.lists.themeKeys, &check.theme } },
        { "textSize", { &ToolPolicy::textSizes(), &check.textSize } },
        { "language", { &languages, &check.language } },
    };
    for (const auto& [key, target] : fields)
    {
        const auto text = argumentText (call, key);
        if (text.isEmpty())
            continue;
        *target.second = listed (*target.first, text);
        if (target.second->isEmpty())
            check.rejections.push_back ({ key, "bad_field" });
    }
    // One usable field is enough: a known theme with an unknown language is ok, with a bad_field
    // rejection for the language. A call without any field is not ok, yet has no rejection.
    check.ok = check.theme.isNotEmpty() || check.textSize.isNotEmpty() || check.language.isNotEmpty();
}

void checkPage (const ToolCall& call, CallCheck& check)
{
    check.tool = CallCheck::OpenPage;
    check.level = 1;
    const auto page = argumentText (call, "page");
    if (ToolPolicy::pages().contains (page))
    {
        check.page = page;
        check.ok = true;
    }
    else
        check.rejections.push_back ({ "page", "unknown" });
}
}

CallCheck checkCall (const ToolPolicy& policy, const ToolCall& call, const juce::NamedValueSet& current, bool live)
{
    CallCheck check;
    if (call.name == "propose_patch")
        checkPatch (policy, call, current, live, check);
    else if (call.name == "load_studio_preset")
    {
        check.tool = CallCheck::LoadStudioPreset;
        checkLoad (policy.lists.presetKeys, call, check);
    }
    else if (call.name == "load_music_profile")
    {
        check.tool = CallCheck::LoadMusicProfile;
        checkLoad (policy.lists.profileIds, call, check);
    }
    else if (call.name == "set_ui")
        checkUi (policy, call, check);
    else if (call.name == "open_page")
        checkPage (call, check);
    else
        check.rejections.push_back ({ call.name, "unknown_tool" });
    return check;
}

// A patch result carries its four lists even when they are empty, but the two counts only above 0.
// The other tools label a refused item "field" instead of "id".
juce::var CallCheck::resultJson() const
{
    auto result = json::object ({ { "ok", ok } });
    if (tool == ProposePatch)
    {
        juce::Array<juce::var> accepted, clamped, rejected;
        for (const auto& c : changes)
            accepted.add (json::object ({ { "id", c.id }, { "value", c.value } }));
        for (const auto& c : clamps)
            clamped.add (json::object ({ { "id", c.id }, { "requested", c.requested }, { "applied", c.applied }, { "why", c.why } }));
        for (const auto& r : rejections)
            rejected.add (json::object ({ { "id", r.id }, { "why", r.why } }));
        juce::Array<juce::var> same;
        for (const auto& id : unchanged)
            same.add (id);
        json::set (result, "accepted", accepted);
        json::set (result, "clamped", clamped);
        json::set (result, "unchanged", same);
        json::set (result, "rejected", rejected);
        if (moreRejections > 0)
            json::set (result, "more_rejected", moreRejections);
        if (unreadChanges > 0)
            json::set (result, "not_read", unreadChanges);
        return result;
    }
    if (tool == LoadStudioPreset && ok)
        json::set (result, "preset", name);
    if (tool == LoadMusicProfile && ok)
        json::set (result, "profile", name);
    if (tool == SetUi)
    {
        if (theme.isNotEmpty())
            json::set (result, "theme", theme);
        if (textSize.isNotEmpty())
            json::set (result, "textSize", textSize);
        if (language.isNotEmpty())
            json::set (result, "language", language);
    }
    if (tool == OpenPage && ok)
        json::set (result, "page", page);
    juce::Array<juce::var> rejected;
    for (const auto& r : rejections)
        rejected.add (json::object ({ { "field", r.id }, { "why", r.why } }));
    json::set (result, "rejected", rejected);
    return result;
}

juce::String describeValue (const ParamSpec& spec, double value)
{
    if (spec.kind == ParamSpec::Switch)
        return value >= 0.5 ? "on" : "off";
    if (spec.kind == ParamSpec::Choice)
    {
        if (! std::isfinite (value))
            return {};
        // Rounds to the nearest index, halves away from zero: 1.5 gives 2 and -0.4 gives 0, while
        // -0.5 gives -1 and so an empty text. The cast to int needs the finite test above.
        const double rounded = value < 0 ? -std::floor (-value + 0.5) : std::floor (value + 0.5);
        return rounded >= 0.0 && rounded < (double) spec.choices.size() ? spec.choices[(int) rounded] : juce::String();
    }
    if (! std::isfinite (value))
        return {};
    // Two decimals at most, and six significant digits at most where the whole part is long.
    const double magnitude = std::abs (value);
    // Below 1 the whole part counts as one digit, which also keeps 0 away from log10. 1234.5 has 4
    // whole digits and may keep 2 decimals, 12345.6 has 5 and may keep 1, 123456.7 has 6 and keeps
    // none.
    const int wholeDigits = magnitude >= 1.0 ? (int) std::floor (std::log10 (magnitude)) + 1 : 1;
    return trimNum (value, juce::jlimit (0, 2, 6 - wholeDigits));
}
}
