// The Go live screen over a live context on the test back end: the virtual camera's card
// in every installer state, what the switch installs, the camera choice, the sound offset
// while it is dragged, the clap check's refusal, the graphics warning's button and the
// three-column layout.
#include "LiveRig.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "live/LivePlatform.h"
#include "live/linux/SetupHelp.h"
#include "ui/OverlayDialog.h"
#include "live/LivePreview.h"
#include "live/views/OutputView.h"
#include "ui/WindowTestKit.h"

namespace
{
using zvcam::VirtualCameraState;

// Adds the Go live view to the rig, along with a counter for the installer's answers that lets a
// test tell whether an action started an installation.
struct GoLive : livetest::LiveRig
{
    std::unique_ptr<zvlive::OutputView> view;
    int reports = 0;   // the installer's answers: one for each installation started

    void TearDown() override
    {
        // The view is built on the rig's live context, so it has to be destroyed before the rig
        // takes that context down.
        view.reset();
        LiveRig::TearDown();
    }

    // The order matters: the context exists before the view, the first installer report is handled
    // by the tick, and the counter is attached last so that this first report is not counted.
    zvlive::OutputView& makeView (int width = 1240, int height = 780)
    {
        make();
        ModernLookAndFeel::install (lookAndFeel);
        tick();   // the installer's first report
        view = std::make_unique<zvlive::OutputView> (*live);
        view->setSize (width, height);
        // The callback already in place is kept and called after counting. Replacing it outright
        // would cut off the code that reacts to the installer's answers.
        auto answered = live->engine->onVirtualCameraState;
        live->engine->onVirtualCameraState = [this, answered] {
            ++reports;
            answered();
        };
        return *view;
    }

    // Valid only after makeView, since view is null until then.
    zvlive::OutputView::Parts& parts() { return *view->parts; }
    // Returns the engine's own figures by reference, so a test writes a value here and the view's
    // next refresh works from it.
    zvcam::EngineStats& stats() { return live->engine->internals().stats; }

    // Every text the card shows now.
    juce::StringArray cardTexts()
    {
        return { parts().cameraRow->status, parts().detailNote->text, parts().actionButton.getButtonText() };
    }

    // The installations started since the last call.
    int installs()
    {
        // An answer may still be waiting in the message queue, so messages run for 50 ms before
        // counting. The counter is then cleared, which is why some tests call this just to drop
        // earlier answers.
        zorvatest::pumpMessages (50);
        const int count = reports;
        reports = 0;
        return count;
    }
};

// Walks through 2 x 9 x 2 x 2 = 72 combinations of module, state, switch and permission, so the
// rules for the title and for the single button are checked against each other and not one by one.
TEST_F (GoLive, CardInEveryStateWithSwitchPermissionAndModule)
{
    makeView();
    for (const bool usable : { true, false })
        for (int state = 0; state <= 8; ++state)
            for (const bool on : { false, true })
                for (const int allowed : { 0, 1 })
                {
                    SCOPED_TRACE ("state " + std::to_string (state) + (on ? " on" : " off") + " permission " + std::to_string (allowed)
                                  + (usable ? "" : " without the module"));
                    // All four inputs are set afresh in each round, because the view and the
                    // context are reused throughout.
                    permission = allowed;
                    live->engine->internals().caps.virtualCameraUsable = usable;
                    live->cameraState = state;
                    live->settings.virtualCamera = on;
                    view->refresh();
                    ASSERT_EQ (live->conditions().virtualCamera, usable);

                    // The expected title and button come from the platform's own function. When it
                    // returns false, the shared texts below apply instead.
                    zvlive::platform::VirtualCameraStatus fromPlatform;
                    const bool platformCard = zvlive::platform::virtualCameraStatus ((VirtualCameraState) state, on, fromPlatform);
                    if (platformCard)
                    {
                        EXPECT_EQ (parts().cameraRow->status, fromPlatform.title);
                        EXPECT_EQ (parts().cameraRow->tone, fromPlatform.tone);
                    }
                    else if (state == 7)
                    {
                        // State 7 stays on air while an update waits, so it keeps the live tone 2,
                        // but just with the switch on. Switched off, it reads plainly "Off".
                        EXPECT_EQ (parts().cameraRow->status, on ? "On air (update waiting)" : "Off");
                        EXPECT_EQ (parts().cameraRow->tone, on ? 2 : 0);
                    }
                    else
                    {
                        // Running but the picture does not reach a connected sink yet.
                        EXPECT_EQ (parts().cameraRow->status, on ? "Connecting..." : "Off. Live apps see a waiting card.");
                        EXPECT_EQ (parts().cameraRow->tone, 0);
                    }

                    // The one button: the state's own, else the camera's help, else the module's.
                    if (platformCard && fromPlatform.action != 0)
                    {
                        // The order of these branches is the order of precedence. A blocked
                        // camera, for example, is not mentioned while the state itself has a
                        // button to offer.
                        EXPECT_EQ (parts().buttonAction, fromPlatform.action);
                        EXPECT_EQ (parts().actionButton.getButtonText(), fromPlatform.buttonText);
                        EXPECT_EQ (parts().detailNote->text, fromPlatform.detail);
                    }
                    else if (allowed == 1)
                    {
                        EXPECT_EQ (parts().buttonAction, 3);
                        EXPECT_EQ (parts().actionButton.getButtonText(), "How to allow the camera");
                        EXPECT_TRUE (parts().detailNote->text.startsWith ("The camera is blocked for Zorva Studio"));
                    }
                    else if (! usable)
                    {
                        // Reached with the camera allowed and the state offering nothing of its
                        // own, so the missing module is the remaining thing to help with.
                        EXPECT_EQ (parts().buttonAction, 1);
                        EXPECT_EQ (parts().actionButton.getButtonText(), "Show the command");
                    }
                    else
                    {
                        EXPECT_EQ (parts().buttonAction, 0);
                        EXPECT_EQ (parts().actionButton.getButtonText(), platformCard ? fromPlatform.buttonText : juce::String());
                    }

                    // Without the module the switch is locked while off, but stays usable while
                    // on.
                    EXPECT_EQ (parts().cameraRow->toggle.isEnabled(), usable || on) << "it can always be turned off";
                    // An empty note and a button without text are hidden, so they leave no blank
                    // space in the card.
                    EXPECT_EQ (parts().detailNote->isVisible(), parts().detailNote->text.isNotEmpty());
                    EXPECT_EQ (parts().actionRow->isVisible(), parts().actionButton.getButtonText().isNotEmpty());
                    // Action 2, the one for trying again, has its own icon. All other values share
                    // one, including 0.
                    EXPECT_EQ ((int) parts().actionButton.icon, parts().buttonAction == 2 ? 51 : 105);
                    if (! usable && ! on && state == 1)
                    {
                        EXPECT_EQ (parts().detailNote->text.contains ("Turn it on"), false) << "no advice to use a switch that is off limits";
                    }
                    // The card's texts are shared between platforms, so wording meant for a Mac
                    // must not turn up in any state.
                    for (const auto& text : cardTexts())
                        for (const auto* word : { "macOS", "Mac ", "System Settings", "Applications folder", "Privacy & Security" })
                            EXPECT_FALSE (text.contains (word)) << text;
                }
}

TEST_F (GoLive, TheGreyedSwitchSaysWhyOnHoverAndOnAClick)
{
    makeView();
    live->engine->internals().caps.virtualCameraUsable = false;
    live->settings.virtualCamera = false;
    view->refresh();
    auto& toggle = parts().cameraRow->toggle;
    ASSERT_FALSE (toggle.isEnabled());
    EXPECT_TRUE (toggle.getTooltip().startsWith ("This computer cannot run Zorva Camera yet.")) << toggle.getTooltip();
    // The tooltip is drawn as plain text, so the bold marks used in the notes must not appear in
    // it.
    EXPECT_FALSE (toggle.getTooltip().contains ("**"));

    // A disabled button does not run its own click handler, so calling onClick would prove
    // nothing. The view goes into a real window, and the mouse events enter through its peer.
    windowtestkit::TestWindow window (juce::Rectangle<int> (30, 30, view->getWidth(), view->getHeight()));
    window.addAndMakeVisible (*view);
    windowtestkit::settle();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The event needs window coordinates, so the middle of the switch is converted from the
    // switch's own space.
    const auto at = window.getLocalPoint (&toggle, toggle.getLocalBounds().getCentre()).toFloat();
    auto send = [&] (juce::ModifierKeys mods) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    toasts.clear();
    // Three events make one click: the pointer arrives with no button down, the left button goes
    // down, and it is released.
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].title, "Zorva Camera cannot be turned on here");
    // Hover and click must give the same explanation, so the message body is compared with the
    // tooltip and not with a second copy of the text.
    EXPECT_EQ (toasts[0].body, toggle.getTooltip());
    EXPECT_FALSE (live->settings.virtualCamera) << "the click changes nothing";

    // Usable again: no hint, and a click is the switch's own.
    live->engine->internals().caps.virtualCameraUsable = true;
    view->refresh();
    EXPECT_TRUE (toggle.isEnabled());
    EXPECT_EQ (toggle.getTooltip(), "");
    // The fixture owns the view and outlives this local window, so the view is taken out before
    // the window goes.
    window.removeChildComponent (view.get());
}

TEST_F (GoLive, OnAirOnlyWithTheSinkConnected)
{
    makeView();
    // "On air" takes all four together: the camera state, the user's switch, a running picture and
    // a connected sink.
    live->cameraState = (int) VirtualCameraState::running;
    live->settings.virtualCamera = true;
    stats().running = true;
    stats().sinkConnected = true;
    view->refresh();
    EXPECT_EQ (parts().cameraRow->status, "On air");
    EXPECT_EQ (parts().cameraRow->tone, 2);
    EXPECT_TRUE (parts().preview->hudLive);

    // The figures still report a running picture and a connected sink. Turning the switch off
    // alone must clear the live mark in the preview.
    live->settings.virtualCamera = false;
    view->refresh();
    EXPECT_FALSE (parts().preview->hudLive) << "the dot follows the user's switch";
}

TEST_F (GoLive, SwitchInstallsOnlyWhereTheCameraIsNotRunningOrWaiting)
{
    makeView();
    live->engine->internals().caps.virtualCameraUsable = true;
    // The last field is compared only for rows that install nothing. A started installation may
    // move the state on, so it is not checked there.
    struct Case
    {
        VirtualCameraState state;
        bool mayInstall;
        bool installs;
        VirtualCameraState after;
    };
    // In the last row installing is not allowed, so the click ends in notInApplications without
    // starting anything, although the state began as notInstalled like the third row.
    const Case cases[] {
        { VirtualCameraState::running, true, false, VirtualCameraState::running },
        { VirtualCameraState::newBuildWaits, true, false, VirtualCameraState::newBuildWaits },
        { VirtualCameraState::notInstalled, true, true, VirtualCameraState::notInstalled },
        { VirtualCameraState::failed, true, true, VirtualCameraState::failed },
        { VirtualCameraState::notInstalled, false, false, VirtualCameraState::notInApplications },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        inApplications = c.mayInstall;
        live->cameraState = (int) c.state;
        live->settings.virtualCamera = false;
        view->refresh();
        // Drops answers left from the set-up or the previous row, so the count below belongs to
        // this click.
        installs();
        // A real click flips the switch first and then calls the handler. The flip is silent here,
        // so the handler runs once, by the call below.
        parts().cameraRow->toggle.setToggleState (true, juce::dontSendNotification);
        parts().cameraRow->toggle.onClick();
        EXPECT_TRUE (live->settings.virtualCamera);
        EXPECT_EQ (installs() > 0, c.installs);
        if (! c.installs)
        {
            EXPECT_EQ (live->cameraState, (int) c.after);
        }
        // The setting in memory goes back to false before the JSON is read. A true found there
        // must therefore come from what the click saved.
        live->settings.virtualCamera = false;
        EXPECT_TRUE ((bool) liveJson()["virtualCamera"]) << "the switch is saved";
    }
}

TEST_F (GoLive, TryAgainButtonInstallsAgain)
{
    makeView();
    live->cameraState = (int) VirtualCameraState::failed;
    live->settings.virtualCamera = true;
    view->refresh();
    ASSERT_EQ (parts().buttonAction, 2) << "a failed start offers to try again";
    EXPECT_EQ ((int) parts().actionButton.icon, 51);
    // Empties the counter first, so that the count after the click cannot include an answer from
    // the set-up.
    installs();
    parts().actionButton.onClick();
    EXPECT_GT (installs(), 0);
}

// A computer with one webcam at node 10 and no camera module loaded.
struct WebcamOnlySystem final : zvcam::VirtualCameraInstaller::System
{
    juce::File helperProgram() override { return {}; }
    juce::String carriedBuild() override { return "1"; }
    // The single webcam takes node 10, which the test below relies on when it expects the command
    // made for 11.
    std::vector<Node> videoNodes() override { return { { 10, "USB Camera" } }; }
    Module module() override { return { false, true, false }; }
    bool readerHolds (int) override { return false; }
    // No build is reported, and the calls below refuse to quit or launch a helper, so the test
    // starts no real program.
    std::optional<juce::String> helperBuild() override { return std::nullopt; }
    bool askHelperToQuit() override { return false; }
    juce::File autostartFile() override { return {}; }
    bool launch (const juce::StringArray&) override { return false; }
    // Drops the callback, so delayed steps of the installer never run during the test.
    void after (int, std::function<void()>) override {}
};

TEST_F (GoLive, WaitingForTheModuleShowsTheExactCommandToRun)
{
    // Set before makeView, because the context built there already asks the installer for its
    // first report.
    zvcam::VirtualCameraInstaller::setSystemForTests (std::make_shared<WebcamOnlySystem>());
    makeView();
    // The help opens as a dialog inside a host component, so the test supplies one that is large
    // enough and registers it with the platform.
    juce::Component host;
    host.setSize (1240, 820);
    host.addAndMakeVisible (*view);
    zvlive::platform::setDialogHost (host, lookAndFeel);

    live->cameraState = (int) VirtualCameraState::needsApproval;
    live->settings.virtualCamera = true;
    view->refresh();
    ASSERT_EQ (parts().buttonAction, 1);
    ASSERT_TRUE (parts().actionRow->isVisible());
    // Action 1 opens the set-up help. It does not run the command itself.
    parts().actionButton.onClick();

    zvlive::platform::SetupHelp* help = nullptr;
    // The help sits two levels down, inside an overlay dialog on the host, and is recognised by
    // type.
    for (auto* child : host.getChildren())
        if (auto* dialog = dynamic_cast<OverlayDialog*> (child))
            for (auto* inner : dialog->getChildren())
                if (auto* h = dynamic_cast<zvlive::platform::SetupHelp*> (inner))
                    help = h;
    ASSERT_NE (help, nullptr) << "no set-up help over the page";
    // Compared with the installer's own command, so the text shown to the user cannot drift from
    // the one the installer expects.
    EXPECT_EQ (help->command, zvcam::VirtualCameraInstaller::loadCommand (11, false));
    EXPECT_TRUE (help->command.startsWith ("pkexec modprobe v4l2loopback")) << help->command;

    zvlive::platform::clearDialogHost (host);
    host.removeChildComponent (view.get());
    view.reset();
    zorvatest::pumpMessages (50);
    zvcam::VirtualCameraInstaller::setSystemForTests (nullptr);
}

TEST_F (GoLive, CameraChoice)
{
    // With no devices the list still has one entry. Id 1 is "No camera", and the devices follow
    // from id 2, so the first device has id 2 and the third id 4.
    devices.clear();
    makeView();
    auto& combo = parts().cameraChoice;
    ASSERT_EQ (combo.getNumItems(), 1);
    EXPECT_EQ (combo.getItemText (0), "No camera (background only)");
    EXPECT_EQ (combo.getSelectedId(), 1);

    devices = { "cam-a", "cam-b" };
    // A camera that is unplugged for a while must not lose its place in the settings, so
    // refreshing the list may change what is shown but not what is stored.
    live->settings.camera = "gone";
    view->refreshCameras();
    ASSERT_EQ (combo.getNumItems(), 3);
    EXPECT_EQ (combo.getSelectedId(), 2) << "a missing camera shows the first one";
    EXPECT_EQ (live->settings.camera, "gone") << "and the setting keeps it";

    // Choosing an entry stores the device's name, not its position: id 3 is the second device,
    // "cam-b". Id 1 stores the word "none".
    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (live->settings.camera, "cam-b");
    EXPECT_EQ (liveJson()["camera"].toString(), "cam-b");
    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (live->settings.camera, "none");

    // The new device is added and chosen before the refresh, so the list has to be rebuilt before
    // the selection is looked up.
    devices.add ("cam-c");
    live->settings.camera = "cam-c";
    view->refreshCameras();
    EXPECT_EQ (combo.getNumItems(), 4);
    EXPECT_EQ (combo.getSelectedId(), 4);
}

TEST_F (GoLive, SoundOffsetIsLiveWhileDraggedAndSavedAtTheEnd)
{
    makeView();
    auto& row = *parts().offsetRow;
    // Moving the slider changes the engine and the setting in memory. Writing to the settings file
    // waits for the release, so a drag does not save at every step.
    row.slider.setValue (120.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (live->engine->internals().avManualMs, 120.0) << "the engine hears it at once";
    EXPECT_DOUBLE_EQ (live->settings.avManualMs, 120.0);
    EXPECT_NE ((double) liveJson()["avManualMs"], 120.0) << "nothing saved during the drag";
    // Stands for letting go of the slider, which is the moment the value is saved.
    row.onRelease();
    EXPECT_DOUBLE_EQ ((double) liveJson()["avManualMs"], 120.0);
    EXPECT_EQ (row.format (row.slider.getValue()), "+120 ms");
}

TEST_F (GoLive, ClapCheckNeedsAnAllowedDeliveringCamera)
{
    makeView();
    // Two separate refusals: first a named camera without permission, then permission without a
    // camera name. Each one must raise its own message, which makes two.
    permission = 1;
    stats().cameraName = "Zorva Test Camera";
    parts().clapButton.onClick();
    permission = 0;
    stats().cameraName = {};
    parts().clapButton.onClick();
    ASSERT_EQ (toastsTitled ("Clap check needs the camera"), 2);
    EXPECT_EQ (toasts.back().type, StudioToast::Type::warning);
    EXPECT_EQ (toasts.back().body, "Choose a camera first.");

    // Now both conditions hold, so the count of refusals stays at two and the check leaves state
    // 0.
    stats().cameraName = "Zorva Test Camera";
    parts().clapButton.onClick();
    EXPECT_EQ (toastsTitled ("Clap check needs the camera"), 2);
    EXPECT_NE (live->engine->clapCheck().state, 0) << "the check started (or the engine refused it as a failed check)";
    EXPECT_FALSE (parts().clapNote->text.isEmpty());
}

TEST_F (GoLive, FullQualityRowFollowsTheGraphicsMessage)
{
    makeView();
    EXPECT_FALSE (parts().fullQualityRow->isVisible());
    stats().gpuSafe = true;
    view->refreshStats();
    EXPECT_TRUE (parts().fullQualityRow->isVisible());
    EXPECT_TRUE (parts().gpuNote->text.contains ("closed unexpectedly"));
    // gpuSafe is still set here, so the row disappears because the reset takes precedence and not
    // because the crash guard has ended.
    stats().gpuLost = true;
    view->refreshStats();
    EXPECT_FALSE (parts().fullQualityRow->isVisible());
    EXPECT_TRUE (parts().gpuNote->text.contains ("was reset"));
    // Puts all figures back to their defaults. The note and the row must both clear and not keep
    // the last message.
    stats() = {};
    view->refreshStats();
    EXPECT_EQ (parts().gpuNote->text, "");
    EXPECT_FALSE (parts().fullQualityRow->isVisible());
}

TEST_F (GoLive, ThreeColumnLayout)
{
    makeView();
    // The expected right column fits (width - 44) / 3, rounded down and held between 200 and 280.
    // A width of 700 gives 656 / 3 = 218, 643 would give 199 and is raised to 200, and from 884 on
    // it stays at 280.
    const std::vector<std::pair<int, int>> cases { { 244, 200 }, { 500, 200 }, { 643, 200 }, { 644, 200 }, { 700, 218 }, { 883, 279 },
                                                   { 884, 280 }, { 1240, 280 } };
    for (const auto& [width, right] : cases)
    {
        view->setSize (width, 600);
        EXPECT_EQ (zvlive::OutputView::rightColumnWidth (width), right) << width;
        EXPECT_EQ (parts().right.getWidth(), right) << width;
        // A margin of 10 surrounds the columns, so a height of 600 leaves 580 for them.
        EXPECT_EQ (parts().left.getX(), 10);
        EXPECT_EQ (parts().right.getRight(), width - 10) << width;
        EXPECT_EQ (parts().left.getHeight(), 580);
    }
    // Too narrow for the fixed column widths. No column may get a negative width or reach past the
    // right margin; at width 0 the limit is 10, where the left column starts.
    for (const int width : { 0, 60, 243 })
    {
        view->setSize (width, 300);
        for (auto* column : { &parts().left, &parts().middle, &parts().right })
        {
            EXPECT_GE (column->getWidth(), 0) << width;
            EXPECT_LE (column->getRight(), juce::jmax (10, width - 10)) << width;
        }
    }
}

TEST_F (GoLive, OrientationAndSwitchesFollowTheContext)
{
    makeView();
    live->settings.captureWindow = true;
    live->settings.cameraLocked = false;
    live->settings.avAutomatic = false;
    live->setOrientation (zvcam::Orientation::landscape);
    // The settings were changed behind the view's back, and this tick is what brings them to the
    // controls.
    tick();
    EXPECT_EQ (parts().orientation.selected, 1);
    EXPECT_TRUE (parts().windowRow->toggle.getToggleState());
    EXPECT_FALSE (parts().lockRow->toggle.getToggleState());
    EXPECT_FALSE (parts().alignRow->toggle.getToggleState());

    // The picker's 0 is portrait and 1 is landscape. The choice is written to the active scene's
    // output.
    parts().orientation.onChange (0);
    EXPECT_EQ (live->activeScene().output.orientation, zvcam::Orientation::portrait);
    // The lock was set to false above, so a saved true can only come from this change.
    parts().lockRow->toggle.setToggleState (true, juce::dontSendNotification);
    parts().lockRow->onChange (true);
    EXPECT_TRUE ((bool) liveJson()["cameraLocked"]);
}
}
