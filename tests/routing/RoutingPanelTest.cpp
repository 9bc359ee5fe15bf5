// The routing screen: what its four lists offer and select, the application rows, the
// sentences about the music and the whole routing, which action each choice reaches,
// the layout's fixed rectangles and its hit-testing.
#include "RoutingPanelFixture.h"
#include "support/TestHome.h"
#include "ui/StudioIcons.h"

using routingtest::Devices;
using routingtest::FakeRoutingHost;
using routingtest::linesOf;

namespace
{
// A panel over a fake host and the test's devices; the host stays reachable.
struct PanelBench
{
    // The steps run in order: texts, devices, then the open, so a panel made later finds a running
    // device pair to show as selected.
    PanelBench()
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);   // the English texts
        // The two numbers decide which box lists a device: 2, 0 puts it among the inputs, 0, 2
        // among the outputs and 2, 2 in both. Plug order gives the item ids the tests rely on, so
        // "Desk Speakers", the second device with outputs, is id 2 in the output box. A device
        // inserted in the middle shifts the ids after it.
        devices.type->plug ("USB Mic", 2, 0);
        devices.type->plug ("Monitor of Desk Speakers", 2, 0);
        devices.type->plug ("BlackHole 2ch", 2, 2);
        devices.type->plug ("Desk Speakers", 0, 2);
        devices.type->plug ("Bluetooth Buds", 0, 2);
        devices.type->plug ("Zoom Audio Device", 0, 2);
        // Picks two of the plugged names, so it has to come after the plugging; an error text from
        // the manager fails the test here.
        devices.open ("USB Mic", "Desk Speakers");
    }

    // Builds the host, lets the test fill it, and hands it to the panel, which owns it from then
    // on. A test sets setUpHost before this call. What it changes on the host afterwards reaches
    // the lists through refreshLists and the rectangles through resized, while the text methods
    // read the host at the time they are called.
    AudioRoutingPanel& make (AudioRoutingPanel::Actions actions = {}, std::unique_ptr<juce::Component> selector = {})
    {
        auto h = std::make_unique<FakeRoutingHost>();
        // The raw pointer is taken before the move below empties h; it stays valid as long as the
        // panel lives.
        host = h.get();
        // Must run before the panel is built: the constructor already reads the host, and the
        // tests look at the boxes without a further refresh.
        setUpHost (*host);
        panel = std::make_unique<AudioRoutingPanel> (std::move (h), devices.manager, laf, std::move (actions), std::move (selector));
        // The width is what the layout tests count on. The height is a starting value, since the
        // panel sets its own from its contents.
        panel->setSize (820, 480);
        return *panel;
    }

    // Does nothing by default, which leaves the fixture's values: a capture object with no device
    // chosen, and empty playback, livestream and application lists.
    std::function<void (FakeRoutingHost&)> setUpHost = [] (FakeRoutingHost&) {};
    Devices devices;
    ModernLookAndFeel laf;
    FakeRoutingHost* host = nullptr;
    // Declared last so that it is destroyed first, while the device manager and the look-and-feel
    // it was given still exist.
    std::unique_ptr<AudioRoutingPanel> panel;
};

// Builds a single, undragged click with the same point for press and release, relative to the
// panel. Tests pass it straight to mouseUp, so neither a window nor real mouse input is needed,
// and child components under the point don't intercept it.
juce::MouseEvent clickAt (AudioRoutingPanel& panel, juce::Point<int> p)
{
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &panel, &panel, now, pos, now, 1, false);
}
}

// Checks the text, order, ids and disabled state of the entries. Ids come from an entry's place in
// its source list, not from its place on screen, so regrouping under headers must not renumber
// them.
TEST (RoutingPanelLists, EachBoxOffersItsDevicesWithTheirWarningsAndSelection)
{
    PanelBench bench;
    bench.setUpHost = [] (FakeRoutingHost& h)
    {
        // An entry's music id is its index here plus 2, because id 1 is "No device"; as a cable
        // for DAW mode it is 1000 plus the index. "BlackHole 2ch" at index 2 therefore appears
        // both as 4 and as 1002.
        h.playback = { "Monitor of Desk Speakers", "USB Mic", "BlackHole 2ch", "CABLE Output (VB-Audio)" };
        h.sourcesCapturingOutput = { "Monitor of Desk Speakers", "CABLE Output (VB-Audio)" };
        h.micsHearingOutput = { "Monitor of Desk Speakers" };
        // The tap at index 2 is dropped before the ids are given out, so the last device gets id 4
        // and not 5.
        h.livestream = { "Desk Speakers", "BlackHole 2ch", "Zorva Music Tap", "Zoom Audio Device" };
        h.strings.livestream = "BlackHole 2ch";
        h.device = 1;
    };
    auto& panel = bench.make();

    // Real microphones come first and virtual ones follow a header. The monitor is listed but
    // disabled, because the host says it hears the program's own output.
    EXPECT_EQ (linesOf (panel.inputBox),
               juce::StringArray ({ "1 USB Mic", "# Virtual devices (not recommended as a microphone)",
                                    "2 Monitor of Desk Speakers (Zorva's output - would feed back) (off)", "3 BlackHole 2ch" }));
    EXPECT_EQ (panel.inputBox.getSelectedId(), 1);

    EXPECT_EQ (linesOf (panel.musicDeviceBox),
               juce::StringArray ({ "1 No device (use the app list above)", "# Capture a specific device",
                                    "2 Monitor of Desk Speakers (Zorva's output - would feed back) (off)",
                                    "3 USB Mic", "4 BlackHole 2ch", "5 CABLE Output (VB-Audio) (Zorva's output - would feed back) (off)",
                                    "# DAW mode: system audio through a virtual cable", "1002 Route system audio into BlackHole 2ch",
                                    "1003 CABLE Output (VB-Audio) (Zorva's output - needs a second cable) (off)" }));
    EXPECT_EQ (panel.musicDeviceBox.getSelectedId(), 3);   // the capture's device 1

    // The livestream's device is blocked here, and the headphones' device is blocked in the
    // livestream box below, so the two outputs can't be set to the same device from the lists.
    EXPECT_EQ (linesOf (panel.outputBox),
               juce::StringArray ({ "1 BlackHole 2ch (in use for Livestream Output) (off)", "2 Desk Speakers",
                                    "3 Bluetooth Buds (Bluetooth - high latency)",
                                    "4 Zoom Audio Device (virtual - use Livestream Output) (off)" }));
    EXPECT_EQ (panel.outputBox.getSelectedId(), 2);

    // The program's own tap is never offered; virtual ones come first.
    EXPECT_EQ (linesOf (panel.livestreamBox),
               juce::StringArray ({ "1 Off", "# Virtual cables (recommended)", "3 BlackHole 2ch", "4 Zoom Audio Device",
                                    "# Other outputs", "2 Desk Speakers (in use as headphones / speakers) (off)" }));
    EXPECT_EQ (panel.livestreamBox.getSelectedId(), 3);
    // Copying needs a chosen livestream device; the test without one expects the button disabled.
    EXPECT_TRUE (panel.copyButton.isEnabled());
    EXPECT_FALSE (panel.hasNoVirtualCable());
}

// A DAW cable that is still listed wins over the capture's device; otherwise the device index
// decides, and without one the box shows "No device".
TEST (RoutingPanelLists, TheMusicBoxSelectsDawModeOrFallsBackToTheCapture)
{
    struct Case { juce::String cable; bool capture; int device; int selected; };
    // In the first case the cable is at index 1 of the playback list, giving 1000 + 1 = 1001,
    // although capture device 0 alone would select 2. In the second the cable is not listed, so
    // device 2 gives 2 + 2 = 4. In the last the host answers -1 for want of a capture object,
    // whatever its device field holds.
    const Case cases[] = {
        { "BlackHole 2ch", true, 0, 1001 },   // DAW mode on a listed cable
        { "Gone Cable", true, 2, 4 },         // a cable no longer listed: the capture's device
        { "Gone Cable", true, -1, 1 },
        { {}, false, 2, 1 },                  // no capture object: no device
    };
    for (const auto& c : cases)
    {
        PanelBench bench;
        bench.setUpHost = [&c] (FakeRoutingHost& h)
        {
            h.playback = { "USB Mic", "BlackHole 2ch", "Desk Speakers" };
            h.strings.dawCable = c.cable;
            h.capture = c.capture;
            h.device = c.device;
        };
        // The cable and device are printed on failure, since the cases share one assertion.
        EXPECT_EQ (bench.make().musicDeviceBox.getSelectedId(), c.selected) << c.cable << " " << c.device;
    }
}

// With nothing to offer, the boxes keep their first entry, selected, and show no headers above
// empty groups.
TEST (RoutingPanelLists, WithoutDevicesOrCablesTheBoxesStayCoherent)
{
    PanelBench bench;
    auto& panel = bench.make();
    EXPECT_EQ (linesOf (panel.musicDeviceBox), juce::StringArray ("1 No device (use the app list above)"));
    EXPECT_EQ (panel.musicDeviceBox.getSelectedId(), 1);
    EXPECT_EQ (linesOf (panel.livestreamBox), juce::StringArray ("1 Off"));
    EXPECT_TRUE (panel.hasNoVirtualCable());
    EXPECT_FALSE (panel.copyButton.isEnabled());

    // A device manager without any type leaves the lists as they were.
    struct NoTypes : juce::AudioDeviceManager
    {
        // The base class would add the platform's own device types here. Adding none leaves the
        // manager without a current type, whatever hardware the test machine has.
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
    } empty;
    ModernLookAndFeel laf;
    AudioRoutingPanel bare (std::make_unique<FakeRoutingHost>(), empty, laf, {}, {});
    EXPECT_EQ (bare.inputBox.getNumItems(), 0);
}

// A marker is put into the box behind the panel's back. If it survives a refresh the list was left
// alone; if it is gone the list was rebuilt.
TEST (RoutingPanelLists, ListsAreRebuiltOnlyWhenWhatTheyShowChanged)
{
    PanelBench bench;
    auto& panel = bench.make();
    panel.livestreamBox.addItem ("marker", 77);   // stands for anything a rebuild would drop
    panel.refreshLists (false);
    // Index 1, right after "Off": the host's data did not change, so the refresh kept the box as
    // it was.
    EXPECT_EQ (panel.livestreamBox.indexOfItemId (77), 1);

    bench.host->livestream = { "BlackHole 2ch" };
    // Not forced, yet the box is rebuilt, because the host now lists a device that the last build
    // did not have.
    panel.refreshLists (false);
    EXPECT_EQ (panel.livestreamBox.indexOfItemId (77), -1);
    // "Off" and the new cable.
    EXPECT_EQ (panel.livestreamBox.getNumItems(), 2);

    panel.livestreamBox.addItem ("marker", 77);
    // Nothing changed on the host this time; the true argument alone forces the rebuild.
    panel.refreshLists (true);
    EXPECT_EQ (panel.livestreamBox.indexOfItemId (77), -1);
}

// The first row stands for the whole system. Playing applications follow, at most six application
// rows in the longest case, and the chosen one is kept even when it is idle, stopped or beyond
// that limit.
TEST (RoutingPanelRows, TheApplicationListShowsPlayingAppsAndTheChosenOne)
{
    using App = RoutingPanelHost::App;
    // The fields are key, shown name and whether the application is playing.
    std::vector<App> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back ({ "org.app" + juce::String (i), "App " + juce::String (i), true });

    struct Case
    {
        const char* name;
        std::vector<App> apps;
        juce::String chosen;
        juce::StringArray rows;
    };
    // With eight playing and the eighth chosen, the first five keep their rows and the chosen one
    // takes the sixth. A chosen key missing from the host's list is shown by its last dotted part,
    // or whole if it has no dot. An idle application gets a row when it is chosen, as the last
    // case shows, but not in the first case, where nothing is chosen.
    const Case cases[] = {
        { "none playing", { { "org.idle", "Idle", false } }, {}, { "All system audio (except Zorva)" } },
        { "eight playing, the eighth chosen", eight, "org.app8",
          { "All system audio (except Zorva)", "App 1", "App 2", "App 3", "App 4", "App 5", "App 8" } },
        { "a stopped chosen app", { { "org.other", "Other", true } }, "org.mozilla.firefox",
          { "All system audio (except Zorva)", "Other", "firefox" } },
        { "a process key", {}, "proc:vlc", { "All system audio (except Zorva)", "proc:vlc" } },
        { "a listed but idle chosen app", { { "org.idle", "Idle", false } }, "org.idle",
          { "All system audio (except Zorva)", "Idle" } },
    };
    for (const auto& c : cases)
    {
        PanelBench bench;
        bench.setUpHost = [&c] (FakeRoutingHost& h)
        {
            h.apps = c.apps;
            h.strings.musicApp = c.chosen;
        };
        auto& panel = bench.make();
        juce::StringArray rows;
        for (const auto& r : panel.getAppRows())
            rows.add (r.displayName);
        EXPECT_EQ (rows, c.rows) << c.name;
        // The list is 28 px per row, the whole-system row included: seven rows make 196 px.
        EXPECT_EQ (panel.getLayout().appList.getHeight(), 28 * c.rows.size()) << c.name;
    }
}

// The metering starts with the panel's construction and is released exactly once by its
// destruction.
TEST (RoutingPanelRows, TheScreenMetersApplicationsOnlyWhileItLives)
{
    struct Watch : FakeRoutingHost
    {
        // The count lives in the test, not in the host: the panel owns the host and destroys it,
        // so a counter inside it could not be read afterwards.
        int* released = nullptr;
        void releaseAppMeters() override { ++*released; }
    };
    Devices devices;
    ModernLookAndFeel laf;
    int released = 0;
    auto watched = std::make_unique<Watch>();
    watched->released = &released;
    auto* host = watched.get();
    {
        // The inner scope ends the panel's life before the last check. The host pointer must not
        // be used after it.
        AudioRoutingPanel panel (std::move (watched), devices.manager, laf, {}, {});
        EXPECT_TRUE (host->metering);   // levels asked for by the first row refresh
        EXPECT_EQ (released, 0);
    }
    EXPECT_EQ (released, 1);
}

// The sentence is worked out from the host alone, so no panel or device manager is built.
TEST (RoutingPanelTexts, TheMusicSourceSentenceFollowsTheCaptureStatus)
{
    // The mappings are global to the process and no PanelBench is made here to reset them.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    struct Case { int status; juce::String cable; int device; bool mutes; juce::String detected; int severity; juce::String text; };
    // The device field is an index into the playback list set below: 1 names "Line In", while -1
    // and 7 fall outside it and lead to the general sentence. The diagnostics are appended in
    // brackets for statuses 3, 4 and 6. For status 7 the application's name is taken from the
    // detected text, after "Waiting for". An unknown status such as 9 gives an empty text and
    // severity 0.
    const Case cases[] = {
        { 0, {}, -1, false, "All applications", 0, "All applications" },
        { 0, {}, -1, true, "Player", 0, "Player  -  the original is muted: volume and mute here control what you hear" },
        { 0, "Cable A", -1, false, "x", 0, "DAW mode: system audio plays through Cable A into Zorva (given back when Zorva quits)" },
        { 1, {}, -1, false, "x", 1, "Starting system audio capture..." },
        { 2, {}, -1, false, "x", 2, "The sound server did not allow Zorva to record system audio" },
        { 3, {}, 1, false, "x", 2, "Could not open Line In for capture  [diag]" },
        { 3, {}, -1, false, "x", 2, "System audio capture did not start. Pick a source in the Background music menu of Audio Routing (the Audio button at the top), or reopen Zorva  [diag]" },
        { 4, {}, 1, false, "x", 1, "Line In sends no audio  [diag]" },
        { 4, {}, 7, false, "x", 1, "Capture is running but no audio arrives (is anything playing?)  [diag]" },
        { 5, {}, -1, false, "x", 2, "No sound server answers: start PulseAudio or PipeWire, or pick the music source device" },
        { 6, {}, -1, false, "x", 1, "Capturing, but only silence arrives. If music is playing, check that it is not muted  [diag]" },
        { 7, {}, -1, false, "Waiting for VLC", 1, "VLC is not playing yet: open it or press play" },
        { 7, {}, -1, false, "Player", 1, " is not playing yet: open it or press play" },
        { 9, {}, -1, false, "x", 0, "" },
    };
    for (const auto& c : cases)
    {
        FakeRoutingHost host;
        host.st.musicCaptureStatus = c.status;
        host.st.tapMutesOriginal = c.mutes;
        host.strings.dawCable = c.cable;
        host.device = c.device;
        host.playback = { "Mic", "Line In" };
        host.detected = c.detected;
        host.diagnostics = "diag";
        // Starts at a value no case expects, so a path that forgets to set the severity fails.
        int severity = -1;
        EXPECT_EQ (AudioRoutingPanel::describeMusicSource (host, severity), c.text) << c.status;
        EXPECT_EQ (severity, c.severity) << c.status;
    }
}

// The rules form a priority order, and a case often makes a later rule true as well to prove that
// the earlier one wins.
TEST (RoutingPanelTexts, TheBannerTakesTheFirstRuleThatHolds)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeRoutingHost&, Devices&)> setUp;
        juce::String text;
        int icon;
    };
    // The first case also has the music error, the second also the self-capture guard, the third
    // also a virtual output, and the fourth also a running livestream. Reordering the cases
    // changes nothing, but reordering the panel's rules breaks these pairs.
    const Case cases[] = {
        { "livestream stopped", [] (FakeRoutingHost& h, Devices&) { h.strings.livestream = "Cable"; h.mix = { true, false }; h.st.musicCaptureStatus = 5; },
          "Livestream output stopped: Cable is no longer available", StudioIcons::circleX },
        { "music error", [] (FakeRoutingHost& h, Devices&) { h.st.musicCaptureStatus = 5; h.st.selfCaptureGuard = true; },
          "Background music: No sound server answers: start PulseAudio or PipeWire, or pick the music source device", StudioIcons::music },
        { "self capture", [] (FakeRoutingHost& h, Devices& d) { h.st.selfCaptureGuard = true; d.choose ("USB Mic", "BlackHole 2ch"); },
          "The music source is also Zorva's output: it is metered but not mixed", StudioIcons::triangleAlert },
        { "virtual output", [] (FakeRoutingHost& h, Devices& d) { h.strings.livestream = "Cable"; h.mix = { true, true }; d.choose ("USB Mic", "BlackHole 2ch"); },
          "Headphones / speakers are a virtual cable: you won't hear Zorva", StudioIcons::triangleAlert },
        { "bluetooth", [] (FakeRoutingHost&, Devices& d) { d.choose ("USB Mic", "Bluetooth Buds"); },
          "Bluetooth headphones / speakers add 150-300 ms: plug wired headphones into your soundcard to hear yourself in time",
          StudioIcons::triangleAlert },
        { "streaming", [] (FakeRoutingHost& h, Devices&) { h.strings.livestream = "Cable"; h.mix = { true, true }; },
          "No feedback loop. OBS / TikTok receive your voice and music through Cable", StudioIcons::circleCheck },
        { "off", [] (FakeRoutingHost&, Devices&) {}, "Livestream is off: OBS / TikTok don't receive Zorva yet", StudioIcons::circleInfo },
    };
    for (const auto& c : cases)
    {
        PanelBench bench;
        auto& panel = bench.make();
        // Applied after the panel is built and without a refresh: statusText has to read the host
        // and the current devices afresh when called.
        c.setUp (*bench.host, bench.devices);
        juce::Colour colour;
        int icon = -1;
        EXPECT_EQ (panel.statusText (colour, icon), c.text) << c.name;
        EXPECT_EQ (icon, c.icon) << c.name;
    }
}

// The hint moves through three stages: no virtual cable, a cable but none chosen, and a cable
// chosen.
TEST (RoutingPanelTexts, TheLivestreamHintAndTheDeviceToRecord)
{
    PanelBench bench;
    auto& panel = bench.make();
    EXPECT_EQ (panel.obsHintText(), "To stream, set up a virtual cable once (a null sink of the sound server), then pick it here");
    bench.host->livestream = { "BlackHole 2ch" };
    // Whether there is a virtual cable is known from the last list build, so the hint follows a
    // changed device list after a refresh. The chosen name set further down is picked up without
    // one.
    panel.refreshLists (true);
    EXPECT_EQ (panel.obsHintText(), "Pick a virtual cable to stream");
    bench.host->strings.livestream = "BlackHole 2ch";
    EXPECT_EQ (panel.obsHintText(), "In OBS, TikTok, Facebook... choose this microphone:");

    // The program plays into the "Input" end of such a cable, and the streaming program records
    // from its "Output" end, so the name is swapped. The word "Input" alone is not enough, as the
    // next line shows.
    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("CABLE Input (VB-Audio)"), "CABLE Output (VB-Audio)");
    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("Line Input 3"), "Line Input 3");   // not a cable
    EXPECT_EQ (AudioRoutingPanel::obsDeviceFor ("BlackHole 2ch"), "BlackHole 2ch");
}

// The actions only note their call and leave the host unchanged. Comparing the whole list shows
// that the expected action ran once and that no other ran with it.
TEST (RoutingPanelActions, EachChoiceReachesItsActionWithTheRightArgument)
{
    // Declared before the bench, so it outlives the panel whose actions refer to it.
    juce::StringArray calls;
    AudioRoutingPanel::Actions actions;
    actions.onMicDevice = [&] (const juce::String& n) { calls.add ("mic " + n); };
    actions.onChannelMode = [&] (int m) { calls.add ("mode " + juce::String (m)); };
    actions.onMusicDevice = [&] (int i) { calls.add ("music " + juce::String (i)); };
    actions.onOutputDevice = [&] (const juce::String& n) { calls.add ("out " + n); };
    actions.onLivestreamOutput = [&] (const juce::String& n) { calls.add ("live [" + n + "]"); };
    actions.onDawCable = [&] (const juce::String& n) { calls.add ("daw " + n); };
    actions.onMusicApp = [&] (const juce::String& k) { calls.add ("app [" + k + "]"); };

    PanelBench bench;
    bench.setUpHost = [] (FakeRoutingHost& h)
    {
        h.playback = { "USB Mic", "BlackHole 2ch" };
        h.device = 0;                               // so that "No device" is a change
        h.livestream = { "BlackHole 2ch", "Desk Speakers" };
        h.strings.livestream = "Desk Speakers";     // so that "Off" is a change
        h.apps = { { "org.vlc", "VLC", true } };
    };
    auto& panel = bench.make (actions);

    struct Case { juce::ComboBox* box; int id; juce::String call; };
    // Ids are turned back into names or indices: music id 3 is device 3 - 2 = 1, 1001 is the cable
    // at playback index 1, livestream id 2 is the first listed device, and "Off" is passed on as
    // an empty name.
    const Case cases[] = {
        { &panel.inputBox, 3, "mic BlackHole 2ch" },
        { &panel.musicDeviceBox, 1, "music -1" },
        { &panel.musicDeviceBox, 3, "music 1" },
        { &panel.musicDeviceBox, 1001, "daw BlackHole 2ch" },
        { &panel.outputBox, 3, "out Bluetooth Buds" },
        { &panel.livestreamBox, 2, "live [BlackHole 2ch]" },
        { &panel.livestreamBox, 1, "live []" },
    };
    for (const auto& c : cases)
    {
        calls.clear();
        // The synchronous notification runs the action before the next line. A combo box doesn't
        // notify when the id is already selected, so a case has to differ from the current
        // selection.
        c.box->setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (calls, juce::StringArray (c.call)) << c.call;
    }

    calls.clear();
    panel.channelButtons[2].triggerClick();
    // triggerClick posts a message instead of clicking at once, so the action runs while messages
    // are pumped here.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (calls, juce::StringArray ("mode 2"));

    // Rows: the whole system for the first, the application's key for the next.
    calls.clear();
    const auto list = panel.getLayout().appList;
    // Clicks 5 px into three 28 px rows, but the list has two: the whole system and one playing
    // application. The third click lands below the list and must add no call.
    for (int y : { list.getY() + 5, list.getY() + 28 + 5, list.getY() + 56 + 5 })
        panel.mouseUp (clickAt (panel, { list.getX() + 20, y }));
    EXPECT_EQ (calls, juce::StringArray ({ "app []", "app [org.vlc]" }));
}

// A choice without an action changes nothing outside the panel, so the boxes return to what the
// host and the device manager still report.
TEST (RoutingPanelActions, EmptyActionsOnlyRefresh)
{
    PanelBench bench;
    bench.setUpHost = [] (FakeRoutingHost& h) { h.livestream = { "BlackHole 2ch" }; };
    auto& panel = bench.make();
    panel.livestreamBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.livestreamBox.getSelectedId(), 1);   // rebuilt from the host: still off
    panel.outputBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.outputBox.getSelectedId(), 2);
}

// Two cards share 820 px with a 16 px gap: (820 - 16) / 2 = 402 each. With 16 px of padding on
// both sides, 370 px are left inside, starting at x = 16 and at 418 + 16 = 434.
TEST (RoutingPanelLayout, FixedRectanglesAtTheUsualWidth)
{
    PanelBench bench;
    auto& panel = bench.make();
    const auto& l = panel.getLayout();
    EXPECT_EQ (l.leftCard.getWidth(), 402);
    EXPECT_EQ (panel.inputBox.getBounds(), juce::Rectangle<int> (16, 66, 370, 32));
    EXPECT_EQ (panel.outputBox.getBounds(), juce::Rectangle<int> (434, 66, 370, 32));
    // Three buttons and two 6 px gaps fill 370 px: (370 - 12) / 3 rounds down to 119, and the last
    // button takes the spare pixel so that the row ends at 386 like the box above.
    EXPECT_EQ (panel.channelButtons[0].getBounds(), juce::Rectangle<int> (16, 106, 119, 28));
    EXPECT_EQ (panel.channelButtons[1].getBounds(), juce::Rectangle<int> (141, 106, 119, 28));
    EXPECT_EQ (panel.channelButtons[2].getBounds(), juce::Rectangle<int> (266, 106, 120, 28));
    EXPECT_EQ (l.micVolumeLabel, juce::Rectangle<int> (16, 142, 150, 24));
    EXPECT_EQ (panel.micVolumeSlider.getBounds(), juce::Rectangle<int> (166, 142, 220, 24));
    EXPECT_EQ (l.inputMeter, juce::Rectangle<int> (16, 172, 370, 6));
    // One row, as the host has no applications. The device box starts 6 px below the list, at 218
    // + 28 + 6 = 252, so additional rows push it down.
    EXPECT_EQ (l.appList, juce::Rectangle<int> (16, 218, 370, 28));
    EXPECT_EQ (panel.musicDeviceBox.getBounds(), juce::Rectangle<int> (16, 252, 370, 32));
    // Without a livestream device the device row is 32 px high, the Copy button centred on it.
    EXPECT_EQ (l.livestreamDeviceBox.getHeight(), 32);
    // The Copy button's 84 px and an 8 px gap are taken from the 370 px, which leaves 278.
    EXPECT_EQ (l.livestreamDeviceBox.getWidth(), 370 - 84 - 8);
    EXPECT_EQ (panel.copyButton.getBounds(), juce::Rectangle<int> (804 - 84, l.livestreamDeviceBox.getY() + 1, 84, 30));

    // The column that reaches lower sets the bottom of the card, and everything beneath is placed
    // from there.
    const int bottom = juce::jmax (l.musicMeter.getBottom(), l.streamMeter.getBottom());
    EXPECT_EQ (l.rightCard, juce::Rectangle<int> (418, 0, 402, bottom + 16));
    // Wrapping depends on the machine's fonts, so the expected line count is measured with the
    // same function, font and text width instead of being fixed.
    const int lines = AudioRoutingPanel::textLines (juce::String ("Livestream is off: OBS / TikTok don't receive Zorva yet"),
                                                    juce::Font (12.5f, juce::Font::bold), 820 - 56);
    // The card ends 16 px below the meters and the banner follows 12 px later, hence 28. Its
    // height is 17 px per line, at least 20, plus 20 of padding: one line gives 40 and two give
    // 54.
    EXPECT_EQ (l.banner, juce::Rectangle<int> (0, bottom + 28, 820, juce::jmax (17 * lines, 20) + 20));
    EXPECT_EQ (l.latencyLine, juce::Rectangle<int> (6, l.banner.getBottom() + 6, 808, 18));
    EXPECT_EQ (l.advancedRow, juce::Rectangle<int> (0, l.banner.getBottom() + 32, 820, 38));
    // The advanced row starts 32 px below the banner and is 38 px high, so the panel ends at 70
    // while the device selector is hidden.
    EXPECT_EQ (panel.getHeight(), l.banner.getBottom() + 70);
}

TEST (RoutingPanelLayout, LongTextsGrowTheirRowsAndTheBanner)
{
    PanelBench bench;
    auto& panel = bench.make();
    // Heights and positions are copied as numbers because getLayout returns a reference, which
    // shows the new layout after the next resized.
    const int shortBanner = panel.getLayout().banner.getHeight();
    const int shortAdvanced = panel.getLayout().advancedRow.getY();
    // A long livestream device name wraps in its box; a long stopped-output sentence in the banner.
    bench.host->strings.livestream = "A very long livestream output device name that needs more than one line at this size";
    // Called directly, since setting the same size again would not trigger a new layout.
    panel.resized();
    const auto& l = panel.getLayout();
    // The text gets 370 - 136 = 234 px, 44 less than the box around it. A name that wraps to two
    // lines makes the box 18 * 2 + 12 = 48 px high.
    const int n = AudioRoutingPanel::textLines (AudioRoutingPanel::obsDeviceFor (bench.host->strings.livestream),
                                                juce::Font (13.5f, juce::Font::bold), 370 - 136);
    // Without a wrapped name the checks below would prove nothing about growth, so the test stops
    // here.
    ASSERT_GT (n, 1);
    EXPECT_EQ (l.livestreamDeviceBox.getHeight(), 18 * n + 12);
    juce::Colour c;
    int icon = 0;
    const int b = AudioRoutingPanel::textLines (panel.statusText (c, icon), juce::Font (12.5f, juce::Font::bold), 820 - 56);
    EXPECT_EQ (l.banner.getHeight(), juce::jmax (17 * b, 20) + 20);
    EXPECT_GE (l.banner.getHeight(), shortBanner);
    EXPECT_GT (l.advancedRow.getY(), shortAdvanced);
}

TEST (RoutingPanelLayout, NarrowPanelsAndAnEmptySelectorLayOutWithoutFailing)
{
    // At 80 px a card is (80 - 16) / 2 = 32 px wide and its padding uses all of it, leaving 0. At
    // 40 and 0 the result would be negative and has to be held at 0. The Copy button keeps its
    // fixed width.
    for (int width : { 80, 40, 0 })
    {
        PanelBench bench;
        auto& panel = bench.make();
        panel.setSize (width, 480);
        EXPECT_EQ (panel.inputBox.getWidth(), 0) << width;
        EXPECT_EQ (panel.outputBox.getWidth(), 0) << width;
        EXPECT_EQ (panel.copyButton.getWidth(), 84) << width;
        EXPECT_GT (panel.getHeight(), 0) << width;
    }

    PanelBench bench;
    auto selector = std::make_unique<juce::Component>();
    // A height of 0 is the edge case: the panel must still give the selector 1 px, as checked
    // below.
    selector->setSize (600, 0);
    // The panel takes ownership, so this pointer is good for as long as the panel lives.
    auto* sel = selector.get();
    auto& panel = bench.make ({}, std::move (selector));
    // A copy, because the clicks below lay the panel out again. The row itself stays put, as the
    // selector opens beneath it.
    const auto advanced = panel.getLayout().advancedRow;
    panel.mouseUp (clickAt (panel, advanced.getCentre()));
    EXPECT_TRUE (panel.isDeviceSelectorShown());
    EXPECT_TRUE (sel->isVisible());
    // Subtracting 32 from the row's top gives the banner's bottom; the selector starts 82 below
    // that, which is 12 px under the end of the row.
    EXPECT_EQ (sel->getBounds(), juce::Rectangle<int> (0, advanced.getY() - 32 + 82, 820, 1));
    EXPECT_EQ (panel.getHeight(), sel->getBottom());

    // The selector grows its content: the panel follows.
    sel->setSize (820, 300);
    EXPECT_EQ (panel.getHeight(), sel->getBottom());
    panel.mouseUp (clickAt (panel, advanced.getCentre()));
    EXPECT_FALSE (sel->isVisible());
    EXPECT_EQ (panel.getHeight(), advanced.getY() - 32 + 70);
}

// The list's rectangle excludes its right and bottom edges, so the pixel at getRight() or
// getBottom() is outside and the one before it still counts as a row.
TEST (RoutingPanelLayout, ClicksOutsideTheRowsAndWithoutActionsDoNothing)
{
    int rowsClicked = 0;
    AudioRoutingPanel::Actions actions;
    actions.onMusicApp = [&] (const juce::String&) { ++rowsClicked; };
    PanelBench bench;
    auto& panel = bench.make (actions);
    const auto list = panel.getLayout().appList;
    panel.mouseUp (clickAt (panel, { list.getX(), list.getBottom() }));       // just below the list
    panel.mouseUp (clickAt (panel, { list.getRight(), list.getY() + 3 }));    // just right of it
    EXPECT_EQ (rowsClicked, 0);
    panel.mouseUp (clickAt (panel, { list.getRight() - 1, list.getBottom() - 1 }));
    EXPECT_EQ (rowsClicked, 1);

    // Without the row action a click falls through and the selector stays hidden.
    PanelBench other;
    // A selector is supplied so that there is something to show if the click were wrongly taken
    // for the advanced row.
    auto& quiet = other.make ({}, std::make_unique<juce::Component>());
    quiet.mouseUp (clickAt (quiet, quiet.getLayout().appList.getCentre()));
    EXPECT_FALSE (quiet.isDeviceSelectorShown());
}

// The count is at least 1, also for empty text and for a width of zero or less, so heights
// computed from it don't collapse.
TEST (RoutingPanelLayout, TextLinesCountsWrappedLines)
{
    const juce::Font f (12.5f, juce::Font::bold);
    EXPECT_EQ (AudioRoutingPanel::textLines ({}, f, 100), 1);
    EXPECT_EQ (AudioRoutingPanel::textLines ("word", f, 0), 1);
    EXPECT_EQ (AudioRoutingPanel::textLines ("word", f, -5), 1);
    EXPECT_EQ (AudioRoutingPanel::textLines ("one two three four five six seven eight nine ten", f, 1000), 1);
    // A lower bound rather than an exact count, because the break points depend on the font found
    // on the machine.
    EXPECT_GE (AudioRoutingPanel::textLines ("one two three four five six seven eight nine ten", f, 60), 4);
}

TEST (RoutingPanelLayout, TheLatencyLineAddsTheDeviceAndMusicFigures)
{
    PanelBench bench;
    auto& panel = bench.make();
    // A fraction shows where rounding happens: the capture part is displayed as 30, while the
    // music total is rounded once, after 30.4, 60 and the output delay have been added.
    bench.host->levels.captureLatencyMs = 30.4f;
    bench.host->levels.bufferMs = 60.0f;
    bool warn = false;
    auto text = panel.latencyText (warn);
    auto* device = bench.devices.manager.getCurrentAudioDevice();
    // The figures below are read from this device, so a missing one must end the test before it is
    // used.
    ASSERT_NE (device, nullptr);
    // The floor keeps a reported rate of 0 out of the divisions below.
    const double rate = juce::jmax (device->getCurrentSampleRate(), 8000.0);
    const int buffer = device->getCurrentBufferSizeSamples();
    // One buffer is counted on the way out and another on the way in. The voice figure includes
    // both, the music figure just the output side.
    const double out = (device->getOutputLatencyInSamples() + buffer) * 1000.0 / rate;
    const double in = (device->getInputLatencyInSamples() + buffer) * 1000.0 / rate;
    EXPECT_EQ (text, "Measured latency:   voice " + juce::String (juce::roundToInt (in + out)) + " ms   |   music "
                         + juce::String (juce::roundToInt (30.4 + 60.0 + out)) + " ms (capture 30 + buffer 60)");
    // The warning means that music lags the voice by more than 80 ms. The output delay is on both
    // sides and cancels out, so with 90.4 ms of capture and buffer it depends on whether the input
    // delay is below 10.4 ms.
    EXPECT_TRUE (warn == (30.4 + 60.0 + out > in + out + 80.0));

    bench.host->strings.livestream = "Cable";
    // 960 samples at 48000 Hz are 20 ms, the figure added for the livestream.
    bench.host->mix = { true, true, 48000.0, 960 };
    // Raises the music's own delay to 230.4 ms, enough for the warning to be expected outright.
    bench.host->levels.bufferMs = 200.0f;
    text = panel.latencyText (warn);
    EXPECT_TRUE (text.endsWith ("   |   livestream +20 ms"));
    EXPECT_TRUE (warn);
}
