#pragma once

#include <juce_core/juce_core.h>

namespace vesperine::platform
{

/** The file of the module (shared library or executable) that holds this code:
    the plug-in's .so inside its bundle, or the program itself.
*/
juce::File getOwnModuleFile();

} // namespace vesperine::platform
