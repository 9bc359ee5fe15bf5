// Takes recorded through the real processor, with synthetic input and no sound card:
// the saved mask's stems, all in step, and an audio thread that never waits while
// the recorder writes.
#include "app/RealtimeFixture.h"
#include "app/BlockingCalls.h"
#include "support/AllocCounter.h"
#include "TakeFixtures.h"
#include "takes/TakeComp.h"

using namespace rtest;

namespace
{
// Index of the largest absolute sample.
long long loudestAt (const std::vector<float>& x)
{
    long long best = 0;
    // The strict comparison keeps the earliest index among equal peaks. An empty or all-zero
    // signal gives 0, so a result of 0 alone does not prove a peak was found.
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[(size_t) best]))
            best = (long long) i;
    return best;
}

struct ProcessorRecording : RealtimeFixture
{
    // This is just an unused name in the temp directory; createTempFile puts nothing on disk.
    juce::File folder = juce::File::createTempFile ("recordings");

    void TearDown() override
    {
        RealtimeFixture::TearDown();
        folder.deleteRecursively();
    }

    // Records one take around play() and returns its folder. After a failed start it returns an
    // empty File, which the caller's directory check or stem reads then trip over.
    juce::File record (int mask, const std::function<void()>& play)
    {
        p->setRecordStems (mask);
        juce::String error;
        // The -1 leaves the choice of stems to the mask saved just above; other tests pass an
        // explicit mask here instead.
        if (! p->startRecording (error, folder, -1))
        {
            // ASSERT_ macros need a void function, so the failure is added by hand before
            // returning.
            ADD_FAILURE() << error;
            return {};
        }
        // Fetched while the take is still running, as stop() ends it.
        const auto take = p->sessionRecorder.getCurrentTakeFolder();
        play();
        p->sessionRecorder.stop();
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
        // One file is always expected and bits 1 to 3 add one each: mask 1 gives 1, 3 gives 2, 11
        // gives 3 and 15 gives 4.
        EXPECT_EQ (info["files"].size(), juce::jmin (4, 1 + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1)));
        const auto frames = (size_t) p->sessionRecorder.samplesWritten.load();
        // One second is 93.75 blocks of 512, and whole blocks are run: 94 * 512 = 48128.
        EXPECT_EQ (frames, (size_t) 48128);
        for (const auto& name : *info["files"].getArray())
            EXPECT_EQ (taketest::readWav (take.getChildFile (name.toString()))[0].size(), frames) << name.toString();
        EXPECT_EQ (take.findChildFiles (juce::File::findFiles, false, "*.wav").size(), info["files"].size());
        EXPECT_GE (takecomp::dryLeadOf (take), 0);
    }
}

TEST_F (ProcessorRecording, AClickLandsAtOneIndexInEveryStemMovedByItsKnownDelays)
{
    prepare (48000.0, 2, 512);
    plainVoice();
    // Sample 24077 lies 13 samples into a block (47 * 512 = 24064), so a stem shifted to a block
    // edge would show.
    const long long clickAt = 24000 + 77;
    const Signal click = [clickAt] (long long k) { return k == clickAt ? 0.5f : 0.0f; };
    const auto take = record (15, [&] { run (1.0, 512, click); });

    const auto processed = taketest::readWav (take.getChildFile ("Vocal (processed).wav"));
    const auto dry = taketest::readWav (take.getChildFile ("Vocal (dry).wav"));
    const auto mix = taketest::readWav (take.getChildFile ("Mix.wav"));
    ASSERT_FALSE (processed.empty() || dry.empty() || mix.empty());
    const long long voiceAt = loudestAt (processed[0]);
    const int lead = takecomp::dryLeadOf (take);
    EXPECT_EQ (lead, p->voiceChain.voiceShifter.grainLength);
    // Guards the index checks: in a silent stem loudestAt would still return an index.
    EXPECT_GT (std::abs (processed[0][(size_t) voiceAt]), 0.05f);
    EXPECT_EQ (loudestAt (dry[0]), voiceAt - lead);
    // Input index and file index agree only if the take starts at input sample 0. The dry stem
    // therefore holds the click undelayed, the processed stem has it lead samples later, and the
    // mix a further lookahead after that.
    EXPECT_EQ (loudestAt (dry[0]), clickAt);
    EXPECT_EQ (loudestAt (mix[0]), voiceAt + p->streamLimiter.lookahead);
}

TEST_F (ProcessorRecording, AudioThreadNeverWaitsWhileTheRecorderWrites)
{
    for (int numChannels : { 1, 2 })
    {
        prepare (48000.0, numChannels, 8192);
        juce::String error;
        ASSERT_TRUE (p->startRecording (error, folder, 15)) << error;
        for (int n : { 1, 64, 441, 4096, 4097, 8192 })
        {
            // Blocks are built before the counters exist, because filling the vector allocates.
            std::vector<juce::AudioBuffer<float>> blocks;
            for (int b = 0; b < 12; ++b)
            {
                blocks.emplace_back (numChannels, n);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        blocks.back().setSample (ch, i, 0.2f * (float) std::sin (twoPi * 220.0 * (double) (inputClock + i) / 48000.0));
                // Carries the sine's phase on across blocks and block sizes.
                inputClock += n;
            }
            juce::MidiBuffer midi;
            // Both counters start after all setup and end with this pass, so the next size's
            // buffers are not counted.
            zorvatest::AllocCounter allocations;
            zorvatest::BlockingCallCounter waits;
            for (auto& buffer : blocks)
                p->processBlock (buffer, midi);
            EXPECT_EQ (allocations.count(), 0) << numChannels << " channels, " << n << " samples";
            EXPECT_EQ (waits.count(), 0) << numChannels << " channels, " << n << " samples: " << waits.firstCall();
        }
        const auto take = p->sessionRecorder.getCurrentTakeFolder();
        p->sessionRecorder.stop();
        // Faster than real time the disk may fall behind; whatever was dropped, was dropped in every stem.
        EXPECT_EQ (taketest::readWav (take.getChildFile ("Vocal (dry).wav"))[0].size(), (size_t) p->sessionRecorder.samplesWritten.load());
    }
}

TEST_F (ProcessorRecording, ARateChangeStopsTheTake)
{
    prepare (48000.0, 2, 512);
    juce::String error;
    ASSERT_TRUE (p->startRecording (error, folder, 1)) << error;
    run (0.1, 512, sine (220.0, 0.2f));
    // Preparing at a new rate must end the running take by itself; the test never calls stop().
    prepare (44100.0, 2, 512);
    EXPECT_FALSE (p->sessionRecorder.isRecording());
    // The take is no longer current, so its folder comes from getLastTake().
    EXPECT_TRUE ((bool) juce::JSON::parse (p->sessionRecorder.getLastTake().folder.getChildFile ("recording.json").loadFileAsString())["finished"]);
}
