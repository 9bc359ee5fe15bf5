#pragma once
// The Auto Mic Setup wizard and the howl (feedback) test: a floating top-level window
// over the main window. The wizard measures room noise, normal and loud singing
// (MicCalibrator), applies the proposed input trim, gate and compressor live with a
// Before/After comparison, and keeps or drops them. In speaker mode the howl test raises
// an extra voice gain until the speakers ring and blocks up to four ring frequencies
// with fixed notches. All times come from uiclock::nowMs(), so tests step the clock and
// call timerCallback(). Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/HelpFooter.h"
#include "routing/MicCalibrator.h"
#include "routing/MicSetupHost.h"
#include "ui/PillButton.h"

#include <array>
#include <functional>
#include <memory>

class ModernLookAndFeel;

class CalibrationOverlay : public juce::Component, public juce::Timer
{
public:
    enum Stage : int
    {
        intro = 0, countdown = 1, measuring = 2, analysing = 3, results = 4, failed = 5,
        ringIntro = 6, ringRunning = 7, ringResult = 8
    };

    using Notch = vocaldsp::FeedbackSuppressor::Notch;
    using Notches = MicSetupHost::Notches;

    static constexpr double kCountdownSeconds[3] = { 3.0, 2.0, 2.0 };
    static constexpr double kPhaseSeconds[3] = { 5.0, 10.0, 6.0 };

    CalibrationOverlay (std::unique_ptr<MicSetupHost> host, ModernLookAndFeel& lookAndFeel);
    ~CalibrationOverlay() override;

    // The main window sets these after construction.
    juce::Component::SafePointer<juce::Component> mainWindow;   // the wizard is placed over it
    std::function<void()> onClosed;         // after the fade-out
    std::function<void()> onVoiceRange;     // after the voice-range card kept the settings

    void open();
    void openRingOut();
    void close (bool apply);
    void updateButtons();
    void setStage (Stage newStage);
    void beginCountdown (int phase);
    void startMeasurement();
    void startRingOut();
    void stopRingOut();
    void showWindow();

    // The window's height and width for a display area and the speaker-mode flag.
    static juce::Rectangle<int> windowBoundsFor (juce::Rectangle<int> display, juce::Rectangle<int> anchor,
                                                 bool speakerMode);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // Painting pieces, also used by the gallery.
    void paintResults (juce::Graphics& g, juce::Rectangle<int> area);
    void drawRing (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness, float fraction,
                   juce::Colour colour) const;
    static juce::String formatDb (float value, int decimals, bool plusSign = false);
    static juce::String formatHz (float hz);
    static juce::String minusSigns (juce::String text);

    // The verdict of a finished howl test.
    struct RingVerdict
    {
        float room = 0.0f;
        juce::String title, body;   // translated, %n% replaced
        int colour = 0;             // 0 green, 1 amber, 2 red
    };
    RingVerdict ringVerdict() const;
    juce::String roomTileText() const;                 // the ROOM tile's value
    juce::String settingsPanelText (int row) const;   // the value of row 0..2 of the results panel
    int settingsPanelHeight() const { return result.adviceText.isEmpty() ? 112 : 96; }
    juce::String remainingText() const;   // "At most %n% s more"
    int usedNotchCount() const;

    bool isSpeakerMode() const;
    MicSetupHost& getHost() noexcept { return *host; }

    //==========================================================================
    // State (read by the screens and by tests).
    std::unique_ptr<MicSetupHost> host;
    ModernLookAndFeel& lookAndFeel;
    MicCalibrator calibrator;
    HelpFooter helpFooter;

    Stage stage = intro;
    int capturePhase = 0;
    double stageStartMs = 0.0, openedAtMs = 0.0, closingAtMs = 0.0;
    bool closing = false;
    MicCalibrator::Result result;
    MicCalibrator::Settings previousSettings;
    bool settingsPending = false;
    bool showingAfter = true;
    bool savedMusicMute = false, musicMuteSaved = false;
    float displayLevelDb = -90.0f, displayPeakDb = -90.0f;
    double lastProgressMs = 0.0, lastCapturedSeconds = 0.0, lastVoiceMs = 0.0;

    juce::Rectangle<int> cardBounds, contentBounds, closeBoxBounds, voiceRangeLinkBounds, howlTestLinkBounds;
    bool closeHovered = false, voiceRangeLinkHovered = false, howlTestLinkHovered = false;

    // Howl test: state 0 not started, 1 running, 2 finished; end reasons 1 all four notches
    // used, 2 gain at its top with no ring, 3 three rings within a second, 4 time limit,
    // 5 stopped by the user or closed.
    int ringState = 0;
    int ringEndReason = 0;
    Notches ringNotches = MicSetupHost::emptyNotches();
    double ringElapsed = 0.0, ringStepTimer = 0.0, ringHoldOff = 0.0;
    double lastRingTime = -1.0e9;
    float ringGainDb = -12.0f;
    float firstRingGainDb = std::numeric_limits<float>::quiet_NaN();
    float maxRingGainDb = std::numeric_limits<float>::quiet_NaN();
    float lastRingHz = 0.0f;
    int ringCount = 0;
    juce::Array<double> recentRingTimes;
    Notches savedNotches = MicSetupHost::emptyNotches();
    bool savedNotchesValid = false;
    double lastTickMs = 0.0;
    float displayRingHz = 0.0f;

    PillButton primaryButton, secondaryButton, beforeButton, afterButton;

    int buttonLabelRuns = 0;   // how often updateButtons ran

private:
    void primaryClicked();
    void secondaryClicked();
    void showBefore (bool before);
    void saveAndMuteMusic();
    void restoreMusicMute();
    void endHowlMode();
    // Howl mode off (a running test ends with reason 5), the notches from before the
    // first test back, the raw tap off, the music mute as it was.
    void switchEverythingOff();
    void finishRing (int reason);
    void tickMeasuring (double now);
    void tickRing (double now);
    void keepResultNow();

    void paintStepIndicator (juce::Graphics& g);
    void paintStage (juce::Graphics& g, juce::Rectangle<int> area, double now);
    void paintIntro (juce::Graphics& g, juce::Rectangle<int> r);
    void paintCountdown (juce::Graphics& g, juce::Rectangle<int> r, double now);
    void paintMeasuring (juce::Graphics& g, juce::Rectangle<int> r, double now);
    void paintAnalysing (juce::Graphics& g, juce::Rectangle<int> r, double now);
    void paintFailed (juce::Graphics& g, juce::Rectangle<int> r);
    void paintRingIntro (juce::Graphics& g, juce::Rectangle<int> r);
    void paintRingRunning (juce::Graphics& g, juce::Rectangle<int> r, double now);
    void paintRingResult (juce::Graphics& g, juce::Rectangle<int> r);
    void paintChips (juce::Graphics& g, juce::Rectangle<int> row);
    // The ring with its value, unit and caption on the left of the measuring and howl
    // screens; returns the column beside it, lowered to sit near the middle.
    juce::Rectangle<int> paintGauge (juce::Graphics& g, juce::Rectangle<int> r, int reserve, int lift, float fill,
                                     float glow, float glowSpan, juce::Colour colour, const juce::String& value,
                                     const juce::String& unit, const juce::String& caption, float captionWidth);
    void paintStatusPill (juce::Graphics& g, juce::Rectangle<int>& column, juce::Colour colour, const juce::String& text,
                          double now);
    void paintLinkCard (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour accent, int icon,
                        const juce::String& title, const juce::String& description, bool badge, bool hovered,
                        int descriptionLines);

    juce::ComponentDragger dragger;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationOverlay)
};
