// The audio thread never allocates, locks, waits or touches files: every stage of
// the path is switched on and blocks of all sizes run through it.
#include "RealtimeFixture.h"
#include "BlockingCalls.h"

#include "camera/AudioLatencySource.h"
#include "app/CameraAudioLink.h"
#include "support/AllocCounter.h"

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

TEST_F (RealtimeSafety, NoAllocationNoLockNoWaitForAnyBlockSize)
{
    // Everything on: speaker mode with the suppressor, howl test, voice effects and
    // harmony, every music stage with the transposer engaged, mix-out, camera tap
    // and a recording.
    for (auto [id, v] : { std::pair { "SPEAKER_MODE", 1.0f }, { "HARMONY_ON", 1.0f }, { "VOICE_FX_MODE", 3.0f },
                          { "MUSIC_TRANSPOSE", 2.0f }, { "MUSIC_VOX_ON", 1.0f }, { "MUSIC_LEVEL_ON", 1.0f },
                          { "MUSIC_SPK_ON", 1.0f }, { "MUSIC_EQ_ON", 1.0f }, { "MUSIC_SPACE_ON", 1.0f },
                          { "MEQ4_GAIN", 6.0f } })
        set (id, v);
    NullFeed feed;
    p->recorderFeed = &feed;
    p->mixOutActive.store (true);
    p->getCameraAudioLink()->streamSpectrumTap()->enabled.store (true);
    p->rawInputCapture.store (true);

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
                for (int b = 0; b < 12; ++b)
                {
                    blocks.emplace_back (numChannels, n);
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < n; ++i)
                            blocks.back().setSample (ch, i, 0.2f * (float) std::sin (twoPi * 220.0 * (inputClock + i) / 48000.0)
                                                              * (1.0f + 0.3f * (float) ch));
                    inputClock += n;
                }
                juce::MidiBuffer midi;

                zorvatest::AllocCounter allocations;
                zorvatest::BlockingCallCounter waits;
                for (auto& buffer : blocks)
                {
                    const int frames = std::max (1, n * 441 / 480);
                    p->writeMusicSamples (musicL.data(), musicR.data(), std::min (frames, 8192), 44100.0);
                    p->processBlock (buffer, midi);
                }
                EXPECT_EQ (allocations.count(), 0) << numChannels << " channels, " << n << " samples";
                EXPECT_EQ (waits.count(), 0) << numChannels << " channels, " << n << " samples: " << waits.firstCall();
            }
        }
    }
    p->recorderFeed = nullptr;
}
