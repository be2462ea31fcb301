/*
 * Builds the path only: nothing here creates the folder or checks that it exists.
 */
#include "platform/UserDataFolder.h"

namespace vesperine::platform
{

juce::File getUserDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Wendmoor")
        .getChildFile ("Vesperine");
}

} // namespace vesperine::platform
