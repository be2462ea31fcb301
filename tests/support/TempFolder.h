#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::test
{

/** A folder name in the temporary folder that no other test process picks.

    Test programs run side by side: a name that is merely free now
    (getNonexistentChildFile) can be taken by two of them before either
    creates it, after which one deletes the other's files from under it.
*/
inline juce::File uniqueTempFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}

} // namespace vesperine::test
