// The processor count pools are sized by: the calling thread's affinity mask, which a
// thread's own mask narrows (as taskset narrows a whole process's).
#include "core/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>
#include <vector>

namespace
{
// The processors the calling thread may run on, by number.
std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    std::vector<int> ids;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET (i, &set))
                ids.push_back (i);
    return ids;
}
}

TEST (Processors, CountsTheAffinityMaskNotTheMachine)
{
    const auto allowed = allowedProcessors();
    ASSERT_FALSE (allowed.empty());
    EXPECT_EQ (processors::usable(), (int) allowed.size());

    // On a thread of its own (affinity belongs to a thread), narrowed to the first one,
    // two and three processors it may use: the count follows the mask.
    for (size_t keep = 1; keep <= std::min<size_t> (3, allowed.size()); ++keep)
    {
        SCOPED_TRACE (keep);
        int counted = -1;
        bool narrowed = false;
        std::thread ([&]
        {
            cpu_set_t set;
            CPU_ZERO (&set);
            for (size_t k = 0; k < keep; ++k)
                CPU_SET (allowed[k], &set);
            narrowed = sched_setaffinity (0, sizeof (set), &set) == 0;
            counted = processors::usable();
        }).join();
        ASSERT_TRUE (narrowed);
        EXPECT_EQ (counted, (int) keep);
    }
    // The narrowing stayed on its thread.
    EXPECT_EQ (processors::usable(), (int) allowed.size());
}
