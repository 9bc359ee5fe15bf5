#pragma once
// Counts heap allocations, for tests that check that real-time code never allocates.
//
// Linking AllocCounter.cpp (it is pulled in by any use of the functions below) replaces
// the C allocation functions of the test program (malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign) with versions that count, per thread, and
// hand the request to glibc's allocator; operator new and delete (all forms) go through
// them. So allocations of C libraries loaded by the program count too.
//
//     zorvatest::AllocCounter allocations;
//     runTheRealTimeCode();
//     EXPECT_EQ (allocations.count(), 0);
#include <cstdint>

namespace zorvatest
{
// Allocations made by the calling thread since it started through operator new: the
// C++ code's own. Tests of a thread that a C library also runs (libpulse's main loop)
// read this one, so the library's own bookkeeping between two callbacks is left out.
std::int64_t allocationsOnThisThread() noexcept;

// Every heap allocation of the calling thread since it started (operator new included,
// which goes through malloc).
std::int64_t allAllocationsOnThisThread() noexcept;

// Counts every heap allocation the calling thread makes while the object lives.
class AllocCounter
{
public:
    AllocCounter() noexcept : start (allAllocationsOnThisThread()) {}

    std::int64_t count() const noexcept { return allAllocationsOnThisThread() - start; }
    void restart() noexcept { start = allAllocationsOnThisThread(); }

private:
    std::int64_t start;
};
} // namespace zorvatest
