#pragma once

// Whether this program is built with AddressSanitizer: gcc says so with a
// macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESPERINE_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESPERINE_TEST_UNDER_ASAN 1
#endif
#endif

// And with ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define VESPERINE_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VESPERINE_TEST_UNDER_TSAN 1
#endif
#endif

// Either sanitizer brings an allocator of its own.
#if defined(VESPERINE_TEST_UNDER_ASAN) || defined(VESPERINE_TEST_UNDER_TSAN)
#define VESPERINE_TEST_SANITIZER_ALLOCATOR 1
#endif

namespace vesperine::test
{
#if defined(VESPERINE_TEST_UNDER_ASAN)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif

#if defined(VESPERINE_TEST_UNDER_TSAN)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif

/** The sanitizer's options for a child that must die of its own faults: the
    sanitizer leaves those signals to the program's handlers (and so to the
    default action), as they are without it.
*/
inline const char* faultsLeftToTheProgram()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
} // namespace vesperine::test
