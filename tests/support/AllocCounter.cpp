/*
 * Replaces the program's C and C++ allocation functions with versions that count per thread and
 * then pass the request to glibc. Operator new raises its own counter and goes on through the
 * replaced malloc or posix_memalign, which raises the general one, so a plain new adds one to both
 * counters while a direct malloc adds one to the general counter alone. Releases are not counted.
 * The two query functions at the end read the calling thread's totals, which only grow, so a
 * caller measures a stretch of code by the difference.
 */
#include "support/AllocCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own allocator under its internal names: the replacements below count, then
// hand every request to it, so memory from either side can be freed by either side.
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* p, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);
void __libc_free (void* p);
}

namespace
{
// These are plain integers with constant start values, so using them inside malloc runs no
// constructor. A counter that allocated would call malloc again from within itself.
thread_local std::int64_t allocationCount = 0;      // every heap allocation
thread_local std::int64_t newAllocationCount = 0;   // those made through operator new

void* allocate (std::size_t size)
{
    ++newAllocationCount;
    // Operator new must return a usable distinct pointer even for size 0, while malloc may return
    // null there, so one byte is requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++newAllocationCount;
    auto align = static_cast<std::size_t> (alignment);
    // posix_memalign rejects alignments below the size of a pointer, so a smaller one is raised to
    // it; the stricter alignment still satisfies the request.
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replacements of the C allocation functions: libraries in C (FFTW, Rubber Band's
// internals, libc itself) allocate through these, not through operator new.
extern "C"
{
void* malloc (std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_realloc (p, size);
}

void free (void* p) noexcept { __libc_free (p); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    ++allocationCount;
    // A power of two shares no bits with the number below it: 32 & 31 is 0 and passes, 24 & 23 is
    // 16 and gives EINVAL. On failure `out` is left as it was.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_memalign (alignment, size);
}
}

namespace zorvatest
{
std::int64_t allocationsOnThisThread() noexcept { return newAllocationCount; }
std::int64_t allAllocationsOnThisThread() noexcept { return allocationCount; }
} // namespace zorvatest

// Replacements of the global allocation functions ------------------------------------
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // This form reports failure by null, and an exception leaving a noexcept function would end
    // the program.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Each form of new above ends in glibc's allocator, whose free needs neither size nor alignment,
// so one call serves all the forms of delete.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
