// The developer's run of the engine on its own: what it reads of the environment, what it
// logs once a second and that it ends itself.
#include <gtest/gtest.h>
#include "camera/CameraDevSelfTest.h"
#include "camera/CameraEngineImpl.h"
#include "camera/linux/TestVideoBackend.h"
#include "EngineRig.h"
#include "support/TestHome.h"
#include <map>

using namespace zvcam;
using namespace zvcam::devhooks;

namespace
{
std::function<std::optional<juce::String> (const char*)> environment (std::map<std::string, juce::String> values)
{
    return [values] (const char* name) -> std::optional<juce::String>
    {
        if (auto it = values.find (name); it != values.end())
            return it->second;
        return std::nullopt;
    };
}

CameraEngine::Seams testBackend (TestBackendView* view)
{
    CameraEngine::Seams seams;
    seams.makeBackend = [view]
    {
        TestVideoBackend::Options o;
        o.width = 64;
        o.height = 36;
        o.flatCompositor = true;
        return makeTestVideoBackend (o, view);
    };
    return seams;
}
}

TEST (CameraDevSelfTest, ReadsItsSettingsFromTheEnvironment)
{
    EXPECT_FALSE (settingsFromEnvironment (environment ({})).has_value());
    struct Case { const char* value; int seconds; };
    for (const auto& c : { Case { "0", 1 }, Case { "1", 1 }, Case { "3", 3 }, Case { "x", 1 }, Case { "-4", 1 }, Case { "12s", 12 } })
        EXPECT_EQ (settingsFromEnvironment (environment ({ { "ZORVA_CAMERA_SELFTEST", c.value } }))->seconds, c.seconds) << c.value;

    const auto all = settingsFromEnvironment (environment ({ { "ZORVA_CAMERA_SELFTEST", "2" }, { "ZORVA_CAMERA_BG", "/p/b.png" },
                                                             { "ZORVA_CAMERA_DEVICE", "none" }, { "ZORVA_CAMERA_SINK", "" },
                                                             { "ZORVA_CAMERA_LOCK", "" } }));
    EXPECT_EQ (all->background, "/p/b.png");
    EXPECT_EQ (all->device, juce::String ("none"));
    EXPECT_TRUE (all->sink && all->lock);
    EXPECT_FALSE (all->window);   // absent: the window is hidden
}

TEST (CameraDevSelfTest, RunsLogsOnceASecondAndEnds)
{
    zorvatest::ensurePrivateHome();
    struct Case { std::optional<juce::String> device; const char* camera; bool lock, window; };
    for (const auto& c : { Case { juce::String ("none"), "none", false, false },
                           Case { juce::String (TestVideoBackend::cameraName), TestVideoBackend::cameraName, true, true },
                           Case { juce::String ("Nobody's Camera"), "", false, false } })   // the engine's default
    {
        cameratest::LogCapture logs;
        TestBackendView view;
        SelfTestSettings settings;
        settings.seconds = 2;
        settings.device = c.device;
        settings.lock = c.lock;
        settings.window = c.window;
        SelfTest run (settings, testBackend (&view));
        ASSERT_NE (run.engine(), nullptr);
        EXPECT_EQ (run.engine()->internals().cameraId, juce::String (c.camera));
        EXPECT_EQ (logs.count ("[Zorva Camera selftest] started for 2 s"), 1);
        EXPECT_EQ (view.window->isVisible(), c.window);
        // The lock comes 1.5 s after the start, while the run still goes (it ends after 2 s);
        // the back end and what the view points at go with the engine at the end.
        if (c.lock)
        {
            // Timers fire in the order they are due: the lock (1.5 s) before the last tick.
            zorvatest::pumpUntil ([&] { return run.finished() || view.camera->lockCalls() == 1; }, 8000);
            EXPECT_TRUE (! run.finished() && view.camera->lockCalls() == 1);
        }
        else
            EXPECT_EQ (view.camera->lockCalls(), 0);
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { return run.finished(); }, 20000)) << *c.device;
        EXPECT_EQ (run.engine(), nullptr);
        EXPECT_EQ (logs.count ("[Zorva Camera selftest] done"), 1);
        EXPECT_EQ (logs.count (" fps | GPU "), 2);
        if (juce::String (c.camera) == TestVideoBackend::cameraName)
        {
            EXPECT_GE (logs.count ("[Zorva Camera selftest] Zorva Test Camera 64x36 at 30 fps | camera "), 1);
        }
    }
}
