#pragma once
// JSON text of ours. JUCE 7 writes every character outside ASCII as \uXXXX and a
// character above U+FFFF as a surrogate pair that its own reader does not join, so an
// emoji in a name would come back broken; this writer keeps text as plain UTF-8.
// JUCE 7's reader also recurses without a depth limit and overflows on integers of
// more than 18 digits: text from outside passes a pre-check before it reaches it.
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jsontext
{
enum class Layout
{
    compact,        // no white space at all, at most 4 decimals (share codes)
    singleLine,     // JUCE's one-line layout (", " and ": "), at most 15 decimals
    multiLine,      // JUCE's indented layout with CR LF line ends, at most 15 decimals
    multiLineShort  // the indented layout with at most 4 decimals
};

juce::String write (const juce::var& value, Layout layout);

// Deepest nesting of arrays and objects that untrusted text may have.
inline constexpr int maxDepth = 64;
// Longest run of digits JUCE's reader can take into a 64-bit integer.
inline constexpr int maxDigits = 18;

// JUCE's reader keeps an object's members in a list that it searches through for every
// member it adds, and makes every member name a pooled string, a sorted list that every
// new name is inserted into: both cost the square of their count. Measured on a busy
// machine: 8 MB of objects of 1000 members each took it three seconds (of 64 members,
// two), 10,000 different names in one text a tenth of a second, 20,000 three seconds
// and 450,000 four minutes. The program's widest objects (a preset's parameters, the
// ratings of the community presets) hold a few hundred members, and none of its files or
// of the answers it reads uses more than a few hundred names.
// Most members of one object.
inline constexpr int maxMembers = 1000;
// Most different member names in one text.
inline constexpr int maxNames = 4000;
// Most items of one array. An array costs the reader only its length, so this bound is
// far above the longest list a file of the program holds (the notes of a take of
// several hours, the beats of its grid: some hundred thousand); a million zeros take it
// about a quarter of a second.
inline constexpr int maxItems = 1000000;

// True when the text stays within the nesting, digit, member, name and item limits above.
bool withinLimits (const juce::String& text);

// JUCE's name pool is one for the whole process, and a name stays in it while anything
// holds a value that uses it: names that many texts bring in one after another cost as
// much as one text with all of them. A ledger counts the different names that texts from
// outside sources have let in lately, and refuses a text that would take it past its
// bound. A name leaves the ledger once no text has brought it for `window` (and the pool
// is asked then to let go of the names nothing holds any longer), so a source that fills
// it is refused only until its names age out, never for the rest of the run. Safe from
// any thread.
class NameLedger
{
public:
    // Seconds on a steady clock; a test gives its own.
    using Clock = std::function<double()>;
    static constexpr double defaultWindowSeconds = 600.0;

    explicit NameLedger (int maxNames, double windowSeconds = defaultWindowSeconds, Clock clock = {});
    ~NameLedger();
    // Takes the names (by their hashes), unless that would pass the bound: then none.
    // Names it holds already are kept for another window.
    bool admit (const std::vector<juce::uint64>& hashes);
    int size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Most different names the outside sources together (the assistant's answers, update and
// session replies, notifications, catalogues, a support reply, what web pages send) may
// bring into the pool within a ledger's window: some fifty times what the program's tools,
// the answers' own members, the services' replies and their errors use. Filling the pool to
// this many costs JUCE about a second in all; 400,000 names cost it over a minute and a half.
inline constexpr int maxOutsideNames = 50000;
// The ledger of every outside source.
NameLedger& outsideNames();

// The same bound for everything else from outside the program's memory: its stored files
// (scenes, caches, projects, presets, settings values, backups), imported or pasted text
// and the lines of local helpers. A ledger of its own, so that a service can never make a
// stored file unreadable; a file that fills it is refused only until its names age out, so
// a crafted file can never make the program's own files unreadable for good. Every new
// name counts, the program's own member names too (JUCE's pool cannot be asked whether it
// holds a name without adding it), so the two ledgers together let at most 100,000 names
// into the pool within a window. A text refused for now is told apart from a damaged one
// (parseStored, readFile), so that no caller sets it aside or saves defaults over it.
inline constexpr int maxStoredNames = 50000;
NameLedger& storedNames();

// One budget for everything one answer or one operation parses, in as many texts as it
// takes (an answer and the argument strings of its tool calls): their different member
// names together stay within `maxNames`, a `ledger` (when given) takes every text's new
// names, and a raised `cancel` flag ends the reading of a text at its next stretch.
class Budget
{
public:
    explicit Budget (int maxNames = jsontext::maxNames, const std::atomic<bool>* cancel = nullptr,
                     NameLedger* ledger = nullptr);
    ~Budget();
    bool cancelled() const;
    // True when a text was refused for the budget's names (not for its own limits).
    bool exhausted() const;
    // True when the last text was refused only because the ledger was full: the same text
    // is read once names have aged out of it.
    bool deferred() const;

private:
    friend bool withinLimits (const juce::String& text, Budget& budget);
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// withinLimits with its names counted against the budget.
bool withinLimits (const juce::String& text, Budget& budget);

// Text from outside bytes: well-formed UTF-8 sequences are kept, every byte of a
// broken one becomes "?" and NUL bytes are dropped. JUCE's UTF-8 reader trusts the
// lead byte of a sequence and can step past the end of a broken one.
juce::String fromUtf8Bytes (const char* data, size_t size);
// The same for a string whose bytes came from outside.
juce::String sanitised (const juce::String& text);

// How reading a stored or pasted text ended.
enum class Outcome
{
    read,        // JSON within the limits: `value` holds it
    unreadable,  // missing, not a regular file, too large, not JSON or past its own limits
    notNow       // refused only because the ledger is full: not damaged, read it again later
};

struct Reading
{
    juce::var value;
    Outcome outcome = Outcome::unreadable;
    bool notNow() const { return outcome == Outcome::notNow; }
};

// Text from outside the program's memory (a file's text, pasted, from a local helper): the
// limits are checked first, and its new names count in `ledger`.
Reading parseStored (const juce::String& text, NameLedger& ledger = storedNames());
// The same for a file's bytes (through fromUtf8Bytes): unreadable when the file is missing,
// not a regular file, larger than `maxBytes` (when not negative) or not JSON.
Reading readFile (const juce::File& file, juce::int64 maxBytes = -1, NameLedger& ledger = storedNames());

// parseStored's value alone: void for text that fails it, for whatever reason. A caller that
// sets a damaged file aside, replaces it or says it is damaged uses parseStored or readFile
// instead, so that a file refused only for now is left as it is.
juce::var parseUntrusted (const juce::String& text);
// Text within a budget shared with other texts, its names counted in the budget's ledger.
juce::var parseUntrusted (const juce::String& text, Budget& budget);
// Text a service sent (a reply, a catalogue, a notification, a web page's message):
// parseUntrusted with its new names counted in outsideNames().
juce::var parseOutside (const juce::String& text);
// readFile's value alone.
juce::var parseFile (const juce::File& file, juce::int64 maxBytes = -1);

// A JSON number as an int: only finite values inside the int range (truncated
// toward zero). False for everything else, leaving out unchanged.
bool toInt (const juce::var& value, int& out);
// True for an int, 64-bit int or double value (not a bool, not a string).
bool isNumber (const juce::var& value);
// The value of a finite int, 64-bit int or double (and of a bool, as 0 or 1, when
// `boolsCount`); nothing for anything else: missing, text, NaN or an infinity.
std::optional<double> finiteNumber (const juce::var& value, bool boolsCount = false);
// True for a JSON object only (juce::var::isObject is also true for arrays).
bool isObject (const juce::var& value);
}
