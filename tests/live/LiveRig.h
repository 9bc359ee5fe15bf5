#pragma once
// A live context over the platform's test back end (synthetic camera, flat compositor),
// in a camera folder of the test's own, with a stepped UI clock, a fake camera
// permission and camera list, recorded toasts, and a notification centre that saves
// nothing. The library's server is the test's when it sets apiBase before make().
#include <gtest/gtest.h>
#include "camera/CameraEngineImpl.h"
#include "camera/SceneStore.h"
#include "camera/linux/TestVideoBackend.h"
#include "core/compat/JsonText.h"
#include "live/LiveContext.h"
#include "support/FakeAudioLatencySource.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include "updates/NotificationCenter.h"

namespace livetest
{
struct Toast
{
    StudioToast::Type type;
    juce::String title, body;
};

struct FakeHost final : zvlive::LiveHost
{
    FakeHost (NotificationCenter& c, juce::String b) : centre (c), base (std::move (b)) {}
    zvcam::AudioLatencySource* audioLink() override { return &audio; }
    NotificationCenter* notifications() override { return &centre; }
    juce::String apiBase() const override { return base; }

    zorvatest::FakeAudioLatencySource audio;
    NotificationCenter& centre;
    juce::String base;
};

// The UI clock, moved by the test.
inline double& clockMs()
{
    static double now = 1.0e6;
    return now;
}

struct LiveRig : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File cameraFolder = scratch.folder.getChildFile ("Camera");
    ModernLookAndFeel lookAndFeel;
    NotificationCenter centre { juce::File() };
    juce::String apiBase;
    int permission = 0;
    int permissionRequests = 0;
    juce::StringArray devices { "cam-a", "cam-b" };
    zvcam::VirtualCameraState reportedState = zvcam::VirtualCameraState::notInstalled;
    bool inApplications = true;
    std::vector<Toast> toasts;
    zvcam::TestBackendView view;
    std::unique_ptr<zvlive::LiveContext> live;
    juce::Component page;   // stands for the Livestream page as the toast host

    void SetUp() override { uiclock::setForTests ([] { return clockMs(); }); }
    void TearDown() override
    {
        live.reset();
        zorvatest::pumpMessages (20);   // late messages of the context find it gone
        uiclock::setForTests (nullptr);
    }

    void make()
    {
        zvlive::LiveContextSeams seams;
        seams.engine.makeBackend = [this] {
            zvcam::TestVideoBackend::Options options;
            options.width = 64;
            options.height = 36;
            options.flatCompositor = true;
            return zvcam::makeTestVideoBackend (options, &view);
        };
        seams.engine.threads = false;
        seams.cameraPermission = [this] { return permission; };
        seams.requestCameraPermission = [this] (std::function<void (bool)> answer) {
            ++permissionRequests;
            juce::MessageManager::callAsync ([answer, this] { answer (permission == 0); });
        };
        seams.cameraDevices = [this] { return devices; };
        seams.queryVirtualCamera = [this] (std::function<void (zvcam::VirtualCameraState)> report) {
            juce::MessageManager::callAsync ([this, report] { report (reportedState); });
        };
        seams.appIsInApplications = [this] { return inApplications; };
        seams.toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
            toasts.push_back ({ type, title, body });
        };
        seams.cameraFolder = cameraFolder;
        live = std::make_unique<zvlive::LiveContext> (std::make_unique<FakeHost> (centre, apiBase), lookAndFeel, std::move (seams));
    }

    // Lets the context's timer and change messages run, the clock moved by stepMs first.
    void tick (double stepMs = 0.0, int pumpMs = 300)
    {
        clockMs() += stepMs;
        zorvatest::pumpMessages (pumpMs);
    }

    int toastsTitled (const juce::String& title) const
    {
        return (int) std::count_if (toasts.begin(), toasts.end(), [&] (const Toast& t) { return t.title == title; });
    }

    // The body of the newest toast with the title (empty when none).
    juce::String bodyOf (const juce::String& title) const
    {
        for (auto t = toasts.rbegin(); t != toasts.rend(); ++t)
            if (t->title == title)
                return t->body;
        return {};
    }

    juce::var liveJson() const
    {
        return jsontext::parseUntrusted (cameraFolder.getChildFile ("live.json").loadFileAsString());
    }

    // The scenes as the store reads them from disk now.
    std::vector<zvcam::Scene> scenesOnDisk() const { return zvcam::scenestore::loadAll (cameraFolder); }

    // A saved scene with the name, for the next make().
    zvcam::Scene addSceneFile (const juce::String& name, int hotkey)
    {
        zvcam::Scene s;
        s.name = name;
        s.hotkey = hotkey;
        EXPECT_TRUE (zvcam::scenestore::save (s, cameraFolder).wasOk());
        return s;
    }

    static bool writeText (const juce::File& file, const juce::String& text)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text, false, false, nullptr);
    }
};
}
