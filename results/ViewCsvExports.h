#pragma once

#include "engine/record/BenchResults.h"
#include "engine/record/MeasurementView.h"

namespace vesperine
{

//==============================================================================
/*  The data behind the bench views as CSV text: cells joined by "," and never
    quoted, every line ended by a line feed, floats widened to double and
    written with a fixed number of decimals per column. The counts of the
    record are read only up to their arrays' capacity.
*/

/** The reverb figures and the two 600-point curves: a "#" line with the
    pre-delay, C80 and (when measured) the mid RT60 and EDT; the ten octave
    bands; a blank line; then time, energy and decay. Always 614 lines.
*/
juce::String impulseResponseCsvText (const ReverbResult& reverb);

/** The Hammerstein model: the harmonics 2 to G measured (G the record's
    order) and the branch filters g1 to o of the model of order o, where o is
    the user's order setting limited to 2 .. max (2, G). Always 242 lines.
*/
juce::String hammersteinCsvText (const HammersteinResult& hammerstein, int orderSetting);

/** The processing time per block size: a header and one row per size. */
juce::String timingsCsvText (const PerformanceResult& performance);

/** True when the open view's data holds a valid result to export: a valid
    impulse response for the reverb view, a valid model for the Hammerstein
    view, a valid timing of at least one block size for any other. Without one
    the view's export writes nothing.
*/
bool viewCsvHasResult (MeasurementView view, const BenchResults& results) noexcept;

/** The file for the open view: the reverb view the impulse response, the
    Hammerstein view the model, any other the timings.
*/
juce::String viewCsvText (MeasurementView view, const BenchResults& results, int hammersteinOrderSetting);

} // namespace vesperine
