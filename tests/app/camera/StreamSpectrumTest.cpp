// The stream spectrum on the audio processor's tap: the look-back and its limit, the
// first analysis, the 42 dB scale under a falling reference, silence, smoothing, a tone
// through the real processor at two look-backs, and a writer racing the reader near the
// limit (overtaken windows dropped; the ThreadSanitizer build checks the race itself).
#include <gtest/gtest.h>

#include "app/CameraAudioLink.h"
#include "dsp/SpectrumBands.h"
#include "camera/StreamSpectrum.h"
#include "core/Paths.h"
#include "support/FakeAudioLatencySource.h"
#include "support/FakeSoundServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using zvcam::StreamSpectrum;
using zvcam::StreamSpectrumTap;
using Fake = zorvatest::FakeAudioLatencySource;
constexpr double twoPi = 6.283185307179586;

// A sine of the given amplitude and frequency, n samples from sample `from` on.
std::vector<float> sine (float amplitude, double hz, int n, double rate = 48000.0, int64_t from = 0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * (double) (from + i) / rate);
    return s;
}

void write (StreamSpectrumTap& tap, const std::vector<float>& s, double rate = 48000.0)
{
    Fake::writeTapTo (tap, s.data(), (int) s.size(), rate);
}

// The band holding a frequency at 48 kHz.
int bandOf (double hz)
{
    const spectrumbands::Analyser a (48000.0);
    const int bin = (int) std::lround (hz * 2048.0 / 48000.0);
    for (int i = 0; i < 48; ++i)
        if (bin >= a.edges[(size_t) i] && bin < a.edges[(size_t) i + 1])
            return i;
    return -1;
}

int loudestBand (const StreamSpectrum& s)
{
    return (int) (std::max_element (s.bandsDb.begin(), s.bandsDb.end()) - s.bandsDb.begin());
}
}

TEST (StreamSpectrumLook, TheLookBackAndItsLimit)
{
    struct Case { double lagMs, rate; int delay; };
    for (const auto& c : { Case { 0.0, 48000, 0 }, Case { -20.0, 48000, 0 }, Case { std::nan (""), 48000, 0 },
                           Case { 10.01, 48000, 480 }, Case { 10.0104, 48000, 480 }, Case { 10.0105, 48000, 481 },
                           Case { 500.0, 44100, 22050 }, Case { 1237.0, 48000, 59376 },
                           Case { 2000.0, 48000, 59392 }, Case { 1e12, 22050, 59392 } })
        EXPECT_EQ (StreamSpectrum::delaySamples (c.lagMs, c.rate), c.delay) << c.lagMs;
    static_assert (StreamSpectrum::maxDelay == 65536 - 2048 - 4096);

    // The window copied ends `delay` samples before the write position, across the
    // ring's end too.
    StreamSpectrumTap tap;
    std::vector<float> ramp (65536 + 3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    write (tap, ramp);
    for (const double lag : { 0.0, 100.0, 2000.0 })
    {
        StreamSpectrum s;
        s.update (&tap, lag, 0.0);
        ASSERT_EQ (s.lastOutcome, StreamSpectrum::Outcome::analysed);
        const int delay = StreamSpectrum::delaySamples (lag, 48000.0);
        EXPECT_EQ (s.samples.back(), (float) (ramp.size() - 1 - (size_t) delay)) << lag;
        EXPECT_EQ (s.samples.front(), (float) (ramp.size() - 2048 - (size_t) delay)) << lag;
    }
}

TEST (StreamSpectrumLook, TheFirstAnalysisWaitsForAWindow)
{
    StreamSpectrumTap tap;
    tap.sampleRate = 0.0;   // counts as 48 kHz
    StreamSpectrum s;
    s.update (&tap, 0.0, 0.0);
    EXPECT_EQ (s.lastOutcome, StreamSpectrum::Outcome::tooFew);
    write (tap, sine (0.5f, 1000.0, 2047), 0.0);
    s.update (&tap, 0.0, 1.0 / 30.0);
    EXPECT_EQ (s.lastOutcome, StreamSpectrum::Outcome::tooFew);
    EXPECT_EQ (s.analyser, nullptr);
    EXPECT_EQ (s.bands[(size_t) bandOf (1000.0)], 0.0f);
    write (tap, sine (0.5f, 1000.0, 1, 48000.0, 2047), 0.0);
    s.update (&tap, 0.0, 1.0 / 30.0);
    EXPECT_EQ (s.lastOutcome, StreamSpectrum::Outcome::analysed);
    ASSERT_NE (s.analyser, nullptr);
    EXPECT_EQ (s.analyser->sampleRate, 48000.0);
    // 20 ms back needs 960 more.
    s.update (&tap, 20.0, 1.0 / 30.0);
    EXPECT_EQ (s.lastOutcome, StreamSpectrum::Outcome::tooFew);

    // A new rate recomputes the edges of the same analyser.
    const auto* analyser = s.analyser.get();
    write (tap, sine (0.5f, 1000.0, 2048, 44100.0), 44100.0);
    s.update (&tap, 0.0, 1.0 / 30.0);
    EXPECT_EQ (s.analyser.get(), analyser);
    EXPECT_EQ (s.analyser->sampleRate, 44100.0);
    EXPECT_EQ (s.analyser->edges[48], 557);

    // Without a tap nothing is analysed and the values sink.
    Fake audio;
    audio.hasTap = false;
    s.update (audio.streamSpectrumTap(), 0.0, 1.0 / 30.0);
    EXPECT_EQ (s.lastOutcome, StreamSpectrum::Outcome::noTap);
}

TEST (StreamSpectrumLook, TheTopFortyTwoDecibelsUnderAFallingReference)
{
    // A full-scale sine at a bin's centre: its band is the peak and fills the scale, the
    // reference jumps to it, bands 42 dB or more below it show nothing.
    StreamSpectrumTap tap;
    const double hz = 100 * 48000.0 / 2048.0;
    write (tap, sine (1.0f, hz, 4096));
    StreamSpectrum s;
    s.update (&tap, 0.0, 0.0);
    const int band = bandOf (hz);
    EXPECT_EQ (loudestBand (s), band);
    const float peak = s.bandsDb[(size_t) band];
    EXPECT_EQ (s.refDb, peak);
    EXPECT_EQ (s.targets[(size_t) band], 1.0f);
    for (int i = 0; i < 48; ++i)
        if (s.bandsDb[(size_t) i] <= peak - 42.0f)
            EXPECT_EQ (s.targets[(size_t) i], 0.0f) << i;
        else
            EXPECT_NEAR (s.targets[(size_t) i], (s.bandsDb[(size_t) i] - (peak - 42.0f)) / 42.0f, 1e-6) << i;
    EXPECT_EQ (s.targets[0], 0.0f);

    // 30 dB quieter: the reference falls 6 dB a second and meets the sound after 5 s.
    int64_t at = 4096;
    auto step = [&] (float amplitude, double seconds)
    {
        for (int i = 0; i < (int) std::lround (seconds * 10); ++i)
        {
            write (tap, sine (amplitude, hz, 4800, 48000.0, at));
            at += 4800;
            s.update (&tap, 0.0, 0.1);
        }
    };
    const float quiet = std::pow (10.0f, -30.0f / 20.0f);
    step (quiet, 2.0);
    EXPECT_NEAR (s.refDb, peak - 12.0f, 1e-3);
    EXPECT_NEAR (s.targets[(size_t) band], 1.0f - 18.0f / 42.0f, 1e-3);
    step (quiet, 3.5);
    EXPECT_NEAR (s.refDb, peak - 30.0f, 0.05);
    EXPECT_NEAR (s.targets[(size_t) band], 1.0f, 0.01);

    // Never below 24 dB: a faint sound stays far down the scale.
    const float faint = std::pow (10.0f, -50.0f / 20.0f);   // broadband -53 dB
    step (faint, 4.0);
    EXPECT_EQ (s.refDb, 24.0f);
    EXPECT_LT (s.bandsDb[(size_t) band], 24.0f);
    EXPECT_GT (s.targets[(size_t) band], 0.0f);
}

TEST (StreamSpectrumLook, NearSilenceShowsNothing)
{
    // The broadband level of a sine of amplitude a is 20 log10 (a / sqrt 2) dB: just above
    // -55 dB the bars show, just below they do not.
    for (const auto& [db, shows] : { std::pair { -54.9, true }, std::pair { -55.1, false } })
    {
        StreamSpectrumTap tap;
        const double hz = 60 * 48000.0 / 2048.0;
        write (tap, sine ((float) (std::sqrt (2.0) * std::pow (10.0, db / 20.0)), hz, 2048));
        StreamSpectrum s;
        s.update (&tap, 0.0, 0.0);
        EXPECT_EQ (s.targets[(size_t) bandOf (hz)] > 0.0f, shows) << db;
        EXPECT_EQ (s.refDb, 24.0f);
    }
}

TEST (StreamSpectrumLook, SmoothingIsNormalisedToThirtyUpdatesASecond)
{
    StreamSpectrumTap tap;
    const double hz = 100 * 48000.0 / 2048.0;
    write (tap, sine (1.0f, hz, 2048));
    const int band = bandOf (hz);
    struct Case { double dt; float up; };
    for (const auto& c : { Case { 0.0, 0.0f }, Case { 1.0 / 30.0, 0.65f }, Case { 0.1, 1.0f - 0.35f * 0.35f * 0.35f },
                           Case { 1.0, 1.0f - std::pow (0.35f, 6.0f) }, Case { -1.0, 0.0f } })
    {
        StreamSpectrum s;
        s.update (&tap, 0.0, c.dt);
        EXPECT_NEAR (s.bands[(size_t) band], c.up, 1e-5) << c.dt;
    }

    // Falling: 18 % of the way in 1/30 s, 69.6 % in a second; with no tap toward 0.
    for (const auto& [dt, kept] : { std::pair { 1.0 / 30.0, 0.82f }, std::pair { 1.0, std::pow (0.82f, 6.0f) } })
    {
        StreamSpectrum s;
        s.bands.fill (1.0f);
        const float* values = s.update (nullptr, 0.0, dt);
        EXPECT_EQ (values, s.bands.data());
        EXPECT_NEAR (values[7], kept, 1e-6) << dt;
    }
}

// A tone at the microphone through the processor's whole chain into its stream tap:
// 1.5 s at 220 Hz, then 0.3 s at 880 Hz. Looking back 0 ms the spectrum hears the second
// tone, 500 ms back still the first.
TEST (StreamSpectrumLook, AToneThroughTheProcessorAtTwoLookBacks)
{
    auto server = std::make_shared<FakeSoundServer>();
    soundserver::setSharedForTests (server);
    paths::settingsFile().deleteFile();
    {
        CalvaneAudioProcessor p;
        auto* tap = p.getCameraAudioLink()->streamSpectrumTap();
        tap->enabled = true;
        p.prepareToPlay (48000.0, 480);
        juce::MidiBuffer midi;
        int64_t sample = 0;
        auto play = [&] (double hz, double seconds)
        {
            for (int b = 0; b < (int) std::lround (seconds * 100.0); ++b)
            {
                juce::AudioBuffer<float> buffer (2, 480);
                const auto tone = sine (0.25f, hz, 480, 48000.0, sample);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, tone.data(), 480);
                sample += 480;
                p.processBlock (buffer, midi);
            }
        };
        play (220.0, 1.5);
        play (880.0, 0.3);
        ASSERT_EQ (tap->totalWritten.load(), sample);
        ASSERT_EQ (tap->sampleRate.load(), 48000.0);

        StreamSpectrum now, back;
        now.update (tap, 0.0, 0.0);
        back.update (tap, 500.0, 0.0);
        ASSERT_EQ (now.lastOutcome, StreamSpectrum::Outcome::analysed);
        ASSERT_EQ (back.lastOutcome, StreamSpectrum::Outcome::analysed);
        EXPECT_NEAR (loudestBand (now), bandOf (880.0), 1);
        EXPECT_NEAR (loudestBand (back), bandOf (220.0), 1);
        EXPECT_GT (now.targets[(size_t) loudestBand (now)], 0.9f);
        p.releaseResources();
    }
    soundserver::setSharedForTests (nullptr);
}

// The writer adds chunks of up to 4096 samples, each sample its own count (mod 2^20), in
// bursts and pauses, while the reader looks back as far as it may and a little less.
// Every window analysed is whole and in order; windows overtaken during their copy are
// dropped without moving the targets.
TEST (StreamSpectrumLook, AWriterRacingTheReaderNearTheLimit)
{
    StreamSpectrumTap tap;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        std::vector<float> chunk (4096);
        juce::Random random (11);
        int64_t count = 0;
        while (! stop.load())
        {
            const int n = 1 + random.nextInt (4096);
            for (int i = 0; i < n; ++i)
                chunk[(size_t) i] = (float) ((count + i) & 0xfffff);
            Fake::writeTapTo (tap, chunk.data(), n, 48000.0);
            count += n;
            if (random.nextInt (4) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    int analysed = 0, overtaken = 0, torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    StreamSpectrum s;
    for (int k = 0; std::chrono::steady_clock::now() < deadline && (analysed < 3000 || overtaken < 300); ++k)
    {
        const double lagMs = (k % 2 == 0 ? StreamSpectrum::maxDelay : StreamSpectrum::maxDelay - 2000) * 1000.0 / 48000.0;
        const auto targets = s.targets;
        s.update (&tap, lagMs, 1.0 / 30.0);
        if (s.lastOutcome == StreamSpectrum::Outcome::analysed)
        {
            ++analysed;
            for (size_t n = 1; n < s.samples.size(); ++n)
                if ((((int) s.samples[n] - (int) s.samples[n - 1]) & 0xfffff) != 1)
                {
                    ++torn;
                    break;
                }
        }
        else if (s.lastOutcome == StreamSpectrum::Outcome::overtaken)
        {
            ++overtaken;
            EXPECT_EQ (s.targets, targets);
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_GE (analysed, 3000);
    EXPECT_GE (overtaken, 300);
    EXPECT_EQ (s.overtakenWindows, overtaken);
}
