#pragma once

#include "hosting/Rig.h"

namespace vesperine
{

/** Builds a rig from its description in binary XML form (a "CHAIN" or a
    "DIFFERENCE" element), prepared at the given rate and block size, as the
    bench program does for a plug-in of the format "Vesperine chain". Empty, with
    a sentence for the user in `error`, when it cannot be built.
*/
std::unique_ptr<Rig> buildRigFromDescription (const juce::MemoryBlock& description,
                                              juce::AudioPluginFormatManager* formatManager,
                                              double sampleRate,
                                              int blockSize,
                                              juce::String& error);

} // namespace vesperine
