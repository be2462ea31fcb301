#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** The first hosted plug-in within a processor that faulted and was silenced:
    the processor itself, a slot of a chain, or a slot of either chain of a
    difference, in processing order. Null when none did (only VST2 plug-ins
    run under the fault guard). On the thread that changes the slot lists: the
    message thread for the processor's own, the measuring thread for a copy.
*/
const juce::AudioPluginInstance* findFaultedPlugin (const juce::AudioProcessor& processor);

/** The name of findFaultedPlugin's plug-in; empty when none faulted. The fault
    test of a measuring thread, on the thread that owns the processor.
*/
juce::String faultedPluginName (const juce::AudioProcessor& processor);

/** The name of the hosted plug-in within a processor that is inside its
    processing call now: the processor's own name, or the name of the slot that
    a chain (either chain of a difference) is processing. Empty while a chain
    is between its slots' calls, or while its slot list is being changed.

    For a thread that watches a processing thread that no longer returns:
    that thread, stuck inside a plug-in, changes no slot list.
*/
juce::String pluginInProcessName (const juce::AudioProcessor& processor);

/** What the user is told of a plug-in that faulted: "<name> crashed inside
    Vesperine and was silenced. Remove it and load it again."
*/
juce::String pluginFaultText (const juce::String& pluginName);

/** What the user is told of a copy measured inside Vesperine that stopped
    responding (its thread cannot be ended, so it runs on): "The plugin stopped
    responding while <activity>. It keeps running inside Vesperine until the
    host restarts; ...". activity follows "while" ("loading its state",
    "processing the test sine"); without one the sentence ends at "responding".
*/
juce::String pluginStuckText (const juce::String& activity);

/** What Retry says while that copy is still stuck: it starts no other copy,
    and measuring the plug-in again needs the bench program or a restart.
*/
juce::String pluginStillStuckText();

} // namespace vesperine
