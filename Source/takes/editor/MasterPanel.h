#pragma once
// The take editor's "Song colour & music" tab: the song colour of the whole mix (one of
// five looks or Off, and an amount) above, and how the take's backing is rendered again
// below (a music EQ curve, the reduction of the recorded vocals, a song leveller target,
// or the main window's live music settings copied in). It edits the edit's "master" and
// "music" values and hands each new value to its owner; it renders and measures nothing
// itself. Chips, buttons and the EQ box are painted and found through their rectangles;
// only the two sliders are children. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ModernLookAndFeel;
class TakesHost;

class MasterPanel : public juce::Component
{
public:
    // The song leveller's targets in LUFS; 0 is off.
    static constexpr float kLevels[4] = { 0.0f, -20.0f, -18.0f, -16.0f };
    // What the mouse is over: 0 nothing, 1 the EQ box, 2 "Use current music settings",
    // 100 + i look chip i, 200 + i leveller chip i.
    enum Hover : int { hoverNone = 0, hoverEqBox = 1, hoverUseCurrent = 2, hoverLook = 100, hoverLevel = 200 };

    MasterPanel (ModernLookAndFeel& lookAndFeel, TakesHost& host);
    ~MasterPanel() override;

    std::function<void()> onBeforeEdit;
    std::function<void (const juce::var& master)> onMaster;
    std::function<void (const juce::var& music)> onMusic;

    // The edit's song colour and music values and whether the take has separate stems.
    void setState (const juce::var& master, const juce::var& music, bool stems);
    void setMasterStatus (const juce::String& text, bool isError);
    void setMusicStatus (const juce::String& text, bool isError);
    // Applies the curve of a music EQ profile; an empty or unknown id switches the EQ off.
    void pickEq (const juce::String& profileId);

    // The look chips' and leveller chips' texts, "Off", "Warm", ... and "Off", "−20 LUFS", ...
    static juce::String lookName (int look);
    static juce::String levelName (int level);
    // The EQ box's menu, and what a choice of it does.
    juce::PopupMenu eqMenu() const;
    void chooseEq (int itemId);
    // The values the main window's music chain has now, as a music value.
    juce::var currentMusicSettings() const;
    // What the EQ box reads.
    juce::String eqBoxText() const;
    int hoverAt (juce::Point<int> point) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ModernLookAndFeel& lookAndFeel;
    TakesHost& processor;
    juce::var master, music;
    bool hasStems = true;
    bool dragging = false;
    juce::Slider amountSlider, vocalSlider;
    juce::String masterStatus, musicStatus;
    bool masterStatusIsError = false, musicStatusIsError = false;
    juce::Rectangle<int> titleRow, descriptionRow, chipsRow, lookDescriptionRow, amountRow, masterStatusRow,
        backingTitleRow, backingDescriptionRow, eqRow, vocalRow, levelRow, musicStatusRow;
    juce::Rectangle<int> eqBox, useCurrentButton;
    std::vector<juce::Rectangle<int>> lookChips, levelChips;
    int hover = hoverNone;

private:
    void clickLook (int look);
    void clickLevel (int level);
    void amountMoved();
    void vocalMoved();
    void showEqMenu();
    void sendMaster (const juce::var& value);
    void sendMusic (const juce::var& value);
    void beforeEdit();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};
