// The sound-pad player: voices, retriggers, stealing, fades, rates, the command ring,
// and decoding with its limits.
#include "PadFixtures.h"
#include "pads/SfxEngine.h"
#include "support/AllocCounter.h"
#include <cstring>

using namespace padtest;

namespace
{
// A sound of constant value per channel (before normalisation it is used raw).
SfxEngine::SamplePtr constant (int frames, double rate, float left = 0.5f, float right = 0.25f)
{
    auto s = std::make_shared<SfxEngine::Sample>();
    s->sampleRate = rate;
    s->buffer.setSize (2, frames);
    s->buffer.clear();
    for (int k = 0; k < frames; ++k)
    {
        s->buffer.setSample (0, k, left);
        s->buffer.setSample (1, k, right);
    }
    return s;
}

struct Block
{
    std::vector<float> l, r;
    explicit Block (int n) : l ((size_t) n, 0.0f), r ((size_t) n, 0.0f) {}
};

Block run (SfxEngine& e, int n, float gain = 1.0f, bool stereo = true)
{
    Block b (n);
    e.process (b.l.data(), stereo ? b.r.data() : nullptr, n, gain);
    return b;
}

// Frames until the output of a freshly triggered slot falls silent.
int framesUntilSilent (SfxEngine& e, int maxFrames)
{
    for (int done = 0; done < maxFrames; done += 64)
    {
        auto b = run (e, 64);
        for (int i = 0; i < 64; ++i)
            if (b.l[(size_t) i] == 0.0f)
                return done + i;
    }
    return -1;
}
}

TEST (SfxEngine, PlaysAddsAndReportsProgress)
{
    SfxEngine e;
    e.prepare (48000.0);
    e.setSample (3, constant (4800, 48000.0));
    e.play (3, 0.5f);
    Block b (480);
    std::fill (b.l.begin(), b.l.end(), 1.0f);
    e.process (b.l.data(), b.r.data(), 480, 0.8f);
    // Added to what was there: 1 + 0.5 x 0.5 x 0.8.
    EXPECT_NEAR (b.l[100], 1.2f, 1e-5f);
    EXPECT_NEAR (b.r[100], 0.25f * 0.4f, 1e-5f);
    EXPECT_NEAR (e.getProgress (3), 0.1f, 1e-3f);
    EXPECT_EQ (e.getProgress (2), -1.0f);

    // Without a right buffer the left one gets the average of both channels.
    SfxEngine mono;
    mono.setSample (0, constant (4800, 48000.0));
    mono.play (0, 1.0f);
    auto m = run (mono, 64, 1.0f, false);
    EXPECT_NEAR (m.l[10], (0.5f + 0.25f) * 0.5f, 1e-5f);
}

TEST (SfxEngine, RetriggerFadesTheOldVoiceOverTenMilliseconds)
{
    SfxEngine e;
    e.prepare (48000.0);
    e.setSample (0, constant (48000, 48000.0, 0.5f, 0.5f));
    e.play (0, 1.0f);
    run (e, 4800);
    e.play (0, 1.0f);
    // Both voices sound at first; the old one is gone after 480 frames.
    auto b = run (e, 1000);
    EXPECT_GT (b.l[1], 0.9f);
    EXPECT_NEAR (b.l[600], 0.5f, 1e-5f);
    // Progress follows the new voice.
    EXPECT_NEAR (e.getProgress (0), 1000.0f / 48000.0f, 1e-3f);
}

TEST (SfxEngine, ThirteenthVoiceCutsTheOldestAtOnce)
{
    SfxEngine e;
    for (int s = 0; s < 13; ++s)
        e.setSample (s, constant (48000, 48000.0, 0.01f * (float) (s + 1), 0.0f));
    for (int s = 0; s < 12; ++s)
    {
        e.play (s, 1.0f);
        run (e, 16);
    }
    EXPECT_EQ (e.getSample (0)->activeUses.load(), 1);
    e.play (12, 1.0f);
    auto b = run (e, 16);
    // Slot 0 was the oldest: cut without a fade, its use given back.
    EXPECT_EQ (e.getProgress (0), -1.0f);
    EXPECT_EQ (e.getSample (0)->activeUses.load(), 0);
    float expected = 0.0f;
    for (int s = 1; s < 13; ++s)
        expected += 0.01f * (float) (s + 1);
    EXPECT_NEAR (b.l[0], expected, 1e-4f);
}

TEST (SfxEngine, StopsAndEmptyCommandsChangeNothingElse)
{
    SfxEngine e;
    e.setSample (1, constant (48000, 48000.0));
    e.stop (1);
    e.stopAll();
    e.stop (25);
    e.play (7, 1.0f);   // empty slot
    auto silent = run (e, 64);
    EXPECT_EQ (silent.l[5], 0.0f);

    e.play (1, 1.0f);
    run (e, 64);
    e.stopAll();
    EXPECT_GE (framesUntilSilent (e, 2000), 470);
    EXPECT_EQ (e.getProgress (1), -1.0f);
    EXPECT_EQ (e.getSample (1)->activeUses.load(), 0);
}

TEST (SfxEngine, SoundsPlayAtTheirOwnRate)
{
    SfxEngine e;
    e.prepare (48000.0);
    // 22050 frames at 22050 Hz last one second at 48 kHz.
    e.setSample (0, constant (22050, 22050.0));
    e.play (0, 1.0f);
    int sounding = 0;
    for (int i = 0; i < 60; ++i)
    {
        auto b = run (e, 1000);
        for (float v : b.l)
            sounding += v != 0.0f ? 1 : 0;
    }
    EXPECT_NEAR (sounding, 48000, 5);

    // A 1 kHz tone at 22050 Hz still has 1 kHz at the output (zero crossings).
    SfxEngine t;
    t.prepare (48000.0);
    auto s = std::make_shared<SfxEngine::Sample>();
    s->sampleRate = 22050.0;
    s->buffer = render (2, 22050, tone (1000.0, 22050.0));
    t.setSample (0, s);
    t.play (0, 1.0f);
    auto b = run (t, 48000);
    int crossings = 0;
    for (size_t k = 1; k < 47000; ++k)
        crossings += (b.l[k - 1] < 0.0f) != (b.l[k] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings / 2, 979, 5);
}

TEST (SfxEngine, ZeroLengthBlocksStillApplyCommandsAndVoicesEndAtTheLastFrame)
{
    SfxEngine e;
    e.setSample (0, constant (100, 48000.0));
    e.play (0, 1.0f);
    e.process (nullptr, nullptr, 0, 1.0f);
    EXPECT_EQ (e.getProgress (0), 0.0f);
    auto b = run (e, 200);
    EXPECT_NE (b.l[98], 0.0f);
    EXPECT_EQ (b.l[99], 0.0f);   // idx + 1 reached the length
    EXPECT_EQ (e.getProgress (0), -1.0f);
}

TEST (SfxEngine, ReplacedSoundsAreFreedOnTheMessageThreadAfterTheirVoiceEnds)
{
    SfxEngine e;
    auto first = constant (48000, 48000.0);
    std::weak_ptr<SfxEngine::Sample> watch = first;
    e.setSample (0, std::move (first));
    e.play (0, 1.0f);
    run (e, 64);
    e.setSample (0, constant (48000, 48000.0, 0.1f, 0.1f));
    EXPECT_EQ (e.retiredCount(), 1u);
    e.collectGarbage();
    EXPECT_FALSE (watch.expired());   // its voice is still fading

    Block block (1000);
    zorvatest::AllocCounter allocations;
    e.process (block.l.data(), block.r.data(), 1000, 1.0f);
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_FALSE (watch.expired());   // never freed by the audio thread
    e.collectGarbage();
    EXPECT_TRUE (watch.expired());

    e.play (0, 1.0f);
    EXPECT_NEAR (run (e, 16).l[8], 0.1f, 1e-5f);
}

TEST (SfxEngine, AFullRingDropsCommandsAndGivesTheirUsesBack)
{
    SfxEngine e;
    e.setSample (0, constant (48000, 48000.0));
    run (e, 16);   // the ring starts empty (setSample queued a stop)
    for (int i = 0; i < 300; ++i)
        e.play (0, 1.0f);
    EXPECT_EQ (e.getSample (0)->activeUses.load(), 255);
    run (e, 16);
    // Every play retriggered the slot; only the voices still alive hold uses.
    EXPECT_LE (e.getSample (0)->activeUses.load(), SfxEngine::numVoices);
    e.stopAll();
    framesUntilSilent (e, 4000);
    run (e, 16);
    EXPECT_EQ (e.getSample (0)->activeUses.load(), 0);
}

//==============================================================================
TEST (SfxEngineDecoding, FormatsLimitsRampsAndNormalisation)
{
    const auto sine = tone (440.0, 44100.0, 0.2f);
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        double maxSeconds;
        int frames;        // expected length; 0: must fail
        double rate;
    };
    const Case cases[] = {
        { "wav stereo", encode ("wav", 44100.0, 2, 44100, sine), 60.0, 44100, 44100.0 },
        { "flac mono", encode ("flac", 44100.0, 1, 4410, sine), 60.0, 4410, 44100.0 },
        { "ogg", encode ("ogg", 48000.0, 2, 48000, tone (440.0, 48000.0)), 60.0, 48000, 48000.0 },
        { "aiff", encode ("aiff", 22050.0, 1, 2205, sine), 60.0, 2205, 22050.0 },
        { "cut to the limit", encode ("wav", 8000.0, 1, 8000 * 90, tone (100.0, 8000.0)), 60.0, 8000 * 60, 8000.0 },
        { "8000 Hz", encode ("wav", 8000.0, 1, 800, tone (100.0, 8000.0)), 60.0, 800, 8000.0 },
        { "7999 Hz", encode ("wav", 7999.0, 1, 800, tone (100.0, 7999.0)), 60.0, 0, 0 },
        { "empty wav", encode ("wav", 44100.0, 1, 0, sine), 60.0, 0, 0 },
        { "not audio", juce::MemoryBlock ("hello world, this is text", 25), 60.0, 0, 0 },
        { "no bytes", juce::MemoryBlock(), 60.0, 0, 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        auto s = SfxEngine::loadStream (streamOf (c.bytes), error, c.maxSeconds);
        if (c.frames == 0)
        {
            EXPECT_EQ (s, nullptr);
            EXPECT_EQ (error, "This file is not a supported audio file (WAV, MP3, FLAC, OGG, AIFF)");
            continue;
        }
        ASSERT_NE (s, nullptr) << error;
        EXPECT_EQ (s->buffer.getNumChannels(), 2);
        EXPECT_EQ (s->buffer.getNumSamples(), c.frames);
        EXPECT_EQ (s->sampleRate, c.rate);
        EXPECT_NEAR (juce::jmax (s->buffer.getMagnitude (0, 0, c.frames), s->buffer.getMagnitude (1, 0, c.frames)), 0.7f, 1e-4f);
        // Ramps: silent at both ends, mono copied into both channels.
        EXPECT_EQ (s->buffer.getSample (0, 0), 0.0f);
        EXPECT_NEAR (s->buffer.getSample (0, c.frames - 1), 0.0f, 0.7f / (float) (c.rate * 0.004) * 1.01f);
        if (juce::String (c.what).contains ("mono") || juce::String (c.what) == "aiff")
        {
            EXPECT_EQ (s->buffer.getSample (1, c.frames / 2), s->buffer.getSample (0, c.frames / 2));
        }
    }
}

TEST (SfxEngineDecoding, ShortAndSilentSounds)
{
    // 8 frames: ramps of 2 frames (a quarter) at each end.
    juce::String error;
    auto s = SfxEngine::loadStream (streamOf (encode ("wav", 48000.0, 1, 8, [] (int, int) { return 0.5f; })), error, 60.0);
    ASSERT_NE (s, nullptr);
    const float expected[] = { 0.0f, 0.35f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.35f };
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR (s->buffer.getSample (0, k), expected[k], 1e-3f) << k;

    auto quiet = SfxEngine::loadStream (streamOf (encode ("wav", 48000.0, 2, 4800, [] (int, int) { return 0.0f; })), error, 60.0);
    ASSERT_NE (quiet, nullptr);
    EXPECT_EQ (quiet->buffer.getMagnitude (0, 4800), 0.0f);
}

TEST (SfxEngineDecoding, RefusesAbsurdRatesBeforeAllocating)
{
    // A WAV header claiming 10 MHz: maxSeconds x rate would be gigabytes.
    auto bytes = encode ("wav", 44100.0, 1, 4410, tone (440.0, 44100.0));
    auto* d = static_cast<juce::uint8*> (bytes.getData());
    int fmt = -1;
    for (int i = 12; i + 4 < (int) bytes.getSize() && fmt < 0; ++i)
        if (std::memcmp (d + i, "fmt ", 4) == 0)
            fmt = i;
    ASSERT_GT (fmt, 0);
    const juce::uint32 rate = 10000000;
    for (int i = 0; i < 4; ++i)
        d[fmt + 12 + i] = (juce::uint8) (rate >> (8 * i));
    zorvatest::AllocCounter allocations;
    juce::String error;
    EXPECT_EQ (SfxEngine::loadStream (streamOf (bytes), error, 600.0), nullptr);
    EXPECT_FALSE (error.isEmpty());
    EXPECT_LT (allocations.count(), 1000);
}

// A header may declare far more audio than its file holds (a WAV of a hundred bytes
// can declare ten minutes at 384 kHz): what is loaded is bounded by the file's bytes.
TEST (SfxEngineDecoding, ALengthTheFileCannotHoldIsNotAllocated)
{
    auto patched = [] (juce::MemoryBlock bytes, const char* chunk, int offset, std::initializer_list<juce::uint8> values)
    {
        auto* d = static_cast<juce::uint8*> (bytes.getData());
        int at = -1;
        for (int i = 0; i + 4 <= (int) bytes.getSize() && at < 0; ++i)
            if (std::memcmp (d + i, chunk, 4) == 0)
                at = i;
        EXPECT_GE (at, 0) << chunk;
        int k = at + offset;
        for (auto v : values)
            d[k++] = v;
        return bytes;
    };
    const auto sine = tone (1000.0, 384000.0);
    // WAV: the data chunk's size field says 2 GB; 16 stereo frames follow it.
    const auto wav = patched (encode ("wav", 384000.0, 2, 16, sine), "data", 4, { 0xf0, 0xff, 0xff, 0x7f });
    // FLAC: the stream info declares 2^36 - 1 samples for 441 real ones.
    // (Its 36 bits start in the low half of byte 21, after the bits per sample.)
    auto flac = patched (encode ("flac", 44100.0, 1, 441, tone (440.0, 44100.0)), "fLaC", 22, { 0xff, 0xff, 0xff, 0xff });
    static_cast<juce::uint8*> (flac.getData())[21] |= 0x0f;
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int atLeast, atMost;
    };
    const Case cases[] = {
        { "wav", wav, 16, (int) wav.getSize() / 4 },
        { "flac", flac, 441, 2000000 },   // 16 MB at most, not the 212 MB of ten minutes
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_GT (c.bytes.getSize(), 0u);
        EXPECT_LT (c.bytes.getSize(), 2000u);
        juce::String error;
        auto s = SfxEngine::loadStream (streamOf (c.bytes), error, 600.0);
        ASSERT_NE (s, nullptr) << error;
        EXPECT_GE (s->buffer.getNumSamples(), c.atLeast);
        EXPECT_LE (s->buffer.getNumSamples(), c.atMost);
        // What the file holds is there: the tone peaks at 0.7 after normalising.
        EXPECT_NEAR (s->buffer.getMagnitude (0, 0, s->buffer.getNumSamples()), 0.7f, 1e-3f);
    }
}

TEST (SfxEngineDecoding, Mp3ThroughTheSystemLibraryAndWithoutIt)
{
    const auto mp3 = encodeMp3 (44100, 2, 44100, tone (440.0, 44100.0, 0.3f));
    if (mp3.isEmpty())
        GTEST_SKIP() << "libmp3lame is not installed";
    juce::String error;
    auto s = SfxEngine::loadStream (streamOf (mp3), error, 60.0);
    ASSERT_NE (s, nullptr) << error;
    EXPECT_EQ (s->sampleRate, 44100.0);
    EXPECT_NEAR (s->buffer.getNumSamples(), 44100, 2500);   // encoder delay and padding
    EXPECT_NEAR (s->buffer.getMagnitude (0, 0, s->buffer.getNumSamples()), 0.7f, 1e-3f);

    // The 60-second limit applies to MP3 as well.
    auto cut = SfxEngine::loadStream (streamOf (mp3), error, 0.5);
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->buffer.getNumSamples(), 22050);

    // Without the library MP3 is refused with the usual message.
    lamelib::setSearchFoldersForTests ({ "/nonexistent-folder" });
    error = {};
    EXPECT_EQ (SfxEngine::loadStream (streamOf (mp3), error, 60.0), nullptr);
    EXPECT_EQ (error, "This file is not a supported audio file (WAV, MP3, FLAC, OGG, AIFF)");
    lamelib::setSearchFoldersForTests ({});
    EXPECT_NE (SfxEngine::loadStream (streamOf (mp3), error, 60.0), nullptr);

#ifdef ZORVA_LAME_SHIMS
    // A build of the library that lacks an encoder entry point can't export MP3, but it
    // still decodes the pads' MP3 files.
    lamelib::setSearchFoldersForTests ({ ZORVA_LAME_SHIMS "/no-encoder" });
    EXPECT_EQ (lamelib::get(), nullptr);
    auto decoded = SfxEngine::loadStream (streamOf (mp3), error, 60.0);
    lamelib::setSearchFoldersForTests ({});
    ASSERT_NE (decoded, nullptr) << error;
    EXPECT_EQ (decoded->buffer.getNumSamples(), s->buffer.getNumSamples());
#endif
}
