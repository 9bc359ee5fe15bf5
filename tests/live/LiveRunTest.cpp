// When the live context runs the engine, which camera it hands over, the stage's gift
// log, the autosave timer and quality records; and the system-wide gift and effects keys
// on a private X display, pressed by another client through XTest.
#include "LiveRig.h"
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "pads/GlobalHotkeys.h"
#include "support/PrivateDisplay.h"
#include "ui/linux/X11Session.h"
#include "support/XTestKeys.h"

using livetest::LiveRig;

namespace
{
struct LiveRun : LiveRig {};
struct LiveStage : LiveRig
{
    // Needs make() first, as it writes to the active scene of the live context. The actions are in
    // place before stage mode starts.
    void stageScene (zvcam::StageAction small, zvcam::StageAction medium, zvcam::StageAction large)
    {
        auto& scene = live->activeScene();
        scene.stage.giftSmall = small;
        scene.stage.giftMedium = medium;
        scene.stage.giftLarge = large;
        live->setStageMode (true);
    }
};
struct LiveTimer : LiveRig {};
}

TEST_F (LiveRun, TheEngineRunsWhileThePageShowsOrAnOutputIsOn)
{
    struct Case
    {
        bool page, virtualCamera, window, running;
    };
    // The rows run in turn on one context, so they test the changes as well: all-off rows come
    // after running ones and must stop the engine. One reason is enough to run: with the page
    // hidden, the virtual camera alone keeps it going.
    const std::vector<Case> cases {
        { false, false, false, false }, { true, false, false, true },  { false, true, false, true },
        { false, false, true, true },   { true, true, true, true },    { false, false, false, false },
        { true, false, true, true },    { false, true, true, true },   { false, false, false, false },
    };
    make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page ? "page " : "") + (c.virtualCamera ? "camera " : "") + (c.window ? "window" : ""));
        // Writing the fields changes nothing by itself; settingsEdited makes the context act on
        // them.
        live->settings.virtualCamera = c.virtualCamera;
        live->settings.captureWindow = c.window;
        live->settingsEdited();
        live->setPageVisible (c.page);
        // The context keeps its own flag beside the engine's, and the two must agree after every
        // change.
        EXPECT_EQ (live->engineRunning, c.running);
        EXPECT_EQ (live->engine->internals().running, c.running);
        // What the outputs do is compared only while the engine runs; a stopped one is not asked
        // about them.
        if (c.running)
        {
            EXPECT_EQ (view.window->isVisible(), c.window);
            EXPECT_EQ (live->engine->internals().virtualCameraOn.load(), c.virtualCamera);
        }
        // No messages are pumped before this, so the calls above must have written the file
        // themselves.
        EXPECT_EQ (liveJson()["virtualCamera"], juce::var (c.virtualCamera));
    }
}

TEST_F (LiveRun, TheChosenCameraReachesTheEngineOnceAndNoneWithoutPermission)
{
    make();
    live->settings.camera = "cam-b";
    live->settingsEdited();
    EXPECT_EQ (live->engine->internals().cameraId, "cam-b");

    // Told once: a second apply with the same camera leaves the engine alone.
    live->engine->internals().cameraId = "marker";
    // The planted name survives only if neither call hands the camera over again.
    live->applyCamera();
    live->settingsEdited();
    EXPECT_EQ (live->engine->internals().cameraId, "marker");

    // In the rig only 0 means granted. The engine gets "none" while the settings keep "cam-b", so
    // the choice returns with the permission and need not be made again.
    permission = 1;
    live->applyCamera();
    EXPECT_EQ (live->engine->internals().cameraId, "none");
    permission = 0;
    live->askCameraPermission();
    // The rig answers the request through a posted message, so the camera comes back only once
    // messages run.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->engine->internals().cameraId == "cam-b"; }, 20000));
}

TEST_F (LiveRun, ThePermissionIsAskedOnceWhenThePageFirstShows)
{
    // Set before make(), so the context never sees a granted permission at its start.
    permission = 2;
    make();
    live->settings.camera = "cam-a";
    live->setPageVisible (true);
    live->setPageVisible (false);
    live->setPageVisible (true);
    // Nothing has been pumped yet, so the first request is still unanswered: showing the page
    // again must not send a second one.
    EXPECT_EQ (permissionRequests, 1);
    EXPECT_EQ (live->engine->internals().cameraId, "none");
    // The rig reads permission when its posted answer runs, not when it was asked, so this turns
    // the waiting request into a yes.
    permission = 0;   // the user says yes
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->engine->internals().cameraId == "cam-a"; }, 20000));
    EXPECT_EQ (permissionRequests, 1);
}

TEST_F (LiveRun, TheVirtualCamerasStateAtStartIsKeptAndARunningOneIsUpdated)
{
    struct Case
    {
        zvcam::VirtualCameraState reported;
        bool virtualCameraOn, inApplications;
        int state;          // cameraState once the answer came; -1: what the install reported
        bool installs;      // the engine was asked to install or update
    };
    using S = zvcam::VirtualCameraState;
    // The engine is asked to install only when the camera is running, switched on and the program
    // is in its place. In the third row just the last is missing, and the state becomes 4,
    // notInApplications, instead of the reported 3.
    const std::vector<Case> cases {
        { S::notInstalled, true, true, 1, false },
        { S::running, false, true, 3, false },
        { S::running, true, false, 4, false },
        { S::running, true, true, -1, true },
    };
    for (const auto& c : cases)
    {
        // Packs the row into one number: reported 3, switched on and not in its place reads 310.
        SCOPED_TRACE ((int) c.reported * 100 + c.virtualCameraOn * 10 + c.inApplications);
        zvlive::LiveSettings s;
        s.virtualCamera = c.virtualCameraOn;
        // Written before make(), so that the new context finds the switch in its settings file.
        ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
        reportedState = c.reported;
        inApplications = c.inApplications;
        make();
        // The rig posts its answer as a message, and none has run since make().
        EXPECT_EQ (live->cameraState, 0) << "not reported yet";
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->cameraState != 0; }, 20000));
        if (c.installs)
        {
            // The install's answer comes through the engine's state callback.
            ASSERT_TRUE (zorvatest::pumpUntil ([&] { return live->engine->virtualCameraState() != S::notReported; }, 20000));
            EXPECT_EQ (live->cameraState, (int) live->engine->virtualCameraState());
        }
        else
        {
            // Still notReported in the engine means that it was not asked to install anything,
            // although the context already knows a state.
            EXPECT_EQ (live->engine->virtualCameraState(), S::notReported);
            EXPECT_EQ (live->cameraState, c.state);
        }
        // The old context goes before the next row rewrites its settings file and the rig's
        // answers.
        live.reset();
    }
}

TEST_F (LiveRun, OrientationAndStageModeMarkTheSceneEdited)
{
    make();
    live->settings.captureWindow = true;
    live->settingsEdited();
    // Portrait is what the scene already has, so this call must not count as an edit and cause a
    // save.
    live->setOrientation (zvcam::Orientation::portrait);
    EXPECT_FALSE (live->sceneDirty) << "unchanged";
    live->setOrientation (zvcam::Orientation::landscape);
    EXPECT_TRUE (live->sceneDirty);
    EXPECT_EQ (live->engine->appliedScene().output.orientation, zvcam::Orientation::landscape);
    // The window is on, so turning the picture has to show it again: at least two shows in all.
    EXPECT_GE (view.window->shows.load(), 2);
}

//==============================================================================
TEST_F (LiveStage, GiftsTakeTheirTriggersActionAndTheLogKeepsTheSixNewest)
{
    make();
    live->stageGift (0, "before");
    EXPECT_TRUE (live->stageLog.empty()) << "no gift outside stage mode";

    using A = zvcam::StageAction;
    stageScene (A::confetti, A::seat, A::cheer);
    struct Case
    {
        int size;
        juce::String line;
    };
    // Sizes outside 0 to 2 take the nearest trigger: -3 acts as small and 5 as large, while the
    // log keeps the number it was given. Size 1 is tested apart, because a seat may or may not be
    // free.
    const std::vector<Case> cases { { -3, "Confetti over the stage" }, { 0, "Confetti over the stage" },
                                    { 2, "The whole hall cheers" },    { 5, "The whole hall cheers" } };
    for (const auto& c : cases)
    {
        // The spaces around the name must be gone in the log entry.
        live->stageGift (c.size, "  Lan  ");
        ASSERT_FALSE (live->stageLog.empty());
        EXPECT_EQ (live->stageLog.front().text, c.line) << c.size;
        EXPECT_EQ (live->stageLog.front().size, c.size);
        EXPECT_EQ (live->stageLog.front().viewer, "Lan");
        EXPECT_TRUE (live->stageLog.front().ok);
    }
    live->stageGift (1, "Minh");
    // Either answer is right. The length check below makes sure that "Took seat " is followed by
    // the seat.
    EXPECT_TRUE (live->stageLog.front().text.startsWith ("Took seat ") || live->stageLog.front().text.startsWith ("No free seat"));
    EXPECT_GT (live->stageLog.front().text.length(), juce::String ("Took seat ").length());

    // Seven gifts for six places: entry 0 is "viewer 6" and entry 5 "viewer 1", while "viewer 0"
    // and all the earlier gifts have dropped out.
    for (int i = 0; i < 7; ++i)
        live->stageGift (0, "viewer " + juce::String (i));
    ASSERT_EQ (live->stageLog.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (live->stageLog[(size_t) i].viewer, "viewer " + juce::String (6 - i));

    live->clearStageGuests();
    EXPECT_TRUE (live->stageLog.empty());
}

TEST_F (LiveStage, EffectsKeyTogglesTheEffectsWithItsToast)
{
    make();
    live->toggleAmbientEffects();
    EXPECT_EQ (bodyOf ("Effects hidden"), "Press Ctrl+Alt+F to show them again.");
    {
        // Held only inside this block. A std::mutex must not be locked twice by one thread, so it
        // has to be free before the next toggle.
        const std::lock_guard<std::mutex> guard (live->engine->ambient().mutex);
        EXPECT_TRUE (live->engine->ambient().hidden);
    }
    live->toggleAmbientEffects();
    EXPECT_EQ (bodyOf ("Effects shown"), "Press Ctrl+Alt+F to hide them.");
}

//==============================================================================
namespace
{
// Real key grabs on an X server of the test's own. other is declared after server, so the client
// is destroyed before the server it talks to.
struct LiveKeys : LiveStage
{
    x11test::PrivateServer server;
    std::unique_ptr<zorvatest::XTestKeys> other;

    void SetUp() override
    {
        LiveStage::SetUp();
        if (server.name().isEmpty())
            GTEST_SKIP() << "Xvfb could not be started";
        // The display is named before grabbing is switched on and before make(), so the context's
        // keys go to the private server and not to the user's desktop.
        x11session::setDisplayNameForTests (server.name());
        GlobalHotkeys::setGrabbingEnabled (true);
        other = std::make_unique<zorvatest::XTestKeys> (server.name());
        if (! other->ok())
            GTEST_SKIP() << "XTest (libxtst6) is not available";
    }
    void TearDown() override
    {
        // The context goes first, while the display its keys were grabbed on is still the chosen
        // one. This also runs after a skipped SetUp, when other may be null, which reset() allows.
        LiveStage::TearDown();
        other.reset();
        GlobalHotkeys::setGrabbingEnabled (false);
        x11session::setDisplayNameForTests ({});
    }
};
}

TEST_F (LiveKeys, GiftKeysFromAnotherClientReachTheLogWhileTheSceneIsOnStage)
{
    make();
    EXPECT_FALSE (live->stageKeysRegistered);
    using A = zvcam::StageAction;
    stageScene (A::confetti, A::cheer, A::vip);
    ASSERT_TRUE (live->stageKeysRegistered);
    // One flag for each gift size, true where the key could not be had.
    EXPECT_EQ (live->stageKeyFailed, (std::array<bool, 3> { false, false, false }));

    other->press ({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_w);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->stageLog.empty(); }, 20000));
    EXPECT_EQ (live->stageLog.front().size, 1) << "W is the medium gift";
    EXPECT_EQ (live->stageLog.front().text, "The whole hall cheers");

    // Out of stage mode the keys go: another client can take the combination.
    live->setStageMode (false);
    EXPECT_FALSE (live->stageKeysRegistered);
    other->press ({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_q);
    // That nothing arrives cannot be waited for, so this pumps for a fixed time. The one entry
    // left also shows that leaving stage mode does not empty the log.
    zorvatest::pumpMessages (300);
    EXPECT_EQ (live->stageLog.size(), 1u);
    {
        // X gives a key combination to one client at a time, so this second grab succeeds only if
        // the context has let go of its own.
        GlobalHotkeys probe;
        MacHotkeys::Key q;
        q.character = U'Q';
        EXPECT_TRUE (probe.add (1, q, 7)) << "the combination was released";
    }

    // The effects key exists while the scene draws an effect.
    EXPECT_FALSE (live->ambientKeyRegistered);
    live->activeScene().ambient.push_back (zvcam::ambient::makeEffect (zvcam::AmbientType::snow, 7));
    // The effect was put into the scene directly; this call lets the context notice it and
    // register the key.
    live->sceneEdited();
    ASSERT_TRUE (live->ambientKeyRegistered);
    EXPECT_FALSE (live->ambientKeyFailed);
    other->press ({ XK_Control_L, XK_Alt_L }, XK_f);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return toastsTitled ("Effects hidden") == 1; }, 20000));
}

TEST_F (LiveKeys, EveryKeyFailsWhereTheDesktopHasNone)
{
    // SetUp switched grabbing on; it goes off before make(), so the context never gets a key.
    GlobalHotkeys::setGrabbingEnabled (false);
    make();
    live->setStageMode (true);
    // Registered means that the keys were tried. Whether each one works is told by stageKeyFailed
    // alone, so both have to be looked at.
    EXPECT_TRUE (live->stageKeysRegistered);
    EXPECT_EQ (live->stageKeyFailed, (std::array<bool, 3> { true, true, true }));
}

//==============================================================================
TEST_F (LiveTimer, AnEditIsSavedOnTheFirstTickAfterEightHundredMilliseconds)
{
    make();
    live->activeScene().background.blur = 0.5f;
    live->sceneEdited();
    // The UI clock moves 700 ms while real time lets the timer tick: the edit is not yet 800 ms
    // old, so the ticks must leave it unsaved.
    tick (700, 400);
    EXPECT_TRUE (live->sceneDirty);
    EXPECT_EQ (scenesOnDisk()[0].background.blur, 0.0f);
    // 700 + 101 = 801 ms since the edit, just past the limit, so the next tick saves.
    livetest::clockMs() += 101;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! live->sceneDirty; }, 20000));
    EXPECT_EQ (scenesOnDisk()[0].background.blur, 0.5f);
}

TEST_F (LiveTimer, TheStoredTierGoesToTheEngineAndAMeasurementReplacesOnlyThisMachinesRecord)
{
    make();
    // Records are kept by graphics card and system. This first context serves only to learn the
    // key of the machine that runs the test, and is gone before the file is written.
    const auto key = live->engine->caps().gpuName + "|" + live->engine->caps().osLabel;
    live.reset();
    zvlive::LiveSettings s;
    s.benchmarks = jsontext::parseUntrusted ("{\"other|Linux\": {\"tier\": 0, \"gpuMs\": 1, \"slowestMs\": 2, \"at\": \"x\"}}");
    // This machine's record has a tier and nothing else, so a start has to cope with the missing
    // figures.
    s.benchmarks.getDynamicObject()->setProperty (key, jsontext::parseUntrusted ("{\"tier\": 1}"));
    ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
    make();
    EXPECT_EQ (live->engine->internals().tier, 1);

    tick (0, 400);
    EXPECT_EQ ((int) liveJson()["benchmarks"][key.toRawUTF8()]["tier"], 1) << "nothing new measured: nothing written";
    {
        auto& impl = live->engine->internals();
        const std::lock_guard<zvcam::EngineLock> guard (impl.frameLock);
        // The count going up is what marks a new measurement; the figures below belong to it and
        // change under the same lock.
        impl.stats.benchmarkRuns = 1;
        impl.stats.tier = 2;
        impl.stats.benchmarkGpuMs = 12.5f;
        impl.stats.benchmarkSlowestMs = 30.0f;
    }
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return (int) liveJson()["benchmarks"][key.toRawUTF8()]["tier"] == 2; }, 20000));
    const auto stored = liveJson()["benchmarks"];
    EXPECT_EQ ((int) stored[key.toRawUTF8()]["tier"], 2);
    // 12.5 and 30 have exact binary values, so they come through float, text and double unchanged.
    EXPECT_DOUBLE_EQ ((double) stored[key.toRawUTF8()]["gpuMs"], 12.5);
    EXPECT_DOUBLE_EQ ((double) stored[key.toRawUTF8()]["slowestMs"], 30.0);
    // fromISO8601 gives time 0 for a text it cannot read, so a value above 0 proves that a proper
    // time was stored.
    EXPECT_TRUE (juce::Time::fromISO8601 (stored[key.toRawUTF8()]["at"].toString()).toMilliseconds() > 0);
    EXPECT_EQ ((int) stored["other|Linux"]["tier"], 0);
    // "x" is no time at all, yet it must come back as it was: another machine's record is carried
    // over, not read and rewritten.
    EXPECT_EQ (stored["other|Linux"]["at"].toString(), "x");
}
