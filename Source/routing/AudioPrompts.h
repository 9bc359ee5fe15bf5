#pragma once
// One-click sound set-up actions of the main window: the voice/music balance fix and
// the three questions asked before turning on singing through speakers, removing every
// blocked feedback frequency and turning the virtual camera off.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/ConfirmDialog.h"
#include "ui/StudioModal.h"

#include <functional>
#include <memory>

class MicSetupHost;
class ModernLookAndFeel;

namespace audioprompts
{
// The chip's text for a voice-over-music balance in dB (target 6 dB).
juce::String balanceChipText (float balanceDb);

// New music and microphone levels (percent) that bring the balance to 6 dB: the
// correction is limited to 6 dB each way and goes to the level that has room first
// (music up to 100, microphone up to 150). A lowered microphone stops at 10, or at its
// present level when that is below 10, so a correction never moves a level the wrong
// way. With either level at 0 nothing changes.
struct Levels
{
    float music = 0.0f;
    float mic = 0.0f;
};
Levels balanceFix (float balanceDb, float music, float mic);

// Sets MUSIC_VOLUME and MIC_VOLUME for the balance fix (each only when its whole-number
// value changes) and returns the lines for the toast ("Music 80% → 100%"); restarts the
// balance measurement.
juce::StringArray applyBalanceFix (MicSetupHost& host);

enum class Prompt { speakerMode, clearNotches, cameraOff };

struct PromptFrame
{
    juce::String title;
    StudioModal::Icon icon = StudioModal::speakerIcon;
    int width = 500;
};

ConfirmDialog::Spec specFor (Prompt prompt);   // translated texts
PromptFrame frameFor (Prompt prompt);          // translated title

// Opens the prompt in the app dialog with its backdrop. Both callbacks close the dialog
// first; they are not run once `guard` is gone.
void show (Prompt prompt, StudioModal& dialog, ModernLookAndFeel& lookAndFeel,
           juce::Component::SafePointer<juce::Component> guard, std::function<void()> onConfirm);

// The confirm effect of "Remove blocked frequencies": four empty fixed notches, and the
// suppressor's adaptive notches released at the next block.
void clearFeedbackNotches (MicSetupHost& host);

// Asks before removing every blocked feedback frequency and removes them on confirm;
// the prompt keeps the host until it is answered.
void askClearFeedbackNotches (StudioModal& dialog, ModernLookAndFeel& lookAndFeel,
                              juce::Component::SafePointer<juce::Component> guard, std::shared_ptr<MicSetupHost> host);
}
