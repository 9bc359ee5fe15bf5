// The audio thread never allocates, locks, waits or touches files: every stage of
// the path is switched on and blocks of all sizes run through it.
#include "RealtimeFixture.h"
#include "BlockingCalls.h"

#include "camera/AudioLatencySource.h"
#include "app/CameraAudioLink.h"
#include "dsp/ParameterTable.h"
#include "support/AllocCounter.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace rtest;

TEST (BlockingCallCounter, NoticesLocksWaitsAndSleeps)
{
    std::mutex mutex;
    juce::CriticalSection section;
    zorvatest::BlockingCallCounter waits;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const juce::ScopedLock lock (section);
    }
    std::this_thread::sleep_for (std::chrono::microseconds (1));
    EXPECT_EQ (waits.count(), 3);

    // Try-locks and spin locks are allowed on the audio thread.
    zorvatest::BlockingCallCounter none;
    if (mutex.try_lock())
        mutex.unlock();
    juce::SpinLock spin;
    {
        const juce::SpinLock::ScopedLockType lock (spin);
    }
    EXPECT_EQ (none.count(), 0) << none.firstCall();
}

namespace
{
struct NullFeed : audiopath::RecorderFeed
{
    bool isRecording() const noexcept override { return true; }
    void write (const float*, const float*, const float*, const float*, const float*, const float*, const float*, int) noexcept override {}
};
}

using RealtimeSafety = RealtimeFixture;

namespace
{
// The parameters a user changes while singing that make the path switch something:
// choices (modes, EQ band types, harmony voice) and on/off switches. Each block sets
// every one of them to its next value in turn (as a fraction of its range).
juce::StringArray switchedParameters()
{
    juce::StringArray ids { paramid::musicTranspose, paramid::reverbMode, paramid::voiceFxMode, paramid::compMode, paramid::autotuneMode,
                            paramid::harmonyVoice, paramid::eqPreset, paramid::bypass, paramid::tuneOn, paramid::reverbOn, paramid::echoOn, paramid::harmonyOn,
                            paramid::speakerMode, paramid::musicVoxOn, paramid::musicLevelOn, paramid::musicSpkOn, paramid::musicEqOn,
                            paramid::musicSpaceOn, paramid::scale, paramid::key };
    for (int band = 0; band < 6; ++band)
        for (const char* field : { "TYPE", "ON" })
            ids.add (CalvaneAudioProcessor::eqParamId (band, field));
    for (int band = 0; band < 8; ++band)
        for (const char* field : { "TYPE", "ON" })
            ids.add ("MEQ" + juce::String (band + 1) + "_" + field);
    return ids;
}
}

TEST_F (RealtimeSafety, NoAllocationNoLockNoWaitForAnyBlockSize)
{
    // Everything on: speaker mode with the suppressor, howl test, voice effects and
    // harmony, every music stage with the transposer engaged, mix-out, camera tap
    // and a recording. Between the counted blocks the modes, band types, switches and
    // the transposition change, as a user changes them while the audio runs.
    for (auto [id, v] : { std::pair { paramid::speakerMode, 1.0f }, { paramid::harmonyOn, 1.0f }, { paramid::voiceFxMode, 3.0f },
                          { paramid::musicTranspose, 2.0f }, { paramid::musicVoxOn, 1.0f }, { paramid::musicLevelOn, 1.0f },
                          { paramid::musicSpkOn, 1.0f }, { paramid::musicEqOn, 1.0f }, { paramid::musicSpaceOn, 1.0f },
                          { "MEQ4_GAIN", 6.0f } })
        set (id, v);
    NullFeed feed;
    p->setRecorderFeed (&feed);
    p->setMixOutActive (true);
    p->getCameraAudioLink()->streamSpectrumTap()->enabled.store (true);
    p->rawInputCapture.store (true);

    std::vector<juce::RangedAudioParameter*> switched;
    for (auto& id : switchedParameters())
    {
        switched.push_back (p->parameters.getParameter (id));
        ASSERT_NE (switched.back(), nullptr) << id;
    }
    // Fractions that reach every value of the small choices and both ends of each switch
    // and of the transposition; the parameters are offset so they do not move in step.
    const float steps[] = { 0.0f, 1.0f, 0.25f, 0.75f, 0.5f, 0.1f, 0.9f, 0.4f, 0.6f, 0.3f, 0.7f };
    int changeIndex = 0;
    auto changeEverything = [&]
    {
        ++changeIndex;
        for (size_t k = 0; k < switched.size(); ++k)
            switched[k]->setValueNotifyingHost (steps[(size_t) (changeIndex + (int) k) % std::size (steps)]);
    };

    const int sizes[] = { 1, 7, 64, 256, 441, 1024, 4096, 4097, 8192 };
    std::vector<float> musicL (8192), musicR (8192);
    for (size_t k = 0; k < musicL.size(); ++k)
    {
        musicL[k] = 0.3f * (float) std::sin (twoPi * 330.0 * (double) k / 44100.0);
        musicR[k] = 0.3f * (float) std::sin (twoPi * 440.0 * (double) k / 44100.0);
    }

    for (int numChannels : { 1, 2 })
    {
        prepare (48000.0, numChannels, 8192);
        for (bool howl : { false, true })
        {
            p->ringOutActive.store (howl);
            p->ringOutGainDb.store (howl ? 6.0f : 0.0f);
            for (int n : sizes)
            {
                // Buffers are made before counting; so are the input signals.
                std::vector<juce::AudioBuffer<float>> blocks;
                for (int b = 0; b < 24; ++b)
                {
                    blocks.emplace_back (numChannels, n);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < n; ++i)
                            blocks.back().setSample (ch, i, 0.2f * (float) std::sin (twoPi * 220.0 * (inputClock + i) / 48000.0)
                                                              * (1.0f + 0.3f * (float) ch));
                    inputClock += n;
                }
                juce::MidiBuffer midi;

                // Only the audio thread's work is counted: the parameter changes are the
                // message thread's (they notify listeners under a lock).
                std::int64_t allocations = 0;
                int waits = 0;
                std::string firstWait;
                for (auto& buffer : blocks)
                {
                    changeEverything();
                    zorvatest::AllocCounter allocated;
                    zorvatest::BlockingCallCounter waited;
                    const int frames = std::max (1, n * 441 / 480);
                    p->writeMusicSamples (musicL.data(), musicR.data(), std::min (frames, 8192), 44100.0);
                    p->processBlock (buffer, midi);
                    allocations += allocated.count();
                    waits += waited.count();
                    if (firstWait.empty())
                        firstWait = waited.firstCall();
                }
                EXPECT_EQ (allocations, 0) << numChannels << " channels, " << n << " samples";
                EXPECT_EQ (waits, 0) << numChannels << " channels, " << n << " samples: " << firstWait;
            }
        }
    }
    p->setRecorderFeed (nullptr);
}

namespace
{
// Keeps the compiler from removing an allocation whose memory is never used.
void* volatile escaped = nullptr;
void* escape (void* p)
{
    escaped = p;
    return escaped;
}
}

TEST (AllocationCounter, CountsTheCAllocatorsAsWellAsNew)
{
    struct Case { const char* name; std::function<void()> allocate; };
    const Case cases[] = {
        { "new", [] { delete static_cast<int*> (escape (new int (1))); } },
        { "malloc", [] { std::free (escape (std::malloc (16))); } },
        { "calloc", [] { std::free (escape (std::calloc (4, 4))); } },
        { "realloc", [] { std::free (escape (std::realloc (nullptr, 4096))); } },
        { "posix_memalign", [] { void* q = nullptr; ASSERT_EQ (posix_memalign (&q, 64, 256), 0); std::free (escape (q)); } },
        { "aligned_alloc", [] { std::free (escape (std::aligned_alloc (64, 256))); } },
    };
    for (const auto& c : cases)
    {
        zorvatest::AllocCounter counter;
        c.allocate();
        EXPECT_GE (counter.count(), 1) << c.name;
    }
}
