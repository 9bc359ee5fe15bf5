/*
 * Checks an equaliser of up to eight bands from three sides: the static response curves, the gain
 * measured on sines, and the way settings move while sound runs. The tests write wanted settings
 * into bands, let process move the running values in current towards them, and then read those
 * values, the filter states or the samples. The usual order is prepare, which loads the defaults,
 * then the bands, then reset, which puts them in force at once; leaving out reset gives a glide.
 * Several tests compare two runs bit for bit, which needs the glide steps to fall on the same
 * samples.
 */
#include <gtest/gtest.h>

#include "dsp/ParametricEq.h"
#include "support/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using vocaldsp::ParametricEq;
using Band = ParametricEq::Band;

namespace
{
constexpr double twoPi = 6.283185307179586;

std::vector<float> sine (double hz, double rate, int length, float amplitude)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (twoPi * hz * i / rate);
    return s;
}

// Amplitude of the component at hz within [start, start + length), by projection
// onto sine and cosine (exact for a whole number of cycles).
double amplitudeAt (const std::vector<float>& y, int start, int length, double hz, double rate)
{
    // Sums of the signal against a sine and a cosine. Using both makes the result independent of
    // phase, so the shift a filter adds does not disturb the measured level.
    double a = 0.0, b = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        a += y[(size_t) i] * std::sin (twoPi * hz * i / rate);
        b += y[(size_t) i] * std::cos (twoPi * hz * i / rate);
    }
    // Over whole cycles a sine of amplitude A at zero phase gives a = A * length / 2 and b = 0, so
    // the factor 2 / length brings back A.
    return 2.0 * std::sqrt (a * a + b * b) / length;
}

// Largest difference between neighbouring samples, used to detect clicks. The step from start - 1
// into start is counted too, so a jump right at a switch is seen.
float maxStep (const std::vector<float>& y, int start, int end)
{
    float m = 0.0f;
    // Index 0 has no sample before it, so the scan begins at 1 at the earliest.
    for (int i = std::max (start, 1); i < end; ++i)
        m = std::max (m, std::abs (y[(size_t) i] - y[(size_t) i - 1]));
    return m;
}

// A prepared one-band EQ holding the given band in force.
ParametricEq singleBand (const Band& band, double rate = 48000.0)
{
    ParametricEq eq (1);
    // prepare overwrites the bands with the defaults, so it has to come before the band is set.
    eq.prepare (rate);
    eq.bands[0] = band;
    // Without this the band would glide in from the default low cut instead of being in force from
    // the first sample.
    eq.reset();
    return eq;
}

// Filters x in place from start up to but not including end. The last block is shortened to what
// remains: 16000 samples in blocks of 1024 make fifteen full blocks and one of 640.
void processInSteps (ParametricEq& eq, std::vector<float>& x, int start, int end, int blockSize)
{
    for (int i = start; i < end; i += blockSize)
        eq.process (x.data() + i, nullptr, std::min (blockSize, end - i));
}
} // namespace

TEST (ParametricEq, DefaultBandsAreTheVoiceEq)
{
    const Band expected[6] = {
        { ParametricEq::lowCut,    70.0f,   0.0f,  0.707f, true },
        { ParametricEq::lowShelf,  110.0f,  -2.0f, 0.707f, true },
        { ParametricEq::bell,      380.0f,  -1.5f, 1.1f,   true },
        { ParametricEq::bell,      1200.0f, 0.0f,  1.0f,   true },
        { ParametricEq::bell,      2800.0f, 3.0f,  1.0f,   true },
        { ParametricEq::highShelf, 8500.0f, 4.0f,  0.707f, true },
    };
    // Compares the floats exactly, as the defaults are plain constants and no arithmetic stands
    // between the two sides.
    const auto same = [] (const Band& a, const Band& b)
    {
        return a.type == b.type && a.freqHz == b.freqHz && a.gainDb == b.gainDb && a.q == b.q && a.on == b.on;
    };

    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (same (ParametricEq::defaultBand (i), expected[i])) << "band " << i;

    // Indices past the sixth band repeat the last one, so bands 7 and 8 of an eight-band EQ start
    // as high shelves.
    for (int i : { 6, 7, 1000 })
        EXPECT_TRUE (same (ParametricEq::defaultBand (i), expected[5])) << "index " << i;

    EXPECT_TRUE (same (ParametricEq::defaultBand (-1), expected[0]));
}

TEST (ParametricEq, ConstructionClampsTheBandCountAndPrepareLoadsDefaults)
{
    // The count is held to 1..8: 0 and -3 give one band, 9 gives eight.
    for (auto [asked, used] : { std::pair { 0, 1 }, { -3, 1 }, { 1, 1 }, { 6, 6 }, { 8, 8 }, { 9, 8 } })
        EXPECT_EQ (ParametricEq (asked).bandCount, used) << "asked " << asked;

    ParametricEq eq (8);
    // Set before prepare on purpose: the loop below expects the default gain of 0 dB here, not 9.
    eq.bands[0].gainDb = 9.0f;
    eq.prepare (44100.0);
    for (int b = 0; b < 8; ++b)
    {
        EXPECT_EQ (eq.bands[b].type, ParametricEq::defaultBand (b).type) << b;
        EXPECT_EQ (eq.bands[b].freqHz, ParametricEq::defaultBand (b).freqHz) << b;
        EXPECT_EQ (eq.bands[b].gainDb, ParametricEq::defaultBand (b).gainDb) << b;
        // The running frequency is kept as a natural logarithm. The tolerance is relative, 0.0007
        // Hz for the 70 Hz band and 0.085 Hz for the 8500 Hz one.
        EXPECT_NEAR (std::exp (eq.current[b].logFreq), eq.bands[b].freqHz, eq.bands[b].freqHz * 1e-5) << b;
    }
}

TEST (ParametricEq, RatesOf8000OrBelowRunAs48000)
{
    struct Row { double asked, used; };
    // 8000 itself falls on the replaced side and 8001 is kept. NaN must end at 48000 as well,
    // although it compares false with any limit.
    for (const Row row : { Row { 44100, 44100 }, Row { 96000, 96000 }, Row { 8001, 8001 },
                           Row { 8000, 48000 }, Row { 0, 48000 }, Row { -1, 48000 },
                           Row { std::numeric_limits<double>::quiet_NaN(), 48000 } })
    {
        ParametricEq eq (6);
        eq.prepare (row.asked);
        EXPECT_EQ (eq.sampleRate, row.used) << row.asked;
        // One step covers 32 samples of a 20 ms time constant. At 48 kHz that is 1 - exp(-32 /
        // 960), about 0.0328; at 8001 Hz the same 32 samples last longer and the value is about
        // 0.181.
        EXPECT_NEAR (eq.smoothing, 1.0 - std::exp (-32.0 / (0.02 * row.used)), 1e-6) << row.asked;
    }

    // Same filtering as at 48 kHz, and the curves agree.
    ParametricEq low (6), reference (6);
    low.prepare (8000.0);
    reference.prepare (48000.0);
    // Both equalisers get the same samples, generated for 48 kHz, so the outputs can be compared
    // exactly; the rate given to sine only fixes the test signal.
    auto a = sine (997.0, 48000.0, 4800, 0.5f);
    auto b = a;
    low.process (a.data(), nullptr, (int) a.size());
    reference.process (b.data(), nullptr, (int) b.size());
    EXPECT_EQ (a, b);
    EXPECT_DOUBLE_EQ (ParametricEq::bandDb (ParametricEq::defaultBand (5), 8000.0, 3000.0),
                      ParametricEq::bandDb (ParametricEq::defaultBand (5), 48000.0, 3000.0));
}

TEST (ParametricEq, BandCurves)
{
    struct Row
    {
        const char* what;
        Band band;
        double hz, expectedDb, tolerance;
    };
    // At the corner the gain of a cut equals its Q: 20 log10(0.707) is -3.01 dB and 20 log10(2) is
    // +6.02 dB. A band that is off must read exactly 0 dB, hence the zero tolerance in the last
    // two rows.
    const Row rows[] = {
        { "flat bell low",        { ParametricEq::bell, 1000, 0, 1 }, 20, 0, 1e-9 },
        { "flat bell centre",     { ParametricEq::bell, 1000, 0, 1 }, 1000, 0, 1e-9 },
        { "flat bell high",       { ParametricEq::bell, 1000, 0, 1 }, 20000, 0, 1e-9 },
        { "bell boost at centre", { ParametricEq::bell, 1000, 6, 1 }, 1000, 6, 1e-6 },
        { "bell cut at centre",   { ParametricEq::bell, 380, -9, 1.1f }, 380, -9, 1e-6 },
        { "bell far away",        { ParametricEq::bell, 1000, 6, 4 }, 20, 0, 0.01 },
        { "low shelf bottom",     { ParametricEq::lowShelf, 200, 6, 0.707f }, 10, 6, 0.05 },
        { "low shelf top",        { ParametricEq::lowShelf, 200, 6, 0.707f }, 15000, 0, 0.01 },
        { "high shelf top",       { ParametricEq::highShelf, 2000, -8, 0.707f }, 23000, -8, 0.05 },
        { "high shelf bottom",    { ParametricEq::highShelf, 2000, -8, 0.707f }, 30, 0, 0.01 },
        { "low cut corner",       { ParametricEq::lowCut, 100, 0, 0.707f }, 100, -3.01, 0.02 },
        { "low cut pass band",    { ParametricEq::lowCut, 100, 0, 0.707f }, 10000, 0, 0.01 },
        { "high cut corner",      { ParametricEq::highCut, 1000, 0, 0.707f }, 1000, -3.01, 0.02 },
        { "high cut pass band",   { ParametricEq::highCut, 1000, 0, 0.707f }, 20, 0, 0.01 },
        { "resonant low cut",     { ParametricEq::lowCut, 500, 0, 2.0f }, 500, 6.02, 0.02 },
        { "band off",             { ParametricEq::bell, 1000, 12, 1, false }, 1000, 0, 0 },
        { "shelf off",            { ParametricEq::highShelf, 100, 12, 1, false }, 5000, 0, 0 },
    };

    for (const auto& row : rows)
        EXPECT_NEAR (ParametricEq::bandDb (row.band, 48000.0, row.hz), row.expectedDb, row.tolerance) << row.what;

    // A cut falls by 12 dB per octave well past its corner.
    const Band lowCut { ParametricEq::lowCut, 100, 0, 0.707f };
    // 25 Hz and 50 Hz are two octaves and one octave below the corner. The levels are near -24.1
    // dB and -12.3 dB, a difference of about -11.8, which the tolerance of 0.5 allows for.
    EXPECT_NEAR (ParametricEq::bandDb (lowCut, 48000, 25) - ParametricEq::bandDb (lowCut, 48000, 50), -12.0, 0.5);
    const Band highCut { ParametricEq::highCut, 300, 0, 0.707f };
    EXPECT_NEAR (ParametricEq::bandDb (highCut, 48000, 4800) - ParametricEq::bandDb (highCut, 48000, 2400), -12.0, 0.5);
}

TEST (ParametricEq, UnknownTypesAndOutOfRangeSettingsInCurves)
{
    const Band bell { ParametricEq::bell, 700, 5, 2 };
    // Numbers outside the known types are read as a bell, so a stray type value still gives a
    // defined curve.
    for (int type : { -1, 5, 99 })
    {
        Band other = bell;
        other.type = type;
        for (double hz : { 50.0, 700.0, 9000.0 })
            EXPECT_DOUBLE_EQ (ParametricEq::bandDb (other, 48000, hz), ParametricEq::bandDb (bell, 48000, hz))
                << "type " << type << " at " << hz;
    }

    // Frequencies are held between 10 Hz and 0.49 of the rate; Q is floored at 0.05.
    const auto at = [] (float freq, float q, double hz)
    {
        return ParametricEq::bandDb ({ ParametricEq::bell, freq, 6, q }, 48000, hz);
    };
    // The four frequencies lie below, near and far above the limits, so a clamp that moved the
    // curve slightly would show.
    for (double hz : { 5.0, 15.0, 1000.0, 23000.0 })
    {
        // 0.49 of 48000 is 23520, so a band set to 30000 Hz must have the same curve as one set to
        // 23520.
        EXPECT_DOUBLE_EQ (at (30000, 1, hz), at (23520, 1, hz)) << hz;
        EXPECT_DOUBLE_EQ (at (0, 1, hz), at (10, 1, hz)) << hz;
        EXPECT_DOUBLE_EQ (at (1000, 0, hz), at (1000, 0.05f, hz)) << hz;
    }
}

// The filter's measured gain on steady sines is the sum of its bands' curves.
TEST (ParametricEq, MeasuredResponseMatchesTheCurves)
{
    struct Setup
    {
        const char* what;
        double rate;
        std::vector<Band> bands;
    };
    std::vector<Band> voice;
    for (int i = 0; i < 6; ++i)
        voice.push_back (ParametricEq::defaultBand (i));

    // The strong setup also holds an unknown type, 42, which counts as a bell, and a shelf that is
    // off and adds 0 dB.
    const Setup setups[] = {
        { "default voice EQ at 48 kHz", 48000, voice },
        { "default voice EQ at 44.1 kHz", 44100, voice },
        { "strong settings", 48000,
          { { ParametricEq::lowCut, 200, 0, 2.0f },
            { ParametricEq::bell, 1000, -12, 4.0f },
            { ParametricEq::highShelf, 4000, 9, 0.5f },
            { ParametricEq::highCut, 12000, 0, 0.707f },
            { 42, 3000, 6, 1.0f },
            { ParametricEq::lowShelf, 100, 6, 1.0f, false } } },
    };

    for (const auto& setup : setups)
    {
        ParametricEq eq ((int) setup.bands.size());
        eq.prepare (setup.rate);
        // The bands are filled in after prepare, which would replace them with defaults.
        for (size_t b = 0; b < setup.bands.size(); ++b)
            eq.bands[b] = setup.bands[b];
        eq.reset();

        const int rate = (int) setup.rate;
        for (double hz : { 50.0, 110.0, 200.0, 380.0, 1000.0, 1200.0, 2800.0, 5000.0, 8500.0, 15000.0 })
        {
            // Clears what the previous frequency left in the filters, so each measurement starts
            // from rest.
            eq.reset();
            // One and a quarter seconds: the first quarter lets the filter's onset die away and
            // the remaining second holds a whole number of cycles of each of these frequencies, as
            // amplitudeAt needs.
            auto x = sine (hz, setup.rate, rate + rate / 4, 0.25f);
            eq.process (x.data(), nullptr, (int) x.size());

            double expected = 0.0;
            // Bands in series multiply their gains, so their levels in dB add.
            for (const auto& band : setup.bands)
                expected += ParametricEq::bandDb (band, setup.rate, hz);

            // Divided by the input amplitude of 0.25, the measured amplitude becomes a gain, which
            // is then taken to dB.
            const double measured = 20.0 * std::log10 (amplitudeAt (x, rate / 4, rate, hz, setup.rate) / 0.25);
            EXPECT_NEAR (measured, expected, 0.05) << setup.what << " at " << hz << " Hz";
        }
    }
}

TEST (ParametricEq, RightChannelIsOptionalAndFilteredAlike)
{
    ParametricEq stereo (6), mono (6);
    stereo.prepare (48000);
    mono.prepare (48000);

    auto left = sine (440.0, 48000.0, 3000, 0.5f);
    auto right = left;
    auto alone = left;
    stereo.process (left.data(), right.data(), (int) left.size());
    mono.process (alone.data(), nullptr, (int) alone.size());

    EXPECT_EQ (left, right);
    EXPECT_EQ (left, alone);
    // Guards the two comparisons above: they would also hold if process left the sound as it was.
    EXPECT_NE (left, sine (440.0, 48000.0, 3000, 0.5f));

    // Nothing to do and nothing touched.
    std::vector<float> untouched { 0.5f, -0.5f };
    // Zero and negative lengths return at once, and so does a null left channel, even when a right
    // channel is given.
    stereo.process (untouched.data(), nullptr, 0);
    stereo.process (untouched.data(), nullptr, -5);
    stereo.process (nullptr, untouched.data(), 2);
    EXPECT_EQ (untouched, (std::vector<float> { 0.5f, -0.5f }));
}

TEST (ParametricEq, ProcessDoesNotAllocate)
{
    ParametricEq eq (8);
    eq.prepare (48000);
    auto left = sine (300.0, 48000.0, 4096, 0.5f);
    auto right = left;
    // These changes are left pending, so process runs a type switch, a fade-out and a frequency
    // glide while allocations are counted.
    eq.bands[2].type = ParametricEq::highShelf;
    eq.bands[3].on = false;
    eq.bands[4].freqHz = 5000.0f;

    // Created after the vectors and the EQ, whose own allocations would otherwise be counted.
    zorvatest::AllocCounter allocations;
    eq.process (left.data(), right.data(), (int) left.size());
    eq.reset();
    EXPECT_EQ (allocations.count(), 0);
}

// Settings move once per 32 samples with a 20 ms time constant.
TEST (ParametricEq, SettingsGlideIn32SampleSteps)
{
    ParametricEq eq = singleBand ({ ParametricEq::bell, 1000, 0, 1 });
    // Share of the remaining distance left after one step, exp(-1/30) or about 0.967 at 48 kHz.
    // After n steps keep to the power n is left.
    const double keep = 1.0 - eq.smoothing;

    // A 33-sample block takes two steps.
    eq.bands[0].gainDb = 12.0f;
    std::vector<float> x (4096, 0.0f);
    // The 33rd sample opens a second step, so the gain has gone 1 - 0.967^2 of the way, about 0.77
    // dB of the 12.
    eq.process (x.data(), nullptr, 33);
    EXPECT_NEAR (eq.current[0].gainDb, 12.0 * (1.0 - keep * keep), 1e-4);

    // After 20 ms (30 steps) about 63 % of the way.
    eq = singleBand ({ ParametricEq::bell, 1000, 0, 1 });
    eq.bands[0].gainDb = 12.0f;
    eq.process (x.data(), nullptr, 960);
    // The thirty steps leave 1/e of the distance, so the gain stands near 7.59 dB. The next line
    // checks the same value against the time constant itself.
    EXPECT_NEAR (eq.current[0].gainDb, 12.0 * (1.0 - std::pow (keep, 30)), 1e-3);
    EXPECT_NEAR (eq.current[0].gainDb, 12.0 * (1.0 - std::exp (-1.0)), 0.05);

    // Frequency moves geometrically: 100 Hz to 10 kHz passes 1 kHz after 0.02 ln 2 s (about 14 ms).
    eq = singleBand ({ ParametricEq::bell, 100, 6, 1 });
    eq.bands[0].freqHz = 10000.0f;
    // Steps until half the logarithmic distance is covered: 0.693 * 30 = 20.8, rounded up to 21,
    // or 14 ms.
    const int halfway = (int) std::ceil (std::log (0.5) / std::log (keep));
    EXPECT_NEAR (halfway * 32 / 48.0, 1000.0 * 0.02 * std::log (2.0), 0.7);
    // Stops one step short. After 20 steps the frequency is near 940 Hz and after 21 near 1016 Hz,
    // so the crossing of 1 kHz is pinned to a single step.
    eq.process (x.data(), nullptr, (halfway - 1) * 32);
    EXPECT_LT (std::exp (eq.current[0].logFreq), 1000.0f);
    eq.process (x.data(), nullptr, 32);
    EXPECT_GT (std::exp (eq.current[0].logFreq), 1000.0f);

    // Q moves geometrically too.
    eq = singleBand ({ ParametricEq::bell, 1000, 6, 0.5f });
    eq.bands[0].q = 8.0f;
    // Halfway between 0.5 and 8 on a logarithmic scale is 2, as both lie a factor of 4 away. A
    // linear glide would be near 4.25 here.
    eq.process (x.data(), nullptr, halfway * 32);
    EXPECT_NEAR (std::exp (eq.current[0].logQ), 2.0, 0.1);
}

TEST (ParametricEq, BlockSizesOfWholeStepsGiveTheSameSound)
{
    auto one = sine (330.0, 48000.0, 3200, 0.5f);
    auto many = one;

    ParametricEq a = singleBand ({ ParametricEq::bell, 300, 0, 1 });
    ParametricEq b = singleBand ({ ParametricEq::bell, 300, 0, 1 });
    // Changes the type as well as the numbers, so the fade-out, the switch and the fade-in are
    // compared too, not just a plain glide.
    a.bands[0] = b.bands[0] = { ParametricEq::lowShelf, 2000, 9, 2 };

    a.process (one.data(), nullptr, (int) one.size());
    // 64 samples are two glide steps, so both runs move their settings at the same samples. That
    // is what allows an exact comparison of the output.
    processInSteps (b, many, 0, (int) many.size(), 64);
    EXPECT_EQ (one, many);
}

TEST (ParametricEq, SettledBandsInLongBlocksSoundAsInSteps)
{
    // Six bands whose glides settle, are moved again, and settle: in long blocks (whole
    // glide steps, so that the steps fall on the same samples) the settled stretches
    // run in one piece, in blocks of one step they never can.
    constexpr double rate = 48000.0;
    ParametricEq whole (6), steps (6);
    for (auto* eq : { &whole, &steps })
    {
        eq->prepare (rate);
        for (int b = 0; b < 6; ++b)
            eq->bands[b] = ParametricEq::defaultBand (b);
        eq->reset();
    }
    auto inWhole = sine (220.0, rate, 48000, 0.3f);
    // Adds a second, unrelated wave near 2.8 kHz, so that the bands higher up have something to
    // work on besides the 220 Hz tone.
    for (size_t i = 0; i < inWhole.size(); ++i)
        inWhole[i] += 0.1f * std::sin ((float) i * 0.37f);
    auto inSteps = inWhole;

    const auto change = [] (ParametricEq& eq, int part)
    {
        // Part 0 changes nothing, so the first third runs with bands that are at rest from the
        // start.
        if (part == 1)
        {
            eq.bands[2].gainDb = 7.0f;
            eq.bands[4].freqHz = 2500.0f;
        }
        if (part == 2)
            eq.bands[5].on = false;
    };
    // 16000 samples are 500 steps, after which exp(-500 / 30), some 6e-8, of a change remains.
    const int part = 16000;   // long enough for every glide to come to rest
    for (int k = 0; k < 3; ++k)
    {
        change (whole, k);
        change (steps, k);
        // Blocks of 1024 are 32 steps long, and the last one of each part, 640 samples, is 20. A
        // remainder that was not a whole step would shift the two runs against each other.
        processInSteps (whole, inWhole, k * part, (k + 1) * part, 1024);
        processInSteps (steps, inSteps, k * part, (k + 1) * part, ParametricEq::stepLength);
    }
    EXPECT_EQ (inWhole, inSteps);
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (whole.current[b].gainDb, steps.current[b].gainDb) << b;
        EXPECT_EQ (whole.current[b].logFreq, steps.current[b].logFreq) << b;
        EXPECT_EQ (whole.current[b].onLevel, steps.current[b].onLevel) << b;
        // Equal filter states show that the two would go on sounding the same, beyond the samples
        // compared here.
        EXPECT_EQ (whole.stateLeft[b][0], steps.stateLeft[b][0]) << b;
        EXPECT_EQ (whole.stateLeft[b][1], steps.stateLeft[b][1]) << b;
    }
}

TEST (ParametricEq, GainChangeHasNoJump)
{
    const double rate = 48000.0;
    ParametricEq eq = singleBand ({ ParametricEq::bell, 200, 0, 1 });
    auto x = sine (200.0, rate, 24000, 0.5f);

    // A tenth of a second at 0 dB lets the filter settle, so the steps measured later come from
    // the gain change.
    processInSteps (eq, x, 0, 4800, 480);
    eq.bands[0].gainDb = 12.0f;
    processInSteps (eq, x, 4800, 24000, 480);

    // Steepest step of the final, four times louder sine, with a little room.
    const float finalSlope = (float) (0.5 * std::pow (10.0, 12.0 / 20.0) * twoPi * 200.0 / rate);
    // 12 dB is a factor of 3.98, so the final sine has an amplitude of 1.99 and a steepest step
    // near 0.052. With the room allowed the limit is about 0.065.
    EXPECT_LE (maxStep (x, 4800, 24000), finalSlope * 1.25f);

    // The level rises over the glide: the first 5 ms are far below the new level.
    EXPECT_LT (amplitudeAt (x, 4800, 240, 200.0, rate), 0.5 * 2.5);
    // The window begins 300 ms after the change, fifteen time constants, and spans 20 whole cycles
    // of 200 Hz.
    EXPECT_NEAR (amplitudeAt (x, 19200, 4800, 200.0, rate), 0.5 * std::pow (10.0, 12.0 / 20.0), 0.01);
}

// A low cut shifts the phase a lot, so a hard switch would jump; the crossfade must not.
TEST (ParametricEq, SwitchingABandOffAndOnCrossfades)
{
    const double rate = 48000.0;
    const Band cut { ParametricEq::lowCut, 1000, 0, 0.707f };
    // Steepest step of the unfiltered sine, about 0.033, used as the yardstick for what counts as
    // a jump.
    const float drySlope = (float) (0.5 * twoPi * 500.0 / rate);
    // One cycle of 500 Hz is 96 samples. 4800 is 50 whole cycles and 24 more a quarter cycle,
    // where the dry sine peaks.
    const int switchAt = 4800 + 24;  // close to a peak of the 500 Hz sine

    // What a hard switch would do: the same change put in force at once.
    {
        ParametricEq hard = singleBand (cut);
        auto x = sine (500.0, rate, 9600, 0.5f);
        hard.process (x.data(), nullptr, switchAt);
        hard.bands[0].on = false;
        // Writing the running level directly passes over the fade, which setting on to false alone
        // would start.
        hard.current[0].onLevel = 0.0f;
        hard.process (x.data() + switchAt, nullptr, 9600 - switchAt);
        // Shows that the signal and the switching point can reveal a click at all. If this fails,
        // the smoothness checks below would prove nothing, so the test stops.
        ASSERT_GT (maxStep (x, switchAt - 1, switchAt + 1), drySlope * 4.0f);
    }

    ParametricEq eq = singleBand (cut);
    auto x = sine (500.0, rate, 48000, 0.5f);
    const auto dry = x;
    eq.process (x.data(), nullptr, switchAt);
    eq.bands[0].on = false;
    eq.process (x.data() + switchAt, nullptr, 960);
    // The 960 samples are 30 steps, after which the level has fallen from 1 to about 0.37.
    EXPECT_NEAR (eq.current[0].onLevel, std::pow (1.0 - eq.smoothing, 30), 1e-3);
    eq.process (x.data() + switchAt + 960, nullptr, 24000 - switchAt - 960);
    // Covers the whole fade, from the step into the switch to the end of the stretch, so a late
    // jump when the band drops out would be caught too.
    EXPECT_LE (maxStep (x, switchAt - 1, 24000), drySlope * 1.5f);

    // Faded out, the band is skipped and the sound passes unchanged.
    EXPECT_TRUE (std::equal (x.begin() + 20000, x.begin() + 24000, dry.begin() + 20000));

    // And back on, again without a jump, ending at the curve's level.
    eq.bands[0].on = true;
    eq.process (x.data() + 24000, nullptr, 24000);
    EXPECT_LE (maxStep (x, 23999, 48000), drySlope * 1.5f);
    const double expected = 0.5 * std::pow (10.0, ParametricEq::bandDb (cut, rate, 500.0) / 20.0);
    // The window starts almost 300 ms after the band came back, when the fade has settled, and
    // holds 100 whole cycles of 500 Hz.
    EXPECT_NEAR (amplitudeAt (x, 38000, 9600, 500.0, rate), expected, 0.002);
}

TEST (ParametricEq, TypeChangeFadesOutSwitchesAndFadesIn)
{
    const double rate = 48000.0;
    ParametricEq eq = singleBand ({ ParametricEq::bell, 1000, 12, 1 });
    auto x = sine (700.0, rate, 48000, 0.25f);
    eq.process (x.data(), nullptr, 4800);
    const float c = eq.smoothing;
    const Band shelf { ParametricEq::highShelf, 1000, 12, 1 };

    eq.bands[0].type = ParametricEq::highShelf;
    std::vector<float> levels;
    std::vector<int> types;
    bool checkedFreshStart = false;
    // Blocks of exactly one glide step, so that levels and types hold one entry for each step the
    // band takes.
    for (int i = 4800; i < 48000; i += 32)
    {
        // process works in place, so the input has to be copied first for the fresh filter to be
        // given the same samples.
        const std::vector<float> input (x.begin() + i, x.begin() + i + 32);
        eq.process (x.data() + i, nullptr, 32);
        levels.push_back (eq.current[0].onLevel);
        types.push_back (eq.current[0].type);

        // On the step of the switch the shelf starts from cleared filter states.
        if (! checkedFreshStart && eq.current[0].type == ParametricEq::highShelf)
        {
            checkedFreshStart = true;
            // This filter starts at full level while the switched one is still nearly faded out.
            // Their states must agree nonetheless, as the fade does not act on what the filter
            // remembers.
            ParametricEq fresh = singleBand (shelf);
            auto copy = input;
            fresh.process (copy.data(), nullptr, 32);
            EXPECT_NEAR (eq.stateLeft[0][0], fresh.stateLeft[0][0], 1e-5f);
            EXPECT_NEAR (eq.stateLeft[0][1], fresh.stateLeft[0][1], 1e-5f);
        }
    }

    const auto switched = std::find (types.begin(), types.end(), (int) ParametricEq::highShelf);
    // Needed before the index is taken: if the type had not switched, step would point past the
    // end of levels.
    ASSERT_NE (switched, types.end());
    const auto step = (size_t) (switched - types.begin());

    // Fading out at four times the normal speed, down below 0.02 before the switch.
    EXPECT_NEAR (levels[0], 1.0f - 4.0f * c, 1e-6);
    // The level shrinks by the same factor, about 0.869, each step. 0.869^28 is the first power
    // below 0.02, which puts the switch at index 27.
    for (size_t i = 1; i <= step; ++i)
        EXPECT_NEAR (levels[i], levels[i - 1] * (1.0f - 4.0f * c), 1e-6) << i;
    EXPECT_LT (levels[step], 0.02f);
    // Keeps levels[step - 1] in range, as step is unsigned and 0 - 1 would wrap round.
    ASSERT_GT (step, 0u);
    EXPECT_GE (levels[step - 1], 0.02f);
    EXPECT_LT (step, 40u);

    // Then fading in at the normal speed, and never back to the old type.
    for (size_t i = step + 1; i < levels.size(); ++i)
    {
        // Each step closes a share c of the distance to 1. The first fade-in step is the one after
        // the switch, as the switching step still belongs to the fade-out.
        EXPECT_NEAR (levels[i], levels[i - 1] + (1.0f - levels[i - 1]) * c, 1e-6) << i;
        EXPECT_EQ (types[i], ParametricEq::highShelf);
    }
    EXPECT_GT (levels.back(), 0.999f);

    // No step larger than the steady bell made before, and the new shelf in force at the end.
    EXPECT_LE (maxStep (x, 4800, 48000), maxStep (x, 1000, 4800) * 1.25f);
    const double expected = 0.25 * std::pow (10.0, ParametricEq::bandDb (shelf, rate, 700.0) / 20.0);
    // The last 200 ms hold 140 whole cycles of 700 Hz, long after the fade-in has settled.
    EXPECT_NEAR (amplitudeAt (x, 38400, 9600, 700.0, rate), expected, 0.002);
}

TEST (ParametricEq, UnusableSettingsNeverProduceNaN)
{
    struct Row
    {
        const char* what;
        // The setting under test and the ordinary band it must sound like once it is in force.
        Band bad, equivalent;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frequencies that are too low or NaN act as 10 Hz and an infinite one as 23520 Hz, 0.49 of
    // the rate. A gain that is NaN or infinite acts as 0 dB, and Q is raised to 0.05.
    const Row rows[] = {
        { "zero frequency", { ParametricEq::bell, 0, 6, 1 }, { ParametricEq::bell, 10, 6, 1 } },
        { "negative frequency", { ParametricEq::lowShelf, -50, 6, 1 }, { ParametricEq::lowShelf, 10, 6, 1 } },
        { "NaN frequency", { ParametricEq::lowShelf, nan, 6, 1 }, { ParametricEq::lowShelf, 10, 6, 1 } },
        { "zero Q", { ParametricEq::bell, 1000, 6, 0 }, { ParametricEq::bell, 1000, 6, 0.05f } },
        { "NaN gain", { ParametricEq::bell, 1000, nan, 1 }, { ParametricEq::bell, 1000, 0, 1 } },
        { "infinite gain", { ParametricEq::bell, 1000, inf, 1 }, { ParametricEq::bell, 1000, 0, 1 } },
        { "infinite frequency", { ParametricEq::highCut, inf, 0, 1 }, { ParametricEq::highCut, 23520, 0, 1 } },
    };

    for (const auto& row : rows)
    {
        // Reached by a glide from ordinary settings, and set at once.
        ParametricEq glided = singleBand ({ ParametricEq::bell, 1000, 3, 1 });
        auto x = sine (440.0, 48000.0, 48000, 0.5f);
        // No reset follows, so the running values have to move from good settings towards the bad
        // ones. One NaN let into that glide would stay in it and in the filter states.
        glided.bands[0] = row.bad;
        glided.process (x.data(), nullptr, (int) x.size());
        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); })) << row.what;

        // singleBand resets after setting the band, so here the bad values are taken over at once,
        // without a glide.
        ParametricEq bad = singleBand (row.bad), good = singleBand (row.equivalent);
        auto a = sine (440.0, 48000.0, 4800, 0.5f);
        auto b = a;
        bad.process (a.data(), nullptr, (int) a.size());
        good.process (b.data(), nullptr, (int) b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-4f) << row.what << " at " << i;
    }
}

// The bands of one EQ run together sample by sample and keep their coefficients while
// their settings rest. Through glides, a band switched off (and skipped) and on again,
// and a type change, the EQ must sound exactly like one-band EQs run one after the
// other, and every running band's coefficients must be those of its current settings.
TEST (ParametricEq, BandsInSeriesMatchOneBandEqsInTurnExactly)
{
    constexpr double rate = 48000.0;
    const Band start[ParametricEq::maxBands] = {
        { ParametricEq::lowCut, 60.0f, 0.0f, 0.707f, true },
        { ParametricEq::lowShelf, 120.0f, -3.0f, 0.707f, true },
        { ParametricEq::bell, 400.0f, 2.0f, 1.2f, true },
        { ParametricEq::bell, 1500.0f, -4.0f, 2.0f, true },
        { ParametricEq::bell, 3000.0f, 5.0f, 0.8f, true },
        { ParametricEq::highShelf, 9000.0f, 3.0f, 0.707f, true },
        { ParametricEq::bell, 6000.0f, 6.0f, 4.0f, false },
        { ParametricEq::highCut, 16000.0f, 0.0f, 0.707f, true },
    };

    ParametricEq eq (ParametricEq::maxBands);
    eq.prepare (rate);
    std::vector<ParametricEq> alone;
    for (int b = 0; b < ParametricEq::maxBands; ++b)
    {
        eq.bands[b] = start[b];
        // One single-band EQ for each band, in the same order, so that running through the vector
        // is the series connection.
        alone.push_back (singleBand (start[b], rate));
    }
    eq.reset();

    // Setting changes, each made before the block of that number.
    struct Change
    {
        int block, band;
        // A plain function pointer; the lambdas in the table convert to it because they capture
        // nothing.
        void (*apply) (Band&);
    };
    // Blocks are 100 samples long, so a change in block 5 takes effect from sample 500. Band 6
    // starts off, is switched on, off and on again, and band 1 changes type and frequency
    // together.
    const Change changes[] = {
        { 3, 2, [] (Band& b) { b.gainDb = -6.0f; } },
        { 3, 4, [] (Band& b) { b.freqHz = 2200.0f; b.q = 1.5f; } },
        { 5, 6, [] (Band& b) { b.on = true; } },
        { 8, 1, [] (Band& b) { b.type = ParametricEq::highShelf; b.freqHz = 5000.0f; } },
        { 12, 6, [] (Band& b) { b.on = false; } },
        { 60, 6, [] (Band& b) { b.on = true; b.gainDb = -8.0f; } },
        { 70, 0, [] (Band& b) { b.freqHz = std::numeric_limits<float>::quiet_NaN(); } },
    };

    const int blockSize = 100;   // not a whole number of glide steps
    const int blocks = 90;
    auto left = sine (220.0, rate, blockSize * blocks, 0.3f);
    auto right = sine (3100.0, rate, blockSize * blocks, 0.2f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += 0.1f * std::sin ((float) i * 0.37f);
    auto refLeft = left, refRight = right;

    for (int k = 0; k < blocks; ++k)
    {
        // The same change is made to the joint EQ and to the matching single one before either
        // processes the block, so their glides start on the same step.
        for (const auto& c : changes)
            if (c.block == k)
            {
                c.apply (eq.bands[c.band]);
                c.apply (alone[(size_t) c.band].bands[0]);
            }

        const auto at = (size_t) (k * blockSize);
        eq.process (left.data() + at, right.data() + at, blockSize);
        // Each single EQ works in place on the reference buffers, so its output is the next one's
        // input.
        for (auto& one : alone)
            one.process (refLeft.data() + at, refRight.data() + at, blockSize);

        for (int b = 0; b < ParametricEq::maxBands; ++b)
        {
            const auto& state = eq.current[b];
            // A band counts as running while it is still audible, is wanted on, or waits for a
            // type change. One that is none of these keeps old coefficients, which would not match
            // its settings.
            if (! (state.onLevel > 0.0001f || eq.bands[b].on || eq.bands[b].type != state.type))
                continue;   // off and faded out: skipped, its coefficients wait
            ParametricEq fresh (1);
            fresh.prepare (rate);
            // Built from the running values, not from the wanted ones. The type comes from there
            // too, because during a type change the old type stays in use until it has faded out.
            fresh.bands[0] = { state.type, std::exp (state.logFreq), state.gainDb, std::exp (state.logQ), true };
            fresh.reset();
            const auto& got = eq.coeffs[b];
            const auto& want = fresh.coeffs[0];
            // Exact equality: a coefficient set held over after its settings had moved even
            // slightly would fail here.
            ASSERT_TRUE (got.a1 == want.a1 && got.a2 == want.a2 && got.a3 == want.a3
                         && got.m0 == want.m0 && got.m1 == want.m1 && got.m2 == want.m2)
                << "band " << b << " after block " << k;
        }
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        // No tolerance either, so a different order of the bands or of the arithmetic within a
        // sample would show up.
        ASSERT_EQ (left[i], refLeft[i]) << "left sample " << i;
        ASSERT_EQ (right[i], refRight[i]) << "right sample " << i;
    }
}
