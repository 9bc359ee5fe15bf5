#pragma once
// The correlation of one stretch of samples with another at many lags side by side, as
// the PSOLA shifter's mark refinement weighs its candidates. Built for the vector units
// at hand (plain, AVX2 with FMA, AVX-512), every build giving the same results to the
// bit, since each lag's sum runs over the taps in order and every product is exact.
namespace vocaldsp::lagcorrelation
{
enum class Build { plain, fma, wide };

// True when this processor runs the build (the plain one always).
bool runs (Build build) noexcept;

// For every lag k < lanes (a multiple of 16): sum[k] = the sum over i < taps, in order,
// of a[i] b[i + k]; energy[k] = the energy of b[k .. k + taps - 1], that of lag 0 summed
// in four interleaved parts (i mod 4) and each later one slid from the one before (one
// square in, one out, never below 0); and for k < count, value[k] = sum[k] /
// sqrt (energy[k] + 1e-12). a and b hold floats widened to double; b has taps + lanes
// values; sum and energy hold lanes values, value count rounded up to a multiple of 4.
void correlate (const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                double* value, int count) noexcept;

// The same with a given build (the next narrower one it runs, when the processor lacks it).
void correlateWith (Build build, const double* a, const double* b, int taps, int lanes, double* sum, double* energy,
                    double* value, int count) noexcept;
} // namespace vocaldsp::lagcorrelation
