#pragma once
// A tiny benchmark registry: each bench_*.cpp file registers its cases, and the
// one main in BenchMain.cpp runs them all and prints speed as a multiple of real time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <type_traits>
#include <sys/wait.h>
#include <unistd.h>

namespace bench
{
struct Result
{
    double audioSeconds = 0;   // length of audio processed
    double wallSeconds = 0;    // time it took on one core
    double worstBlockMs = -1;  // optional: the slowest single block, when measured
    std::string note;          // optional: further figures, printed on a line of their own
};

struct Case
{
    std::string name;          // e.g. "PitchDetector"
    double sampleRate = 48000;
    std::function<Result (double sampleRate)> run;
};

std::vector<Case>& registry();

// Sets flush-to-zero and denormals-are-zero as the audio callback does; returns the
// previous state for restoreDenormals.
unsigned flushDenormals();
void restoreDenormals (unsigned previous);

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

// Times `calls` calls of a piece of work that is not audio and prints the milliseconds
// per call; the result's speed column reads 1x and its worst block is the slowest call.
inline Result timeCalls (const char* what, int calls, const std::function<void()>& call)
{
    double worst = 0.0;
    Result r;
    r.wallSeconds = timeSeconds ([&]
    {
        for (int i = 0; i < calls; ++i)
            worst = std::max (worst, timeSeconds (call) * 1000.0);
    });
    r.audioSeconds = r.wallSeconds;
    r.worstBlockMs = worst;
    std::printf ("  %-40s %9.3f ms per call\n", what, r.wallSeconds * 1000.0 / calls);
    return r;
}

// Runs block (start, n, index) over totalFrames frames in blocks of blockSize, timing the
// whole run and the slowest block, with denormals flushed as the audio callback does.
// The caller's block function turns the start frame into its own buffer pointers.
template <typename Block>
Result runBlocks (std::size_t totalFrames, double sampleRate, int blockSize, Block&& block)
{
    using clock = std::chrono::steady_clock;
    Result result;
    result.audioSeconds = (double) totalFrames / sampleRate;
    double worst = 0.0;
    result.wallSeconds = timeSeconds ([&]
    {
        const auto csr = flushDenormals();
        std::size_t index = 0;
        for (std::size_t start = 0; start < totalFrames; start += (std::size_t) blockSize, ++index)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) blockSize, totalFrames - start);
            const auto t0 = clock::now();
            block (start, n, index);
            worst = std::max (worst, std::chrono::duration<double, std::milli> (clock::now() - t0).count());
        }
        restoreDenormals (csr);
    });
    result.worstBlockMs = worst;
    return result;
}

// The memory this process holds now, in KB (for peak-memory figures of one case).
inline long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * sysconf (_SC_PAGESIZE) / 1024;
}

// Runs `work` in a child process and gives back the record it returned, or nothing when
// the child failed. Cases that report their peak memory run there, so that the figure is
// their own and not what earlier cases left in this process. `Report` is plain data.
template <typename Report, typename Work>
std::optional<Report> inChildProcess (Work&& work)
{
    static_assert (std::is_trivially_copyable_v<Report>);
    int ends[2];
    if (pipe (ends) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
    {
        close (ends[0]);
        close (ends[1]);
        return std::nullopt;
    }
    if (child == 0)
    {
        close (ends[0]);
        const Report report = work();
        _exit (write (ends[1], &report, sizeof (report)) == (ssize_t) sizeof (report) ? 0 : 1);
    }
    close (ends[1]);
    Report report {};
    const bool got = read (ends[0], &report, sizeof (report)) == (ssize_t) sizeof (report);
    close (ends[0]);
    waitpid (child, nullptr, 0);
    if (! got)
        return std::nullopt;
    return report;
}
}

#define ZORVA_BENCH_CAT2(a, b) a##b
#define ZORVA_BENCH_CAT(a, b) ZORVA_BENCH_CAT2 (a, b)
#define ZORVA_BENCH(name, rates, fn) \
    static bench::Registrar ZORVA_BENCH_CAT (zorvaBench_, __LINE__) { name, rates, fn }
