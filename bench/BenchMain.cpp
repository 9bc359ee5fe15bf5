/*
 * Runs the registered benchmark cases one after another and prints a table row for each, with the
 * case's note beneath if it has one. The timing and denormal helpers here are for the cases to
 * call; main itself only filters, runs and formats. Cases share one process, so a setting one
 * leaves changed, such as the denormal flags, carries over to the next.
 */
#include "Bench.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace bench
{
std::vector<Case>& registry()
{
    // Built on the first call, so code running during static initialisation can already add cases,
    // whatever the order of the source files.
    static std::vector<Case> cases;
    return cases;
}

unsigned flushDenormals()
{
    auto previous = _mm_getcsr();
    // OR keeps the rounding mode and exception masks as they were.
    _mm_setcsr (previous | 0x8040);   // FTZ and DAZ
    return previous;
}

void restoreDenormals (unsigned previous) { _mm_setcsr (previous); }

double timeSeconds (const std::function<void()>& fn)
{
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
}

// Usage: zorva_bench [filter]  — runs every case whose name contains the filter;
// a filter ending in '$' runs only the case of exactly that name ("Processor$").
int main (int argc, char** argv)
{
    const std::string given = argc > 1 ? argv[1] : "";
    const bool exact = ! given.empty() && given.back() == '$';
    const std::string filter = exact ? given.substr (0, given.size() - 1) : given;
    std::printf ("%-28s %8s %14s %14s\n", "case", "rate", "x real time", "worst block");
    for (auto& c : bench::registry())
    {
        if (exact ? c.name != filter : c.name.find (filter) == std::string::npos)
            continue;
        auto r = c.run (c.sampleRate);
        double speed = r.wallSeconds > 0 ? r.audioSeconds / r.wallSeconds : 0;
        if (r.worstBlockMs >= 0)
            std::printf ("%-28s %8.0f %13.1fx %11.3f ms\n", c.name.c_str(), c.sampleRate, speed, r.worstBlockMs);
        else
            std::printf ("%-28s %8.0f %13.1fx %14s\n", c.name.c_str(), c.sampleRate, speed, "-");
        if (! r.note.empty())
            std::printf ("    %s\n", r.note.c_str());
        std::fflush (stdout);
    }
    return 0;
}
