// Takes recorded through the real processor, with synthetic input and no sound card:
// the saved mask's stems, all in step, and an audio thread that never waits while
// the recorder writes.
#include "app/RealtimeFixture.h"
#include "app/BlockingCalls.h"
#include "dsp/ParameterTable.h"
#include "support/AllocCounter.h"
#include "../../takes/TakeFixtures.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeStems.h"
#include "takes/LoudnessMeter.h"

#include <thread>

using namespace rtest;

namespace
{
// Index of the largest absolute sample.
long long loudestAt (const std::vector<float>& x)
{
    // Only a strictly louder sample replaces the best one, so the first of equals wins: { 0.1,
    // -0.5, 0.5 } gives 1. Empty or silent input gives 0, so the result alone does not prove that
    // there was a sound.
    long long best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[(size_t) best]))
            best = (long long) i;
    return best;
}

struct ProcessorRecording : RealtimeFixture
{
    // JUCE only picks an unused name here and creates nothing; the folder appears when a take is
    // recorded into it.
    juce::File folder = juce::File::createTempFile ("recordings");

    void TearDown() override
    {
        RealtimeFixture::TearDown();
        folder.deleteRecursively();
    }

    // Records one take around play() and returns its folder. The mask is saved as the setting
    // first, and the -1 given to startRecording makes it use that saved mask. On failure the test
    // is marked failed and an empty File comes back, so callers check isDirectory().
    juce::File record (int mask, const std::function<void()>& play)
    {
        p->setRecordStems (mask);
        juce::String error;
        if (! p->startRecording (error, folder, -1))
        {
            ADD_FAILURE() << error;
            return {};
        }
        const auto take = p->getSessionRecorder().getCurrentTakeFolder();
        play();
        p->getSessionRecorder().stop();
        // Stopping does not mean that the files are complete. After this wait callers can read the
        // stems and recording.json.
        p->getSessionRecorder().waitUntilWritten();
        return take;
    }
};
} // namespace

TEST_F (ProcessorRecording, TakeHasTheSavedMasksStemsInStepAndAFinishedTakeFile)
{
    prepare (48000.0, 2, 512);
    plainVoice();
    for (int mask : { 1, 3, 11, 15 })
    {
        const auto take = record (mask, [&] { run (1.0, 512, sine (220.0, 0.2f)); });
        ASSERT_TRUE (take.isDirectory());
        EXPECT_TRUE (take.getFileName().startsWith ("Take "));
        const auto info = juce::JSON::parse (take.getChildFile ("recording.json").loadFileAsString());
        EXPECT_TRUE ((bool) info["finished"]);
        // The mix is always there, and bits 1, 2 and 3 add one file each: mask 11 is binary 1011,
        // so 1 + 1 + 0 + 1 = 3 files, and mask 15 gives 4.
        EXPECT_EQ (info["files"].size(), juce::jmin (4, 1 + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1)));
        const auto frames = (size_t) p->getSessionRecorder().samplesWritten.load();
        // One second is recorded in whole blocks of 512: 48000 / 512 = 93.75, rounded up to 94
        // blocks, or 48128 samples.
        EXPECT_EQ (frames, (size_t) 48128);
        for (const auto& name : *info["files"].getArray())
            EXPECT_EQ (taketest::readWav (take.getChildFile (name.toString()))[0].size(), frames) << name.toString();
        // The files on disk are counted as well, so a stem that was written but not listed would
        // be noticed.
        EXPECT_EQ (take.findChildFiles (juce::File::findFiles, false, "*.wav").size(), info["files"].size());
        EXPECT_GE (takecomp::dryLeadOf (take), 0);
    }
}

TEST_F (ProcessorRecording, AClickLandsAtOneIndexInEveryStemMovedByItsKnownDelays)
{
    prepare (48000.0, 2, 512);
    plainVoice();
    // Sample 24077 is 13 samples into a block (47 x 512 = 24064), so the click does not sit on a
    // block border.
    const long long clickAt = 24000 + 77;
    const Signal click = [clickAt] (long long k) { return k == clickAt ? 0.5f : 0.0f; };
    const auto take = record (15, [&] { run (1.0, 512, click); });

    const auto processed = taketest::readWav (take.getChildFile ("Vocal (processed).wav"));
    const auto dry = taketest::readWav (take.getChildFile ("Vocal (dry).wav"));
    const auto mix = taketest::readWav (take.getChildFile ("Mix.wav"));
    ASSERT_FALSE (processed.empty() || dry.empty() || mix.empty());
    const long long voiceAt = loudestAt (processed[0]);
    const int lead = takecomp::dryLeadOf (take);
    EXPECT_EQ (lead, p->getVoiceChain().voiceShifter.grainLength);
    // loudestAt returns an index even for silence, so the peak's height is checked before its
    // position is relied on.
    EXPECT_GT (std::abs (processed[0][(size_t) voiceAt]), 0.05f);
    // The dry stem is not delayed, so its click stays at 24077, while the processed voice comes
    // later by the shifter's grain length. The mix has passed the limiter too and is later again
    // by its lookahead.
    EXPECT_EQ (loudestAt (dry[0]), voiceAt - lead);
    EXPECT_EQ (loudestAt (dry[0]), clickAt);
    EXPECT_EQ (loudestAt (mix[0]), voiceAt + p->getStreamLimiter().lookahead);
}

TEST_F (ProcessorRecording, AudioThreadNeverWaitsWhileTheRecorderWrites)
{
    for (int numChannels : { 1, 2 })
    {
        prepare (48000.0, numChannels, 8192);
        juce::String error;
        ASSERT_TRUE (p->startRecording (error, folder, 15)) << error;
        // From a single sample to the largest block prepared for, with an odd size and one just
        // above 4096 among them.
        for (int n : { 1, 64, 441, 4096, 4097, 8192 })
        {
            // All blocks are filled before the counters exist, so the memory the test needs for
            // its own buffers is not charged to processBlock.
            std::vector<juce::AudioBuffer<float>> blocks;
            for (int b = 0; b < 12; ++b)
            {
                blocks.emplace_back (numChannels, n);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        blocks.back().setSample (ch, i, 0.2f * (float) std::sin (twoPi * 220.0 * (double) (inputClock + i) / 48000.0));
                // The clock moves on only after every channel is filled, so the channels carry the
                // same samples and the sine runs on without a jump from block to block.
                inputClock += n;
            }
            juce::MidiBuffer midi;
            zorvatest::AllocCounter allocations;
            zorvatest::BlockingCallCounter waits;
            for (auto& buffer : blocks)
                p->processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0) << numChannels << " channels, " << n << " samples";
            EXPECT_EQ (waits.count(), 0) << numChannels << " channels, " << n << " samples: " << waits.firstCall();
        }
        const auto take = p->getSessionRecorder().getCurrentTakeFolder();
        p->getSessionRecorder().stop();
        p->getSessionRecorder().waitUntilWritten();
        // Faster than real time the disk may fall behind; whatever was dropped, was dropped in every stem.
        EXPECT_EQ (taketest::readWav (take.getChildFile ("Vocal (dry).wav"))[0].size(), (size_t) p->getSessionRecorder().samplesWritten.load());
    }
}

TEST_F (ProcessorRecording, ARateChangeStopsTheTake)
{
    prepare (48000.0, 2, 512);
    juce::String error;
    ASSERT_TRUE (p->startRecording (error, folder, 1)) << error;
    run (0.1, 512, sine (220.0, 0.2f));
    // Preparing at another rate has to end the take by itself; the test never calls stop(). The
    // take must still be written out and marked finished.
    prepare (44100.0, 2, 512);
    EXPECT_FALSE (p->getSessionRecorder().isRecording());
    p->getSessionRecorder().waitUntilWritten();
    EXPECT_TRUE ((bool) juce::JSON::parse (p->getSessionRecorder().getLastTake().folder.getChildFile ("recording.json").loadFileAsString())["finished"]);
}

namespace
{
// Waits (generously) until the preview has read `samples` ahead of the audio side.
void waitForPreview (CalvaneAudioProcessor& p, int samples)
{
    // Gives up silently after 10000 waits of at least 1 ms, about ten seconds, and returns at once
    // when there is no source. A preview that stalls therefore shows up in the caller's checks and
    // not here.
    for (int i = 0; i < 10000; ++i)
    {
        const auto* source = p.getTakePlayer().currentSource();
        if (source == nullptr || source->bufferedAhead() >= samples)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

TEST_F (ProcessorRecording, AnEditedTakeRendersToItsTargetAndPreviewsAsRendered)
{
    prepare (48000.0, 2, 512);
    plainVoice();
    set (paramid::monitorLevel, 100.0f);
    // The level changes every 12000 samples, a quarter of a second: two loud stretches at 0.2 and
    // then a quiet one at 0.02, so samples 24000 to 35999 are the first quiet ones.
    const auto take = record (15, [&] { run (4.0, 512, [] (long long k) { return (k / 12000) % 3 == 2 ? 0.02f * (float) std::sin (k * 0.03) : 0.2f * (float) std::sin (k * 0.0288); }); });
    ASSERT_TRUE (take.isDirectory());

    const auto stems = TakeStems::find (take);
    TakeAnalysis analysis;
    juce::String error;
    ASSERT_TRUE (analysis.analyse (stems, error)) << error;
    ASSERT_EQ (analysis.lines, 2);
    TakeEdit edit;
    edit.in = 0.2;
    edit.out = 3.8;
    edit.fadeIn = 0.3;
    edit.fadeOut = 0.5;
    edit.silences.push_back ({ 1.0, 1.2 });
    edit.regions.push_back ({ 2.0, 2.1, -3.0f, 0.0f, 0.0f, 0.0f });
    edit.targetLufs = -14.0f;

    std::vector<float> renderedL, renderedR;
    ASSERT_TRUE (TakeRenderer::render (stems, edit, analysis, [&] (const float* l, const float* r, int n)
    {
        renderedL.insert (renderedL.end(), l, l + n);
        renderedR.insert (renderedR.end(), r, r + n);
        return true;
    }, {}, error)) << error;
    // The edit keeps 0.2 s to 3.8 s, so 3.6 s x 48000 = 172800 samples. The silence inside it is
    // muted in place and does not shorten the result.
    ASSERT_EQ (renderedL.size(), (size_t) (3.6 * 48000));
    loudness::LoudnessMeter meter (48000.0);
    meter.process (renderedL.data(), renderedR.data(), (int) renderedL.size());
    EXPECT_NEAR (loudness::integratedLufs (meter.blocks, 0, SIZE_MAX), -14.0, 0.2);
    EXPECT_LE (std::max (peakOf (renderedL.data(), (int) renderedL.size()), peakOf (renderedR.data(), (int) renderedR.size())),
               TakeMixer::ceiling);

    // The same edit through the processor: silent microphone, no music, the device at
    // the take's rate. The stream bus carries the render behind its limiter's delay.
    run (0.5, 512, silence());   // the voice chain's tail of the recording dies away
    ASSERT_TRUE (p->getTakePlayer().loadTake (stems));
    {
        // The audio side reads these settings too, so they are replaced only while mixLock is
        // held, and the lock is let go before playback starts.
        const juce::SpinLock::ScopedLockType hold (p->getTakePlayer().mixLock);
        p->getTakePlayer().mixSettings = TakeMixer::makeSettings (edit, analysis, 0.0f);
    }
    // The preview starts at the edit's in point, so its first sample corresponds to the first
    // rendered one.
    p->getTakePlayer().setPosition (0.2);
    p->getTakePlayer().play();
    // The run is 0.1 s longer than the render, which leaves room for the limiter's delay at the
    // end. Before each block the callback waits until enough has been read ahead, since a gap from
    // a late reader would look like a difference in the mix.
    const auto out = run (3.7, 512, silence(), {}, nullptr, [&] (int n) { waitForPreview (*p, n + 64); });
    const int delay = p->getStreamLimiter().lookahead;
    size_t differing = 0;
    for (size_t i = 0; i < renderedL.size(); ++i)
        if (std::abs (out[i + (size_t) delay] - renderedL[i]) > 1e-6f && differing++ == 0)
            ADD_FAILURE() << "first difference at " << i << ": " << out[i + (size_t) delay] << " vs " << renderedL[i];
    EXPECT_EQ (differing, (size_t) 0);
    p->getTakePlayer().unload();
}

TEST_F (ProcessorRecording, APlayingPreviewNeverMakesTheAudioThreadWaitOrAllocate)
{
    prepare (48000.0, 2, 512);
    const auto take = record (15, [&] { run (2.0, 512, sine (220.0, 0.2f)); });
    const auto stems = TakeStems::find (take);
    TakeAnalysis analysis;
    juce::String error;
    ASSERT_TRUE (analysis.analyse (stems, error)) << error;
    TakeEdit edit;
    edit.silences.push_back ({ 0.5, 0.7 });
    edit.regions.push_back ({ 1.0, 1.5, -6.0f, 0.0f, 0.0f, 0.0f });
    edit.master = mastercolor::Settings { 1, 50.0f }.toVar();
    const auto settings = TakeMixer::makeSettings (edit, analysis, -2.0f);

    // The take was recorded at 48000 Hz, so the second pass plays it on a device running at
    // another rate.
    for (int device : { 48000, 44100 })
    {
        prepare ((double) device, 2, 512);
        ASSERT_TRUE (p->getTakePlayer().loadTake (stems));
        p->getTakePlayer().play();
        // The owner writes settings over and over while the audio thread plays.
        std::atomic<bool> quit { false };
        std::thread owner ([&]
        {
            auto s = settings;
            while (! quit.load())
            {
                // Flips between 1 and 0, so the edit's one silence comes and goes and the audio
                // thread keeps meeting changed settings.
                s.silenceCount = 1 - s.silenceCount;
                const juce::SpinLock::ScopedLockType hold (p->getTakePlayer().mixLock);
                p->getTakePlayer().mixSettings = s;
            }
        });
        std::vector<juce::AudioBuffer<float>> blocks;
        // The last two sizes are far above the 512 the processor was prepared for, and they must
        // not make it allocate either.
        for (int n : { 64, 441, 512, 4096, 4097 })
            blocks.emplace_back (2, n);
        juce::MidiBuffer midi;
        // The five blocks add up to 9210 samples, so they can be served from what is already
        // buffered, whatever the reader thread does meanwhile.
        waitForPreview (*p, 16384);
        for (auto& buffer : blocks)
        {
            buffer.clear();
            zorvatest::AllocCounter allocations;
            zorvatest::BlockingCallCounter waits;
            p->processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0) << device << " Hz, " << buffer.getNumSamples() << " samples";
            EXPECT_EQ (waits.count(), 0) << device << " Hz, " << buffer.getNumSamples() << " samples: " << waits.firstCall();
        }
        quit.store (true);
        // The thread uses quit and settings by reference and must be joined before either goes out
        // of scope.
        owner.join();
        EXPECT_TRUE (p->getTakePlayer().isPlaying());
        // 9210 samples are about 0.19 s at 48000 Hz and 0.21 s at 44100 Hz, so the position must
        // have passed 0.1 s if every block moved it on.
        EXPECT_GT (p->getTakePlayer().getPositionSeconds(), 0.1);

        // Recording stops the preview first; while a take runs the preview stays out of it.
        p->getTakePlayer().play();
        std::atomic<bool> audio { true };
        // Plays the part of the sound card, so that startRecording is called while blocks are
        // being processed, not between them.
        std::thread device_thread ([&]
        {
            juce::AudioBuffer<float> b (2, 256);
            juce::MidiBuffer m;
            while (audio.load())
            {
                b.clear();
                p->processBlock (b, m);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
        ASSERT_TRUE (p->startRecording (error, folder, 1)) << error;
        EXPECT_FALSE (p->getTakePlayer().isPlaying());
        audio.store (false);
        device_thread.join();
        p->getSessionRecorder().stop();
        p->getSessionRecorder().waitUntilWritten();
        p->getTakePlayer().unload();
    }
}
