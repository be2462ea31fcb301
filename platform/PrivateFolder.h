#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** Creates a new, empty folder that only this user can enter (mode 0700),
    named prefix followed by random characters, in $XDG_RUNTIME_DIR when that
    is set and usable, else in the temporary folder. The path never holds a
    space, so it can travel as one command-line word.

    Returns a non-existent File when no such folder could be made.
*/
juce::File createPrivateFolder (const juce::String& prefix);

/** Deletes a folder made by createPrivateFolder together with what is left in it. */
void removePrivateFolder (const juce::File& folder);

} // namespace vesperine::platform
