// The main window's operations that belong to audio routing: the device state it shows
// and the dropdowns of its mode boxes. The routing screens and popups arrive with the
// routing work; until then their entry points do nothing.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "routing/DeviceClassification.h"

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
void CalvaneAudioProcessorEditor::askSpeakerMode() {}
void CalvaneAudioProcessorEditor::askCameraOff() {}
void CalvaneAudioProcessorEditor::applyBalanceFix() {}

juce::String CalvaneAudioProcessorEditor::balanceChipText (float balance) const
{
    const int n = juce::roundToInt (6.0f - balance);
    if (n <= 0)
        return TRANS ("Voice too loud: needs %db% dB").replace ("%db%", juce::String (n));
    return TRANS ("Voice too quiet: needs %db% dB").replace ("%db%", "+" + juce::String (n));
}
