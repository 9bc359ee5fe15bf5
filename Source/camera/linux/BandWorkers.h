#pragma once
// A fixed set of threads that draw one picture in bands of rows together with the thread
// that asks for it. Which thread draws which band does not change the result: every band
// is computed alone.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zvcam
{
class BandWorkers
{
public:
    // `helpers` threads besides the caller; negative: all hardware threads but one.
    explicit BandWorkers (int helpers = -1);
    ~BandWorkers();

    int helpers() const noexcept { return (int) threads.size(); }
    int drawingThreads() const noexcept { return helpers() + 1; }

    // Calls body (band) for every band 0 .. bands - 1 and returns when all are done.
    // Nothing is allocated.
    template <typename Body>
    void run (int bands, Body& body)
    {
        runRaw (bands, [] (void* context, int band) { (*static_cast<Body*> (context)) (band); }, &body);
    }

private:
    using Thunk = void (*) (void*, int);
    void runRaw (int bands, Thunk thunk, void* context);
    void work();
    void drain (Thunk thunk, void* context, int bands);

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, finished;
    uint64_t generation = 0;
    bool stopping = false;
    Thunk job = nullptr;
    void* jobContext = nullptr;
    int jobBands = 0;
    std::atomic<int> next { 0 }, done { 0 };
    int busy = 0;   // helpers inside the current job
};
}
