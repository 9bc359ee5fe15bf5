/*
 * Turns camera frames and heard onsets into one sound-to-picture offset. Frames pass one at a time
 * through push, which compares each with the last and appends peak times to claps; these and the
 * onsets from collectClapOnsets are the two lists matchClaps pairs. The detector's state carries
 * over between frames, so they must arrive in time order. The onset record is armed before
 * listening and collected afterwards.
 */
#include "camera/ClapSync.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zvcam
{
void ClapMotionDetector::push (const uint8_t* bgra, int width, int height, size_t bytesPerRow, double timeMs)
{
    if (bgra == nullptr || width < gridWidth || height < gridHeight)
        return;

    // One pixel at the centre of each cell; integer arithmetic, so every size samples
    // the same cells.
    std::vector<uint8_t> grid ((size_t) (gridWidth * gridHeight));
    for (int j = 0; j < gridHeight; ++j)
    {
        // For a height of 1080, j = 0 reads row 20 and j = 26 row 1060, so the index stays inside
        // the picture.
        const auto row = (size_t) ((2 * j + 1) * height / (2 * gridHeight));
        const uint8_t* line = bgra + row * bytesPerRow;
        for (int i = 0; i < gridWidth; ++i)
        {
            const uint8_t* px = line + (size_t) ((2 * i + 1) * width / (2 * gridWidth)) * 4;
            grid[(size_t) (j * gridWidth + i)] = (uint8_t) ((29 * px[0] + 150 * px[1] + 77 * px[2]) / 256);
        }
    }

    if (prev.empty())
    {
        prev = std::move (grid);
        lastMs = timeMs;
        return;
    }

    int sum = 0;
    for (size_t k = 0; k < grid.size(); ++k)
        sum += std::abs ((int) grid[k] - (int) prev[k]);
    const float now = (float) sum / (float) grid.size();
    prevMotion = motion;
    motion = now;

    // With a baseline of 2 the threshold is 8: a peak of 20 counts once the next frame's motion is
    // below 10. lastMs still holds the peak frame's time here, because it is updated last.
    const float threshold = std::max (6.0f, 4.0f * std::max (baseline, 0.0f));
    // A clap is the frame after a burst's peak, once the burst has fallen by half; the
    // clap's time is the peak frame's.
    if (baseline >= 0.0f && prevMotion >= threshold && motion < 0.5f * prevMotion && lastMs - lastClapMs > 250.0)
    {
        claps.push_back (lastMs);
        lastClapMs = lastMs;
    }

    // Motion at or above the threshold is left out, so claps don't raise the level they are
    // measured against.
    if (baseline < 0.0f)
        baseline = motion;
    else if (motion < threshold)
        baseline += (motion - baseline) * 0.1f;

    prev = std::move (grid);
    lastMs = timeMs;
}

namespace
{
double median (std::vector<double> values)
{
    // Sorts its own copy. The list must not be empty, or the even branch would index before its
    // start.
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
}

ClapMatch matchClaps (const std::vector<double>& heard, const std::vector<double>& seen,
                      double windowMs, int minPairs, double maxSpreadMs)
{
    std::vector<double> differences;
    for (const double h : heard)
    {
        const double* best = nullptr;
        for (const double& v : seen)
            if (std::abs (h - v) <= windowMs && (best == nullptr || std::abs (h - v) <= std::abs (h - *best)))
                best = &v;
        if (best != nullptr)
            differences.push_back (h - *best);
    }

    ClapMatch m;
    m.pairs = (int32_t) differences.size();
    if (m.pairs < minPairs)
    {
        m.note = TRANS ("only %pairs% claps heard and seen together (%heard% heard, %seen% seen)")
                     .replace ("%pairs%", juce::String (m.pairs))
                     .replace ("%heard%", juce::String ((int) heard.size()))
                     .replace ("%seen%", juce::String ((int) seen.size()));
        return m;
    }
    // Reached only when minPairs is 0 or less; it keeps the empty list from median.
    if (differences.empty())
    {
        m.ok = true;
        return m;
    }

    m.offsetMs = median (differences);
    std::vector<double> deviations;
    for (const double d : differences)
        deviations.push_back (std::abs (d - m.offsetMs));
    // Differences of 40, 42 and 90 give offset 42 and spread 2, so one stray pair hardly counts.
    m.spreadMs = median (deviations);
    if (m.spreadMs > maxSpreadMs)
        m.note = TRANS ("claps disagree by %ms% ms").replace ("%ms%", juce::String (m.spreadMs, 1));
    else
        m.ok = true;
    return m;
}

void armClapOnsets (ClapOnsets& record) noexcept
{
    record.count.store (0, std::memory_order_relaxed);
    record.level = 0.0f;
    record.lastOnsetMs = -1.0e9;
    record.startGuardMs = -1.0;
    record.armed.store (true, std::memory_order_release);
}

std::vector<double> collectClapOnsets (ClapOnsets& record)
{
    record.armed.store (false, std::memory_order_release);
    // The clamp keeps the end pointer within the onsets array.
    const int count = std::clamp (record.count.load (std::memory_order_acquire), 0, (int) ClapOnsets::maxOnsets);
    return { record.onsets, record.onsets + count };
}
}
