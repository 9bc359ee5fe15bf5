#pragma once
// What the calling thread spends on one stretch of work, in figures a loaded machine bends
// less than the wall clock: the thread's own processor time (the time it waits for a core
// is not counted) and, where the kernel and the processor offer them, the instructions and
// cycles it runs in user space (which other programs on the machine do not change at all).
// Hardware counters are often missing in a virtual machine or refused by
// /proc/sys/kernel/perf_event_paranoid; then `hardware` is false and `unavailable` says why,
// and the processor time is the figure to go by.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace bench
{
class ThreadCounters
{
public:
    ThreadCounters()
    {
        instructionsFd = open (PERF_COUNT_HW_INSTRUCTIONS, -1);
        if (instructionsFd < 0)
        {
            unavailable = whyUnavailable (errno);
            return;
        }
        cyclesFd = open (PERF_COUNT_HW_CPU_CYCLES, instructionsFd);
        if (cyclesFd < 0)
        {
            unavailable = whyUnavailable (errno);
            ::close (instructionsFd);
            instructionsFd = -1;
        }
    }

    ~ThreadCounters()
    {
        if (cyclesFd >= 0)
            ::close (cyclesFd);
        if (instructionsFd >= 0)
            ::close (instructionsFd);
    }

    ThreadCounters (const ThreadCounters&) = delete;
    ThreadCounters& operator= (const ThreadCounters&) = delete;

    void start()
    {
        if (instructionsFd >= 0)
        {
            ioctl (instructionsFd, PERF_EVENT_IOC_RESET, PERF_IOC_FLAG_GROUP);
            ioctl (instructionsFd, PERF_EVENT_IOC_ENABLE, PERF_IOC_FLAG_GROUP);
        }
        cpuStart = threadCpuSeconds();
    }

    void stop()
    {
        cpuSeconds = threadCpuSeconds() - cpuStart;
        if (instructionsFd < 0)
            return;
        ioctl (instructionsFd, PERF_EVENT_IOC_DISABLE, PERF_IOC_FLAG_GROUP);
        // A group read gives the count of members, then each member's value.
        std::uint64_t values[3] = {};
        hardware = ::read (instructionsFd, values, sizeof (values)) == (ssize_t) sizeof (values) && values[0] == 2;
        if (hardware)
        {
            instructions = values[1];
            cycles = values[2];
        }
        else
        {
            unavailable = "the counters could not be read";
        }
    }

    bool hardware = false;         // instructions and cycles were counted
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
    double cpuSeconds = 0;         // the thread's processor time between start and stop
    std::string unavailable;       // why the hardware counters are not counted, when they are not

private:
    static int open (std::uint64_t config, int groupFd)
    {
        perf_event_attr attr {};
        attr.size = sizeof (attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = config;
        attr.disabled = groupFd < 0 ? 1 : 0;   // the group's leader starts and stops both
        attr.exclude_kernel = 1;               // user space only: allowed at paranoid level 2
        attr.exclude_hv = 1;
        attr.read_format = PERF_FORMAT_GROUP;
        return (int) syscall (SYS_perf_event_open, &attr, 0, -1, groupFd, 0);
    }

    static std::string whyUnavailable (int error)
    {
        if (error == ENOENT || error == EOPNOTSUPP || error == ENODEV)
            return "this machine offers no hardware counters (" + std::string (std::strerror (error)) + ")";
        if (error == EACCES || error == EPERM)
            return "refused by kernel.perf_event_paranoid (" + std::string (std::strerror (error)) + ")";
        return std::strerror (error);
    }

    static double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    int instructionsFd = -1;
    int cyclesFd = -1;
    double cpuStart = 0;
};

// One line for a case's note: speed over the thread's processor time, and the instructions
// and cycles per block where they were counted, or why they were not.
inline std::string perBlockFigures (const ThreadCounters& c, double audioSeconds, std::size_t blocks)
{
    char line[320];
    const double cpuSpeed = c.cpuSeconds > 0 ? audioSeconds / c.cpuSeconds : 0;
    const double cpuMicrosPerBlock = blocks > 0 ? c.cpuSeconds * 1e6 / (double) blocks : 0;
    if (c.hardware && blocks > 0)
        std::snprintf (line, sizeof (line),
                       "thread CPU time %.1fx real time (%.1f us a block); %.0f instructions and %.0f cycles a block (%.2f per cycle)",
                       cpuSpeed, cpuMicrosPerBlock, (double) c.instructions / (double) blocks,
                       (double) c.cycles / (double) blocks,
                       c.cycles > 0 ? (double) c.instructions / (double) c.cycles : 0.0);
    else
        std::snprintf (line, sizeof (line),
                       "thread CPU time %.1fx real time (%.1f us a block); instructions and cycles not counted: %s",
                       cpuSpeed, cpuMicrosPerBlock, c.unavailable.c_str());
    return line;
}
}
