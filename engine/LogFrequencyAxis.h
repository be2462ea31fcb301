#pragma once

#include <cmath>

namespace vesperine
{

/** The log-frequency axis on which every curve of the system is stored.

    There are 240 points from 20 Hz to 20 kHz, point i lying at
    20 x 1000^(i / 239) Hz, about 1/24 octave apart.
*/
namespace logAxis
{
    /** Number of points on the axis. */
    constexpr int numPoints = 240;

    /** Returns the frequency in Hz of point i (0 .. numPoints - 1). */
    inline double frequencyAt (int i) noexcept
    {
        return std::pow (1000.0, i / 239.0) * 20.0;
    }
}

} // namespace vesperine
