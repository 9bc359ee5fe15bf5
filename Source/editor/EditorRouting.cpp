// The main window's operations that belong to audio routing: the device state it shows
// and the dropdowns of its mode boxes, the balance fix and the speaker-mode and
// camera-off questions. The routing screens and popups arrive with the routing work;
// until then their entry points do nothing.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "routing/AudioPrompts.h"
#include "routing/DeviceClassification.h"
#include "routing/MicSetupHost.h"
#include "ui/StudioToast.h"

void CalvaneAudioProcessorEditor::refreshAudioDeviceState()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return;

    auto& manager = holder->deviceManager;
    deviceTypeName = manager.getCurrentAudioDeviceType();   // "PulseAudio", "ALSA", "JACK"; empty for none
    const auto setup = manager.getAudioDeviceSetup();
    inputLabel = setup.inputDeviceName;
    outputLabel = setup.outputDeviceName;
    auto* device = manager.getCurrentAudioDevice();
    deviceOpen = device != nullptr && device->isOpen();
    if (deviceOpen)
    {
        deviceSampleRate = device->getCurrentSampleRate();
        deviceBufferSize = device->getCurrentBufferSizeSamples();
    }
    audioProcessor.setHostAudioDevices (inputLabel, outputLabel, deviceTypeName);
    monitoredOutputName = outputLabel;
    outputIsSpeakers = routing::isLoudspeaker (outputLabel);
}

void CalvaneAudioProcessorEditor::autoConfigureFocusriteIfNeeded() {}

void CalvaneAudioProcessorEditor::setupComboModal (juce::ComboBox& box, std::function<juce::String (int)> describe,
                                                   std::function<void (int)> choose)
{
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    auto* modalBox = dynamic_cast<ModalComboBox*> (&box);
    if (modalBox == nullptr)
        return;

    juce::Component::SafePointer<juce::ComboBox> safeBox (&box);
    modalBox->onShowPopup = [safeBox, describe, choose]
    {
        if (safeBox == nullptr)
            return;
        juce::PopupMenu menu;
        for (int i = 0; i < safeBox->getNumItems(); ++i)
        {
            auto text = safeBox->getItemText (i);
            const auto detail = describe ? describe (i) : juce::String();
            if (detail.isNotEmpty())
                text << " [" << detail << "]";
            const int id = safeBox->getItemId (i);
            menu.addItem (id, text, true, id == safeBox->getSelectedId());
        }
        StudioModal::showDropdown (menu, safeBox.getComponent(), {}, [safeBox, choose] (int id)
        {
            if (safeBox == nullptr || id == 0)
                return;
            safeBox->setSelectedId (id, juce::sendNotificationAsync);
            if (choose)
                choose (id);
        });
    };
}

void CalvaneAudioProcessorEditor::openAudioDeviceSettingsModal() {}
void CalvaneAudioProcessorEditor::showInputDevicePopup() {}
void CalvaneAudioProcessorEditor::showMusicCardPopup() {}
void CalvaneAudioProcessorEditor::showDriverAndSoundCardPopup() {}
void CalvaneAudioProcessorEditor::showSystemAudioHealthModal() {}
void CalvaneAudioProcessorEditor::askSpeakerMode()
{
    if (appDialog == nullptr)
        return;
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    audioprompts::show (audioprompts::Prompt::speakerMode, *appDialog, lookAndFeel, juce::Component::SafePointer<juce::Component> (this), [self]
    {
        if (self == nullptr)
            return;
        if (auto* p = self->audioProcessor.parameters.getParameter ("SPEAKER_MODE"))
            p->setValueNotifyingHost (1.0f);
        if (self->speakerPauseActive)
        {
            self->audioProcessor.micMuted.store (false);
            self->speakerPauseActive = false;
        }
        self->updateTopNotice();
        self->repaint();
    });
}

void CalvaneAudioProcessorEditor::askCameraOff()
{
    if (appDialog == nullptr)
        return;
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    audioprompts::show (audioprompts::Prompt::cameraOff, *appDialog, lookAndFeel, juce::Component::SafePointer<juce::Component> (this), [self]
    {
        if (self == nullptr)
            return;
        // The Livestream page interface offers no way to turn its outputs off yet; the
        // top band is repainted so the camera pill shows the page's state.
        self->repaint (self->livePage != nullptr ? self->headerArea.getUnion (self->tabStripArea) : self->headerArea);
    });
}

void CalvaneAudioProcessorEditor::applyBalanceFix()
{
    auto host = makeMicSetupHost (audioProcessor);
    const auto lines = audioprompts::applyBalanceFix (*host);
    balanceChipVisible = false;
    resized();
    repaint();
    if (! lines.isEmpty())
        StudioToast::show (StudioToast::Type::success, TRANS ("Voice and music rebalanced"), lines.joinIntoString (", "), 3600);
}

juce::String CalvaneAudioProcessorEditor::balanceChipText (float balance) const
{
    return audioprompts::balanceChipText (balance);
}
