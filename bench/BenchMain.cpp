#include "Bench.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <xmmintrin.h>

namespace bench
{
std::vector<Case>& registry()
{
    static std::vector<Case> cases;
    return cases;
}

unsigned flushDenormals()
{
    auto previous = _mm_getcsr();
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

// Usage: zorva_bench [filter]  — runs every case whose name contains the filter.
int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf ("%-28s %8s %14s %14s\n", "case", "rate", "x real time", "worst block");
    for (auto& c : bench::registry())
    {
        if (std::strstr (c.name.c_str(), filter) == nullptr)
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
