#pragma once
// The on-air strip of the take windows, and what the take windows use of the audio
// processor. The takes library does not see the processor: TakesHost is the narrow
// view it needs, and ProcessorTakesHost fills it from any processor type that has the
// members named below (the application's, at the call site that includes it).
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "pads/QuickActions.h"
#include "takes/SessionRecorder.h"
#include "takes/TakePlayer.h"

#include <atomic>
#include <memory>
#include <type_traits>

class ModernLookAndFeel;

class TakesHost
{
public:
    virtual ~TakesHost() = default;
    virtual TakePlayer& player() = 0;
    virtual SessionRecorder& recorder() = 0;
    virtual juce::AudioProcessorValueTreeState& parameters() = 0;
    // The live microphone and music switches: true while switched off.
    virtual std::atomic<bool>& micMuted() = 0;
    virtual std::atomic<bool>& musicMuted() = 0;
    // Switches the live microphone or music on or off the way the main window's switches
    // do (through the quick actions), so every switch of them follows.
    virtual void setOn (QuickActions::Toggle toggle, bool on) = 0;
    // The main window's music EQ profile, and whether its curve was changed since.
    virtual juce::String musicEqProfileId() = 0;
    virtual bool musicEqProfileEdited() = 0;
    // Another host for the same processor, for a window that outlives this one's owner.
    virtual std::unique_ptr<TakesHost> clone() const = 0;
};

template <typename Processor>
class ProcessorTakesHost final : public TakesHost
{
public:
    explicit ProcessorTakesHost (Processor& p) : owner (p) {}
    TakePlayer& player() override { return owner.takePlayer; }
    SessionRecorder& recorder() override { return owner.sessionRecorder; }
    juce::AudioProcessorValueTreeState& parameters() override { return owner.parameters; }
    std::atomic<bool>& micMuted() override { return owner.micMuted; }
    std::atomic<bool>& musicMuted() override { return owner.musicMuted; }
    void setOn (QuickActions::Toggle toggle, bool on) override
    {
        if (auto* actions = owner.getQuickActions())
            actions->setOn (toggle, on);
    }
    juce::String musicEqProfileId() override { return owner.getMusicEqProfileId(); }
    bool musicEqProfileEdited() override { return owner.musicEqProfileEdited(); }
    std::unique_ptr<TakesHost> clone() const override { return std::make_unique<ProcessorTakesHost> (owner); }

private:
    Processor& owner;
};

// A one-line strip that says where a take preview is heard: while a take plays, the
// audience of the livestream hears it too, so it offers "Mic" and "Music" pills that
// switch the live microphone and music exactly like the main window's switches (through
// the quick actions, on release). It watches the player, the two switches and the
// recorder 8 times a second and repaints when one of them changed. Message thread only.
class OnAirStrip : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    // Built with the application's processor (a host of any kind goes to the constructor
    // below instead).
    template <typename Processor>
        requires (! std::is_base_of_v<TakesHost, Processor>)
    OnAirStrip (Processor& processor, ModernLookAndFeel& lookAndFeel)
        : OnAirStrip (std::unique_ptr<TakesHost> (new ProcessorTakesHost<Processor> (processor)), lookAndFeel) {}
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
