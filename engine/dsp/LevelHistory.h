#pragma once

#include <cmath>

namespace vesperine::levelHistory
{

//==============================================================================
// The level history: output level against input level, block by block, as the
// live analyser keeps it for music and the audio-file stage measures it for a
// file. Both cut the signal into the same blocks and keep the same blocks.

/** Blocks at or below this level on either side are silence and are not kept. */
inline constexpr double quietestDb = -90.0;

/** Only blocks whose input is above this level count for the level slope. */
inline constexpr double slopeFloorDb = -50.0;

/** Samples in one block: 10 ms, and 16 at rates where 10 ms is fewer than 17. */
inline int blockLength (double sampleRate) noexcept
{
    const auto tenMs = (int) (0.01 * sampleRate);
    return tenMs >= 17 ? tenMs : 16;
}

/** The input and output levels of one block, in dB of the mean square. */
struct BlockLevels
{
    double inDb = 0.0, outDb = 0.0;

    /** True when the block goes into the history. */
    bool kept() const noexcept { return inDb > quietestDb && outDb > quietestDb; }

    /** True when a kept block counts for the slope of output against input level. */
    bool countsForSlope() const noexcept { return inDb > slopeFloorDb; }
};

/** The levels of a block from its sums of squares over count samples. */
inline BlockLevels levelsOfBlock (double sumOfSquaresIn, double sumOfSquaresOut, int count) noexcept
{
    return { 10.0 * std::log10 (sumOfSquaresIn / count + 1.0e-12),
             10.0 * std::log10 (sumOfSquaresOut / count + 1.0e-12) };
}

} // namespace vesperine::levelHistory
