#include "processor/BypassDelay.h"

namespace vesperine
{

void BypassDelay::prepare (int numChannels, int maxLatency)
{
    // A rate no host uses must not size the line past what memory holds.
    const auto length = juce::nextPowerOfTwo (juce::jlimit (2, largestLatency + 1, maxLatency + 1));
    lines.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> ((size_t) length, 0.0f));
    mask = length - 1;
    position = 0;
}

void BypassDelay::record (const juce::AudioBuffer<float>& buffer) noexcept
{
    // The buffer is only read here.
    process<false> (const_cast<float* const*> (buffer.getArrayOfReadPointers()), buffer.getNumChannels(),
                    buffer.getNumSamples(), 0);
}

void BypassDelay::play (juce::AudioBuffer<float>& buffer, int latencySamples) noexcept
{
    process<true> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                   juce::jlimit (0, mask, latencySamples));
}

template <bool replace>
void BypassDelay::process (float* const* channels, int numChannels, int numSamples, int delay) noexcept
{
    if (lines.empty() || numSamples <= 0)
        return;

    const auto kept = juce::jmin (numChannels, (int) lines.size());

    // Sample by sample, each input is kept before the delayed one is read:
    // any delay up to the line's length works for any block size, and in place.
    for (int ch = 0; ch < kept; ++ch)
    {
        auto* line = lines[(size_t) ch].data();
        auto* samples = channels[ch];
        auto write = position;

        for (int i = 0; i < numSamples; ++i, write = (write + 1) & mask)
        {
            line[write] = samples[i];

            if constexpr (replace)
                samples[i] = line[(write - delay) & mask];
        }
    }

    position = (position + numSamples) & mask;
}

} // namespace vesperine
