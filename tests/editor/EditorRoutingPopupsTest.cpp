// The main window's device popups, the audio status list and the audio settings page,
// on a device manager of the test's own and the in-memory sound server: what each popup
// lists, what each choice does to the devices and the music capture, and the routing
// screen's actions reaching the device manager.
#include "EditorFixture.h"
#include "app/AudioDeviceAccess.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "dsp/ParameterTable.h"
#include "routing/AudioRoutingPanel.h"
#include "routing/MixOutSink.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include "routing/RoutingPanelFixture.h"
#include "ui/TextPanel.h"
#include "support/FakeSoundServer.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"

using edtest::FreshSettings;
using edtest::makeEditor;
using routingtest::linesOf;

namespace
{
// The three names serve twice: as device names plugged into the fake device type and as text the
// menus must show. The monitor's name is "Monitor of " plus the cable's name, which ties the input
// to the output it records, so change both together.
const juce::String builtIn ("Built-in Audio Analog Stereo");
const juce::String cable ("Stream Cable");
const juce::String cableMonitor ("Monitor of Stream Cable");

// Owns the parts one popup test needs and installs two of them as process-wide test hooks, the
// sound server and the device manager. Menus are caught before they show, and a choice is made by
// calling the caught callback with an item id.
struct PopupBench
{
    PopupBench()
    {
        server->addSink ("stream_cable", cable, {}, {}, 77);   // a null sink: a virtual cable
        // Both hooks are in place before open() builds the processor, so that it meets the fake
        // server and this device manager from its start.
        soundserver::setSharedForTests (server);
        // The two numbers are the input and output channels. The order of plugging fixes the ids
        // in the popups: among outputs the built-in card is 200 and the cable 201, among inputs
        // the microphone is 100 and the cable's monitor 101.
        type->plug (builtIn, 0, 2);
        type->plug (cable, 0, 2);
        type->plug ("USB Mic", 1, 0);
        type->plug (cableMonitor, 2, 0);
        // The manager takes ownership here. The raw pointer stays with the bench so that tests can
        // plug and unplug devices later, and it is valid as long as the manager lives.
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
        manager.initialise (2, 2, nullptr, true);
        appaudio::setDeviceManagerForTests (&manager);
        // The names are set explicitly so that every test starts from the same pair, whatever
        // default the manager opened. The editor does not exist yet, so useDevices skips its
        // refresh.
        useDevices (builtIn, "USB Mic");
    }

    ~PopupBench()
    {
        // The order matters: the editor works on the processor, so it goes first, and both are
        // gone before the hooks are cleared and the device is closed.
        editor.reset();
        processor.reset();
        appaudio::setDeviceManagerForTests (nullptr);
        manager.closeAudioDevice();
        soundserver::setSharedForTests (nullptr);
    }

    // Building the window is a step of its own so that a test can change devices before the editor
    // first sees them. Call it once per bench: a second call would replace the processor while the
    // earlier editor still refers to it.
    CalvaneAudioProcessorEditor& open()
    {
        processor = std::make_unique<CalvaneAudioProcessor>();
        editor = makeEditor (*processor);
        // The hook receives the menu and its callback in place of the screen. Both are kept, so a
        // test can read the lines and then make several choices from the same menu.
        editor->menuShownForTests = [this] (const juce::PopupMenu& menu, std::function<void (int)> callback)
        {
            ++menusShown;
            shown = menu;
            chooser = std::move (callback);
        };
        return *editor;
    }

    // Starts from the current setup and changes just the two names, so the buffer size and sample
    // rate stay as they are. The check sits in a void method because a fatal assertion cannot be
    // used in a constructor; a failure leaves this method but does not stop the test.
    void useDevices (const juce::String& output, const juce::String& input)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = output;
        setup.inputDeviceName = input;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        // A change made straight on the manager is passed to an open editor by hand, so the next
        // popup is built from the new devices.
        if (editor != nullptr)
            editor->refreshAudioDeviceState();
    }

    juce::AudioDeviceManager::AudioDeviceSetup setup() const { return manager.getAudioDeviceSetup(); }

    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    zorvatest::FakeDeviceType* type = new zorvatest::FakeDeviceType ("PulseAudio");
    juce::AudioDeviceManager manager;
    std::unique_ptr<CalvaneAudioProcessor> processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
    juce::PopupMenu shown;
    // Empty until the first menu has been shown, so choose() needs an earlier popup. It holds the
    // callback of the latest menu, which means a menu opened by a choice replaces it.
    std::function<void (int)> chooser;

    // Chooses an item of the menu shown last, as the dropdown would.
    void choose (int id) { chooser (id); }
    int menusShown = 0;
};

// Matches a whole line, not a part of one. In these lines "# " marks a header, "---" a separator,
// "[x]" a ticked item and "(off)" a disabled one; other lines start with the item's id.
bool has (const juce::StringArray& lines, const juce::String& line) { return lines.contains (line); }
}

TEST (EditorRoutingPopups, TheMicrophonePopupListsInputsAndActsOnTheChoice)
{
    // Declared before the bench, so it is destroyed after it and the editor and processor still
    // have the test's settings while they shut down.
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();

    editor.showInputDevicePopup();
    // The full list is compared so that a new, lost or moved line shows up. The monitor stands
    // under its own header, apart from the hardware input, yet its id continues the same count:
    // 100, then 101.
    EXPECT_EQ (linesOf (bench.shown),
               juce::StringArray (std::initializer_list<juce::String> { "# Microphone Signal Control", "1 Mute Microphone", "---",
                                    "# Soundcard Input Port (Focusrite / Interface)",
                                    "10 Auto-Detect (Sum Ch 1 XLR + Ch 2 Line) [Recommended] [x]",
                                    "11 Input Channel 1 Only (XLR Microphone Port)", "12 Input Channel 2 Only (Instrument / 6.35mm Port)",
                                    "---", "# Select Hardware Input Device", "100 USB Mic [x]",
                                    "# Virtual devices (not recommended as a microphone)", "101 " + cableMonitor, "---",
                                    "500 Open Full Audio Driver & Channel Settings..." }));
    bench.choose (1);
    EXPECT_TRUE (bench.processor->micMuted.load());
    // The same caught callback answers again without the popup being reopened. Id 12, the second
    // input channel, is stored as mode 2.
    bench.choose (12);
    EXPECT_EQ (bench.processor->inputChannelMode.load(), 2);
    // Device ids are 100 plus the index, so 105 means index 5 in a list of two names. The callback
    // has to check the range and leave the input alone.
    bench.choose (105);   // outside the copied list
    EXPECT_EQ (bench.setup().inputDeviceName, "USB Mic");

    // With the cable as the output, its monitor would record the program itself.
    bench.useDevices (cable, "USB Mic");
    // The lines are built when the popup opens, so it has to be opened again to show the new
    // output's effect.
    editor.showInputDevicePopup();
    EXPECT_TRUE (has (linesOf (bench.shown), "101 " + cableMonitor + " (Zorva's output - would feed back) (off)"));
    // The item is disabled, but the test calls the callback directly and so gets past the menu.
    // This checks that the callback refuses the loop by itself.
    bench.choose (101);
    EXPECT_EQ (bench.setup().inputDeviceName, "USB Mic");

    // No inputs: one disabled line and no virtual section.
    bench.type->unplug ("USB Mic");
    bench.type->unplug (cableMonitor);
    editor.showInputDevicePopup();
    const auto lines = linesOf (bench.shown);
    EXPECT_TRUE (has (lines, "999 (No Input Device Detected) (off)"));
    EXPECT_FALSE (has (lines, "# Virtual devices (not recommended as a microphone)"));
}

TEST (EditorRoutingPopups, ChoosingAVirtualMicrophoneWarnsAndAppliesIt)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    editor.showInputDevicePopup();
    // The output is still the built-in card, so the monitor of the cable does not record the
    // program and the choice is allowed, unlike the same id with the cable as output.
    bench.choose (101);
    EXPECT_EQ (bench.setup().inputDeviceName, cableMonitor);
    // The processor's own copy of the device names must follow the manager, or the two would
    // disagree about the microphone in use.
    EXPECT_EQ (bench.processor->copyHostDevices().input, cableMonitor);
}

TEST (EditorRoutingPopups, TheSoundCardPopupOffersTypesOutputsAndBufferSizes)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    editor.showDriverAndSoundCardPopup();
    const auto lines = linesOf (bench.shown);
    // The first two lines and the last are checked by position, the outputs by content, because
    // the lines between them are not pinned down here.
    EXPECT_EQ (lines[0], "# Select Audio Driver Architecture");
    EXPECT_EQ (lines[1], "10 PulseAudio [x]");
    EXPECT_TRUE (has (lines, "# Select Active Soundcard / Interface"));
    EXPECT_TRUE (has (lines, "200 " + builtIn + " [x]"));
    EXPECT_TRUE (has (lines, "201 " + cable));
    EXPECT_EQ (lines[lines.size() - 1], "500 Open Device Settings...");

    // The time is samples divided by the rate: 128 / 48000 is 2.67 ms, shown as 2.7, and 480 /
    // 48000 is exactly 10.0 ms.
    EXPECT_EQ (CalvaneAudioProcessorEditor::bufferSizeText (128, 48000.0), "128 samples (~2.7 ms)");
    EXPECT_EQ (CalvaneAudioProcessorEditor::bufferSizeText (480, 48000.0), "480 samples (~10.0 ms)");
    // A rate of zero or below cannot be divided by, so a fixed time is shown: 512 and 64 samples
    // both read 2.6 ms.
    EXPECT_EQ (CalvaneAudioProcessorEditor::bufferSizeText (512, 0.0), "512 samples (~2.6 ms)");
    EXPECT_EQ (CalvaneAudioProcessorEditor::bufferSizeText (64, -1.0), "64 samples (~2.6 ms)");

    // Buffer sizes have ids of their own range in the same menu; 52 selects 256 samples.
    bench.choose (52);
    EXPECT_EQ (bench.setup().bufferSize, 256);
    // Output ids are 200 plus the index, so 209 asks for index 9 of two outputs and must change
    // nothing. Id 201 right after it shows that the callback still works.
    bench.choose (209);   // no such output
    EXPECT_EQ (bench.setup().outputDeviceName, builtIn);
    bench.choose (201);
    EXPECT_EQ (bench.setup().outputDeviceName, cable);
}

TEST (EditorRoutingPopups, TheSoundCardPopupRefusesAnOutputThatLoopsIntoTheMicrophone)
{
    FreshSettings settings;
    PopupBench bench;
    bench.type->unplug ("USB Mic");
    // The devices are set before the window opens, so the editor starts with the cable's monitor
    // as its microphone. Playing to the cable would then send the program's output back into its
    // own input.
    bench.useDevices (builtIn, cableMonitor);
    auto& editor = bench.open();
    ASSERT_EQ (bench.setup().inputDeviceName, cableMonitor);
    editor.showDriverAndSoundCardPopup();
    // Id 201 is the cable, the same id that is accepted in the test above. Here the microphone in
    // use makes the difference, and the output stays on the built-in card.
    bench.choose (201);
    EXPECT_EQ (bench.setup().outputDeviceName, builtIn);
}

TEST (EditorRoutingPopups, TheMusicPopupSteersTheCaptureAndTheMix)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    auto& processor = *bench.processor;
    auto* capture = processor.getLoopbackCapture();
    ASSERT_NE (capture, nullptr);
    // The list of playback names is filled some time after the window opens, so the test waits for
    // it; opening the popup at once could show an empty source list.
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return ! processor.getSystemPlaybackDeviceNames().isEmpty(); }, 10000));

    editor.showMusicCardPopup();
    auto lines = linesOf (bench.shown);
    EXPECT_EQ (lines[0], "# Audio status");
    EXPECT_EQ (lines[1], "50 Show audio status...");
    // The lines are joined first so that the check looks for the id anywhere, whatever text
    // follows it.
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("51 "));
    EXPECT_TRUE (has (lines, "# Background music source (system audio capture)"));
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("10 Auto-Detect Default System Audio ("));

    // The old automatic route offers its way back only without a DAW cable.
    capture->autoRouteActive.store (true);
    editor.showMusicCardPopup();
    EXPECT_TRUE (has (linesOf (bench.shown), "51 Turn off the old Auto-Route & restore the system output"));
    capture->autoRouteActive.store (false);

    // The cable's monitor: a source that does not record the program's own output.
    processor.mixMusicIntoOutput.store (false);
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return processor.getSystemPlaybackDeviceNames().contains (cableMonitor); }, 10000));
    editor.showMusicCardPopup();
    // Item ids are 100 plus the position in this list. The position is looked up rather than
    // written down because the order of the names is not fixed by the test.
    const int cableIndex = processor.getSystemPlaybackDeviceNames().indexOf (cableMonitor);
    bench.choose (100 + cableIndex);
    EXPECT_EQ (capture->selectedDevice.load(), cableIndex);
    EXPECT_TRUE (capture->cableSelected.load());
    EXPECT_TRUE (processor.mixMusicIntoOutput.load());
    // Auto-detect is stored as -1, which is no valid index, and it also clears the mark that a
    // cable is selected.
    bench.choose (10);
    EXPECT_EQ (capture->selectedDevice.load(), -1);
    EXPECT_FALSE (capture->cableSelected.load());
    bench.choose (2);
    EXPECT_TRUE (processor.musicMuted.load());
    bench.choose (4);
    // getValue gives the parameter on its 0 to 1 scale, so it is converted back before it is
    // compared with the plain value 100.
    EXPECT_FLOAT_EQ (processor.parameters.getParameter (paramid::musicVolume)->convertFrom0to1 (
                         processor.parameters.getParameter (paramid::musicVolume)->getValue()), 100.0f);
    // Id 199 stands for index 99, far past the end of the names, so the capture has to stay on
    // auto-detect.
    bench.choose (199);   // outside the copied list
    EXPECT_EQ (capture->selectedDevice.load(), -1);

    // The first line opens the audio status list.
    const int before = bench.menusShown;
    // The choice opens a second menu through the same hook, so the count rises by one and the
    // bench now holds the status list instead of the music popup.
    bench.choose (50);
    EXPECT_EQ (bench.menusShown, before + 1);
    EXPECT_EQ (linesOf (bench.shown)[0], "# Audio status");
}

TEST (EditorRoutingPopups, TheStatusListShowsEachPathAndItsRepairs)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    editor.showSystemAudioHealthModal();
    auto lines = linesOf (bench.shown).joinIntoString ("\n");
    // The paths are matched as one block of text to fix their order, in which 905 comes before
    // 903. The text stops at "Background music: " because what follows depends on the capture's
    // state.
    EXPECT_TRUE (lines.startsWith ("# Audio status\n901 Micro: USB Mic (off)\n902 Tai nghe / Loa: " + builtIn + " (off)\n"
                                   "905 Livestream (OBS / TikTok): off (off)\n903 Background music: "));
    EXPECT_TRUE (lines.contains ("907 Technical details: "));
    EXPECT_FALSE (lines.contains ("904 ")) << lines;
    EXPECT_FALSE (lines.contains ("906 ")) << lines;
    EXPECT_FALSE (lines.contains ("20 ")) << lines;
    EXPECT_TRUE (lines.endsWith ("# Actions\n4 Open background music settings...\n3 Scan audio devices again"));

    // The livestream output on the cable, then the cable gone.
    editor.applyLivestreamOutput (cable);
    ASSERT_EQ (bench.processor->getMixOutDeviceName(), cable);
    editor.showSystemAudioHealthModal();
    lines = linesOf (bench.shown).joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("905 Livestream (OBS / TikTok): " + cable + " (off)")) << lines;

    // The system output routed into the livestream cable: OBS gets the music twice.
    bench.server->setDefaultSink ("stream_cable");
    // The new default sink reaches the processor with a delay, so the popup is opened after the
    // processor reports it. Opened earlier, the list could miss the warning.
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return bench.processor->getSystemDefaultOutputDeviceName() == cable; }, 10000));
    editor.showSystemAudioHealthModal();
    lines = linesOf (bench.shown).joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("906 The system output plays straight to " + cable + ": OBS will get the music twice.")) << lines;

    // Removing the device changes the server's state, and the notification tells its listeners.
    // The test then waits until the sink has stopped, because the line's text depends on that.
    bench.server->removeDevice ("stream_cable");
    bench.server->notifyChanged();
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return ! bench.processor->getMixOutSink()->isRunning(); }, 10000));
    editor.showSystemAudioHealthModal();
    lines = linesOf (bench.shown).joinIntoString ("\n");
    // The line keeps the name of the missing cable, so the user can see which device to bring
    // back.
    EXPECT_TRUE (lines.contains ("905 Livestream (OBS / TikTok): " + cable + " stopped (device unplugged or reconfigured) (off)")) << lines;
}

TEST (EditorRoutingPopups, AVirtualHeadphoneOutputIsNamedInTheStatusList)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    // This has to come before useDevices, which refreshes the editor and so gives the migration
    // its chance to run.
    bench.editor->migratedOutputs.add (cable);   // keep the migration step from moving it
    bench.useDevices (cable, "USB Mic");
    editor.showSystemAudioHealthModal();
    EXPECT_TRUE (has (linesOf (bench.shown), "904 Zorva is playing to " + cable + " (virtual device): your headphones won't hear Zorva (off)"));
}

TEST (EditorRoutingPopups, ScanningAgainReopensTheListOnceALittleLater)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    editor.showSystemAudioHealthModal();
    ASSERT_EQ (bench.menusShown, 1);
    // Id 3 starts a new scan. The list comes back from the message loop after a delay, so the
    // count is still 1 when the choice returns.
    bench.choose (3);
    EXPECT_EQ (bench.menusShown, 1);   // not at once
    // The condition itself pumps messages, because the reopening runs on this thread and would not
    // happen during a plain wait.
    ASSERT_TRUE (pulsetest::waitUntil ([&] { zorvatest::pumpMessages (20); return bench.menusShown == 2; }, 10000));
    // Pumps on for a while after the list has come back, so that a second reopening would be
    // counted.
    zorvatest::pumpMessages (600);
    EXPECT_EQ (bench.menusShown, 2);   // once

    // A window closed before the delay ran shows nothing.
    bench.choose (3);
    // Just the editor goes; the bench with its counter stays, so a late reopening would still be
    // seen as a third menu.
    bench.editor.reset();
    zorvatest::pumpMessages (600);
    EXPECT_EQ (bench.menusShown, 2);
}

TEST (EditorRoutingPopups, ShowMenuModalTitlesTheMenuAndDropsHeaderNumbers)
{
    FreshSettings settings;
    PopupBench bench;
    auto& editor = bench.open();
    // Each case fills a menu and names the lines expected after showMenuModal has worked on it.
    struct Case { std::function<void (juce::PopupMenu&)> fill; juce::StringArray lines; };
    // The title is added when the menu does not begin with a header of its own. A leading "2. " is
    // cut from a header, but "2.5 kHz" keeps its number because no space follows the dot. An empty
    // menu gets no title.
    const Case cases[] = {
        { [] (juce::PopupMenu& m) { m.addItem (1, "One"); }, { "# Title", "1 One" } },
        { [] (juce::PopupMenu& m) { m.addSectionHeader ("2. Second"); m.addItem (1, "One"); }, { "# Second", "1 One" } },
        { [] (juce::PopupMenu& m) { m.addSectionHeader ("2.5 kHz"); m.addItem (1, "One"); }, { "# 2.5 kHz", "1 One" } },
        { [] (juce::PopupMenu& m) { m.addSectionHeader ("1. Only"); }, { "# Only" } },
        { [] (juce::PopupMenu&) {}, {} },
    };
    for (const auto& c : cases)
    {
        juce::PopupMenu menu;
        c.fill (menu);
        // Set anew in each round, since showing a menu uses the anchor up. The check at the end of
        // the round covers the empty menu too.
        editor.popupAnchor = { 10, 10, 50, 20 };
        editor.showMenuModal ("Title", menu, [] (int) {});
        // The empty case also proves that the hook was called: otherwise the bench would still
        // hold "# Only" from the round before.
        EXPECT_EQ (linesOf (bench.shown), c.lines) << c.lines.joinIntoString ("|");
        EXPECT_TRUE (editor.popupAnchor.isEmpty());
    }
}

TEST (EditorRoutingSettings, InAPluginHostTheSettingsShowTheHostText)
{
    FreshSettings settings;
    // The display is opened as the application opens it (with JUCE's handling of ignorable
    // X errors) before the window plays a hosted plug-in and its dialog maps a window.
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    edtest::ScopedHosted hosted;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->openAudioDeviceSettingsModal();
    auto* dialog = editor->getAppDialog();
    ASSERT_NE (dialog, nullptr);
    auto* panel = dynamic_cast<TextPanel*> (dialog->getContent());
    ASSERT_NE (panel, nullptr);
    // The panel's height follows its wrapped text.
    panel->setSize (300, 10);
    // The expected height is worked out from the same text, font size and width as the panel's,
    // then rounded up with 4 pixels added. A change to the panel's wording or font has to be
    // repeated here.
    juce::AttributedString text;
    text.append ("In plugin mode, audio devices, drivers, sample rate and buffer size are managed by your DAW / host application.\n\n",
                 juce::Font (13.5f));
    text.append ("Open the audio settings of your host to change them.", juce::Font (13.5f));
    juce::TextLayout layout;
    layout.createLayout (text, 300.0f);
    EXPECT_EQ (panel->getHeight(), (int) std::ceil (layout.getHeight()) + 4);
    dialog->close();
}

// The routing screen opens as a page of the Settings dialog's Audio tab.
static AudioRoutingPanel* routingScreenOf (CalvaneAudioProcessorEditor& editor)
{
    // Gives null when the dialog shows something other than the settings panel, or when its page
    // is of another type. The two expectations inside report a wrong tab or title without ending
    // the test, so callers still have to check the result.
    auto* settings = editor.getSettingsPanel();
    if (settings == nullptr || editor.getAppDialog()->getContent() != settings)
        return nullptr;
    EXPECT_EQ (settings->currentTab, 0);
    EXPECT_EQ (settings->pageTitle, "Audio Routing");
    return dynamic_cast<AudioRoutingPanel*> (settings->page.get());
}

TEST (EditorRoutingSettings, TheRoutingPageOpensAndTheFirstRunNoticeGoes)
{
    // The argument makes the settings look like those of a first run, which the next check
    // confirms. Opening the audio settings is what clears that state.
    FreshSettings settings (true);
    PopupBench bench;
    auto& editor = bench.open();
    EXPECT_TRUE (editor.isFirstRunAudioSetup());
    editor.openAudioDeviceSettingsModal();
    EXPECT_FALSE (editor.isFirstRunAudioSetup());
    auto* panel = routingScreenOf (editor);
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getDeviceSelector(), nullptr);
    bool hasSelector = false;   // JUCE's selector inside its wrapper
    for (auto* child : panel->getDeviceSelector()->getChildren())
        hasSelector = hasSelector || dynamic_cast<juce::AudioDeviceSelectorComponent*> (child) != nullptr;
    EXPECT_TRUE (hasSelector);
    // Ids in the box start at 1, since a JUCE combo box keeps 0 for "nothing selected".
    EXPECT_EQ (linesOf (panel->inputBox)[0], "1 USB Mic");
    editor.getAppDialog()->close();
}

TEST (EditorRoutingSettings, TheRoutingScreensActionsReachTheDevicesAndTheCapture)
{
    FreshSettings settings;
    PopupBench bench;
    // The second cable is added to the sound server and to the device type, before the window
    // opens, so that both the capture's list and the device list know it.
    bench.server->addSink ("daw_cable", "DAW Cable", {}, {}, 78);
    bench.type->plug ("DAW Cable", 0, 2);
    auto& editor = bench.open();
    auto& processor = *bench.processor;
    ASSERT_TRUE (pulsetest::waitUntil ([&] { return processor.getSystemPlaybackDeviceNames().contains ("Monitor of DAW Cable"); }, 10000));
    editor.openAudioDeviceSettingsModal();
    auto* panel = routingScreenOf (editor);
    ASSERT_NE (panel, nullptr);

    // Selects by visible text, because ids depend on the order of the entries. The notification is
    // synchronous, so the panel's handler has finished when this returns; false means that no
    // entry has the text.
    auto pick = [] (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return true;
            }
        return false;
    };

    // DAW mode through the second cable, then a playback device: DAW mode ends first.
    ASSERT_TRUE (pick (panel->musicDeviceBox, "Route system audio into Monitor of DAW Cable"));
    EXPECT_EQ (processor.getDawMusicCable(), "Monitor of DAW Cable");
    // The server names sinks by their short name, while the box and the processor use the display
    // name.
    EXPECT_EQ (bench.server->getState().defaultSink, "daw_cable");
    // Copied once and used for the index checks further down, which compare positions in this
    // list.
    const auto names = processor.getSystemPlaybackDeviceNames();
    ASSERT_TRUE (pick (panel->musicDeviceBox, cableMonitor));
    EXPECT_EQ (processor.getDawMusicCable(), juce::String());
    // Leaving DAW mode moves the system output off the cable again, and the capture then takes the
    // chosen monitor.
    EXPECT_EQ (bench.server->getState().defaultSink, "speakers");
    EXPECT_EQ (processor.getLoopbackCapture()->selectedDevice.load(), names.indexOf (cableMonitor));

    // An application row: the whole system.
    processor.getLoopbackCapture()->selectedDevice.store (1);
    // The click is built by hand at the centre of the application list and given to the panel
    // directly. An empty application name together with -1 means that the whole system is
    // captured.
    panel->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), panel->getLayout().appList.getCentre().toFloat(),
                                      {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, panel, panel, juce::Time::getCurrentTime(),
                                      panel->getLayout().appList.getCentre().toFloat(), juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (processor.getLoopbackCapture()->selectedDevice.load(), -1);
    EXPECT_EQ (processor.getMusicApp(), juce::String());

    // An output that loops into the microphone is refused and releases nothing.
    bench.useDevices (builtIn, cableMonitor);
    // Puts the capture on the cable's monitor, so that a refused output change which still
    // released it would be noticed.
    processor.getLoopbackCapture()->selectedDevice.store (names.indexOf (cableMonitor));
    // The devices were changed behind the panel's back, so its boxes are filled again before an
    // entry is picked.
    panel->refreshLists (true);
    // The cable may be listed with or without the hint about the livestream output. The second
    // text is tried when the first is not there.
    ASSERT_TRUE (pick (panel->outputBox, cable + " (virtual - use Livestream Output)") || pick (panel->outputBox, cable));
    EXPECT_EQ (bench.setup().outputDeviceName, builtIn);
    EXPECT_EQ (processor.getLoopbackCapture()->selectedDevice.load(), names.indexOf (cableMonitor));

    // With the real microphone back: the livestream output on the cable, and the channel buttons.
    bench.useDevices (builtIn, "USB Mic");
    panel->refreshLists (true);
    ASSERT_TRUE (pick (panel->livestreamBox, cable));
    EXPECT_EQ (processor.getMixOutDeviceName(), cable);
    // triggerClick posts the click instead of running it, so messages have to be pumped before the
    // mode is read.
    panel->channelButtons[1].triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_EQ (processor.inputChannelMode.load(), 1);
    editor.getAppDialog()->close();
}
