#pragma once

#include "hosting/vst2/Vst2Format.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesperine::test
{

/** A VST2 plug-in installed on the system (one plug-in in its file), made at
    48 kHz in blocks of 512 with its default settings; null when the file is
    not there or does not hold exactly one plug-in that starts.
*/
inline std::unique_ptr<juce::AudioPluginInstance> loadInstalledVst2 (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());

    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

} // namespace vesperine::test
