#include "ui/editor/EqFitSearch.h"

namespace vesperine
{

EqFit fitEqBands (const AnalysisSnapshot& shown, double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    auto fit = fitEq (shown.magnitudeDb, shown.pointValid, rate);

    // An unusable curve still answers at the rate it was asked for, so that
    // whoever draws the (empty) fit evaluates it where the curve lives.
    fit.sampleRate = rate;
    return fit;
}

} // namespace vesperine
