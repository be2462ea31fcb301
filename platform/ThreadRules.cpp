/*
 * Prints the broken rule and flushes it before aborting, since abort() need not write out buffered
 * output.
 */
#include "platform/ThreadRules.h"

#include <cstdio>
#include <cstdlib>

namespace vesperine::platform
{

void threadRuleBroken (const char* file, int line, const char* rule) noexcept
{
    std::fprintf (stderr, "%s:%d: thread rule broken: %s\n", file, line, rule);
    std::fflush (stderr);
    std::abort();
}

} // namespace vesperine::platform
