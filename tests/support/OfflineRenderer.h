#pragma once

#include "engine/measurements/SweepRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace vesperine::offline
{

/** Plays a stimulus through a processor outside any measuring thread: prepares
    it, resets it, feeds every input channel the stimulus in blocks and keeps
    output channel 0. Optionally gives up after a number of blocks, as the
    measuring thread does when the settings move on.
*/
inline SweepRenderer renderer (juce::AudioProcessor& processor, double sampleRate, int blockSize = 512,
                               int blocksBeforeGivingUp = -1)
{
    return [&processor, sampleRate, blockSize, blocksBeforeGivingUp] (const std::vector<float>& stimulus,
                                                                      std::vector<float>& output) {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.reset();

        const auto channels = std::max ({ 1, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        output.assign (stimulus.size(), 0.0f);
        int blocks = 0;

        for (size_t pos = 0; pos < stimulus.size(); pos += (size_t) blockSize)
        {
            if (blocksBeforeGivingUp >= 0 && blocks++ >= blocksBeforeGivingUp)
                return false;

            const auto len = (int) std::min ((size_t) blockSize, stimulus.size() - pos);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, len);
            block.clear();

            for (int ch = 0; ch < std::max (processor.getTotalNumInputChannels(), 1); ++ch)
                block.copyFrom (ch, 0, stimulus.data() + pos, len);

            processor.processBlock (block, midi);
            std::copy_n (block.getReadPointer (0), len, output.begin() + (long) pos);
        }

        return true;
    };
}

} // namespace vesperine::offline
