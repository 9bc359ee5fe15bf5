#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "pads/QuickActions.h"
#include "ui/StudioModal.h"
#include <array>
#include <functional>
#include <memory>

class PadsHost;
class ModernLookAndFeel;

// The quick controls strip of the main window: six toggle tiles (Music, Mic, Tune,
// Reverb, Echo, Harmony) with their levels, hot keys, status dots and small meters,
// and the Sing/Talk switch above them. A click switches, the wheel nudges a level,
// a right-click or a tile's options button opens the toggle's options. The strip is
// a thin view over QuickActions; it keeps only its layout, hover state and meter
// ballistics. It paints no background: the main window draws around and behind it.
// Message thread only.
class QuickControlsPanel : public juce::Component,
                           public juce::Timer,
                           public juce::ChangeListener
{
public:
    using Toggle = QuickActions::Toggle;

    struct Target
    {
        enum Kind { None, Tile, TileOptions, Switch };
        Kind kind = None;
        int index = -1;
        bool operator== (const Target& o) const noexcept { return kind == o.kind && index == o.index; }
        bool operator!= (const Target& o) const noexcept { return ! operator== (o); }
    };

    QuickControlsPanel (std::unique_ptr<PadsHost> host, ModernLookAndFeel& lookAndFeel, StudioModal& dialog);
    ~QuickControlsPanel() override;

    std::function<void()> onStateChanged;
    std::function<void (QuickActions::Toggle)> onDeviceMenu;
    std::function<void (bool music)> onOpenEq;
    std::function<void (const juce::MouseEvent&)> onBackgroundMouseDown;
    std::function<void (const juce::MouseEvent&)> onBackgroundMouseDrag;

    // Areas of the main window's own controls inside the strip (strip coordinates):
    // the strip takes no mouse events there.
    juce::Array<juce::Rectangle<int>> passThroughAreas;

    void setKnobDrawerOpen (bool open);
    bool isKnobDrawerOpen() const noexcept { return knobDrawerOpen; }

    Target hitTest (juce::Point<int> point) const;
    bool hitTest (int x, int y) override;
    void updateMeterBallistics();

    // Options (dropdowns) and the shortcut dialog.
    void openToggleOptions (Toggle toggle);
    void openTalkOptions();
    void captureShortcut (const juce::String& subtitle, std::function<bool (const juce::KeyPress&)> onKey);
    // The dropdowns as data and what a chosen id does (0: dismissed).
    StudioModal::Choices toggleChoices (Toggle toggle) const;
    void applyToggleChoice (Toggle toggle, int id);
    StudioModal::Choices talkChoices() const;
    void applyTalkChoice (int id);

    // What a tile shows under its name, e.g. "80 → 15%", "Off".
    juce::String valueText (Toggle toggle) const;
    // The same from the tile's state: on, held by talk mode (with the level it gives
    // back), the level shown, and the music capture's source hint (1 no source, 2 no
    // music arrives).
    static juce::String valueTextFor (Toggle toggle, bool on, bool held, float restore, float value, int sourceHint);
    // A tile's bounds in strip coordinates.
    juce::Rectangle<int> tileBounds (Toggle toggle) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Layout, read by the main window: the tile row's x and one tile's width.
    juce::Rectangle<int> stripArea, switchArea;
    int toggleRowX = 0;
    int tileWidth = 120;
    int tileHeight = 46;

    Target hover;
    int repaintDigest = 0;
    std::array<float, 6> level {}, peak {}, peakFall {};
    std::array<int, 6> peakHold {};
    std::array<float, 2> lastVolumes { -1.0f, -1.0f };
    int timerRepaints = 0;   // repaints the timer asked for (a quiet strip asks none)

private:
    float param (const char* id) const;
    void setParam (const char* id, float value);
    int computeDigest() const;
    bool isDimmed (Toggle toggle) const;
    void paintTile (juce::Graphics&, Toggle toggle);
    void paintSwitch (juce::Graphics&);

    std::unique_ptr<PadsHost> host;
    QuickActions& actions;
    ModernLookAndFeel& lookAndFeel;
    StudioModal& dialog;
    bool pressedOnBackground = false;
    bool knobDrawerOpen = true;

    JUCE_DECLARE_NON_COPYABLE (QuickControlsPanel)
};
