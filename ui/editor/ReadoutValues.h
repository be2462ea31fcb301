#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/record/BenchResults.h"
#include "results/LiveSummary.h"
#include "ui/controls/ReadoutCatalogue.h"

#include <array>

namespace vesperine
{

//==============================================================================
/** The copies that the readout strip's numbers are read from: what the
    editor's timer keeps, plus the processor's sample rate. Nothing is owned;
    the references only have to outlive one call of readoutValue().
*/
struct ReadoutSources
{
    const AnalysisSnapshot& snapshot; ///< the snapshot the views draw
    const BenchResults& results;      ///< the latest bench record shown
    const LiveReadings& readings;     ///< the readings shown (smoothed, refreshed every sixth tick)

    /** Solo's input meters: loudness, peak, RMS, crest factor (dB), stereo
        correlation, DC level (dB).
    */
    std::array<float, 6> inputMeters { -120.0f, -120.0f, -120.0f, 0.0f, 1.0f, -120.0f };

    bool inputOnly = false;      ///< Solo without a plug-in: the input's own readings
    bool fromBench = false;      ///< Solo with a plug-in on the test bench
    bool hasData = false;        ///< the current source has a result to show
    bool harmonicsClean = false; ///< no harmonic stands out above -120 dB
    double sampleRate = 0.0;     ///< the processor's; 0 or less before playback is prepared
};

/** What the readout strip shows for one reading: its value, whether there is
    one, and the text, tone and tooltip note that mark special values (a
    measuring floor, a full-scale peak, a latency the host is told wrongly...).

    Ids that the current mode does not offer (the input's own readings with a
    plug-in, the plug-in's readings without one) and ids of 30 or more give a
    reading that is not valid. No side effects and no locks: call it as often
    as painting and tooltips need. Message thread.
*/
Reading readoutValue (Rd id, const ReadoutSources& sources);

/** "4.2 ms", "35 ms", "1.25 s": one decimal below 10 ms, whole milliseconds
    below a second, then seconds with two decimals.
*/
juce::String formatDuration (double milliseconds);

} // namespace vesperine
