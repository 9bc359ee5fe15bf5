#pragma once
// The support report document ("ZorvaStudio.SupportReport.v2"): what the user says and
// the state of the program, as one JSON text that support reads. The report builder
// fills the parts; build() places them, sanitiseVar() takes out what is private (keys,
// tokens, lyrics and chats, the home folder and the login name in paths) and finalise()
// fits the text into a byte budget, naming what it cut. Message thread.
#include <juce_core/juce_core.h>
#include <vector>

namespace support
{
inline constexpr const char* schemaName = "ZorvaStudio.SupportReport.v2";
// The longest description kept, in characters.
inline constexpr int maxDescription = 2000;
// The budget the report builder gives finalise(), in UTF-8 bytes.
inline constexpr int reportBudget = 65536;

// What the user says on the support page.
struct UserInput
{
    juce::String category;          // id of the problem category
    juce::StringArray heardWhere;   // ids of the ticked "where heard" choices, in list order
    juce::String description;       // as typed
};

// One entry of the page's lists: the id the report carries and the English label shown
// (translated when shown).
struct Category
{
    const char* id;
    const char* label;
};
using Choice = Category;

const std::vector<Category>& categories();
const std::vector<Choice>& heardWhereChoices();

// The machine-made sections; a part that is no object (or array) is left out. Each
// becomes the report member of its name, except `monitor`, which gives "events" and
// "audioHealth"."xrunsPerMinute".
struct Parts
{
    juce::var meta, audioDevice, audioHealth, music, headphones, mixOut, latency, balance, calibration,
        preset, params, feedback, live, platform, monitor, lastTake, sample;
};

// The report object: schema, meta, user, the parts in their order, the monitor's events.
juce::var build (const UserInput& input, const Parts& parts);

// Cleans the value in place, at every depth: members with private names go (whatever
// their letter case), and in every text the home folder path becomes "~" where it is
// a whole path (followed by "/" or the end of the text), and the login name as a whole
// path segment becomes "<user>". A home path shorter than 2 characters and a login name
// shorter than 2 characters are not looked for.
void sanitiseVar (juce::var& value, const juce::String& homePath, const juce::String& loginName = {});

// The report as single-line JSON (UTF-8 kept, control characters escaped), fitted into
// the budget in bytes by capping device lists and events and dropping "lastTake",
// "live", "params" and "events" in that order, each only while it is still too long;
// what was cut is named in "trimmed". The text can still be longer than the budget.
juce::String finalise (juce::var& report, int budgetBytes);
}
