#pragma once
// The take editor's "Voice (change preset)" tab: the voice chain with which the take's
// voice is rendered again from its dry recording. The chain's knobs (one table in the
// .cpp: a row there is a knob in the grid), the clean-up of the dry voice (three knobs,
// two switches), three extra-colour knobs with the harmony by the notes, a preset picker
// (studio, online and the user's presets), "As recorded" and "Use current settings". It
// holds copies of the take's chains that the editor hands it and reports every change
// through its callbacks; it reads and writes chains only through takevoice::. Buttons
// and switches are painted and found through their rectangles; the knobs' sliders are
// children. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include "presets/PresetPicker.h"
#include "presets/StudioPresetCatalog.h"

#include <functional>
#include <memory>
#include <vector>

class ModernLookAndFeel;
class TakesHost;
namespace vocalcleanup { struct Settings; }

class TakeVoicePanel : public juce::Component
{
public:
    struct Knob
    {
        juce::String id, label;
        int icon = 0;
        juce::String switchId;
        juce::Slider slider;
        juce::Rectangle<int> bounds;
        bool enabled = true;
        juce::String note;
    };

    // What the mouse is over.
    enum Hover : int { none = 0, presetButton, asRecordedButton, useCurrentButton, plosivesSwitch, clicksSwitch, harmonyButton };

    TakeVoicePanel (ModernLookAndFeel& lookAndFeel, TakesHost& host);
    ~TakeVoicePanel() override;

    std::function<void()> onBeforeEdit;
    std::function<void (const juce::var& chain)> onChainChanged;
    std::function<void (const juce::var& cleanup)> onCleanupChanged;

    // Set by the editor before syncKnobs: the take's own chain (void for none), the chain
    // it was recorded with, whether notes were fixed by hand and whether it has a dry voice.
    juce::var chain, recordedChain;
    bool hasNoteEdits = false, hasDry = true;

    // The knobs from the chains (no repaint of its own).
    void syncKnobs();
    void setCleanup (const juce::var& cleanup, const juce::String& measured);
    void setStatus (const juce::String& text, bool isError);
    // The narrowest width at which the rows fit.
    static int minimumWidth();
    // The height the rows are laid out in; a lower area scrolls the panel.
    static int naturalHeight();

    // The chain every change starts from and the knobs show: the take's own, else the
    // recorded one.
    const juce::var& workingChain() const;
    // The picker's rows and the item of the take's chain (0: none of them).
    std::vector<PresetPicker::Entry> pickerEntries() const;
    int currentItemId() const;
    // A picked item put into the take's chain (nothing for an unknown id).
    void applyItem (int itemId);
    // The preset button's text: "As recorded", "Current settings", the preset's name, and
    // " · edited" once a value was changed by hand.
    juce::String presetButtonText() const;
    // What a user preset's row says under its name: "Tune 50 % · Reverb 35 %", "Tune off".
    static juce::String userPresetSummary (const juce::NamedValueSet& values);
    void toggleCleanup (int which);
    void chooseHarmony (int itemId);
    juce::PopupMenu harmonyMenu() const;
    void openPicker();
    void openHarmonyMenu();
    void useCurrentSettings();
    void backToRecorded();
    int hoverAt (juce::Point<int> point) const;
    // The value a knob shows.
    juce::String valueText (const Knob& knob) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    ModernLookAndFeel& lookAndFeel;
    TakesHost& processor;
    juce::String statusText;
    bool statusIsError = false;
    std::vector<std::unique_ptr<Knob>> chainKnobs, cleanupKnobs, extraKnobs;
    juce::var cleanup;
    juce::String measuredText;
    std::unique_ptr<PresetPicker> picker;
    int hover = none;
    bool dragging = false;
    juce::Rectangle<int> header, titleArea, presetArea, asRecordedArea, useCurrentArea, explanationArea, statusArea,
        chainGrid, cleanupHeading, cleanupGrid, plosivesArea, clicksArea, measuredArea, extraHeading, extraGrid,
        harmonyRow, harmonyArea;

private:
    void paintKnob (juce::Graphics&, const Knob&, const juce::String& value) const;
    void chainKnobMoved (Knob&);
    void cleanupKnobMoved (Knob&);
    void extraKnobMoved (Knob&);
    void beforeEdit();
    void changeChain (const juce::var& newChain, bool resync);
    void changeCleanup (const vocalcleanup::Settings& settings);
    // The pairs and the source of an item; false for an item that is not there (any more).
    bool itemValues (int itemId, std::vector<std::pair<juce::String, float>>& values, juce::String& source) const;

    // The studio preset catalogue the processor holds (the same object).
    juce::SharedResourcePointer<StudioPresetCatalog> catalog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeVoicePanel)
};
