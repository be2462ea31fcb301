// Prints the time of one paint of the measurement card (900 x 520 px, into an
// image) in its live transfer-function form and in the harmonics view with a
// full fine spectrum of 8193 bins: the card repaints after every 33 ms tick.

#include "BestTime.h"
#include "ui/views/MeasurementCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
using vesperine::benchmark::bestMilliseconds;

double paintMilliseconds (vesperine::ViewState& state)
{
    juce::Image image (juce::Image::ARGB, 924, 544, true);
    return bestMilliseconds (50, [&] {
        juce::Graphics g (image);
        vesperine::ViewCanvas canvas (g, state.fonts);
        vesperine::paintMeasurementCard (canvas, state, { 12, 12, 900, 520 });
    });
}
} // namespace

int main()
{
    using namespace vesperine;
    const juce::ScopedJuceInitialiser_GUI juce;

    ViewState state;
    state.hasData = true;
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        state.snapshot.outputDb[i] = -30.0f - 0.1f * (float) i + 4.0f * std::sin ((float) i * 0.3f);
        state.snapshot.residualDb[i] = state.snapshot.outputDb[i] - 40.0f;
    }
    std::printf ("transfer function form: %.3f ms a paint\n", paintMilliseconds (state));

    auto record = std::make_unique<BenchResults>();
    record->measured = 1;
    record->fineSpectrum.binCount = FineSpectrum::maxBins;
    record->fineSpectrum.binWidthHz = 48000.0f / 16384.0f;
    for (int i = 0; i < FineSpectrum::maxBins; ++i)
        record->fineSpectrum.powerDb[i] = -140.0f + 10.0f * std::sin ((float) i * 0.01f);
    takeBenchResults (state, *record);
    state.onBench = true;
    state.view = MeasurementView::harmonics;
    std::printf ("harmonics view, 8193 bins: %.3f ms a paint\n", paintMilliseconds (state));
    return 0;
}
