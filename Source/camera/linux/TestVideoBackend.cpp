/*
 * Builds a video backend that runs without a real camera: a worker thread draws numbered frames
 * and hands them to a callback, while the sink and window just count what reaches them. The number
 * is written into the first pixel of a camera frame, so a reader of that frame can tell which one
 * it holds. makeTestVideoBackend puts the pieces together from the options and can swap in a flat
 * compositor, or the real outputs and player. Counters shared between threads sit behind a mutex
 * or are exchanged atomically, and taking statistics starts a new counting period.
 */
#include "camera/linux/TestVideoBackend.h"
#include "camera/Scene.h"
#include "camera/linux/BackgroundPlayerMac.h"
#include "camera/linux/CaptureWindowMac.h"
#include "camera/linux/CompositorCpu.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/VirtualCameraSinkMac.h"
#include "core/PictureFile.h"
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <pthread.h>

namespace zvcam
{
// The first "+" part chooses the mode and the later parts are searched for "outputs", so
// "still+outputs" gives a frozen pattern with real outputs. Case and surrounding spaces don't
// matter. An empty value leaves both modes off, because StringArray returns an empty string for an
// index out of range.
TestVideoBackend::Options TestVideoBackend::optionsFrom (const juce::String& value)
{
    Options o;
    const auto parts = juce::StringArray::fromTokens (value.trim(), "+", {});
    o.flatCompositor = parts[0].trim().equalsIgnoreCase ("flat");
    o.still = parts[0].trim().equalsIgnoreCase ("still");
    for (int i = 1; i < parts.size(); ++i)
        o.realOutputs = o.realOutputs || parts[i].trim().equalsIgnoreCase ("outputs");
    if (const auto photo = juce::SystemStats::getEnvironmentVariable (photoVariable, {}); juce::File::isAbsolutePath (photo))
        o.photo = juce::File (photo);
    return o;
}

// Reads back what mark() wrote, lowest byte first: bytes 112, 17, 1 give 112 + 17 x 256 + 65536 =
// 70000. Without a BGRA picture or the alpha of 254 the result is -1. The number has 24 bits, so
// it starts again at 0 after 16777215.
int syntheticFrameNumber (const FrameRef& frame)
{
    const auto* b = bgraOf (frame);
    if (b == nullptr || b->row (0)[3] != 254)
        return -1;
    const auto* p = b->row (0);
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

struct SyntheticCamera::Impl
{
    int width, height;
    double fps;
    bool still;
    PixelBufferPool pool;
    std::thread thread;
    // Guards `stopping` and `frames`. `number` needs no lock while the worker runs, since only
    // run() uses it; it is not reset by a restart, so numbering carries on.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int frames = 0;
    int number = 0;

    FrameRef photo;   // the picture shown in place of the pattern, at the frame's size

    // The pool is built from the clamped members, which works because width and height are
    // declared before it. With no picture, or one that can't be loaded, `photo` stays empty and
    // draw() falls back to the pattern.
    Impl (int w, int h, double f, bool s, const juce::File& picture)
        : width (std::max (1, w)), height (std::max (1, h)), fps (f > 0.0 ? f : 30.0), still (s), pool (width, height, 6)
    {
        if (picture == juce::File())
            return;
        const auto image = picturefile::loadPicture (picture);
        if (! image.isValid())
            return;
        juce::Image fitted (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (fitted);
            // The picture keeps its proportions, so a square one in 1920 x 1080 leaves 420 columns
            // on each side; the fill makes them opaque black instead of transparent.
            g.fillAll (juce::Colours::black);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageWithin (image, 0, 0, width, height, juce::RectanglePlacement::centred);
        }
        photo = pixelframes::fromImage (fitted);
    }

    void draw (PixelBuffer& b, int number) const
    {
        // The sizes must match before whole rows are copied. Copying row by row allows the two
        // buffers to have different strides.
        if (const auto* picture = bgraOf (photo); picture != nullptr && picture->width == b.width && picture->height == b.height)
        {
            for (int y = 0; y < b.height; ++y)
                std::memcpy (b.row (y), picture->row (y), (size_t) b.width * 4);
            mark (b, number);
            return;
        }
        // A still pattern is frozen at step 0, but mark() below still gets the running number, so
        // frames stay distinguishable.
        const int n = still ? 0 : number;
        // The bar moves 8 pixels a frame and is cut off at the right edge, not wrapped. At width
        // 1920 it is 120 wide and is back at the left after 240 frames.
        const int bar = (n * 8) % b.width;
        for (int y = 0; y < b.height; ++y)
        {
            uint8_t* row = b.row (y);
            for (int x = 0; x < b.width; ++x)
            {
                const bool onBar = x >= bar && x < bar + b.width / 16;
                row[4 * x + 0] = onBar ? 240 : (uint8_t) ((x + n * 2) & 255);
                row[4 * x + 1] = onBar ? 240 : (uint8_t) ((y * 255) / b.height);
                row[4 * x + 2] = onBar ? 240 : (uint8_t) (((x + y) / 4 + n) & 255);
                // Opaque everywhere, so that 254 occurs only in the pixel set by mark(), which has
                // to come after the drawing.
                row[4 * x + 3] = 255;
            }
        }
        mark (b, number);
    }

    // The frame number in the first pixel, marked by an alpha of 254.
    static void mark (PixelBuffer& b, int number)
    {
        uint8_t* first = b.row (0);
        first[0] = (uint8_t) (number & 255);
        first[1] = (uint8_t) ((number >> 8) & 255);
        first[2] = (uint8_t) ((number >> 16) & 255);
        first[3] = 254;
    }

    void run (Deliver deliver)
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (1.0 / fps));
        auto next = clock::now();
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                // The predicate makes stop() end the wait at once; a timeout returns false and
                // means the next frame is due.
                if (wake.wait_until (lock, next, [&] { return stopping; }))
                    return;
            }
            next += period;
            // `next` is already the following due time here, so the schedule restarts only when a
            // frame is over five periods late, about 167 ms at 30 fps. Smaller delays are caught
            // up by shorter waits.
            if (clock::now() > next + period * 4)
                next = clock::now();   // fell behind: no burst of late frames
            // If the pool gives no usable buffer, drawing is skipped, but the number still
            // advances and the callback still runs.
            auto frame = pool.take();
            if (auto* b = const_cast<PixelBuffer*> (bgraOf (frame)))
                draw (*b, number);
            ++number;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++frames;
            }
            // Called on the worker thread without the lock held. The callback must not call
            // stop(), which would make the thread join itself.
            deliver (frame, juce::Time::getMillisecondCounterHiRes() / 1000.0);
        }
    }
};

SyntheticCamera::SyntheticCamera (int width, int height, double fps, bool still, const juce::File& photo)
    : impl (std::make_unique<Impl> (width, height, fps, still, photo)) {}
SyntheticCamera::~SyntheticCamera() { stop(); }

juce::StringArray SyntheticCamera::devices() { return { TestVideoBackend::cameraName }; }

// Returns an empty string on success, otherwise the reason. An empty id means the test camera. A
// running camera is stopped first, even if the new id is then refused.
juce::String SyntheticCamera::start (const juce::String& deviceId, Deliver deliver)
{
    stop();
    if (deviceId != TestVideoBackend::cameraName && deviceId.isNotEmpty())
        return deviceId == "none" ? TRANS ("no camera") : TRANS ("camera not found");
    {
        // Without this reset a restarted worker would see the old flag and leave before its first
        // frame.
        const std::lock_guard<std::mutex> lock (impl->mutex);
        impl->stopping = false;
    }
    impl->thread = std::thread ([this, deliver = std::move (deliver)] { pthread_setname_np (pthread_self(), "Test video"); impl->run (deliver); });
    return {};
}

// Can be called repeatedly: after the join the thread is no longer joinable. The flag is set under
// the lock so the worker can't miss the wake-up between testing it and going to sleep. Once this
// returns, no further frame is delivered.
void SyntheticCamera::stop()
{
    if (! impl->thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock (impl->mutex);
        impl->stopping = true;
    }
    impl->wake.notify_all();
    impl->thread.join();
}

bool SyntheticCamera::running() const { return impl->thread.joinable(); }

juce::String SyntheticCamera::setLocked (bool locked)
{
    ++locks;
    return locked ? "exposure locked" : "exposure automatic";
}

juce::String SyntheticCamera::description()
{
    return juce::String (TestVideoBackend::cameraName) + " " + juce::String (impl->width) + "x" + juce::String (impl->height)
           + " at " + juce::String (impl->fps, 0) + " fps";
}

CaptureStats SyntheticCamera::takeStats()
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    CaptureStats s;
    s.frames = impl->frames;
    impl->frames = 0;
    return s;
}

double SyntheticCamera::formatFps() { return impl->fps; }

bool RecordingSink::send (const FrameRef& frame)
{
    // `total` counts each call, `sent` only the frames that carry a BGRA picture.
    ++total;
    if (bgraOf (frame) == nullptr)
        return false;
    connected = true;
    ++sent;
    return true;
}

SinkStats RecordingSink::takeStats()
{
    SinkStats s;
    // Read and cleared in one step, so a frame sent at the same moment is counted in this period
    // or the next.
    s.sent = sent.exchange (0);
    s.failed = 0;
    return s;
}

void RecordingWindow::present (const FrameRef& frame)
{
    if (bgraOf (frame) != nullptr)
        ++presented;
}

namespace
{
// Composes a flat picture of the scene's size: for runs that test everything but drawing.
class FlatCompositor final : public Compositor
{
public:
    bool isValid() const override { return true; }
    void setScene (const Scene& scene) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        landscape = scene.output.orientation == Orientation::landscape;
    }
    void setForeground (int, const juce::Image&) override {}
    void setPersonMask (std::shared_ptr<const PersonMask>) override {}
    void setRenderScale (float) override {}
    void setStageFrame (const stage::StageFrame&) override {}
    void setStageCrowd (const FrameRef&) override {}
    void setStageLabel (int, const juce::Image&) override {}
    bool stageAvailable() const override { return false; }
    void setAmbient (const ambient::AmbientDraw&) override {}
    bool ambientAvailable() const override { return false; }
    FrameRef render (const FrameRef& camera, const FrameRef&, double) override
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        bool wide;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            wide = landscape;
        }
        const int w = wide ? 1920 : 1080, h = wide ? 1080 : 1920;
        // The width alone decides, because the two possible sizes, 1920 x 1080 and 1080 x 1920,
        // differ in it.
        if (pool == nullptr || pool->width() != w)
            pool = std::make_unique<PixelBufferPool> (w, h, 6);
        auto out = pool->take();
        // Fills all four channels, alpha included, with 24 without a camera frame or 96 with one.
        // The camera's number is therefore not carried over, and syntheticFrameNumber gives -1 for
        // this output.
        if (auto* b = const_cast<PixelBuffer*> (bgraOf (out)))
            std::memset (b->bytes, camera.isEmpty() ? 24 : 96, b->bytesPerRow * (size_t) b->height);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        const std::lock_guard<std::mutex> lock (mutex);
        ++frames;
        sumMs += ms;
        maxMs = std::max (maxMs, ms);
        return out;
    }
    CompositorStats takeStats() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        CompositorStats s;
        s.frames = frames;
        // The mean of the time render() took on the processor, or 0 when nothing was rendered: 2,
        // 3 and 4 ms give 3, with a maximum of 4.
        s.gpuMs = frames > 0 ? sumMs / frames : 0.0;
        s.gpuMaxMs = s.slowestFrameMs = maxMs;
        frames = 0;
        sumMs = maxMs = 0.0;
        return s;
    }

private:
    std::mutex mutex;
    bool landscape = false;
    std::unique_ptr<PixelBufferPool> pool;
    int frames = 0;
    double sumMs = 0.0, maxMs = 0.0;
};
}

std::unique_ptr<VideoBackend> makeTestVideoBackend (const TestVideoBackend::Options& options, TestBackendView* view)
{
    BackendParts parts;
    auto camera = std::make_unique<SyntheticCamera> (options.width, options.height, options.fps, options.still, options.photo);
    auto sink = std::make_unique<RecordingSink>();
    auto window = std::make_unique<RecordingWindow>();
    if (options.flatCompositor)
    {
        parts.compositor = std::make_unique<FlatCompositor>();
        parts.compositorName = "flat test compositor";
    }
    else
    {
        auto cpu = std::make_unique<CompositorCpu> (options.compositorHelpers);
        // The name has to be read before the move, which leaves `cpu` null.
        parts.compositorName = cpu->name();
        parts.compositor = std::move (cpu);
    }
    // The raw pointers are taken before ownership moves into `parts`; moving a unique_ptr leaves
    // the object where it is, so they remain correct. With real outputs the recording sink and
    // window are dropped at the end of this function, hence the nulls.
    if (view != nullptr)
        *view = { camera.get(), options.realOutputs ? nullptr : sink.get(), options.realOutputs ? nullptr : window.get(),
                  parts.compositor.get() };
    parts.camera = std::move (camera);
    if (options.realOutputs)
    {
        parts.sink = std::make_unique<VirtualCameraSinkMac>();
        parts.window = std::make_unique<CaptureWindowMac>();
    }
    else
    {
        parts.sink = std::move (sink);
        parts.window = std::move (window);
    }
    if (options.realOutputs || options.realBackgrounds)
        parts.makePlayer = [] { return std::make_unique<BackgroundPlayerMac>(); };
    return makeBackendLinux (std::move (parts));
}
}
