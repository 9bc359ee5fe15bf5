/*
 * Imitates the V4L2 device interface in memory behind a table of system-call replacements. open
 * hands out a real eventfd, so a fake descriptor has a number of its own and can sit in a real
 * poll beside others. Frames start from the pacer thread, from produce or from a loopback write;
 * makeFrame puts them into the oldest queued buffer, and the program collects them with DQBUF. One
 * mutex guards the state shared by these threads. The table refers to the device weakly and falls
 * back to plain behaviour once it is gone.
 */
#include "support/camera/FakeV4l2Device.h"
#include <turbojpeg.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace zorvatest::camera
{
namespace
{
double clockSeconds (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// An interval without a positive denominator counts as 0 s, which the pacer then raises to its
// floor of 1 ms.
double secondsOf (const FakeInterval& i) { return i.denominator > 0 ? (double) i.numerator / (double) i.denominator : 0.0; }

// The bars in BT.601 limited-range YCbCr, as a UVC camera sends them; the first bar's
// luma carries the frame index.
struct Ycc { int y, cb, cr; };
constexpr Ycc bars[8] = { { 0, 128, 128 }, { 81, 90, 240 }, { 145, 54, 34 }, { 41, 240, 110 },
                          { 170, 166, 16 }, { 106, 202, 222 }, { 210, 16, 146 }, { 180, 128, 128 } };
// Luma rises by 16 per index from 16 to 224, which stays inside the limited range that ends at
// 235. A fifteenth step would leave it.
constexpr int indexCycle = 14;

// Picks one of eight equal bars by column. At width 640, x = 80 is the first column of bar 1. In
// bar 0 the table's luma is replaced: index 17 gives 17 % 14 = 3, so luma 64.
Ycc barOf (int x, int width, uint32_t index)
{
    const int bar = std::clamp (x * 8 / std::max (1, width), 0, 7);
    Ycc c = bars[bar];
    if (bar == 0)
        c.y = 16 + (int) (index % indexCycle) * 16;
    return c;
}

uint8_t clampByte (double v) { return (uint8_t) std::clamp ((int) std::lround (v), 0, 255); }

// Undoes the limited range, so luma 16 becomes 0 and 235 becomes 255, and packs the result as
// 0xAARRGGBB. On a little-endian machine that is B, G, R, A in memory. Luma 64 with neutral chroma
// gives grey 56.
uint32_t bgraOf (const Ycc& c)
{
    const double y = 1.164383 * (c.y - 16), cb = c.cb - 128.0, cr = c.cr - 128.0;
    const uint8_t r = clampByte (y + 1.596027 * cr);
    const uint8_t g = clampByte (y - 0.391762 * cb - 0.812968 * cr);
    const uint8_t b = clampByte (y + 2.017232 * cb);
    return 0xff000000u | ((uint32_t) r << 16) | ((uint32_t) g << 8) | b;
}

// A JPEG of the picture without its Huffman tables, as UVC cameras send MJPEG: the
// decoder must bring the standard ones.
std::vector<uint8_t> jpegOf (int width, int height, uint32_t index)
{
    std::vector<uint8_t> bgra ((size_t) width * (size_t) height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = FakeV4l2Device::patternBgra (x, width, index);
            std::memcpy (&bgra[((size_t) y * (size_t) width + (size_t) x) * 4], &p, 4);
        }
    tjhandle tj = tjInitCompress();
    // A null pointer makes TurboJPEG allocate the output itself, which is why tjFree releases it
    // below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2 (tj, bgra.data(), width, width * 4, height, TJPF_BGRA, &out, &size, TJSAMP_422, 95, 0);
    // Starts with the two bytes of the start marker, which has no length field. The segments that
    // follow are copied one at a time.
    std::vector<uint8_t> jpeg (out, out + std::min<unsigned long> (size, 2));
    jpeg.reserve (size);
    size_t i = 2;
    // Stops at the start-of-scan marker (0xda). The compressed data behind it is not divided into
    // segments with lengths, so it can't be walked this way.
    while (i + 4 <= size && out[i] == 0xff && out[i + 1] != 0xda)
    {
        // The big-endian length counts its own two bytes but not the marker, hence the 2: length
        // bytes 01 a2 mean 418, so the segment takes 420 bytes.
        const size_t length = ((size_t) out[i + 2] << 8 | out[i + 3]) + 2;
        // 0xc4 marks a segment of Huffman tables, the one kind left out of the copy.
        if (out[i + 1] != 0xc4)
            jpeg.insert (jpeg.end(), out + i, out + std::min<size_t> (size, i + length));
        i += length;
    }
    jpeg.insert (jpeg.end(), out + std::min<size_t> (i, size), out + size);
    tjFree (out);
    tjDestroy (tj);
    return jpeg;
}

// Bytes per row of the first plane. Compressed formats have no fixed row and give 0; for planar
// formats the default branch gives the luma row, one byte per pixel.
uint32_t lineBytes (uint32_t fourcc, int width)
{
    switch (fourcc)
    {
        case V4L2_PIX_FMT_YUYV: case V4L2_PIX_FMT_UYVY: case V4L2_PIX_FMT_YVYU: return (uint32_t) width * 2;
        case V4L2_PIX_FMT_RGB24: case V4L2_PIX_FMT_BGR24: return (uint32_t) width * 3;
        case V4L2_PIX_FMT_MJPEG: case V4L2_PIX_FMT_JPEG: return 0;
        default: return (uint32_t) width;
    }
}

// The size of a whole buffer. At 640x480, NV12 takes 460800 bytes. For JPEG it is an upper bound,
// 618496 at that size, and the frame's real length goes into the buffer's used field.
uint32_t imageBytes (uint32_t fourcc, int width, int height)
{
    switch (fourcc)
    {
        case V4L2_PIX_FMT_NV12: case V4L2_PIX_FMT_YUV420: case V4L2_PIX_FMT_YVU420:
            return (uint32_t) (width * height * 3 / 2);
        case V4L2_PIX_FMT_MJPEG: case V4L2_PIX_FMT_JPEG:
            return (uint32_t) (width * height * 2 + 4096);
        default:
            return lineBytes (fourcc, width) * (uint32_t) height;
    }
}

// A buffer is in one of three states: queued (waiting for a frame), done (filled and waiting for
// DQBUF), or neither, when the program holds it.
struct Buffer
{
    // Shared with the table of mappings, so that memory the program has mapped outlives the
    // release of the buffers.
    std::shared_ptr<std::vector<uint8_t>> memory;
    bool queued = false, done = false;
    uint32_t used = 0, sequence = 0;
    double stamp = 0.0;
};

struct NodeState
{
    FakeNode spec;
    uint32_t fourcc = 0;
    int width = 0, height = 0;
    FakeInterval interval;
    bool unplugged = false;
    std::vector<Buffer> buffers;
    // Indices into buffers, oldest first. They must agree with the queued and done flags of the
    // buffers themselves.
    std::deque<uint32_t> queued, done;
    bool streaming = false;
    int owner = -1;   // the descriptor that owns the buffers
    // Two counters: skipSequence makes the sequence number jump, while the index drawn into the
    // picture goes on without a gap.
    uint32_t nextSequence = 0, frameIndex = 0;
    int skip = 0, corrupt = 0;
    double stampAgeMs = 0.0;
    double nextDue = 0.0;
    std::map<uint32_t, double> stamps;
    std::deque<std::vector<uint8_t>> fed;
    bool written = false;              // a loopback node whose writer set its format
    std::vector<uint8_t> lastWritten;  // a loopback's last frame
    // Pictures already made, by format, size and index within the cycle.
    std::map<std::tuple<uint32_t, int, int, uint32_t>, std::vector<uint8_t>> patterns;

    const FakeFormat* format (uint32_t f) const
    {
        for (const auto& x : spec.formats)
            if (x.fourcc == f)
                return &x;
        return nullptr;
    }
    const FakeSize* size (uint32_t f, int w, int h) const
    {
        if (const auto* fm = format (f))
            for (const auto& s : fm->sizes)
                if (s.width == w && s.height == h)
                    return &s;
        return nullptr;
    }
    FakeControl* control (uint32_t id)
    {
        for (auto& c : spec.controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }
    // A manual value is inactive while its automatic mode is on.
    bool inactive (const FakeControl& c)
    {
        // A control set inactive stays so whatever its automatic mode says. If the node has no
        // matching automatic control, the manual value counts as active.
        if (c.inactive)
            return true;
        if (c.id == V4L2_CID_EXPOSURE_ABSOLUTE)
            if (const auto* a = control (V4L2_CID_EXPOSURE_AUTO))
                return a->value != V4L2_EXPOSURE_MANUAL;
        if (c.id == V4L2_CID_WHITE_BALANCE_TEMPERATURE)
            if (const auto* a = control (V4L2_CID_AUTO_WHITE_BALANCE))
                return a->value != 0;
        return false;
    }
    // Settles for what the node has, as a driver does, rather than failing: an unknown format
    // becomes the first one, an unknown size the first of that format. Asking a node that has just
    // YUYV 640x480 for NV12 1000x1000 gives YUYV 640x480. The interval goes back to the first or
    // shortest. A node without formats keeps its state.
    void setFormat (uint32_t f, int w, int h)
    {
        const FakeFormat* fm = format (f);
        if (fm == nullptr)
            fm = spec.formats.empty() ? nullptr : &spec.formats.front();
        if (fm == nullptr || fm->sizes.empty())
            return;
        const FakeSize* s = &fm->sizes.front();
        for (const auto& x : fm->sizes)
            if (x.width == w && x.height == h)
                s = &x;
        fourcc = fm->fourcc;
        width = s->width;
        height = s->height;
        interval = s->stepwise ? s->shortest : (s->intervals.empty() ? FakeInterval {} : s->intervals.front());
    }
    // The node's format as G_FMT reports it.
    void describe (v4l2_pix_format& pix) const
    {
        // Clears the whole structure first, so fields not set here read as 0 and not as what the
        // caller passed in.
        pix = {};
        pix.pixelformat = fourcc;
        pix.width = (uint32_t) width;
        pix.height = (uint32_t) height;
        pix.field = V4L2_FIELD_NONE;
        pix.bytesperline = lineBytes (fourcc, width);
        pix.sizeimage = imageBytes (fourcc, width, height);
    }
    // Leaves the streaming flag alone, so callers must have stopped the stream. Memory still
    // mapped by the program lives on through its mapping.
    void freeBuffers()
    {
        buffers.clear();
        queued.clear();
        done.clear();
        owner = -1;
    }
};
}

//==============================================================================
struct FakeV4l2Device::Impl : std::enable_shared_from_this<FakeV4l2Device::Impl>
{
    // Guards the nodes, descriptors, mappings and quitting. It is not recursive: open, close,
    // ioctl and poll take it themselves, while find, node, signal, makeFrame and the loopback
    // functions expect the caller to hold it.
    mutable std::mutex mutex;
    std::condition_variable wake;
    // Held by pointer so that a node keeps its address when the vector grows; descriptors refers
    // to nodes by that address.
    std::vector<std::unique_ptr<NodeState>> nodes;
    std::map<int, NodeState*> descriptors;   // each one a real eventfd that signals frames
    std::map<void*, std::shared_ptr<std::vector<uint8_t>>> mappings;
    bool quitting = false;
    std::thread pacer;

    NodeState* find (const std::string& path) const
    {
        for (const auto& n : nodes)
            if (n->spec.node == path)
                return n.get();
        return nullptr;
    }
    // For the test's own calls: a name that was never added throws, where find returns null for
    // the program's calls.
    NodeState& node (const std::string& path) const
    {
        auto* n = find (path);
        if (n == nullptr)
            throw std::runtime_error ("no fake node " + path);
        return *n;
    }

    // Wakes each poll that waits on this node by making its eventfds readable. A failed write can
    // be ignored: it happens when the counter is full, and the descriptor is readable then anyway.
    void signal (NodeState& n)
    {
        for (const auto& [fd, state] : descriptors)
            if (state == &n)
            {
                const uint64_t one = 1;
                [[maybe_unused]] const auto w = ::write (fd, &one, sizeof one);
            }
    }

    // One frame from the camera: into the oldest queued buffer, or lost in the driver when
    // the program holds them all (its number is used up all the same).
    bool makeFrame (NodeState& n)
    {
        // Skipped numbers are used up by one frame: with 5 as the next number and a skip of 2,
        // this frame gets 7 and the one after it 8.
        const uint32_t sequence = n.nextSequence + (uint32_t) n.skip;
        n.skip = 0;
        n.nextSequence = sequence + 1;
        const uint32_t index = n.frameIndex++;
        // A lost frame has already advanced both counters, but it takes no fed bytes and records
        // no stamp.
        if (n.queued.empty())
            return false;
        const uint32_t b = n.queued.front();
        n.queued.pop_front();
        auto& buffer = n.buffers[b];
        std::vector<uint8_t> bytes;
        if (! n.fed.empty())
        {
            // Fed bytes come first on every kind of node; after them a loopback repeats its last
            // written frame and a camera draws the pattern.
            bytes = std::move (n.fed.front());
            n.fed.pop_front();
        }
        else if (n.spec.loopback)
            bytes = n.lastWritten;
        else
        {
            // The pattern repeats after indexCycle frames: each picture is made once.
            auto& cached = n.patterns[{ n.fourcc, n.width, n.height, index % indexCycle }];
            // Index 17 finds the picture made for index 3, which is the same.
            if (cached.empty())
                cached = FakeV4l2Device::pattern (n.fourcc, n.width, n.height, index);
            // A copy, so that the corruption below spoils this frame and not the stored picture.
            bytes = cached;
        }
        if (n.corrupt > 0 && (n.fourcc == V4L2_PIX_FMT_MJPEG || n.fourcc == V4L2_PIX_FMT_JPEG))
        {
            --n.corrupt;
            // Zeroing the first bytes destroys the JPEG start marker, so a decoder rejects the
            // frame. Frames in other formats don't use up the count.
            std::fill (bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min<size_t> (bytes.size(), 16), 0);
        }
        // A frame longer than the buffer is cut to the buffer's size.
        buffer.used = (uint32_t) std::min (bytes.size(), buffer.memory->size());
        std::memcpy (buffer.memory->data(), bytes.data(), buffer.used);
        buffer.sequence = sequence;
        // The age applies to monotonic stamps only: an age of 40 makes the frame look 40 ms older
        // than it is.
        buffer.stamp = n.spec.monotonicStamps ? clockSeconds (CLOCK_MONOTONIC) - n.stampAgeMs / 1000.0
                                              : clockSeconds (CLOCK_REALTIME);
        n.stamps[sequence] = buffer.stamp;
        // Keeps the stamps of the latest 4096 frames; the map is ordered, so its first entry has
        // the lowest number.
        if (n.stamps.size() > 4096)
            n.stamps.erase (n.stamps.begin());
        buffer.queued = false;
        buffer.done = true;
        n.done.push_back (b);
        // Comes after the buffer is in the done list, so a woken poll finds the frame.
        signal (n);
        return true;
    }

    // Runs on the pacer thread and holds the mutex except while it waits. Each round makes at most
    // one frame per node that is due, then sleeps until the nearest due time.
    void pace()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! quitting)
        {
            const double now = clockSeconds (CLOCK_MONOTONIC);
            // With nothing streaming it still looks again after 50 ms.
            double next = now + 0.05;
            for (auto& n : nodes)
                if (n->streaming && n->spec.paced && ! n->unplugged)
                {
                    const double period = std::max (0.001, secondsOf (n->interval));
                    if (now >= n->nextDue)
                    {
                        // A pacer woken late makes no burst of frames: the program would
                        // count the bunched ones as its own drops.
                        makeFrame (*n);
                        // With a period of 40 ms and a frame due at 1.000 s, waking at 1.003 sets
                        // the next to 1.040. Waking at 1.100 sets it to 1.120, half a period
                        // ahead, and the missed frames are not made up for.
                        n->nextDue = std::max (n->nextDue + period, now + period / 2);
                    }
                    next = std::min (next, n->nextDue);
                }
            // Waiting releases the mutex. STREAMON and the destructor cut the wait short; an early
            // wake is harmless, since the due times are checked again.
            wake.wait_for (lock, std::chrono::duration<double> (std::max (0.0, next - clockSeconds (CLOCK_MONOTONIC))));
        }
    }

    int loopbackOutput (NodeState& n, unsigned long request, void* arg);
    ssize_t writeLoopback (NodeState& n, const void* bytes, size_t count);

    int open (const char* path, int)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto* n = find (path);
        if (n == nullptr || n->unplugged)
        {
            errno = ENOENT;
            return -1;
        }
        if (n->spec.openErrno != 0)
        {
            errno = n->spec.openErrno;
            return -1;
        }
        // Non-blocking, because poll reads it to clear old signals and must not hang when there
        // are none.
        const int fd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd >= 0)
            descriptors[fd] = n;
        return fd;
    }

    // Closing the descriptor that owns the buffers ends the stream and frees them, as when a
    // program exits. Closing another one leaves the stream running.
    int close (int fd)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto it = descriptors.find (fd);
            if (it == descriptors.end())
            {
                errno = EBADF;
                return -1;
            }
            if (it->second->owner == fd)
            {
                it->second->streaming = false;
                it->second->freeBuffers();
            }
            // The entry goes before the real close: once the number is free, another thread may be
            // given it, and it must not still count as a fake one.
            descriptors.erase (it);
        }
        return ::close (fd);
    }

    int fail (int error)
    {
        errno = error;
        return -1;
    }

    int ioctl (int fd, unsigned long request, void* arg);

    int poll (pollfd* fds, nfds_t count, int timeoutMs)
    {
        const auto deadline = clockSeconds (CLOCK_MONOTONIC) + (timeoutMs < 0 ? 1e9 : timeoutMs / 1000.0);
        std::vector<pollfd> real (fds, fds + count);
        // Each round settles the fake descriptors under the lock, waits in the real poll without
        // it, and then collects the results of the others.
        for (;;)
        {
            int ready = 0;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (nfds_t i = 0; i < count; ++i)
                {
                    const auto it = descriptors.find (fds[i].fd);
                    if (it == descriptors.end())
                        continue;
                    const auto& n = *it->second;
                    short ev = 0;
                    // An unplugged node reports error and hang-up to all its descriptors, whatever
                    // events were asked for. Frames are reported to the owner of the buffers
                    // alone.
                    if (n.unplugged)
                        ev |= POLLERR | POLLHUP;
                    else if (n.owner == fds[i].fd && ! n.done.empty())
                        ev |= (short) (fds[i].events & POLLIN);
                    fds[i].revents = ev;
                    if (ev != 0)
                        ++ready;
                    else
                    {
                        // Clears signals of frames already collected, or the real poll would
                        // return at once, again and again. Frames are signalled under the same
                        // lock, so none can slip in between the check above and this read.
                        uint64_t drained = 0;
                        [[maybe_unused]] const auto r = ::read (fds[i].fd, &drained, sizeof drained);
                    }
                    real[i] = { fds[i].fd, POLLIN, 0 };
                }
            }
            const double left = deadline - clockSeconds (CLOCK_MONOTONIC);
            // With a fake descriptor ready, the real poll just looks at the others without
            // waiting. Rounding up keeps the last fraction of a millisecond from becoming a busy
            // loop of 0 ms waits.
            const int wait = ready > 0 ? 0 : (int) std::ceil (std::max (0.0, left) * 1000.0);
            const int r = ::poll (real.data(), count, wait);
            if (r < 0)
                return r;
            int others = 0;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (nfds_t i = 0; i < count; ++i)
                    if (descriptors.count (fds[i].fd) == 0)
                    {
                        // Copies the system's answer for descriptors that are not fake; the fake
                        // ones got theirs above.
                        fds[i].revents = real[i].revents;
                        others += real[i].revents != 0 ? 1 : 0;
                    }
            }
            // When an eventfd woke the real poll, both counts are still 0 here. The next round
            // then finds the frame in the done list.
            if (ready + others > 0)
                return ready + others;
            if (r == 0 && wait == 0 && left <= 0)
                return 0;
            if (r == 0 && left <= 0)
                return 0;
        }
    }
};

// The writer's side of a loopback node: its format is the readers' format, kept while a
// reader streams.
int FakeV4l2Device::Impl::loopbackOutput (NodeState& n, unsigned long request, void* arg)
{
    // The writer's rate has no effect: whatever it sets, the answer is 1/30 s.
    if (request == VIDIOC_G_PARM || request == VIDIOC_S_PARM)
    {
        auto* p = static_cast<v4l2_streamparm*> (arg);
        p->parm.output = {};
        p->parm.output.timeperframe = { 1, 30 };
        return 0;
    }
    auto* f = static_cast<v4l2_format*> (arg);
    // With buffers allocated, a new format is not refused with an error. The answer carries the
    // format in force, so the writer has to compare it with what it asked for.
    if (request == VIDIOC_S_FMT && ! n.streaming && n.buffers.empty())
    {
        // The written format replaces the node's whole list, so it is the only one that readers
        // can enumerate.
        n.spec.formats = { fakeFormat (f->fmt.pix.pixelformat, { { (int) f->fmt.pix.width, (int) f->fmt.pix.height } }) };
        n.setFormat (f->fmt.pix.pixelformat, (int) f->fmt.pix.width, (int) f->fmt.pix.height);
        n.written = true;
        // Gives makeFrame a frame of the right size to send before the first write.
        n.lastWritten.assign (imageBytes (n.fourcc, n.width, n.height), 16);
    }
    // A width of 0 means that no writer has set a format yet.
    if (n.width == 0)
        return fail (EINVAL);
    n.describe (f->fmt.pix);
    return 0;
}

// A frame written to a loopback node reaches its readers at once.
ssize_t FakeV4l2Device::Impl::writeLoopback (NodeState& n, const void* bytes, size_t count)
{
    // Takes exactly one whole frame per write: YUYV at 640x480 must be 614400 bytes. A shorter or
    // longer write fails and leaves the last frame as it was.
    if (! n.written || count != imageBytes (n.fourcc, n.width, n.height))
        return fail (EINVAL);
    n.lastWritten.assign (static_cast<const uint8_t*> (bytes), static_cast<const uint8_t*> (bytes) + count);
    // Without a streaming reader the write still succeeds and the frame is kept as the last one.
    if (n.streaming)
        makeFrame (n);
    return (ssize_t) count;
}

// Holds the mutex for the whole request, so requests and frames never overlap. Checks on the
// descriptor come first: an unknown one gives ENOTTY, an unplugged node ENODEV, before the request
// is looked at.
int FakeV4l2Device::Impl::ioctl (int fd, unsigned long request, void* arg)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto it = descriptors.find (fd);
    if (it == descriptors.end())
        return fail (ENOTTY);
    auto& n = *it->second;
    if (n.unplugged)
        return fail (ENODEV);
    // A loopback node can be captured from only after its writer has set a format.
    const bool capture = n.spec.loopback ? n.written : (n.spec.deviceCaps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    // Both structures used by these four requests begin with the 32-bit buffer type, so it can be
    // read before choosing a side. The request has to be tested first, as other arguments are laid
    // out differently.
    if (n.spec.loopback && (request == VIDIOC_G_FMT || request == VIDIOC_S_FMT || request == VIDIOC_G_PARM || request == VIDIOC_S_PARM)
        && *static_cast<uint32_t*> (arg) == V4L2_BUF_TYPE_VIDEO_OUTPUT)
        return loopbackOutput (n, request, arg);

    switch (request)
    {
        case VIDIOC_QUERYCAP:
        {
            // Worked out anew on each query: the node shows itself as an output until it has a
            // format, and as a capture device from then on.
            if (n.spec.loopback)
                n.spec.deviceCaps = V4L2_CAP_STREAMING | (n.written ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_VIDEO_OUTPUT);
            auto* cap = static_cast<v4l2_capability*> (arg);
            *cap = {};
            // The structure was cleared, and copying one byte less than the field keeps the
            // closing zero even for a long name.
            std::strncpy (reinterpret_cast<char*> (cap->driver), "fakecam", sizeof cap->driver - 1);
            std::strncpy (reinterpret_cast<char*> (cap->card), n.spec.card.c_str(), sizeof cap->card - 1);
            std::strncpy (reinterpret_cast<char*> (cap->bus_info), ("fake:" + n.spec.node).c_str(), sizeof cap->bus_info - 1);
            cap->capabilities = n.spec.deviceCaps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = n.spec.deviceCaps;
            return 0;
        }
        case VIDIOC_ENUM_FMT:
        {
            auto* d = static_cast<v4l2_fmtdesc*> (arg);
            // EINVAL past the last index is how a caller learns that the list has ended.
            if (! capture || d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= n.spec.formats.size())
                return fail (EINVAL);
            const auto& f = n.spec.formats[d->index];
            d->pixelformat = f.fourcc;
            d->flags = (f.fourcc == V4L2_PIX_FMT_MJPEG || f.fourcc == V4L2_PIX_FMT_JPEG) ? V4L2_FMT_FLAG_COMPRESSED : 0;
            std::strncpy (reinterpret_cast<char*> (d->description), "fake", sizeof d->description - 1);
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES:
        {
            auto* s = static_cast<v4l2_frmsizeenum*> (arg);
            const auto* f = n.format (s->pixel_format);
            if (f == nullptr || s->index >= f->sizes.size())
                return fail (EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete.width = (uint32_t) f->sizes[s->index].width;
            s->discrete.height = (uint32_t) f->sizes[s->index].height;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS:
        {
            auto* iv = static_cast<v4l2_frmivalenum*> (arg);
            const auto* s = n.size (iv->pixel_format, (int) iv->width, (int) iv->height);
            if (s == nullptr)
                return fail (EINVAL);
            if (s->stepwise)
            {
                // A stepwise range is described by a single entry, so any index but 0 ends the
                // list.
                if (iv->index != 0)
                    return fail (EINVAL);
                iv->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                iv->stepwise.min = { s->shortest.numerator, s->shortest.denominator };
                iv->stepwise.max = { s->longest.numerator, s->longest.denominator };
                iv->stepwise.step = { 1, s->shortest.denominator };
                return 0;
            }
            if (iv->index >= s->intervals.size())
                return fail (EINVAL);
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete = { s->intervals[iv->index].numerator, s->intervals[iv->index].denominator };
            return 0;
        }
        case VIDIOC_G_FMT: case VIDIOC_S_FMT: case VIDIOC_TRY_FMT:
        {
            auto* f = static_cast<v4l2_format*> (arg);
            if (! capture || f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return fail (EINVAL);
            if (request == VIDIOC_S_FMT)
            {
                // The format is fixed while buffers exist, since their size came from it. A node
                // set to fail STREAMON with EBUSY refuses here too, as if another program were
                // using it.
                if (n.streaming || ! n.buffers.empty() || n.spec.streamOnErrno == EBUSY)
                    return fail (EBUSY);
                // Only S_FMT changes the node. The answer is the format in force afterwards, which
                // may differ from the request, so callers must read it back.
                n.setFormat (f->fmt.pix.pixelformat, (int) f->fmt.pix.width, (int) f->fmt.pix.height);
            }
            n.describe (f->fmt.pix);
            f->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
            return 0;
        }
        case VIDIOC_G_PARM: case VIDIOC_S_PARM:
        {
            auto* p = static_cast<v4l2_streamparm*> (arg);
            if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return fail (EINVAL);
            // A node that doesn't honour rates still succeeds, and its answer shows the interval
            // it kept.
            if (request == VIDIOC_S_PARM && n.spec.honoursRate)
                if (const auto* s = n.size (n.fourcc, n.width, n.height))
                {
                    const double wanted = p->parm.capture.timeperframe.denominator > 0
                                            ? (double) p->parm.capture.timeperframe.numerator / p->parm.capture.timeperframe.denominator : 0.0;
                    if (s->stepwise)
                    {
                        const double lo = secondsOf (s->shortest), hi = secondsOf (s->longest);
                        // Requests outside the range are held to its ends: with 1/30 s to 1/5 s on
                        // offer, asking for 1/60 s gives 1/30 s.
                        if (wanted <= lo) n.interval = s->shortest;
                        else if (wanted >= hi) n.interval = s->longest;
                        else n.interval = { p->parm.capture.timeperframe.numerator, p->parm.capture.timeperframe.denominator };
                    }
                    else
                    {
                        // Takes the interval nearest in seconds, the earlier one on a tie. From
                        // 1/30 and 1/15, a request for 1/24 gets 1/30, being about 8 ms away
                        // against 25 ms.
                        double best = 1e9;
                        for (const auto& i : s->intervals)
                            if (std::abs (secondsOf (i) - wanted) < best)
                            {
                                best = std::abs (secondsOf (i) - wanted);
                                n.interval = i;
                            }
                    }
                }
            p->parm.capture = {};
            p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            p->parm.capture.timeperframe = { n.interval.numerator, n.interval.denominator };
            return 0;
        }
        case VIDIOC_REQBUFS:
        {
            auto* r = static_cast<v4l2_requestbuffers*> (arg);
            if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return fail (EINVAL);
            // The buffers belong to one descriptor at a time; others get EBUSY until the owner
            // releases them or closes.
            if (n.streaming || (n.owner >= 0 && n.owner != fd))
                return fail (EBUSY);
            if (r->count > 0 && n.spec.streamOnErrno == EBUSY)
                return fail (EBUSY);
            n.freeBuffers();
            // Grants at most 8 and writes the granted number back. A count of 0 just frees the
            // buffers and gives up ownership.
            r->count = std::min<uint32_t> (r->count, 8);
            for (uint32_t i = 0; i < r->count; ++i)
            {
                Buffer b;
                b.memory = std::make_shared<std::vector<uint8_t>> (imageBytes (n.fourcc, n.width, n.height));
                n.buffers.push_back (b);
            }
            n.owner = r->count > 0 ? fd : -1;
            return 0;
        }
        case VIDIOC_QUERYBUF: case VIDIOC_QBUF: case VIDIOC_DQBUF:
        {
            auto* b = static_cast<v4l2_buffer*> (arg);
            if (n.owner != fd)
                return fail (EINVAL);
            if (request == VIDIOC_DQBUF)
            {
                // Never blocks: with no finished frame the caller gets EAGAIN and is expected to
                // poll.
                if (n.done.empty())
                    return fail (EAGAIN);
                b->index = n.done.front();
                n.done.pop_front();
                // With both flags clear the buffer is the program's, and no frame is written to it
                // until QBUF returns it.
                n.buffers[b->index].done = false;
            }
            if (b->index >= n.buffers.size())
                return fail (EINVAL);
            auto& buffer = n.buffers[b->index];
            if (request == VIDIOC_QBUF)
            {
                // Queueing a buffer twice would put its index into the list twice, so it is
                // refused; so is one whose frame has not been collected.
                if (buffer.queued || buffer.done)
                    return fail (EINVAL);
                buffer.queued = true;
                n.queued.push_back (b->index);
                return 0;
            }
            b->length = (uint32_t) buffer.memory->size();
            // A token for mmap rather than a position in memory: index 2 becomes 0x200000, and
            // mmap divides it back to 2. Buffers may therefore be larger than this spacing.
            b->m.offset = b->index * 0x100000u;
            b->bytesused = request == VIDIOC_DQBUF ? buffer.used : 0;
            b->sequence = buffer.sequence;
            b->field = V4L2_FIELD_NONE;
            b->flags = n.spec.monotonicStamps ? V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC : V4L2_BUF_FLAG_TIMESTAMP_UNKNOWN;
            if (buffer.queued) b->flags |= V4L2_BUF_FLAG_QUEUED;
            if (buffer.done) b->flags |= V4L2_BUF_FLAG_DONE;
            b->timestamp.tv_sec = (time_t) std::floor (buffer.stamp);
            b->timestamp.tv_usec = (suseconds_t) std::lround ((buffer.stamp - std::floor (buffer.stamp)) * 1e6);
            return 0;
        }
        case VIDIOC_STREAMON:
            if (n.spec.streamOnErrno != 0)
                return fail (n.spec.streamOnErrno);
            if (n.owner != fd || n.buffers.empty())
                return fail (EINVAL);
            n.streaming = true;
            // The first paced frame comes one interval after the start, not at once.
            n.nextDue = clockSeconds (CLOCK_MONOTONIC) + secondsOf (n.interval);
            // Saves the pacer from sleeping out its idle wait before it notices this stream.
            wake.notify_all();
            return 0;
        case VIDIOC_STREAMOFF:
            if (n.owner != fd)
                return fail (EINVAL);
            // All buffers go back to the program, with finished frames dropped, so they must be
            // queued again before the next start. Sequence numbers go on from where they were.
            n.streaming = false;
            n.queued.clear();
            n.done.clear();
            for (auto& b : n.buffers)
                b.queued = b.done = false;
            return 0;
        case VIDIOC_QUERYCTRL:
        {
            auto* q = static_cast<v4l2_queryctrl*> (arg);
            auto* c = n.control (q->id);
            if (c == nullptr)
                return fail (EINVAL);
            // Saved because the next statement clears the structure that holds it.
            const uint32_t id = q->id;
            *q = {};
            q->id = id;
            q->type = c->type;
            std::strncpy (reinterpret_cast<char*> (q->name), "fake control", sizeof q->name - 1);
            q->minimum = c->minimum;
            q->maximum = c->maximum;
            q->step = c->step;
            q->default_value = c->defaultValue;
            // The inactive flag is worked out on each query, so it follows the automatic mode as
            // it is now.
            q->flags = (c->readOnly ? V4L2_CTRL_FLAG_READ_ONLY : 0u) | (n.inactive (*c) ? V4L2_CTRL_FLAG_INACTIVE : 0u);
            return 0;
        }
        case VIDIOC_QUERYMENU:
        {
            auto* m = static_cast<v4l2_querymenu*> (arg);
            auto* c = n.control (m->id);
            // Menus may have holes. The exposure menu from webcamControls spans 0 to 3 but has
            // just the entries for manual and aperture priority; the other two give EINVAL.
            if (c == nullptr || c->type != V4L2_CTRL_TYPE_MENU
                || std::find (c->menuItems.begin(), c->menuItems.end(), (int32_t) m->index) == c->menuItems.end())
                return fail (EINVAL);
            std::strncpy (reinterpret_cast<char*> (m->name), "item", sizeof m->name - 1);
            return 0;
        }
        case VIDIOC_G_CTRL: case VIDIOC_S_CTRL:
        {
            auto* v = static_cast<v4l2_control*> (arg);
            auto* c = n.control (v->id);
            if (c == nullptr)
                return fail (EINVAL);
            if (request == VIDIOC_G_CTRL)
            {
                v->value = c->value;
                return 0;
            }
            if (c->readOnly)
                return fail (EACCES);
            // Values out of range are refused and not clamped. An inactive control does accept a
            // value.
            if (v->value < c->minimum || v->value > c->maximum)
                return fail (ERANGE);
            if (c->type == V4L2_CTRL_TYPE_MENU && std::find (c->menuItems.begin(), c->menuItems.end(), v->value) == c->menuItems.end())
                return fail (EINVAL);
            // Like many drivers, turning an automatic mode off resets its manual value.
            if (c->id == V4L2_CID_EXPOSURE_AUTO && v->value == V4L2_EXPOSURE_MANUAL && c->value != V4L2_EXPOSURE_MANUAL)
                if (auto* e = n.control (V4L2_CID_EXPOSURE_ABSOLUTE)) e->value = e->defaultValue;
            // Happens only on the change from on to off, so a program must switch the mode off
            // before it writes its manual value; in the other order the value is lost.
            if (c->id == V4L2_CID_AUTO_WHITE_BALANCE && v->value == 0 && c->value != 0)
                if (auto* t = n.control (V4L2_CID_WHITE_BALANCE_TEMPERATURE)) t->value = t->defaultValue;
            // Stored last, because the tests above compare the new value with the old one.
            c->value = v->value;
            return 0;
        }
        default:
            return fail (ENOTTY);
    }
}

//==============================================================================
FakeFormat fakeFormat (uint32_t fourcc, std::vector<std::pair<int, int>> sizes, FakeInterval interval)
{
    FakeFormat f;
    f.fourcc = fourcc;
    for (const auto& [w, h] : sizes)
    {
        FakeSize s;
        s.width = w;
        s.height = h;
        // Every size gets the same single interval.
        s.intervals = { interval };
        f.sizes.push_back (s);
    }
    return f;
}

// A set of controls that starts with both automatic modes on, so exposure time and colour
// temperature are inactive at first. The order puts each automatic control before the value it
// governs.
std::vector<FakeControl> webcamControls()
{
    FakeControl exposureAuto;
    exposureAuto.id = V4L2_CID_EXPOSURE_AUTO;
    exposureAuto.type = V4L2_CTRL_TYPE_MENU;
    exposureAuto.minimum = 0;
    exposureAuto.maximum = 3;
    exposureAuto.menuItems = { V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY };
    exposureAuto.value = exposureAuto.defaultValue = V4L2_EXPOSURE_APERTURE_PRIORITY;

    FakeControl exposure;
    exposure.id = V4L2_CID_EXPOSURE_ABSOLUTE;
    exposure.minimum = 3;
    exposure.maximum = 2047;
    exposure.value = exposure.defaultValue = 250;

    FakeControl whiteAuto;
    whiteAuto.id = V4L2_CID_AUTO_WHITE_BALANCE;
    whiteAuto.type = V4L2_CTRL_TYPE_BOOLEAN;
    whiteAuto.value = whiteAuto.defaultValue = 1;

    FakeControl temperature;
    temperature.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    temperature.minimum = 2800;
    temperature.maximum = 6500;
    temperature.value = temperature.defaultValue = 4600;
    return { exposureAuto, exposure, whiteAuto, temperature };
}

// The node has no formats at first; they come from the writer's S_FMT.
FakeNode loopbackNode (const std::string& node, const std::string& label)
{
    FakeNode n;
    n.node = node;
    n.card = label;
    n.loopback = true;
    n.paced = false;   // readers get what the writer writes, when it writes
    n.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    return n;
}

FakeV4l2Device::FakeV4l2Device() : impl (std::make_shared<Impl>())
{
    // A plain pointer is enough for the thread, as the destructor joins it before it lets go of
    // impl.
    impl->pacer = std::thread ([i = impl.get()] { i->pace(); });
}

FakeV4l2Device::~FakeV4l2Device()
{
    {
        const std::lock_guard<std::mutex> lock (impl->mutex);
        // Set under the mutex, so the pacer can't miss it between testing the flag and starting to
        // wait.
        impl->quitting = true;
        impl->wake.notify_all();
    }
    // Must happen with the mutex released: the pacer needs it to come back from its wait and see
    // the flag.
    impl->pacer.join();
    for (const auto& [fd, node] : impl->descriptors)
        ::close (fd);
}

void FakeV4l2Device::add (FakeNode spec)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    auto n = std::make_unique<NodeState>();
    n->spec = std::move (spec);
    // The node starts with its first format and size, so G_FMT has an answer before any S_FMT.
    if (! n->spec.formats.empty() && ! n->spec.formats.front().sizes.empty())
    {
        const auto& f = n->spec.formats.front();
        n->setFormat (f.fourcc, f.sizes.front().width, f.sizes.front().height);
    }
    impl->nodes.push_back (std::move (n));
}

std::shared_ptr<const zvcam::v4l2::Seam> FakeV4l2Device::seam()
{
    auto s = std::make_shared<zvcam::v4l2::Seam>();
    // A weak reference, so a table kept by the program doesn't keep the device alive.
    std::weak_ptr<Impl> weak = impl;
    auto with = [weak] (auto fallback, auto call)
    {
        // Wraps one operation. The locked pointer keeps the state alive for the length of the
        // call; when the device is gone, the fallback with the same arguments runs instead.
        return [weak, fallback, call] (auto... args)
        {
            if (auto i = weak.lock())
                return call (*i, args...);
            return fallback (args...);
        };
    };
    s->open = with ([] (const char*, int) { errno = ENOENT; return -1; }, [] (Impl& i, const char* p, int f) { return i.open (p, f); });
    s->close = with ([] (int fd) { return ::close (fd); }, [] (Impl& i, int fd) { return i.close (fd); });
    s->ioctl = with ([] (int, unsigned long, void*) { errno = ENOTTY; return -1; },
                     [] (Impl& i, int fd, unsigned long r, void* a) { return i.ioctl (fd, r, a); });
    s->mmap = with ([] (void*, size_t, int, int, int, off_t) { errno = ENODEV; return MAP_FAILED; },
                    [] (Impl& i, void*, size_t length, int, int, int fd, off_t offset) -> void*
                    {
                        const std::lock_guard<std::mutex> lock (i.mutex);
                        const auto it = i.descriptors.find (fd);
                        // Turns the token from QUERYBUF back into a buffer index. The descriptor
                        // must own the buffers, and the length may be shorter than the buffer but
                        // not longer.
                        const size_t index = (size_t) offset / 0x100000u;
                        if (it == i.descriptors.end() || it->second->owner != fd || index >= it->second->buffers.size()
                            || length > it->second->buffers[index].memory->size())
                        {
                            errno = EINVAL;
                            return MAP_FAILED;
                        }
                        auto memory = it->second->buffers[index].memory;
                        // This second reference keeps the memory readable after the buffers are
                        // freed or the descriptor is closed, until munmap drops it.
                        i.mappings[memory->data()] = memory;
                        return memory->data();
                    });
    s->munmap = with ([] (void*, size_t) { errno = EINVAL; return -1; },
                      [] (Impl& i, void* address, size_t) -> int
                      {
                          const std::lock_guard<std::mutex> lock (i.mutex);
                          if (i.mappings.erase (address) == 0)
                          {
                              errno = EINVAL;
                              return -1;
                          }
                          return 0;
                      });
    s->poll = with ([] (pollfd* f, nfds_t n, int ms) { return ::poll (f, n, ms); },
                    [] (Impl& i, pollfd* f, nfds_t n, int ms) { return i.poll (f, n, ms); });
    auto passRead = [] (int fd, void* b, size_t n) { return ::read (fd, b, n); };
    auto passWrite = [] (int fd, const void* b, size_t n) { return ::write (fd, b, n); };
    s->read = with (passRead, [passRead] (Impl& i, int fd, void* b, size_t n) -> ssize_t
    {
        {
            // Fake nodes offer streaming only, so reading one fails. For other descriptors the
            // mutex is released first, since the real read may block.
            const std::lock_guard<std::mutex> lock (i.mutex);
            if (i.descriptors.count (fd) != 0) { errno = EINVAL; return -1; }
        }
        return passRead (fd, b, n);
    });
    s->write = with (passWrite, [passWrite] (Impl& i, int fd, const void* b, size_t n) -> ssize_t
    {
        {
            const std::lock_guard<std::mutex> lock (i.mutex);
            if (const auto it = i.descriptors.find (fd); it != i.descriptors.end())
            {
                // The loopback write runs with the mutex held, as writeLoopback and makeFrame
                // need.
                if (it->second->spec.loopback && ! it->second->unplugged)
                    return i.writeLoopback (*it->second, b, n);
                errno = EINVAL;
                return -1;
            }
        }
        return passWrite (fd, b, n);
    });
    s->list = with ([] (const std::string&) { return std::vector<zvcam::v4l2::DirEntry>(); },
                    [] (Impl& i, const std::string& folder)
                    {
                        const std::lock_guard<std::mutex> lock (i.mutex);
                        std::vector<zvcam::v4l2::DirEntry> entries;
                        for (const auto& n : i.nodes)
                        {
                            if (n->unplugged)
                                continue;
                            // "/dev/video0" becomes "video0"; a name without a slash stays whole.
                            const auto name = n->spec.node.substr (n->spec.node.rfind ('/') + 1);
                            // The class folder's entries carry a device path as their link target,
                            // those of /dev an empty one. The by-id and by-path folders list only
                            // the nodes that were given such a name.
                            if (folder == "/dev" || folder == "/sys/class/video4linux")
                                entries.push_back ({ name, folder == "/dev" ? std::string() : "/sys/devices/fake/" + name });
                            else if (folder == "/dev/v4l/by-id" && ! n->spec.byId.empty())
                                entries.push_back ({ n->spec.byId, n->spec.node });
                            else if (folder == "/dev/v4l/by-path" && ! n->spec.byPath.empty())
                                entries.push_back ({ n->spec.byPath, n->spec.node });
                        }
                        return entries;
                    });
    return s;
}

// The node's descriptors stay open, but requests on them now give ENODEV. The signal wakes a
// waiting poll, which then reports the hang-up. Nothing here plugs the node in again.
void FakeV4l2Device::unplug (const std::string& node)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    auto& n = impl->node (node);
    n.unplugged = true;
    n.streaming = false;
    impl->signal (n);
}

// Counts add up until the next frame uses them all at once.
void FakeV4l2Device::skipSequence (const std::string& node, int count)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->node (node).skip += count;
}

void FakeV4l2Device::corruptJpegs (const std::string& node, int count)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->node (node).corrupt += count;
}

void FakeV4l2Device::setOpenErrno (const std::string& node, int error)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->node (node).spec.openErrno = error;
}

void FakeV4l2Device::setStampAge (const std::string& node, double milliseconds)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->node (node).stampAgeMs = milliseconds;
}

// Makes frames at once on the calling thread and counts those that reached a buffer. With 4
// buffers queued, asking for 6 returns 4; the other two use up their sequence numbers. A node that
// isn't streaming gives 0.
int FakeV4l2Device::produce (const std::string& node, int count)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    auto& n = impl->node (node);
    int made = 0;
    for (int i = 0; i < count && n.streaming && ! n.unplugged; ++i)
        made += impl->makeFrame (n) ? 1 : 0;
    return made;
}

// Each entry replaces the content of one delivered frame, in the order fed. The bytes are not
// checked against the format.
void FakeV4l2Device::feed (const std::string& node, std::vector<uint8_t> bytes)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->node (node).fed.push_back (std::move (bytes));
}

FakeV4l2Device::Streaming FakeV4l2Device::streaming (const std::string& node) const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    const auto& n = impl->node (node);
    return { n.fourcc, n.width, n.height, n.interval, n.streaming };
}

int32_t FakeV4l2Device::control (const std::string& node, uint32_t id) const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    const auto* c = impl->node (node).control (id);
    return c != nullptr ? c->value : -1;
}

int FakeV4l2Device::openDescriptors() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    return (int) impl->descriptors.size();
}

// Includes frames that were lost. The answer is 0 both before the first frame and after frame
// number 0.
uint32_t FakeV4l2Device::lastSequence (const std::string& node) const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    const auto& n = impl->node (node);
    return n.nextSequence > 0 ? n.nextSequence - 1 : 0;
}

// Gives -1 for a number that was lost, skipped, never reached or already dropped from the record.
double FakeV4l2Device::stampSeconds (const std::string& node, uint32_t sequence) const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    const auto& stamps = impl->node (node).stamps;
    const auto it = stamps.find (sequence);
    return it != stamps.end() ? it->second : -1.0;
}

// Draws one frame in the memory layout of the format. All rows are alike, since the colour depends
// on the column only. A format not handled here gives a buffer of zeros.
std::vector<uint8_t> FakeV4l2Device::pattern (uint32_t fourcc, int width, int height, uint32_t index)
{
    if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG)
        return jpegOf (width, height, index);
    std::vector<uint8_t> out (imageBytes (fourcc, width, height));
    const size_t w = (size_t) width, h = (size_t) height;
    switch (fourcc)
    {
        case V4L2_PIX_FMT_YUYV: case V4L2_PIX_FMT_UYVY: case V4L2_PIX_FMT_YVYU:
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x + 1 < w; x += 2)
                {
                    const Ycc a = barOf ((int) x, width, index), b = barOf ((int) x + 1, width, index);
                    uint8_t* p = &out[y * w * 2 + x * 2];
                    // Two pixels share one chroma pair, averaged with halves rounded up. At width
                    // 648 the pixels 80 and 81 lie in different bars, so cb is (128 + 90 + 1) / 2
                    // = 109.
                    const uint8_t cb = (uint8_t) ((a.cb + b.cb + 1) / 2), cr = (uint8_t) ((a.cr + b.cr + 1) / 2);
                    if (fourcc == V4L2_PIX_FMT_YUYV) { p[0] = (uint8_t) a.y; p[1] = cb; p[2] = (uint8_t) b.y; p[3] = cr; }
                    else if (fourcc == V4L2_PIX_FMT_YVYU) { p[0] = (uint8_t) a.y; p[1] = cr; p[2] = (uint8_t) b.y; p[3] = cb; }
                    else { p[0] = cb; p[1] = (uint8_t) a.y; p[2] = cr; p[3] = (uint8_t) b.y; }
                }
            break;
        case V4L2_PIX_FMT_NV12: case V4L2_PIX_FMT_YUV420: case V4L2_PIX_FMT_YVU420:
        {
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    out[y * w + x] = (uint8_t) barOf ((int) x, width, index).y;
            // The chroma follows directly after the w * h luma bytes.
            uint8_t* chroma = out.data() + w * h;
            for (size_t y = 0; y < h / 2; ++y)
                for (size_t x = 0; x < w / 2; ++x)
                {
                    // Chroma is taken from the left pixel of each pair, not averaged as in the
                    // packed formats.
                    const Ycc c = barOf ((int) x * 2, width, index);
                    if (fourcc == V4L2_PIX_FMT_NV12)
                    {
                        chroma[y * w + x * 2] = (uint8_t) c.cb;
                        chroma[y * w + x * 2 + 1] = (uint8_t) c.cr;
                    }
                    else
                    {
                        const bool uFirst = fourcc == V4L2_PIX_FMT_YUV420;
                        chroma[y * (w / 2) + x] = (uint8_t) (uFirst ? c.cb : c.cr);
                        // The second plane starts one quarter-size plane later. At 640x480 the
                        // planes begin at 307200 and 384000, and YVU420 swaps which of the two
                        // comes first.
                        chroma[(w / 2) * (h / 2) + y * (w / 2) + x] = (uint8_t) (uFirst ? c.cr : c.cb);
                    }
                }
            break;
        }
        case V4L2_PIX_FMT_RGB24: case V4L2_PIX_FMT_BGR24:
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                {
                    const uint32_t p = patternBgra ((int) x, width, index);
                    const uint8_t r = (uint8_t) (p >> 16), g = (uint8_t) (p >> 8), b = (uint8_t) p;
                    uint8_t* d = &out[(y * w + x) * 3];
                    if (fourcc == V4L2_PIX_FMT_RGB24) { d[0] = r; d[1] = g; d[2] = b; }
                    else { d[0] = b; d[1] = g; d[2] = r; }
                }
            break;
        default:
            break;
    }
    return out;
}

// The colour that a correct conversion of the pattern should come out near, for any row of column
// x.
uint32_t FakeV4l2Device::patternBgra (int x, int width, uint32_t index) { return bgraOf (barOf (x, width, index)); }

int FakeV4l2Device::indexFromGrey (uint8_t grey)
{
    for (int i = 0; i < indexCycle; ++i)
        if (std::abs ((int) (bgraOf ({ 16 + i * 16, 128, 128 }) & 0xff) - (int) grey) <= 4)
            return i;
    return -1;
}

// Installs the table and keeps what setSeam returns, to be put back at the end of the scope.
// Nested ones must end in reverse order, or an older table comes back too early.
ScopedSeam::ScopedSeam (std::shared_ptr<const zvcam::v4l2::Seam> table) : previous (zvcam::v4l2::setSeam (std::move (table))) {}
ScopedSeam::~ScopedSeam() { zvcam::v4l2::setSeam (previous); }
}
