#pragma once
// The assistant's only writer of sound settings and appearance. Accepted changes glide
// into the parameters over 300 ms (a 30 ms timer, inside host change gestures; choices,
// switches and whole numbers jump at the end), each application is one undo entry (the
// newest 20 kept), the newest entry with parameter changes can be heard as before
// against after for up to 60 s, and theme, text size and language changes go through
// the window's UiHost. Message thread only.
#include "assistant/ToolChecks.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <deque>
#include <functional>

namespace assistant
{
// The window's appearance, as the assistant reads and sets it.
class UiHost
{
public:
    virtual ~UiHost() = default;
    virtual juce::String getTheme() const = 0;
    virtual void setTheme (const juce::String& themeKey) = 0;
    virtual juce::String getTextSize() const = 0;        // "normal", "large", "extraLarge"
    virtual void setTextSize (const juce::String& size) = 0;
    virtual juce::String getLanguage() const = 0;        // "vi", "en"
    virtual void setLanguage (const juce::String& language) = 0;
};

class PatchApplier : private juce::Timer
{
public:
    struct ParamDelta
    {
        juce::String id;
        double before = 0.0, after = 0.0;   // plain values
    };

    struct Entry
    {
        int id = 0;
        std::vector<ParamDelta> deltas;
        juce::String themeBefore, themeAfter;         // an empty after-text: not changed
        juce::String textSizeBefore, textSizeAfter;
        juce::String languageBefore, languageAfter;
        bool undone = false;
    };

    static constexpr double glideMs = 300.0;
    static constexpr int tickMs = 30;
    static constexpr double auditionMs = 60000.0;
    static constexpr size_t maxEntries = 20;

    PatchApplier (juce::AudioProcessorValueTreeState& tree, UiHost* uiHost);
    ~PatchApplier() override;

    // The time source of every glide and audition, in milliseconds.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // False: no timer of its own; the owner calls tick().
    bool useTimer = true;

    // Glides to the changes' targets; the new entry's id, 0 when nothing changes.
    int apply (const std::vector<Change>& changes);
    // Records what the action does at once to the listed parameters as one entry.
    int applyRecorded (const juce::StringArray& ids, const std::function<void()>& action);
    // An accepted set_ui check through the UiHost.
    int applyUi (const CallCheck& check);
    // Glides the entry's parameters back and restores its appearance; false for an
    // unknown or already undone entry.
    bool undo (int entryId);
    // On: the entry's before-values are heard; off: back to its after-values.
    bool setAuditionBefore (int entryId, bool on);
    int auditionId() const { return audition; }
    bool canAudition (int entryId) const;
    // Every glide at its target at once; an audition ends.
    void finishGlides();
    void tick (double nowMs);

    const std::deque<Entry>& getHistory() const { return history; }
    bool isGliding() const { return ! ramps.empty(); }

private:
    struct Ramp
    {
        juce::String id;
        double from = 0.0, to = 0.0;
        bool discrete = false;
        double start = 0.0;
        bool gestureOpen = false;
    };

    void timerCallback() override;
    void glideTo (const std::vector<ParamDelta>& deltas, bool toAfter);
    void endAudition();
    void append (Entry entry);
    const Entry* find (int entryId) const;
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    double plainValue (const juce::String& id) const;

    juce::AudioProcessorValueTreeState& tree;
    UiHost* const ui;
    std::deque<Entry> history;
    std::vector<Ramp> ramps;
    int nextId = 1;
    int audition = 0;
    double auditionStart = 0.0;

    JUCE_DECLARE_NON_COPYABLE (PatchApplier)
};
}
