#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace vesperine
{

struct AnalysisSnapshot;

/** The rules by which numbers and texts that come back from a saved state or
    from another instance are made safe before anything uses them: a number
    that is not finite counts as absent and takes its default, one out of its
    range is clamped, and a name loses the characters that would break a line
    or a field of an exported file.
*/

/** The value when it is finite and within low .. high, the nearest limit when
    it is finite but outside, else the fallback. A compare and a substitution:
    safe on the audio thread.
*/
inline float finiteIn (float value, float low, float high, float fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    return value < low ? low : (value > high ? high : value);
}

inline double finiteIn (double value, double low, double high, double fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    return value < low ? low : (value > high ? high : value);
}

/** The number a whole text holds (white space around it allowed), when it is
    finite; empty for "nan", "inf", an overflowing exponent, an empty text or
    anything that is not one decimal number.
*/
std::optional<double> parseFiniteNumber (const juce::String& text);

/** The 32-bit ARGB value of a text of one to eight hexadecimal digits (white
    space around it allowed); empty for anything else, such as "not a colour".
*/
std::optional<juce::uint32> parseArgbText (const juce::String& text);

/** The text without control characters (U+0000 to U+001F, U+007F to U+009F)
    and without the Unicode line and paragraph separators, so that it can never
    start a new line inside a field or a comment.
*/
juce::String withoutControlCharacters (const juce::String& text);

/** A snapshot on its own (a live one) made safe by the rules that every
    record from the bench goes through (makeBenchResultsSafe): its counts held
    to their capacities, its non-finite numbers replaced by safe values.
*/
void makeSnapshotSafe (AnalysisSnapshot& snapshot) noexcept;

} // namespace vesperine
