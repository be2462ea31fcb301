#pragma once

#include "engine/measurements/StageContext.h"
#include "engine/record/BenchResultBlocks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>

namespace vesperine
{

//==============================================================================
/** The block sizes whose processing time is measured, in entry order. */
constexpr std::array<int, PerformanceResult::maxSizes> processingTimeBlockSizes {
    32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 4096, 8192, 16384
};

/** Number of timed blocks at one block size: about half a second of audio,
    8 .. 400 blocks. Three warm-up blocks run before them.
*/
int timedBlockCount (double sampleRate, int blockSize) noexcept;

//==============================================================================
/**
    Times the plug-in's processBlock at every block size of
    processingTimeBlockSizes, on white noise at -12 dBFS peak, and fills the
    block with the median and slowest time per block and the median's share
    of the block's duration.

    The plug-in is re-prepared for every size and, whatever happens, put back
    afterwards: released, prepared at (sampleRate, blockSize) and reset.

    @param afterBlock  called after every processBlock with its sample count;
                       returning true abandons the run
    @returns true when all sizes were measured (result then holds them all);
             false when the run was abandoned (result holds the sizes done so
             far and is not to be published)

    Call it on the measuring thread, with the plug-in to itself.
*/
bool timePluginBlocks (juce::AudioProcessor& plugin, double sampleRate, int blockSize, juce::Random& random,
                       const std::function<bool (int numSamples)>& afterBlock, PerformanceResult& result);

/** The stage: timePluginBlocks on the context's plug-in at its rate and block
    size, with its noise generator (which must be set), stopping when its
    afterOwnBlock says so.
*/
MeasuringStage<PerformanceResult> measureProcessingTime;

} // namespace vesperine
