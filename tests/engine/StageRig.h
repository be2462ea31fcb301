#pragma once

#include "engine/MainPass.h"
#include "fixtures/FixtureProcessors.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vesperine::test
{

//==============================================================================
/** A fixture plug-in prepared for offline measuring, with a stage context
    around it that renders as the measuring thread does, records every status
    text and every stimulus length, and can be told that the pass has been
    overtaken.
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
        context.render = [this] (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key)
        {
            renderLengths.push_back ((int) main.size());
            return renderThrough (main, output, key);
        };
        context.generationHolds = [this] { return holds; };
        context.reportStatus = [this] (const juce::String& text)
        {
            statuses.add (text);

            if (text == overtakeAt)
                holds = false;
        };
    }

    /** A stand-in for the pink-noise stage: renders plain pink-ish noise of the
        pass's length and reports the given latency, so that the stages after it
        can be driven without the transfer analysis.
    */
    PinkNoiseStage pinkNoiseReporting (double latency)
    {
        return [this, latency] (int analysedLength, float amplitude, double leadInSeconds, BenchResults&, double& found)
        {
            juce::Random random (7);
            std::vector<float> noise ((size_t) (analysedLength + (int) (leadInSeconds * context.sampleRate)));

            for (auto& s : noise)
                s = amplitude * (random.nextFloat() * 2.0f - 1.0f);

            std::vector<float> output;
            found = latency;
            return context.renderFromReset (noise, output) && context.holds();
        };
    }

    juce::AudioProcessor& getPlugin() { return *plugin; }

    std::unique_ptr<juce::AudioProcessor> plugin;
    StageContext context;
    juce::StringArray statuses;
    std::vector<int> renderLengths;
    bool holds = true;
    juce::String overtakeAt;        // the pass is overtaken as soon as this status is announced

private:
    /** The plug-in's main input gets main, every further input key (or main). */
    bool renderThrough (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key)
    {
        const int totalIns = plugin->getTotalNumInputChannels();
        const int width = std::max ({ 1, totalIns, plugin->getTotalNumOutputChannels() });
        const int mainWidth = plugin->getBusCount (true) > 0
                                  ? (plugin->getBus (true, 0) != nullptr ? plugin->getBus (true, 0)->getNumberOfChannels() : 0)
                                  : totalIns;
        juce::AudioBuffer<float> buffer (width, context.blockSize);
        juce::MidiBuffer midi;
        output.assign (main.size(), 0.0f);

        for (size_t pos = 0; pos < main.size(); pos += (size_t) context.blockSize)
        {
            const int len = (int) std::min (main.size() - pos, (size_t) context.blockSize);
            buffer.clear();

            for (int ch = 0; ch < std::max (totalIns, 1); ++ch)
                buffer.copyFrom (ch, 0, (key != nullptr && ch >= mainWidth ? *key : main).data() + pos, len);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), width, len);
            plugin->processBlock (block, midi);
            std::copy_n (block.getReadPointer (0), len, output.begin() + (long) pos);
        }

        return true;
    }
};

} // namespace vesperine::test
