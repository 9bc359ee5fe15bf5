// The routing screen's model: its lists, rows, texts, timer and actions. The layout,
// painting and hit-testing are in AudioRoutingPanelPaint.cpp.
#include "routing/AudioRoutingPanel.h"
#include "dsp/ParameterTable.h"
#include "routing/DeviceClassification.h"
#include "routing/StartupDevices.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/StudioToast.h"

const char* const AudioRoutingPanel::cableGuideSlug = "huong-dan-am-thanh-livestream-linux-pipewire-pulseaudio-zorva-studio";

namespace
{
bool isVirtualClass (routing::DeviceClass c)
{
    return c == routing::DeviceClass::VirtualCable || c == routing::DeviceClass::AppDevice;
}

// Goes by the name of the device type. For such a type refreshLists does not sort microphones or
// outputs by virtual class, and the output name stands in for an empty input name.
bool isAsio (const juce::String& typeName)
{
    return typeName.containsIgnoreCase ("ASIO");
}
}

// Finds the name a streaming program must pick to hear what is played into the given device. It
// tries the cable's other end by renaming, then the monitor source of the sink, and falls back to
// the guessed or the given name.
juce::String AudioRoutingPanel::obsDeviceFor (const juce::String& name)
{
    juce::String otherEnd;
    const int at = name.indexOfIgnoreCase ("Input");
    // The word is swapped in place: "My Input 1" becomes "My Output 1", 5 being the length of
    // "Input". The class check keeps a physical device whose name contains "Input" from being
    // renamed.
    if (at >= 0 && isVirtualClass (routing::systemClassify (name)))
        otherEnd = name.substring (0, at) + "Output" + name.substring (at + 5);

    const auto devices = routing::systemDevices();
    // With no device list to check against, the guess is accepted as it is; otherwise it must
    // exist.
    if (otherEnd.isNotEmpty() && (devices.empty() || routing::findDevice (otherEnd, devices) != nullptr))
        return otherEnd;

    // A sink cannot be recorded directly, but the sound server offers its monitor as a source,
    // matched here by the sink's internal name.
    if (const auto* sink = routing::findDevice (name, devices); sink != nullptr && ! sink->isMonitor)
        for (const auto& d : devices)
            if (d.isMonitor && d.monitorOf == sink->name)
                return routing::displayNameOf (d);

    return otherEnd.isNotEmpty() ? otherEnd : name;
}

//==============================================================================
AudioRoutingPanel::AudioRoutingPanel (std::unique_ptr<RoutingPanelHost> h, juce::AudioDeviceManager& m, ModernLookAndFeel& laf,
                                      Actions a, std::unique_ptr<juce::Component> selector)
    : host (std::move (h)), manager (m), lookAndFeel (laf), actions (std::move (a)), deviceSelector (std::move (selector))
{
    for (auto* box : { &inputBox, &musicDeviceBox, &outputBox, &livestreamBox })
    {
        addAndMakeVisible (*box);
        // box is captured by value because the loop variable is gone when the callback runs; it
        // points to a member, which lives as long as the panel.
        box->onChange = [this, box] { onBoxChanged (*box); };
    }

    const char* channelTexts[3] = { "Auto (In 1 + 2)", "In 1 (XLR)", "In 2 (Line / Inst)" };
    for (int n = 0; n < 3; ++n)
    {
        auto& b = channelButtons[n];
        b.setButtonText (juce::translate (channelTexts[n]));
        // n is the mode number itself; refreshLists compares it with the host's inputChannelMode.
        // Since the forced refresh sets the buttons from the host, they show the mode in force and
        // not merely the click.
        b.onClick = [this, n]
        {
            if (actions.onChannelMode)
                actions.onChannelMode (n);
            refreshLists (true);
        };
        addAndMakeVisible (b);
    }

    for (auto* s : { &micVolumeSlider, &musicVolumeSlider, &monitorLevelSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s->onValueChange = [this] { repaint(); };
        addAndMakeVisible (*s);
    }
    auto& tree = host->parameters();
    // A parameter missing from the tree gives a null attachment, and its slider then moves without
    // controlling anything.
    auto attach = [&tree] (const char* id, juce::Slider& s) -> std::unique_ptr<Attachment>
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            return {};
        return std::make_unique<Attachment> (*parameter, s, nullptr);
    };
    micVolumeAttachment = attach (paramid::micVolume, micVolumeSlider);
    musicVolumeAttachment = attach (paramid::musicVolume, musicVolumeSlider);
    monitorLevelAttachment = attach (paramid::monitorLevel, monitorLevelSlider);

    copyButton.setButtonText (juce::translate ("Copy"));
    copyButton.onClick = [this] { copyLivestreamDevice(); };
    addAndMakeVisible (copyButton);

    if (deviceSelector != nullptr)
        addChildComponent (*deviceSelector);

    manager.addChangeListener (this);
    refreshApps();
    // The lists are filled before setSize causes the first layout, and the timer starts last, so
    // that no tick meets empty lists.
    refreshLists (true);
    setSize (820, 480);
    startTimerHz (15);
}

AudioRoutingPanel::~AudioRoutingPanel()
{
    // The timer and the listener both call back into this object, so they are cut off before any
    // member is destroyed.
    stopTimer();
    manager.removeChangeListener (this);
    // Application metering runs only while the screen exists.
    host->releaseAppMeters();
}

//==============================================================================
void AudioRoutingPanel::refreshApps()
{
    // Rebuilds the rows from the host's application list. Row 0 has an empty key and stands for
    // all system audio; after it come the applications that are playing, plus the chosen one even
    // when it is silent.
    const auto apps = host->refreshMusicApps();
    const auto current = host->copyStrings().musicApp;
    // An empty list counts as one row, here and in the comparison at the end, so the first fill
    // does not force a new layout when just row 0 results.
    const auto oldCount = juce::jmax<size_t> (1, appRows.size());

    appRows.clear();
    appRows.push_back ({ {}, juce::translate ("All system audio (except Zorva)"), false });

    bool matched = false;
    for (const auto& app : apps)
    {
        const bool isCurrent = current.isNotEmpty() && app.key == current;
        matched = matched || isCurrent;
        if (! app.runningOutput && ! isCurrent)
            continue;
        // Six rows are the limit, row 0 included, but the chosen application is exempt: if it
        // comes after five playing ones, it becomes the seventh row.
        if (appRows.size() >= 6 && ! isCurrent)
            continue;
        appRows.push_back ({ app.key, app.displayName, app.runningOutput });
    }

    // The chosen application has no stream at the moment, so its row is made from the stored key:
    // "org.example.player" shows as "player", a key without a dot as it is. Without this row the
    // current choice would be invisible.
    if (current.isNotEmpty() && ! matched)
    {
        const int dot = current.lastIndexOfChar ('.');
        appRows.push_back ({ current, dot >= 0 ? current.substring (dot + 1) : current, false });
    }

    // The layout depends on the number of rows; a change of name or playing state needs just a
    // repaint.
    if (juce::jmax<size_t> (1, appRows.size()) != oldCount)
        resized();
    repaint (layout.appList);
}

// Falls back to the first type when none carries the current name; null means that there are no
// types at all. The manager keeps ownership.
const juce::AudioIODeviceType* AudioRoutingPanel::currentType() const
{
    auto& types = manager.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            return t;
    return types.isEmpty() ? nullptr : types.getFirst();
}

// Refills the four device boxes from the host and the device manager. An unforced call stops early
// when names and choices equal those of the last fill. An open popup stops a forced call too; the
// signature then stays old, so a later timer call picks up the difference.
void AudioRoutingPanel::refreshLists (bool force)
{
    // A list never changes under the user's eyes.
    for (auto* box : { &inputBox, &musicDeviceBox, &outputBox, &livestreamBox })
        if (box->isPopupActive())
            return;

    auto* type = const_cast<juce::AudioIODeviceType*> (currentType());
    if (type == nullptr)
        return;
    const auto typeName = manager.getCurrentAudioDeviceType();
    const bool asio = isAsio (typeName);
    const auto setup = manager.getAudioDeviceSetup();
    auto currentInput = setup.inputDeviceName;
    // An ASIO driver serves input and output as one device, so the output name also identifies the
    // microphone.
    if (currentInput.isEmpty() && asio)
        currentInput = setup.outputDeviceName;
    const auto currentOutput = setup.outputDeviceName;
    const auto strings = host->copyStrings();
    // -1 means that no device is being captured and later selects the "No device" item.
    const int captureIndex = host->hasCapture() ? host->selectedDevice() : -1;
    const int mode = host->state().inputChannelMode;

    const auto inputs = routing::userDeviceNames (*type, true);
    const auto outputs = routing::userDeviceNames (*type, false);
    const auto music = host->playbackDeviceNames();
    juce::StringArray livestream;
    for (const auto& d : host->livestreamDevices())
        if (! routing::hasTapPrefix (d))
            livestream.add (d);

    // Set before the signature check so that obsHintText sees a current value even when the boxes
    // are left alone. An AppDevice does not count as a cable here, although isVirtualClass accepts
    // it.
    noVirtualCable = true;
    for (const auto& d : livestream)
        if (routing::systemClassify (d) == routing::DeviceClass::VirtualCable)
            noVirtualCable = false;

    // The channel mode is not part of the signature, so the buttons are set before the early
    // return.
    for (int n = 0; n < 3; ++n)
        channelButtons[n].setToggleState (mode == n, juce::dontSendNotification);

    // Holds the names and the current choices, so a new selection refills the boxes even when the
    // devices are the same: the disabled items depend on it.
    const auto signature = juce::StringArray { inputs.joinIntoString ("|"), music.joinIntoString ("|"),
                                               outputs.joinIntoString ("|"), livestream.joinIntoString ("|"),
                                               currentInput, currentOutput, strings.livestream,
                                               juce::String (captureIndex), strings.dawCable }
                               .joinIntoString ("#");
    if (! force && signature == listsSignature)
        return;
    listsSignature = signature;

    // While the flag is set, onBoxChanged ignores the boxes. The old value is put back at the end,
    // so a nested call does not clear the flag for the outer one.
    const bool wasUpdating = updatingLists;
    updatingLists = true;

    // Microphones: real ones first, then the virtual ones under their own header.
    inputNames = inputs;
    // Item ids are list index + 1, because a ComboBox uses 0 for "nothing selected". Blank names
    // are skipped without renumbering, so onBoxChanged can turn an id back into an index of
    // inputNames.
    inputBox.clear (juce::dontSendNotification);
    juce::Array<int> heldBack;
    for (int i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].isEmpty())
            continue;
        if (! asio && routing::systemClassify (inputs[i]) != routing::DeviceClass::Physical)
            heldBack.add (i);
        else
            inputBox.addItem (inputs[i], i + 1);
    }
    if (! heldBack.isEmpty())
    {
        inputBox.addSectionHeading (juce::translate ("Virtual devices (not recommended as a microphone)"));
        for (int i : heldBack)
        {
            // A microphone that would hear the program's own output stays visible with the reason
            // in its text, but cannot be picked.
            if (host->micHearsOwnOutput (inputs[i]))
            {
                inputBox.addItem (juce::translate ("%name% (Zorva's output - would feed back)").replace ("%name%", inputs[i]), i + 1);
                inputBox.setItemEnabled (i + 1, false);
            }
            else
            {
                inputBox.addItem (inputs[i], i + 1);
            }
        }
    }
    // A device missing from the list gives index -1, hence id 0 and an empty selection.
    inputBox.setSelectedId (inputs.indexOf (currentInput) + 1, juce::dontSendNotification);

    // Music devices, then DAW mode through each virtual cable.
    musicDeviceNames = music;
    musicDeviceBox.clear (juce::dontSendNotification);
    // This box shares one id space: 1 is no device, index + 2 captures a device, index + 1000
    // routes system audio through a cable. The device at index 2 is thus 4 or 1002. The ranges
    // stay apart for up to 998 names.
    musicDeviceBox.addItem (juce::translate ("No device (use the app list above)"), 1);
    if (! music.isEmpty())
    {
        musicDeviceBox.addSectionHeading (juce::translate ("Capture a specific device"));
        for (int i = 0; i < music.size(); ++i)
        {
            if (music[i].isEmpty())
                continue;
            const bool own = host->musicSourceCapturesOwnOutput (music[i]);
            const bool physical = routing::systemClassify (music[i]) == routing::DeviceClass::Physical;
            // Capturing the own output through a virtual device is barred. On a physical device
            // the choice stays open, since it is then metered without being mixed.
            if (own && ! physical)
            {
                musicDeviceBox.addItem (juce::translate ("%name% (Zorva's output - would feed back)").replace ("%name%", music[i]), i + 2);
                musicDeviceBox.setItemEnabled (i + 2, false);
            }
            else if (own)
            {
                musicDeviceBox.addItem (juce::translate ("%name% (also Zorva's output: metered, not mixed)").replace ("%name%", music[i]), i + 2);
            }
            else
            {
                musicDeviceBox.addItem (music[i], i + 2);
            }
        }
        bool headed = false;
        for (int i = 0; i < music.size(); ++i)
        {
            // A cable appears a second time here, under its other id, since capturing it and
            // routing all system audio into it are different actions.
            if (music[i].isEmpty() || routing::systemClassify (music[i]) != routing::DeviceClass::VirtualCable)
                continue;
            if (! headed)
                musicDeviceBox.addSectionHeading (juce::translate ("DAW mode: system audio through a virtual cable"));
            headed = true;
            if (host->musicSourceCapturesOwnOutput (music[i]))
            {
                musicDeviceBox.addItem (juce::translate ("%name% (Zorva's output - needs a second cable)").replace ("%name%", music[i]), i + 1000);
                musicDeviceBox.setItemEnabled (i + 1000, false);
            }
            else
            {
                musicDeviceBox.addItem (juce::translate ("Route system audio into %name%").replace ("%name%", music[i]), i + 1000);
            }
        }
    }
    // A DAW cable found in the list wins over the capture index, as the capture may be running on
    // that same cable. For index 2 the box selects 1002 rather than 4.
    const int cableIndex = strings.dawCable.isNotEmpty() ? music.indexOf (strings.dawCable) : -1;
    musicDeviceBox.setSelectedId (cableIndex >= 0 ? 1000 + cableIndex : (captureIndex < 0 ? 1 : captureIndex + 2),
                                  juce::dontSendNotification);

    // Headphones and speakers.
    outputNames = outputs;
    outputBox.clear (juce::dontSendNotification);
    for (int i = 0; i < outputs.size(); ++i)
    {
        const auto& name = outputs[i];
        if (name.isEmpty())
            continue;
        const bool counts = ! asio && isVirtualClass (routing::systemClassify (name));
        // Tested first, so a livestream cable is labelled as in use and not merely as virtual. The
        // livestream box bars the current output in the same way, which keeps one device from
        // being picked for both.
        if (name == strings.livestream)
        {
            outputBox.addItem (juce::translate ("%name% (in use for Livestream Output)").replace ("%name%", name), i + 1);
            outputBox.setItemEnabled (i + 1, false);
        }
        else if (counts)
        {
            outputBox.addItem (juce::translate ("%name% (virtual - use Livestream Output)").replace ("%name%", name), i + 1);
            outputBox.setItemEnabled (i + 1, false);
        }
        else if (routing::isBluetooth (name))
        {
            outputBox.addItem (juce::translate ("%name% (Bluetooth - high latency)").replace ("%name%", name), i + 1);
        }
        else
        {
            outputBox.addItem (name, i + 1);
        }
    }
    outputBox.setSelectedId (outputs.indexOf (currentOutput) + 1, juce::dontSendNotification);

    // Livestream outputs: virtual cables first.
    livestreamNames = livestream;
    livestreamBox.clear (juce::dontSendNotification);
    livestreamBox.addItem (juce::translate ("Off"), 1);
    // The first pass adds virtual devices, the second the rest. Ids come from the list index, here
    // + 2 because 1 is "Off", so the order of adding does not affect them.
    for (int pass = 0; pass < 2; ++pass)
    {
        bool headed = false;
        for (int i = 0; i < livestream.size(); ++i)
        {
            const auto& name = livestream[i];
            // Compares the device's class with the pass, so each named device is added in exactly
            // one of the two.
            if (name.isEmpty() || isVirtualClass (routing::systemClassify (name)) != (pass == 0))
                continue;
            if (! headed)
                livestreamBox.addSectionHeading (juce::translate (pass == 0 ? "Virtual cables (recommended)" : "Other outputs"));
            headed = true;
            if (name == currentOutput)
            {
                livestreamBox.addItem (juce::translate ("%name% (in use as headphones / speakers)").replace ("%name%", name), i + 2);
                livestreamBox.setItemEnabled (i + 2, false);
            }
            else
            {
                livestreamBox.addItem (name, i + 2);
            }
        }
    }
    // A stored output that is absent from the list selects "Off", yet the stored name remains and
    // keeps the copy button enabled.
    const int streamIndex = strings.livestream.isNotEmpty() ? livestream.indexOf (strings.livestream) : -1;
    livestreamBox.setSelectedId (streamIndex >= 0 ? streamIndex + 2 : 1, juce::dontSendNotification);

    copyButton.setEnabled (strings.livestream.isNotEmpty());
    repaint();
    updatingLists = wasUpdating;
}

// Translates an item id back into a device and hands it to the matching action. The names are
// those copied at the last fill, so the id refers to what the user saw even if devices have
// changed since.
void AudioRoutingPanel::onBoxChanged (juce::ComboBox& box)
{
    const int id = box.getSelectedId();
    // Id 0 is an empty selection, not a choice; changes made during a refill are not the user's
    // either.
    if (updatingLists || id == 0)
        return;

    if (&box == &inputBox)
    {
        if (id <= inputNames.size() && actions.onMicDevice)
            actions.onMicDevice (inputNames[id - 1]);
    }
    else if (&box == &musicDeviceBox)
    {
        if (id >= 1000)
        {
            if (id - 1000 < musicDeviceNames.size() && actions.onDawCable)
                actions.onDawCable (musicDeviceNames[id - 1000]);
        }
        else if (actions.onMusicDevice)
        {
            // Id 1, "No device", becomes -1 and the items after it become list indices from 0.
            actions.onMusicDevice (id - 2);
        }
    }
    else if (&box == &outputBox)
    {
        if (id <= outputNames.size() && actions.onOutputDevice)
            actions.onOutputDevice (outputNames[id - 1]);
    }
    else if (&box == &livestreamBox)
    {
        if (actions.onLivestreamOutput)
            actions.onLivestreamOutput (id == 1 ? juce::String() : livestreamNames[id - 2]);
    }
    // Forced, so that the box returns to the host's actual setting if the action did not take the
    // choice.
    refreshLists (true);
}

void AudioRoutingPanel::copyLivestreamDevice()
{
    // Copies the end that a recording program can select, which may differ from the name shown in
    // the livestream box.
    const auto text = obsDeviceFor (host->copyStrings().livestream);
    if (text.isEmpty())
        return;
    juce::SystemClipboard::copyTextToClipboard (text);
    StudioToast::show (StudioToast::Type::success, juce::translate ("Done"),
                       juce::translate ("Copied: %name%").replace ("%name%", text), 2500, this);
}

void AudioRoutingPanel::rowClicked (int row)
{
    // Row 0 passes an empty key, which selects all system audio.
    if (! actions.onMusicApp || row < 0 || row >= (int) appRows.size())
        return;
    actions.onMusicApp (appRows[(size_t) row].key);
    refreshApps();
    refreshLists (true);
}

//==============================================================================
juce::String AudioRoutingPanel::describeMusicSource (const RoutingPanelHost& host, int& severity)
{
    return describeMusicSource (host, host.state().musicCaptureStatus, severity);
}

// Turns a capture status into a sentence. Taking the status as an argument lets a caller describe
// one other than the host's current value. Severity 2 makes statusText show the sentence in red;
// with 0 or 1 it moves on to its other checks.
juce::String AudioRoutingPanel::describeMusicSource (const RoutingPanelHost& host, int captureStatus, int& severity)
{
    const auto state = host.state();
    const auto devices = host.playbackDeviceNames();
    const int index = host.hasCapture() ? host.selectedDevice() : -1;
    // An index outside the list gives an empty name, and cases 3 and 4 then use their general
    // wording.
    const auto device = juce::isPositiveAndBelow (index, devices.size()) ? devices[index] : juce::String();
    const auto diagnostics = "  [" + host.musicCaptureDiagnostics() + "]";

    switch (captureStatus)
    {
        case 0:
        {
            severity = 0;
            const auto cable = host.copyStrings().dawCable;
            // In DAW mode the cable explains the sound better than the detected source name, so it
            // is tested first.
            if (cable.isNotEmpty())
                return juce::translate ("DAW mode: system audio plays through %name% into Zorva (given back when Zorva quits)")
                    .replace ("%name%", cable);
            auto text = routing::musicSourceLabel (host.detectedSystemAudioName());
            if (state.tapMutesOriginal)
                text << "  -  " << juce::translate ("the original is muted: volume and mute here control what you hear");
            return text;
        }
        case 1:
            severity = 1;
            return juce::translate ("Starting system audio capture...");
        case 2:
            severity = 2;
            return juce::translate ("The sound server did not allow Zorva to record system audio");
        case 3:
            severity = 2;
            return (device.isNotEmpty() ? juce::translate ("Could not open %name% for capture").replace ("%name%", device)
                                        : juce::translate ("System audio capture did not start. Pick a source in the Background music menu of Audio Routing (the Audio button at the top), or reopen Zorva"))
                   + diagnostics;
        case 4:
            severity = 1;
            return (device.isNotEmpty() ? juce::translate ("%name% sends no audio").replace ("%name%", device)
                                        : juce::translate ("Capture is running but no audio arrives (is anything playing?)"))
                   + diagnostics;
        case 5:
            severity = 2;
            return juce::translate ("No sound server answers: start PulseAudio or PipeWire, or pick the music source device");
        case 6:
            severity = 1;
            return juce::translate ("Capturing, but only silence arrives. If music is playing, check that it is not muted")
                   + diagnostics;
        case 7:
        {
            severity = 1;
            const auto detected = host.detectedSystemAudioName();
            // The application's name is cut out of the host's text: "Waiting for Player" gives
            // "Player", 12 being the length of the marker with its trailing space.
            const int at = detected.indexOf ("Waiting for ");
            const auto name = at >= 0 ? detected.substring (at + 12) : juce::String();
            return juce::translate ("%name% is not playing yet: open it or press play").replace ("%name%", name);
        }
        default:
            // Severity is set even for an unknown status, so the caller does not depend on its
            // earlier value.
            severity = 0;
            return {};
    }
}

juce::String AudioRoutingPanel::monitorSentence (const RoutingPanelHost::State& state)
{
    // The karaoke window overrides direct monitoring: with it open, the sentence about the final
    // mix applies even when tapDirectMonitor is set.
    return state.karaokeWindow || ! state.tapDirectMonitor
               ? juce::translate ("You hear the final mix: voice, music and pads, as the audience does")
               : juce::translate ("Music plays directly from the app (set its headphone volume there); Zorva adds your voice");
}

juce::String AudioRoutingPanel::obsHintText() const
{
    if (host->copyStrings().livestream.isNotEmpty())
        return juce::translate ("In OBS, TikTok, Facebook... choose this microphone:");
    // The flag dates from the last refreshLists call, so this text follows the livestream list as
    // last read.
    if (noVirtualCable)
        return juce::translate ("To stream, set up a virtual cable once (a null sink of the sound server), then pick it here");
    return juce::translate ("Pick a virtual cable to stream");
}

// Picks one message for the banner; the first match wins. Stopped outputs and failed capture come
// before warnings about loops and latency, and the good news comes last. Moving a check changes
// which problem the user sees when several apply.
juce::String AudioRoutingPanel::statusText (juce::Colour& colour, int& icon) const
{
    const auto& p = lookAndFeel.getPalette();
    const auto strings = host->copyStrings();
    const auto mix = host->mixOut();
    // An output is chosen, but its mixer is missing or not running, so the stream gets nothing.
    if (strings.livestream.isNotEmpty() && ! (mix.exists && mix.running))
    {
        colour = p.accentRed;
        icon = StudioIcons::circleX;
        return juce::translate ("Livestream output stopped: %name% is no longer available").replace ("%name%", strings.livestream);
    }
    int severity = 0;
    const auto music = describeMusicSource (*host, severity);
    if (severity == 2)
    {
        colour = p.accentRed;
        icon = StudioIcons::music;
        return juce::translate ("Background music") + ": " + music;
    }
    if (host->state().selfCaptureGuard)
    {
        colour = p.accentAmber;
        icon = StudioIcons::triangleAlert;
        return juce::translate ("The music source is also Zorva's output: it is metered but not mixed");
    }
    const auto output = manager.getAudioDeviceSetup().outputDeviceName;
    // The output box bars virtual devices, but the manager's setup can still name one, so it is
    // checked here as well.
    if (output.isNotEmpty() && isVirtualClass (routing::systemClassify (output)))
    {
        colour = p.accentAmber;
        icon = StudioIcons::triangleAlert;
        return juce::translate ("Headphones / speakers are a virtual cable: you won't hear Zorva");
    }
    if (output.isNotEmpty() && routing::isBluetooth (output))
    {
        colour = p.accentAmber;
        icon = StudioIcons::triangleAlert;
        return juce::translate ("Bluetooth headphones / speakers add 150-300 ms: plug wired headphones into your soundcard to hear yourself in time");
    }
    if (strings.livestream.isNotEmpty())
    {
        colour = p.accentGreen;
        icon = StudioIcons::circleCheck;
        return juce::translate ("No feedback loop. OBS / TikTok receive your voice and music through %name%").replace ("%name%", strings.livestream);
    }
    colour = p.textSecondary;
    icon = StudioIcons::circleInfo;
    return juce::translate ("Livestream is off: OBS / TikTok don't receive Zorva yet");
}

// Joins the texts that the layout has to make room for, so that one comparison tells timerCallback
// whether to lay out again. Colour and icon are dropped because they do not affect sizes.
juce::String AudioRoutingPanel::layoutKey() const
{
    int severity = 0;
    const auto music = describeMusicSource (*host, severity);
    juce::Colour c;
    int icon = 0;
    return juce::StringArray { music, juce::String (severity), monitorSentence (host->state()), obsHintText(),
                               statusText (c, icon), host->copyStrings().livestream }
        .joinIntoString ("\n");
}

// Adds up the delays of voice and music in milliseconds. At 48000 Hz with a 480-sample buffer, 240
// samples of input latency, 240 of processing and 240 of output latency, the input side is 20 ms
// and the output side 15 ms, so voice is 35. With 10 ms capture and a 20 ms music buffer, music is
// 45.
juce::String AudioRoutingPanel::latencyText (bool& warn) const
{
    double inputMs = 0.0, outputMs = 0.0;
    const auto m = host->meters();
    if (auto* device = manager.getCurrentAudioDevice())
    {
        // The floor of 8000 prevents a division by zero when the device reports no rate.
        const double rate = juce::jmax (device->getCurrentSampleRate(), 8000.0);
        const int buffer = device->getCurrentBufferSizeSamples();
        inputMs = (device->getInputLatencyInSamples() + buffer + m.latencySamples) * 1000.0 / rate;
        outputMs = (device->getOutputLatencyInSamples() + buffer) * 1000.0 / rate;
    }
    const double voice = inputMs + outputMs;
    const double music = m.captureLatencyMs + m.bufferMs + outputMs;
    auto whole = [] (double v) { return juce::String (juce::roundToInt (v)); };

    juce::String text;
    text << juce::translate ("Measured latency") << ":   "
         << juce::translate ("voice %n% ms").replace ("%n%", whole (voice)) << "   |   "
         << juce::translate ("music %n% ms").replace ("%n%", whole (music)) << " ("
         << juce::translate ("capture %a% + buffer %b%").replace ("%a%", whole (m.captureLatencyMs)).replace ("%b%", whole (m.bufferMs))
         << ")";
    if (host->copyStrings().livestream.isNotEmpty())
    {
        const auto mix = host->mixOut();
        // Frames waiting in the livestream mixer, as time; without a mixer or a valid rate it
        // shows 0.
        const double ms = mix.exists && mix.sampleRate > 0.0 ? mix.fillFrames * 1000.0 / mix.sampleRate : 0.0;
        text << "   |   " << juce::translate ("livestream +%n% ms").replace ("%n%", whole (ms));
    }
    // Music later than the voice by more than 80 ms raises the warning: with voice at 35, from
    // just above 115.
    warn = music > voice + 80.0;
    return text;
}

//==============================================================================
void AudioRoutingPanel::timerCallback()
{
    // Runs 15 times a second but spreads the work: meters repaint at each tick, applications
    // refresh about once a second, the layout key is compared about twice a second and the device
    // lists every two seconds.
    repaint (layout.appList);
    if (tickCount % 15 == 0)
        refreshApps();
    if (tickCount % 8 == 0)
    {
        const auto key = layoutKey();
        // Laying out again is limited to changed texts; doing it at each check would be wasted
        // work.
        if (key != layoutKeyCache)
        {
            resized();
            repaint();
        }
    }
    repaint (layout.inputMeter.getUnion (layout.musicMeter).expanded (2));
    repaint (layout.musicStatus);
    repaint (layout.outputMeter.getUnion (layout.streamMeter).expanded (2));
    // The counter advances here, after the two checks above, so the list refresh does not fall on
    // the same tick as refreshApps.
    if (++tickCount % 30 == 0)
    {
        refreshLists (false);
        repaint (layout.banner.getUnion (layout.latencyLine));
    }
}

void AudioRoutingPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager reports a change of device or setup, so the boxes are refilled whatever the
    // signature says, unless a popup is open.
    refreshLists (true);
}
