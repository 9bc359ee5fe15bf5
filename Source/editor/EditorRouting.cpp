// The main window's operations that belong to audio routing: the device state it shows
// and the dropdowns of its mode boxes, the balance fix and the speaker-mode and
// camera-off questions. The routing screens and popups arrive with the routing work;
// until then their entry points do nothing.
#include "editor/PluginEditor.h"
#include "app/AudioDeviceAccess.h"
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/compat/StandaloneHolder.h"
#include "routing/AudioPrompts.h"
#include "routing/AudioRoutingPanel.h"
#include "routing/DeviceClassification.h"
#include "routing/MicSetupHost.h"
#include "routing/StartupDevices.h"
#include "ui/StudioToast.h"

namespace
{
// The device type in use, or the first one; scanned afresh. None without types.
juce::AudioIODeviceType* scannedCurrentType (juce::AudioDeviceManager& manager)
{
    auto& types = manager.getAvailableDeviceTypes();
    juce::AudioIODeviceType* type = types.isEmpty() ? nullptr : types.getFirst();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            type = t;
    if (type != nullptr)
        type->scanForDevices();
    return type;
}

// Toasts of the device screens show over the app dialog while it is open.
juce::Component* dialogHost (StudioModal* dialog)
{
    return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
}

bool isVirtualOutput (const juce::String& name)
{
    const auto cls = routing::systemClassify (name);
    return cls == routing::DeviceClass::VirtualCable || cls == routing::DeviceClass::AppDevice;
}
}

void CalvaneAudioProcessorEditor::refreshAudioDeviceState()
{
    inputLabel = TRANS ("Default Microphone");
    outputLabel = TRANS ("Default Speakers / Headphones");

    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
        return;

    deviceTypeName = manager->getCurrentAudioDeviceType();
    if (deviceTypeName.isEmpty())
        deviceTypeName = "PulseAudio";

    auto* device = manager->getCurrentAudioDevice();
    deviceOpen = device != nullptr && device->isOpen();
    if (device != nullptr)
    {
        deviceSampleRate = device->getCurrentSampleRate();
        deviceBufferSize = device->getCurrentBufferSizeSamples();
    }

    const auto setup = manager->getAudioDeviceSetup();
    if (setup.inputDeviceName.isNotEmpty())
        inputLabel = setup.inputDeviceName;
    if (setup.outputDeviceName.isNotEmpty())
        outputLabel = setup.outputDeviceName;

    hostOutputName = setup.outputDeviceName;
    if (hostOutputName.isEmpty() && device != nullptr)
        hostOutputName = device->getName();
    audioProcessor.setHostAudioDevices (setup.inputDeviceName, hostOutputName, deviceTypeName);
    monitoredOutputName = hostOutputName;
    outputIsSpeakers = routing::isLoudspeaker (hostOutputName);

    outputIsVirtual = isVirtualOutput (hostOutputName);
    if (outputIsVirtual && audioProcessor.getMixOutDeviceName().isEmpty() && ! migrationPending
        && ! migratedOutputs.contains (hostOutputName))
    {
        migrationPending = true;
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->migrateVirtualHeadphoneOutput();
        });
    }
}

void CalvaneAudioProcessorEditor::autoConfigureFocusriteIfNeeded()
{
    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
        return;
    auto* type = scannedCurrentType (*manager);
    if (type == nullptr)
        return;

    auto setup = manager->getAudioDeviceSetup();
    if (routing::preferStartupDevices (setup, routing::userDeviceNames (*type, true), routing::userDeviceNames (*type, false)))
        manager->setAudioDeviceSetup (setup, true);
}

void CalvaneAudioProcessorEditor::migrateVirtualHeadphoneOutput()
{
    migrationPending = false;
    auto* manager = appaudio::deviceManager();
    if (manager == nullptr || audioProcessor.getMixOutDeviceName().isNotEmpty())
        return;
    auto* type = scannedCurrentType (*manager);
    if (type == nullptr)
        return;

    auto setup = manager->getAudioDeviceSetup();
    const auto cable = setup.outputDeviceName;
    if (cable.isEmpty() || ! isVirtualOutput (cable))
        return;

    // Whatever follows, this cable is not tried again while the window lives.
    migratedOutputs.addIfNotAlreadyThere (cable);

    // A cable that also feeds the microphone is left as it is.
    if (routing::routesInto (cable, setup.inputDeviceName, routing::systemLookup()))
        return;

    const auto headphones = routing::chooseHeadphoneOutput (routing::userDeviceNames (*type, false), setup.inputDeviceName,
                                                            audioProcessor.getSystemDefaultOutputDeviceName());
    if (headphones.isEmpty())
        return;

    setup.outputDeviceName = headphones;
    setup.useDefaultOutputChannels = true;
    if (manager->setAudioDeviceSetup (setup, true).isNotEmpty())
        return;

    juce::String error;
    if (audioProcessor.setMixOutDevice (cable, error))
    {
        releaseMusicSourceThatLoops (cable);
        StudioToast::show (StudioToast::Type::success,
                           TRANS ("%name% moved to Livestream Output").replace ("%name%", cable),
                           TRANS ("Headphones / speakers are back on %hw%. OBS / TikTok still receive Zorva through %name%.")
                               .replace ("%hw%", headphones).replace ("%name%", cable),
                           7000);
    }
    else
    {
        StudioToast::show (StudioToast::Type::warning, TRANS ("Livestream output not started"), error, 6000);
    }

    refreshAudioDeviceState();
    repaint();
}

void CalvaneAudioProcessorEditor::releaseMusicSourceThatLoops (const juce::String& output)
{
    auto* capture = audioProcessor.getLoopbackCapture();
    const int index = capture != nullptr ? capture->selectedDevice.load() : -1;
    const auto names = audioProcessor.getSystemPlaybackDeviceNames();
    if (index < 0 || index >= names.size())
        return;
    if (! routing::musicSourceCapturesOutput (names[index], output, deviceTypeName))
        return;

    if (capture != nullptr)
    {
        audioProcessor.musicReprimeRequested.store (true);
        capture->selectedDevice.store (-1);
        capture->cableSelected.store (false);
        capture->restartRequested.store (true);
        capture->notify();
    }

    StudioToast::show (StudioToast::Type::info, TRANS ("Music source set back to Auto"),
                       TRANS ("%name% now carries Zorva's own output, so recording it as music would feed back.")
                           .replace ("%name%", names[index]),
                       6000, dialogHost (appDialog.get()));
}

bool CalvaneAudioProcessorEditor::blockOutputThatLoopsIntoMic (const juce::String& output)
{
    const auto mic = audioProcessor.copyHostDevices().input;
    if (! routing::routesInto (output, mic, routing::systemLookup()))
        return false;
    StudioToast::show (StudioToast::Type::error, TRANS ("Output not changed"),
                       TRANS ("%name% is also your microphone, so Zorva would record itself. Pick your real microphone first.")
                           .replace ("%name%", output),
                       6000, dialogHost (appDialog.get()));
    return true;
}

void CalvaneAudioProcessorEditor::applyLivestreamOutput (const juce::String& device)
{
    juce::String error;
    if (device.isNotEmpty())
    {
        if (blockOutputThatLoopsIntoMic (device))
            return;
        if (! audioProcessor.setMixOutDevice (device, error))
        {
            StudioToast::show (StudioToast::Type::error, TRANS ("Livestream output not started"), error, 6000, dialogHost (appDialog.get()));
            return;
        }
        releaseMusicSourceThatLoops (device);
        StudioToast::show (StudioToast::Type::success, TRANS ("Livestream output on"),
                           TRANS ("In OBS, TikTok, Facebook... choose the microphone: %name%")
                               .replace ("%name%", AudioRoutingPanel::obsDeviceFor (device)),
                           6000, dialogHost (appDialog.get()));
    }
    else
    {
        audioProcessor.setMixOutDevice ({}, error);
        StudioToast::show (StudioToast::Type::info, TRANS ("Livestream output off"),
                           TRANS ("OBS / TikTok no longer receive Zorva. Your headphones are unchanged."), 4000, dialogHost (appDialog.get()));
    }
    refreshAudioDeviceState();
    repaint();
}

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
        if (self->livePage != nullptr)
            self->livePage->turnOutputsOff();
        self->repaint (self->livePage != nullptr ? self->headerArea.getUnion (self->tabStripArea) : self->headerArea);
    });
}

void CalvaneAudioProcessorEditor::askClearFeedbackNotches()
{
    if (appDialog == nullptr)
        return;
    audioprompts::askClearFeedbackNotches (*appDialog, lookAndFeel, juce::Component::SafePointer<juce::Component> (this),
                                           makeMicSetupHost (audioProcessor));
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
