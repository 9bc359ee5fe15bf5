#pragma once
// Every tool call of the model is checked here before anything may change: against the
// policy's parameters, their ranges and step limits, and the lists of names a call may
// use. A check changes nothing; it says what was accepted (with final values), kept
// smaller and why, left unchanged and refused, and gives the JSON result for the model.
// Nothing from a model's answer is used except through these checks.
#include "assistant/ToolPolicy.h"

namespace assistant
{
struct Change
{
    juce::String id;
    double value = 0.0;          // the final value (a choice's index, a switch's 0 or 1)
};

struct Clamp
{
    juce::String id;
    juce::String requested;      // the value as the model sent it, as text
    double applied = 0.0;
    juce::String why;            // "range", "step", "live_step", "volume_step"
};

struct Rejection
{
    juce::String id;             // the parameter id, an argument's name, or an unknown tool's name
    juce::String why;
};

struct CallCheck
{
    enum Tool : int
    {
        ProposePatch = 0,
        LoadStudioPreset = 1,
        LoadMusicProfile = 2,
        SetUi = 3,
        OpenPage = 4,
        Unknown = 5
    };
    Tool tool = Unknown;
    int level = 99;              // 1, 2, 3 or 99 (ToolPolicy::levelOf)
    bool ok = false;             // something to carry out
    juce::String title, reason;  // propose_patch's card
    std::vector<Change> changes;
    std::vector<Clamp> clamps;
    std::vector<Rejection> rejections;   // the first maxListedRejections refusals
    int moreRejections = 0;              // refusals beyond those listed
    int unreadChanges = 0;               // propose_patch changes after the first maxReadChanges, not looked at
    juce::StringArray unchanged;
    juce::String name;           // the studio preset or music profile, as the policy spells it
    juce::String theme, textSize, language;
    juce::String page;

    // The tool result for the model, keys in a fixed order.
    juce::var resultJson() const;
};

// A model may send any number of changes: only the first ones are read, and only the
// first refusals are named (the rest are counted), so neither the check nor the result
// sent back grows with the answer.
inline constexpr int maxReadChanges = 100;
inline constexpr int maxListedRejections = 20;

// Checks one call of the model with the current parameter values (each in its own unit)
// and whether the user is live.
CallCheck checkCall (const ToolPolicy& policy, const ToolCall& call, const juce::NamedValueSet& current, bool live);

// A value's short text for the model: "on" / "off", a choice's name, or a number with
// at most two decimals and six significant digits.
juce::String describeValue (const ParamSpec& spec, double value);
}
