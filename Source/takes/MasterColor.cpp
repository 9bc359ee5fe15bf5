#include "takes/MasterColor.h"
#include <cmath>

namespace mastercolor
{
namespace
{
const char* const presetNames[] = { "warm", "bright", "vintage", "live", "ballad" };

struct Tone
{
    double lowHz, lowDb, highHz, highDb, levelDb;
};

// Shelves of each preset, and the level change the colour brings at full amount.
const Tone tones[] = {
    { 220.0, 3.5, 7000.0, -3.5, 1.5 },
    { 150.0, -1.5, 9000.0, 4.0, 2.0 },
    { 90.0, 0.0, 9000.0, -5.0, -1.0 },
    { 100.0, 1.5, 10000.0, 1.5, 2.5 },
    { 120.0, 1.0, 8000.0, -1.5, 1.0 },
};

constexpr double pi = 3.141592653589793;

// A shelf with slope 1 after the audio EQ cookbook; `high` picks the high shelf.
template <typename Biquad>
Biquad shelf (bool high, double rate, double hz, double db)
{
    const double A = std::pow (10.0, db / 40.0);
    const double w0 = 2.0 * pi * std::min (hz, 0.45 * rate) / rate;
    const double c = std::cos (w0), alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
    const double s = high ? 1.0 : -1.0, root = 2.0 * std::sqrt (A) * alpha;
    const double b0 = A * ((A + 1.0) + s * (A - 1.0) * c + root);
    const double b1 = -2.0 * s * A * ((A - 1.0) + s * (A + 1.0) * c);
    const double b2 = A * ((A + 1.0) + s * (A - 1.0) * c - root);
    const double a0 = (A + 1.0) - s * (A - 1.0) * c + root;
    const double a1 = 2.0 * s * ((A - 1.0) - s * (A + 1.0) * c);
    const double a2 = (A + 1.0) - s * (A - 1.0) * c - root;
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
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
        s.amount = std::isfinite (a) ? (float) juce::jlimit (0.0, 100.0, a) : 60.0f;
    }
    return s;
}

void Processor::design()
{
    active = settings.isActive() && settings.preset <= 5;
    if (! active)
        return;
    const double rate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    const double a = juce::jlimit (0.0, 1.0, (double) settings.amount / 100.0);
    const auto& t = tones[settings.preset - 1];
    low = shelf<Biquad> (false, rate, t.lowHz, t.lowDb * a);
    high = shelf<Biquad> (true, rate, t.highHz, t.highDb * a);
    // A quiet input is lifted a little more than a loud one.
    const double lift = juce::jlimit (0.0, 2.0, (-14.0 - (double) inputLufs) * 0.1);
    outputGain = (float) std::pow (10.0, (t.levelDb + lift) * a / 20.0);
}

void Processor::clearState() noexcept
{
    for (auto& channel : state)
        for (auto& filter : channel)
            filter[0] = filter[1] = 0.0;
}

void Processor::process (float* left, float* right, int count) noexcept
{
    if (! active)
        return;
    float* channels[2] = { left, right };
    const Biquad* filters[2] = { &low, &high };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        if (x == nullptr)
            continue;
        for (int i = 0; i < count; ++i)
        {
            double v = x[i];
            for (int f = 0; f < 2; ++f)
            {
                const auto& q = *filters[f];
                auto& z = state[ch][f];
                const double y = q.b0 * v + z[0];
                z[0] = q.b1 * v - q.a1 * y + z[1];
                z[1] = q.b2 * v - q.a2 * y;
                v = y;
            }
            x[i] = (float) v * outputGain;
        }
    }
}
}
