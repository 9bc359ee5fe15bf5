#pragma once
// The band page of one EQ (voice or music) in the EQ window: for the music EQ a header
// with its master switch, the speaker-profile chip and "Compare before / after"; the
// detailed graph; one row per band; the selected band's type buttons, switch, reset,
// description and knobs; and a help footer. It works only through the parameters.
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <memory>
#include "pages/EqGraph.h"

class PagesHost;
class ModernLookAndFeel;
class HelpFooter;
class PresetPicker;
class ToolsChip;

class EqPage : public juce::Component, private juce::Timer
{
public:
    enum class Hover : int { none, bandRow, bandRowSwitch, typeButton, bandSwitch, resetBand, musicSwitch, compare, profileChip };

    EqPage (PagesHost& host, ModernLookAndFeel& lookAndFeel, EqGraph::Target target);
    ~EqPage() override;

    std::function<void()> onEdited;           // the user changed the EQ by hand
    std::function<void()> onOpenMusicTools;   // the tools chip was clicked

    void selectBand (int band);
    juce::String profileText() const;
    void showProfilePicker();
    void layoutRows();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // "850 Hz", "1.20 kHz", "12.5 kHz"; "+3.0 dB", "0.0 dB", "-2.5 dB".
    static juce::String freqText (float hz);
    static juce::String gainText (float db);

    // State and geometry, for the window, tests and the gallery.
    int getSelectedBand() const noexcept { return selectedBand; }
    int numBands() const noexcept { return target == EqGraph::Target::music ? 8 : 6; }
    EqGraph& getGraph() noexcept { return graph; }
    ToolsChip* getToolsChip() const noexcept { return toolsChip.get(); }
    PresetPicker* getProfilePicker() const noexcept { return profilePicker.get(); }
    juce::Slider& getKnob (int index) { return index == 0 ? freqSlider : index == 1 ? gainSlider : qSlider; }
    juce::Rectangle<int> getRowBounds (int band) const { return rowBounds[(size_t) juce::jlimit (0, 7, band)]; }
    juce::Rectangle<int> getRowSwitchBounds (int band) const { return rowSwitchBounds[(size_t) juce::jlimit (0, 7, band)]; }
    juce::Rectangle<int> getTypeBounds (int type) const { return typeBounds[(size_t) juce::jlimit (0, 4, type)]; }
    juce::Rectangle<int> getBandSwitchBounds() const noexcept { return bandSwitchBounds; }
    juce::Rectangle<int> getResetBounds() const noexcept { return resetBounds; }
    juce::Rectangle<int> getMusicSwitchBounds() const noexcept { return musicSwitchBounds; }
    juce::Rectangle<int> getCompareBounds() const noexcept { return compareBounds; }
    juce::Rectangle<int> getProfileChipBounds() const noexcept { return profileChipBounds; }
    juce::Rectangle<int> getNoticeBounds() const noexcept { return musicDirectNoticeBounds; }
    bool isComparing() const noexcept { return comparing; }
    // Picker callbacks, as the picker calls them.
    void profileChosen (int entryId);
    void profileStarToggled (const juce::String& favouriteId);

private:
    struct BandValues { bool on; int type; float freq, gain, q; };
    BandValues readBand (int band) const;
    vocaldsp::ParametricEq::Band defaultBand (int band) const;
    juce::String paramId (int band, const char* field) const;
    void writeParam (const juce::String& id, float value);
    float rawValue (const char* id) const;
    bool isEnabled() const;
    void hitTest (juce::Point<int> position);
    void edited();

    PagesHost& host;
    ModernLookAndFeel& lookAndFeel;
    const EqGraph::Target target;
    std::unique_ptr<HelpFooter> footer;
    EqGraph graph;
    int selectedBand = 0;
    juce::Slider freqSlider, gainSlider, qSlider;
    std::unique_ptr<juce::SliderParameterAttachment> freqAttachment, gainAttachment, qAttachment;
    juce::Rectangle<int> graphArea;
    std::array<juce::Rectangle<int>, 8> rowBounds, rowSwitchBounds;
    std::array<juce::Rectangle<int>, 5> typeBounds;
    juce::Rectangle<int> bandSwitchBounds, resetBounds;
    std::array<juce::Rectangle<int>, 3> knobCells;
    juce::Rectangle<int> textArea;
    juce::Rectangle<int> musicSwitchBounds, compareBounds, profileChipBounds, musicDirectNoticeBounds;
    juce::String shownProfileText;
    std::unique_ptr<ToolsChip> toolsChip;
    std::unique_ptr<PresetPicker> profilePicker;
    bool musicDirect = false;
    Hover hoverKind = Hover::none;
    int hoverIndex = -1;
    bool comparing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPage)
};
