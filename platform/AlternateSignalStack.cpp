/*
 * Gives a thread its own mapped signal stack, tied to a thread-local record whose destructor takes
 * it down again as the thread ends.
 */
#include "platform/AlternateSignalStack.h"

#include <csignal>
#include <cstddef>
#include <sys/mman.h>

namespace vesperine::platform
{

namespace
{
constexpr size_t stackSize = 256 * 1024;

/** The alternate signal stack that this code made for its thread. */
struct AlternateStack
{
    void* memory = nullptr;
    bool checked = false;

    ~AlternateStack()
    {
        if (memory == nullptr)
            return;

        stack_t current {};

        // Other code may have installed its own stack since, and that one must stay. Ours is
        // disabled before the unmapping, or a later signal would run on unmapped memory.
        if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == memory)
        {
            stack_t disable {};
            disable.ss_flags = SS_DISABLE;
            ::sigaltstack (&disable, nullptr);
        }

        ::munmap (memory, stackSize);
    }
};

thread_local AlternateStack alternateStack;
} // namespace

bool hasAlternateSignalStack() noexcept
{
    stack_t current {};
    return ::sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

void ensureAlternateSignalStack() noexcept
{
    if (alternateStack.checked)
        return;

    // Set before the attempt, so a failed mmap or sigaltstack isn't retried on later calls.
    alternateStack.checked = true;

    if (hasAlternateSignalStack())
        return;

    auto* memory = ::mmap (nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (memory == MAP_FAILED)
        return;

    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = stackSize;

    if (::sigaltstack (&stack, nullptr) != 0)
    {
        ::munmap (memory, stackSize);
        return;
    }

    // Recorded only once installed; null tells the destructor there is nothing to undo.
    alternateStack.memory = memory;
}

} // namespace vesperine::platform
