#pragma once

#include "engine/record/SafeValues.h"

namespace vesperine
{

/** The range and default of a float parameter: its layout is built from
    them, and the audio path holds a value to them (finiteIn) wherever it
    takes one that a damaged state or a linked instance could have spoilt,
    such as the probe settings a partner publishes on the link slot.
*/
struct FloatParameterRange
{
    float low, high, fallback;

    float check (float value) const noexcept { return finiteIn (value, low, high, fallback); }
};

inline constexpr FloatParameterRange matchTimeRange { 0.4f, 10.0f, 3.0f };
inline constexpr FloatParameterRange deltaTrimRange { 0.0f, 36.0f, 0.0f };
inline constexpr FloatParameterRange toneHzRange { 20.0f, 20000.0f, 1000.0f };
inline constexpr FloatParameterRange probeLevelRange { -40.0f, 0.0f, -12.0f };

} // namespace vesperine
