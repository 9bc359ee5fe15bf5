/*
 * Works out a correction that brings the voice to 6 dB over the music, applies it to the two
 * volume parameters, and opens the confirmation prompts. balanceFix is pure arithmetic;
 * applyBalanceFix feeds it from the host, writes the result back and reports what changed. For a
 * prompt, show combines the frame from frameFor with the content from specFor and wires both
 * buttons so that they do nothing once the guard component is gone.
 */
#include "routing/AudioPrompts.h"
#include "dsp/ParameterTable.h"
#include "routing/MicSetupHost.h"
#include "ui/ModernLookAndFeel.h"

#include <cmath>

namespace audioprompts
{
// The number is the change the voice needs, not the measured balance: 9 dB gives -3 and "too
// loud", 2 dB gives +4 and "too quiet". The plus sign is added by hand because String prints none.
juce::String balanceChipText (float balanceDb)
{
    const int n = juce::roundToInt (6.0f - balanceDb);
    if (n <= 0)
        return TRANS ("Voice too loud: needs %db% dB").replace ("%db%", juce::String (n));
    return TRANS ("Voice too quiet: needs %db% dB").replace ("%db%", "+" + juce::String (n));
}

namespace
{
float roundHalfAway (float x) { return x < 0.0f ? -std::floor (-x + 0.5f) : std::floor (x + 0.5f); }
}

Levels balanceFix (float balanceDb, float m, float v)
{
    Levels out { m, v };
    // Both levels go into a logarithm or a ratio below, so zero or less returns unchanged. Written
    // as a negation, the test also catches NaN.
    if (! (m > 0.0f && v > 0.0f))
        return out;

    // c is the wanted change of voice relative to music, in dB; a balance of 10 gives -4.
    const float c = juce::jlimit (-6.0f, 6.0f, 6.0f - balanceDb);
    if (c < 0.0f)
    {
        // Voice too loud: the music rises first, up to 100, and the mic drops by what is left.
        // With music 80, mic 100 and c = -4, the headroom is 1.94 dB, so music reaches 100 and the
        // mic falls 2.06 dB to 79.
        const float headroom = std::max (0.0f, 20.0f * std::log10 (100.0f / m));
        const float u = std::min (headroom, -c);
        out.music = m * std::pow (10.0f, u / 20.0f);
        out.mic = std::max (v * std::pow (10.0f, (u + c) / 20.0f), std::min (10.0f, v));
    }
    else
    {
        // The mirror case: the mic rises first, up to 150. With mic 120, music 80 and c = 4, the
        // mic takes 1.94 dB to reach 150 and the music falls 2.06 dB to 63.
        const float headroom = std::max (0.0f, 20.0f * std::log10 (150.0f / v));
        const float u = std::min (headroom, c);
        out.mic = v * std::pow (10.0f, u / 20.0f);
        out.music = m * std::pow (10.0f, -(c - u) / 20.0f);
    }
    // The lower limit of 1 keeps rounding from producing 0, a level at which the check at the top
    // would refuse every later correction.
    out.music = juce::jlimit (1.0f, 100.0f, roundHalfAway (out.music));
    out.mic = juce::jlimit (1.0f, 150.0f, roundHalfAway (out.mic));
    return out;
}

juce::StringArray applyBalanceFix (MicSetupHost& host)
{
    auto& tree = host.parameters();
    // A missing parameter reads as 0, and balanceFix then leaves both levels alone.
    auto plain = [&tree] (const char* id)
    {
        auto* v = tree.getRawParameterValue (id);
        return v != nullptr ? v->load() : 0.0f;
    };
    const float m = plain (paramid::musicVolume), v = plain (paramid::micVolume);
    const auto fixed = balanceFix (host.balanceDb(), m, v);

    juce::StringArray lines;
    auto apply = [&] (const char* id, const char* name, float before, float after)
    {
        const int oldValue = juce::roundToInt (before), newValue = juce::roundToInt (after);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (id));
        // Comparing whole percentages avoids a host notification and a toast line such as "80% →
        // 80%".
        if (p == nullptr || oldValue == newValue)
            return;
        // The begin and end calls mark the write as one user gesture for a host that records
        // automation.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (after));
        p->endChangeGesture();
        lines.add (TRANS (name) + " " + juce::String (oldValue) + "%" + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "))
                   + juce::String (newValue) + "%");
    };
    apply (paramid::musicVolume, "Music", m, fixed.music);
    apply (paramid::micVolume, "Mic", v, fixed.mic);
    // Runs even when neither level changed.
    host.restartBalance();
    return lines;
}

ConfirmDialog::Spec specFor (Prompt prompt)
{
    ConfirmDialog::Spec s;
    switch (prompt)
    {
        case Prompt::speakerMode:
            s.kind = 0;
            s.icon = StudioIcons::speaker;
            s.title = TRANS ("Zorva will send the mic to the speakers and block feedback by itself");
            s.message = TRANS ("Put the speakers in front of you, pointing away from the mic. Sing close to the mic and keep the mic gain moderate.");
            s.points.add (TRANS ("If your sound card sends the mic straight to the speakers (direct monitor), turn that off: Zorva can't block feedback on that path."));
            s.points.add (TRANS ("For a safer start, run the feedback test: it finds the frequencies your speakers feed back on and blocks them in advance."));
            s.confirmText = TRANS ("Turn on Sing through speakers");
            s.confirmIcon = StudioIcons::speaker;
            s.cancelText = TRANS ("Not now");
            break;
        case Prompt::clearNotches:
            s.kind = 1;
            s.icon = StudioIcons::speaker;
            s.title = TRANS ("Every blocked frequency will be removed");
            s.message = TRANS ("This includes the ones the feedback test found. Zorva keeps blocking new feedback as it happens; run the feedback test again to block them in advance.");
            s.confirmText = TRANS ("Remove them");
            s.confirmIcon = StudioIcons::circleX;
            s.cancelText = TRANS ("Keep them");
            break;
        case Prompt::cameraOff:
            s.kind = 1;
            s.icon = StudioIcons::broadcast;
            s.title = TRANS ("Live apps will stop getting Zorva's picture");
            s.message = TRANS ("TikTok LIVE Studio, OBS and other live apps show Zorva Camera as off. After that, Zorva uses your webcam only while the Livestream tab is open (for the preview). **Click the Zorva Camera button again to turn it back on.**");
            s.confirmText = TRANS ("Turn off and disconnect");
            s.confirmIcon = StudioIcons::circleX;
            s.cancelText = TRANS ("Keep it on");
            break;
    }
    return s;
}

PromptFrame frameFor (Prompt prompt)
{
    switch (prompt)
    {
        case Prompt::speakerMode:  return { TRANS ("Sing through speakers"), StudioModal::speakerIcon, 520 };
        case Prompt::clearNotches: return { TRANS ("Remove blocked frequencies?"), StudioModal::speakerIcon, 500 };
        case Prompt::cameraOff:    return { TRANS ("Turn Zorva Camera off?"), StudioModal::broadcastIcon, 500 };
    }
    return {};
}

void show (Prompt prompt, StudioModal& dialog, ModernLookAndFeel& lookAndFeel,
           juce::Component::SafePointer<juce::Component> guard, std::function<void()> onConfirm)
{
    const auto frame = frameFor (prompt);
    dialog.begin (frame.title, {}, frame.icon, frame.width);
    dialog.dimBehind = true;
    dialog.onDismiss = nullptr;

    // The buttons can be pressed after the caller's reference has died, so the callbacks hold a
    // pointer that turns null with the dialog.
    juce::Component::SafePointer<StudioModal> safeDialog (&dialog);
    auto closeDialog = [safeDialog]
    {
        if (safeDialog != nullptr)
            safeDialog->close();
    };
    dialog.attachContent (std::make_unique<ConfirmDialog> (
        lookAndFeel, specFor (prompt),
        [guard, closeDialog, onConfirm]
        {
            if (guard == nullptr)
                return;
            // Closing comes before onConfirm, so a prompt that onConfirm opens in the same dialog
            // is not closed again here.
            closeDialog();
            if (onConfirm)
                onConfirm();
        },
        [guard, closeDialog]
        {
            if (guard == nullptr)
                return;
            closeDialog();
        }));
}

void clearFeedbackNotches (MicSetupHost& host)
{
    host.setFixedNotches (MicSetupHost::emptyNotches());
    // The adaptive notches are not cleared here: the atomic flag asks the suppressor to do it.
    host.suppressor().resetAdaptive.store (true);
}

void askClearFeedbackNotches (StudioModal& dialog, ModernLookAndFeel& lookAndFeel,
                              juce::Component::SafePointer<juce::Component> guard, std::shared_ptr<MicSetupHost> host)
{
    show (Prompt::clearNotches, dialog, lookAndFeel, guard, [host] { clearFeedbackNotches (*host); });
}
}
