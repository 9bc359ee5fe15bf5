// The libpulse layer against a real, private PulseAudio server: devices and their
// facts, other applications' streams, modules, the default output, the program's own
// record and playback streams, change events and the loss of the server.
#include <gtest/gtest.h>

#include "routing/linux/PulseServer.h"
#include "support/AllocCounter.h"
#include "support/PrivatePulseServer.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"
#include "support/ToneJudge.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using soundserver::Device;
using soundserver::invalidIndex;
using pulsetest::waitUntil;

namespace
{
// These names also appear as plain literals in module arguments and options further down, so a
// rename has to reach those too. The combined-sink test also relies on sinkA sorting before sinkB.
const juce::String sinkA = "zorva_test_a", sinkB = "zorva_test_b";

// What a record or playback callback saw, written only on the I/O thread. The buffer
// is made before the stream starts, so the callback itself never allocates.
struct Capture
{
    // The default gives room for 192000 frames, four seconds at 48 kHz. Frames beyond that are
    // dropped by take(), not stored.
    explicit Capture (int maxFrames = 48000 * 4) : left ((size_t) maxFrames) {}

    // Keeps the first channel of each frame and counts the call through noteCall(). It runs on the
    // I/O thread while the test thread may be polling `written`.
    void take (const float* interleaved, int frames, int channels, double rate)
    {
        noteCall (frames, channels, rate);
        auto at = written.load();
        // Interleaved data puts the first channel of frame i at i * channels, so frame 3 of a
        // stereo block is read from index 6. The second condition stops the copy at the end of the
        // buffer, because growing it would allocate on the I/O thread.
        for (int i = 0; i < frames && at < left.size(); ++i)
            left[at++] = interleaved[(size_t) i * (size_t) channels];
        // Published after the samples are in place: a reader that sees the new count finds every
        // frame below it already written.
        written = at;
    }

    // Separate from take() so that a playback callback, which receives no samples, can record the
    // same facts. The allocation count belongs to the calling thread, so this has to be called
    // from the I/O thread itself.
    void noteCall (int frames, int channels, double rate)
    {
        const auto allocations = zorvatest::allocationsOnThisThread();
        // The first call sets the baseline, which leaves out whatever the thread allocated while
        // the stream was starting.
        if (calls == 0)
            firstAllocations = allocations;
        lastAllocations = allocations;
        ++calls;
        // The load and the store are two steps, which is enough because one thread writes here.
        // The atomics let the test thread read the values meanwhile.
        maxFrames = std::max (maxFrames.load(), frames);
        seenChannels = channels;
        seenRate = rate;
    }

    // The captured left channel from `skip` frames on.
    std::vector<float> samples (size_t skip = 0) const
    {
        // Copies only what was published before this load, so it can be called while the recording
        // goes on. With 48000 frames written and a skip of 4800 it returns 43200 samples; a skip
        // at or past the end returns an empty vector.
        const auto n = written.load();
        return skip < n ? std::vector<float> (left.begin() + (long) skip, left.begin() + (long) n) : std::vector<float>();
    }

    // Allocations the I/O thread made between the first and the last callback.
    std::int64_t allocationsBetweenCalls() const { return lastAllocations - firstAllocations; }

    std::vector<float> left;
    std::atomic<size_t> written { 0 };
    std::atomic<int> calls { 0 }, maxFrames { 0 }, seenChannels { 0 };
    std::atomic<double> seenRate { 0 };
    std::atomic<std::int64_t> firstAllocations { 0 }, lastAllocations { 0 };
};

using zorvatest::amplitudeAt;
using zorvatest::judgeTone;

// Largest absolute sample. An empty vector gives 0, so an upper limit on the result means
// something only after the caller has checked that audio arrived.
float peakOf (const std::vector<float>& x)
{
    float p = 0;
    for (auto v : x)
        p = std::max (p, std::abs (v));
    return p;
}

// Finds a device by its server name, not its description. The result points into the caller's
// vector, so that vector must be kept for as long as the pointer is used; null means no such
// device.
const Device* byName (const std::vector<Device>& devices, const juce::String& name)
{
    for (auto& d : devices)
        if (d.facts.name == name)
            return &d;
    return nullptr;
}

// Returns the first stream of the process, or null. As in byName(), the pointer is into the vector
// passed in and ends with it.
const soundserver::AppStream* streamOf (const std::vector<soundserver::AppStream>& streams, int pid)
{
    for (auto& s : streams)
        if (s.pid == pid)
            return &s;
    return nullptr;
}

class PulseServerTest : public pulsetest::ConnectedPulseTest
{
protected:
    // Starts a recording that feeds `capture`. The callback holds a reference, so the Capture must
    // outlive the stream; the tests declare it first, which destroys it last. With `followed` left
    // at invalidIndex the source is recorded as a whole. A fragment of 480 frames is 10 ms at 48
    // kHz.
    std::unique_ptr<soundserver::Stream> recordFrom (const juce::String& source, Capture& capture,
                                                     std::uint32_t followed = invalidIndex)
    {
        soundserver::RecordOptions options;
        options.source = source;
        options.monitorStream = followed;
        options.fragmentFrames = 480;
        return pulse->record (options, [&capture] (const float* data, int frames, int channels, double rate)
                              { capture.take (data, frames, channels, rate); });
    }
};

//==============================================================================
TEST_F (PulseServerTest, DevicesAndStateAreReadFromTheServer)
{
    EXPECT_TRUE (pulse->getError().isEmpty());
    const auto state = pulse->getState();
    EXPECT_EQ (state.defaultSink, sinkA);
    EXPECT_EQ (state.defaultSource, sinkA + ".monitor");
    EXPECT_EQ (state.serverName, "pulseaudio");
    EXPECT_TRUE (state.serverVersion.isNotEmpty());

    // Two sinks, each with its own monitor source, make four devices.
    const auto devices = pulse->getDevices();
    ASSERT_EQ (devices.size(), 4u);
    EXPECT_TRUE (devices[0].isSink && devices[1].isSink);   // sinks before sources
    EXPECT_FALSE (devices[2].isSink || devices[3].isSink);

    auto* sink = byName (devices, sinkA);
    auto* monitor = byName (devices, sinkA + ".monitor");
    ASSERT_NE (sink, nullptr);
    ASSERT_NE (monitor, nullptr);
    EXPECT_EQ (sink->facts.description, "Test Output A");
    EXPECT_TRUE (sink->facts.isNullSink);
    EXPECT_TRUE (sink->facts.isVirtual);
    EXPECT_FALSE (sink->facts.isMonitor);
    EXPECT_EQ (sink->channels, 2);
    EXPECT_EQ (sink->rate, 48000.0);
    EXPECT_GT (sink->configuredLatencyMs, 0.0);
    EXPECT_NE (sink->ownerModule, invalidIndex);

    EXPECT_EQ (monitor->facts.description, "Monitor of Test Output A");
    EXPECT_TRUE (monitor->facts.isMonitor);
    EXPECT_EQ (monitor->facts.monitorOf, sinkA);
    EXPECT_TRUE (monitor->facts.isNullSink);   // the other end of a virtual cable
    // The link runs both ways: a sink's monitorIndex is the index of its monitor source, and a
    // monitor's is the index of the sink it listens to.
    EXPECT_EQ (sink->monitorIndex, monitor->index);
    EXPECT_EQ (monitor->monitorIndex, sink->index);

    // The device rules read these facts as a virtual cable.
    std::vector<routing::DeviceFacts> facts;
    // The classification takes the facts of the whole device list, and picks the device in it by
    // its description.
    for (auto& d : devices)
        facts.push_back (d.facts);
    EXPECT_EQ (routing::classifyDevice ("Monitor of Test Output A", facts), routing::DeviceClass::VirtualCable);
    // The lookup goes by description and ignores the spaces around it. Pointers are compared, so
    // both helpers must return the same element of `devices`, not an equal copy.
    EXPECT_EQ (soundserver::findDevice (devices, " Test Output B ", true), byName (devices, sinkB));
}

TEST_F (PulseServerTest, ACombinedSinkNamesTheSinksItPlaysInto)
{
    const auto module = pulse->loadModule ("module-combine-sink",
                                           "sink_name=zorva_both slaves=zorva_test_a,zorva_test_b");
    ASSERT_NE (module, invalidIndex) << pulse->getError();
    const auto devices = pulse->getDevices();
    auto* both = byName (devices, "zorva_both");
    ASSERT_NE (both, nullptr);
    EXPECT_TRUE (both->facts.isCombined);
    EXPECT_EQ (both->ownerModule, module);
    // Sorted in a copy because the order in which the members are listed is not part of what is
    // tested. The sort is case-sensitive and puts sinkA first, as the expected text does.
    auto members = both->facts.members;
    members.sort (false);
    EXPECT_EQ (members.joinIntoString (","), sinkA + "," + sinkB);
    EXPECT_FALSE (byName (devices, sinkA)->facts.isCombined);
}

TEST_F (PulseServerTest, ModulesLoadUnloadAndFailuresAreReported)
{
    // Two levels of quoting are needed: the single quotes keep the property list together as one
    // module argument, and the double quotes keep the spaces inside the description.
    const auto module = pulse->loadModule ("module-null-sink",
                                           "sink_name=zorva_tap sink_properties='device.description=\"Zorva Music Tap\"'");
    ASSERT_NE (module, invalidIndex) << pulse->getError();
    // Held in a variable because `tap` points into it.
    const auto withTap = pulse->getDevices();
    auto* tap = soundserver::findDevice (withTap, "Zorva Music Tap", true);
    ASSERT_NE (tap, nullptr);
    EXPECT_EQ (tap->facts.name, "zorva_tap");
    EXPECT_EQ (tap->ownerModule, module);

    EXPECT_TRUE (pulse->unloadModule (module));
    // The temporary list lives until the end of the statement, long enough for a comparison with
    // null but not for keeping the pointer.
    EXPECT_EQ (byName (pulse->getDevices(), "zorva_tap"), nullptr);
    EXPECT_TRUE (pulse->getError().isEmpty());

    // Refusals leave the connection up and say why, until the next action succeeds.
    EXPECT_FALSE (pulse->unloadModule (module));
    EXPECT_TRUE (pulse->getError().isNotEmpty());
    EXPECT_EQ (pulse->loadModule ("module-that-does-not-exist", {}), invalidIndex);
    EXPECT_EQ (pulse->loadModule ("module-null-sink", "no_such_argument=1"), invalidIndex);
    // A blank module name is refused like an unknown one.
    EXPECT_EQ (pulse->loadModule ("  ", {}), invalidIndex);
    EXPECT_EQ (pulse->unloadModule (invalidIndex), false);
    EXPECT_TRUE (pulse->isConnected());
    EXPECT_TRUE (pulse->getError().isNotEmpty());
    // Setting the default that is already set still counts as a successful action, so it clears
    // the error the refusals left.
    EXPECT_TRUE (pulse->setDefaultSink (sinkA));
    EXPECT_TRUE (pulse->getError().isEmpty());
}

TEST_F (PulseServerTest, OtherApplicationsStreamsAreListedAndMoved)
{
    auto player = server->playTone (sinkB, 440.0, 0.3f, "Tone Player");
    // The player is a separate process whose stream appears some time after its start. Unless the
    // server knows the stream, the list read below would not have it.
    ASSERT_GT (server->streamOfProcess (player->pid()), -1) << server->log();

    const auto devices = pulse->getDevices();
    const auto streams = pulse->getPlaybackStreams();
    auto* stream = streamOf (streams, player->pid());
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->binary, "pacat");
    EXPECT_EQ (stream->appName, "Tone Player");
    EXPECT_EQ (stream->mediaName, "Tone Player tone");
    EXPECT_EQ (stream->sink, byName (devices, sinkB)->index);
    EXPECT_EQ (stream->ownerModule, invalidIndex);   // a client's stream, not a module's
    EXPECT_FALSE (stream->corked);

    ASSERT_TRUE (pulse->moveAppStream (stream->index, sinkA)) << pulse->getError();
    // The lists are snapshots, so the move shows only in a fresh one. The stream is found again by
    // its process, and the sink indices from `devices` still hold because no device has changed.
    const auto afterMove = pulse->getPlaybackStreams();
    auto* moved = streamOf (afterMove, player->pid());
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (moved->sink, byName (devices, sinkA)->index);

    // One unusable half per case: an unknown sink, an empty sink name, the invalid index, and an
    // index that no stream is expected to have.
    struct Case { std::uint32_t stream; const char* sink; };
    for (auto c : { Case { stream->index, "no_such_sink" }, Case { stream->index, "" },
                    Case { invalidIndex, "zorva_test_b" }, Case { 9999, "zorva_test_b" } })
        EXPECT_FALSE (pulse->moveAppStream (c.stream, c.sink)) << c.stream << " to '" << c.sink << "'";
    // The refused moves must also have had no effect: the stream is still there and still on
    // sinkA, where the last successful move put it.
    const auto afterRefusals = pulse->getPlaybackStreams();
    ASSERT_NE (streamOf (afterRefusals, player->pid()), nullptr);
    EXPECT_EQ (streamOf (afterRefusals, player->pid())->sink, byName (devices, sinkA)->index);
}

TEST_F (PulseServerTest, TheDefaultSinkChangesOnlyToASinkThatExists)
{
    EXPECT_TRUE (pulse->setDefaultSink (sinkB));
    // Read back through getState(), so the check covers what is reported afterwards and not just
    // the return value.
    EXPECT_EQ (pulse->getState().defaultSink, sinkB);
    EXPECT_FALSE (pulse->setDefaultSink ("no_such_sink"));
    EXPECT_FALSE (pulse->setDefaultSink (" "));
    // Neither refusal may disturb the choice made before, so the default is still sinkB and has
    // not fallen back to sinkA.
    EXPECT_EQ (pulse->getState().defaultSink, sinkB);
}

//==============================================================================
TEST_F (PulseServerTest, RecordingAMonitorHearsOnlyItsSink)
{
    // The tone goes to sinkA alone, which leaves sinkB's monitor with nothing but silence to
    // record.
    auto player = server->playTone (sinkA, 1000.0, 0.5f, "Tone");
    ASSERT_GT (server->streamOfProcess (player->pid()), -1);

    Capture onA, onB;
    auto recordA = recordFrom (sinkA + ".monitor", onA);
    auto recordB = recordFrom (sinkB + ".monitor", onB);
    ASSERT_NE (recordA, nullptr);
    ASSERT_TRUE (recordA->isRunning()) << recordA->getError();
    ASSERT_TRUE (recordB->isRunning()) << recordB->getError();
    EXPECT_TRUE (recordA->getError().isEmpty());
    EXPECT_NE (recordA->getIndex(), invalidIndex);
    EXPECT_EQ (recordA->getSampleRate(), 48000.0);   // rate 0: the source's own

    // Both recordings must reach one second. Without the wait for onB, its silence could be that
    // of a capture that never received anything.
    ASSERT_TRUE (waitUntil ([&] { return onA.written >= 48000 && onB.written >= 48000; }, 20000));
    // The streams end before the captures are judged, so the counters read below no longer move.
    recordA.reset();
    recordB.reset();

    // pacat may play late on a busy machine; the tone is judged where it is unbroken.
    const auto tone = judgeTone (onA.samples (4800), 48000.0);
    EXPECT_GE (tone.seconds (48000.0), 0.2) << tone.describe (48000.0);
    EXPECT_NEAR (tone.frequency, 1000.0, 5.0) << tone.describe (48000.0);
    EXPECT_NEAR (tone.amplitude, 0.5, 0.05) << tone.describe (48000.0);
    // An amplitude of 1.0e-4 is -80 dB, far below the 0.5 that any leak of the tone from sinkA
    // would be measured against.
    EXPECT_LT (peakOf (onB.samples()), 1.0e-4f);
    EXPECT_EQ (onA.seenChannels, 2);
    EXPECT_EQ (onA.seenRate, 48000.0);
    // A callback may bring less than the fragment recordFrom() asked for, but not more.
    EXPECT_LE (onA.maxFrames, 480);
    EXPECT_EQ (onA.allocationsBetweenCalls(), 0);
}

TEST_F (PulseServerTest, RecordingOneStreamLeavesOutTheOthersOnItsSink)
{
    auto first = server->playTone (sinkA, 440.0, 0.4f, "First");
    auto second = server->playTone (sinkA, 1500.0, 0.4f, "Second");
    ASSERT_GT (server->streamOfProcess (first->pid()), -1);
    // Kept signed until the check against -1 has passed; only then is the cast to an unsigned
    // stream index meaningful.
    const auto followed = server->streamOfProcess (second->pid());
    ASSERT_GT (followed, -1);

    Capture capture;
    // No source is named: the stream to follow decides what is recorded. Both tones play into the
    // same sink, so its plain monitor would carry 440 Hz as well.
    auto record = recordFrom ({}, capture, (std::uint32_t) followed);
    ASSERT_TRUE (record->isRunning()) << record->getError();
    // Half a second of audio; after the skip of 4800 frames at least 19200 are left, 0.4 s, to
    // find 0.1 s of unbroken tone in.
    ASSERT_TRUE (waitUntil ([&] { return capture.written >= 24000; }, 20000));

    const auto tone = judgeTone (capture.samples (4800), 48000.0);
    EXPECT_GE (tone.seconds (48000.0), 0.1) << tone.describe (48000.0);
    EXPECT_NEAR (tone.frequency, 1500.0, 8.0) << tone.describe (48000.0);
    EXPECT_NEAR (tone.amplitude, 0.4, 0.05) << tone.describe (48000.0);
    // Looks for the other player's tone in the very stretch that was judged. runStart counts from
    // the start of the judged samples, so the same skip of 4800 is needed here. The limit is a
    // fortieth of the level at which that tone plays.
    EXPECT_LT (amplitudeAt (capture.samples (4800), 440.0, 48000.0, tone.runStart, tone.runLength), 0.01);

    // The stream it follows ends: the recording ends with it and says so.
    second.reset();
    EXPECT_TRUE (waitUntil ([&] { return ! record->isRunning(); }, 20000));
    EXPECT_TRUE (record->getError().isNotEmpty());
}

TEST_F (PulseServerTest, PeakDetectionGivesLevels)
{
    auto player = server->playTone (sinkA, 300.0, 0.25f, "Tone");
    ASSERT_GT (server->streamOfProcess (player->pid()), -1);

    // Holds levels rather than audio: at 100 per second, 2000 of them last 20 seconds, longer than
    // the wait below.
    Capture capture (2000);
    soundserver::RecordOptions options;
    options.source = sinkA + ".monitor";
    // Each value received is then the peak of a stretch of sound. At 100 values per second a
    // stretch is 10 ms, or three full periods of the 300 Hz tone, so every level taken during the
    // tone should come close to its amplitude of 0.25.
    options.peakDetect = true;
    options.channels = 1;
    options.rate = 100;
    // Five levels per fragment, so a callback is due about every 50 ms.
    options.fragmentFrames = 5;
    auto record = pulse->record (options, [&capture] (const float* data, int frames, int channels, double rate)
                                 { capture.take (data, frames, channels, rate); });
    ASSERT_TRUE (record->isRunning()) << record->getError();

    // The tone comes from another program, which a busy machine may starve for a while:
    // its silent stretches give silent levels. So the levels are read until a steady
    // stretch of 30 (0.3 s) shows the tone, which they must at the tone's level.
    constexpr size_t steady = 30;
    // Length of the longest row of levels above 0.2, which is four fifths of the tone's 0.25. It
    // takes a new snapshot on each call, so the wait can repeat it while levels still arrive.
    const auto longestLoudRun = [&capture]
    {
        size_t run = 0, longest = 0;
        for (auto p : capture.samples (10))
        {
            // One quiet level starts the count again: 12 loud, 1 silent and 30 loud levels give
            // 30, not 42.
            run = p > 0.2f ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        return longest;
    };
    EXPECT_TRUE (waitUntil ([&] { return capture.written >= 50 && longestLoudRun() >= steady; }, 15000));
    record.reset();

    EXPECT_EQ (capture.seenRate, 100.0);
    EXPECT_EQ (capture.seenChannels, 1);
    const auto peaks = capture.samples (10);
    ASSERT_FALSE (peaks.empty());
    // The highest level is checked as well, because the runs only show that levels exceed 0.2 and
    // would not notice values that are too high.
    EXPECT_NEAR (peakOf (peaks), 0.25f, 0.03f);
    // Used only in the failure message, to tell scattered loud levels from none at all.
    const auto loud = std::count_if (peaks.begin(), peaks.end(), [] (float p) { return p > 0.2f; });
    EXPECT_GE (longestLoudRun(), steady) << loud << " of " << peaks.size() << " levels show the tone, none "
                                         << steady << " in a row";
}

TEST_F (PulseServerTest, PlaybackReachesItsSinkAsAStreamOfThisProgram)
{
    Capture played;
    // Lives outside the callback so that the sine goes on smoothly from one block to the next.
    // Starting each block at zero would put a jump at every block boundary and spoil the tone that
    // is judged.
    double phase = 0;
    soundserver::PlaybackOptions options;
    options.sink = sinkB;
    options.streamName = "Mix Out";
    auto play = pulse->play (options, [&] (float* out, int frames, int channels, double rate)
    {
        played.noteCall (frames, channels, rate);
        for (int i = 0; i < frames; ++i)
        {
            const auto v = 0.25f * (float) std::sin (phase);
            // The step follows the rate handed to the callback: at 48000 it is about 0.092
            // radians, some 68.6 frames per period.
            phase += 2.0 * juce::MathConstants<double>::pi * 700.0 / rate;
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = v;
        }
    });
    ASSERT_NE (play, nullptr);
    ASSERT_TRUE (play->isRunning()) << play->getError();
    // The options name no rate, so the stream takes the one its sink runs at.
    EXPECT_EQ (play->getSampleRate(), 48000.0);

    Capture heard;
    auto record = recordFrom (sinkB + ".monitor", heard);
    // 0.7 s is recorded and the first 0.2 s is skipped, which leaves 0.5 s in which half must be
    // unbroken tone.
    ASSERT_TRUE (waitUntil ([&] { return heard.written >= 33600; }, 20000));
    const auto tone = judgeTone (heard.samples (9600), 48000.0);
    EXPECT_GE (tone.seconds (48000.0), 0.25) << tone.describe (48000.0) << ", underruns " << play->getXRunCount();
    EXPECT_NEAR (tone.frequency, 700.0, 4.0) << tone.describe (48000.0);
    EXPECT_NEAR (tone.amplitude, 0.25, 0.03) << tone.describe (48000.0);
    // Zero is allowed, negative is not: a stream that never ran reports its latency as a negative
    // number.
    EXPECT_GE (play->getLatencyMs(), 0.0);

    const auto streams = pulse->getPlaybackStreams();
    // The playback list includes this program's own streams, found here by the test's own process
    // id. The recording does not get in the way, as it is not a playback stream.
    auto* mine = streamOf (streams, (int) getpid());
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (mine->index, play->getIndex());
    EXPECT_EQ (mine->mediaName, "Mix Out");
    EXPECT_EQ (mine->appName, "Zorva Studio");

    // The streams may outlive the server object that made them.
    pulse.reset();
    EXPECT_TRUE (play->isRunning());
    play.reset();
    record.reset();
    // Read after the stream is gone, so no callback can still change the counts. The fragment
    // length was not set in the options, so this also holds the default to at most 480 frames.
    EXPECT_LE (played.maxFrames, 480);
    EXPECT_EQ (played.allocationsBetweenCalls(), 0);
}

// The server keeps the buffer the stream asked for, two or three requests long, also
// after the stream starved it; the starving is counted, and the latency comes from the
// server's timing updates.
TEST_F (PulseServerTest, APlaybackStreamKeepsItsBufferAndCountsWhatItStarved)
{
    struct Case { int fragment, fragments; };
    // At 48 kHz the buffers are 512 frames, about 10.7 ms, and 1440 frames, 30 ms.
    for (auto c : { Case { 256, 2 }, Case { 480, 3 } })
    {
        SCOPED_TRACE (testing::Message() << c.fragment << " x " << c.fragments);
        // Declared before the stream because its callback refers to them, and made anew for each
        // case so that one case's counts do not reach the next.
        std::atomic<int> calls { 0 }, starve { 0 };
        soundserver::PlaybackOptions options;
        options.sink = sinkB;
        options.fragmentFrames = c.fragment;
        options.bufferFragments = c.fragments;
        auto play = pulse->play (options, [&] (float* out, int frames, int channels, double)
        {
            std::fill (out, out + frames * channels, 0.1f);
            ++calls;
            // Starved on purpose: the I/O thread answers far too late, a few times.
            if (starve.load() > 0)
            {
                // Counted down by the callback itself, so the test can tell from zero that all the
                // late answers have begun. The 40 ms sleep is longer than either buffer lasts, so
                // the server runs dry.
                --starve;
                std::this_thread::sleep_for (std::chrono::milliseconds (40));
            }
        });
        ASSERT_TRUE (play->isRunning()) << play->getError();
        // A latency above zero shows that a timing update has arrived; twenty callbacks show that
        // the stream has got past its start.
        ASSERT_TRUE (waitUntil ([&] { return calls.load() > 20 && play->getLatencyMs() > 0.0; }, 20000));

        // The server fits the device's own latency into the buffer, so it grants the
        // asked length to within a fragment.
        const auto granted = play->getBufferAttributes();
        // For 256 x 2 this accepts 256 to 768 frames, for 480 x 3 it accepts 960 to 1920.
        EXPECT_NEAR (granted.targetFrames, c.fragment * c.fragments, c.fragment);
        EXPECT_EQ (granted.requestFrames, c.fragment);
        // One fragment of prebuffer lets playback start, and start again after an underrun, as
        // soon as a single fragment is in, instead of waiting for the full buffer.
        EXPECT_EQ (granted.prebufferFrames, c.fragment);
        // What the server holds and the null sink adds: more than nothing, not seconds.
        EXPECT_LT (play->getLatencyMs(), 250.0);

        // Underruns from the start of the stream may already be counted, so only the increase from
        // here on is judged.
        const int before = play->getXRunCount();
        starve = 5;
        EXPECT_TRUE (waitUntil ([&] { return starve.load() == 0 && play->getXRunCount() > before; }, 20000))
            << "underruns " << play->getXRunCount();
        const int afterStarving = calls.load();
        // Twenty more callbacks show that the stream came back by itself. Only then are the
        // attributes compared, since a server that enlarges a starved buffer would have done so by
        // now.
        ASSERT_TRUE (waitUntil ([&] { return calls.load() > afterStarving + 20; }, 20000));
        EXPECT_EQ (play->getBufferAttributes().targetFrames, granted.targetFrames);
        EXPECT_EQ (play->getBufferAttributes().serverChanges, 0);
        EXPECT_GE (play->getLatencyMs(), 0.0);
        EXPECT_LT (play->getLatencyMs(), 250.0);
    }
}

TEST_F (PulseServerTest, StreamsThatCannotWorkFailWithAReason)
{
    auto ignore = [] (const float*, int, int, double) {};
    struct Case { const char* what; soundserver::RecordOptions options; bool withCallback; };
    // Starts from options that would work and applies one change, so each case can fail only for
    // the reason it names. The case without a callback leaves the options as they are.
    auto make = [] (auto change) { soundserver::RecordOptions o; o.source = "zorva_test_a.monitor"; change (o); return o; };
    const Case cases[] = {
        { "no channels",       make ([] (auto& o) { o.channels = 0; }), true },
        { "too many channels", make ([] (auto& o) { o.channels = 200; }), true },
        { "negative rate",     make ([] (auto& o) { o.rate = -1; }), true },
        { "absurd rate",       make ([] (auto& o) { o.rate = 1.0e9; }), true },
        { "empty fragment",    make ([] (auto& o) { o.fragmentFrames = 0; }), true },
        { "no callback",       make ([] (auto&) {}), false },
        { "unknown source",    make ([] (auto& o) { o.source = "no_such_source"; }), true },
        { "unknown stream",    make ([] (auto& o) { o.source = {}; o.monitorStream = 9999; }), true },
    };
    for (auto& c : cases)
    {
        auto s = c.withCallback ? pulse->record (c.options, ignore) : pulse->record (c.options, nullptr);
        // While the connection is up, a failed start still returns a stream object, which carries
        // the reason. Null is what record() and play() return when there is no connection at all.
        ASSERT_NE (s, nullptr) << c.what;
        EXPECT_FALSE (s->isRunning()) << c.what;
        EXPECT_TRUE (s->getError().isNotEmpty()) << c.what;
        // A negative latency means there is none to report, which keeps it apart from a real
        // latency of zero.
        EXPECT_LT (s->getLatencyMs(), 0.0) << c.what;
    }

    soundserver::PlaybackOptions options;
    options.sink = "no_such_sink";
    auto play = pulse->play (options, [] (float* out, int frames, int channels, double) { std::fill (out, out + frames * channels, 0.0f); });
    ASSERT_NE (play, nullptr);
    EXPECT_FALSE (play->isRunning());
    EXPECT_TRUE (play->getError().isNotEmpty());
    EXPECT_TRUE (pulse->isConnected());
}

TEST_F (PulseServerTest, StreamsFailInsteadOfMovingWhenTheirDeviceGoes)
{
    const auto module = pulse->loadModule ("module-null-sink", "sink_name=zorva_gone");
    ASSERT_NE (module, invalidIndex);
    Capture capture;
    // One stream reads from the device and one plays into it, so that removing a single module
    // takes the ground from both kinds.
    auto record = recordFrom ("zorva_gone.monitor", capture);
    soundserver::PlaybackOptions options;
    options.sink = "zorva_gone";
    auto play = pulse->play (options, [] (float* out, int frames, int channels, double) { std::fill (out, out + frames * channels, 0.0f); });
    ASSERT_TRUE (record->isRunning() && play->isRunning());

    ASSERT_TRUE (pulse->unloadModule (module));
    // The server tells the streams of the loss after the unload has been answered, so both are
    // waited for.
    EXPECT_TRUE (waitUntil ([&] { return ! record->isRunning() && ! play->isRunning(); }));
    EXPECT_TRUE (record->getError().isNotEmpty());
    EXPECT_TRUE (play->getError().isNotEmpty());
    // PulseAudio can move the streams of a vanished sink to another one. A stream of this process
    // still in the list would mean that this had happened.
    EXPECT_EQ (streamOf (pulse->getPlaybackStreams(), (int) getpid()), nullptr);   // not carried to another sink
}

//==============================================================================
TEST_F (PulseServerTest, ListenersHearChangesOnTheirOwnThreadAndMayCallTheServer)
{
    std::atomic<int> calls { 0 }, streamsSeen { 0 };
    std::atomic<bool> onTestThread { false };
    const auto testThread = std::this_thread::get_id();
    const int handle = pulse->addChangeListener ([&]
    {
        // Once true it stays true, so one call on the test's thread is enough to fail the check,
        // whichever call it was.
        onTestThread = onTestThread || std::this_thread::get_id() == testThread;
        // The query needs an answer from the server while the listener is running, so it can only
        // work if the listener does not block the thread that receives answers.
        streamsSeen = (int) pulse->getPlaybackStreams().size();
        ++calls;
    });
    EXPECT_NE (handle, 0);

    // A listener that removes itself while it runs.
    std::atomic<int> onceCalls { 0 };
    int once = 0;
    // Captured by reference because the handle is known only after addChangeListener() has
    // returned, while the listener needs it at its first call.
    once = pulse->addChangeListener ([&] { ++onceCalls; pulse->removeChangeListener (once); });

    auto player = server->playTone (sinkA, 440.0, 0.2f, "Tone");
    // The tone player is the only playback stream here, so a count of 1 shows that the listener
    // ran after it appeared and got a current list.
    EXPECT_TRUE (waitUntil ([&] { return streamsSeen == 1; }));
    EXPECT_FALSE (onTestThread);
    // Loading a sink is a second change of another kind, to show that the listener is told again
    // and not just once.
    EXPECT_EQ (pulse->loadModule ("module-null-sink", "sink_name=zorva_more") == invalidIndex, false);
    EXPECT_TRUE (waitUntil ([&] { return calls >= 2; }));

    pulse->removeChangeListener (handle);
    // Read after the removal has returned: a call that was still to finish, or came later, would
    // raise the count and fail the check below.
    const int before = calls;
    player.reset();
    // That nothing happens cannot be waited for, so the end of the player gets a fixed half second
    // in which to reach a listener that should no longer be there.
    juce::Thread::sleep (500);
    EXPECT_EQ (calls, before);
    // Several changes have passed by now, yet the listener that removed itself was called for the
    // first one only.
    EXPECT_EQ (onceCalls, 1);
}

TEST_F (PulseServerTest, LosingTheServerIsReportedAndNothingHangs)
{
    std::atomic<int> calls { 0 };
    pulse->addChangeListener ([&] { ++calls; });
    Capture capture;
    auto record = recordFrom (sinkA + ".monitor", capture);
    ASSERT_TRUE (record->isRunning());

    server->kill();
    EXPECT_TRUE (waitUntil ([&] { return ! pulse->isConnected(); }));
    EXPECT_EQ (pulse->getError(), "The connection to the sound server was lost.");
    // Losing the server counts as a change too, so a listener learns of it without having to poll
    // isConnected().
    EXPECT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_TRUE (waitUntil ([&] { return ! record->isRunning(); }));
    EXPECT_TRUE (record->getError().isNotEmpty());

    // Without a connection, queries return empty results and actions their failure value:
    // invalidIndex, false or null. A caller needs no check of its own before each call.
    EXPECT_TRUE (pulse->getDevices().empty());
    EXPECT_TRUE (pulse->getPlaybackStreams().empty());
    EXPECT_TRUE (pulse->getState().defaultSink.isEmpty());
    EXPECT_EQ (pulse->loadModule ("module-null-sink", {}), invalidIndex);
    EXPECT_FALSE (pulse->setDefaultSink (sinkA));
    EXPECT_EQ (pulse->record ({}, [] (const float*, int, int, double) {}), nullptr);
    // None of them waited for an answer from the server that is gone.
    EXPECT_FALSE (pulse->gaveUpWaiting());
}

TEST_F (PulseServerTest, AServerThatStopsAnsweringDoesNotHoldTheCaller)
{
    // Shows that the query works on this server, so the empty list that follows comes from the
    // freeze.
    ASSERT_FALSE (pulse->getDevices().empty());
    server->freeze();
    const auto devices = pulse->getDevices();
    // Thawed straight after the query and before the checks, so that the rest of the test and its
    // teardown meet a server that answers.
    server->thaw();
    // The query came back empty, given up at the layer's own time-out.
    EXPECT_TRUE (devices.empty());
    EXPECT_EQ (pulse->getError(), "The sound server did not answer in time.");
    EXPECT_TRUE (pulse->gaveUpWaiting());

    // The late answer to the query that was given up is ignored, and the next one works.
    EXPECT_TRUE (waitUntil ([&] { return ! pulse->getDevices().empty(); }));
    EXPECT_TRUE (pulse->isConnected());
    // The flag was true a moment ago. The query that succeeded cleared it, so it speaks of the
    // latest exchange and not of the whole connection.
    EXPECT_FALSE (pulse->gaveUpWaiting());
}

// A server that is slow to make a stream (one held up by a hung device): a stream that
// may start in the background is handed out at once and runs once made; streams given up
// or dropped before the server made them end themselves on the server once made.
TEST_F (PulseServerTest, AStreamTheServerIsSlowToMakeHoldsNobodyAndIsNotLeftOnTheServer)
{
    // The name matters here: it is how the three streams are told apart in the server's own list
    // at the end.
    auto optionsNamed = [] (const juce::String& name, bool inBackground)
    {
        soundserver::RecordOptions options;
        options.source = sinkA + ".monitor";
        options.streamName = name;
        options.startInBackground = inBackground;
        return options;
    };
    Capture ignored, kept;
    auto take = [] (Capture& c) { return [&c] (const float* data, int frames, int channels, double rate) { c.take (data, frames, channels, rate); }; };

    server->freeze();
    // Made in this order, the server makes them in this order too: once the last one
    // runs, the other two have been made.
    auto givenUp = pulse->record (optionsNamed ("given up", false), take (ignored));
    auto dropped = pulse->record (optionsNamed ("dropped", true), take (ignored));
    auto background = pulse->record (optionsNamed ("kept", true), take (kept));
    // Dropped while the server has not yet made it, so no object is left on this side to end the
    // stream later.
    dropped.reset();
    ASSERT_NE (givenUp, nullptr);
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (givenUp->getError(), "The sound device did not start in time.");
    EXPECT_FALSE (background->isRunning());
    // A stream that is still starting is neither running nor failed: the empty error is what tells
    // it from `givenUp`.
    EXPECT_TRUE (background->getError().isEmpty());
    server->thaw();

    ASSERT_TRUE (waitUntil ([&] { return background->isRunning(); })) << background->getError();
    EXPECT_TRUE (waitUntil ([&] { return kept.written >= 4800; }));
    // Polled, because a stream the server makes after the thaw may be listed for a moment before
    // it is ended. The quotes in the search text match the whole name as pactl prints it.
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto listed = server->pactl ({ "list", "source-outputs" });
        return listed.contains ("\"kept\"") && ! listed.contains ("\"given up\"") && ! listed.contains ("\"dropped\"");
    })) << server->pactl ({ "list", "source-outputs" });
    givenUp.reset();
    background.reset();
    // With the remaining two objects gone the server must list no recording at all, whatever its
    // name.
    EXPECT_TRUE (waitUntil ([&] { return server->pactl ({ "list", "short", "source-outputs" }).trim().isEmpty(); }));
}

//==============================================================================

TEST (PulseServerAbsent, WithoutAServerEverythingFailsQuicklyAndSaysWhy)
{
    zorvatest::ScratchFolder scratch;
    // Points libpulse at a socket path where nothing exists, so a sound server running on the
    // machine is not found by accident. It must be set before connectPulse() is called.
    zorvatest::ScopedVariable variable ("PULSE_SERVER", "unix:" + scratch.folder.getChildFile ("nothing-here").getFullPathName());

    // The refused connection is told at once: nothing was waited for.
    auto pulse = soundserver::connectPulse();
    EXPECT_FALSE (pulse->isConnected());
    EXPECT_EQ (pulse->getError(), "No sound server is running (PulseAudio or PipeWire).");
    EXPECT_FALSE (pulse->gaveUpWaiting());
    EXPECT_TRUE (pulse->getDevices().empty());
    EXPECT_TRUE (pulse->getPlaybackStreams().empty());
    EXPECT_TRUE (pulse->getState().serverName.isEmpty());
    EXPECT_EQ (pulse->loadModule ("module-null-sink", {}), invalidIndex);
    EXPECT_FALSE (pulse->unloadModule (1));
    EXPECT_FALSE (pulse->moveAppStream (1, "x"));
    EXPECT_FALSE (pulse->setDefaultSink ("x"));
    EXPECT_EQ (pulse->record ({}, [] (const float*, int, int, double) {}), nullptr);
    EXPECT_EQ (pulse->play ({}, [] (float*, int, int, double) {}), nullptr);
}

TEST (PulseServerAbsent, AServerThatNeverAnswersDoesNotHangTheCaller)
{
    zorvatest::ScratchFolder scratch;
    const auto socketFile = scratch.folder.getChildFile ("mute");
    // The socket exists and listens, so connecting to it succeeds and only the reply is missing.
    // That is a different failure from the refused connection in the test above, and only a
    // time-out can end it.
    pulsetest::SilentSocket silent (socketFile);
    ASSERT_TRUE (silent.isListening());
    zorvatest::ScopedVariable variable ("PULSE_SERVER", "unix:" + socketFile.getFullPathName());

    // The connection is given up at the layer's own time-out, not waited on for ever.
    auto pulse = soundserver::connectPulse();
    EXPECT_FALSE (pulse->isConnected());
    EXPECT_EQ (pulse->getError(), "The sound server did not answer in time.");
    EXPECT_TRUE (pulse->gaveUpWaiting());
}
}
