#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** True when a plug-in description is this product or the maker's other
    plug-in: its manufacturer name contains "Wendmoor" (any letter case) and its
    name or descriptive name is exactly one of their names (letter case
    included). Such plug-ins are never hosted and never listed in the browser.
    Any thread.
*/
bool isOwnProduct (const juce::PluginDescription& description);

} // namespace vesperine
