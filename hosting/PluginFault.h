#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** The first hosted plug-in within a processor that faulted and was silenced:
    the processor itself, a slot of a chain, or a slot of either chain of a
    difference, in processing order. Null when none did (only VST2 plug-ins
    run under the fault guard). Message thread (it walks the slot lists).
*/
const juce::AudioPluginInstance* findFaultedPlugin (const juce::AudioProcessor& processor);

/** What the user is told of a plug-in that faulted: "<name> crashed inside
    Vesperine and was silenced. Remove it and load it again."
*/
juce::String pluginFaultText (const juce::String& pluginName);

} // namespace vesperine
