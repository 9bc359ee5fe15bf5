#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VideoFileReader.h"
#include "core/PictureFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <pthread.h>

namespace zvcam
{
namespace
{
// Frames converted ahead of the player's time. Three cover a render that comes late by
// two frames and the seek back to the start at the end of the file.
constexpr size_t readyFrames = 3;
// A decoder slower than the player's time skips the conversion of frames that are already
// late, but shows at least every ninth, so the picture keeps moving.
constexpr int maxSkipsInARow = 8;

// The player's time: speed x elapsed clock time, from 0 at the load.
class PlayClock
{
public:
    explicit PlayClock (BackgroundPlayerMac::Clock c) : clock (std::move (c)) {}

    double now() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return baseTime + rate * (clock() - baseClock);
    }
    void restart (float speed)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        baseClock = clock();
        baseTime = 0.0;
        rate = speed;
    }
    void setRate (float speed)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const double c = clock();
        baseTime += rate * (c - baseClock);
        baseClock = c;
        rate = speed;
    }

private:
    BackgroundPlayerMac::Clock clock;
    mutable std::mutex mutex;
    double baseClock = 0.0, baseTime = 0.0;
    double rate = 1.0;
};

// One video: the reader, its thread and the frames it converted, each with its time on
// the player's clock (the loop's passes follow each other without a gap).
class VideoPlayback
{
public:
    VideoPlayback (std::unique_ptr<VideoFileReader> r, const PlayClock& c) : reader (std::move (r)), clock (c)
    {
        thread = std::thread ([this] { pthread_setname_np (pthread_self(), "Background play"); run(); });
    }

    ~VideoPlayback()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // The newest frame due at the time; the frames before it are dropped.
    FrameRef due (double time)
    {
        bool freed = false;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            while (! ready.empty() && ready.front().time <= time)
            {
                latest = std::move (ready.front().frame);
                ready.pop_front();
                freed = true;
            }
        }
        if (freed)
            wake.notify_one();
        return latest;
    }

private:
    struct Ready
    {
        double time;
        FrameRef frame;
    };

    void run()
    {
        double passStart = 0.0;   // the player's time of the current pass's first frame
        int skips = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return stopping || ready.size() < readyFrames; });
                if (stopping)
                    return;
            }
            const auto step = reader->next();
            if (step == VideoFileReader::Step::failed)
                return;   // the reader logged why; the last frame stays
            if (step == VideoFileReader::Step::endOfFile)
            {
                const double length = reader->passLength();
                if (length <= 0.0 || ! reader->rewind())
                    return;
                passStart += length;
                continue;
            }

            const double time = passStart + reader->frameTime();
            // A frame whose successor is due already would never be shown.
            if (time + reader->frameDuration() <= clock.now() && skips < maxSkipsInARow)
            {
                ++skips;
                continue;
            }
            skips = 0;
            auto frame = reader->convert();
            if (frame.isEmpty())
                continue;
            const std::lock_guard<std::mutex> lock (mutex);
            ready.push_back ({ time, std::move (frame) });
        }
    }

    std::unique_ptr<VideoFileReader> reader;
    const PlayClock& clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Ready> ready;
    bool stopping = false;
    FrameRef latest;   // render thread only
    std::thread thread;
};
}

struct BackgroundPlayerMac::Impl
{
    explicit Impl (Clock c) : clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })) {}

    PlayClock clock;
    std::atomic<float> speed { 1.0f };

    // Guards what copyFrame reads; held only to look at or swap them, never while a
    // video is opened or stopped.
    mutable std::mutex lock;
    juce::File file;
    FrameRef still;
    std::unique_ptr<VideoPlayback> video;

    // Empties the player; the video's thread is stopped after the lock is let go.
    void unload()
    {
        std::unique_ptr<VideoPlayback> old;
        {
            const std::lock_guard<std::mutex> guard (lock);
            old = std::move (video);
            still = {};
            file = juce::File();
        }
        old.reset();
    }
};

BackgroundPlayerMac::BackgroundPlayerMac (Clock clock) : impl (std::make_unique<Impl> (std::move (clock))) {}

BackgroundPlayerMac::~BackgroundPlayerMac()
{
    impl->unload();
}

bool BackgroundPlayerMac::isPictureFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    for (const char* e : { ".png", ".jpg", ".jpeg", ".heic", ".webp", ".tif", ".tiff" })
        if (extension == e)
            return true;
    return false;
}

juce::String BackgroundPlayerMac::load (const juce::File& file)
{
    impl->unload();
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        return TRANS ("file not found");

    if (isPictureFile (file))
    {
        auto still = pixelframes::fromImage (picturefile::loadPicture (file));
        if (still.isEmpty())
        {
            logLine ("[Zorva Camera] cannot read the picture " + file.getFullPathName());
            return TRANS ("cannot read the picture");
        }
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->still = std::move (still);
        impl->file = file;
        return {};
    }

    auto reader = VideoFileReader::open (file);
    if (reader == nullptr)
        return TRANS ("cannot read the video");
    impl->clock.restart (impl->speed.load());
    auto playback = std::make_unique<VideoPlayback> (std::move (reader), impl->clock);
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->video = std::move (playback);
    impl->file = file;
    return {};
}

void BackgroundPlayerMac::setSpeed (float rate)
{
    const float clamped = std::isnan (rate) ? 0.0f : std::clamp (rate, 0.0f, 4.0f);
    impl->speed = clamped;
    impl->clock.setRate (clamped);
}

float BackgroundPlayerMac::speed() const noexcept { return impl->speed.load(); }

void BackgroundPlayerMac::clear() { impl->unload(); }

bool BackgroundPlayerMac::isLoaded() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->file != juce::File();
}

juce::File BackgroundPlayerMac::currentFile() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->file;
}

FrameRef BackgroundPlayerMac::copyFrame()
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    if (! impl->still.isEmpty())
        return impl->still;
    if (impl->video == nullptr)
        return {};
    return impl->video->due (impl->clock.now());
}
}
