#pragma once

#include "results/CurveRef.h"

#include <span>

namespace vesperine
{

//==============================================================================
/** A number as the text exports write it: fixed-point with exactly this many
    decimals and a minus sign for negative values (juce::String (double, int)).
    Floats are widened to double first.
*/
inline juce::String exportNumber (double value, int decimals)
{
    return juce::String (value, decimals);
}

/** A CSV cell in double quotes, every double quote inside doubled. It always
    quotes, even text without commas or quotes.
*/
juce::String quoteCsvField (juce::String text);

/** The curves side by side on the 240-point grid: a header line
    ("frequency_hz", then "<name> magnitude_db" and "<name> phase_deg" quoted
    for each curve), then one row per point with the frequency (2 decimals)
    and each curve's magnitude (3 decimals) and phase (2 decimals). Cells of a
    point that is not valid, or holds a number that is not finite, are empty;
    names lose their control characters. 241 lines, each ended by a line feed.
*/
juce::String curvesCsvText (std::span<const CurveRef> curves);

/** One curve as an FRD file: two comment lines ("* Vesperine: <label>
    (<source>)" and the column names), then "frequency magnitude phase" with
    3, 4 and 3 decimals for every valid point that has a magnitude, and no
    number that is not finite. A curve without phase data writes the phase as
    0.000. The label and source lose their control characters, so the comment
    stays one line. Each line ends with a line feed.
*/
juce::String frdText (const CurveRef& curve, const juce::String& label, const juce::String& source);

} // namespace vesperine
