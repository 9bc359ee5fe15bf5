#pragma once
// The filters of loudness measurement, shared by the live path's level meters and
// the loudness of recorded takes.
#include <cmath>

namespace audiopath
{
//==============================================================================
// A biquad in transposed direct form II, in double precision.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double run (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void clear() noexcept { s1 = s2 = 0.0; }
};

// The K-weighting of loudness measurement (ITU-R BS.1770): a high shelf of about
// +4 dB above 1.7 kHz, then a high-pass at about 38 Hz. Designed for any rate from
// the analogue prototype; at 48 kHz it gives the standard's coefficients.
struct KWeighting
{
    Biquad shelf, highPass;

    void design (double sampleRate) noexcept;
    void clear() noexcept { shelf.clear(); highPass.clear(); }
    double run (double x) noexcept { return highPass.run (shelf.run (x)); }
};

// Loudness in LUFS of a mean square of K-weighted samples.
inline double lufsOf (double meanSquare) noexcept { return 10.0 * std::log10 (meanSquare) - 0.691; }
} // namespace audiopath
