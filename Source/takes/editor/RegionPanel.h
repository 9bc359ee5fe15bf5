#pragma once
// The small call-out in which the singer sets the gains of one stretch of a take: the voice
// and the music in dB, the voice's reverb and echo sends in percent, and "Clear region".
// It edits its own copy of the region and hands the whole region to its owner after every
// change of a slider; opening, moving or closing it changes nothing. Without a dry voice a
// note says why Reverb and Echo are off, and every change then sends 0 for both. Message
// thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include "takes/TakeEdit.h"

#include <array>
#include <functional>
#include <memory>

class ModernLookAndFeel;

class RegionPanel : public juce::Component
{
public:
    struct Row
    {
        juce::String label;
        int icon = 0;
        bool isDb = true;
        bool enabled = true;
        juce::Slider slider;
        juce::Rectangle<int> bounds;
    };

    static constexpr int width = 420, height = 272, heightWithNote = 310;

    RegionPanel (ModernLookAndFeel& lookAndFeel, const TakeEdit::Region& region, const juce::String& note);
    ~RegionPanel() override;

    std::function<void()> onBeforeEdit;
    std::function<void (const TakeEdit::Region&)> onChange;
    std::function<void()> onClear;

    // Takes the four sliders into the region and hands it on: one undo step unless a drag
    // already took it at its start.
    void commit();
    // A row's value text: "−6.0 dB", "+3.5 dB", "0.0 dB"; "Off" below 0.5 %, else "35 %".
    static juce::String valueText (bool isDb, double value);

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    ModernLookAndFeel& lookAndFeel;
    TakeEdit::Region region;
    juce::String note;
    std::array<std::unique_ptr<Row>, 4> rows;
    bool dragging = false;
    bool hover = false;
    juce::Rectangle<int> titleArea, noteArea, edgeNoteArea, clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionPanel)
};
