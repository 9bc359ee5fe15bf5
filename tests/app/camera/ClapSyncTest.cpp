// Clap audio-video sync: claps seen in camera frames, the clap record's arming and
// collecting, the pairing into one offset, and the whole measurement from synthetic
// frames and microphone blocks through the processor's clap scan.
#include <gtest/gtest.h>

#include "app/CameraAudioLink.h"
#include "camera/ClapSync.h"
#include "support/FakeAudioLatencySource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using zvcam::ClapMotionDetector;

// A BGRA picture; with the grid's own size (48 x 27) each pixel is one cell.
struct Picture
{
    int width, height;
    std::vector<uint8_t> bytes;

    Picture (int w, int h, uint8_t grey = 0) : width (w), height (h), bytes ((size_t) (w * h * 4), grey)
    {
        for (size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 255;
    }
    void set (int x, int y, uint8_t b, uint8_t g, uint8_t r)
    {
        auto* p = bytes.data() + ((size_t) y * (size_t) width + (size_t) x) * 4;
        p[0] = b, p[1] = g, p[2] = r;
    }
    void fill (int x0, int y0, int x1, int y1, uint8_t grey)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set (x, y, grey, grey, grey);
    }
    void pushTo (ClapMotionDetector& d, double ms) const { d.push (bytes.data(), width, height, (size_t) width * 4, ms); }
};

// A grid-sized picture whose first `changed` cells are `grey + step` and the others `grey`:
// against a uniform `grey` picture its motion is changed x step / 1296.
Picture cells (uint8_t grey, int changed = 0, int step = 0)
{
    Picture p (48, 27, grey);
    for (int k = 0; k < changed; ++k)
        p.set (k % 48, k / 48, (uint8_t) (grey + step), (uint8_t) (grey + step), (uint8_t) (grey + step));
    return p;
}
}

TEST (ClapMotion, SamplesTheCentrePixelOfEachCell)
{
    // 1920 x 1080: cell (0, 0) is pixel (20, 20), cell (47, 26) pixel (1900, 1060). Their
    // neighbours are never looked at.
    Picture p (1920, 1080);
    p.set (20, 20, 255, 255, 255);
    p.set (1900, 1060, 0, 0, 200);     // red: (77 x 200) / 256 = 60
    p.set (21, 20, 255, 255, 255);
    p.set (1900, 1059, 255, 255, 255);
    ClapMotionDetector d;
    p.pushTo (d, 5.0);
    ASSERT_EQ (d.prev.size(), 1296u);
    EXPECT_EQ (d.prev[0], 255);
    EXPECT_EQ (d.prev[1295], 60);
    EXPECT_EQ (std::count (d.prev.begin(), d.prev.end(), 0), 1294);
    EXPECT_EQ (d.lastMs, 5.0);
    EXPECT_EQ (d.motion, 0.0f);

    // Too small or without pixels: ignored, time included.
    cells (9).pushTo (d, 6.0);
    EXPECT_EQ (d.lastMs, 6.0);
    d.push (nullptr, 48, 27, 192, 7.0);
    Picture small (47, 27);
    small.pushTo (d, 8.0);
    Picture low (48, 26);
    low.pushTo (d, 9.0);
    EXPECT_EQ (d.lastMs, 6.0);
}

TEST (ClapMotion, BurstsThatFallByHalfAreClapsAtTheirPeak)
{
    // Each frame: its picture and its time; then the claps expected.
    struct Frame { Picture picture; double ms; };
    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
        std::vector<double> claps;
        float baseline;
    };
    const Case cases[] = {
        // The first frame sets the grid, the second the baseline (and cannot clap).
        { "a burst as the second frame", { { cells (100), 0 }, { cells (160), 33 }, { cells (160), 66 } }, {}, 54.0f },
        // Baseline 1: threshold 6. 20 then 12 (not below half): none; 20 then 9: a clap at the 20.
        { "20 then 12", { { cells (100), 0 }, { cells (101), 33 }, { cells (121), 66 }, { cells (133), 99 } }, {}, 1.0f },
        { "20 then 9", { { cells (100), 0 }, { cells (101), 33 }, { cells (121), 66 }, { cells (130), 99 } }, { 66 }, 1.0f },
        // Baseline 2.5 (half the cells step by 5): threshold 10. A burst of 9 is not one,
        // a burst of exactly 10 is; 4.9 after it is below half.
        { "9 at baseline 2.5", { { cells (100), 0 }, { cells (100, 648, 5), 33 }, { cells (109, 648, 5), 66 }, { cells (109, 648, 5), 99 } }, {}, 2.835f },
        { "10 at baseline 2.5", { { cells (100), 0 }, { cells (100, 648, 5), 33 }, { cells (110, 648, 5), 66 }, { cells (110, 648, 5), 99 } }, { 66 }, 2.25f },
        // Peaks 250 ms apart count once, 251 ms apart twice.
        { "250 ms apart", { { cells (100), 0 }, { cells (100), 33 }, { cells (140), 100 }, { cells (140), 133 },
                            { cells (180), 350 }, { cells (180), 383 } }, { 100 }, 0.0f },
        { "251 ms apart", { { cells (100), 0 }, { cells (100), 33 }, { cells (140), 100 }, { cells (140), 133 },
                            { cells (180), 351 }, { cells (180), 384 } }, { 100, 351 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClapMotionDetector d;
        for (const auto& f : c.frames)
            f.picture.pushTo (d, f.ms);
        EXPECT_EQ (d.claps, c.claps);
        EXPECT_FLOAT_EQ (d.baseline, c.baseline);
    }
}

TEST (ClapMotion, QuietMotionMovesTheBaselineATenthOfTheWay)
{
    ClapMotionDetector d;
    cells (100).pushTo (d, 0);
    cells (104).pushTo (d, 33);    // motion 4: baseline 4, threshold 16
    cells (100).pushTo (d, 66);    // 4 again: unchanged
    cells (110).pushTo (d, 99);    // 10: 4 + 0.6
    EXPECT_FLOAT_EQ (d.baseline, 4.6f);
    cells (140).pushTo (d, 133);   // 30: at or above 18.4, unchanged
    EXPECT_FLOAT_EQ (d.baseline, 4.6f);
    EXPECT_FLOAT_EQ (d.prevMotion, 10.0f);
    EXPECT_FLOAT_EQ (d.motion, 30.0f);
}

TEST (ClapMatching, PairsAndMedians)
{
    struct Case
    {
        std::vector<double> heard, seen;
        bool ok;
        int pairs;
        double offset, spread;
        const char* note;
    };
    const Case cases[] = {
        { { 1000, 2000, 3000 }, { 960, 1955, 2962 }, true, 3, 40, 2, "" },
        { { 1000, 2000, 3000 }, { 1300, 1990, 3010 }, false, 2, 0, 0, "only 2 claps heard and seen together (3 heard, 3 seen)" },
        { { 1010, 2020, 3030, 4100 }, { 1000, 2000, 3000, 4000 }, true, 4, 25, 10, "" },
        { { 1000, 2000, 3060, 4060 }, { 1000, 2000, 3000, 4000 }, false, 4, 30, 30, "claps disagree by 30.0 ms" },
        { {}, { 1, 2, 3, 4, 5 }, false, 0, 0, 0, "only 0 claps heard and seen together (0 heard, 5 seen)" },
        // The closest clap; on equal distance the later one. A clap may pair twice.
        { { 1000, 1100, 1200 }, { 950, 1050, 1150 }, true, 3, -50, 0, "" },
        { { 1000, 1010 }, { 1005 }, false, 2, 0, 0, "only 2 claps heard and seen together (2 heard, 1 seen)" },
        // Exactly at the window's edge pairs; just past it does not.
        { { 1250, 2000, 3000 }, { 1000, 2000, 3000 }, true, 3, 0, 0, "" },
        { { 1250.5, 2000, 3000 }, { 1000, 2000, 3000 }, false, 2, 0, 0, "only 2 claps heard and seen together (3 heard, 3 seen)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto m = zvcam::matchClaps (c.heard, c.seen, 250.0, 3, 25.0);
        EXPECT_EQ (m.ok, c.ok);
        EXPECT_EQ (m.pairs, c.pairs);
        EXPECT_DOUBLE_EQ (m.offsetMs, c.offset);
        EXPECT_DOUBLE_EQ (m.spreadMs, c.spread);
        EXPECT_EQ (m.note, juce::String (c.note));
    }

    // On equal distance the later seen clap: 1000 between 950 and 1050 pairs with 1050.
    EXPECT_DOUBLE_EQ (zvcam::matchClaps ({ 1000 }, { 950, 1050 }, 250, 1, 25).offsetMs, -50.0);
    // Asking for no pairs: nothing to measure is ok with an offset of 0.
    const auto none = zvcam::matchClaps ({}, {}, 250, 0, 25);
    EXPECT_TRUE (none.ok);
    EXPECT_EQ (none.offsetMs, 0.0);
}

TEST (ClapRecord, ArmingClearsItAndCollectingTakesTheOnsetsBelowTheCount)
{
    zvcam::ClapOnsets record;
    record.count = 7;
    record.level = 0.4f;
    record.lastOnsetMs = 55.0;
    record.startGuardMs = 70.0;
    zvcam::armClapOnsets (record);
    EXPECT_TRUE (record.armed.load());
    EXPECT_EQ (record.count.load(), 0);
    EXPECT_EQ (record.level, 0.0f);
    EXPECT_EQ (record.lastOnsetMs, -1.0e9);
    EXPECT_EQ (record.startGuardMs, -1.0);

    record.onsets[0] = 100.0;
    record.onsets[1] = 400.0;
    record.onsets[2] = 900.0;   // written, but not yet counted
    record.count = 2;
    EXPECT_EQ (zvcam::collectClapOnsets (record), (std::vector<double> { 100.0, 400.0 }));
    EXPECT_FALSE (record.armed.load());

    // A count out of range never reads past the record.
    record.count = 99;
    EXPECT_EQ (zvcam::collectClapOnsets (record).size(), (size_t) zvcam::ClapOnsets::maxOnsets);
    record.count = -3;
    EXPECT_TRUE (zvcam::collectClapOnsets (record).empty());
}

// Five claps, seen by the camera at t and heard by the microphone at t + 85 ms: a bright
// block in two frames of a 30 fps picture (the clap shows in the frame taken as it
// happens), a noise burst in 10 ms blocks of 48 kHz input that also carry a quiet hiss.
// The record is armed and collected as the engine does.
TEST (ClapSync, FramesAndMicrophoneBlocksGiveTheOffset)
{
    constexpr double start = 50000.0, frameMs = 1000.0 / 30.0, rate = 48000.0, delta = 85.0;
    std::vector<int> clapFrames;
    for (int k = 0; k < 5; ++k)
        clapFrames.push_back (30 + 21 * k);
    auto frameTime = [&] (int n) { return start + n * frameMs; };

    ClapMotionDetector seen;
    for (int n = 0; n < 150; ++n)
    {
        Picture p (192, 108, 30);
        for (int c : clapFrames)
            if (n == c || n == c + 1)
                p.fill (60, 20, 140, 90, 230);
        p.pushTo (seen, frameTime (n));
    }
    ASSERT_EQ (seen.claps.size(), clapFrames.size());

    // The microphone, through the audio side's clap record: the scan is given the time at
    // each block's end.
    zorvatest::FakeAudioLatencySource audio;
    ASSERT_NE (audio.clapOnsets(), nullptr);
    auto& record = *audio.clapOnsets();
    zvcam::armClapOnsets (record);
    juce::Random noise (7);
    const int block = 480;
    std::vector<float> input ((size_t) block);
    for (int b = 0; b < 600; ++b)
    {
        const double blockStart = start + b * 10.0;
        for (int i = 0; i < block; ++i)
        {
            const double t = blockStart + i * 1000.0 / rate;
            float x = 0.002f * (noise.nextFloat() - 0.5f);
            for (int c : clapFrames)
            {
                const double since = t - (frameTime (c) + delta);
                if (since >= 0.0 && since < 25.0)
                    x += (float) std::exp (-since / 6.0) * 0.8f * (noise.nextFloat() > 0.5f ? 1.0f : -1.0f);
            }
            input[(size_t) i] = x;
        }
        CalvaneAudioProcessor::CameraAudioLink::scanClaps (record, input.data(), nullptr, block, rate, blockStart + 10.0);
    }
    const auto heard = zvcam::collectClapOnsets (record);
    ASSERT_EQ (heard.size(), clapFrames.size());

    const auto m = zvcam::matchClaps (heard, seen.claps, 250.0, 3, 25.0);
    EXPECT_TRUE (m.ok) << m.note;
    EXPECT_EQ (m.pairs, 5);
    // The sound's onset is found within a sample of its start.
    EXPECT_NEAR (m.offsetMs, delta, 0.1);
    EXPECT_LT (m.spreadMs, 0.1);
}
