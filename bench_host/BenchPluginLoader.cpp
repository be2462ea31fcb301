#include "bench_host/BenchPluginLoader.h"

namespace vesperine
{

std::unique_ptr<juce::AudioPluginInstance> buildRigFromDescription (const juce::MemoryBlock& state, const BenchPluginMaker& maker,
                                                                    double sampleRate, int blockSize, juce::String& error)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max()));

    if (xml == nullptr)
    {
        error = "The chain's description didn't arrive whole.";
        return {};
    }

    std::unique_ptr<juce::AudioPluginInstance> rig;

    if ((xml->hasTagName ("CHAIN") || xml->hasTagName ("DIFFERENCE")) && maker.buildRig != nullptr)
        rig = maker.buildRig (*xml, sampleRate, blockSize, error);

    if (rig != nullptr)
        rig->prepareToPlay (sampleRate, blockSize);
    else if (error.isEmpty())
        error = "The chain's description wasn't one Vesperine knows.";

    return rig;
}

std::unique_ptr<juce::AudioPluginInstance> makeBenchPlugin (const BenchLoad& load, const BenchPluginMaker& maker, juce::String& error)
{
    const auto xml = juce::parseXML (load.descriptionXml);
    juce::PluginDescription description;

    if (xml == nullptr || ! description.loadFromXml (*xml))
        return {};

    if (description.pluginFormatName == vesperineChainFormatName)
        return buildRigFromDescription (load.state, maker, load.sampleRate, load.blockSize, error);

    auto plugin = maker.formats.createPluginInstance (description, load.sampleRate, load.blockSize, error);

    if (plugin == nullptr)
        return {};

    if (maker.configureLayout != nullptr)
        maker.configureLayout (*plugin);

    if (load.state.getSize() > 0)
        plugin->setStateInformation (load.state.getData(), (int) juce::jmin (load.state.getSize(), (size_t) std::numeric_limits<int>::max()));

    return plugin;
}

} // namespace vesperine
