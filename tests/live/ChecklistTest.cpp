// The first-time checklist over the live rig's context: the step it opens on, the texts
// of each step and state (the drawn-area wording where the computer has no AI), what its
// buttons do, the finish, and the height it asks of the page.
#include <gtest/gtest.h>
#include "LiveRig.h"
#include "PlatformFixtures.h"
#include "camera/CameraEngineImpl.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"
#include "live/LivePlatform.h"
#include "live/kit/Kit.h"
#include "live/linux/SetupHelp.h"
#include "live/views/LiveOnboarding.h"
#include "ui/Guides.h"
#include "ui/OverlayDialog.h"

using State = zvcam::VirtualCameraState;

namespace
{
// Puts the checklist card on the live rig with a test module system, and records what the card
// asks for: screens in opened, command lines in started. Tests set the state first and then call
// makeCard(), because the card picks its opening step when it is built.
struct Checklist : livetest::LiveRig
{
    livetest::ScopedModuleSystem installer;
    std::unique_ptr<zvlive::LiveOnboarding> card;
    std::vector<int> opened;
    std::vector<juce::StringArray> started;

    // The order matters. The card goes first because it uses the live context and may still be a
    // child of the page, where the loop below would delete it a second time. Messages are pumped
    // before the leftover children are deleted, and the rig itself comes last.
    void TearDown() override
    {
        card.reset();
        zvlive::platform::clearDialogHost (page);
        zorvatest::pumpMessages (30);
        // Runs backwards because deleting a JUCE component takes it out of its parent, which would
        // shift the indexes still to come.
        for (int i = page.getNumChildComponents(); --i >= 0;)
            delete page.getChildComponent (i);
        // These hooks and the web site setting outlive the fixture. The runner captures this, so
        // leaving it set would let a later test call into a destroyed object.
        platform::setRunnerForTests ({});
        zvcam::VirtualCameraInstaller::setAppIsInApplicationsForTests ({});
        sharedsettings::setValue (guides::baseSettingKey, juce::String());
        LiveRig::TearDown();
    }

    // Must run before makeCard(), and again after live.reset(), since the toast host and the
    // screen callback are set on the context that make() creates.
    void makeContext()
    {
        make();
        page.setSize (900, 700);
        live->toastHost = &page;
        live->openScreen = [this] (zvlive::Screen s) { opened.push_back ((int) s); };
        zvlive::platform::setDialogHost (page, lookAndFeel);
        // Returning true reports a successful start, although no process is run.
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { started.push_back (argv); return true; });
    }

    zvcam::EngineStats& stats() { return live->engine->internals().stats; }

    // The engine's stats are written directly, so no camera is needed: a name counts as a picture
    // and an empty name as none.
    void cameraPicture (bool on) { stats().cameraName = on ? "Zorva Test Camera 64x36" : ""; }

    // Replaces the card of an earlier call, so a reference to that one must not be used
    // afterwards. The height is asked for after building, when the step and its texts are known.
    zvlive::LiveOnboarding& makeCard()
    {
        card = std::make_unique<zvlive::LiveOnboarding> (*live);
        card->setSize (360, card->neededHeight());
        return *card;
    }

    // Sets the field directly instead of calling showStep(), then refreshes the texts and buttons
    // for that step. A card must have been made before.
    zvlive::LiveOnboarding& at (int step)
    {
        card->step = step;
        card->refresh();
        return *card;
    }

    // Goes through the page's dialogs in child order and returns the first help found in a visible
    // one, or null. Hidden dialogs are skipped, so a help that was closed does not count.
    zvlive::platform::SetupHelp* shownHelp()
    {
        for (auto* child : page.getChildren())
            if (auto* dialog = dynamic_cast<OverlayDialog*> (child); dialog != nullptr && dialog->isVisible())
                for (auto* inner : dialog->getChildren())
                    if (auto* help = dynamic_cast<zvlive::platform::SetupHelp*> (inner))
                        return help;
        return nullptr;
    }
};
}

TEST_F (Checklist, ItOpensOnTheFirstStepNotDone)
{
    struct Case
    {
        bool camera, scene, mask;
        int step;
    };
    // The first gap decides, whatever is done after it: with scene and mask done but no camera the
    // card opens on 0. With all three done it opens on 3, turning the camera on.
    const Case cases[] = { { false, false, false, 0 }, { true, false, false, 1 }, { true, true, false, 2 },
                           { true, true, true, 3 },    { false, true, true, 0 },  { true, false, true, 1 } };
    makeContext();
    for (const auto& c : cases)
    {
        cameraPicture (c.camera);
        live->settings.sceneChosen = c.scene;
        live->settings.maskDone = c.mask;
        EXPECT_EQ (makeCard().step, c.step) << c.camera << c.scene << c.mask;
    }

    // A picture counts only with camera access; a linked setup that exists counts as the mask.
    cameraPicture (true);
    // The rig's permission is 0 for allowed, 1 for refused and 2 for not asked yet. The camera
    // name is still set here, so only the refusal can make step 0 undone.
    permission = 1;
    EXPECT_FALSE (makeCard().stepDone (0));
    permission = 0;
    live->settings.maskDone = false;
    // The scene names a setup that is not in the list yet, and a link to nothing must not count.
    // Once a setup with that id is added below, the step is done with maskDone still false.
    live->activeScene().camera.setup = "gone";
    EXPECT_FALSE (card->stepDone (2));
    zvcam::setups::CameraSetup setup;
    setup.id = "gone";
    live->setups.push_back (setup);
    EXPECT_TRUE (card->stepDone (2));
    // The steps are 0 to 3; numbers outside that range give false.
    EXPECT_FALSE (card->stepDone (4));
    EXPECT_FALSE (card->stepDone (-1));
}

TEST_F (Checklist, AStepThatGetsDoneGivesWayToTheFirstNotDoneUnlessPickedByHand)
{
    // The card opens before the camera's picture comes; then the picture comes, and steps
    // already done (scene, mask) must not be shown again.
    struct Case
    {
        bool scene, mask;
        int picked;   // the step the user picked before the picture came; -1 none
        int shown;    // the step shown once the camera step is done
    };
    // With nothing picked, the step after the camera is the first one not done: 1 without a scene,
    // 2 without a mask, 3 with both. A pick holds the card where it is, even a pick of the step
    // already shown: { true, true, 0, 0 } stays on 0 where the same state without a pick goes to
    // 3.
    const Case cases[] = { { true, true, -1, 3 }, { false, true, -1, 1 }, { true, false, -1, 2 }, { true, true, 0, 0 }, { false, false, 2, 2 } };
    makeContext();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scene ? "scene " : "") + (c.mask ? "mask " : "") + "picked " + juce::String (c.picked));
        // Set before the card is made, so that it opens on step 0 also when the case before left a
        // picture behind.
        cameraPicture (false);
        live->settings.sceneChosen = c.scene;
        live->settings.maskDone = c.mask;
        auto& card = makeCard();
        ASSERT_EQ (card.step, 0);
        if (c.picked >= 0)
            card.showStep (c.picked);
        // A first call with no progress made. The card may move only when a step gets done, not
        // merely because it is asked.
        card.followProgress();
        EXPECT_EQ (card.step, c.picked >= 0 ? c.picked : 0) << "nothing new is done yet";

        cameraPicture (true);
        card.followProgress();
        EXPECT_EQ (card.step, c.shown);
        // The flag must belong to the step now shown, not to the camera step that was just
        // finished.
        EXPECT_EQ (card.done, card.stepDone (c.shown));
        EXPECT_TRUE (card.title.startsWith (c.shown == 0 ? "Choose camera" : c.shown == 1 ? "Choose scene" : c.shown == 2 ? "Check" : "Turn on"))
            << card.title;
    }

    // Previous and next are picks by hand too.
    cameraPicture (false);
    live->settings.sceneChosen = true;
    live->settings.maskDone = true;
    auto& card = makeCard();
    // Ends on step 0 again, now by hand. With scene and mask done, a card that did not count these
    // buttons as picks would jump to 3 when the picture comes.
    card.parts->next.onClick();
    card.parts->previous.onClick();
    cameraPicture (true);
    card.followProgress();
    EXPECT_EQ (card.step, 0);
    EXPECT_EQ (card.status, "Picture from Zorva Test Camera 64x36");
}

TEST_F (Checklist, EachStepAndStateHasItsTexts)
{
    struct Case
    {
        const char* what;
        int step;
        std::function<void (Checklist&)> set;
        const char* status;
        const char* primary;
        const char* secondary;
        bool done;
    };
    // Each set function runs on a new context, before the card is made, and changes only what sets
    // its state apart from the rig's start. An empty secondary text means that the second button
    // is hidden.
    const Case cases[] = {
        { "camera not asked", 0, [] (Checklist& t) { t.permission = 2; }, "The camera is not allowed yet.", "Allow the camera", "", false },
        { "camera refused", 0, [] (Checklist& t) { t.permission = 1; }, "Zorva Studio may not open the camera devices on this computer.", "Show how to allow the camera", "", false },
        { "camera allowed, no picture", 0, [] (Checklist&) {}, "No camera picture yet.", "Choose a camera", "", false },
        { "camera picture", 0, [] (Checklist& t) { t.cameraPicture (true); }, "Picture from Zorva Test Camera 64x36", "Next step", "", true },
        { "no scene", 1, [] (Checklist&) {}, "No scene picked yet.", "Open the scene library", "", false },
        { "scene chosen", 1,
          [] (Checklist& t) {
              t.live->settings.sceneChosen = true;
              // The status shows the file's name without its folder and extension.
              t.live->activeScene().background.assetId = "file:/videos/Beach walk.mp4";
          },
          "In use: Beach walk", "Next step", "", true },
        // No AI on this computer: the drawn-area wording, also for a scene that asks for AI.
        { "AI asked, none here", 2,
          [] (Checklist& t) {
              t.live->engine->internals().caps.personSegmentation = false;
              t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
          },
          "The AI is off on this computer: draw the area to keep instead.", "Open Mask", "", false },
        { "drawn areas only", 2, [] (Checklist& t) { t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::off; },
          "The mask has not been edited yet.", "Open Mask", "", false },
        { "green screen", 2,
          [] (Checklist& t) {
              // With the green screen on, the plain wording is used although the person mode asks
              // for AI.
              t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
              t.live->activeScene().camera.chroma.enabled = true;
          },
          "The mask has not been edited yet.", "Open Mask", "", false },
        { "mask done", 2,
          [] (Checklist& t) {
              t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::off;
              t.live->settings.maskDone = true;
          },
          "The area to keep is set.", "Next step", "", true },
        { "AI running", 2,
          [] (Checklist& t) {
              // The AI wording needs the capability, a mode that uses AI and a running state. The
              // step still counts as not done, because a running AI does not say that the mask was
              // looked at.
              t.live->engine->internals().caps.personSegmentation = true;
              t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::aiDrawn;
              t.stats().person.state = zvcam::SegState::running;
          },
          "The AI is on. Open Mask to check it.", "Open Mask", "", false },
        { "AI stopped after an error", 2,
          [] (Checklist& t) {
              // A failed AI reads the same as a computer without one, although the capability is
              // there: for the user the way on is to draw the area.
              t.live->engine->internals().caps.personSegmentation = true;
              t.live->activeScene().camera.mask.personMode = zvcam::PersonMode::ai;
              t.stats().person.state = zvcam::SegState::failed;
          },
          "The AI is off on this computer: draw the area to keep instead.", "Open Mask", "", false },
        { "camera off", 3, [] (Checklist&) {}, "Zorva Camera is off.", "Turn on Zorva Camera", "Use the output window", false },
        { "connecting", 3, [] (Checklist& t) { t.live->settings.virtualCamera = true; }, "Connecting...", "Turn on Zorva Camera", "Use the output window", false },
        { "failed: the turn-on texts", 3, [] (Checklist& t) { t.live->cameraState = (int) State::failed; },
          "Zorva Camera is off.", "Turn on Zorva Camera", "Use the output window", false },
        { "module missing", 3, [] (Checklist& t) { t.live->cameraState = (int) State::needsApproval; },
          "Waiting for the camera module.", "Show the command", "Use the output window", false },
        { "restart needed", 3, [] (Checklist& t) { t.live->cameraState = (int) State::restartComputer; },
          "A restart is needed.", "Use the output window", "", false },
        { "on air", 3,
          [] (Checklist& t) {
              // On air takes the user's switch and both engine flags. With the switch alone the
              // card says "Connecting...", as in an earlier case.
              t.live->settings.virtualCamera = true;
              t.stats().running = t.stats().sinkConnected = true;
          },
          "Zorva Camera is on air.", "Finish setup", "", true },
        { "output window, camera off", 3, [] (Checklist& t) { t.live->settings.captureWindow = true; }, "The output window is open.", "Finish setup", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The permission belongs to the fixture and not to the context, so a case that refused the
        // camera would otherwise pass its value on to the next.
        permission = 0;
        makeContext();
        c.set (*this);
        auto& shown = makeCard();
        // Needed because the card opens on the first step not done, which is the camera step in
        // most of these cases.
        at (c.step);
        EXPECT_EQ (shown.status, juce::String (c.status));
        EXPECT_EQ (shown.primaryText, juce::String (c.primary));
        EXPECT_EQ (shown.secondaryText, juce::String (c.secondary));
        EXPECT_EQ (shown.done, c.done);
        EXPECT_EQ (shown.parts->primary.getButtonText(), juce::String (c.primary));
        EXPECT_EQ (shown.parts->secondary.isVisible(), juce::String (c.secondary).isNotEmpty());
        // Sparkle while the step is open; once done, a check on the last step and an arrow on the
        // ones before it.
        EXPECT_EQ (shown.parts->primary.icon, ! c.done ? StudioIcons::sparkle : c.step == 3 ? StudioIcons::check : StudioIcons::arrowRight);
        EXPECT_TRUE (shown.title.isNotEmpty() && shown.body.isNotEmpty());
        // The texts shown on Linux must not send the user to places that exist only on a Mac.
        for (const auto* word : { "macOS", "Mac ", "System Settings", "Applications" })
            EXPECT_FALSE ((shown.body + shown.status + shown.primaryText).contains (word)) << word;
        card.reset();
        live.reset();
    }
}

TEST_F (Checklist, TheMainButtonLeadsToTheFixOfEachStep)
{
    makeContext();
    auto& card = makeCard();

    permission = 2;
    // A camera not asked for yet gives a permission request and a refused one gives the help
    // dialog, since there the user has to change access outside the app.
    at (0).primaryAction();
    EXPECT_EQ (permissionRequests, 1);
    permission = 1;
    at (0).primaryAction();
    auto* help = shownHelp();
    ASSERT_NE (help, nullptr) << "the camera access help over the page";
    EXPECT_EQ (help->command, juce::String (zvlive::platform::cameraAccessCommand));
    permission = 0;
    at (0).primaryAction();
    at (1).primaryAction();
    at (2).primaryAction();
    // One screen for each of the last three clicks, in their order. The permission request and the
    // help before them opened none.
    EXPECT_EQ (opened, (std::vector<int> { zvlive::Screen::goLive, zvlive::Screen::scenes, zvlive::Screen::mask }));

    // A done step moves on.
    cameraPicture (true);
    at (0).primaryAction();
    EXPECT_EQ (card.step, 1);

    // The module is missing: its command; the second button turns the output window on.
    opened.clear();
    live->cameraState = (int) State::needsApproval;
    // Not loaded, but built for the running kernel: loading it is enough, so the command expected
    // below is a modprobe and not a package installation.
    installer.system->mod.loaded = false;
    installer.system->mod.forThisKernel = true;
    at (3).primaryAction();
    help = shownHelp();
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->command.startsWith ("pkexec modprobe v4l2loopback ")) << help->command;
    // The button only shows the command here; it does not start an installation by itself.
    EXPECT_EQ (installer.system->installs, 0);
    // JUCE's triggerClick() posts the click as a message, so nothing has happened until messages
    // are pumped. Calling onClick() directly, as other tests do, needs no pumping.
    card.parts->secondary.triggerClick();
    zorvatest::pumpMessages (20);
    EXPECT_TRUE (live->settings.captureWindow);
    EXPECT_EQ (opened, (std::vector<int> { zvlive::Screen::goLive }));
    EXPECT_TRUE (card.done) << "the output window finishes the step";
}

TEST_F (Checklist, TurningTheCameraOnInstallsOnlyWhereItCan)
{
    struct Case
    {
        State state;
        bool installable;
        int installs;
        State after;
    };
    // An install starts when nothing is installed and again after a failure. A running camera, or
    // one with a new build waiting, is left alone. When the app is not installed in its place, no
    // install is tried and the state becomes notInApplications.
    const Case cases[] = {
        { State::notInstalled, true, 1, State::notInstalled },
        { State::failed, true, 1, State::failed },   // tries again
        { State::running, true, 0, State::running },
        { State::newBuildWaits, true, 0, State::newBuildWaits },
        { State::notInstalled, false, 0, State::notInApplications },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        makeContext();
        installer.system->installs = 0;
        // The lambda refers to the case itself, which lives until the test ends. The next round
        // sets its own hook and TearDown() removes the last one.
        zvcam::VirtualCameraInstaller::setAppIsInApplicationsForTests ([&c] { return c.installable; });
        live->cameraState = (int) c.state;
        makeCard();
        at (3).primaryAction();
        // The wish to have the camera on is recorded in each case, also where no install could
        // start.
        EXPECT_TRUE (live->settings.virtualCamera);
        EXPECT_TRUE ((bool) liveJson()["virtualCamera"]) << "saved";
        EXPECT_EQ (installer.system->installs, c.installs);
        if (c.installs == 0)
        {
            EXPECT_EQ (live->cameraState, (int) c.after);
        }
        EXPECT_EQ (opened.back(), (int) zvlive::Screen::goLive);
        if (! c.installable)
        {
            EXPECT_EQ (card->status, "Zorva Studio is not installed.") << "the next refresh shows the guide of state 4";
        }
        // The card was built on the live context, so it has to go before it.
        card.reset();
        live.reset();
        opened.clear();
    }
}

TEST_F (Checklist, FinishingHidesTheCardAndSaysSoEachTime)
{
    makeContext();
    // An open output window makes the last step done, so its main button is "Finish setup".
    live->settings.captureWindow = true;
    // The second round starts with the user already marked as onboarded: running the checklist
    // again must still end with the message. The count of two after the loop proves it.
    for (bool alreadyOnboarded : { false, true })
    {
        live->settings.onboarded = alreadyOnboarded;
        auto& card = makeCard();
        page.addAndMakeVisible (card);
        at (3).primaryAction();
        EXPECT_FALSE (card.isVisible());
        EXPECT_TRUE (live->settings.onboarded);
        EXPECT_TRUE ((bool) liveJson()["onboarded"]);
        EXPECT_EQ (opened.back(), (int) zvlive::Screen::goLive);
        EXPECT_EQ (bodyOf ("Ready to go live"), "Everything is set. The live app steps are in Go live.");
        // The page does not own the card, so it is taken out here before the next makeCard()
        // destroys it.
        page.removeChildComponent (&card);
    }
    EXPECT_EQ (toastsTitled ("Ready to go live"), 2);

    // Hiding by its button also records that the user has seen it.
    live->settings.onboarded = false;
    auto& card = makeCard();
    // Hiding skips the main button, so the mark has to be saved by this path too, or the card
    // would come back for a user who has put it away.
    card.parts->hide.triggerClick();
    zorvatest::pumpMessages (20);
    EXPECT_FALSE (card.isVisible());
    EXPECT_TRUE ((bool) liveJson()["onboarded"]);
}

TEST_F (Checklist, PreviousNextAndTheGuideButton)
{
    sharedsettings::setValue (guides::baseSettingKey, "https://zorva.example");
    makeContext();
    auto& card = makeCard();
    at (0);
    EXPECT_FALSE (card.parts->previous.isEnabled());
    // Calling onClick() goes past the disabled state of the button, so this checks that the
    // handler itself stops at step 0. The same is done at step 3 below.
    card.parts->previous.onClick();
    EXPECT_EQ (card.step, 0);
    for (int i = 1; i <= 3; ++i)
    {
        card.parts->next.onClick();
        EXPECT_EQ (card.step, i);
    }
    EXPECT_FALSE (card.parts->next.isEnabled());
    card.parts->next.onClick();
    EXPECT_EQ (card.step, 3);
    card.parts->previous.onClick();
    EXPECT_EQ (card.step, 2);

    // The tooltip names the site by its host only, without the scheme.
    EXPECT_EQ (card.parts->guide.getTooltip(), "Step-by-step guide with pictures on zorva.example");
    card.parts->guide.triggerClick();
    zorvatest::pumpMessages (20);
    // Stops the test if nothing was started, since the next line reads started[0].
    ASSERT_EQ (started.size(), 1u);
    // The address is the base setting followed by the guides folder, the guide's own name and a
    // closing slash.
    EXPECT_EQ (started[0].joinIntoString (" "), "xdg-open https://zorva.example/guides/" + juce::String (zvlive::platform::setupGuideSlug) + "/");

    sharedsettings::setValue (guides::baseSettingKey, juce::String());
    // A new card is made because the setting was changed after the first one was built.
    EXPECT_FALSE (makeCard().parts->guide.isVisible()) << "no guide without the maker's web site";
}

TEST_F (Checklist, ThePageIsToldOncePerChangeOfTheNeededHeight)
{
    makeContext();
    auto& card = makeCard();
    int told = 0;
    // Resizes the card from inside its own callback, as a page would. A card that reported again
    // on being resized would raise the count or never come to rest.
    card.onHeightChanged = [&] { ++told; card.setSize (card.getWidth(), card.neededHeight()); };
    at (3);
    // Going to step 3 may itself change the height, so the count is taken after it and compared
    // from there.
    const int calm = told;
    for (int i = 0; i < 5; ++i)
        card.refresh();
    EXPECT_EQ (told, calm) << "no call while nothing changes";

    // A longer body (the guide of a blocked camera) needs another height: told once.
    live->cameraState = (int) State::notInApplications;
    card.refresh();
    // The second refresh must stay silent: the height has been reported and the state is the same.
    card.refresh();
    EXPECT_EQ (told, calm + 1);
    EXPECT_EQ (card.getHeight(), card.neededHeight());
    // The fixed part is 140. The body wraps at 332, which is the card's 360 less 28, and the
    // status at 312. A status lower than 18 still counts as 18, so a short one does not shrink the
    // card.
    EXPECT_EQ (card.neededHeight(), card.titleHeight() + zvlive::LiveOnboarding::textHeight (card.body, 12.0f, 332)
                                       + juce::jmax (18, zvlive::LiveOnboarding::textHeight (card.status, 11.5f, 312)) + 140);
    EXPECT_EQ (zvlive::LiveOnboarding::textHeight ({}, 12.0f, 332), 0);
    EXPECT_GE (card.titleHeight(), 20);

    // A text change that keeps the height changes nothing for the page.
    live->settings.virtualCamera = false;
    // Goes back to a state with a short status. The refresh may report a new height, so the count
    // to compare with is taken after it.
    live->cameraState = (int) State::notInstalled;
    card.refresh();
    const int before = told;
    live->settings.virtualCamera = true;   // "Connecting..." in place of "Zorva Camera is off."
    card.refresh();
    EXPECT_EQ (card.status, "Connecting...");
    EXPECT_EQ (told, before);
}
