// The main window's operations that belong to audio routing: the device state it shows
// and the dropdowns of its mode boxes, the balance fix and the speaker-mode and
// camera-off questions; the header's device popups, the audio status list and the
// audio settings page with the routing screen's actions.
#include "editor/PluginEditor.h"
#include "app/AudioDeviceAccess.h"
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "app/compat/StandaloneHolder.h"
#include "app/hosts/RoutingHosts.h"
#include "dsp/ParameterTable.h"
#include "routing/AudioPrompts.h"
#include "routing/AudioRoutingPanel.h"
#include "routing/DeviceClassification.h"
#include "routing/DriftRing.h"
#include "routing/MacAppLevelMeters.h"
#include "routing/MixOutSink.h"
#include "routing/StartupDevices.h"
#include "ui/TextPanel.h"
#include "routing/linux/SoundServer.h"
#include "ui/StudioToast.h"

namespace
{
// The device type in use, or the first one; scanned afresh. None without types.
juce::AudioIODeviceType* scannedCurrentType (juce::AudioDeviceManager& manager)
{
    auto& types = manager.getAvailableDeviceTypes();
    // The first type is only the fallback. A type whose name equals the manager's current type
    // name replaces it in the loop, so an empty or unknown current name leaves the first one in
    // use.
    juce::AudioIODeviceType* type = types.isEmpty() ? nullptr : types.getFirst();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            type = t;
    // JUCE types answer with the names found by their last scan, so the scan has to come before a
    // caller reads the list. It is what brings in a device plugged in since then.
    if (type != nullptr)
        type->scanForDevices();
    return type;
}

// Toasts of the device screens show over the app dialog while it is open.
juce::Component* dialogHost (StudioModal* dialog)
{
    // A hidden dialog counts as none, so a toast is not attached to something the user cannot see.
    // Callers hand the result straight to StudioToast::show as its host.
    return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
}

// Shared by the device refresh and the migration it queues, so both judge an output alike. Only
// these two classes count; a name of any other class is treated as a usable headphone output.
bool isVirtualOutput (const juce::String& name)
{
    const auto cls = routing::systemClassify (name);
    return cls == routing::DeviceClass::VirtualCable || cls == routing::DeviceClass::AppDevice;
}

// The music capture records the playback device at that index (-1: the applications or
// the whole system), from a fresh cushion, from its next pass on.
void steerMusicCapture (CalvaneAudioProcessor& processor, int index)
{
    auto* capture = processor.getLoopbackCapture();
    if (capture == nullptr)
        return;
    // The index and the cable flag are stored before restartRequested, so a pass that sees the
    // request finds the new source already in place. The notify comes last, to end a wait early.
    // Index 2 sets cableSelected to true, index -1 sets it to false.
    processor.requestMusicReprime();
    capture->selectedDevice.store (index);
    capture->cableSelected.store (index >= 0);
    capture->restartRequested.store (true);
    capture->notify();
}

// The device type in use, or the first one, without a rescan. None without types.
juce::AudioIODeviceType* currentTypeOf (juce::AudioDeviceManager& manager)
{
    // The pointer returned belongs to the manager's own list. No caller here keeps it beyond its
    // own call: a menu callback that needs the type asks again. The names it gives are those of
    // the last scan, which keeps opening a popup quick.
    auto& types = manager.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            return t;
    return types.isEmpty() ? nullptr : types.getFirst();
}

// "1. Audio status" is shown as "Audio status": a leading number, its "." and the
// spaces after it go.
juce::String withoutNumber (const juce::String& header)
{
    // An empty header is turned away before its first character is read.
    if (header.isEmpty() || ! juce::CharacterFunctions::isDigit (header[0]))
        return header;
    const int dot = header.indexOfChar ('.');
    // The space after the dot tells a heading number from a decimal. "2. Actions" has its dot at
    // index 1 and a space at 2, so " Actions" is cut out and trimmed to "Actions"; "2.5 ms" has a
    // 5 there and stays whole.
    if (dot < 0 || header[dot + 1] != ' ')
        return header;
    return header.substring (dot + 1).trimStart();
}

// JUCE's device selector, as tall as its content: the routing screen places it below
// its disclosure row.
class AudioSettingsPanel : public juce::Component
{
public:
    // The selector accepts zero channels in either direction, offers MIDI inputs but no MIDI
    // output, lists channels as stereo pairs and keeps the advanced options in view.
    AudioSettingsPanel (juce::AudioDeviceManager& manager, int maxInputs, int maxOutputs)
        : selector (manager, 0, maxInputs, 0, maxOutputs, true, false, true, false)
    {
        addAndMakeVisible (selector);
    }

    void resized() override
    {
        {
            // The selector chooses its own height while it is laid out, which calls
            // childBoundsChanged from inside setBounds. The flag makes that nested call do
            // nothing, so the panel is not resized in the middle of its own layout.
            const juce::ScopedValueSetter<bool> guard (resizing, true);
            selector.setBounds (0, 0, getWidth(), getHeight());
        }
        // The panel takes over the height the selector settled on, which runs resized once more.
        // The chain ends when both heights agree: given 400 while the selector settles at 520, the
        // panel becomes 520 and the second pass finds nothing to change.
        if (selector.getHeight() != getHeight())
            setSize (getWidth(), selector.getHeight());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        // This handles the height changes the selector makes by itself, for instance when another
        // device shows more rows. Those that come from the layout above are left out by the flag.
        if (child == &selector && ! resizing && selector.getHeight() != getHeight())
            setSize (getWidth(), selector.getHeight());
    }

private:
    juce::AudioDeviceSelectorComponent selector;
    bool resizing = false;
};

// The display name of the system's default output, as the sound server reports it now.
juce::String currentSystemOutput()
{
    const auto server = soundserver::shared();
    // The result is empty without a connection, and also when the default sink is not in the
    // device list, so callers must accept an empty name.
    if (! server->isConnected())
        return {};
    const auto devices = server->getDevices();
    const auto* sink = soundserver::findSink (devices, server->getState().defaultSink);
    return sink != nullptr ? routing::displayNameOf (sink->facts) : juce::String();
}

}

// Copies the device manager's state into the fields that painting, the popups and the status list
// read. Code that changes the device setup calls it afterwards, since those fields do not follow
// the manager by themselves. It may also queue the move of a virtual output, which runs later as a
// message of its own.
void CalvaneAudioProcessorEditor::refreshAudioDeviceState()
{
    // The translated defaults are set before the manager is looked up, so a language change
    // reaches the labels even when there is no manager. Real device names replace them further
    // down.
    inputLabel = TRANS ("Default Microphone");
    outputLabel = TRANS ("Default Speakers / Headphones");

    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
        return;

    deviceTypeName = manager->getCurrentAudioDeviceType();
    // A type name is filled in when the manager reports none, so the processor and the loop test
    // for music sources do not get an empty one from here.
    if (deviceTypeName.isEmpty())
        deviceTypeName = "PulseAudio";

    auto* device = manager->getCurrentAudioDevice();
    // A device object can exist without being open, so both are tested. Without any device the
    // sample rate and buffer size below keep their last values, and the driver popup goes on using
    // them.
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

    // This is the name used for decisions, while outputLabel is the text for the user. With no
    // output in the setup the label stays at its translated default, but here the name of the open
    // device is taken, if there is one.
    hostOutputName = setup.outputDeviceName;
    if (hostOutputName.isEmpty() && device != nullptr)
        hostOutputName = device->getName();
    audioProcessor.setHostAudioDevices (setup.inputDeviceName, hostOutputName, deviceTypeName);
    monitoredOutputName = hostOutputName;
    outputIsSpeakers = routing::isLoudspeaker (hostOutputName);

    outputIsVirtual = isVirtualOutput (hostOutputName);
    // Four things must hold before a move is queued: the output is virtual, no livestream output
    // is set, no move is waiting and this output was not tried before. The pending flag matters
    // because refreshes can follow each other before the queued message runs.
    if (outputIsVirtual && audioProcessor.getMixOutDeviceName().isEmpty() && ! migrationPending
        && ! migratedOutputs.contains (hostOutputName))
    {
        migrationPending = true;
        // The move reopens devices and calls this method again, so it is put off until the current
        // call has finished. The window may be closed before the message arrives, hence the
        // SafePointer.
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->migrateVirtualHeadphoneOutput();
        });
    }
}

namespace
{
// Adapts a plain function to JUCE's listener interface. The broadcaster argument is dropped
// because the function reads the manager's state afresh.
class DeviceChangeListener final : public juce::ChangeListener
{
public:
    explicit DeviceChangeListener (std::function<void()> f) : changed (std::move (f)) {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override { changed(); }

private:
    std::function<void()> changed;
};
}

// The device manager broadcasts each change of its devices (on the message thread): the
// device line names the device in use from the moment it opens, not at the next 5 s
// refresh.
void CalvaneAudioProcessorEditor::listenForDeviceChanges()
{
    auto* manager = appaudio::deviceManager();
    // Registration happens once: deviceChangesFrom is set only after a manager was found, so a
    // call that came too early can be repeated and a later one has no effect.
    if (manager == nullptr || deviceChangesFrom != nullptr)
        return;
    // The function holds the bare window pointer, so the listener must be taken off the manager
    // before the window or deviceChanges goes away. deviceChangesFrom remembers which manager that
    // is.
    deviceChanges = std::make_unique<DeviceChangeListener> ([this]
    {
        // The old open state and text have to be read first, because the refresh overwrites the
        // fields they come from.
        const bool wasOpen = deviceOpen;
        const auto before = deviceLineText();
        refreshAudioDeviceState();
        // The manager also broadcasts changes that do not alter the device line. Comparing before
        // and after spares the window a full repaint for those.
        if (deviceOpen != wasOpen || deviceLineText() != before)
        {
            updateTopNotice();
            repaint();
        }
    });
    deviceChangesFrom = manager;
    manager->addChangeListener (deviceChanges.get());
}

// Lets preferStartupDevices adjust a copy of the current setup from freshly scanned names, and
// reopens the devices only when it returns true. The driver popup calls it after a change of
// device type, when the names of the former type no longer apply.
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

// Handles a main output that is a virtual cable: a real output takes its place for listening, and
// the cable becomes the livestream output. It runs as a message queued by refreshAudioDeviceState.
void CalvaneAudioProcessorEditor::migrateVirtualHeadphoneOutput()
{
    // Cleared before any early return, otherwise one abandoned attempt would keep further moves
    // from ever being queued.
    migrationPending = false;
    auto* manager = appaudio::deviceManager();
    // The conditions seen when the message was queued are checked again, because the user may have
    // chosen a livestream output or another device in the meantime.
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

    // The microphone's name and the system's default output go into the choice along with the list
    // of outputs. An empty answer means no suitable output, and the setup stays untouched.
    const auto headphones = routing::chooseHeadphoneOutput (routing::userDeviceNames (*type, false), setup.inputDeviceName,
                                                            audioProcessor.getSystemDefaultOutputDeviceName());
    if (headphones.isEmpty())
        return;

    setup.outputDeviceName = headphones;
    // The channel selection in the setup was made for the cable, so the new output starts from its
    // default channels instead.
    setup.useDefaultOutputChannels = true;
    // JUCE returns an error text here, empty on success. The main output has to leave the cable
    // before the cable is opened as the livestream output below, so a failure ends the move at
    // this point.
    if (manager->setAudioDeviceSetup (setup, true).isNotEmpty())
        return;

    // If the cable cannot be opened for the livestream, the headphones stay as the main output and
    // only a warning appears. The cable is already in migratedOutputs, so the refresh below does
    // not start the same move again.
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

// Called once an output has been chosen: if the music capture records that same device, it goes
// back to automatic, as the program's own sound would otherwise return as music.
void CalvaneAudioProcessorEditor::releaseMusicSourceThatLoops (const juce::String& output)
{
    auto* capture = audioProcessor.getLoopbackCapture();
    const int index = capture != nullptr ? capture->selectedDevice.load() : -1;
    const auto names = audioProcessor.getSystemPlaybackDeviceNames();
    // An index of -1 already means automatic, so nothing needs releasing. The upper bound matters
    // because the names are fetched anew and the list may have become shorter: with 3 names, a
    // stored index of 3 is ignored.
    if (index < 0 || index >= names.size())
        return;
    if (! routing::musicSourceCapturesOutput (names[index], output, deviceTypeName))
        return;

    steerMusicCapture (audioProcessor, -1);

    StudioToast::show (StudioToast::Type::info, TRANS ("Music source set back to Auto"),
                       TRANS ("%name% now carries Zorva's own output, so recording it as music would feed back.")
                           .replace ("%name%", names[index]),
                       6000, dialogHost (appDialog.get()));
}

// Returns true when the caller must stop; the user has then already been told why. Callers ask
// before they touch the device setup, so a refused output changes nothing.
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

// An empty name turns the livestream output off, any other name selects it. The fields are
// refreshed only when the change went through or the output was turned off; a refusal or a failure
// returns earlier.
void CalvaneAudioProcessorEditor::applyLivestreamOutput (const juce::String& device)
{
    juce::String error;
    if (device.isNotEmpty())
    {
        // The loop test comes before the device is opened, so a cable that feeds the microphone
        // never gets to carry the program's output.
        if (blockOutputThatLoopsIntoMic (device))
            return;
        if (! audioProcessor.setMixOutDevice (device, error))
        {
            StudioToast::show (StudioToast::Type::error, TRANS ("Livestream output not started"), error, 6000, dialogHost (appDialog.get()));
            return;
        }
        // This waits until the output has really started. Done earlier, a failed start would have
        // cost the user the chosen music source for nothing.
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

// Replaces the native popup of a ModalComboBox with the window's own dropdown; a box of another
// kind only gets the pointing cursor. The two functions count differently: describe receives the
// item's position from 0, choose receives the item's id. Either may be empty.
void CalvaneAudioProcessorEditor::setupComboModal (juce::ComboBox& box, std::function<juce::String (int)> describe,
                                                   std::function<void (int)> choose)
{
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    auto* modalBox = dynamic_cast<ModalComboBox*> (&box);
    if (modalBox == nullptr)
        return;

    juce::Component::SafePointer<juce::ComboBox> safeBox (&box);
    // The menu is built each time the popup opens, so items added or translated later show up
    // without another call to this method.
    modalBox->onShowPopup = [safeBox, describe, choose]
    {
        if (safeBox == nullptr)
            return;
        juce::PopupMenu menu;
        for (int i = 0; i < safeBox->getNumItems(); ++i)
        {
            auto text = safeBox->getItemText (i);
            const auto detail = describe ? describe (i) : juce::String();
            // The detail is added to the menu line only, not to the box's item. An item "Soft"
            // with the detail "2:1" reads "Soft [2:1]" in the menu and stays "Soft" in the closed
            // box.
            if (detail.isNotEmpty())
                text << " [" << detail << "]";
            const int id = safeBox->getItemId (i);
            menu.addItem (id, text, true, id == safeBox->getSelectedId());
        }
        StudioModal::showDropdown (menu, safeBox.getComponent(), {}, [safeBox, choose] (int id)
        {
            // An id of 0 means the dropdown was closed without a choice. The box itself may have
            // gone while the dropdown was open.
            if (safeBox == nullptr || id == 0)
                return;
            // The box tells its listeners asynchronously, so choose runs before them. It also runs
            // for the item that is already selected, where the box sends no change at all.
            safeBox->setSelectedId (id, juce::sendNotificationAsync);
            if (choose)
                choose (id);
        });
    };
}

//==============================================================================
// Device popups, the audio status list and the audio settings page.

void CalvaneAudioProcessorEditor::showMenuModal (const juce::String& title, const juce::PopupMenu& menu,
                                                 std::function<void (int)> callback)
{
    // The first pass only looks at the menu, the second builds the copy that is shown. The title
    // is added when the menu holds more than separators and does not already open with a heading,
    // so a menu that starts with "1. Audio status" gets no second heading above it.
    bool hasItem = false, startsWithHeader = false, first = true;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (first)
            startsWithHeader = item.isSectionHeader;
        first = false;
        hasItem = hasItem || ! item.isSeparator;
    }

    juce::PopupMenu shown;
    if (hasItem && ! startsWithHeader)
        shown.addSectionHeader (title);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // The item is copied so that its heading text can be shortened; the caller's menu stays as
        // it was. The copy keeps the ids, ticks and icons.
        auto item = it.getItem();
        if (item.isSectionHeader)
            item.text = withoutNumber (item.text);
        shown.addItem (std::move (item));
    }

    // The anchor serves one popup. It is taken and cleared before anything is shown, so the next
    // menu does not open at the place of this one unless an anchor is set again.
    const auto area = popupAnchor;
    popupAnchor = {};
    // With the hook set, it receives the finished menu and the real callback, and no dropdown
    // opens.
    if (menuShownForTests)
    {
        menuShownForTests (shown, std::move (callback));
        return;
    }
    StudioModal::showDropdown (shown, this, area, std::move (callback));
}

// The ids carry the choice: 1 is the mute switch, 10 to 12 are the channel modes 0 to 2, 100 and
// up are devices by position, 500 opens the settings and 999 is a disabled line. A new entry must
// stay clear of these ranges.
void CalvaneAudioProcessorEditor::showInputDevicePopup()
{
    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
        return;
    auto* type = currentTypeOf (*manager);
    if (type == nullptr)
        return;
    // The callback captures this list by value, so an id still means the name that was on screen
    // even when devices come or go while the menu is open.
    const auto inputs = routing::userDeviceNames (*type, true);
    const auto setupInput = manager->getAudioDeviceSetup().inputDeviceName;
    const int mode = audioProcessor.inputChannelMode.load();
    const bool muted = audioProcessor.micMuted.load();

    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("1. Microphone Signal Control"));
    menu.addItem (1, muted ? TRANS ("Unmute Microphone") : TRANS ("Mute Microphone"), true, muted);
    menu.addSeparator();
    menu.addSectionHeader (TRANS ("2. Soundcard Input Port (Focusrite / Interface)"));
    menu.addItem (10, TRANS ("Auto-Detect (Sum Ch 1 XLR + Ch 2 Line) [Recommended]"), true, mode == 0);
    menu.addItem (11, TRANS ("Input Channel 1 Only (XLR Microphone Port)"), true, mode == 1);
    menu.addItem (12, TRANS ("Input Channel 2 Only (Instrument / 6.35mm Port)"), true, mode == 2);
    menu.addSeparator();
    menu.addSectionHeader (TRANS ("3. Select Hardware Input Device"));
    if (inputs.isEmpty())
    {
        menu.addItem (999, TRANS ("(No Input Device Detected)"), false, false);
    }
    else
    {
        // Physical devices are listed first and the rest under their own heading, but both loops
        // number by position in the one list. With a microphone, a cable and an interface, the ids
        // appear in the order 100, 102, 101.
        bool anyVirtual = false;
        for (int i = 0; i < inputs.size(); ++i)
        {
            if (routing::systemClassify (inputs[i]) == routing::DeviceClass::Physical)
                menu.addItem (100 + i, inputs[i], true, inputs[i] == setupInput);
            else
                anyVirtual = true;
        }
        if (anyVirtual)
        {
            menu.addSectionHeader (TRANS ("Virtual devices (not recommended as a microphone)"));
            for (int i = 0; i < inputs.size(); ++i)
            {
                if (routing::systemClassify (inputs[i]) == routing::DeviceClass::Physical)
                    continue;
                // A device that would return the program's own output stays in view, with the
                // reason in its text, but cannot be picked.
                const bool feedsBack = audioProcessor.micHearsOwnOutput (inputs[i]);
                menu.addItem (100 + i,
                              feedsBack ? TRANS ("%name% (Zorva's output - would feed back)").replace ("%name%", inputs[i]) : inputs[i],
                              ! feedsBack, inputs[i] == setupInput);
            }
        }
    }
    menu.addSeparator();
    menu.addItem (500, TRANS ("Open Full Audio Driver & Channel Settings..."));

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    showMenuModal (TRANS ("Microphone"), menu, [self, inputs] (int id)
    {
        if (self == nullptr)
            return;
        auto& processor = self->audioProcessor;
        if (id == 1)
        {
            processor.micMuted.store (! processor.micMuted.load());
            self->repaint();
        }
        else if (id >= 10 && id <= 12)
        {
            processor.setInputChannelMode (id - 10);
            self->repaint();
        }
        else if (id == 500)
        {
            self->openAudioDeviceSettingsModal();
        }
        else if (id >= 100 && id < 100 + inputs.size())
        {
            auto* manager = appaudio::deviceManager();
            const auto name = inputs[id - 100];
            // Tested again although the line was disabled for such a device, because the outputs
            // may have changed since the menu was built. The name is taken from the captured list,
            // not from a new one.
            if (manager == nullptr || processor.micHearsOwnOutput (name))
                return;
            // A virtual device is allowed as a microphone: the warning informs and the change goes
            // ahead.
            if (routing::systemClassify (name) != routing::DeviceClass::Physical)
                StudioToast::show (StudioToast::Type::warning, TRANS ("%name% is a virtual device").replace ("%name%", name),
                                   TRANS ("It isn't a microphone itself: make sure it carries your voice, not the music or Zorva's output."),
                                   6000);
            // Starting from the current setup keeps the output, sample rate and buffer size as
            // they are. Only the input and its channel selection are replaced.
            auto setup = manager->getAudioDeviceSetup();
            setup.inputDeviceName = name;
            setup.useDefaultInputChannels = true;
            const auto error = manager->setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Audio Device Error"), error);
            // The fields are read back after an error too, since the manager may then be in a
            // different state from the one asked for.
            self->refreshAudioDeviceState();
            self->repaint();
        }
    });
}

juce::String CalvaneAudioProcessorEditor::bufferSizeText (int samples, double sampleRate)
{
    // The length is samples times 1000 divided by the rate, with one decimal: 256 samples at 48000
    // Hz give 5.3 ms, and 480 give 10.0 ms. The test keeps a rate of zero, as before any device
    // was open, out of the division.
    const auto ms = sampleRate > 0.0 ? juce::String (samples * 1000.0 / sampleRate, 1) : juce::String ("2.6");
    return TRANS ("%n% samples (~%ms% ms)").replace ("%n%", juce::String (samples)).replace ("%ms%", ms);
}

void CalvaneAudioProcessorEditor::showDriverAndSoundCardPopup()
{
    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
        return;
    auto& types = manager->getAvailableDeviceTypes();
    const auto currentTypeName = manager->getCurrentAudioDeviceType();

    // The ids from 10 are device types by position, 50 to 54 buffer sizes, 200 and up outputs by
    // position, and 500 the settings.
    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("1. Select Audio Driver Architecture"));
    for (int i = 0; i < types.size(); ++i)
        menu.addItem (10 + i, types[i]->getTypeName(), true, types[i]->getTypeName() == currentTypeName);

    juce::StringArray outputs;
    if (auto* type = currentTypeOf (*manager))
        outputs = routing::userDeviceNames (*type, false);
    if (! outputs.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader (TRANS ("2. Select Active Soundcard / Interface"));
        for (int i = 0; i < outputs.size(); ++i)
            menu.addItem (200 + i, outputs[i], true, outputLabel == outputs[i] || outputLabel.startsWith (outputs[i]));
    }

    menu.addSeparator();
    menu.addSectionHeader (TRANS ("3. Select Buffer Size (Latency)"));
    // The position in this array becomes the id, and the callback turns it back through an array
    // of its own. Both must hold the same values in the same order: id 53 means 480 in each.
    static constexpr int sizes[5] = { 64, 128, 256, 480, 512 };
    for (int k = 0; k < 5; ++k)
        menu.addItem (50 + k, bufferSizeText (sizes[k], deviceSampleRate), true, sizes[k] == deviceBufferSize);
    menu.addSeparator();
    menu.addItem (500, TRANS ("Open Device Settings..."));

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    showMenuModal (TRANS ("Sound Card & Driver"), menu, [self] (int id)
    {
        auto* manager = appaudio::deviceManager();
        if (self == nullptr || manager == nullptr)
            return;
        auto& types = manager->getAvailableDeviceTypes();
        // Tested before the ranges, because the branch for outputs takes every id from 200 up and
        // would read 500 as the output at position 300.
        if (id == 500)
        {
            self->openAudioDeviceSettingsModal();
            return;
        }
        if (id >= 10 && id < 10 + types.size())
        {
            manager->setCurrentAudioDeviceType (types[id - 10]->getTypeName(), true);
            // The new type has its own device names, so the startup choice is made again from its
            // list before the fields are refreshed.
            self->autoConfigureFocusriteIfNeeded();
        }
        else if (id >= 50 && id <= 54)
        {
            static constexpr int sizes[5] = { 64, 128, 256, 480, 512 };
            auto setup = manager->getAudioDeviceSetup();
            setup.bufferSize = sizes[id - 50];
            manager->setAudioDeviceSetup (setup, true);
        }
        else if (id >= 200)
        {
            // The list is built anew here instead of being captured, so the position is checked
            // against its present length before it is used.
            auto* type = currentTypeOf (*manager);
            const auto outputs = type != nullptr ? routing::userDeviceNames (*type, false) : juce::StringArray();
            if (id - 200 >= outputs.size())
                return;
            // An output that the microphone hears would make the program record itself.
            if (self->blockOutputThatLoopsIntoMic (outputs[id - 200]))
                return;
            auto setup = manager->getAudioDeviceSetup();
            setup.outputDeviceName = outputs[id - 200];
            setup.useDefaultInputChannels = true;
            setup.useDefaultOutputChannels = true;
            manager->setAudioDeviceSetup (setup, true);
        }
        else
        {
            // A closed menu arrives here with id 0. Returning spares it the refresh and repaint
            // that follow a real change.
            return;
        }
        self->refreshAudioDeviceState();
        self->repaint();
    });
}

// The ids 1 to 4 are mixing, muting and volume, 10 is automatic capture, 50 and 51 the status list
// and the old route, and 100 and up the playback devices by position. Without a capture object the
// index reads -1, so automatic is ticked.
void CalvaneAudioProcessorEditor::showMusicCardPopup()
{
    auto* capture = audioProcessor.getLoopbackCapture();
    const bool muted = audioProcessor.musicMuted.load();
    const bool mixIn = audioProcessor.mixMusicIntoOutput.load();
    const int index = capture != nullptr ? capture->selectedDevice.load() : -1;
    const auto names = audioProcessor.getSystemPlaybackDeviceNames();
    const bool autoRouted = capture != nullptr && capture->autoRouteActive.load();
    const juce::Colour plain = juce::Colours::transparentBlack;

    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("0. Audio status"));
    StudioModal::addIconItem (menu, 50, TRANS ("Show audio status..."), StudioIcons::audioLines, true, false, plain);
    // Offered only while the route is active and no DAW cable is set, so this line does not appear
    // during DAW mode.
    if (autoRouted && audioProcessor.getDawMusicCable().isEmpty())
        StudioModal::addIconItem (menu, 51, TRANS ("Turn off the old Auto-Route & restore the system output"), StudioIcons::speaker, true, false, plain);
    menu.addSeparator();
    menu.addSectionHeader (TRANS ("1. Background Music Routing & Monitoring"));
    StudioModal::addIconItem (menu, 1, TRANS ("Mix Background Music into Output (Hear in Headphones / Stream)"), StudioIcons::headphones, true, mixIn, plain);
    StudioModal::addIconItem (menu, 2, muted ? TRANS ("Unmute Background Music") : TRANS ("Mute Background Music"), StudioIcons::volume, true, muted, plain);
    StudioModal::addIconItem (menu, 3, TRANS ("Reset Music Volume to 80%"), StudioIcons::slidersHorizontal, true, false, plain);
    StudioModal::addIconItem (menu, 4, TRANS ("Set Music Volume to 100%"), StudioIcons::slidersHorizontal, true, false, plain);
    menu.addSeparator();
    menu.addSectionHeader (TRANS ("2. Background music source (system audio capture)"));
    StudioModal::addIconItem (menu, 10, TRANS ("Auto-Detect Default System Audio (%name%)").replace ("%name%", audioProcessor.getDetectedSystemAudioLabel()),
                              StudioIcons::audioLines, true, index == -1, plain);
    for (int i = 0; i < names.size(); ++i)
    {
        const bool physical = routing::systemClassify (names[i]) == routing::DeviceClass::Physical;
        // A source that also carries the program's output gets a warning sign. A physical one can
        // still be chosen, and its text says it is metered but not mixed; any other kind is
        // disabled.
        if (audioProcessor.musicSourceCapturesOwnOutput (names[i]))
            StudioModal::addIconItem (menu, 100 + i,
                                      (physical ? TRANS ("Capture from: %name% (also Zorva's output: metered, not mixed)")
                                                : TRANS ("Capture from: %name% (Zorva's output - would feed back)")).replace ("%name%", names[i]),
                                      StudioIcons::triangleAlert, physical, i == index, plain);
        else
            StudioModal::addIconItem (menu, 100 + i, TRANS ("Capture from: %name%").replace ("%name%", names[i]),
                                      physical ? StudioIcons::tape : StudioIcons::waves, true, i == index, plain);
    }

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    showMenuModal (TRANS ("Music / Background"), menu, [self, names] (int id)
    {
        if (self == nullptr)
            return;
        auto& processor = self->audioProcessor;
        auto* capture = processor.getLoopbackCapture();
        if (id == 1 || id == 2)
        {
            auto& flag = id == 1 ? processor.mixMusicIntoOutput : processor.musicMuted;
            // Both entries are switches, and the reference picks which flag is turned over. The
            // value is read at this moment, not taken from the state the menu was drawn with.
            flag.store (! flag.load());
        }
        else if (id == 3 || id == 4)
        {
            if (auto* p = processor.parameters.getParameter (paramid::musicVolume))
                p->setValueNotifyingHost (p->convertTo0to1 (id == 3 ? 80.0f : 100.0f));
        }
        else if (id == 10 || (id >= 100 && id < 100 + names.size()))
        {
            // Auto leaves a DAW cable and the system routing in place.
            steerMusicCapture (processor, id == 10 ? -1 : id - 100);
            // Picking a source also turns the mixing on, so the choice can be heard. The separate
            // music mute is left as it is.
            processor.mixMusicIntoOutput.store (true);
        }
        else if (id == 50)
        {
            self->showSystemAudioHealthModal();
            return;
        }
        else if (id == 51)
        {
            // The direction comes from the route's state now, not from when the menu was built.
            // The success toast belongs to turning it on; turning it off ends without one.
            const bool enable = capture == nullptr || ! capture->autoRouteActive.load();
            if (self->enableMacAutoLoopbackWithPinning (enable) && enable)
                StudioToast::show (StudioToast::Type::success,
                                   TRANS ("Auto-Route through %name% is on!").replace ("%name%", currentSystemOutput()),
                                   TRANS ("Background music meters & AI Key are ready."), 4200);
            // The method just called has already refreshed the fields and repainted the window.
            return;
        }
        else
        {
            return;
        }
        self->repaint();
    });
}

// Builds the status list from current values. The capture is told to restart and the fields are
// refreshed before any line is written, because the labels, deviceOpen and outputIsVirtual are
// read from those fields. The restart does not finish here, so the music line can still show a
// state in between.
void CalvaneAudioProcessorEditor::showSystemAudioHealthModal()
{
    auto* capture = audioProcessor.getLoopbackCapture();
    if (capture != nullptr)
    {
        capture->restartRequested.store (true);
        capture->notify();
    }
    refreshAudioDeviceState();

    const auto systemOutput = audioProcessor.getSystemDefaultOutputDeviceName();
    const bool autoRouted = capture != nullptr && capture->autoRouteActive.load();
    const auto livestream = audioProcessor.getMixOutDeviceName();
    const auto& p = lookAndFeel.getPalette();

    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("1. Audio status"));
    StudioModal::addInfoItem (menu, 901, "Micro: " + inputLabel, StudioIcons::mic, deviceOpen ? p.accentGreen : p.accentRed);
    StudioModal::addInfoItem (menu, 902, "Tai nghe / Loa: " + outputLabel, StudioIcons::headphones,
                              outputIsVirtual ? p.accentAmber : p.accentGreen);
    const juce::String streamPrefix ("Livestream (OBS / TikTok): ");
    // There are three cases: no livestream output, one that runs, and one that is chosen but has
    // stopped. The sink is tested for null first, because a name can be set while no sink exists.
    if (livestream.isEmpty())
        StudioModal::addInfoItem (menu, 905, streamPrefix + TRANS ("off"), StudioIcons::broadcast, p.textMuted);
    else if (audioProcessor.getMixOutSink() != nullptr && audioProcessor.getMixOutSink()->isRunning())
        StudioModal::addInfoItem (menu, 905, streamPrefix + livestream, StudioIcons::broadcast, p.accentGreen);
    else
        StudioModal::addInfoItem (menu, 905, streamPrefix + livestream + TRANS (" stopped (device unplugged or reconfigured)"),
                                  StudioIcons::broadcast, p.accentRed);
    if (livestream.isNotEmpty() && routing::routesInto (systemOutput, livestream, routing::systemLookup()))
        StudioModal::addInfoItem (menu, 906,
                                  TRANS ("The system output plays straight to %name%: OBS will get the music twice. Set the system output back to speakers / headphones")
                                      .replace ("%name%", systemOutput),
                                  StudioIcons::triangleAlert, p.accentAmber);
    // describeMusicSource fills in the severity along with its text. 0 is shown green, 1 amber
    // with the loading icon, and anything else red.
    int severity = 0;
    const auto music = AudioRoutingPanel::describeMusicSource (*makeRoutingPanelHost (audioProcessor), severity);
    StudioModal::addInfoItem (menu, 903, TRANS ("Background music") + ": " + music,
                              severity == 1 ? StudioIcons::loader : StudioIcons::music,
                              severity == 0 ? p.accentGreen : severity == 1 ? p.accentAmber : p.accentRed);
    StudioModal::addInfoItem (menu, 907, TRANS ("Technical details") + ": " + audioProcessor.getMusicCaptureDiagnostics(),
                              StudioIcons::circleInfo, p.textMuted);
    if (outputIsVirtual)
        StudioModal::addInfoItem (menu, 904,
                                  TRANS ("Zorva is playing to %name% (virtual device): your headphones won't hear Zorva")
                                      .replace ("%name%", audioProcessor.copyHostDevices().output),
                                  StudioIcons::triangleAlert, p.accentAmber);
    menu.addSeparator();
    menu.addSectionHeader (TRANS ("2. Actions"));
    const juce::Colour plain = juce::Colours::transparentBlack;
    // The sound server never refuses to record system audio, so no permission action is offered.
    if (autoRouted && audioProcessor.getDawMusicCable().isEmpty())
        StudioModal::addIconItem (menu, 11, TRANS ("Set the system output back to speakers / headphones (turn off the old Auto-Route)"),
                                  StudioIcons::speaker, true, false, plain);
    StudioModal::addIconItem (menu, 4, TRANS ("Open background music settings..."), StudioIcons::slidersHorizontal, true, false, plain);
    StudioModal::addIconItem (menu, 3, TRANS ("Scan audio devices again"), StudioIcons::refresh, true, false, plain);

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    showMenuModal (TRANS ("Audio status"), menu, [self] (int id)
    {
        // The information lines have ids in the 900s that no branch below handles, so picking one
        // does nothing, just like closing the list.
        if (self == nullptr || id == 0)
            return;
        auto* capture = self->audioProcessor.getLoopbackCapture();
        if (id == 3)
        {
            // This repeats the request made when the list opened, so it is the refresh and the
            // delayed reopening that bring the new lines.
            if (capture != nullptr)
            {
                capture->restartRequested.store (true);
                capture->notify();
            }
            self->refreshAudioDeviceState();
            self->repaint();
            // Shown again once the rescan had a moment, with fresh lines.
            juce::Timer::callAfterDelay (250, [self]
            {
                if (self != nullptr)
                    self->showSystemAudioHealthModal();
            });
        }
        else if (id == 4)
        {
            self->showMusicCardPopup();
        }
        else if (id == 11)
        {
            if (capture != nullptr)
            {
                // The fresh cushion is requested before the route is switched, so music buffered
                // from the old route is not carried into the new one.
                self->audioProcessor.requestMusicReprime();
                capture->setMacAutoRouteToLoopback (false, {});
            }
            self->refreshAudioDeviceState();
            self->repaint();
            StudioToast::show (StudioToast::Type::info, TRANS ("Original output restored"),
                               TRANS ("The system output is back on your speakers / headphones."), 3600);
        }
    });
}

// Turning the route on first makes sure the program has a real microphone and a real output of its
// own, then switches the system's sound. Turning it off skips that part. The result is what the
// capture reports, or false when there is no capture.
bool CalvaneAudioProcessorEditor::enableMacAutoLoopbackWithPinning (bool enable)
{
    auto* manager = appaudio::deviceManager();
    if (enable && manager != nullptr)
    {
        auto setup = manager->getAudioDeviceSetup();
        const auto input = setup.inputDeviceName;
        const auto output = setup.outputDeviceName;
        bool micChanged = false;

        // The microphone: a real one instead of none, a cable or the program's own tap.
        if (input.isEmpty() || routing::hasVirtualName (input) || routing::hasTapPrefix (input))
            if (auto* type = scannedCurrentType (*manager))
            {
                const auto pick = routing::pickStartupMic (routing::userDeviceNames (*type, true));
                // With no suitable microphone found, the input stays as it is and the route is
                // still attempted.
                if (pick.isNotEmpty())
                {
                    setup.inputDeviceName = pick;
                    setup.useDefaultInputChannels = true;
                    micChanged = true;
                }
            }

        // The headphones: a real output instead of none or a cable, which the route is about to take.
        const auto isCable = [] (const juce::String& name)
        {
            // Wider than isVirtualOutput: either a virtual-looking name or any class other than
            // physical is enough. A device must pass both tests to count as real headphones.
            return routing::hasVirtualName (name) || routing::systemClassify (name) != routing::DeviceClass::Physical;
        };
        // The microphone and the output are collected in one setup and applied together, so the
        // devices reopen once at most, and not at all when both were fine.
        bool apply = micChanged;
        if (output.isEmpty() || isCable (output))
        {
            // The system's default output is preferred, since that is where the user listens now.
            // Only if it is empty or a cable is the type's list searched, and the first real
            // output there is taken.
            auto pin = audioProcessor.getSystemDefaultOutputDeviceName();
            if (pin.isEmpty() || isCable (pin))
            {
                pin.clear();
                if (auto* type = scannedCurrentType (*manager))
                    for (const auto& name : routing::userDeviceNames (*type, false))
                        if (! isCable (name))
                        {
                            pin = name;
                            break;
                        }
            }
            // Without any real output the setup keeps the one it has, and the microphone change
            // alone may still be applied.
            if (pin.isNotEmpty())
            {
                setup.outputDeviceName = pin;
                setup.useDefaultOutputChannels = true;
                apply = true;
            }
        }
        if (apply)
            manager->setAudioDeviceSetup (setup, true);
    }

    bool result = false;
    if (auto* capture = audioProcessor.getLoopbackCapture())
    {
        audioProcessor.requestMusicReprime();
        result = capture->setMacAutoRouteToLoopback (enable, {});
    }
    refreshAudioDeviceState();
    repaint();
    return result;
}

void CalvaneAudioProcessorEditor::openAudioDeviceSettingsModal()
{
    // The first-run notice ends as soon as the settings are asked for. This stands before the
    // manager test, so it also holds inside a plug-in host.
    if (firstRunAudioSetup)
    {
        firstRunAudioSetup = false;
        updateTopNotice();
    }

    auto* manager = appaudio::deviceManager();
    if (manager == nullptr)
    {
        // Inside a plug-in host the host owns the devices: say so instead.
        if (appDialog == nullptr)
            return;
        const auto& p = lookAndFeel.getPalette();
        juce::AttributedString text;
        text.append (TRANS ("In plugin mode, audio devices, drivers, sample rate and buffer size are managed by your DAW / host application.") + "\n\n",
                     juce::Font (13.5f), p.textPrimary);
        text.append (TRANS ("Open the audio settings of your host to change them."), juce::Font (13.5f), p.textSecondary);
        appDialog->begin (TRANS ("Audio & MIDI Settings"), TRANS ("Managed by the host"), StudioModal::tapeIcon, 560);
        // The dialog is shared with other content, so a handler left from an earlier use must not
        // run when this text is dismissed.
        appDialog->onDismiss = nullptr;
        appDialog->attachContent (std::make_unique<TextPanel> (text));
        return;
    }

    // The panel may call these actions long after this method has returned. Each one therefore
    // checks that the window still exists, and those that change devices look the manager up again
    // instead of keeping the pointer from above.
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    AudioRoutingPanel::Actions actions;
    actions.onMicDevice = [self] (const juce::String& name)
    {
        auto* manager = appaudio::deviceManager();
        if (self == nullptr || manager == nullptr || self->audioProcessor.micHearsOwnOutput (name))
            return;
        // Messages raised from the routing screen need the dialog as their host, so this action
        // reports errors by toast where the header's microphone popup uses an alert window.
        auto* host = dialogHost (self->appDialog.get());
        if (routing::systemClassify (name) != routing::DeviceClass::Physical)
            StudioToast::show (StudioToast::Type::warning, TRANS ("%name% is a virtual device").replace ("%name%", name),
                               TRANS ("It isn't a microphone itself: make sure it carries your voice, not the music or Zorva's output."),
                               6000, host);
        auto setup = manager->getAudioDeviceSetup();
        setup.inputDeviceName = name;
        setup.useDefaultInputChannels = true;
        const auto error = manager->setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
            StudioToast::show (StudioToast::Type::error, TRANS ("Audio Device Error"), error, 6000, host);
        self->refreshAudioDeviceState();
        self->repaint();
    };
    actions.onChannelMode = [self] (int mode)
    {
        if (self == nullptr)
            return;
        self->audioProcessor.setInputChannelMode (mode);
        self->repaint();
    };
    // Choosing a capture source by hand ends DAW mode. Nothing happens when no cable is set, and
    // the error text is not shown.
    auto endDawMode = [] (CalvaneAudioProcessor& processor)
    {
        juce::String ignored;
        if (processor.getDawMusicCable().isNotEmpty())
            processor.setDawMusicCable ({}, ignored);
    };
    actions.onMusicDevice = [self, endDawMode] (int index)
    {
        if (self == nullptr)
            return;
        // DAW mode is left before the capture is steered, so the source chosen here is the last
        // one set.
        endDawMode (self->audioProcessor);
        steerMusicCapture (self->audioProcessor, index);
        self->audioProcessor.mixMusicIntoOutput.store (true);
        self->repaint();
    };
    actions.onOutputDevice = [self] (const juce::String& name)
    {
        auto* manager = appaudio::deviceManager();
        if (self == nullptr || manager == nullptr || self->blockOutputThatLoopsIntoMic (name))
            return;
        auto setup = manager->getAudioDeviceSetup();
        setup.outputDeviceName = name;
        setup.useDefaultOutputChannels = true;
        const auto error = manager->setAudioDeviceSetup (setup, true);
        if (error.isNotEmpty())
            StudioToast::show (StudioToast::Type::error, TRANS ("Audio Device Error"), error, 6000, dialogHost (self->appDialog.get()));
        // The new output may be the very device the music is recorded from; in that case the
        // capture goes back to automatic.
        self->releaseMusicSourceThatLoops (name);
        self->refreshAudioDeviceState();
        self->repaint();
    };
    actions.onLivestreamOutput = [self] (const juce::String& name)
    {
        if (self != nullptr)
            self->applyLivestreamOutput (name);
    };
    actions.onDawCable = [self] (const juce::String& cable)
    {
        if (self == nullptr)
            return;
        juce::String error;
        auto* host = dialogHost (self->appDialog.get());
        if (self->audioProcessor.setDawMusicCable (cable, error))
            StudioToast::show (StudioToast::Type::success, TRANS ("DAW mode on"),
                               TRANS ("System audio now plays through %name% into Zorva. It goes back to your speakers when you leave DAW mode or quit Zorva.")
                                   .replace ("%name%", cable),
                               7000, host);
        else
            StudioToast::show (StudioToast::Type::error, TRANS ("DAW mode not started"), error, 7000, host);
        self->repaint();
    };
    actions.onMusicApp = [self, endDawMode] (const juce::String& key)
    {
        if (self == nullptr)
            return;
        endDawMode (self->audioProcessor);
        // An application is recorded through index -1, not through a playback device, so the
        // device choice is dropped before the key selects the application.
        steerMusicCapture (self->audioProcessor, -1);
        self->audioProcessor.mixMusicIntoOutput.store (true);
        self->audioProcessor.setMusicApp (key);
        self->repaint();
    };

    // At least two channels are offered in each direction, even when the processor itself has
    // fewer: one input gives 2, four inputs give 4.
    auto selector = std::make_unique<AudioSettingsPanel> (*manager, juce::jmax (2, audioProcessor.getTotalNumInputChannels()),
                                                          juce::jmax (2, audioProcessor.getTotalNumOutputChannels()));
    selector->setSize (600, 400);
    // The routing panel takes over the actions and the selector, and the page below takes over the
    // panel. The manager and the look and feel are only referred to, so they must outlive the
    // page.
    auto panel = std::make_unique<AudioRoutingPanel> (makeRoutingPanelHost (audioProcessor), *manager, lookAndFeel, std::move (actions), std::move (selector));
    // The routing screen is a page of the Settings dialog's Audio tab.
    showSettingsPage (0, TRANS ("Audio Routing"), std::move (panel));
}

void CalvaneAudioProcessorEditor::askSpeakerMode()
{
    if (appDialog == nullptr)
        return;
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    audioprompts::show (audioprompts::Prompt::speakerMode, *appDialog, lookAndFeel, juce::Component::SafePointer<juce::Component> (this), [self]
    {
        if (self == nullptr)
            return;
        if (auto* p = self->audioProcessor.parameters.getParameter (paramid::speakerMode))
            p->setValueNotifyingHost (1.0f);
        // The microphone is unmuted only while speakerPauseActive is set. Without that flag the
        // mute has another reason, such as the user's own switch, and stays.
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
        // The live page may not exist yet; then there are no outputs to turn off, and the repaint
        // covers the header alone. With the page present, the tab strip is redrawn as well.
        if (self->livePage != nullptr)
            self->livePage->turnOutputsOff();
        self->repaint (self->livePage != nullptr ? self->headerArea.getUnion (self->tabStripArea) : self->headerArea);
    });
}

void CalvaneAudioProcessorEditor::askClearFeedbackNotches()
{
    if (appDialog == nullptr)
        return;
    // The prompt works through the host object it is handed, so the window keeps no state for this
    // question and passes no callback.
    audioprompts::askClearFeedbackNotches (*appDialog, lookAndFeel, juce::Component::SafePointer<juce::Component> (this),
                                           makeMicSetupHost (audioProcessor));
}

void CalvaneAudioProcessorEditor::applyBalanceFix()
{
    auto host = makeMicSetupHost (audioProcessor);
    const auto lines = audioprompts::applyBalanceFix (*host);
    // The chip is hidden before the layout runs, so the layout already counts without it. It goes
    // even when the fix had nothing to change.
    balanceChipVisible = false;
    resized();
    repaint();
    // The lines name what was changed and are joined into one text. An empty list means no change,
    // so no success is announced.
    if (! lines.isEmpty())
        StudioToast::show (StudioToast::Type::success, TRANS ("Voice and music rebalanced"), lines.joinIntoString (", "), 3600);
}

juce::String CalvaneAudioProcessorEditor::balanceChipText (float balance) const
{
    // The wording lives with the other audio prompts and depends only on the balance passed in,
    // not on the window's state.
    return audioprompts::balanceChipText (balance);
}
