#include "core/Processors.h"
#include <sched.h>
#include <cerrno>
#include <algorithm>
#include <thread>

namespace processors
{
int usable() noexcept
{
    // The fixed set holds 1024 processors; a machine with more makes sched_getaffinity
    // refuse it (EINVAL), so the set grows until the kernel's mask fits.
    for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2)
    {
        cpu_set_t* set = CPU_ALLOC ((size_t) size);
        if (set == nullptr)
            break;
        const size_t bytes = CPU_ALLOC_SIZE ((size_t) size);
        CPU_ZERO_S (bytes, set);
        const bool read = sched_getaffinity (0, bytes, set) == 0;
        const int why = errno;
        const int count = read ? CPU_COUNT_S (bytes, set) : 0;
        CPU_FREE (set);
        if (read && count > 0)
            return count;
        if (read || why != EINVAL)
            break;
    }
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
}
