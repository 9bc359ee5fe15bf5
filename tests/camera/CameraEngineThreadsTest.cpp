// The engine's threads together: a camera pushing 60 fps from its own thread, the real
// render thread and clock, the supervision timer pumped on the message thread, stage
// gifts, hidden effects, scene changes and begin/shutdown cycles. Run under
// ThreadSanitizer it must stay silent; it must never deadlock, and debug builds assert
// that no thread holds two engine locks at once.
#include "EngineRig.h"
#include "support/TestHome.h"

using cameratest::EngineRig;
using cameratest::RigOptions;

TEST (CameraEngineThreads, Soak)
{
    auto script = std::make_shared<zorvatest::SegmenterScript>();
    EngineRig rig ({ .threads = true, .realClock = true,
                     .makeSegmenter = [script] { return std::make_unique<zorvatest::FakePersonSegmenter> (script); } });
    auto& engine = *rig.engine;
    engine.setCamera ("cam-1");
    engine.setOutputs (true, true);

    zvcam::Scene stage;
    stage.mode = zvcam::SceneMode::stage;
    stage.spectrum.enabled = true;
    stage.ambient.push_back ({});
    zvcam::Scene person;
    person.camera.mask.personMode = zvcam::PersonMode::ai;
    person.ambient.push_back ({});

    std::atomic<bool> stop { false };
    std::atomic<int> pushed { 0 };
    std::thread camera ([&] {
        int n = 0;
        while (! stop)
        {
            ++n;
            if (rig.fake->push (zorvatest::camera::makeFrame (n, 640, 360, (n % 7) == 0)))
                ++pushed;
            std::this_thread::sleep_for (std::chrono::microseconds (16667));
        }
    });
    // The audio side moves its levels and pad count as the processor does.
    std::thread audio ([&] {
        int n = 0;
        while (! stop)
        {
            rig.audio.music = (float) (n % 10) / 10.0f;
            rig.audio.voice = (float) (n % 7) / 7.0f;
            if (n % 25 == 0)
                ++rig.audio.pads;
            ++n;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    const auto until = juce::Time::getMillisecondCounterHiRes() + 6000.0;
    int cycle = 0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        engine.begin();
        engine.setScene ((cycle % 2) == 0 ? stage : person);
        for (int i = 0; i < 8; ++i)
        {
            engine.stageAction ((zvcam::StageAction) (i % 4), "Guest " + juce::String (i));
            {
                const zvcam::AmbientGuard lock (engine.ambient());
                engine.ambient().hidden = (i % 3) == 0;
            }
            {
                const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
                engine.stage().clock.tap (engine.engineSeconds());
            }
            if (i == 5)
                engine.stageClearGuests();
            if (i == 3)
                engine.startClapCheck (0.5);
            juce::ignoreUnused (engine.latestPreview (120), engine.latestCameraFrame (120), engine.stats());
            rig.impl().timerCallback();   // the supervision tick on the message thread
            zorvatest::pumpUntil ([] { return false; }, 60);
        }
        if ((cycle % 3) == 2)
            engine.setCamera ((cycle % 2) == 0 ? "none" : "cam-1");
        engine.shutdown();
        ++cycle;
    }
    stop = true;
    camera.join();
    audio.join();

    EXPECT_GT (cycle, 2);
    EXPECT_GT (pushed.load(), 100);
    EXPECT_GT (rig.renders(), 60);
    for (const auto& t : rig.calls().threadsOf ("compositor.render"))
        EXPECT_NE (t, std::this_thread::get_id()) << "only the render thread composes";
    EXPECT_EQ (zvcam::EngineLock::heldByThisThread(), 0);
}
