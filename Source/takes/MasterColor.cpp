/*
 * Turns a preset and an amount into filter, saturation, compressor and width values, then applies
 * them to stereo audio sample by sample. design() must run after a change of rate, settings or
 * input loudness, since process() works from the stored coefficients. Each channel passes the EQ
 * and saturation and is split into three bands; one envelope per band then sets the same gain for
 * both channels, and the recombined pair goes through the width stage. Filter states and envelopes
 * carry over from block to block.
 */
#include "takes/MasterColor.h"
#include <algorithm>
#include <cmath>

namespace mastercolor
{
namespace
{
const char* const presetNames[] = { "warm", "bright", "vintage", "live", "ballad" };

struct Compressor
{
    double thresholdDb, ratio, attackMs, releaseMs;
};

// One preset's values at full amount (frequencies in Hz, gains in dB).
struct Preset
{
    double highPassHz;   // 0: none
    double lowShelfHz, lowShelfDb;
    double peak1Hz, peak1Db, peak1Q;
    double peak2Hz, peak2Db, peak2Q;
    double highShelfHz, highShelfDb;
    double drive, bias;
    Compressor low, mid, high;   // below 200 Hz, 200 Hz to 3 kHz, above 3 kHz
    double width;
};

// Rows follow the order of presetNames and are reached by settings.preset - 1. Values are matched
// to fields by position, so a new field in Preset needs a value at the same place in each row.
const Preset presets[] = {
    // warm
    { 0.0, 220.0, 3.5, 400.0, 0.8, 0.8, 3200.0, -1.0, 1.0, 7000.0, -3.5, 0.35, 0.25,
      { -4.0, 2.0, 30.0, 220.0 }, { -4.0, 1.6, 20.0, 160.0 }, { -10.0, 1.8, 8.0, 120.0 }, 1.0 },
    // bright
    { 0.0, 150.0, -1.5, 300.0, -1.5, 1.0, 3500.0, 1.5, 0.9, 9000.0, 4.0, 0.1, 0.0,
      { -4.0, 1.8, 30.0, 200.0 }, { -4.0, 1.5, 20.0, 150.0 }, { -12.0, 2.0, 5.0, 90.0 }, 1.12 },
    // vintage
    { 35.0, 90.0, 0.0, 90.0, 3.5, 0.9, 2000.0, 0.0, 0.7, 9000.0, -5.0, 0.6, 0.3,
      { -1.0, 1.6, 40.0, 300.0 }, { -4.0, 2.0, 30.0, 250.0 }, { -10.0, 2.0, 15.0, 200.0 }, 0.9 },
    // live
    { 0.0, 100.0, 1.5, 300.0, -1.0, 1.0, 2800.0, 2.5, 0.8, 10000.0, 1.5, 0.3, 0.1,
      { -8.0, 3.0, 15.0, 120.0 }, { -8.0, 3.0, 10.0, 100.0 }, { -14.0, 2.5, 5.0, 80.0 }, 1.0 },
    // ballad
    { 0.0, 120.0, 1.0, 250.0, 1.0, 0.9, 3000.0, -2.0, 0.8, 8000.0, -1.5, 0.15, 0.15,
      { -3.0, 1.5, 40.0, 300.0 }, { -3.0, 1.4, 30.0, 300.0 }, { -9.0, 1.5, 15.0, 250.0 }, 1.18 },
};

constexpr double pi = 3.141592653589793;
constexpr double butterworthQ = 0.7071067811865476;
constexpr double lowCrossoverHz = 200.0;
constexpr double highCrossoverHz = 3000.0;
constexpr double silentDrive = 1e-6;

// Filter designs after the RBJ audio EQ cookbook. Frequencies are held below 0.45 of the
// rate so that a low rate never puts a corner past Nyquist.
struct Design
{
    double rate;

    // At a rate of 16 kHz, live's 10 kHz shelf moves to 7200 Hz. The result is at most 0.9 pi,
    // where the sine, and so alpha, is still positive.
    double w0 (double hz) const { return 2.0 * pi * std::min (hz, 0.45 * rate) / rate; }

    // Biquad is a private type of Processor, so these templates receive it as an argument from
    // Processor::design(), which may name it.
    template <typename Biquad>
    static Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        Biquad q;
        q.b0 = b0 / a0;
        q.b1 = b1 / a0;
        q.b2 = b2 / a0;
        q.a1 = a1 / a0;
        q.a2 = a2 / a0;
        return q;
    }

    template <typename Biquad>
    Biquad lowPass (double hz, double q) const
    {
        const double w = w0 (hz), c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return normalised<Biquad> ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    template <typename Biquad>
    Biquad highPass (double hz, double q) const
    {
        const double w = w0 (hz), c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return normalised<Biquad> ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    template <typename Biquad>
    Biquad peak (double hz, double db, double q) const
    {
        // The exponent is db / 40 because the gain at the centre is A squared, or 10^(db / 20). At
        // 0 dB A is 1, numerator and denominator are equal and the filter passes its input
        // unchanged.
        const double A = std::pow (10.0, db / 40.0);
        const double w = w0 (hz), c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return normalised<Biquad> (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }

    // A shelf with slope 1; `high` picks the high shelf.
    template <typename Biquad>
    Biquad shelf (bool high, double hz, double db) const
    {
        const double A = std::pow (10.0, db / 40.0);
        const double w = w0 (hz), c = std::cos (w), alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
        const double s = high ? 1.0 : -1.0, root = 2.0 * std::sqrt (A) * alpha;
        return normalised<Biquad> (A * ((A + 1.0) + s * (A - 1.0) * c + root),
                                   -2.0 * s * A * ((A - 1.0) + s * (A + 1.0) * c),
                                   A * ((A + 1.0) + s * (A - 1.0) * c - root),
                                   (A + 1.0) - s * (A - 1.0) * c + root,
                                   2.0 * s * ((A - 1.0) - s * (A + 1.0) * c),
                                   (A + 1.0) - s * (A - 1.0) * c - root);
    }
};

// One minus exp(-1 / (ms x rate)): the share an envelope moves per sample.
double envelopeStep (double ms, double rate)
{
    // 30 ms at 48 kHz is 1440 samples, a step of about 0.0007; after those 1440 samples the
    // envelope has covered about 63 % of a jump.
    return 1.0 - std::exp (-1.0 / (ms * 0.001 * rate));
}
}

juce::var Settings::toVar() const
{
    if (preset < 1 || preset > 5)
        return {};
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("preset", presetNames[preset - 1]);
    o->setProperty ("amount", (double) amount);
    return juce::var (o.get());
}

Settings Settings::fromVar (const juce::var& v)
{
    Settings s;
    if (v.getDynamicObject() == nullptr)
        return s;
    const auto name = v["preset"].toString();
    for (int i = 0; i < 5; ++i)
        if (name == presetNames[i])
            s.preset = i + 1;
    const auto amount = v["amount"];
    if (amount.isDouble() || amount.isInt() || amount.isInt64())
    {
        const double a = (double) amount;
        // The limit is applied to the double before narrowing, so 1e300 becomes 100 and not an
        // out-of-range float.
        s.amount = std::isfinite (a) ? (float) juce::jlimit (0.0, 100.0, a) : 60.0f;
    }
    return s;
}

void Processor::design()
{
    active = settings.preset >= 1 && settings.preset <= 5 && settings.amount > 0.0f;
    if (! active)
        return;
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    const double a = juce::jlimit (0.0, 1.0, (double) settings.amount / 100.0);
    const double lufs = std::isfinite (inputLufs) ? juce::jlimit (-40.0, 0.0, (double) inputLufs) : -14.0;
    const auto& p = presets[settings.preset - 1];
    const Design d { rate };

    useHighPass = p.highPassHz > 0.0;
    filters[highPass] = useHighPass ? d.highPass<Biquad> (p.highPassHz, butterworthQ) : Biquad {};
    filters[lowShelf] = d.shelf<Biquad> (false, p.lowShelfHz, p.lowShelfDb * a);
    filters[peak1] = d.peak<Biquad> (p.peak1Hz, p.peak1Db * a, p.peak1Q);
    filters[peak2] = d.peak<Biquad> (p.peak2Hz, p.peak2Db * a, p.peak2Q);
    filters[highShelf] = d.shelf<Biquad> (true, p.highShelfHz, p.highShelfDb * a);

    // Linkwitz-Riley crossovers of two equal Butterworth sections each; the low band
    // passes the 3 kHz section's all-pass so that its phase matches the other two.
    filters[lowPass200a] = filters[lowPass200b] = d.lowPass<Biquad> (lowCrossoverHz, butterworthQ);
    filters[highPass200a] = filters[highPass200b] = d.highPass<Biquad> (lowCrossoverHz, butterworthQ);
    filters[lowPass3kA] = filters[lowPass3kB] = d.lowPass<Biquad> (highCrossoverHz, butterworthQ);
    filters[highPass3kA] = filters[highPass3kB] = d.highPass<Biquad> (highCrossoverHz, butterworthQ);
    // The two halves of a Linkwitz-Riley pair add up to an all-pass with the poles of one
    // Butterworth section. Using the low pass's denominator in reverse (a2, a1, 1) as numerator
    // gives that filter, so the three bands at equal gains sum to a flat magnitude.
    auto& allPass = filters[allPass3k];
    allPass = filters[lowPass3kA];
    allPass.b0 = allPass.a2;
    allPass.b1 = allPass.a1;
    allPass.b2 = 1.0;

    drive = 1.2 * p.drive * a;
    const bool saturates = drive > silentDrive;
    bias = saturates ? p.bias : 0.0;
    // Saturation is relative to the input loudness, so a quiet mix is driven like a loud one: at
    // -14 LUFS level is 10^(-2 / 20), about 0.79.
    level = std::pow (10.0, (lufs + 12.0) / 20.0);
    inverseLevel = 1.0 / level;
    tanhOfBias = std::tanh (drive * bias);
    // Dividing by the slope of the tanh curve at zero input keeps small signals at gain 1 whatever
    // the drive. A drive near zero would make the divisor vanish, hence the plain 1.0.
    scale = saturates ? level / ((1.0 - tanhOfBias * tanhOfBias) * drive) : 1.0;

    const Compressor* compressors[3] = { &p.low, &p.mid, &p.high };
    for (int b = 0; b < 3; ++b)
    {
        const auto& c = *compressors[b];
        // Warm's low band at amount 60 gets a ratio of (2 - 1) x 0.6 + 1 = 1.6 and a slope of 1 -
        // 1 / 1.6 = 0.375; at -14 LUFS its threshold is -4 - 14 = -18 dB.
        const double ratio = (c.ratio - 1.0) * a + 1.0;
        bands[b].threshold = c.thresholdDb + lufs;
        bands[b].kneePower = std::pow (10.0, bands[b].threshold / 10.0);
        bands[b].slope = 1.0 - 1.0 / ratio;
        bands[b].attack = envelopeStep (c.attackMs, rate);
        bands[b].release = envelopeStep (c.releaseMs, rate);
    }
    width = (p.width - 1.0) * a + 1.0;
}

void Processor::clearState() noexcept
{
    for (auto& channel : state)
        for (auto& filter : channel)
            filter[0] = filter[1] = 0.0;
    for (auto& e : envelope)
        e = 0.0;
}

double Processor::run (const Biquad& q, double (&z)[2], double x) noexcept
{
    const double y = q.b0 * x + z[0];
    // z[0] takes the old z[1], so it must be updated before z[1] is overwritten.
    z[0] = q.b1 * x - q.a1 * y + z[1];
    z[1] = q.b2 * x - q.a2 * y;
    return y;
}

// Tone EQ, saturation and the three-way split of one channel's sample.
void Processor::colourChannel (int channel, double x, double (&split)[3]) noexcept
{
    auto& z = state[channel];
    if (useHighPass)
        x = run (filters[highPass], z[highPass], x);
    x = run (filters[lowShelf], z[lowShelf], x);
    x = run (filters[peak1], z[peak1], x);
    x = run (filters[peak2], z[peak2], x);
    x = run (filters[highShelf], z[highShelf], x);

    // Subtracting tanhOfBias maps silence to zero; the bias alone would leave a constant offset.
    if (drive > silentDrive)
        x = scale * (std::tanh (drive * (x * inverseLevel + bias)) - tanhOfBias);

    double low = run (filters[lowPass200a], z[lowPass200a], x);
    low = run (filters[lowPass200b], z[lowPass200b], low);
    split[0] = run (filters[allPass3k], z[allPass3k], low);
    double rest = run (filters[highPass200a], z[highPass200a], x);
    rest = run (filters[highPass200b], z[highPass200b], rest);
    const double mid = run (filters[lowPass3kA], z[lowPass3kA], rest);
    split[1] = run (filters[lowPass3kB], z[lowPass3kB], mid);
    const double high = run (filters[highPass3kA], z[highPass3kA], rest);
    split[2] = run (filters[highPass3kB], z[highPass3kB], high);
}

void Processor::process (float* left, float* right, int count) noexcept
{
    // active tells that design() has stored values to use; settings.isActive() also stops the
    // stage when it is switched off before the next design().
    if (! active || ! settings.isActive() || left == nullptr || right == nullptr)
        return;
    constexpr double dbPerLn = 4.342944819032518;    // 10 / ln 10
    constexpr double lnPerDb = 0.11512925464970229;  // ln 10 / 20
    for (int i = 0; i < count; ++i)
    {
        double l[3], r[3];
        colourChannel (0, left[i], l);
        colourChannel (1, right[i], r);

        double outL = 0.0, outR = 0.0;
        for (int b = 0; b < 3; ++b)
        {
            const auto& band = bands[b];
            auto& e = envelope[b];
            // The louder channel drives the envelope and both channels get its gain, so
            // compression does not shift the stereo image.
            const double p = std::max (l[b] * l[b], r[b] * r[b]);
            e += (p - e) * (p > e ? band.attack : band.release);
            double gain = 1.0;
            // Below the knee's start the reduction is 0: the logarithm is skipped there.
            if (band.slope > 0.0 && e > 1e-12 && e > band.kneePower)
            {
                // e is a squared amplitude, hence 10 log10. At kneePower over is -3 and the
                // quadratic starts at 0; at over = 3 it gives 36 / 12 = 3 times the slope, meeting
                // the straight line without a step. With threshold -18 dB, slope 0.375 and an
                // envelope at -12 dB, over is 3, the reduction 1.125 dB and the gain about 0.88.
                const double over = dbPerLn * std::log (e) - 3.0 - band.threshold;
                double reduction = 0.0;
                if (over > 3.0)
                    reduction = band.slope * over;
                else if (over > -3.0)
                    reduction = band.slope * (over + 3.0) * (over + 3.0) / 12.0;
                if (reduction != 0.0)
                    gain = std::exp (-reduction * lnPerDb);
            }
            outL += l[b] * gain;
            outR += r[b] * gain;
        }

        // Width scales only the difference, so what both channels share is unchanged. With outL
        // 0.6, outR 0.2 and width 1.1, m is 0.4 and d 0.22, giving 0.62 and 0.18.
        const double m = (outL + outR) * 0.5, d = (outL - outR) * 0.5 * width;
        left[i] = (float) (m + d);
        right[i] = (float) (m - d);
    }
}
}
