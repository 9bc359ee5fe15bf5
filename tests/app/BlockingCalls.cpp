#include "BlockingCalls.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
thread_local int watching = 0;
// Never set back: a counter keeps the total it started at and subtracts it, so a start of 3 and a
// total of 5 give a count of 2.
thread_local int calls = 0;
thread_local const char* firstName = nullptr;

void note (const char* name) noexcept
{
    if (watching > 0 && calls++ == 0)
        firstName = name;
}

// The next definition of a C library function after ours, looked up once.
template <typename Function>
Function next (std::atomic<void*>& slot, const char* name, const char* version = nullptr) noexcept
{
    // Threads that race here find the same address and store it twice, so no lock is needed;
    // taking one could lead back into the pthread_mutex_lock defined below.
    void* f = slot.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        // glibc can export the condition functions in several versions with different layouts of
        // pthread_cond_t, and a plain dlsym may pick an old one. Where the named version is
        // missing, the plain lookup follows.
        if (version != nullptr)
            f = dlvsym (RTLD_NEXT, name, version);
        if (f == nullptr)
            f = dlsym (RTLD_NEXT, name);
        slot.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Function> (f);
}
} // namespace

namespace zorvatest
{
BlockingCallCounter::BlockingCallCounter() noexcept : start (calls)
{
    if (watching++ == 0)
        firstName = nullptr;
}

// Must run on the thread that made the counter, as watching is per thread.
BlockingCallCounter::~BlockingCallCounter() { --watching; }

int BlockingCallCounter::count() const noexcept { return calls - start; }

const char* BlockingCallCounter::firstCall() const noexcept { return firstName != nullptr ? firstName : ""; }
} // namespace zorvatest

// Counting versions of the C library functions ---------------------------------------
#define ZORVA_FORWARD(ret, name, params, args, version)                         \
    ret name params                                                             \
    {                                                                           \
        note (#name);                                                           \
        static std::atomic<void*> slot { nullptr };                             \
        return next<ret (*) params> (slot, #name, version) args;                \
    }

extern "C"
{
// Written out because of __THROWNL, which the macro has no place for.
int pthread_mutex_lock (pthread_mutex_t* m) __THROWNL
{
    note ("pthread_mutex_lock");
    static std::atomic<void*> slot { nullptr };
    return next<int (*) (pthread_mutex_t*)> (slot, "pthread_mutex_lock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) __THROWNL
{
    note ("pthread_rwlock_rdlock");
    static std::atomic<void*> slot { nullptr };
    return next<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) __THROWNL
{
    note ("pthread_rwlock_wrlock");
    static std::atomic<void*> slot { nullptr };
    return next<int (*) (pthread_rwlock_t*)> (slot, "pthread_rwlock_wrlock") (l);
}

ZORVA_FORWARD (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m), "GLIBC_2.3.2")
ZORVA_FORWARD (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t), "GLIBC_2.3.2")
ZORVA_FORWARD (int, sem_wait, (sem_t* s), (s), nullptr)
ZORVA_FORWARD (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t), nullptr)
ZORVA_FORWARD (int, nanosleep, (const struct timespec* r, struct timespec* rem), (r, rem), nullptr)
ZORVA_FORWARD (int, clock_nanosleep, (clockid_t c, int f, const struct timespec* r, struct timespec* rem), (c, f, r, rem), nullptr)
ZORVA_FORWARD (int, usleep, (useconds_t u), (u), nullptr)
ZORVA_FORWARD (ssize_t, read, (int fd, void* b, size_t n), (fd, b, n), nullptr)
ZORVA_FORWARD (ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n), nullptr)
}
