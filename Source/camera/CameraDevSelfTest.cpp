/*
 * Runs the camera engine on its own for a set number of seconds and logs its figures.
 * runAfterLaunch reads the settings from the environment, and startSelfTest creates the run and
 * records it in ownedRun. The run's timer logs a line per tick, shuts the engine down on the last
 * one and has the recorded object deleted afterwards; endOnQuit deletes it sooner. A SelfTest
 * built directly is not recorded, so its creator has to delete it.
 */
#include "camera/CameraDevSelfTest.h"
#include "camera/CameraEngineImpl.h"
#include <cstdio>
#include <cstdlib>

namespace zvcam::devhooks
{
namespace
{
// The one run that ends itself (null when none); the program holds no other.
SelfTest*& ownedRun()
{
    static SelfTest* run = nullptr;
    return run;
}

std::optional<juce::String> fromEnvironment (const char* name)
{
    // A variable that is set but empty gives an empty string, not nothing.
    if (const char* value = std::getenv (name))
        return juce::String::fromUTF8 (value);
    return std::nullopt;
}
}

std::optional<SelfTestSettings> settingsFromEnvironment (const std::function<std::optional<juce::String> (const char*)>& get)
{
    const auto seconds = get ("ZORVA_CAMERA_SELFTEST");
    if (! seconds)
        return std::nullopt;
    SelfTestSettings s;
    // atoi gives 0 for text that is no number, so that, 0 and negative values all become a run of
    // 1 s.
    const int n = std::atoi (seconds->toRawUTF8());
    s.seconds = n < 2 ? 1 : n;
    if (const auto bg = get ("ZORVA_CAMERA_BG"))
        s.background = *bg;
    s.device = get ("ZORVA_CAMERA_DEVICE");
    // For these three only presence counts: a value of 0 switches them on as well.
    s.sink = get ("ZORVA_CAMERA_SINK").has_value();
    s.window = get ("ZORVA_CAMERA_WINDOW").has_value();
    s.lock = get ("ZORVA_CAMERA_LOCK").has_value();
    return s;
}

struct SelfTest::Impl final : juce::Timer
{
    SelfTest& owner;
    SelfTestSettings settings;
    std::unique_ptr<CameraEngine> engine;
    int remaining = 0;
    bool done = false, firstTick = true;
    // The delayed lock call below keeps a weak pointer to this; once the destructor drops it, a
    // late call does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    Impl (SelfTest& o, SelfTestSettings s, CameraEngine::Seams seams)
        : owner (o), settings (std::move (s)), engine (std::make_unique<CameraEngine> (nullptr, std::move (seams)))
    {
        Scene scene;
        scene.name = "Scene 1";
        // The drawn areas: this platform has no person cut-out.
        scene.camera.mask.personMode = PersonMode::off;
        scene.background.assetId = settings.background.isNotEmpty() ? "file:" + settings.background : juce::String();
        engine->setScene (scene);

        if (settings.device)
        {
            if (*settings.device == "none")
                engine->setCamera ("none");
            // A name that no camera has leaves the engine's default in place.
            for (const auto& camera : engine->internals().backend->cameras())
                if (camera == *settings.device)
                    engine->setCamera (camera);
        }
        // Camera and outputs are set before begin: until then setCamera only stores the name, and
        // begin starts capture once with it.
        engine->setOutputs (settings.sink, settings.window);
        engine->begin();
        logLine ("[Zorva Camera selftest] started for " + juce::String (settings.seconds) + " s");
        if (settings.lock)
            juce::Timer::callAfterDelay (1500, [this, token = std::weak_ptr<bool> (alive)]
            {
                if (! token.expired() && engine != nullptr)
                    engine->setCameraLocked (true);
            });
        remaining = settings.seconds;
        // The first tick falls just after that of the one-second timer begin may have started in
        // the engine; later ones come every 1000 ms.
        startTimer (1050);
    }

    ~Impl() override
    {
        stopTimer();
        alive.reset();
        finish (false);
    }

    void finish (bool log)
    {
        // Makes a second call harmless, as when the destructor runs after the last tick.
        if (engine == nullptr)
            return;
        engine->shutdown();
        engine.reset();
        done = true;
        if (log)
            logLine ("[Zorva Camera selftest] done");
    }

    void timerCallback() override
    {
        if (firstTick)
        {
            firstTick = false;
            startTimer (1000);
        }
        const auto s = engine->stats();
        char line[1024];
        const auto problem = s.captureProblem.toStdString();
        std::snprintf (line, sizeof (line),
                       "[Zorva Camera selftest] %s | camera %.0f fps, dropped %d, camera->app %.1f ms | output %.0f fps | GPU %.2f ms (max %.2f) | sink %s sent %d dropped %d | window %s%s%s",
                       s.cameraName.toRawUTF8(), (double) s.cameraFps, (int) s.cameraDropped, (double) s.cameraLatencyMs,
                       (double) s.outputFps, (double) s.gpuMs, (double) s.gpuMaxMs, s.sinkConnected ? "on" : "off",
                       (int) s.sinkFrames, (int) s.sinkFailed, s.windowVisible ? "open" : "closed",
                       problem.empty() ? "" : " | error: ", problem.c_str());
        logLine (juce::String::fromUTF8 (line));
        // Logs as many lines as there are seconds: with 3, the ticks see 3, 2 and 1, and the third
        // ends the run.
        if (remaining-- > 1)
            return;
        stopTimer();
        finish (true);
        if (ownedRun() == &owner)
        {
            // Cleared before the deletion is queued, so endOnQuit cannot delete the same run in
            // between.
            ownedRun() = nullptr;
            // Not from inside the timer's own callback.
            juce::MessageManager::callAsync ([run = &owner] { delete run; });
        }
    }
};

SelfTest::SelfTest (SelfTestSettings settings, CameraEngine::Seams seams)
    : impl (std::make_unique<Impl> (*this, std::move (settings), std::move (seams)))
{
}

SelfTest::~SelfTest()
{
    // A run deleted by other means must not leave its pointer behind for endOnQuit.
    if (ownedRun() == this)
        ownedRun() = nullptr;
}

bool SelfTest::finished() const noexcept { return impl->done; }
CameraEngine* SelfTest::engine() noexcept { return impl->engine.get(); }

SelfTest* startSelfTest (SelfTestSettings settings, CameraEngine::Seams seams)
{
    // Ends a run still going first, as ownedRun has room for one.
    endOnQuit();
    auto* run = new SelfTest (std::move (settings), std::move (seams));
    ownedRun() = run;
    return run;
}

void runAfterLaunch()
{
    runPlatformDeveloperSwitches();
    if (auto settings = settingsFromEnvironment (fromEnvironment))
        startSelfTest (std::move (*settings));
}

void endOnQuit()
{
    if (auto* run = ownedRun())
    {
        // Cleared first, so nothing finds the run while its destructor works.
        ownedRun() = nullptr;
        delete run;
    }
}
}
