#pragma once

namespace vesperine::platform
{

/** Gives the calling thread an alternate signal stack when it has none, so
    that a crash handler (ours, or a host's installed with SA_ONSTACK) still
    runs when the thread has overflowed its own stack. The stack is unmapped
    when the thread ends; a thread that has one already (perhaps the host's)
    keeps it.

    Every thread the program starts calls this first. Cheap after the first
    call on a thread: it neither locks nor allocates then. (The first call
    maps memory and registers the thread's clean-up: not for an audio thread.)
*/
void ensureAlternateSignalStack() noexcept;

/** True when the calling thread has an alternate signal stack. */
bool hasAlternateSignalStack() noexcept;

} // namespace vesperine::platform
