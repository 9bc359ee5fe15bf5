#pragma once
// A person segmenter for tests, scripted call by call, and a clock the test moves by hand.
// The test keeps the script (shared with the fake), so it can watch and release the fake
// after the controller that owns it has gone.
#include "camera/CameraPlatform.h"
#include "camera/SegmentationController.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace zorvatest
{
// Milliseconds that move only when told; the segmenter's calls move it by their time.
struct ManualClock
{
    std::atomic<double> ms { 1000.0 };
    void advance (double by) { ms.store (ms.load() + by); }
    static zvcam::SegmentationController::Clock of (const std::shared_ptr<ManualClock>& clock)
    {
        return [clock] { return clock->ms.load(); };
    }
};

struct SegmenterScript
{
    struct Prepare
    {
        bool ok = true;
        juce::String error;
        double ms = 5.0;
        bool hang = false;                 // waits until the test releases it
    };
    struct Segment
    {
        double ms = 10.0;                  // time the call takes on the manual clock
        bool result = true;
        int width = 4, height = 2;
        int shortBy = 0;                   // bytes fewer than width x height
        uint8_t value = 255;               // every byte of the mask
        juce::String error;
        enum class Throw { nothing, standard, other } throws = Throw::nothing;
        bool hang = false;                 // waits until the test releases it
    };

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::set<int> tiers { 1, 2, 3 };
    bool supportsThrows = false;           // asking for a tier throws
    std::deque<Prepare> prepares;          // then every prepare succeeds
    std::deque<Segment> segments;          // then every call is `usual`
    Segment usual;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> prepared;             // tiers asked to prepare, in order
    int segmentCalls = 0;                  // calls begun
    int segmentReturns = 0;                // calls that returned or threw
    bool released = false;                 // hung calls may return
    bool destroyed = false;                // the fake was deleted
    std::function<void()> onModelCall;     // called as each supports, prepare or segment begins

    template <typename Condition>
    bool waitFor (Condition&& condition, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return condition(); });
    }
    bool waitForCalls (int n) { return waitFor ([&] { return segmentCalls >= n; }); }
    void add (const Segment& step, int times = 1)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (int i = 0; i < times; ++i)
            segments.push_back (step);
    }
    void hold()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = false;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }
};

class FakePersonSegmenter : public zvcam::PersonSegmenter
{
public:
    explicit FakePersonSegmenter (std::shared_ptr<SegmenterScript> s) : script (std::move (s)) {}
    ~FakePersonSegmenter() override
    {
        const std::lock_guard<std::mutex> lock (script->mutex);
        script->destroyed = true;
        script->changed.notify_all();
    }

    const char* backendName() const override { return "Fake AI"; }

    bool supports (zvcam::SegTier tier) override
    {
        modelCall();
        const std::lock_guard<std::mutex> lock (script->mutex);
        if (script->supportsThrows)
            throw std::runtime_error ("no device");
        return script->tiers.count ((int) tier) > 0;
    }

    bool prepare (zvcam::SegTier tier, juce::String& error) override
    {
        modelCall();
        SegmenterScript::Prepare step;
        {
            std::unique_lock<std::mutex> lock (script->mutex);
            script->prepared.push_back ((int) tier);
            if (! script->prepares.empty())
            {
                step = script->prepares.front();
                script->prepares.pop_front();
            }
            script->changed.notify_all();
            if (step.hang)
                script->changed.wait (lock, [this] { return script->released; });
        }
        script->clock->advance (step.ms);
        error = step.error;
        return step.ok;
    }

    bool segment (const zvcam::SegFrame&, zvcam::PersonMask& mask, juce::String& error) override
    {
        modelCall();
        SegmenterScript::Segment step;
        {
            std::unique_lock<std::mutex> lock (script->mutex);
            step = script->usual;
            if (! script->segments.empty())
            {
                step = script->segments.front();
                script->segments.pop_front();
            }
            ++script->segmentCalls;
            script->changed.notify_all();
            if (step.hang)
                script->changed.wait (lock, [this] { return script->released; });
        }
        script->clock->advance (step.ms);
        {
            const std::lock_guard<std::mutex> lock (script->mutex);
            ++script->segmentReturns;
            script->changed.notify_all();
        }
        if (step.throws == SegmenterScript::Segment::Throw::standard)
            throw std::runtime_error ("model crashed");
        if (step.throws == SegmenterScript::Segment::Throw::other)
            throw 42;
        mask.width = step.width;
        mask.height = step.height;
        mask.alpha.assign ((size_t) std::max (0, step.width * step.height - step.shortBy), step.value);
        error = step.error;
        return step.result;
    }

private:
    std::shared_ptr<SegmenterScript> script;

    void modelCall()
    {
        if (script->onModelCall)
            script->onModelCall();
    }
};

inline std::unique_ptr<zvcam::SegmentationController> makeScriptedController (const std::shared_ptr<SegmenterScript>& script)
{
    return std::make_unique<zvcam::SegmentationController> (std::make_unique<FakePersonSegmenter> (script),
                                                            ManualClock::of (script->clock));
}
}
