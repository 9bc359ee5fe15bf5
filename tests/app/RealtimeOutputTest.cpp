// The outputs: the stream bus against the device mix, limiting, the monitor level,
// the mix-out ring, the camera's tap, the balance meter and the recorder feed.
#include "RealtimeFixture.h"

#include "app/CameraAudioLink.h"
#include "camera/AudioLatencySource.h"
#include "dsp/ParameterTable.h"
#include "routing/DriftRing.h"

using namespace rtest;

namespace
{
// Index of the first sample above the threshold, or -1.
long firstAbove (const std::vector<float>& x, float threshold)
{
    // Magnitude counts, so a negative swing is found as well, and a sample exactly at the
    // threshold does not qualify.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (long) i;
    return -1;
}

// Music that starts after a second of silence.
Signal musicAfterOneSecond (float amplitude)
{
    // k counts samples at 48 kHz, so this fits only a producer running at that rate. The sine
    // starts at phase zero: sample 48000 is still 0, and with amplitude 0.3 sample 48001 is about
    // 0.039, already over the 0.01 the onset search uses.
    return [=] (long long k) { return k < 48000 ? 0.0f : amplitude * (float) std::sin (twoPi * 1000.0 * (double) (k - 48000) / 48000.0); };
}
}

// Keeps what the device played beside what the recorder feed received. Both grow by the same block
// length, so in a stereo run the same index in either means the same moment, and the tests can
// compare them sample by sample.
struct Outputs : RealtimeFixture
{
    // Stream order, as the tests below rely on it: 0 and 1 the stream mix, 2 and 3 the processed
    // voice, 4 the dry microphone, 5 and 6 the backing music.
    RecordingFeed feed;
    std::vector<float> deviceLeft, deviceRight;

    void SetUp() override
    {
        // Has to come first, since the lines below already work on p and its parameters.
        RealtimeFixture::SetUp();
        for (auto& stream : feed.streams)
            stream.clear();
        feed.mixRightMissing = false;
        feed.chunks = 0;
        deviceLeft.clear();
        deviceRight.clear();
        // With music and monitor at 100 the amplitude given to a producer is also the one expected
        // at the outputs: 0.3 in, 0.3 out.
        set (paramid::musicVolume, 100.0f);
        set (paramid::monitorLevel, 100.0f);
        p->setRecorderFeed (&feed);
    }

    const std::vector<float>& mixLeft() const { return feed.streams[0]; }
    // Stays empty on a mono device, so it can be indexed only after a stereo run.
    const std::vector<float>& mixRight() const { return feed.streams[1]; }

    // Runs with music from a producer and the given microphone signal.
    void play (MusicProducer& producer, double seconds, const Signal& mic, int n = 256)
    {
        // Whole blocks are played until the time is covered, so a run may overshoot: 1 s at 48 kHz
        // is 187.5 blocks of 256, hence 188 blocks or 48128 samples. Callers that need the exact
        // count read it from the vectors.
        const auto total = (long long) std::llround (seconds * rate);
        for (long long done = 0; done < total; done += n)
        {
            // The producer moves on before the block is pulled, so that the block finds music for
            // its own time span.
            producer.advance (n, rate);
            auto b = block (n, mic);
            deviceLeft.insert (deviceLeft.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
            // The last channel stands for the right one; with a single channel this is channel 0
            // again and both vectors hold the same samples.
            deviceRight.insert (deviceRight.end(), b.getReadPointer (channels - 1), b.getReadPointer (channels - 1) + n);
        }
    }
};

TEST_F (Outputs, StreamMusicIsDelayedByTheRoundTripAndTheVoiceChain)
{
    p->karaokeWindow.store (true);
    prepare (48000.0);
    p->setDeviceRoundTripSamples (480);     // 10 ms of device round trip
    p->micMuted.store (true);
    MusicProducer producer (*p, 48000.0, 480, musicAfterOneSecond (0.3f));
    play (producer, 2.5, silence());

    const int expected = 480 + p->getVoiceChain().voiceShifter.grainLength;   // 15 ms of chain latency at 48 kHz
    EXPECT_EQ (expected, 1200);
    EXPECT_EQ (p->getStreamMusicDelaySamples(), expected);
    EXPECT_EQ (p->routeMode.load(), 0);

    const long device = firstAbove (deviceLeft, 0.01f);
    const long stream = firstAbove (mixLeft(), 0.01f);
    // A result of -1 would mean the music never came out, and the difference below would then
    // measure nothing.
    ASSERT_GT (device, 0);
    EXPECT_EQ (stream - device, expected);
    // The backing stem holds the aligned music, as the stream does.
    EXPECT_EQ (firstAbove (feed.streams[5], 0.01f), stream - p->getStreamLimiter().lookahead);
}

TEST_F (Outputs, ApplicationHeardDirectlyIsLeftOutOfTheDevice)
{
    p->tapDirectMonitor.store (true);
    prepare (48000.0);
    p->setDeviceRoundTripSamples (480);
    p->micMuted.store (true);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));
    play (producer, 2.0, silence());

    EXPECT_EQ (p->routeMode.load(), 1);
    // The 480 samples of round trip set above are not applied on this route.
    EXPECT_EQ (p->getStreamMusicDelaySamples(), 0);
    // The first second is skipped as start-up. The 2 s run is exactly 375 blocks, so this window
    // ends on the last sample.
    EXPECT_LT (peakOf (deviceLeft.data() + 48000, 48000), 1.0e-4f);
    EXPECT_NEAR (toneAmplitude (mixLeft().data() + 48000, 48000, 1000.0, rate), 0.3, 0.01);
}

TEST_F (Outputs, OutputThatIsTheStreamGetsItAtFullLevel)
{
    plainVoice();
    // Monitor level and guard would each change the device signal on the ordinary route, so they
    // are set here to show that this route ignores both.
    set (paramid::monitorLevel, 30.0f);
    p->outputIsStream.store (true);
    p->guardMutesMonitor.store (true);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));
    play (producer, 1.5, sine (220.0, 0.2f));

    EXPECT_EQ (p->routeMode.load(), 2);
    ASSERT_EQ (deviceLeft.size(), mixLeft().size());
    for (size_t i = 0; i < deviceLeft.size(); ++i)
    {
        ASSERT_EQ (deviceLeft[i], mixLeft()[i]) << i;
        ASSERT_EQ (deviceRight[i], mixRight()[i]) << i;
    }
    // Equality alone would also hold for two silent outputs. A peak over 0.3 needs more than the
    // music's own amplitude, so the voice must be in there too.
    EXPECT_GT (peakOf (deviceLeft.data() + 48000, 24000), 0.3f);
}

TEST_F (Outputs, MonitorLevelActsOnTheDeviceOnly)
{
    p->setMixOutActive (true);
    p->getCameraAudioLink()->streamSpectrumTap()->enabled.store (true);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));

    struct Case { float monitor; bool guard; float device; };
    // The last case has the monitor fully up, so its silence can come only from the guard.
    for (auto c : { Case { 100.0f, false, 0.3f }, Case { 50.0f, false, 0.15f }, Case { 0.0f, false, 0.0f },
                    Case { 100.0f, true, 0.0f } })
    {
        set (paramid::monitorLevel, c.monitor);
        p->guardMutesMonitor.store (c.guard);
        // Only the device vector restarts for each case, so its window is counted from the front,
        // after half a second for the new level to take hold. The mix keeps growing across cases
        // and is therefore measured from its end.
        deviceLeft.clear();
        const int ringBefore = p->getMixOutRing().writeIndex.load();
        const auto tapBefore = p->getCameraAudioLink()->streamSpectrumTap()->totalWritten.load();
        play (producer, 1.0, silence());

        EXPECT_NEAR (toneAmplitude (deviceLeft.data() + 24000, 24000, 1000.0, rate), c.device, 0.01) << c.monitor << c.guard;
        // The stream, the mix-out ring and the camera tap are not touched by it.
        EXPECT_NEAR (toneAmplitude (mixLeft().data() + mixLeft().size() - 24000, 24000, 1000.0, rate), 0.3, 0.01);
        // The write index wraps at the ring's size while the tap's count keeps rising, so only the
        // former needs the modulo. 48128 is 188 blocks of 256.
        EXPECT_EQ (p->getMixOutRing().writeIndex.load(), (ringBefore + 48128) % DriftRing::size);
        EXPECT_EQ (p->getCameraAudioLink()->streamSpectrumTap()->totalWritten.load(), tapBefore + 48128);
    }
}

TEST_F (Outputs, BothMixesAreLimited)
{
    set (paramid::masterGain, 12.0f);
    p->karaokeWindow.store (true);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.9f));
    play (producer, 1.5, sine (220.0, 0.5f));

    EXPECT_GT (p->getStreamMusicDelaySamples(), 0);   // two separate mixes
    // 0.8912509 is 10^(-1/20), a ceiling 1 dB below full scale; the small addition allows for
    // float rounding.
    EXPECT_LE (peakOf (mixLeft().data(), (int) mixLeft().size()), 0.8912509f + 1.0e-5f);
    EXPECT_LE (peakOf (mixRight().data(), (int) mixRight().size()), 0.8912509f + 1.0e-5f);
    EXPECT_LE (peakOf (deviceLeft.data(), (int) deviceLeft.size()), 0.8912509f + 1.0e-5f);
    EXPECT_LE (peakOf (deviceRight.data(), (int) deviceRight.size()), 0.8912509f + 1.0e-5f);
    // Silence would satisfy the upper bounds as well, so this shows that the signal is really
    // driven up to the ceiling.
    EXPECT_GT (peakOf (deviceLeft.data() + 48000, 24000), 0.85f);
    EXPECT_GT (p->streamReductionDb.load(), 6.0f);
    // The limited samples stay under 0.8913, so a reading above 0.99 shows that the meters do not
    // report the raw peak of those samples.
    EXPECT_GT (p->streamMeter.load(), 0.99f);
    EXPECT_GT (p->outputMeterLeft.load(), 0.99f);
}

TEST_F (Outputs, SevenStreamsReachTheRecorder)
{
    plainVoice();
    p->karaokeWindow.store (true);
    p->inputChannelMode.store (1);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));
    // Called again below with plain sample indexes to predict the dry stem, so it has to be a
    // signal that depends on k alone.
    const auto mic = sine (220.0, 0.2f);
    play (producer, 1.5, mic);

    const size_t total = deviceLeft.size();
    for (const auto& stream : feed.streams)
        ASSERT_EQ (stream.size(), total);
    EXPECT_FALSE (feed.mixRightMissing);

    // The dry voice is the microphone itself (no trim).
    for (size_t i = 0; i < total; ++i)
        ASSERT_EQ (feed.streams[4][i], mic ((long long) i)) << i;

    // Half a second holds 110 whole cycles of 220 Hz and 500 of 1000 Hz, so neither tone leaks
    // into the reading of the other.
    const size_t n = 24000, from = total - n;
    auto tone = [&] (int stream, double hz) { return toneAmplitude (feed.streams[stream].data() + from, n, hz, rate); };
    for (int voice : { 2, 3 })
    {
        EXPECT_NEAR (tone (voice, 220.0), 0.2, 0.02);
        EXPECT_LT (tone (voice, 1000.0), 0.001);
    }
    for (int backing : { 5, 6 })
    {
        EXPECT_NEAR (tone (backing, 1000.0), 0.3, 0.01);
        EXPECT_LT (tone (backing, 220.0), 0.001);
    }
    for (int mix : { 0, 1 })
    {
        // Music and voice together peak at about 0.5, well below the limiter's ceiling, so both
        // keep their own amplitude in the mix.
        EXPECT_NEAR (tone (mix, 1000.0), 0.3, 0.01);
        EXPECT_NEAR (tone (mix, 220.0), 0.2, 0.02);
    }

    // Not recording: nothing is handed over.
    feed.recording = false;
    const int chunks = feed.chunks;
    play (producer, 0.1, mic);
    EXPECT_EQ (feed.chunks, chunks);
}

TEST_F (Outputs, MonoDeviceSendsNoRightMixAndRepeatsTheVoice)
{
    plainVoice();
    prepare (48000.0, 1);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));
    play (producer, 1.0, sine (220.0, 0.2f));

    EXPECT_TRUE (feed.mixRightMissing);
    EXPECT_TRUE (mixRight().empty());
    EXPECT_EQ (feed.streams[2], feed.streams[3]);
    EXPECT_NEAR (toneAmplitude (feed.streams[2].data() + 24000, 24000, 220.0, rate), 0.2, 0.02);
    EXPECT_EQ (p->outputMeterLeft.load(), p->outputMeterRight.load());
}

TEST_F (Outputs, MixOutRingAndCameraTapCarryTheStream)
{
    p->setMixOutActive (true);
    auto* tap = p->getCameraAudioLink()->streamSpectrumTap();
    tap->enabled.store (true);
    prepare (44100.0);
    // Different tones left and right, so that swapped channels would show up in the ring
    // comparison.
    MusicProducer producer (*p, 44100.0, 441, sine (1000.0, 0.3f, 44100.0), sine (500.0, 0.2f, 44100.0));
    play (producer, 1.0, silence(), 441);

    auto& ring = p->getMixOutRing();
    const int total = (int) mixLeft().size();
    EXPECT_EQ (ring.writerRate.load(), 44100.0);
    EXPECT_EQ (ring.writeIndex.load(), total % DriftRing::size);
    EXPECT_EQ (tap->totalWritten.load(), total);
    EXPECT_EQ (tap->sampleRate.load(), 44100.0);
    for (int back = 1; back <= 2000; ++back)
    {
        // Absolute sample number since the start. Both buffers began writing at 0, so sample
        // number modulo size is its slot; only the newest 2000 are compared, as older ones may be
        // overwritten.
        const int at = total - back;
        ASSERT_EQ (ring.left[at % DriftRing::size], mixLeft()[(size_t) at]);
        ASSERT_EQ (ring.right[at % DriftRing::size], mixRight()[(size_t) at]);
        ASSERT_FLOAT_EQ (tap->samples[at % zvcam::StreamSpectrumTap::size], 0.5f * (mixLeft()[(size_t) at] + mixRight()[(size_t) at]));
    }

    // Switched off, nothing more is written.
    p->setMixOutActive (false);
    tap->enabled.store (false);
    play (producer, 0.1, silence(), 441);
    EXPECT_EQ (ring.writeIndex.load(), total % DriftRing::size);
    EXPECT_EQ (tap->totalWritten.load(), total);
}

TEST_F (Outputs, BalanceMeterComparesVoiceAndMusicLoudness)
{
    plainVoice();
    p->inputChannelMode.store (1);
    prepare (48000.0);
    // Voice and music share one frequency, so loudness weighting affects both alike and only the
    // amplitudes matter: 20 log10 (0.1 / 0.2) is -6.02.
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.2f));

    play (producer, 1.0, sine (1000.0, 0.1f));
    EXPECT_FALSE (p->getBalanceMeter().balanceValid.load());   // less than 3 s measured
    play (producer, 3.5, sine (1000.0, 0.1f));
    EXPECT_TRUE (p->getBalanceMeter().balanceValid.load());
    EXPECT_NEAR (p->getBalanceMeter().voiceOverMusicLu.load(), -6.02f, 0.3f);

    // Reset by the main window: measured afresh.
    p->getBalanceMeter().resetRequest.store (true);
    // The request is only a flag, so some blocks have to run before the result is looked at. A
    // tenth of a second is also too short for a new measurement to become valid.
    play (producer, 0.1, sine (1000.0, 0.1f));
    EXPECT_FALSE (p->getBalanceMeter().balanceValid.load());

    // A voice 20 dB under the music is never measured.
    play (producer, 5.0, sine (1000.0, 0.02f));
    EXPECT_FALSE (p->getBalanceMeter().balanceValid.load());
}

TEST_F (Outputs, NonFiniteParameterValuesAreReadAsTheirFallbacks)
{
    // Every parameter holding a non-finite number, as a bad saved state left them before
    // loading refused such values: the chunk path still sends finite samples everywhere.
    p->setMixOutActive (true);
    prepare (48000.0);
    MusicProducer producer (*p, 48000.0, 480, sine (1000.0, 0.3f));
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        // Writes straight into the atomics behind the parameters, going around the range handling
        // a normal parameter change passes through. Each round overwrites every value, so nothing
        // carries over from the previous one.
        for (auto* parameter : p->getParameters())
            p->parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID)->store (bad);
        // Emptied so that each bad value is judged on its own samples.
        deviceLeft.clear();
        deviceRight.clear();
        for (auto& stream : feed.streams)
            stream.clear();
        play (producer, 0.5, sine (220.0, 0.3f));

        auto allFinite = [] (const std::vector<float>& x)
        {
            return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
        };
        EXPECT_TRUE (allFinite (deviceLeft)) << bad;
        EXPECT_TRUE (allFinite (deviceRight)) << bad;
        for (auto& stream : feed.streams)
            EXPECT_TRUE (allFinite (stream)) << bad;
        // 0.5 s gives 94 blocks or 24064 samples, enough for this window over the second half.
        EXPECT_GT (rmsOf (deviceLeft.data() + 12000, 12000), 0.01) << bad;   // and not silence
    }
}
