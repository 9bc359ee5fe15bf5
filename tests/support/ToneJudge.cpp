#include "support/ToneJudge.h"
#include <algorithm>
#include <cmath>
#include <sstream>

namespace zorvatest
{
double amplitudeAt (const std::vector<float>& x, double frequency, double rate, std::size_t from, std::size_t count)
{
    if (from >= x.size())
        return 0;
    count = std::min (count, x.size() - from);
    if (count == 0)
        return 0;
    const double w = 2.0 * M_PI * frequency / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < from + count; ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt (std::max (0.0, power)) / (double) count;
}

ToneJudgement judgeTone (const std::vector<float>& x, double rate, int gapFrames)
{
    ToneJudgement j;
    const auto n = x.size();
    std::size_t runStart = 0, quiet = 0;
    bool inRun = false, heardSound = false;
    auto closeRun = [&] (std::size_t end)
    {
        if (inRun && end - runStart > j.runLength)
        {
            j.runStart = runStart;
            j.runLength = end - runStart;
        }
        inRun = false;
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        if (std::abs (x[i]) < 1.0e-4f)
        {
            if (++quiet == (std::size_t) gapFrames && inRun)
            {
                closeRun (i + 1 - quiet);
                ++j.gaps;
            }
            continue;
        }
        quiet = 0;
        if (! inRun)
        {
            inRun = true;
            runStart = i;
            heardSound = true;
        }
    }
    closeRun (n - quiet);
    // The last gap counted may be the silence after the sound ended.
    if (heardSound && quiet >= (std::size_t) gapFrames && j.gaps > 0)
        --j.gaps;

    // Rising zero crossings, placed between samples by linear interpolation.
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = j.runStart + 1; i < j.runStart + j.runLength; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    if (crossings >= 2 && last > first)
        j.frequency = (crossings - 1) * rate / (last - first);
    if (j.frequency > 0)
    {
        // The lower quartile over windows of whole cycles, about 20 ms each. Where samples
        // were lost or repeated without a silence (no gap), the tone's phase steps, and a
        // measure over the whole run cancels itself there; here that touches a window or two.
        // A level that is wrong over more than a quarter of the run still shows.
        const auto cycles = std::max (1.0, std::ceil (0.02 * j.frequency));
        const auto window = (std::size_t) std::lround (cycles * rate / j.frequency);
        std::vector<double> each;
        for (std::size_t at = j.runStart; window > 0 && at + window <= j.runStart + j.runLength; at += window)
            each.push_back (amplitudeAt (x, j.frequency, rate, at, window));
        if (each.size() < 3)
            j.amplitude = j.lowestWindow = amplitudeAt (x, j.frequency, rate, j.runStart, j.runLength);
        else
        {
            std::sort (each.begin(), each.end());
            j.amplitude = each[each.size() / 4];
            j.lowestWindow = each.front();
        }
    }
    return j;
}

std::string ToneJudgement::describe (double rate) const
{
    std::ostringstream s;
    s << "longest run " << seconds (rate) << " s from sample " << runStart << ", " << gaps << " gaps, "
      << frequency << " Hz, amplitude " << amplitude << " (lowest window " << lowestWindow << ")";
    return s.str();
}
}
