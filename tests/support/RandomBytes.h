#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace vesperine::test
{
/** A repeatable run of bytes of any value, such as a download's body. */
inline std::string randomBytes (int count, juce::int64 seed)
{
    std::string bytes;
    juce::Random random (seed);

    for (int i = 0; i < count; ++i)
        bytes.push_back ((char) random.nextInt (256));

    return bytes;
}
} // namespace vesperine::test
