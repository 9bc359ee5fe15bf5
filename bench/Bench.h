#pragma once
// A tiny benchmark registry: each bench_*.cpp file registers its cases, and the
// one main in BenchMain.cpp runs them all and prints speed as a multiple of real time.
#include <functional>
#include <string>
#include <vector>

namespace bench
{
struct Result
{
    double audioSeconds = 0;   // length of audio processed
    double wallSeconds = 0;    // time it took on one core
    double worstBlockMs = -1;  // optional: the slowest single block, when measured
};

struct Case
{
    std::string name;          // e.g. "PitchDetector"
    double sampleRate = 48000;
    std::function<Result (double sampleRate)> run;
};

std::vector<Case>& registry();

struct Registrar
{
    Registrar (std::string name, std::vector<double> rates, std::function<Result (double)> fn)
    {
        for (auto r : rates)
            registry().push_back ({ name, r, fn });
    }
};

// Times fn() and returns seconds of wall-clock time.
double timeSeconds (const std::function<void()>& fn);
}

#define ZORVA_BENCH_CAT2(a, b) a##b
#define ZORVA_BENCH_CAT(a, b) ZORVA_BENCH_CAT2 (a, b)
#define ZORVA_BENCH(name, rates, fn) \
    static bench::Registrar ZORVA_BENCH_CAT (zorvaBench_, __LINE__) { name, rates, fn }
