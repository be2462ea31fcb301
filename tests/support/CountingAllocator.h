#pragma once

// Counts allocations made by a thread while it is being watched, to show that
// a real-time path never allocates: operator new and also malloc, calloc and
// realloc, which the framework's own buffers use. Everything passes straight
// through to the C library's allocator (glibc).
//
// It replaces the global operator new and delete and the C allocation calls,
// so include it in exactly one source file of a program. Under
// AddressSanitizer or ThreadSanitizer, which own the allocator, it counts
// through the sanitizer's allocation hook instead and replaces nothing.

#include <atomic>
#include <cstddef>
#include <new>

#include "support/Sanitizers.h"

#if defined(VESPERINE_TEST_SANITIZER_ALLOCATOR)
// From the sanitizer runtime (its header is not installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
#endif

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
/** Set by a thread around the code it watches. */
thread_local bool watchingAllocations = false;

/** Allocations made by watching threads. */
std::atomic<int> watchedAllocations { 0 };

void noteAllocation() noexcept
{
    if (watchingAllocations)
        ++watchedAllocations;
}

#if defined(VESPERINE_TEST_SANITIZER_ALLOCATOR)
void countSanitizedAllocation (const volatile void*, std::size_t)
{
    noteAllocation();
}
void ignoreSanitizedFree (const volatile void*) {}

// The runtime takes the pair or neither.
[[maybe_unused]] const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizedAllocation, ignoreSanitizedFree);
} // namespace
#else
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
    void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
#endif
