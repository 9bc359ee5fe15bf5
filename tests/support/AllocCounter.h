#pragma once
// Counts heap allocations, for tests that check that real-time code never allocates.
//
// Linking AllocCounter.cpp (it is pulled in by any use of the functions below) replaces
// the global operator new and delete of the test program with versions that count, per
// thread, every allocation made through operator new (all forms: arrays, nothrow,
// aligned). Memory itself comes from malloc as usual.
//
//     zorvatest::AllocCounter allocations;
//     runTheRealTimeCode();
//     EXPECT_EQ (allocations.count(), 0);
#include <cstdint>

namespace zorvatest
{
// Allocations through operator new made by the calling thread since it started.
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
