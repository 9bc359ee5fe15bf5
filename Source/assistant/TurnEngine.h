#pragma once
// One request of the singer played against the AI service: the conversation and the
// tools go out, the model may call tools for at most three exchanges, every call is
// checked and answered, and everything the window has to show or do comes back in one
// TurnOutcome (the reply, one merged patch and what to do with it, a preset or profile
// to load, appearance changes, pages, refused calls, the error). Changes nothing itself;
// blocks on the network, so it runs on a worker thread.
#include "assistant/ProviderClient.h"
#include "assistant/ToolChecks.h"
#include <atomic>

namespace assistant
{
// How automatic the assistant is (chosen in its settings).
enum class Mode : int
{
    Suggest = 0,   // only explains
    Confirm = 1,   // changes wait for Apply
    Auto = 2       // ordinary changes apply at once while not live
};

struct TurnInput
{
    juce::String systemText;          // prompt::systemMessage of the turn
    std::vector<Message> history;     // earlier messages, no system message among them
    juce::String userText;
    juce::NamedValueSet values;       // parameter id -> plain value: the base of the checks
    bool live = false;
    Mode mode = Mode::Confirm;
};

struct TurnOutcome
{
    ProviderError error;              // what ended the turn; `cancelled` for a cancel
    juce::String text;                // the reply texts joined by blank lines; only without error
    std::vector<Message> messages;    // the user message, then per exchange the reply and one tool result per call
    bool hasPreset = false;
    CallCheck preset;                 // the last load_studio_preset that passed
    bool hasProfile = false;
    CallCheck profile;                // the last load_music_profile that passed
    bool hasPatch = false;
    CallCheck patch;                  // every propose_patch change of the turn, checked again as one
    int patchStatus = 1;              // 0 apply now, 1 card waiting for Apply, 2 only explain
    std::vector<CallCheck> uiChanges; // set_ui calls that passed
    std::vector<CallCheck> pages;     // open_page calls that passed
    std::vector<CallCheck> rejected;  // failed calls (and a failed merged patch)
    bool didNotFinish = false;        // the model still called tools in the last exchange
    bool usedFallback = false;        // the tools went in the system text at least once
    juce::String modelBefore, modelAfter;   // an automatic model switch: the first model replaced, the last chosen
    juce::String fallbackNote;        // why the tools moved into the system text
    int retries = 0;                  // summed over the exchanges
};

// Exchanges per turn.
inline constexpr int maxExchanges = 3;
// Earlier user messages sent with a turn (with everything after the oldest of them).
inline constexpr int historyUserMessages = 10;

// The tool result's "status" word for the model: "rejected", "done", "applied", "card"
// or "explained".
juce::String statusWord (const CallCheck& check, Mode mode, bool live);
// What to do with a merged patch of this level class: 0 apply, 1 card, 2 explain.
int patchStatusFor (int level, Mode mode, bool live);
// The part of a history a request carries: from the tenth user message counted from the
// newest on (all of it when it holds fewer).
size_t historyWindowStart (const std::vector<Message>& history);

// Plays one turn. `cancel` (may be null) is read before every exchange.
TurnOutcome runTurn (ProviderClient& client, const ToolPolicy& policy, const TurnInput& input, const std::atomic<bool>* cancel);
}
