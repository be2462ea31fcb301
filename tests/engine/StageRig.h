#pragma once

#include "engine/measurements/MainPass.h"
#include "engine/inspector/PluginRenderer.h"
#include "fixtures/FixtureProcessors.h"

#include <memory>
#include <vector>

namespace vesperine::test
{

//==============================================================================
/** A fixture plug-in prepared for offline measuring, with a stage context
    around it that renders through the measuring thread's renderer, records
    every status text and every stimulus length, and can be told that the pass
    has been overtaken.
*/
class StageRig final
{
public:
    explicit StageRig (std::unique_ptr<juce::AudioProcessor> pluginToMeasure, double sampleRate = 48000.0,
                       int blockSize = 512)
        : plugin (std::move (pluginToMeasure))
    {
        plugin->setNonRealtime (true);
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);

        context.plugin = plugin.get();
        context.sampleRate = sampleRate;
        context.blockSize = blockSize;
        context.render = [this] (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key) {
            renderLengths.push_back ((int) main.size());
            return renderer.render (*plugin, context.blockSize, main, output, key, [] { return false; });
        };
        context.generationHolds = [this] { return holds; };
        context.reportStatus = [this] (const juce::String& text) {
            statuses.add (text);

            if (text == overtakeAt)
                holds = false;
        };
    }

    juce::AudioProcessor& getPlugin() { return *plugin; }

    /** The rig's context with a pass's settings, for one stage. */
    StageContext at (double latencySamples, float testLevelDbfs = -12.0f, float testFrequencyHz = 1000.0f,
                     bool quick = false) const
    {
        auto c = context;
        c.latencySamples = latencySamples;
        c.testLevelDbfs = testLevelDbfs;
        c.testFrequencyHz = testFrequencyHz;
        c.quick = quick;
        return c;
    }

    std::unique_ptr<juce::AudioProcessor> plugin;
    StageContext context;
    juce::StringArray statuses;
    std::vector<int> renderLengths;
    bool holds = true;
    juce::String overtakeAt; // the pass is overtaken as soon as this status is announced

private:
    PluginRenderer renderer;
};

} // namespace vesperine::test
