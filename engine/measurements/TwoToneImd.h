#pragma once

#include "engine/record/BenchResults.h"
#include "engine/measurements/StageContext.h"

namespace vesperine
{

//==============================================================================
/**
    Intermodulation with the two classic two-tone signals: SMPTE (60 Hz and
    7 kHz at 4:1) and, when the sample rate leaves room above 20 kHz, the twin
    tone (19 and 20 kHz at 1:1). Each signal peaks at the test level and goes
    through the plug-in once; the output is analysed from 0.1 s after the
    latency over one 32768-point frame.

    Writes twoToneValid, smpteImdDb and twinToneImdDb of results, and marks
    each figure whose tones did not both come out clear of the floor (smpteToneRemoved,
    twinToneRemoved); returns false when a render stopped (twoToneValid then
    stays 0).
*/
MeasuringStage<BenchResults> measureTwoToneImd;

} // namespace vesperine
