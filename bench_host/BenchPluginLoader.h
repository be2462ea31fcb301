#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include "hosting/bench/BenchLink.h"

namespace vesperine
{

/** How the bench program makes the plug-in under test from a load message.

    The rig and bus-layout parts belong to the plug-in hosting code; they are
    passed in so that this stays the one place that reads the load's
    description, picks the way to create it and words what went wrong.
*/
struct BenchPluginMaker
{
    /** Makes the plug-ins of the formats (VST3 first, then the system's VST2). */
    juce::AudioPluginFormatManager& formats;

    /** Rebuilds a rig, prepared at the given rate and block size, from its
        description in the framework's binary XML form (the state of a load
        whose format is "Vesperine chain"); on failure returns nothing and
        fills the error text. Null: no rig can be rebuilt.
    */
    std::function<std::unique_ptr<juce::AudioPluginInstance> (const juce::MemoryBlock& description, double sampleRate,
                                                              int blockSize, juce::String& error)>
        buildRig;

    /** Chooses the bus layout of a newly created plug-in; null leaves its own. */
    std::function<void (juce::AudioPluginInstance&)> configureLayout;
};

/** The format name under which a rig describes itself. */
inline constexpr const char* vesperineChainFormatName = "Vesperine chain";

/** Creates the plug-in (or rig) that a load message names, with its state
    applied; a rig comes prepared, a plug-in of a format does not. On failure
    returns nothing with the error text filled when a reason is known; the
    caller answers with its default text otherwise.
*/
std::unique_ptr<juce::AudioPluginInstance> makeBenchPlugin (const BenchLoad& load, const BenchPluginMaker& maker, juce::String& error);

} // namespace vesperine
