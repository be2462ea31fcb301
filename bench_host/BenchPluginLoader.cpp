/*
 * Turns a load message into a plug-in instance, with the format name in its XML description
 * choosing between rebuilding a rig and asking the format manager.
 */
#include "bench_host/BenchPluginLoader.h"

#include "hosting/HostedLayout.h"
#include "hosting/OutsideText.h"

namespace vesperine
{

std::unique_ptr<juce::AudioPluginInstance> makeBenchPlugin (const BenchLoad& load, const BenchPluginMaker& maker, juce::String& error)
{
    const auto xml = parseOutsideXml (load.descriptionXml);
    juce::PluginDescription description;

    // The error text stays untouched here, so the caller falls back to its default.
    if (xml == nullptr || ! description.loadFromXml (*xml))
        return {};

    const auto blockSize = hostedBlockSize (load.blockSize);

    if (description.pluginFormatName == vesperineChainFormatName)
        return maker.buildRig != nullptr ? maker.buildRig (load.state, load.sampleRate, blockSize, error) : nullptr;

    auto plugin = maker.formats.createPluginInstance (description, load.sampleRate, blockSize, error);

    if (plugin == nullptr)
        return {};

    if (maker.configureLayout != nullptr)
        maker.configureLayout (*plugin);

    // Follows the layout choice; an empty state is skipped, and the size is capped because
    // setStateInformation takes an int.
    if (load.state.getSize() > 0)
        plugin->setStateInformation (load.state.getData(), (int) juce::jmin (load.state.getSize(), (size_t) std::numeric_limits<int>::max()));

    return plugin;
}

} // namespace vesperine
