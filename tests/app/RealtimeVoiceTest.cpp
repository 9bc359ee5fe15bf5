// The voice side of the chunk path: which input is the microphone, trim, the input
// high-pass, feedback suppression and the howl test, meters and the pitch outputs.
#include "RealtimeFixture.h"
#include "dsp/ParameterTable.h"

using namespace rtest;

namespace
{
// A sung-like tone: a fundamental with falling harmonics.
Signal voiceTone (double hz, float amplitude)
{
    return [=] (long long k)
    {
        const double t = (double) k / 48000.0;
        double y = 0.0;
        for (int h = 1; h <= 6; ++h)
            y += std::sin (twoPi * hz * h * t) / h;
        return amplitude * (float) (y / 2.45);
    };
}

// The raw-input ring's content: the selected input before trim.
std::vector<float> takeRawInput (CalvaneAudioProcessor& p)
{
    std::vector<float> out;
    auto& ring = p.getRawInputRing();
    int s1, n1, s2, n2;
    ring.fifo.prepareToRead (ring.fifo.getNumReady(), s1, n1, s2, n2);
    out.insert (out.end(), ring.entries.begin() + s1, ring.entries.begin() + s1 + n1);
    out.insert (out.end(), ring.entries.begin() + s2, ring.entries.begin() + s2 + n2);
    ring.fifo.finishedRead (n1 + n2);
    return out;
}
}

using VoiceSide = RealtimeFixture;

TEST_F (VoiceSide, AutomaticInputFindsTheMicrophoneChannels)
{
    struct Case { const char* what; Signal left, right; int verdict; };
    const Case cases[] = {
        { "left only", sine (220.0, 0.2f), silence(), 2 },
        { "right only", silence(), sine (220.0, 0.2f), 3 },
        { "same on both", sine (220.0, 0.2f), sine (220.0, 0.15f), 4 },
        { "two sources", sine (220.0, 0.2f), sine (331.0, 0.2f), 1 },
        { "silence", silence(), silence(), 0 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        prepare();
        // The first verdict is taken at the first analysed chunk.
        block (256, c.left, c.right);
        EXPECT_EQ (p->getAutoInputState(), c.verdict) << c.what;
    }
}

TEST_F (VoiceSide, AutomaticVerdictsNeedToHold)
{
    prepare();
    block (256, sine (220.0, 0.2f), silence());
    ASSERT_EQ (p->getAutoInputState(), 2);

    // A second, different source on the right is mixed in once it has held for 50 ms.
    const auto right = sine (331.0, 0.2f);
    run (0.03, 256, sine (220.0, 0.2f), right);
    EXPECT_EQ (p->getAutoInputState(), 2);
    run (0.04, 256, sine (220.0, 0.2f), right);
    EXPECT_EQ (p->getAutoInputState(), 1);

    // Back to one channel: once the right channel's smoothed power has faded (about
    // 1.6 s here), only a steady second of the new verdict changes it.
    run (2.0, 256, sine (220.0, 0.2f), silence());
    EXPECT_EQ (p->getAutoInputState(), 1);
    run (1.0, 256, sine (220.0, 0.2f), silence());
    EXPECT_EQ (p->getAutoInputState(), 2);
}

TEST_F (VoiceSide, ChannelModesChooseTheInput)
{
    prepare();
    p->rawInputCapture.store (true);
    const auto left = sine (220.0, 0.2f), right = sine (331.0, 0.1f);

    struct Case { int mode; float wantLeft, wantRight; };
    for (auto c : { Case { 1, 1.0f, 0.0f }, Case { 2, 0.0f, 1.0f }, Case { 7, 1.0f, 0.0f } })
    {
        p->inputChannelMode.store (c.mode);
        takeRawInput (*p);
        const long long from = inputClock;
        block (512, left, right);
        const auto raw = takeRawInput (*p);
        ASSERT_EQ (raw.size(), 512u);
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (raw[(size_t) i], c.wantLeft * left (from + i) + c.wantRight * right (from + i)) << c.mode;
    }

    // Automatic with the microphone on the right and only a faint signal on the left:
    // after the 20 ms glide the right channel alone is taken.
    SetUp();
    prepare();
    p->rawInputCapture.store (true);
    const auto faint = sine (500.0, 0.0005f);
    run (0.2, 256, faint, right);
    ASSERT_EQ (p->getAutoInputState(), 3);
    takeRawInput (*p);
    const long long from = inputClock;
    block (256, faint, right);
    const auto raw = takeRawInput (*p);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (raw[(size_t) i], right (from + i), 1.0e-5f);

    // A mono input is taken as it is and never analysed.
    SetUp();
    prepare (48000.0, 1);
    run (0.1, 256, sine (220.0, 0.2f));
    EXPECT_EQ (p->getAutoInputState(), 0);
}

TEST_F (VoiceSide, TrimGlidesAndTheDryStemHoldsTheTrimmedInput)
{
    set (paramid::inputTrimDb, 6.0f);
    prepare();
    p->inputChannelMode.store (1);
    RecordingFeed feed;
    p->setRecorderFeed (&feed);

    const auto dc = [] (long long) { return 0.1f; };
    run (0.1, 512, dc);
    const auto& dry = feed.streams[4];
    ASSERT_EQ (dry.size(), 4608u + 512u);
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (dry[0], 0.1f * (1.0f + (target - 1.0f) * 0.005f), 1.0e-6f);   // 0.005 of the way per sample
    EXPECT_LT (dry[100], 0.1f * target * 0.9f);
    EXPECT_NEAR (dry.back(), 0.1f * target, 1.0e-4f);
}

TEST_F (VoiceSide, InputHighPassRemovesRumble)
{
    plainVoice();
    prepare();
    struct Case { double hz; float low, high; };
    for (auto c : { Case { 1000.0, -17.8f, -16.2f }, Case { 20.0, -100.0f, -33.0f } })
    {
        run (0.5, 256, sine (c.hz, 0.2f));   // settle
        takeScores();
        run (0.2, 256, sine (c.hz, 0.2f));
        const auto scores = takeScores();
        ASSERT_FALSE (scores.empty());
        // The voice level after the filter (a 0.2 sine is -17 dB RMS).
        EXPECT_GT (scores.back().levelDb, c.low) << c.hz;
        EXPECT_LT (scores.back().levelDb, c.high) << c.hz;
    }
}

TEST_F (VoiceSide, FeedbackSuppressorFollowsSpeakerModeAndTheHowlTest)
{
    prepare();
    struct Case { float speaker, bypass, sensitivity; bool howl; bool enabled; float expected; };
    for (auto c : { Case { 0, 0, 20, false, false, 0.2f }, Case { 1, 0, 20, false, true, 0.2f },
                    Case { 1, 1, 20, false, false, 0.2f }, Case { 0, 0, 20, true, true, 0.7f },
                    Case { 0, 0, 100, true, true, 1.0f }, Case { 1, 0, 85, false, true, 0.85f } })
    {
        set (paramid::speakerMode, c.speaker);
        set (paramid::bypass, c.bypass);
        set (paramid::afsSens, c.sensitivity);
        p->ringOutActive.store (c.howl);
        block (256, sine (220.0, 0.1f));
        EXPECT_EQ (p->getFeedbackSuppressor().enabled, c.enabled) << c.speaker << c.bypass << c.howl;
        EXPECT_EQ (p->getFeedbackSuppressor().howlTest, c.howl);
        EXPECT_FLOAT_EQ (p->getFeedbackSuppressor().sensitivity, c.expected);
    }
}

TEST_F (VoiceSide, SpeakerModeNotchesAGrowingHowl)
{
    plainVoice();
    set (paramid::speakerMode, 1.0f);
    set (paramid::afsSens, 80.0f);
    prepare();
    // A pure tone that keeps growing, as a howl does: 5 dB every 1024 samples from -90 dB.
    const auto howl = [] (long long k)
    {
        const double db = std::min (-90.0 + 5.0 * (double) k / 1024.0, -6.0);
        return (float) (std::pow (10.0, db / 20.0) * std::sin (twoPi * 2500.0 * (double) k / 48000.0));
    };
    run (1.0, 256, howl);
    EXPECT_GT (p->getFeedbackSuppressor().detectionCount.load(), 0);
    std::array<vocaldsp::FeedbackSuppressor::Notch, vocaldsp::FeedbackSuppressor::numSlots> notches;
    EXPECT_GT (p->getFeedbackSuppressor().snapshot (notches), 0);
}

TEST_F (VoiceSide, HowlTestGainIsLimitedAndTheOutputStaysBelowMinus12)
{
    plainVoice();
    set (paramid::monitorLevel, 100.0f);
    prepare();
    p->ringOutActive.store (true);

    auto levelWith = [&] (float gainDb)
    {
        p->ringOutGainDb.store (gainDb);
        run (0.3, 256, sine (1000.0, 0.01f));
        takeScores();
        run (0.1, 256, sine (1000.0, 0.01f));
        return takeScores().back().levelDb;
    };
    const float at0 = levelWith (0.0f);
    EXPECT_NEAR (levelWith (20.0f) - at0, 12.0f, 0.3f);     // +12 dB at most
    EXPECT_NEAR (levelWith (-40.0f) - at0, -24.0f, 0.3f);   // -24 dB at least

    // A loud voice with the most gain: nothing leaves above -12 dBFS.
    p->ringOutGainDb.store (12.0f);
    std::vector<float> right;
    const auto out = run (1.0, 256, sine (1000.0, 0.9f), {}, &right);
    EXPECT_LE (peakOf (out.data(), (int) out.size()), 0.25118864f + 1.0e-6f);
    EXPECT_LE (peakOf (right.data(), (int) right.size()), 0.25118864f + 1.0e-6f);
    EXPECT_GT (peakOf (out.data() + 24000, 24000), 0.2f);

    // The test ends while the room still sounds: the gain falls back from +12 dB over a few
    // milliseconds, and the ceiling holds until it has, so the end is no burst above the
    // ceiling or above what the voice gives afterwards.
    const auto room = sine (1000.0, 0.15f);
    run (0.5, 256, room);
    p->ringOutActive.store (false);
    const auto ending = run (0.05, 256, room);
    const auto afterwards = run (0.3, 256, room);
    EXPECT_LE (peakOf (ending.data(), (int) ending.size()),
               std::max (0.25118864f, peakOf (afterwards.data(), (int) afterwards.size())) + 1.0e-3f);

    // After the test the voice gain returns to exactly 1.
    run (0.1, 256, sine (1000.0, 0.01f));
    takeScores();
    run (0.1, 256, sine (1000.0, 0.01f));
    EXPECT_NEAR (takeScores().back().levelDb, at0, 0.1f);
}

TEST_F (VoiceSide, MetersFollowTheMicrophoneAndMuteSilencesThem)
{
    prepare();
    set (paramid::micVolume, 100.0f);
    run (0.5, 256, sine (1000.0, 0.1f));
    EXPECT_NEAR (p->voiceMeter.load(), 0.28f, 0.005f);
    EXPECT_NEAR (p->voiceMeterAlt.load(), 0.25f, 0.005f);
    EXPECT_TRUE (p->voicePresent.load());

    set (paramid::micVolume, 50.0f);
    run (0.5, 256, sine (1000.0, 0.1f));
    EXPECT_NEAR (p->voiceMeter.load(), 0.14f, 0.005f);

    for (auto* flag : { &p->micMuted, &p->guardMutesMic })
    {
        flag->store (true);
        takePitches();
        takeScores();
        run (0.5, 256, voiceTone (220.0, 0.2f));
        EXPECT_LT (p->voiceMeter.load(), 0.001f);
        EXPECT_LT (p->voiceMeterAlt.load(), 0.001f);
        EXPECT_FALSE (p->voicePresent.load());
        EXPECT_TRUE (takePitches().empty());
        for (const auto& s : takeScores())
        {
            EXPECT_EQ (s.sungNote, 0.0f);
            EXPECT_EQ (s.correctedNote, 0.0f);
        }
        flag->store (false);
        run (0.5, 256, sine (1000.0, 0.1f));
        EXPECT_TRUE (p->voicePresent.load());
    }
}

TEST_F (VoiceSide, SungPitchReachesThePitchRingScoreRingAndHistory)
{
    set (paramid::tuneOn, 0.0f);
    prepare();
    run (0.5, 256, voiceTone (220.0, 0.2f));
    takePitches();
    takeScores();
    const int historyBefore = p->tuneScopeWrite.load();

    run (0.5, 256, voiceTone (220.0, 0.2f));
    const auto pitches = takePitches();
    const auto scores = takeScores();
    ASSERT_EQ (scores.size(), 94u);                    // one per chunk
    EXPECT_EQ (p->tuneScopeWrite.load(), (historyBefore + 94) % 1024);
    ASSERT_GT (pitches.size(), 80u);                   // one per voiced chunk
    for (const auto& e : pitches)
    {
        EXPECT_NEAR (e.note, 57.0f, 0.3f);             // A3
        EXPECT_FLOAT_EQ (e.seconds, 256.0f / 48000.0f);
    }
    const auto& last = scores.back();
    EXPECT_NEAR (last.sungNote, 57.0f, 0.3f);
    EXPECT_FLOAT_EQ (last.correctedNote, last.sungNote);   // no correction
    EXPECT_NEAR (last.levelDb, -23.0f, 1.0f);          // the tone's RMS
    EXPECT_NEAR (p->detectedPitchHz.load(), 220.0f, 4.0f);

    const auto& entry = p->tuneScope[(size_t) ((p->tuneScopeWrite.load() + 1023) % 1024)];
    EXPECT_NEAR (entry[0], 57.0f, 0.3f);
    EXPECT_FLOAT_EQ (entry[1], entry[0]);

    // A chunk of a single sample still leaves its score entry.
    block (1, voiceTone (220.0, 0.2f));
    const auto one = takeScores();
    ASSERT_EQ (one.size(), 1u);
    EXPECT_FLOAT_EQ (one[0].seconds, 1.0f / 48000.0f);
}
