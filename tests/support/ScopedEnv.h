#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vesperine::test
{

/** Sets an environment variable for the life of the object, then puts back
    what was there (or removes it).
*/
struct ScopedEnv
{
    ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        if (const auto* old = std::getenv (n))
            previous = juce::String::fromUTF8 (old), hadValue = true;
        ::setenv (n, value.toRawUTF8(), 1);
    }

    ~ScopedEnv()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    juce::String previous;
    bool hadValue = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnv)
};

} // namespace vesperine::test
