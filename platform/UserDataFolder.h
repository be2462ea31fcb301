#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** The per-user data folder: the user's application-data folder (~/.config),
    then "Wendmoor", then "Vesperine". It may not exist yet.
*/
juce::File getUserDataFolder();

} // namespace vesperine::platform
