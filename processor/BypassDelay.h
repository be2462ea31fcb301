#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vesperine
{

//==============================================================================
/**
    What the processor plays while its host bypasses it: the input, delayed by
    the latency the processor reports, so that a host compensating that latency
    keeps the track in time whether the processor runs or is bypassed, and
    toggling bypass shifts nothing.

    It keeps the last inputs of every block (record while processing, play
    while bypassed), so the delayed signal is there the moment bypass begins.
    A latency beyond the capacity set by prepare is held to it.
*/
class BypassDelay final
{
public:
    BypassDelay() = default;

    /** Sizes the line for up to maxLatency samples of delay and clears it; the
        only call that allocates. [host's preparing thread]
    */
    void prepare (int numChannels, int maxLatency);

    /** [audio thread] Keeps the block's input. */
    void record (const juce::AudioBuffer<float>& buffer) noexcept;

    /** [audio thread] Keeps the block's input and replaces it by the input of
        latencySamples samples earlier.
    */
    void play (juce::AudioBuffer<float>& buffer, int latencySamples) noexcept;

    /** The most that prepare makes room for (43 s at 48 kHz). */
    static constexpr int largestLatency = 1 << 21;

    /** The longest delay play gives. */
    int getMaxLatency() const noexcept { return mask; }

private:
    template <bool replace>
    void process (float* const* channels, int numChannels, int numSamples, int delay) noexcept;

    std::vector<std::vector<float>> lines;
    int mask = 0;     // the length of each line less one (a power of two less one)
    int position = 0; // where the next input sample goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassDelay)
};

} // namespace vesperine
