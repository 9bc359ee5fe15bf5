/*
 * Streams a V4L2 camera's memory-mapped buffers on a capture thread and hands converted BGRA
 * pictures to a callback. A start first closes what was open, then picks node and format, reads
 * back what the driver settled on, queues the buffers and launches the thread, which dequeues,
 * converts, requeues and delivers. One teardown path serves both a stop and a start that failed
 * halfway, so it checks what exists before undoing it. Texts, statistics and the callback each
 * have their own mutex, while mappings and converter have none and change only while the capture
 * thread is not running.
 */
#include "camera/linux/CaptureMac.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/V4l2Convert.h"
#include <linux/videodev2.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <pthread.h>

namespace zvcam
{
namespace
{
// Compared with the whole card name, so a camera whose name merely contains this text still counts
// as a webcam.
constexpr const char* ownVirtualCamera = "Zorva Camera";
// A request only: the driver may grant another number, and startStreaming maps as many as it was
// granted.
constexpr int bufferCount = 4;

// Keeps the by-path link beside the id, so open still finds a camera that was stored under its
// link, its path or its bare node.
struct Node
{
    CameraDeviceInfo info;
    std::string node, byPath;
};

// The card name is a fixed array; strnlen keeps the read inside it even when no terminating zero
// is there.
juce::String cardOf (const v4l2_capability& cap)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (cap.card), (int) strnlen (reinterpret_cast<const char*> (cap.card), sizeof (cap.card)));
}

// The video node an id names: the node itself, or the target of its by-id or by-path link.
std::string nodeOf (const v4l2::Seam& t, const std::string& id)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (id.rfind ("/dev/video", 0) == 0)
        return id;
    for (const char* folder : { "/dev/v4l/by-id", "/dev/v4l/by-path" })
        if (id.rfind (std::string (folder) + "/", 0) == 0)
            for (const auto& e : t.list (folder))
                if (std::string (folder) + "/" + e.name == id)
                    return e.target;
    // An empty id, or a link that is no longer listed, ends here; open then has no node to probe.
    return {};
}

bool isPlainCapture (const v4l2_capability& cap)
{
    // capabilities covers the whole device, device_caps just this node. A webcam's metadata node
    // would pass as a camera if the first were used where the second is available.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

// Keeps the order of videoNodes, which open relies on when an empty id asks for the first camera.
// With own set the name test is reversed and only the program's virtual camera is listed.
std::vector<Node> captureNodes (const v4l2::Seam& t, bool own = false)
{
    std::vector<Node> nodes;
    for (const auto& path : v4l2::videoNodes (t))
    {
        const int fd = t.open (path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        const bool ok = v4l2::xioctl (t, fd, VIDIOC_QUERYCAP, &cap) == 0;
        t.close (fd);
        if (! ok || ! isPlainCapture (cap))
            continue;
        const auto card = cardOf (cap);
        if ((card == ownVirtualCamera) != own)
            continue;
        Node n;
        n.node = path;
        n.byPath = v4l2::linkTo (t, "/dev/v4l/by-path", path);
        // Links are preferred because node numbers can change: a camera at /dev/video0 may come
        // back as /dev/video2 after replugging, while its link keeps its name.
        auto id = v4l2::linkTo (t, "/dev/v4l/by-id", path);
        if (id.empty()) id = n.byPath;
        if (id.empty()) id = path;
        n.info = { juce::String (id), card };
        nodes.push_back (std::move (n));
    }
    return nodes;
}

// V4L2 gives seconds per frame, so the fraction is turned over: 1/30 becomes 30, 1001/30000
// becomes about 29.97. A zero numerator means no known rate and yields 0 instead of a division by
// zero.
double fpsOf (uint32_t numerator, uint32_t denominator)
{
    return numerator > 0 ? (double) denominator / (double) numerator : 0.0;
}

// Reads the same clock as V4L2's monotonic time stamps, so deliver can subtract one from the
// other.
double monotonicSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// One (pixel format, size) of the driver with the frame-rate ranges it runs at.
struct Choice
{
    uint32_t fourcc = 0;
    int width = 0, height = 0;
    v4l2_fract interval {};   // the kept range's shortest interval: its top rate
};

// Limits in frames per second, equal for a discrete rate. The interval stays a fraction so that it
// goes back to the driver without rounding.
struct Range
{
    double low, high;
    v4l2_fract shortest;
};

std::vector<Range> rangesOf (const v4l2::Seam& t, int fd, uint32_t fourcc, int w, int h)
{
    std::vector<Range> ranges;
    // The driver ends the list by failing the call; the bound of 256 ends it for a driver that
    // never does.
    for (uint32_t i = 0; i < 256; ++i)
    {
        v4l2_frmivalenum iv {};
        iv.index = i;
        iv.pixel_format = fourcc;
        iv.width = (uint32_t) w;
        iv.height = (uint32_t) h;
        if (v4l2::xioctl (t, fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0)
            break;
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE)
        {
            const double f = fpsOf (iv.discrete.numerator, iv.discrete.denominator);
            ranges.push_back ({ f, f, iv.discrete });
        }
        else
        {
            // The longest interval is the slowest rate, so max gives the low end: intervals from
            // 1/60 to 1/5 become the range 5 to 60.
            ranges.push_back ({ fpsOf (iv.stepwise.max.numerator, iv.stepwise.max.denominator),
                                fpsOf (iv.stepwise.min.numerator, iv.stepwise.min.denominator), iv.stepwise.min });
            break;   // one stepwise entry describes them all
        }
    }
    return ranges;
}

// The widest format up to maxWidth with a range that runs at fps; of equal widths the
// first in driver order. Heights are not compared.
bool chooseFormat (const v4l2::Seam& t, int fd, int maxWidth, double fps, Choice& chosen)
{
    int best = 0;
    bool found = false;
    for (uint32_t f = 0; f < 256; ++f)
    {
        v4l2_fmtdesc desc {};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (v4l2::xioctl (t, fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        // A format without a converter could never become BGRA, however wide it is.
        if (! v4l2::hasConverter (desc.pixelformat))
            continue;
        for (uint32_t s = 0; s < 256; ++s)
        {
            v4l2_frmsizeenum size {};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (v4l2::xioctl (t, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            const bool discrete = size.type == V4L2_FRMSIZE_TYPE_DISCRETE;
            // A stepwise entry is judged by its largest size alone, and the loop ends after it.
            const int w = (int) (discrete ? size.discrete.width : size.stepwise.max_width);
            const int h = (int) (discrete ? size.discrete.height : size.stepwise.max_height);
            // Strictly wider, so a second format at 1280 does not replace the first, and the rates
            // of sizes that cannot win are not queried. Half a frame of tolerance lets 29.97 serve
            // a wish for 30: 29.97 is below 30.5 and above 29.5.
            if (w <= maxWidth && w > best)
                for (const auto& r : rangesOf (t, fd, desc.pixelformat, w, h))
                    if (r.low <= fps + 0.5 && r.high >= fps - 0.5)
                    {
                        chosen = { desc.pixelformat, w, h, r.shortest };
                        best = w;
                        found = true;
                        break;
                    }
            if (! discrete)
                break;
        }
    }
    return found;
}

// Takes errno as a value, which callers must read right after the failed call, before another call
// overwrites it.
juce::String openProblem (int error)
{
    if (error == EACCES || error == EPERM)
        return "no camera permission";
    if (error == EBUSY)
        return "the camera is in use or not usable";
    return "cannot open the camera: " + juce::String (std::strerror (error));
}
}

//==============================================================================
struct CaptureMac::Impl
{
    // open picks the table anew at each start and keeps it in table, so close and the capture
    // thread use the same functions that opened the descriptor.
    std::shared_ptr<const v4l2::Seam> fixedTable, table;
    bool ownCamera = false;

    std::mutex callbackMutex;
    // Shared so that deliver can hold the function during a call while setFrameCallback puts
    // another in its place.
    std::shared_ptr<FrameCallback> callback;

    // -1 marks either one as not open; close tests them separately because a start can fail
    // between the two.
    int fd = -1, stopEvent = -1;
    struct Mapped { void* address = nullptr; size_t length = 0; };
    std::vector<Mapped> mapped;
    std::thread thread;
    // Also cleared by the capture thread when the camera goes away, at which point fd is still
    // open until close runs.
    std::atomic<bool> streaming { false };

    mutable std::mutex textMutex;
    juce::String description, card, problem;
    std::atomic<double> fps { 0.0 };

    std::mutex statsMutex;
    int32_t frames = 0, dropped = 0;
    double latencyMax = 0.0, latencySum = 0.0;

    std::unique_ptr<v4l2::Converter> converter;
    // Survives close, so a restart at the same picture size uses it again.
    std::unique_ptr<PixelBufferPool> pool;
    // False until the first buffer of a stream, so that its number is not compared with one left
    // from the stream before.
    bool haveSequence = false;
    uint32_t lastSequence = 0;
    int failedInARow = 0;

    void setProblem (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (textMutex);
        problem = text;
    }

    void addDropped (int n)
    {
        const std::lock_guard<std::mutex> lock (statsMutex);
        dropped += n;
    }

    // The thread is joined before anything is released, since it reads the mappings and the
    // converter. The frame callback runs on that thread and must therefore not call start or stop:
    // the thread would be joining itself.
    void close()
    {
        if (stopEvent >= 0)
        {
            // Makes the event readable, so poll returns at once instead of after up to a second.
            // Nothing reads the counter back, so the signal stays up until the thread has seen it.
            const uint64_t one = 1;
            [[maybe_unused]] const auto w = ::write (stopEvent, &one, sizeof one);
        }
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
        {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // Streaming stops first, so the driver no longer fills buffers that are about to be
            // unmapped.
            v4l2::xioctl (*table, fd, VIDIOC_STREAMOFF, &type);
            for (auto& m : mapped)
                table->munmap (m.address, m.length);
            mapped.clear();
            // A request for zero buffers frees the driver's set. It follows the unmapping because
            // some kernels refuse to free buffers that are still mapped.
            v4l2_requestbuffers none {};
            none.count = 0;
            none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            none.memory = V4L2_MEMORY_MMAP;
            v4l2::xioctl (*table, fd, VIDIOC_REQBUFS, &none);
            table->close (fd);
            fd = -1;
        }
        if (stopEvent >= 0)
        {
            ::close (stopEvent);
            stopEvent = -1;
        }
        streaming = false;
        converter.reset();
        fps = 0.0;
    }

    juce::String open (const juce::String& uniqueId, int maxWidth, double wantedFps);
    juce::String startStreaming();
    void run();
    bool takeBuffer (v4l2_buffer& b, int& error);
    void deliver (const v4l2_buffer& b);
};

// On failure it returns at once and leaves the descriptor and whatever was mapped as they are;
// start then calls close to undo them.
juce::String CaptureMac::Impl::open (const juce::String& uniqueId, int maxWidth, double wantedFps)
{
    table = fixedTable != nullptr ? fixedTable : v4l2::seam();
    const auto& t = *table;
    auto nodes = captureNodes (t, ownCamera);
    if (ownCamera && nodes.size() > 1)
        nodes.erase (nodes.begin(), nodes.end() - 1);
    const Node* node = nullptr;
    for (const auto& n : nodes)
        if (uniqueId.isEmpty() || n.info.uniqueId == uniqueId || juce::String (n.node) == uniqueId || juce::String (n.byPath) == uniqueId)
        {
            node = &n;
            break;
        }
    if (node == nullptr)
    {
        // A node that refused to open leaves no trace in the list; say why it is missing:
        // the asked-for camera's own refusal, or with none asked for, all nodes refusing.
        if (const auto asked = nodeOf (t, uniqueId.toStdString()); ! asked.empty())
        {
            const int probe = t.open (asked.c_str(), O_RDWR | O_NONBLOCK);
            // A node that is gone reads as a missing camera, not as a refusal. If the probe
            // succeeds, the node exists but was not listed, and the checks below choose the
            // message.
            if (probe < 0)
                return errno == ENOENT ? juce::String ("camera not found") : openProblem (errno);
            t.close (probe);
        }
        if (! nodes.empty() || CaptureMac::permission (t) == 0)
            return uniqueId.isEmpty() ? "no camera" : "camera not found";
        return "no camera permission";
    }

    // Non-blocking mode is what lets run empty the queue: with no buffer ready, dequeuing fails
    // with EAGAIN instead of waiting.
    fd = t.open (node->node.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return openProblem (errno);
    {
        const std::lock_guard<std::mutex> lock (textMutex);
        card = node->info.localizedName;
        problem = {};
    }

    Choice chosen;
    // With no match the camera keeps its present format, which may be wider than maxWidth or run
    // at another rate; startStreaming still checks that it can be read.
    if (chooseFormat (t, fd, maxWidth, wantedFps, chosen))
    {
        v4l2_format f {};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = chosen.fourcc;
        f.fmt.pix.width = (uint32_t) chosen.width;
        f.fmt.pix.height = (uint32_t) chosen.height;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        if (v4l2::xioctl (t, fd, VIDIOC_S_FMT, &f) != 0)
            return errno == EBUSY ? juce::String ("the camera is in use or not usable") : openProblem (errno);
        v4l2_streamparm parm {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Asks for the top of the matching range, not for wantedFps: 30 wanted from a range of 5
        // to 60 requests 1/60.
        parm.parm.capture.timeperframe = chosen.interval;
        v4l2::xioctl (t, fd, VIDIOC_S_PARM, &parm);   // a driver that cannot keeps its own rate
    }
    return startStreaming();
}

// Works from the format the driver reports, because VIDIOC_S_FMT may succeed with a different size
// or pixel format than requested.
juce::String CaptureMac::Impl::startStreaming()
{
    const auto& t = *table;
    v4l2_format f {};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (v4l2::xioctl (t, fd, VIDIOC_G_FMT, &f) != 0)
        return openProblem (errno);
    v4l2::PictureFormat picture;
    picture.fourcc = f.fmt.pix.pixelformat;
    picture.width = (int) f.fmt.pix.width;
    picture.height = (int) f.fmt.pix.height;
    picture.bytesPerLine = f.fmt.pix.bytesperline;
    picture.sizeImage = f.fmt.pix.sizeimage;
    picture.colorspace = f.fmt.pix.colorspace;
    picture.ycbcrEncoding = f.fmt.pix.ycbcr_enc;
    picture.quantization = f.fmt.pix.quantization;
    if (! v4l2::hasConverter (picture.fourcc) || picture.width <= 0 || picture.height <= 0)
        return "the camera sends pictures in a format this program cannot read (" + juce::String (v4l2::fourccText (picture.fourcc)) + ")";

    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A driver that does not tell its rate gives 0, and the description then says 0 fps.
    const double rate = v4l2::xioctl (t, fd, VIDIOC_G_PARM, &parm) == 0
                          ? fpsOf (parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator) : 0.0;

    v4l2_requestbuffers req {};
    req.count = bufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (v4l2::xioctl (t, fd, VIDIOC_REQBUFS, &req) != 0)
        return errno == EBUSY ? juce::String ("the camera is in use or not usable") : openProblem (errno);
    // With a single buffer the driver would have nowhere to write while a picture is being
    // converted.
    if (req.count < 2)
        return "the camera is in use or not usable";
    for (uint32_t i = 0; i < req.count; ++i)
    {
        v4l2_buffer b {};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (v4l2::xioctl (t, fd, VIDIOC_QUERYBUF, &b) != 0)
            return openProblem (errno);
        // The offset is the driver's token for this buffer, not a position in a file.
        void* address = t.mmap (nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t) b.m.offset);
        if (address == MAP_FAILED)
            return openProblem (errno);
        // Stored before queuing, so close unmaps it even if queuing fails. Index order matters as
        // well: deliver finds the memory of buffer i at mapped[i].
        mapped.push_back ({ address, b.length });
        if (v4l2::xioctl (t, fd, VIDIOC_QBUF, &b) != 0)
            return openProblem (errno);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (v4l2::xioctl (t, fd, VIDIOC_STREAMON, &type) != 0)
        // ENOSPC: the USB bus has no bandwidth left for this format.
        return errno == EBUSY || errno == ENOSPC ? juce::String ("the camera is in use or not usable") : openProblem (errno);

    converter = std::make_unique<v4l2::Converter> (picture, table, fd);
    if (pool == nullptr || pool->width() != picture.width || pool->height() != picture.height)
        pool = std::make_unique<PixelBufferPool> (picture.width, picture.height, 4);
    // New for each start, so the signal that ended the last thread cannot end this one.
    stopEvent = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent < 0)
        return openProblem (errno);
    // Belongs to the capture thread once that runs; setting it before the launch needs no lock.
    haveSequence = false;
    failedInARow = 0;
    fps = rate;
    {
        const std::lock_guard<std::mutex> lock (textMutex);
        description = card + " " + juce::String (picture.width) + "x" + juce::String (picture.height) + " "
                      + juce::String ((int) std::lround (rate)) + " fps";
    }
    // Set before the launch: a thread that lost the camera at once would otherwise have its false
    // overwritten.
    streaming = true;
    thread = std::thread ([this] { pthread_setname_np (pthread_self(), "Camera capture"); run(); });
    return {};
}

bool CaptureMac::Impl::takeBuffer (v4l2_buffer& b, int& error)
{
    b = {};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (v4l2::xioctl (*table, fd, VIDIOC_DQBUF, &b) == 0)
        return true;
    // Copied at once, before another call can change errno.
    error = errno;
    return false;
}

// Waits for the camera or the stop event, empties the queue of ready buffers and delivers the
// newest. It returns when stopped or when the camera is lost.
void CaptureMac::Impl::run()
{
    prctl (PR_SET_NAME, "zorva.camera.capture", 0, 0, 0);   // the system keeps the first 15 bytes
    const auto& t = *table;
    // Records the loss and nothing more; the descriptor and the mappings stay until close, which
    // has to join this thread first.
    auto gone = [this] (int error)
    {
        const auto reason = juce::String (std::strerror (error));
        logLine ("[Zorva Camera] " + card + " went away: " + reason);
        setProblem ("the camera was disconnected");
        streaming = false;
    };

    for (;;)
    {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { stopEvent, POLLIN, 0 } };
        const int r = t.poll (fds, 2, 1000);
        if (r < 0)
        {
            if (errno == EINTR)
                continue;
            gone (errno);
            return;
        }
        // Tested before the camera, so a steady flow of pictures cannot delay a stop.
        if ((fds[1].revents & POLLIN) != 0)
            return;
        // A silent second does not count as a lost camera.
        if (r == 0)
            continue;

        // Only the newest ready buffer is delivered; the older ones go back to the driver.
        v4l2_buffer newest {};
        bool have = false;
        for (;;)
        {
            v4l2_buffer b;
            int error = 0;
            if (! takeBuffer (b, error))
            {
                if (error == EAGAIN)
                    break;
                // The buffer already taken holds a good picture, so it goes out before the loss is
                // reported.
                if (have)
                    deliver (newest);
                gone (error);
                return;
            }
            // A jump in the driver's numbers shows pictures lost before they got here: after 7, a
            // 10 means 10 - 7 - 1 = 2.
            if (haveSequence && b.sequence > lastSequence + 1)
                addDropped ((int) (b.sequence - lastSequence - 1));
            haveSequence = true;
            lastSequence = b.sequence;
            // With 5, 6 and 7 ready, 5 and 6 are requeued and counted as dropped and 7 is
            // delivered. Without the requeue the driver would run out of buffers.
            if (have)
            {
                addDropped (1);
                v4l2::xioctl (t, fd, VIDIOC_QBUF, &newest);
            }
            newest = b;
            have = true;
        }
        if (have)
            deliver (newest);
        else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            // poll reports flags and no errno here, so ENODEV supplies the text for the log.
            // Errors count only when no buffer came out, so pending pictures are not lost.
            gone (ENODEV);
            return;
        }
    }
}

// Converts into a frame of the pool, gives the buffer back and only then calls out, so a slow
// callback does not keep a buffer from the driver.
void CaptureMac::Impl::deliver (const v4l2_buffer& b)
{
    const auto& t = *table;
    const double stamp = (double) b.timestamp.tv_sec + (double) b.timestamp.tv_usec * 1e-6;
    const bool monotonic = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // A stamp from another clock cannot be compared with this one; 0 marks the latency as unknown.
    const double latencyMs = monotonic ? (monotonicSeconds() - stamp) * 1000.0 : 0.0;

    FrameRef frame;
    bool converted = false;
    std::string error;
    if ((b.flags & V4L2_BUF_FLAG_ERROR) == 0 && b.index < mapped.size())
    {
        frame = pool->take();
        auto* out = const_cast<PixelBuffer*> (bgraOf (frame));
        // Compressed pictures fill only part of a buffer; the cap keeps a wrong byte count from
        // reading past the mapping.
        const size_t used = std::min<size_t> (b.bytesused, mapped[b.index].length);
        converted = out != nullptr && converter->convert (static_cast<const uint8_t*> (mapped[b.index].address), used, *out, error);
    }
    // Has to follow the conversion, since the driver may overwrite the memory once it is queued.
    // The copy is needed because the call writes to the structure.
    v4l2_buffer back = b;
    v4l2::xioctl (t, fd, VIDIOC_QBUF, &back);

    if (! converted)
    {
        addDropped (1);
        // One line when pictures start failing, and a problem to show while they keep failing.
        if (failedInARow++ == 0)
            logLine ("[Zorva Camera] a camera picture could not be read: " + juce::String (error.empty() ? "the driver marked it bad" : error));
        if (failedInARow >= 30)
            setProblem ("the camera sends pictures that cannot be read");
        return;
    }
    // The 30th failure in a row sets the problem, so a count of 30 or more here means it is
    // showing and this good picture ends it.
    if (failedInARow >= 30)
        setProblem ({});
    failedInARow = 0;
    {
        const std::lock_guard<std::mutex> lock (statsMutex);
        ++frames;
        // Leaves out unknown latencies, stamps ahead of the clock and values of a second or more,
        // which would spoil the maximum.
        if (latencyMs > 0.0 && latencyMs < 1000.0)
        {
            latencySum += latencyMs;
            latencyMax = std::max (latencyMax, latencyMs);
        }
    }
    // Only the pointer is copied under the lock, so the callback may itself call setFrameCallback
    // without a deadlock. A replaced callback can therefore still be finishing a call after
    // setFrameCallback has returned.
    std::shared_ptr<FrameCallback> call;
    {
        const std::lock_guard<std::mutex> lock (callbackMutex);
        call = callback;
    }
    if (call != nullptr && *call)
        (*call) (frame, stamp);
}

//==============================================================================
CaptureMac::CaptureMac() : impl (std::make_unique<Impl>()) {}
void CaptureMac::readOwnCamera() { impl->ownCamera = true; }

CaptureMac::CaptureMac (std::shared_ptr<const v4l2::Seam> table) : impl (std::make_unique<Impl>())
{
    impl->fixedTable = std::move (table);
}

CaptureMac::~CaptureMac() { stop(); }

std::vector<CameraDeviceInfo> CaptureMac::devices() { return devices (*v4l2::seam()); }
int CaptureMac::permission() { return permission (*v4l2::seam()); }

std::vector<CameraDeviceInfo> CaptureMac::devices (const v4l2::Seam& table)
{
    std::vector<CameraDeviceInfo> list;
    for (auto& n : captureNodes (table))
        list.push_back (std::move (n.info));
    return list;
}

// One node that opens settles it. Only EACCES and EPERM count as refusals, so a lone node that
// fails with EBUSY still gives 0.
int CaptureMac::permission (const v4l2::Seam& table)
{
    bool refused = false;
    for (const auto& path : v4l2::videoNodes (table))
    {
        const int fd = table.open (path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
        {
            table.close (fd);
            return 0;
        }
        refused = refused || errno == EACCES || errno == EPERM;
    }
    return refused ? 1 : 0;
}

void CaptureMac::requestPermission (std::function<void (bool)> answer)
{
    if (! answer)
        return;
    // The nodes are tried right here on the calling thread; only the answer is posted.
    const bool granted = permission() == 0;
    juce::MessageManager::callAsync ([answer = std::move (answer), granted] { answer (granted); });
}

void CaptureMac::setFrameCallback (FrameCallback callback)
{
    // An empty function becomes a null pointer, which deliver takes as nobody to call.
    auto shared = callback ? std::make_shared<FrameCallback> (std::move (callback)) : nullptr;
    const std::lock_guard<std::mutex> lock (impl->callbackMutex);
    impl->callback = std::move (shared);
}

juce::String CaptureMac::start (const juce::String& uniqueId, int maxWidth, double fps)
{
    stop();
    auto problem = impl->open (uniqueId, maxWidth, fps);
    if (problem.isNotEmpty())
        impl->close();
    return problem;
}

void CaptureMac::stop() { impl->close(); }

// Reads fd and table without a lock, so it must not overlap a start or stop on another thread. It
// may run while pictures are streaming.
juce::String CaptureMac::setLocked (bool locked)
{
    if (impl->fd < 0)
        return "camera not open";
    const auto& t = *impl->table;
    const int fd = impl->fd;

    // Leaves the control's description in q, whose type and limits inMenu needs afterwards.
    auto usable = [&] (uint32_t id, v4l2_queryctrl& q)
    {
        q = {};
        q.id = id;
        return v4l2::xioctl (t, fd, VIDIOC_QUERYCTRL, &q) == 0
               && (q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE)) == 0;
    };
    auto get = [&] (uint32_t id, int32_t& value)
    {
        v4l2_control c { id, 0 };
        if (v4l2::xioctl (t, fd, VIDIOC_G_CTRL, &c) != 0)
            return false;
        value = c.value;
        return true;
    };
    auto set = [&] (uint32_t id, int32_t value)
    {
        v4l2_control c { id, value };
        return v4l2::xioctl (t, fd, VIDIOC_S_CTRL, &c) == 0;
    };
    // A menu can have gaps between its limits: with items 1 and 3 only, 2 lies in range yet does
    // not exist, so the driver is asked about the item itself.
    auto inMenu = [&] (uint32_t id, const v4l2_queryctrl& q, int32_t item)
    {
        if (q.type != V4L2_CTRL_TYPE_MENU && q.type != V4L2_CTRL_TYPE_INTEGER_MENU)
            return item >= q.minimum && item <= q.maximum;
        if (item < q.minimum || item > q.maximum)
            return false;
        v4l2_querymenu m {};
        m.id = id;
        m.index = (uint32_t) item;
        return v4l2::xioctl (t, fd, VIDIOC_QUERYMENU, &m) == 0;
    };
    // Writes a manual value back after its automatic mode went off: it is the value the
    // camera was using, and some drivers reset it when the mode changes.
    auto keep = [&] (uint32_t id, bool have, int32_t value)
    {
        if (have)
            set (id, value);
    };

    juce::String exposure = "exposure not adjustable";
    v4l2_queryctrl q;
    if (usable (V4L2_CID_EXPOSURE_AUTO, q))
    {
        if (locked)
        {
            int32_t value = 0;
            // Read while the automatic mode is still on. If the camera cannot tell the value, the
            // lock goes ahead and nothing is written back.
            const bool have = get (V4L2_CID_EXPOSURE_ABSOLUTE, value);
            if (inMenu (V4L2_CID_EXPOSURE_AUTO, q, V4L2_EXPOSURE_MANUAL) && set (V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL))
            {
                keep (V4L2_CID_EXPOSURE_ABSOLUTE, have, value);
                exposure = "exposure locked";
            }
        }
        else
        {
            // Fully automatic is tried first; many webcams offer only manual and aperture
            // priority, and the second pass then frees the exposure.
            for (const int32_t mode : { (int32_t) V4L2_EXPOSURE_AUTO, (int32_t) V4L2_EXPOSURE_APERTURE_PRIORITY })
                if (inMenu (V4L2_CID_EXPOSURE_AUTO, q, mode) && set (V4L2_CID_EXPOSURE_AUTO, mode))
                {
                    exposure = "exposure auto";
                    break;
                }
        }
    }

    juce::String white = "white balance not adjustable";
    if (usable (V4L2_CID_AUTO_WHITE_BALANCE, q))
    {
        int32_t value = 0;
        // Stays false when unlocking, so keep does not write a fixed temperature over the
        // automatic mode.
        const bool have = locked && get (V4L2_CID_WHITE_BALANCE_TEMPERATURE, value);
        if (set (V4L2_CID_AUTO_WHITE_BALANCE, locked ? 0 : 1))
        {
            keep (V4L2_CID_WHITE_BALANCE_TEMPERATURE, have, value);
            white = locked ? "white balance locked" : "white balance auto";
        }
    }
    return exposure + ", " + white;
}

juce::String CaptureMac::description() const
{
    const std::lock_guard<std::mutex> lock (impl->textMutex);
    return impl->description;
}

juce::String CaptureMac::problem() const
{
    const std::lock_guard<std::mutex> lock (impl->textMutex);
    return impl->problem;
}

double CaptureMac::fps() const { return impl->fps.load(); }
bool CaptureMac::isRunning() const { return impl->streaming.load(); }

// Reading and clearing under one lock puts each counted frame in exactly one report. Without
// frames the mean is 0, which avoids dividing by zero.
CaptureStats CaptureMac::takeStats()
{
    const std::lock_guard<std::mutex> lock (impl->statsMutex);
    CaptureStats s;
    s.frames = impl->frames;
    s.dropped = impl->dropped;
    s.maxLatencyMs = impl->latencyMax;
    s.meanLatencyMs = impl->frames > 0 ? impl->latencySum / impl->frames : 0.0;
    impl->frames = impl->dropped = 0;
    impl->latencyMax = impl->latencySum = 0.0;
    return s;
}
}
