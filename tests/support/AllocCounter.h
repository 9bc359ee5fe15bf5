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
// Allocations made by the calling thread since it started.
std::int64_t allocationsOnThisThread() noexcept;

// Counts the allocations the calling thread makes while the object lives.
class AllocCounter
{
public:
    AllocCounter() noexcept : start (allocationsOnThisThread()) {}

    std::int64_t count() const noexcept { return allocationsOnThisThread() - start; }
    void restart() noexcept { start = allocationsOnThisThread(); }

private:
    std::int64_t start;
};
} // namespace zorvatest
