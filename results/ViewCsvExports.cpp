/*
 * Writes bench results as CSV text, one builder per kind of result, with viewCsvText choosing the
 * builder for a view. The builders do not check the result's overall valid flag, so
 * viewCsvHasResult has to be asked first. Single values that were not measured become empty cells,
 * which keeps the columns aligned.
 */
#include "results/ViewCsvExports.h"

#include "results/CurveExports.h"
#include "results/ExportMenu.h"

#include <algorithm>

namespace vesperine
{

namespace
{
/** A value with its decimals, or an empty cell where it is not valid. */
juce::String cell (bool valid, float value, int decimals)
{
    return valid ? exportNumber (value, decimals) : juce::String();
}
} // namespace

juce::String impulseResponseCsvText (const ReverbResult& reverb)
{
    juce::String text;
    // Reserves about 24 bytes per curve row up front, so the text need not keep growing while the
    // rows are appended.
    text.preallocateBytes (24 * ReverbResult::numTimePoints + 1024);

    text << "# Vesperine impulse response: pre-delay " << exportNumber (reverb.preDelayMs, 1)
         << " ms, C80 " << exportNumber (reverb.c80Db, 2) << " dB";

    if (reverb.midValid != 0)
    {
        text << ", RT60 " << exportNumber (reverb.rt60MidSeconds, 3) << " s";

        // An EDT that no mid band gave is left out rather than written as 0 s.
        if (reverb.edtMidHolds())
            text << " and EDT " << exportNumber (reverb.edtMidSeconds, 3) << " s";

        // Closes the phrase for RT60 alone or for RT60 and EDT together, so it stays outside the
        // inner condition.
        text << " at 500 Hz to 1 kHz";
    }

    text << "\n"
         << "octave_hz,rt60_s,edt_s\n";

    for (int b = 0; b < ReverbResult::numBands; ++b)
        text << exportNumber (reverb.octaveHz[b], 1) << "," << cell (reverb.rt60Valid[b] != 0, reverb.rt60Seconds[b], 3)
             << "," << cell (reverb.edtValid[b] != 0, reverb.edtSeconds[b], 3) << "\n";

    text << "\n"
         << "time_s,energy_db,decay_db\n";

    for (int k = 0; k < ReverbResult::numTimePoints; ++k)
    {
        // Divides by the number of points, not by one less, so the last row lies one step before
        // the end of the span: with 600 points over 3 s it reads 2.995 s.
        const float seconds = (float) k * reverb.spanSeconds / (float) ReverbResult::numTimePoints;
        text << exportNumber (seconds, 5) << "," << exportNumber (reverb.energyDb[k], 2) << "," << exportNumber (reverb.decayDb[k], 2) << "\n";
    }

    return text;
}

juce::String hammersteinCsvText (const HammersteinResult& hammerstein, int orderSetting)
{
    const auto measuredOrder = std::clamp (hammerstein.order, 0, HammersteinResult::maxOrder);
    // The inner max keeps the upper limit from falling below 2, which std::clamp requires. With a
    // measured order of 5, a setting of 9 gives 5; with a measured order of 0, a setting of 4
    // gives 2.
    const auto modelOrder = std::clamp (orderSetting, 2, std::max (2, measuredOrder));
    // Models are stored from order 1 at index 0, hence the minus one here and for the harmonics
    // and branches below.
    const auto& kernels = hammerstein.kernelDb[modelOrder - 1];
    const auto& kernelsValid = hammerstein.kernelValid[modelOrder - 1];

    juce::String text;
    text.preallocateBytes ((size_t) 240 * 8 * (size_t) (measuredOrder + modelOrder + 1) + 256);

    text << "# Vesperine Hammerstein model of order " << modelOrder << ", sweep at "
         << exportNumber (hammerstein.sweepLevelDbfs, 1) << " dBFS\n";

    text << "frequency_hz";

    // These two header loops must run over the same ranges, in the same order, as the cell loops
    // below, or the titles shift against their data. Harmonics start at 2 because their levels are
    // relative to the fundamental.
    for (int k = 2; k <= measuredOrder; ++k)
        text << ",H" << k << "_vs_fundamental_db";

    for (int k = 1; k <= modelOrder; ++k)
        text << ",g" << k << "_db";

    text << "\n";

    for (int i = 0; i < HammersteinResult::numPoints; ++i)
    {
        text << exportNumber (gridFrequencyHz (i), 2);

        for (int k = 2; k <= measuredOrder; ++k)
            text << "," << cell (hammerstein.curveValid[k - 1][i] != 0, hammerstein.curveDb[k - 1][i], 2);

        for (int k = 1; k <= modelOrder; ++k)
            text << "," << cell (kernelsValid[k - 1][i] != 0, kernels[k - 1][i], 2);

        text << "\n";
    }

    return text;
}

juce::String timingsCsvText (const PerformanceResult& performance)
{
    juce::String text ("block_size,median_ms,slowest_ms,share_of_block_percent\n");
    const auto count = std::clamp (performance.count, 0, PerformanceResult::maxSizes);

    for (int r = 0; r < count; ++r)
    {
        // The record holds a fraction: 0.125 is written as 12.500.
        const float percent = performance.shareOfBlock[r] * 100.0f;
        text << performance.blockSize[r] << "," << exportNumber (performance.medianMs[r], 5) << ","
             << exportNumber (performance.slowestMs[r], 5) << "," << exportNumber (percent, 3) << "\n";
    }

    return text;
}

bool viewCsvHasResult (MeasurementView view, const BenchResults& results) noexcept
{
    if (view == MeasurementView::reverb)
        return results.reverb.valid != 0;

    if (view == MeasurementView::hammerstein)
        return results.hammerstein.valid != 0;

    return results.performance.valid != 0 && results.performance.count > 0;
}

// Must map views to results just as viewCsvHasResult does, or a check on one result would let
// another be exported.
juce::String viewCsvText (MeasurementView view, const BenchResults& results, int hammersteinOrderSetting)
{
    if (view == MeasurementView::reverb)
        return impulseResponseCsvText (results.reverb);

    if (view == MeasurementView::hammerstein)
        return hammersteinCsvText (results.hammerstein, hammersteinOrderSetting);

    return timingsCsvText (results.performance);
}

} // namespace vesperine
