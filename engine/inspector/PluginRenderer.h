#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    Sends a mono test signal through a plug-in under test, block by block, and
    collects what comes out of its first output channel. Every offline stage of
    the Inspector renders through one of these, so that all of them feed the
    plug-in the same way and all of them can give up within one block.

    The main signal goes to every channel of the plug-in's main input bus; a key
    signal, when given, goes to every input channel beyond it (a sidechain bus),
    which otherwise gets the main signal too. Output-only channels are silenced
    before every block.

    Owned by the Inspector and used only on its thread; the two counters may be
    read from any thread.
*/
class PluginRenderer final
{
public:
    PluginRenderer() = default;

    /** Asked before every block; returning true stops the render. */
    using StopTest = std::function<bool()>;

    /** Renders main (and key, when not null, of the same length) through the
        plug-in in blocks of blockSize samples (at least 1).

        output is resized to main's length and zero-filled first, so after a stop
        it holds what the finished blocks produced followed by zeros.

        The plug-in must already be prepared for blockSize; this neither resets,
        prepares nor releases it. Returns true when every sample went through,
        false when shouldStop fired.
    */
    bool render (juce::AudioProcessor& plugin,
                 int blockSize,
                 const std::vector<float>& main,
                 std::vector<float>& output,
                 const std::vector<float>* key,
                 const StopTest& shouldStop);

    /** Counts one processBlock call of numSamples that a stage made itself (the
        processing-time stage calls the plug-in directly, at its own block sizes),
        so that the counters cover every call. Inspector thread.
    */
    void noteBlock (int numSamples) noexcept
    {
        ++processedBlocks;
        renderedSamples += numSamples;
    }

    /** processBlock calls made so far; only grows. Any thread. */
    std::int64_t getProcessedBlocks() const noexcept { return processedBlocks.load(); }

    /** Samples sent through the plug-in so far; only grows. Any thread. */
    std::int64_t getRenderedSamples() const noexcept { return renderedSamples.load(); }

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<std::int64_t> processedBlocks { 0 };
    std::atomic<std::int64_t> renderedSamples { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRenderer)
};

} // namespace vesperine
