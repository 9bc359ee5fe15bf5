#pragma once
// Runs the person segmentation model on a worker thread of its own, one camera frame at
// a time, and finds the quality tier this computer sustains: it times the masks, lowers
// the tier when they come too slowly, smooths each mask against the previous one,
// publishes the newest for the render loop and keeps a second of timing for the
// statistics. A watchdog gives up on a model call that hangs; the hung worker is then
// left to end on its own, touching nothing but its shared record.
#include "camera/CameraPlatform.h"
#include "camera/Scene.h"
#include <functional>
#include <memory>
#include <thread>

namespace zvcam
{
enum class SegState : int32_t { idle = 0, preparing, measuring, running, tooSlow, failed, unavailable };
enum class SegReason : int32_t { none = 0, lowered, tooSlowAtFastest, error, stoppedAnswering };

class SegmentationController
{
public:
    // Milliseconds of a steady clock; tests drive the controller on a clock of their own.
    using Clock = std::function<double()>;
    static double steadyNowMs();

    struct Stats
    {
        SegState state = SegState::idle;
        SegTier tier = SegTier::none;
        float avgMs = 0.0f, maxMs = 0.0f;   // of the masks published in the last second
        float masksPerSecond = 0.0f;
        int32_t events = 0;                 // notes written so far
        SegReason reason = SegReason::none;
        juce::String note;                  // the last note
    };

    // Without a segmenter the controller is unavailable and never starts a worker.
    explicit SegmentationController (std::unique_ptr<PersonSegmenter> segmenter, Clock clock = steadyNowMs);
    // Returns at once when the worker has ended, else after at most 250 ms; a worker
    // hung in a model call is detached and ends when the call returns.
    ~SegmentationController();

    // Starts the worker at the quality's tier (auto and accurate start at accurate);
    // nothing without a segmenter or when started before. The worker keeps `modelHold`
    // while it may call the model and lets it go when it ends (given up, stopped, or
    // back from a call the watchdog gave up on); without a worker it is let go at once.
    void start (PersonQuality quality, std::shared_ptr<void> modelHold = {});
    // The newest camera frame; an unread older one is dropped.
    void offer (SegFrame frame);
    // The last published mask while the controller is preparing, measuring or running.
    std::shared_ptr<const PersonMask> latestMask() const;
    Stats stats() const;
    // Called once a second: gives up on a call that has run past its limit.
    void watchdog();

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (SegmentationController)
};
}
