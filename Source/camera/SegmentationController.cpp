/*
 * Turns camera frames into person masks on one worker thread, with all exchange going through a
 * Shared record under its mutex. `offer` puts a frame into a single slot and wakes the worker;
 * `runTier` takes it, calls the model outside the lock and hands the result to `publish`, from
 * where `latestMask` and `stats` read. `body` wraps this in a loop that prepares a tier and moves
 * down when the tier fails to load or proves too slow. The controller and the worker each hold a
 * reference to the record, so it outlives whichever goes first. Once `watchdog` sets `dead`, the
 * worker's later results and state changes are discarded.
 */
#include "camera/SegmentationController.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <pthread.h>

namespace zvcam
{
// The constants and the segmenter pointer above the mutex are read without locking, since they do
// not change while the worker runs. Everything below it needs the lock.
struct SegmentationController::Shared
{
    Shared (std::unique_ptr<PersonSegmenter> s, Clock c) : segmenter (std::move (s)), clock (std::move (c))
    {
        if (segmenter == nullptr)
            stats.state = SegState::unavailable;
    }

    std::unique_ptr<PersonSegmenter> segmenter;
    const Clock clock;

    // A tier above the fastest must stay within 26 ms at the median to settle, and within 26 * 1.3
    // = 33.8 ms on average afterwards. The fastest tier has 50 ms for both.
    const double targetMs = 26.0;          // per mask at every tier but the fastest
    const double fastestTargetMs = 50.0;   // per mask at the fastest supported tier
    const double steadyFactor = 1.3;
    const int warmupMasks = 2;             // masks at the start of a tier that are not timed
    const int medianSamples = 8;
    const int steadyWindow = 30;
    const double segmentLimitMs = 2000.0;
    const double prepareLimitMs = 20000.0;
    const int maxFailures = 3;             // failed segment calls in a row that end the worker
    const float riseRate = 0.75f;
    const float fallRate = 0.4f;

    mutable std::mutex mutex;              // guards everything below
    std::condition_variable wake;          // a frame, stop or the watchdog
    std::condition_variable done;          // the worker has returned

    // A single slot, not a queue: when the model is slower than the camera, older frames are
    // replaced and the masks do not fall further and further behind.
    SegFrame pending;
    bool hasFrame = false;
    bool stop = false;
    bool dead = false;                     // the watchdog gave up on the worker
    bool finished = false;
    bool busy = false;                     // inside prepare or segment
    double busySinceMs = 0.0;
    double busyLimitMs = 0.0;
    Stats stats;
    std::shared_ptr<const PersonMask> latest;
    uint64_t published = 0;
    struct Timing { double atMs, ms; };
    std::deque<Timing> history;            // masks published in the last second

    double now() const { return clock(); }
};

namespace
{
using Shared = SegmentationController::Shared;
using Stats = SegmentationController::Stats;
using Lock = std::unique_lock<std::mutex>;

// The states in which frames are taken and masks handed out. Before `start` and after the worker
// has ended for good, both are refused.
bool accepting (SegState s)
{
    return s == SegState::preparing || s == SegState::measuring || s == SegState::running;
}

// A pixel that becomes person moves three quarters of the way at once, one that becomes
// background about four tenths; small differences close by one step per mask.
void smooth (PersonMask& fresh, const PersonMask& previous, float riseRate, float fallRate)
{
    // The rates become 256ths: 0.75 gives 192 and 0.4 gives 102. A pixel going from 0 to 255 moves
    // 255 * 192 / 256 = 191 at once; one going from 255 to 0 moves down 101, to 154.
    const int kRise = (int) std::lround (riseRate * 256.0f);
    const int kFall = (int) std::lround (fallRate * 256.0f);
    uint8_t* n = fresh.alpha.data();
    const uint8_t* o = previous.alpha.data();
    for (size_t i = 0, size = fresh.alpha.size(); i < size; ++i)
    {
        const int d = (int) n[i] - (int) o[i];
        const int p = d * (d > 0 ? kRise : kFall);
        // Integer division would turn a product within ±255 into 0 and leave the pixel short of
        // its goal for good, so it moves by one in the direction of the difference instead. With
        // no difference the step is 0.
        const int step = (p >= -255 && p <= 255) ? (d > 0) - (d < 0) : p / 256;
        n[i] = (uint8_t) std::clamp ((int) o[i] + step, 0, 255);
    }
}

// One call into the model; whatever it throws is a failure with a text.
template <typename Call>
bool guarded (Call&& call, juce::String& error)
{
    // An exception leaving the worker thread's function would terminate the whole program, so it
    // is turned into an error text here.
    try
    {
        return call();
    }
    catch (const std::exception& e)
    {
        error = TRANS ("exception: %message%").replace ("%message%", juce::String::fromUTF8 (e.what()));
    }
    catch (...)
    {
        error = TRANS ("unknown exception");
    }
    return false;
}

class Worker
{
public:
    Worker (std::shared_ptr<Shared> record, SegTier start, bool automatic, std::shared_ptr<void> modelHold)
        : s (std::move (record)), seg (*s->segmenter), tier ((int) start), autoMode (automatic), hold (std::move (modelHold)) {}

    void run()
    {
        body();
        // Let go outside the lock, as releasing the last reference can run code of its own, and
        // before `finished` is set, so whoever sees the worker finished knows the hold is gone.
        hold.reset();   // no model call follows
        const std::lock_guard<std::mutex> lock (s->mutex);
        s->finished = true;
        s->done.notify_all();
    }

private:
    // Must stay declared before `seg`: members are initialised in this order, and `seg` refers to
    // the segmenter inside the record. The reference stays valid because `s` keeps the record
    // alive.
    std::shared_ptr<Shared> s;
    PersonSegmenter& seg;
    int tier;
    const bool autoMode;
    int fastest = 0;
    juce::String lastError;
    bool slow = false, settledOnce = false;
    int failedInRow = 0;
    std::shared_ptr<void> hold;

    bool supports (int t)
    {
        juce::String ignored;
        return guarded ([&] { return seg.supports ((SegTier) t); }, ignored);
    }

    // Writes to the record under the lock, unless the watchdog has given up on us.
    template <typename Write>
    void unlessDead (Write&& write)
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        if (! s->dead)
            write (s->stats);
    }

    void setState (SegState state, int t)
    {
        unlessDead ([&] (Stats& st) { st.state = state; st.tier = (SegTier) t; });
    }

    void end (SegState state, SegReason reason, const juce::String& note)
    {
        // After the watchdog has given up, its state and note stand and this one is dropped.
        // Otherwise the mask goes too, so no stale outline is kept after the end.
        const std::lock_guard<std::mutex> lock (s->mutex);
        if (s->dead)
            return;
        s->stats.state = state;
        s->stats.tier = SegTier::none;
        s->stats.reason = reason;
        s->stats.note = note;
        ++s->stats.events;
        s->latest.reset();
    }

    void fail (const juce::String& note) { end (SegState::failed, SegReason::error, note); }

    // Marks a model call as running (for the watchdog) and calls it outside the lock.
    // False when the controller is stopping or was given up meanwhile.
    template <typename Call>
    bool timedCall (double limitMs, Call&& call)
    {
        {
            // The start time and limit are set together with `busy`, so the watchdog never
            // measures against values of an earlier call. The lock is released for the call
            // itself, leaving `offer`, `latestMask` and `watchdog` free to run meanwhile.
            const std::lock_guard<std::mutex> lock (s->mutex);
            s->busy = true;
            s->busySinceMs = s->now();
            s->busyLimitMs = limitMs;
        }
        call();
        const std::lock_guard<std::mutex> lock (s->mutex);
        s->busy = false;
        return ! (s->dead || s->stop);
    }

    void body()
    {
        // Tiers run from 1, the fastest, to 3, accurate; 0 means none is left. The lowest
        // supported one gets the looser time limits and is the last to be tried.
        for (int t = 1; t <= 3 && fastest == 0; ++t)
            if (supports (t))
                fastest = t;
        if (fastest == 0)
            return fail (TRANS ("no usable quality"));

        for (;;)
        {
            // The search goes downwards only, so a start below the lowest supported tier ends at 0
            // instead of moving up.
            while (tier > 0 && ! supports (tier))
                --tier;
            if (tier == 0)
            {
                if (slow)
                    return end (SegState::tooSlow, SegReason::tooSlowAtFastest, TRANS ("too slow on this computer even at the fastest quality"));
                return fail (lastError.isNotEmpty() ? lastError : TRANS ("no usable quality"));
            }

            setState (SegState::preparing, tier);
            juce::String error;
            bool ready = false;
            if (! timedCall (s->prepareLimitMs, [&] { ready = guarded ([&] { return seg.prepare ((SegTier) tier, error); }, error); }))
                return;
            if (! ready)
            {
                lastError = TRANS ("model failed to load: %error%").replace ("%error%", error);
                // Cleared so that, if no lower tier is left, the worker ends with this load error
                // and not with "too slow" from a tier tried before.
                slow = false;
                --tier;
                continue;
            }

            setState (SegState::measuring, tier);
            if (! runTier())
                return;

            // Too slow at this tier.
            slow = true;
            // Nothing faster remains. Tier 0 leads the next round into the branch above, which
            // ends the worker as too slow.
            if (tier == fastest)
            {
                tier = 0;
                continue;
            }
            // `left` keeps the tier being given up, for the note, while `tier` moves down. In
            // automatic mode the first search downwards is silent: accurate at a median of 40 ms
            // gives way to balanced without a note. Once a tier has settled, or when the user
            // chose the quality, the change is reported.
            const int left = tier--;
            if (! autoMode || settledOnce)
                unlessDead ([&] (Stats& st)
                {
                    st.state = SegState::preparing;
                    st.tier = (SegTier) tier;
                    st.reason = SegReason::lowered;
                    st.note = left == 3 ? TRANS ("too slow at accurate") : TRANS ("too slow at balanced");
                    ++st.events;
                });
        }
    }

    // Segments frames at the current tier until it proves too slow (true) or the worker
    // must end (false).
    bool runTier()
    {
        const double target = tier == fastest ? s->fastestTargetMs : s->targetMs;
        const double steadyLimit = tier == fastest ? s->fastestTargetMs : s->targetMs * s->steadyFactor;
        std::vector<double> samples;
        std::deque<double> window;
        int slowStreak = 0, seen = 0;
        bool steady = false;

        for (;;)
        {
            SegFrame frame;
            {
                Lock lock (s->mutex);
                // The condition is tested under the lock, so a frame offered before the worker
                // gets here, such as during prepare, is not missed.
                s->wake.wait (lock, [this] { return s->hasFrame || s->stop || s->dead; });
                if (s->stop || s->dead)
                    return false;
                frame = std::move (s->pending);
                s->pending = {};
                s->hasFrame = false;
            }

            juce::String error;
            PersonMask mask;
            bool ok = false;
            double ms = 0.0;
            if (! timedCall (s->segmentLimitMs, [&]
                {
                    // Times the model call alone; waiting for a frame, smoothing and publishing do
                    // not count against the tier.
                    const double t0 = s->now();
                    ok = guarded ([&] { return seg.segment (frame, mask, error); }, error);
                    ms = s->now() - t0;
                }))
                return false;
            // A mask counts only if its pixel count matches its size, since `smooth` and the
            // readers of the mask rely on that.
            ok = ok && mask.width > 0 && mask.height > 0 && mask.alpha.size() == (size_t) mask.width * (size_t) mask.height;

            if (! ok)
            {
                lastError = error.isNotEmpty() ? error : TRANS ("the model returned no mask");
                // Failures count only in a row, as each published mask resets the counter. Failed
                // calls are not timed, so they do not push the tier down.
                if (++failedInRow >= s->maxFailures)
                {
                    fail (lastError);
                    return false;
                }
                continue;
            }

            publish (std::move (mask), frame.captureMs, ms);
            failedInRow = 0;

            if (! steady)
            {
                // The first two masks are published like the others but not judged.
                if (seen++ < s->warmupMasks)
                    continue;
                samples.push_back (ms);
                // A shortcut for a clearly unsuitable tier: three timed masks in a row above twice
                // the target, 52 ms for a 26 ms target, end it at the fifth mask instead of
                // waiting for eight samples.
                slowStreak = ms > 2.0 * target ? slowStreak + 1 : 0;
                if (slowStreak >= 3)
                    return true;
                if ((int) samples.size() < s->medianSamples)
                    continue;
                auto sorted = samples;
                std::sort (sorted.begin(), sorted.end());
                // With eight samples this is the fifth smallest, so up to three slow outliers
                // cannot lower the tier.
                if (sorted[sorted.size() / 2] > target)
                    return true;
                setState (SegState::running, tier);
                steady = settledOnce = true;
            }
            else
            {
                window.push_back (ms);
                if ((int) window.size() > s->steadyWindow)
                    window.pop_front();
                // Judged only once 30 masks are in, then again after each one, so a short hiccup
                // is averaged out while lasting slowness lowers the tier.
                if ((int) window.size() == s->steadyWindow
                    && std::accumulate (window.begin(), window.end(), 0.0) / (double) window.size() > steadyLimit)
                    return true;
            }
        }
    }

    void publish (PersonMask&& computed, double captureMs, double segmentMs)
    {
        std::shared_ptr<const PersonMask> previous;
        {
            // Only the pointer is fetched under the lock; the smoothing runs outside it so that
            // readers do not wait. A published mask is not changed again, and a reader holding an
            // older one keeps it alive.
            const std::lock_guard<std::mutex> lock (s->mutex);
            previous = s->latest;
        }
        auto fresh = std::make_shared<PersonMask> (std::move (computed));
        // A mask of another size, as a different tier may give, is taken as it is, because
        // `smooth` walks both buffers with the new one's length.
        if (previous != nullptr && previous->width == fresh->width && previous->height == fresh->height
            && previous->alpha.size() == fresh->alpha.size())
            smooth (*fresh, *previous, s->riseRate, s->fallRate);
        fresh->captureMs = captureMs;
        const double at = s->now();

        const std::lock_guard<std::mutex> lock (s->mutex);
        // The watchdog may have given up while the mask was being smoothed; publishing it now
        // would bring back a mask after the failure was reported.
        if (s->dead)
            return;
        fresh->seq = ++s->published;
        s->latest = std::move (fresh);
        s->history.push_back ({ at, segmentMs });
        while (! s->history.empty() && at - s->history.front().atMs > 1000.0)
            s->history.pop_front();
    }
};
}

double SegmentationController::steadyNowMs()
{
    using namespace std::chrono;
    // Counts whole microseconds and divides, which keeps fractions of a millisecond: 1234567 µs
    // become 1234.567 ms.
    return (double) duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count() / 1000.0;
}

SegmentationController::SegmentationController (std::unique_ptr<PersonSegmenter> segmenter, Clock clock)
    : shared (std::make_shared<Shared> (std::move (segmenter), std::move (clock)))
{
}

SegmentationController::~SegmentationController()
{
    // `stop` is set under the lock so that the worker cannot miss it between testing its condition
    // and falling asleep. The wait below gives the mutex up, which lets the worker set `finished`.
    Lock lock (shared->mutex);
    shared->stop = true;
    shared->wake.notify_all();
    if (! worker.joinable())
        return;
    const bool ended = shared->done.wait_for (lock, std::chrono::milliseconds (250), [this] { return shared->finished; });
    lock.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();   // it holds its own reference to the record and ends with its hung call
}

void SegmentationController::start (PersonQuality quality, std::shared_ptr<void> modelHold)
{
    // The thread stays joinable after its function has returned, so a worker that has ended is not
    // started again; that takes a new controller.
    if (shared->segmenter == nullptr || worker.joinable())
        return;
    const auto tier = quality == PersonQuality::fast ? SegTier::fast
                      : quality == PersonQuality::balanced ? SegTier::balanced
                                                            : SegTier::accurate;
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        // Set before the thread exists, so frames offered right after `start` are already accepted
        // and the newest waits for the model to be ready.
        shared->stats.state = SegState::preparing;
        shared->stats.tier = tier;
    }
    worker = std::thread ([record = shared, tier, automatic = quality == PersonQuality::automatic, hold = std::move (modelHold)]() mutable
    {
        // Linux limits a thread name to 15 characters; a longer one would be refused.
        pthread_setname_np (pthread_self(), "Segmenter");
        Worker (std::move (record), tier, automatic, std::move (hold)).run();
    });
}

void SegmentationController::offer (SegFrame frame)
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    if (! accepting (shared->stats.state) || shared->stop)
        return;
    shared->pending = std::move (frame);
    shared->hasFrame = true;
    shared->wake.notify_one();
}

std::shared_ptr<const PersonMask> SegmentationController::latestMask() const
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    return accepting (shared->stats.state) ? shared->latest : nullptr;
}

SegmentationController::Stats SegmentationController::stats() const
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    auto copy = shared->stats;
    const double now = shared->now();
    int n = 0;
    double sum = 0.0, longest = 0.0;
    // Old entries are dropped only when a mask is published, so the age is tested again here. When
    // masks stop coming the figures fall to zero within a second. As the window is one second, the
    // count is also the rate.
    for (const auto& h : shared->history)
        if (now - h.atMs <= 1000.0)
        {
            ++n;
            sum += h.ms;
            longest = std::max (longest, h.ms);
        }
    copy.avgMs = n > 0 ? (float) (sum / n) : 0.0f;
    copy.maxMs = (float) longest;
    copy.masksPerSecond = (float) n;
    return copy;
}

void SegmentationController::watchdog()
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    // Only time inside prepare or segment counts; a worker waiting for a frame is not busy and can
    // wait without limit.
    if (shared->dead || ! shared->busy)
        return;
    const double elapsed = shared->now() - shared->busySinceMs;
    if (! (elapsed > shared->busyLimitMs))
        return;
    // From here on the worker's writes are ignored, and if its call does return, `timedCall` gives
    // false and the worker ends.
    shared->dead = true;
    auto& st = shared->stats;
    st.state = SegState::failed;
    st.reason = SegReason::stoppedAnswering;
    const auto* name = shared->segmenter != nullptr ? shared->segmenter->backendName() : nullptr;
    st.note = TRANS ("%name% stopped answering (%ms% ms)")
                  .replace ("%name%", name != nullptr ? juce::String::fromUTF8 (name) : juce::String ("AI"))
                  .replace ("%ms%", juce::String ((juce::int64) elapsed));
    ++st.events;
    shared->latest.reset();
    shared->wake.notify_all();
}
}
