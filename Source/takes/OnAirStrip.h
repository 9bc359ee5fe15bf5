#pragma once
// The on-air strip of the take windows. It reaches the processor through a TakesHost
// (takes/TakesHost.h), as the take windows do.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "pads/QuickActions.h"
#include "takes/SessionRecorder.h"
#include "takes/TakePlayer.h"
#include "takes/TakesHost.h"

#include <memory>

class ModernLookAndFeel;

// A one-line strip that says where a take preview is heard: while a take plays, the
// audience of the livestream hears it too, so it offers "Mic" and "Music" pills that
// switch the live microphone and music exactly like the main window's switches (through
// the quick actions, on release). It watches the player, the two switches and the
// recorder 8 times a second and repaints when one of them changed. Message thread only.
class OnAirStrip : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    // Owns its host.
    OnAirStrip (std::unique_ptr<TakesHost> ownHost, ModernLookAndFeel& lookAndFeel);
    // Uses a host that outlives the strip.
    OnAirStrip (TakesHost& host, ModernLookAndFeel& lookAndFeel);
    ~OnAirStrip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The pill under the mouse (0 none, 1 Mic, 2 Music): cursor, tooltip and repaint.
    void setHot (int h);
    void drawPill (juce::Graphics& g, juce::Rectangle<int> pill, const juce::String& label, int icon, bool on, bool hot);

    // The message the strip shows now.
    juce::String statusText() const;
    // The pills as last painted (empty while none is drawn).
    juce::Rectangle<int> micPill() const { return micRect; }
    juce::Rectangle<int> musicPill() const { return musicRect; }

    std::unique_ptr<TakesHost> owned;
    TakesHost& processor;
    ModernLookAndFeel& lookAndFeel;
    juce::Rectangle<int> micRect, musicRect;
    int hot = 0;
    bool shownPlaying = false, shownMicOn = true, shownMusicOn = true;
    bool shownRecording = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnAirStrip)
};
