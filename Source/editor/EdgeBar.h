#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/EdgeBarSettings.h"
#include "presets/PresetPicker.h"
#include "ui/Theme.h"
#include <functional>
#include <memory>
#include <vector>

class CalvaneAudioProcessor;
class ModernLookAndFeel;

// The compact edge bar: in compact mode the main window hides and this small floating
// strip of quick buttons stands at a screen edge, above every other application, and
// never keeps the keyboard. Beside it a flyout shows the level, a slider, the pads or
// the preset list of one button, a hint and one level of Undo; while the bar is
// dragged a guide shows where it will dock. The main window creates the bar on the
// first entry into compact mode and fills its callbacks; everything that needs the main
// window goes back through them. Message thread only; times come from uiclock::nowMs().
//
// The members are defined by topic:
//   EdgeBar.cpp         window, layout, placement, docking, timer, mouse, drop guide
//   EdgeBarActions.cpp  clicks, wheel levels, level sessions and undo
//   EdgeBarFlyout.cpp   the flyout
//   EdgeBarPaint.cpp    painting the bar and the drop guide
class EdgeBar : public juce::Component,
                public juce::Timer
{
public:
    EdgeBar (CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel);
    ~EdgeBar() override;

    //==============================================================================
    // Filled by the main window; each is checked before it is called.
    std::function<void()> onShowMainWindow;
    std::function<void()> onToggleRecording;
    std::function<void()> onOpenTakes;
    std::function<void()> onCustomise;
    std::function<void()> onQuit;
    std::function<void()> onAskSpeakerMode;
    std::function<void (bool)> onSetSpeakerMode;
    std::function<bool()> isSpeakerMode;
    std::function<std::vector<PresetPicker::Entry>()> presetEntries;
    std::function<int()> currentPresetId;
    std::function<void (int)> onApplyPreset;
    std::function<void()> onPresetApplied;
    std::function<void()> onToggleKaraoke;
    std::function<bool()> isKaraokeOpen;
    std::function<void()> onToggleScore;
    std::function<bool()> isScoreOn;

    //==============================================================================
    // The stored choices (properties of the processor's state tree).
    static edgebar::Placement placementOf (CalvaneAudioProcessor&);
    static void setPlacement (CalvaneAudioProcessor&, const edgebar::Placement&);
    static int sizeOf (CalvaneAudioProcessor&);
    static void setSizeChoice (CalvaneAudioProcessor&, int);
    static bool labelsOf (CalvaneAudioProcessor&);
    static void setLabels (CalvaneAudioProcessor&, bool);
    static float opacityOf (CalvaneAudioProcessor&);
    static void setOpacity (CalvaneAudioProcessor&, float);
    static std::vector<edgebar::Button> buttonsOf (CalvaneAudioProcessor&);
    static void setButtons (CalvaneAudioProcessor&, const std::vector<edgebar::Button>&);
    static edgebar::WheelMode wheelModeOf (CalvaneAudioProcessor&);
    static void setWheelMode (CalvaneAudioProcessor&, edgebar::WheelMode);

    // The translated short label; empty outside 0..13.
    static juce::String buttonName (edgebar::Button);
    // The translated full name that titles the flyout and the undo texts.
    juce::String fullNameOf (edgebar::Button) const;
    // The settings page calls it after every change: lays the bar out and places it again.
    void settingsChanged();

    //==============================================================================
    // Actions, levels and undo.
    struct PresetSnapshot
    {
        juce::NamedValueSet values;
        float studioPreset = 0.0f;
        juce::String userPreset, onlinePreset, onlinePresetName;
        juce::NamedValueSet reference;
    };

    struct Change
    {
        enum class Kind : int { None = 0, Level = 1, Toggle = 2, PresetChoice = 3, SpeakerMode = 4, TalkMode = 5 };
        Kind kind = Kind::None;
        edgebar::Button button = edgebar::Button::Music;
        float fromLevel = 0.0f, toLevel = 0.0f;
        bool wasOn = true, nowOn = true;
        PresetSnapshot before;
        juce::String presetName;
    };

    void click (edgebar::Button);
    bool isOn (edgebar::Button) const;
    void wheel (edgebar::Button, float delta, bool fine, bool command, bool inertial, double nowMs);
    void beginLevelSession (edgebar::Button);
    void noteLevelChange (edgebar::Button);
    void finishLevelSession();
    void offerUndo (const Change&);
    juce::String undoTextFor (int button) const;
    juce::String changeText (const Change&) const;
    void undo();
    void pickPreset (int presetId);

    // The level parameter of a button (null for buttons without one), its plain value
    // (0 when missing) and the end of its range (100 when missing).
    static const char* levelParamOf (int button);
    float levelOf (int button) const;
    float levelEndOf (int button) const;

    //==============================================================================
    // The flyout beside the bar.
    class Flyout;
    void showFlyout (int id);
    void hideFlyout();
    void refreshFlyout();
    // Whether the flyout of the present placement opens above the bar.
    bool flyoutAbove() const;

    //==============================================================================
    // Window, layout and docking.
    struct Item
    {
        enum class Kind : int { grip = 0, logo = 1, separator = 2, button = 3 };
        Kind kind = Kind::grip;
        edgebar::Button button = edgebar::Button::Music;
        juce::Rectangle<int> bounds;   // unscaled bar coordinates
    };

    class DropGuide : public juce::Component
    {
    public:
        explicit DropGuide (EdgeBar& bar) : bar (bar) {}
        void paint (juce::Graphics&) override;
        EdgeBar& bar;
        float cornerRadius = 12.0f;
    };

    static constexpr int gripId = 100, logoId = 101, separatorId = -2;

    void showBar();
    void relayout();
    juce::Rectangle<int> screenArea() const;
    juce::Rectangle<int> itemScreenBounds (int id) const;
    juce::Rectangle<int> besideBar (juce::Rectangle<int> panel, int id) const;
    static void giveFrontBack();
    void updateOpacity();
    void drop (juce::Point<int> screenPoint);
    void showGuide (juce::Point<int> screenPoint);
    void menu (juce::Point<int> screenPoint);
    // The hit id of a point in the bar's own coordinates.
    int hitTestId (juce::Point<int>) const;
    // The bar stands up (true) or lies down, by the drag override, else the placement.
    bool isVertical() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The context menu's items (1 open the full window, 2 customise, 3 quit) and what a
    // choice does (0: dismissed).
    juce::PopupMenu contextMenu() const;
    void menuChosen (int id);

    // The accent colour and the icon of a hit id (Mic's icon follows its mute flag).
    static juce::Colour accentOf (const StudioThemePalette&, int id);
    static int iconOf (int id, bool micMuted);

    // Where the pointer is, whether a mouse button is held and which displays exist; the
    // desktop's unless a test replaces them.
    std::function<juce::Point<int>()> pointerPosition;
    std::function<bool()> anyMouseButtonDown;
    std::function<std::vector<edgebar::Screen>()> displayList;
    std::vector<edgebar::Screen> screens() const;

    //==============================================================================
    // State (read by the main window, the flyout, the painting and tests).
    CalvaneAudioProcessor& processor;
    ModernLookAndFeel& lookAndFeel;
    juce::Image logo;

    edgebar::Placement placement;
    std::vector<edgebar::Button> buttons;
    bool labels = false;
    std::vector<Item> items;
    float scale = 1.0f;
    juce::Point<int> baseSize;

    int hoveredId = -1, pressedId = -1;
    bool hovering = false, dragging = false;
    juce::Point<int> grabOffset;
    int orientationOverride = -1;   // -1 none, 0 horizontal, 1 vertical
    float currentOpacity = 1.0f;
    int hoverTimedId = -1;
    double hoverSinceMs = 0.0;

    Change session, lastChange;
    double lastLevelChangeMs = 0.0;
    bool hiding = false;
    double lastWheelMs = -1.0e9;
    bool wheelBlocked = false;
    double lastMicWheelMs = -1.0e9;
    bool micStopArmed = false;
    std::vector<PresetPicker::Entry> presetList;
    int presetIndex = -1;

    std::unique_ptr<Flyout> flyout;
    int flyoutId = -1;
    double flyoutCloseAtMs = -1.0;
    std::unique_ptr<DropGuide> dropGuide;

    bool wasRecording = false;
    double attentionUntilMs = 0.0, takeSavedUntilMs = 0.0;
    juce::String lastSignature;

private:
    juce::Point<int> pressPoint;
    juce::String signature (double now) const;
    void createGuide();
    juce::Point<int> mousePosition() const;
    bool mouseButtonDown() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EdgeBar)
    JUCE_DECLARE_NON_COPYABLE (EdgeBar)
};

//==============================================================================
class EdgeBar::Flyout : public juce::Component
{
public:
    explicit Flyout (EdgeBar& owner);
    ~Flyout() override;

    struct Row
    {
        int entryIndex = -1;   // index into the bar's presetList; -1 for a group header
        juce::Rectangle<int> bounds;
        juce::String text;
    };

    void layout();
    juce::String hint() const;
    int pillWidth() const;
    void slide (int x);
    // Scrolls the preset list so the highlighted entry shows.
    void keepHighlightVisible();
    // The title the flyout shows for its item.
    juce::String title() const;
    // The current preset's name, or "Custom sound".
    juce::String presetName() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    EdgeBar& owner;
    int itemId = -1;
    juce::String undoLine;
    juce::Rectangle<int> titleArea, pillArea, valueArea, sliderArea, presetNameArea, listArea, hintArea,
        undoTextArea, undoButtonArea;
    int separatorY = -1;
    std::vector<juce::Rectangle<int>> padCells;
    std::vector<Row> rows;
    int scroll = 0, contentHeight = 0;
    bool pillHovered = false, undoHovered = false, sliderDragging = false;
    int hoveredPad = -1, hoveredRow = -1;
    // Whether a mouse button is held on the flyout (the bar's level session then waits).
    bool buttonHeld = false;

private:
    int entryRowAt (juce::Point<int>) const;
};
