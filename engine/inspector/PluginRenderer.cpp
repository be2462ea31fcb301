/*
 * Feeds a mono stimulus through a plug-in block by block and keeps only channel 0 of what comes
 * back. The work and MIDI buffers are members reused by each call, so renders must not overlap.
 * The stop test runs before a block is built, so a stop never cuts into one, and the counters move
 * only once processBlock has returned.
 */
#include "engine/inspector/PluginRenderer.h"

#include <algorithm>

namespace vesperine
{

bool PluginRenderer::render (juce::AudioProcessor& plugin,
                             int blockSize,
                             const std::vector<float>& main,
                             std::vector<float>& output,
                             const std::vector<float>* key,
                             const StopTest& shouldStop)
{
    blockSize = std::max (1, blockSize);

    const auto totalIns = plugin.getTotalNumInputChannels();
    // processBlock works in place, so the buffer must hold the larger side: four inputs and two
    // outputs need four channels.
    const auto width = std::max ({ 1, totalIns, plugin.getTotalNumOutputChannels() });

    int mainWidth = totalIns;

    if (plugin.getBusCount (true) > 0)
    {
        const auto* mainBus = plugin.getBus (true, 0);
        mainWidth = mainBus != nullptr ? mainBus->getNumberOfChannels() : 0;
    }

    // An instrument has no input, but still hears the stimulus on channel 0.
    const auto inputChannels = std::max (totalIns, 1);

    buffer.setSize (width, blockSize, false, false, true);
    output.assign (main.size(), 0.0f);

    const auto length = main.size();
    // A key shorter than main is ignored, since the copy below would read past its end.
    const bool keyUsable = key != nullptr && key->size() >= length;

    for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        // The last block may be short: 1000 samples in blocks of 512 give 512, then 488.
        const auto len = (int) std::min ((size_t) blockSize, length - pos);

        buffer.clear();

        for (int ch = 0; ch < inputChannels; ++ch)
        {
            const auto& source = keyUsable && ch >= mainWidth ? *key : main;
            buffer.copyFrom (ch, 0, source.data() + pos, len);
        }

        // Refers to the work buffer's channels: no allocation per block.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), width, len);
        midi.clear();
        plugin.processBlock (block, midi);

        ++processedBlocks;
        renderedSamples += len;

        std::copy_n (buffer.getReadPointer (0), len, output.data() + pos);
    }

    return true;
}

} // namespace vesperine
