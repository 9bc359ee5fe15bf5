/*
 * Lets tests drive and watch a camera engine without a camera, graphics device or virtual camera.
 * The back end owns one call log and lends it to its compositor, sink, window, players and probe,
 * so their calls land in a single sequence. Pictures are stood for by numbers: push hands a
 * numbered frame to the capture callback, render notes the numbers it was given and hands out a
 * new one, and the sink and window log the number they receive. Tests set the answers beforehand,
 * then read the log and the kept state, and can hold a render at the latch to fix the order of
 * events.
 */
#pragma once
// A video back end for the camera engine's tests, with its compositor, sink, window,
// players and latency probe. Every call is recorded with its arguments and its thread;
// results are scripted. The capture callback is kept, so a test thread can push camera
// frames; the compositor numbers its output frames and its render can wait on a latch.
// Header-only: tests/CMakeLists.txt compiles only the top level of tests/support.
#include "camera/CameraPlatform.h"
#include "camera/Scene.h"
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zorvatest::camera
{
// A numbered picture; BGRA pixels only when asked for (clap tests read them).
struct FakeFrame : zvcam::FrameBuffer
{
    int number = 0;
    // Empty unless makeFrame was asked for pixels; readBgra refuses a frame whose pixels are
    // empty.
    std::vector<uint8_t> pixels;
};

// The size lives in the reference, not in the buffer. With pixels, the buffer is zero-filled at
// four bytes a pixel without row padding: 1920 x 1080 takes 8,294,400 bytes.
inline zvcam::FrameRef makeFrame (int number, int width = 1920, int height = 1080, bool withPixels = false)
{
    auto buffer = std::make_shared<FakeFrame>();
    buffer->number = number;
    if (withPixels)
        buffer->pixels.assign ((size_t) width * (size_t) height * 4, 0);
    return { buffer, width, height };
}

// The picture's number, or -1 for no picture.
inline int numberOf (const zvcam::FrameRef& frame)
{
    // The cast gives null for an empty reference as well as for a buffer of another type, so both
    // count as no picture.
    auto* fake = dynamic_cast<FakeFrame*> (frame.buffer.get());
    return fake != nullptr ? fake->number : -1;
}

// The next of a script of per-second statistics; the last one repeats, none gives zeros.
template <typename Stats>
Stats nextScripted (std::deque<Stats>& script)
{
    if (script.empty())
        return {};
    auto s = script.front();
    // The last entry is never popped. A script of A, B answers A, B, B and so on. The caller holds
    // the lock that guards the script.
    if (script.size() > 1)
        script.pop_front();
    return s;
}

struct Call
{
    std::string name;
    juce::String args;
    std::thread::id thread;
};

// Every call of every fake of one back end, in order.
class CallLog
{
public:
    // Must run on the thread that made the call, since the thread id is taken here.
    void add (std::string name, juce::String args = {})
    {
        const std::lock_guard<std::mutex> lock (mutex);
        calls.push_back ({ std::move (name), std::move (args), std::this_thread::get_id() });
    }
    // Returns a copy, so a test can walk through it while other threads go on adding calls.
    std::vector<Call> all() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }
    int count (const std::string& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count_if (calls.begin(), calls.end(), [&] (const Call& c) { return c.name == name; });
    }
    // The arguments of each call of that name, in order.
    std::vector<juce::String> argsOf (const std::string& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<juce::String> out;
        for (const auto& c : calls)
            if (c.name == name)
                out.push_back (c.args);
        return out;
    }
    // The threads that made calls of that name.
    std::vector<std::thread::id> threadsOf (const std::string& name) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<std::thread::id> out;
        for (const auto& c : calls)
            if (c.name == name)
                out.push_back (c.thread);
        return out;
    }
    // Forgets the calls so far, so that a test can count from this point on.
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        calls.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<Call> calls;
};

// A gate the compositor's render waits at while closed.
class Latch
{
public:
    // Holds the renders that reach the gate from now on. Closing again straight after release can
    // also catch a render that was let go but has not woken yet, because it checks the gate again
    // on waking.
    void close()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        open = false;
    }
    // Notifies under the lock: the render it lets go may end the engine, and the latch
    // with it, as soon as the lock is free.
    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        open = true;
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Counted and announced before the wait, so waitForWaiter can see this render. With the
        // gate open the lock is not given up between here and the decrement, so a render passing
        // straight through is never seen as waiting.
        ++waiting;
        changed.notify_all();
        changed.wait (lock, [this] { return open; });
        --waiting;
    }
    // True once a render waits at the gate (up to timeoutMs).
    bool waitForWaiter (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Tests the count before sleeping, so a render already at the gate is found at once. On a
        // timeout the result is false unless one has arrived by then.
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return waiting > 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    // Open from the start: renders run freely until a test closes the gate.
    bool open = true;
    int waiting = 0;
};

// Draws nothing: it keeps what it was handed and writes one Render record for each finished
// render. The log and the records are guarded by separate locks, and the log's is free again
// before the compositor's own is taken.
class FakeCompositor : public zvcam::Compositor
{
public:
    explicit FakeCompositor (CallLog& l) : log (l) {}

    struct Render
    {
        // Frame numbers as numberOf gives them; -1 means no picture. The output stays -1 when the
        // compositor was told not to produce one.
        int camera = -1, background = -1, output = -1;
        double seconds = 0.0;
        int crowd = -1;            // the crowd picture handed over before this render
        bool stageFrame = false;   // a stage frame was handed over before this render
    };

    bool isValid() const override { return true; }
    void setScene (const zvcam::Scene& s) override
    {
        log.add ("compositor.setScene", juce::String (s.foreground.size()) + " items, mode " + juce::String ((int) s.mode));
        const std::lock_guard<std::mutex> lock (mutex);
        scenes.push_back (s);
    }
    void setForeground (int index, const juce::Image& picture) override
    {
        // An invalid picture is stored too, so foregroundAt gives a null image both for an index
        // that was cleared and for one never set.
        log.add ("compositor.setForeground", juce::String (index) + (picture.isValid() ? " picture" : " none"));
        const std::lock_guard<std::mutex> lock (mutex);
        foreground[index] = picture;
    }
    void setPersonMask (std::shared_ptr<const zvcam::PersonMask> mask) override
    {
        log.add ("compositor.setPersonMask", mask != nullptr ? "mask" : "none");
    }
    void setRenderScale (float scale) override
    {
        log.add ("compositor.setRenderScale", juce::String (scale));
        renderScale = scale;
    }
    void setStageFrame (const zvcam::stage::StageFrame&) override
    {
        log.add ("compositor.setStageFrame");
        // Only the fact that a frame came is kept, not its content; the next render to pass the
        // latch takes the flag down.
        stageFrameGiven = true;
    }
    void setStageCrowd (const zvcam::FrameRef& crowd) override
    {
        log.add ("compositor.setStageCrowd", juce::String (numberOf (crowd)));
        // Stays in place until another crowd picture is handed over, so it shows in every later
        // render, unlike the stage frame's flag.
        crowdHeld = crowd;
    }
    void setStageLabel (int slot, const juce::Image& label) override
    {
        log.add ("compositor.setStageLabel", juce::String (slot) + " " + juce::String (label.getWidth()) + "x" + juce::String (label.getHeight()));
        const std::lock_guard<std::mutex> lock (mutex);
        labels[slot] = label;
    }
    bool stageAvailable() const override { return stageOk; }
    void setAmbient (const zvcam::ambient::AmbientDraw&) override { log.add ("compositor.setAmbient"); }
    bool ambientAvailable() const override { return ambientOk; }
    zvcam::FrameRef render (const zvcam::FrameRef& camera, const zvcam::FrameRef& background, double seconds) override
    {
        // Logged before the gate, while the Render record is added after it. A render held at the
        // latch therefore already counts in the log but is not yet in rendersSoFar.
        log.add ("compositor.render", juce::String (numberOf (camera)));
        // Runs before the latch, so the hook can close the gate for this very render.
        if (onRender)
            onRender();
        // No lock of the compositor is held while waiting here, so a test can still set scenes and
        // read records during a held render.
        latch.pass();
        Render r;
        r.camera = numberOf (camera);
        r.background = numberOf (background);
        r.seconds = seconds;
        // Read after the latch, so a crowd picture handed over while the render was held counts
        // for it.
        r.crowd = numberOf (crowdHeld);
        // Reads and resets in one step, so one stage frame marks one render only. Two frames given
        // before the same render also mark just that one.
        r.stageFrame = stageFrameGiven.exchange (false);
        zvcam::FrameRef out;
        if (produce)
        {
            // Numbers start at 1 and are used up only by renders that produce: with produce off
            // for the second of three renders, the outputs are 1, -1, 2. An unproduced render
            // returns an empty frame.
            r.output = ++outputs;
            out = makeFrame (r.output, 1080, 1920);
        }
        const std::lock_guard<std::mutex> lock (mutex);
        renders.push_back (r);
        return out;
    }
    zvcam::CompositorStats takeStats() override
    {
        log.add ("compositor.takeStats");
        const std::lock_guard<std::mutex> lock (mutex);
        return nextScripted (scriptedStats);
    }

    std::vector<Render> rendersSoFar() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return renders;
    }
    std::vector<zvcam::Scene> scenesSoFar() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return scenes;
    }
    juce::Image labelIn (int slot) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto it = labels.find (slot);
        // A null image for a slot that never got a label.
        return it != labels.end() ? it->second : juce::Image();
    }
    juce::Image foregroundAt (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto it = foreground.find (index);
        return it != foreground.end() ? it->second : juce::Image();
    }
    // Each second's statistics in turn; the last one repeats.
    void scriptStats (std::deque<zvcam::CompositorStats> s)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        scriptedStats = std::move (s);
    }

    // A reference to the back end's log, which has to outlive this object.
    CallLog& log;
    Latch latch;
    std::function<void()> onRender;   // called at the start of each render, on its thread
    std::atomic<bool> produce { true };
    std::atomic<int> outputs { 0 };
    std::atomic<float> renderScale { 1.0f };
    bool stageOk = true, ambientOk = true;

private:
    mutable std::mutex mutex;
    std::vector<Render> renders;
    std::vector<zvcam::Scene> scenes;
    std::map<int, juce::Image> foreground, labels;
    std::deque<zvcam::CompositorStats> scriptedStats;
    zvcam::FrameRef crowdHeld;
    std::atomic<bool> stageFrameGiven { false };
};

// Accepts each frame it is sent. The first send connects it and disconnect ends that; repeatLast
// leaves the connection as it is.
class FakeSink : public zvcam::VirtualCameraSink
{
public:
    explicit FakeSink (CallLog& l) : log (l) {}
    bool send (const zvcam::FrameRef& frame) override
    {
        log.add ("sink.send", juce::String (numberOf (frame)));
        connected = true;
        return true;
    }
    bool isConnected() const override { return connected; }
    void disconnect() override
    {
        log.add ("sink.disconnect");
        connected = false;
    }
    bool repeatLast() override
    {
        log.add ("sink.repeatLast");
        return true;
    }
    zvcam::SinkStats takeStats() override
    {
        log.add ("sink.takeStats");
        const std::lock_guard<std::mutex> lock (mutex);
        // Gives the same figures at each call until a test scripts others; there is no queue here
        // as there is in the compositor.
        return next;
    }
    void scriptStats (zvcam::SinkStats s)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        next = s;
    }

    CallLog& log;
    std::atomic<bool> connected { false };

private:
    std::mutex mutex;
    zvcam::SinkStats next;
};

class FakeWindow : public zvcam::CaptureWindow
{
public:
    explicit FakeWindow (CallLog& l) : log (l) {}
    void show (zvcam::Orientation o) override
    {
        log.add ("window.show", juce::String ((int) o));
        visible = true;
    }
    void hide() override
    {
        log.add ("window.hide");
        visible = false;
    }
    bool isVisible() const override { return visible; }
    // Logged whether or not the window is visible, so a test can tell if frames are presented to a
    // hidden one.
    void present (const zvcam::FrameRef& frame) override { log.add ("window.present", juce::String (numberOf (frame))); }

    CallLog& log;
    std::atomic<bool> visible { false };
};

// A player whose every frame carries the one number it was built with, so a render's record shows
// which player its picture came from. Its name starts each of its log entries.
class FakePlayer : public zvcam::BackgroundPlayer
{
public:
    FakePlayer (CallLog& l, std::string n, int firstFrame) : log (l), name (std::move (n)), frameNumber (firstFrame) {}
    juce::String load (const juce::File& f) override
    {
        // Waits without a time limit, before the log entry and before the lock. While a load is
        // held, the log does not show it, and isLoaded and currentFile still answer for the
        // earlier file.
        if (gate != nullptr)
            gate->wait (-1);
        log.add (name + ".load", f.getFullPathName());
        const std::lock_guard<std::mutex> lock (mutex);
        if (loadProblem.isNotEmpty())
        {
            // A failed load also drops the file that was loaded before, so copyFrame gives an
            // empty frame afterwards.
            file = juce::File();
            loaded = false;
            return loadProblem;
        }
        file = f;
        loaded = true;
        return {};
    }
    // What load answers, as a real player does for a file it cannot read; empty: it loads.
    juce::String loadProblem;
    // When set, load waits for it before it does anything (a slow file).
    juce::WaitableEvent* gate = nullptr;
    void setSpeed (float rate) override { log.add (name + ".setSpeed", juce::String (rate)); }
    void clear() override
    {
        log.add (name + ".clear");
        const std::lock_guard<std::mutex> lock (mutex);
        file = juce::File();
        loaded = false;
    }
    bool isLoaded() const override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return loaded;
    }
    juce::File currentFile() const override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return file;
    }
    zvcam::FrameRef copyFrame() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // A new buffer each time with the same number; empty before the first successful load and
        // after clear.
        return loaded ? makeFrame (frameNumber, 64, 64) : zvcam::FrameRef();
    }

    CallLog& log;
    const std::string name;

private:
    mutable std::mutex mutex;
    juce::File file;
    bool loaded = false;
    int frameNumber;
};

class FakeProbe : public zvcam::LatencyProbe
{
public:
    explicit FakeProbe (CallLog& l) : log (l) {}
    juce::String start() override
    {
        log.add ("probe.start");
        return startProblem;
    }
    void stop() override { log.add ("probe.stop"); }
    void tagAndNote (const zvcam::FrameRef& frame, uint64_t tag) override
    {
        // Logged as the frame's number, a space and the tag, for example "7 42". The tag is
        // written as a signed number.
        log.add ("probe.tag", juce::String (numberOf (frame)) + " " + juce::String ((juce::int64) tag));
    }
    zvcam::ProbeStats takeStats() override
    {
        log.add ("probe.takeStats");
        return next;
    }

    CallLog& log;
    juce::String startProblem;
    zvcam::ProbeStats next;
};

// Ties the fakes together: it hands out pointers to its own compositor, sink and window, while
// players and probes are made on request and belong to the caller, with a plain pointer kept here
// for the test.
class FakeVideoBackend : public zvcam::VideoBackend
{
public:
    FakeVideoBackend() = default;

    juce::StringArray cameras() override { return cameraList; }
    int cameraPermission() override
    {
        log.add ("backend.cameraPermission");
        return permission;
    }
    void requestCameraPermission (std::function<void (bool)> answer) override
    {
        log.add ("backend.requestCameraPermission");
        // Only the latest request is kept; a new one replaces an answer not yet delivered.
        permissionAnswer = std::move (answer);
    }
    // Delivers the answer of the last permission request, as the system does later.
    void answerPermission (bool granted)
    {
        // Emptied before the call, so the answer runs once at most, and a new request made from
        // inside it is kept and not wiped out afterwards.
        auto answer = std::exchange (permissionAnswer, {});
        if (answer)
            answer (granted);
    }
    juce::String startCapture (const juce::String& deviceId, FrameCallback onFrame) override
    {
        log.add ("backend.startCapture", deviceId);
        const std::lock_guard<std::mutex> lock (captureMutex);
        callback = std::move (onFrame);
        return startProblem;
    }
    void stopCapture() override
    {
        log.add ("backend.stopCapture");
        // Waits for a push in progress, since push holds this lock during the callback. Once this
        // returns, the old callback is not called again.
        const std::lock_guard<std::mutex> lock (captureMutex);
        callback = nullptr;
    }
    // Calls the capture callback with the frame, from the calling thread; false when no
    // capture runs.
    bool push (zvcam::FrameRef frame)
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        if (! callback)
            return false;
        // Called with the capture lock held, so the callback must not start or stop the capture,
        // push, or ask capturing on this thread: the lock is not recursive and would block. The
        // time argument is always zero.
        callback (frame, 0.0);
        return true;
    }
    bool capturing() const
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        return (bool) callback;
    }
    juce::String setCameraLocked (bool locked) override
    {
        log.add ("backend.setCameraLocked", locked ? "true" : "false");
        return "exposure locked";
    }
    juce::String cameraDescription() override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return description;
    }
    zvcam::CaptureStats takeCaptureStats() override
    {
        log.add ("backend.takeCaptureStats");
        const std::lock_guard<std::mutex> lock (mutex);
        return nextScripted (captureStats);
    }
    double cameraFormatFps() override { return formatFps; }
    juce::String captureProblem() override { return platformProblem; }
    std::unique_ptr<zvcam::BackgroundPlayer> makePlayer() override
    {
        log.add ("backend.makePlayer");
        // Order decides the role: the first player made is "background" with frame number 500, any
        // later one is "crowd" with 900.
        const bool first = players.empty();
        auto player = std::make_unique<FakePlayer> (log, first ? "background" : "crowd", first ? 500 : 900);
        // The pointer stays in the list after its owner destroys the player, so use it only while
        // the engine still holds that player.
        players.push_back (player.get());
        return player;
    }
    zvcam::Compositor* compositor() override { return &fakeCompositor; }
    zvcam::VirtualCameraSink* sink() override { return &fakeSink; }
    zvcam::CaptureWindow* window() override { return &fakeWindow; }
    void installVirtualCamera (std::function<void (zvcam::VirtualCameraState, const std::string&)> report) override
    {
        // Notes the sink's state at the moment of the call, so a test can check whether it was
        // disconnected before the install began.
        log.add ("backend.installVirtualCamera", fakeSink.connected ? "sink connected" : "sink not connected");
        // Kept and not called here; the test reports the states itself, when it wants to.
        installReport = std::move (report);
    }
    void uninstallVirtualCamera (std::function<void (zvcam::VirtualCameraState, const std::string&)>) override {}
    std::unique_ptr<zvcam::LatencyProbe> makeLatencyProbe() override
    {
        log.add ("backend.makeLatencyProbe");
        if (! hasProbe)
            return nullptr;
        auto p = std::make_unique<FakeProbe> (log);
        // Copied as the probe is made: a later change of probeStartProblem does not reach a probe
        // that already exists.
        p->startProblem = probeStartProblem;
        probe = p.get();
        return p;
    }
    juce::Image toImage (const zvcam::FrameRef& frame, int maxWidth, int maxHeight) override
    {
        if (frame.isEmpty())
            return {};
        // Fits the frame inside the limits, keeps its shape and never enlarges it. A 1920 x 1080
        // frame within 480 x 480 gives the smaller of 0.25 and 0.44, so 480 x 270. Each side is at
        // least one pixel, and the image is blank whatever the frame holds.
        const double k = std::min (1.0, std::min ((double) maxWidth / frame.width, (double) maxHeight / frame.height));
        return juce::Image (juce::Image::ARGB, std::max (1, (int) (frame.width * k)), std::max (1, (int) (frame.height * k)), true);
    }
    bool readBgra (const zvcam::FrameRef& frame, const PixelReader& read) override
    {
        auto* fake = dynamic_cast<FakeFrame*> (frame.buffer.get());
        if (fake == nullptr || fake->pixels.empty())
            return false;
        // The reader gets a pointer into the frame's own buffer, with rows of width times four
        // bytes, as makeFrame lays them out.
        read (fake->pixels.data(), frame.width, frame.height, (size_t) frame.width * 4);
        return true;
    }
    bool readBgraSmall (const zvcam::FrameRef& frame, int w, int h, const PixelReader& read) override
    {
        log.add ("backend.readBgraSmall", juce::String (w) + "x" + juce::String (h));
        // The requested size goes only into the log. The reader gets the picture at its full size
        // and must go by the width and height it is passed.
        return readBgra (frame, read);
    }
    zvcam::SegFrame toSegFrame (const zvcam::FrameRef& frame, double captureMs) override { return { frame, captureMs }; }
    zvcam::PlatformCaps caps() override
    {
        if (onCaps)
            onCaps();   // the real back end loads the person model here
        return platformCaps;
    }
    bool gpuLost() override { return lost; }
    bool recoverGpu() override
    {
        log.add ("backend.recoverGpu");
        // With recoveriesToFail at 2, the first two calls return false and leave the device lost;
        // the third clears the loss. Failed attempts are logged too.
        if (recoveriesToFail > 0)
        {
            --recoveriesToFail;
            return false;
        }
        lost = false;
        return true;
    }
    juce::String gpuLostReason() override { return "device removed"; }

    void setDescription (juce::String d)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        description = std::move (d);
    }
    // Each second's capture statistics in turn; the last one repeats.
    void scriptCaptureStats (std::deque<zvcam::CaptureStats> s)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        captureStats = std::move (s);
    }

    // Declared before the compositor, sink and window because they take a reference to it: members
    // are built in this order and destroyed in the reverse one.
    CallLog log;
    FakeCompositor fakeCompositor { log };
    FakeSink fakeSink { log };
    FakeWindow fakeWindow { log };
    std::vector<FakePlayer*> players;   // background, then crowd; owned by the engine
    FakeProbe* probe = nullptr;         // owned by the engine
    juce::StringArray cameraList { "cam-1" };
    std::atomic<int> permission { 0 };
    juce::String startProblem, platformProblem, probeStartProblem;
    bool hasProbe = true;
    std::atomic<double> formatFps { 30.0 };
    zvcam::PlatformCaps platformCaps;
    std::function<void()> onCaps;   // called at each caps()
    std::atomic<bool> lost { false };
    std::atomic<int> recoveriesToFail { 0 };
    std::function<void (bool)> permissionAnswer;
    std::function<void (zvcam::VirtualCameraState, const std::string&)> installReport;

private:
    // Two locks, because captureMutex is held for the whole capture callback: code run from the
    // callback can still ask for the description or the capture statistics, which use the other
    // one.
    mutable std::mutex mutex, captureMutex;
    FrameCallback callback;
    juce::String description;
    std::deque<zvcam::CaptureStats> captureStats;
};
}
