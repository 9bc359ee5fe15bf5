// The one top notice above the preset row and the knobs' availability. The speaker
// notice is more than a message: while the sound goes to loudspeakers the microphone
// is paused so the room cannot feed back, and resumed as soon as the reason is gone.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "app/compat/StandaloneHolder.h"
#include "dsp/ParameterTable.h"
#include "routing/DeviceClassification.h"
#include "ui/TextFit.h"

namespace
{
// Both noticeHeightFor and layoutNoticeButtons measure labels through this, so the width reserved
// for the buttons matches the width they get.
int buttonTextWidth (const juce::String& text) { return ModernLookAndFeel::textWidth (text, 11.5f, true); }
}

juce::StringArray CalvaneAudioProcessorEditor::speakerSafeOutputs() const
{
    juce::StringArray lines;
    // The setting holds one output name per line, the format handleTopNoticeClick writes back. An
    // empty setting gives an empty list.
    lines.addLines (sharedsettings::open()->getValue ("speakerSafeOutputs"));
    lines.removeEmptyStrings();
    return lines;
}

// Works in two steps: first it sets or lifts the speaker pause, then it picks the notice from the
// result. speakerPauseActive means that the current microphone mute was set here, and the
// automatic resumes below depend on it.
void CalvaneAudioProcessorEditor::updateTopNotice()
{
    // While suppressed, both the pause and the notice stay as they were.
    if (topNoticeSuppressed)
        return;

    const auto safe = speakerSafeOutputs();
    auto& micPaused = audioProcessor.micMuted;
    bool loud = false;

    // The pause is considered when an output name is known, the driver type does not contain
    // "ASIO", and neither a dismissal, speaker mode nor the safe list rules it out. The list is
    // matched by exact name, including case.
    const bool applies = monitoredOutputName.isNotEmpty()
                         && ! deviceTypeName.containsIgnoreCase ("ASIO")
                         && ! speakerPauseDismissed
                         && ! parameterOn (paramid::speakerMode)
                         && ! safe.contains (monitoredOutputName);
    if (! applies)
    {
        // Lifts the mute if it was set here; a mute from elsewhere leaves speakerPauseActive false
        // and is not touched.
        if (speakerPauseActive)
        {
            micPaused.store (false);
            speakerPauseActive = false;
        }
    }
    else if (routing::isLoudspeaker (monitoredOutputName))
    {
        loud = true;
        if (! speakerPauseActive)
        {
            // A pause set by something else is left to its owner.
            bool expected = false;
            // Test and set in one atomic step. If the microphone is already muted the exchange
            // fails, speakerPauseActive stays false and no speaker notice shows; a later call
            // tries again.
            if (micPaused.compare_exchange_strong (expected, true))
                speakerPauseActive = true;
        }
        else if (! micPaused.load())
        {
            // The user resumed the microphone elsewhere: no more speaker pauses this run.
            speakerPauseActive = false;
            // With this set, the next call finds that the pause no longer applies, so it cannot
            // mute the microphone again right after the user resumed it.
            speakerPauseDismissed = true;
        }
    }
    else if (speakerPauseActive)
    {
        // The output is no longer a loudspeaker, for example after headphones were chosen, so the
        // pause set here ends.
        micPaused.store (false);
        speakerPauseActive = false;
    }

    // The order is the priority: a device problem hides a missing signal, which hides the speaker
    // pause, which hides the first-run welcome. 0 means no notice. These numbers are also the
    // cases in noticeCopy and handleTopNoticeClick, so change them together.
    int kind = 0;
    if (deviceGuardian != nullptr && (deviceGuardian->state == 1 || deviceGuardian->state == 2) && ! deviceGuardian->ignored)
        kind = 4;
    else if (deviceGuardian != nullptr && deviceGuardian->noAudio)
        kind = 3;
    else if (loud && speakerPauseActive)
        kind = 2;
    else if (firstRunAudioSetup)
        kind = 1;

    // Height and painting are refreshed on a change of kind, not when the text changes within the
    // same kind.
    if (kind != topNoticeKind)
    {
        topNoticeKind = kind;
        updateWindowHeightForToggles();
        repaint();
    }
}

juce::String CalvaneAudioProcessorEditor::deviceLostText() const
{
    if (deviceGuardian == nullptr)
        return {};
    // The display name is preferred, with the plain device name as the fallback when it is empty.
    const auto device = deviceGuardian->missingDisplayName.isNotEmpty() ? deviceGuardian->missingDisplayName
                                                                        : deviceGuardian->missingDeviceName;
    juce::String text;
    if (deviceGuardian->usingFallback)
        text = TRANS ("Using the computer mic for now. Plug %device% back in and Zorva switches back by itself.");
    else if (deviceGuardian->notFoundAtStart)
        text = TRANS ("%device% not found. Plug it in and Zorva connects by itself.");
    else
        text = TRANS ("%device% disconnected. Check the cable: plug it back in and Zorva reconnects by itself.");
    // The name goes in after translation, so the lookup key stays the same for all devices and a
    // translation can place %device% where its grammar needs it.
    return text.replace ("%device%", device);
}

// Fields are the message, then the primary, secondary and third button labels. An empty label
// means that the button is not laid out and takes no width.
CalvaneAudioProcessorEditor::NoticeCopy CalvaneAudioProcessorEditor::noticeCopy() const
{
    switch (topNoticeKind)
    {
        case 1:
            return { TRANS ("Welcome to Zorva Studio! Set up your mic and music in about a minute."),
                     TRANS ("Start audio setup"), TRANS ("Later"), {} };
        case 2:
            return { TRANS ("Sound is playing through speakers, so the mic is paused to stop feedback. Plug in headphones, or sing through the speakers with feedback blocking."),
                     TRANS ("Choose headphones"), TRANS ("I'm using headphones"), TRANS ("Sing through speakers") };
        case 3:
        {
            // Without a driver name the text names the kind of driver in neutral words.
            auto driver = deviceTypeName;
            // Without a standalone holder the editor's own deviceTypeName is used.
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                driver = holder->deviceManager.getCurrentAudioDeviceType();
            if (driver.isEmpty())
                driver = TRANS ("sound card");
            return { TRANS ("The %driver% driver is sending Zorva no sound, so your voice is not processed. Check the sound card or choose another device in audio settings.")
                         .replace ("%driver%", driver),
                     TRANS ("Audio settings"), TRANS ("Ignore"), {} };
        }
        case 4:
            // The computer mic is offered while it is not already standing in for the missing
            // device.
            return { deviceLostText(), TRANS ("Set up the mic again"), TRANS ("Ignore"),
                     deviceGuardian != nullptr && ! deviceGuardian->usingFallback ? TRANS ("Use computer mic") : juce::String() };
        default:
            return {};
    }
}

int CalvaneAudioProcessorEditor::noticeHeightFor (int width) const
{
    const auto copy = noticeCopy();
    // 60 is the padding layoutNoticeButtons adds to the first two buttons (28 + 20) plus a gap of
    // 6 after each. The 30 for a third button is its padding of 24 plus 6. Change these numbers
    // together with that method.
    int buttons = buttonTextWidth (copy.label1) + buttonTextWidth (copy.label2) + 60;
    if (copy.label3.isNotEmpty())
        buttons += buttonTextWidth (copy.label3) + 30;

    int h = 14;
    if (copy.message.isNotEmpty())
    {
        juce::Font font (12.0f, juce::Font::bold);
        font.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
        // The message wraps in what the buttons leave, but never in less than 80. With a width of
        // 700 and labels 100 and 60 wide, buttons is 220 and the text gets 414.
        const auto layout = textfit::layoutFor (copy.message, font, (float) juce::jmax (width - buttons - 66, 80),
                                                juce::Justification::topLeft, juce::Colours::white);
        // The small subtraction keeps rounding noise from adding a pixel: 30.0005 still gives 30,
        // so h is 44.
        h = (int) std::ceil (layout.getHeight() - 0.001f) + 14;
    }
    // At the minimum of 34, the buttons of height 24 have 5 above and below.
    return juce::jmax (h, 34);
}

void CalvaneAudioProcessorEditor::layoutNoticeButtons()
{
    // Cleared first, so a button missing from the current notice leaves no old area that could
    // still catch clicks.
    topNoticePrimaryButtonArea = topNoticeSecondaryButtonArea = topNoticeThirdButtonArea = {};
    if (topNoticeArea.isEmpty())
        return;
    const auto copy = noticeCopy();
    const int y = topNoticeArea.getY() + topNoticeArea.getHeight() / 2 - 12;
    // Buttons are placed from right to left, the primary outermost. With the area ending at 600
    // and a label 100 wide, the primary spans 466 to 594 and the next one ends at 460.
    int right = topNoticeArea.getRight() - 6;
    if (copy.label1.isNotEmpty())
    {
        const int w = buttonTextWidth (copy.label1) + 28;
        topNoticePrimaryButtonArea = { right - w, y, w, 24 };
        right -= w + 6;
    }
    if (copy.label2.isNotEmpty())
    {
        const int w = buttonTextWidth (copy.label2) + 20;
        topNoticeSecondaryButtonArea = { right - w, y, w, 24 };
        right -= w + 6;
    }
    if (copy.label3.isNotEmpty())
    {
        const int w = buttonTextWidth (copy.label3) + 24;
        topNoticeThirdButtonArea = { right - w, y, w, 24 };
    }
}

void CalvaneAudioProcessorEditor::handleTopNoticeClick (juce::Point<int> position)
{
    const bool primary = topNoticePrimaryButtonArea.contains (position);
    const bool secondary = topNoticeSecondaryButtonArea.contains (position);
    const bool third = topNoticeThirdButtonArea.contains (position);

    switch (topNoticeKind)
    {
        case 4:
            if (deviceGuardian == nullptr)
                return;
            if (primary)
            {
                deviceGuardian->reconfigure();
                openAudioDeviceSettingsModal();
            }
            else if (secondary)
                deviceGuardian->ignore();
            else if (third)
                deviceGuardian->useFallbackMic();
            updateTopNotice();
            // If the kind is still 4, updateTopNotice refreshes nothing, yet the text and the
            // third button depend on usingFallback. The layout and painting are therefore redone
            // here.
            resized();
            repaint();
            return;

        case 3:
            if (primary)
                openAudioDeviceSettingsModal();
            else if (secondary && deviceGuardian != nullptr)
                deviceGuardian->ignoreNoAudio();
            updateTopNotice();
            return;

        case 1:
            if (primary)
            {
                // Cleared before updateTopNotice, which would otherwise choose the welcome notice
                // again.
                firstRunAudioSetup = false;
                openAudioDeviceSettingsModal();
                updateTopNotice();
            }
            else if (secondary)
            {
                firstRunAudioSetup = false;
                updateTopNotice();
            }
            return;

        default:
            break;
    }

    if (topNoticeKind == 2 && third)
    {
        // The question runs from the message loop after this click has been handled. The editor
        // may be deleted by then, so the callback checks a SafePointer instead of using this.
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->askSpeakerMode();
        });
        return;
    }

    if (primary)
    {
        openAudioDeviceSettingsModal();
    }
    else if (secondary)
    {
        // "I'm using headphones": this output never pauses the microphone again.
        auto safe = speakerSafeOutputs();
        if (monitoredOutputName.isNotEmpty() && ! safe.contains (monitoredOutputName))
            safe.add (monitoredOutputName);
        // Saved before updateTopNotice reads the list again. The output then counts as safe, so
        // the call neither pauses the microphone nor keeps the speaker notice.
        sharedsettings::setValue ("speakerSafeOutputs", safe.joinIntoString ("\n"));
        audioProcessor.micMuted.store (false);
        speakerPauseActive = false;
        updateTopNotice();
    }
}

void CalvaneAudioProcessorEditor::syncKnobEnablement()
{
    bool visible = true;
    // Without quick controls the knobs stay visible.
    if (quickControls != nullptr && ! quickControls->isKnobDrawerOpen())
    {
        visible = false;
        // An edit in progress belongs to a knob that is about to be hidden, so it is cancelled
        // first.
        if (inlineEditKnob >= 0)
            cancelInlineKnobEdit();
    }

    // A speaker pause from updateTopNotice counts as microphone off here too, since it uses the
    // same flag.
    const bool micOn = ! audioProcessor.micMuted.load();
    const bool musicOn = ! audioProcessor.musicMuted.load();
    for (int i = 0; i < mainknobs::count; ++i)
    {
        const auto& row = mainknobs::knobs[i];
        // False for rows with another kind of gate, whose onSwitch is then not read.
        const bool switchOn = row.gate == mainknobs::Gate::effectSwitch && parameterOn (row.onSwitch);
        const bool enabled = mainknobs::usable (row, musicOn, micOn, switchOn);
        auto& k = knobSliders[(size_t) i];
        // Visibility and enablement are set on a real change, so repeated calls do not trigger
        // needless component updates.
        if (k.isVisible() != visible)
            k.setVisible (visible);
        if (k.isEnabled() != enabled)
            k.setEnabled (enabled);
    }
}
