#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>
#include <vector>

#include "dsp/VoiceRange.h"
#include "ui/HelpFooter.h"
#include "ui/TextField.h"

class PagesHost;
class ModernLookAndFeel;

// The Voice Tune page, 860 x 642 px: tune mode chips and the live note readout, the live
// pitch trace over a note grid, the voice range strip (measure, name and store a singer's
// range), the key and scale selectors, the tuning reference, a one-octave keyboard of
// allowed notes, five tune knobs and a help footer. It works only through the processor's
// parameters and readings; message thread only.
class TunePage : public juce::Component, private juce::Timer
{
public:
    struct Knob
    {
        juce::Slider slider;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
        const char* paramId = nullptr;
        const char* label = nullptr;   // English, translated when painted
        bool switchesToCustom = false;
    };

    enum class Hit : int
    {
        none = 0, modeChip, keyDown, keyUp, scaleDown, scaleUp, tuningDown, tuningUp,
        noteKey, voiceMain, voiceSecond, singerPicker
    };

    enum class VoiceState : int { idle = 0, listening = 1, result = 2, nameTaken = 3 };

    // One frame of the tune scope as MIDI notes with fraction; 0 for none.
    struct Sample
    {
        float inputNote = 0.0f;
        float outputNote = 0.0f;
        float targetNote = 0.0f;
    };

    TunePage (std::unique_ptr<PagesHost> host, ModernLookAndFeel& lookAndFeel);
    // Ends the processor's measure when this page still owns it.
    ~TunePage() override;

    // Starts listening for a voice range; the singer's id, empty for a new singer.
    void startVoiceMeasure (const juce::String& singerId);

    void stepKey (int delta);
    void stepScale (int delta);
    void stepTuning (int delta);

    // "C4" for 60, "A3" for 57, "C-1" for 0.
    static juce::String noteName (int midiNote);
    // The tuning box's texts for a reference offset in whole cents: "+5 ct", "-1 ct";
    // "A4 = 439.7 Hz".
    static juce::String tuningText (int cents);
    static juce::String referenceText (int cents);

    VoiceState getVoiceState() const noexcept { return voiceState; }
    const juce::String& getMeasureSingerId() const noexcept { return measureSingerId; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The strip's actions (the buttons and the name field's return key call these).
    void setVoiceState (VoiceState state);
    void saveVoice();
    void storeVoice (const juce::String& singerId);
    void useAnotherName();
    // Applies a choice of the singer menu: 1..n a stored singer, 1000 a new singer.
    void chooseSinger (int menuId);

    // The title and detail line of the strip, and the detail's colour, in the current state.
    struct StripTexts
    {
        juce::String title, detail;
        juce::Colour detailColour;
    };
    StripTexts stripTexts() const;
    void voiceButtonTexts (juce::String& main, juce::String& second) const;

    // The page's parts, kept public for the gallery and the tests to look at.
    std::unique_ptr<PagesHost> host;
    ModernLookAndFeel& lookAndFeel;
    HelpFooter footer;
    std::array<Knob, 5> knobs;

    std::array<juce::Rectangle<int>, 5> modeChips;
    juce::Rectangle<int> liveBox, pitchView;
    juce::Rectangle<int> keyRow, scaleRow, keyDownBox, keyUpBox, scaleDownBox, scaleUpBox, keyboardArea,
        tuningBox, tuningDownBox, tuningUpBox;
    std::array<juce::Rectangle<int>, 12> keyBoxes;
    std::array<juce::Rectangle<int>, 5> knobCells;
    juce::Rectangle<int> voiceStrip, voiceMainBox, voiceSecondBox, singerPickerBox;

    Hit hoverHit = Hit::none;
    int hoverIndex = -1;

    std::vector<Sample> history;
    float viewCentre = 57.0f;
    Sample latest;

    VoiceState voiceState = VoiceState::idle;
    int measureToken = 0;
    bool measureDone = false, measureNarrow = false;
    float heardSeconds = 0.0f;
    vocaldsp::voicerange::Range heard;
    vocaldsp::voicerange::Voice candidate, result;
    juce::String measureSingerId, conflictSingerId, savedName;
    double savedAtMs = 0.0;

    TextField nameEditor;

private:
    void hitTest (juce::Point<int> position);
    void layoutVoiceStrip();
    void releaseMeasure();
    void evaluateMeasure();
    void showResult();   // ends the measure and asks for the singer's name
    void prepareSingerName();
    void showNameField (bool editable);
    void hideNameField();
    void showSingerPicker();

    float rawValue (const char* id, float fallback = 0.0f) const;
    int intValue (const char* id, int fallback = 0) const;
    void writeParameter (const char* id, float value);

    void paintModeChips (juce::Graphics&);
    void paintLiveNote (juce::Graphics&);
    void paintPitchView (juce::Graphics&);
    void paintVoiceStrip (juce::Graphics&);
    void paintSelectors (juce::Graphics&);
    void paintKeyboard (juce::Graphics&);
    void paintKnobTexts (juce::Graphics&);
    void drawStripButton (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, bool accent, bool hovered);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunePage)
};
