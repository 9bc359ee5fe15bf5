#pragma once
// A camera engine on the fake back end and the fake audio side, with a manual clock and
// the camera log captured. Without threads the test drives the render passes and the
// supervision ticks itself; each pass's wait moves the clock.
#include <gtest/gtest.h>
#include "BinaryData.h"
#include "camera/CameraEngineImpl.h"
#include "support/FakeAudioLatencySource.h"
#include "support/FakePersonSegmenter.h"
#include "support/camera/FakeVideoBackend.h"

namespace cameratest
{
// The studio's Vietnamese texts in force while it lives.
struct Vietnamese
{
    Vietnamese() { juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize), false)); }
    ~Vietnamese() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// The camera log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        previous = zvcam::setLogSink ([this] (const juce::String& line) {
            const std::lock_guard<std::mutex> lock (mutex);
            written.push_back (line);
        });
    }
    ~LogCapture() { zvcam::setLogSink (std::move (previous)); }

    std::vector<juce::String> lines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return written;
    }
    int count (const juce::String& part) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count_if (written.begin(), written.end(), [&] (const juce::String& l) { return l.contains (part); });
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        written.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<juce::String> written;
    std::function<void (const juce::String&)> previous;
};

struct RigOptions
{
    bool audio = true;
    bool threads = false;
    bool realClock = false;
    std::function<void (zorvatest::camera::FakeVideoBackend&)> prepare {};   // before the engine is built
    std::function<std::unique_ptr<zvcam::PersonSegmenter>()> makeSegmenter {};
    juce::File personGuard {};   // the AI marker given at construction
};

struct EngineRig
{
    explicit EngineRig (RigOptions options = {})
    {
        // The engine's texts are checked in English, whatever an earlier test installed.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        zvcam::CameraEngine::Seams seams;
        seams.threads = options.threads;
        if (! options.realClock)
            seams.clock = [c = clock] { return c->ms.load(); };
        seams.makeBackend = [this, prepare = options.prepare] {
            auto backend = std::make_unique<zorvatest::camera::FakeVideoBackend>();
            fake = backend.get();
            if (prepare)
                prepare (*backend);
            return backend;
        };
        seams.makeSegmenter = options.makeSegmenter;
        seams.personGuard = options.personGuard;
        engine = std::make_unique<zvcam::CameraEngine> (options.audio ? &audio : nullptr, std::move (seams));
    }

    zvcam::CameraEngine::Impl& impl() { return engine->internals(); }
    zorvatest::camera::FakeCompositor& compositor() { return fake->fakeCompositor; }
    zorvatest::camera::CallLog& calls() { return fake->log; }
    double now() const { return clock->ms.load(); }

    // One render pass whose wait moves the clock by what the loop asked for.
    bool pass()
    {
        return impl().renderPass ([this] (int ms) { clock->advance (ms); });
    }
    // Passes until the clock has moved by ms.
    void runFor (double ms)
    {
        const double end = now() + ms;
        while (now() < end)
            pass();
    }
    // A camera frame arriving now.
    bool push (int number, int width = 1920, int height = 1080)
    {
        return fake->push (zorvatest::camera::makeFrame (number, width, height));
    }
    int renders() const { return (int) fake->fakeCompositor.rendersSoFar().size(); }

    std::shared_ptr<zorvatest::ManualClock> clock = std::make_shared<zorvatest::ManualClock>();
    zorvatest::FakeAudioLatencySource audio;
    LogCapture logs;
    zorvatest::camera::FakeVideoBackend* fake = nullptr;
    std::unique_ptr<zvcam::CameraEngine> engine;
};
}
