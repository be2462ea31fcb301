#pragma once

#include "engine/dsp/EqFit.h"
#include "engine/record/AnalysisSnapshot.h"

namespace vesperine
{

/** Describes the shown magnitude response as a level plus at most five EQ
    bands (bells, shelves, a high-pass, a low-pass), chosen greedily and then
    pruned; see fitEq() for the search itself.

    Only the snapshot's valid points below 0.45 of the sample rate take part,
    and candidate frequencies stop below the smaller of that and 20 kHz. A
    sample rate that is not above 0 is taken as 48000. With fewer than 48
    usable points the fit is invalid, without bands, at that same rate.

    Runs inside one editor timer tick on the message thread; it reads only the
    snapshot and never fails.
*/
EqFit fitEqBands (const AnalysisSnapshot& shown, double sampleRate);

} // namespace vesperine
