#pragma once
// Counts calls that can make a thread wait: mutex and read-write locks (not their
// try forms), condition and semaphore waits, sleeps and reads and writes of files.
//
// BlockingCalls.cpp puts counting versions of these C library functions in front of
// the real ones for the whole test program; they count only on a thread that has a
// BlockingCallCounter alive, and always pass the call on.
//
//     zorvatest::BlockingCallCounter waits;
//     runTheRealTimeCode();
//     EXPECT_EQ (waits.count(), 0) << waits.firstCall();
namespace zorvatest
{
class BlockingCallCounter
{
public:
    BlockingCallCounter() noexcept;
    ~BlockingCallCounter();

    BlockingCallCounter (const BlockingCallCounter&) = delete;
    BlockingCallCounter& operator= (const BlockingCallCounter&) = delete;

    // Calls made by this thread since the counter was made.
    int count() const noexcept;
    // The name of the first such call, or "" when there was none.
    const char* firstCall() const noexcept;

private:
    int start;
};
} // namespace zorvatest
