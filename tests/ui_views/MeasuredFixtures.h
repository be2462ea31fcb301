#pragma once

// Records for the response, harmonics and setting sweep views: curves that
// follow an EQ, stored curves, a mostly-added band, a distortion sweep and a
// setting sweep, each as far as the bench has got with it.

#include "ViewTestKit.h"

#include "engine/record/NumberText.h"
#include "ui/controls/Palette.h"

namespace vesperine::view_test
{

/** A bench state on the view, with the record taken through the views' copy function. */
inline std::unique_ptr<ViewState> benchState (MeasurementView view, const BenchResults& record, bool hasData = true)
{
    auto state = makeViewState();
    state->onBench = true;
    state->view = view;
    state->hasData = hasData;
    takeBenchResults (*state, record);
    state->snapshot = state->results->snapshot;
    return state;
}

/** Every point valid at value (magnitude) and phase. */
inline void fillFlat (AnalysisSnapshot& s, float value = 0.0f, float phase = 0.0f)
{
    fillMusic (s);
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s.magnitudeDb[i] = value;
        s.phaseDeg[i] = phase;
        s.pointValid[i] = 1;
    }
}

/** A gentle EQ: a low shelf of +3.2 dB at 120 Hz, a bell of −2 dB at 2.5 kHz and
    a high-pass at 30 Hz.
*/
inline EqFit gentleEqFit()
{
    EqFit fit;
    fit.valid = true;
    fit.bands = { { EqBand::highPass, 30.0f, 0.0f, 0.7f },
                  { EqBand::lowShelf, 120.0f, 3.2f, 0.7f },
                  { EqBand::bell, 2500.0f, -2.0f, 1.2f } };
    return fit;
}

/** The measured curve of an EQ: the fit's response with a little ripple, and a
    phase that turns with it.
*/
inline void fillFromFit (AnalysisSnapshot& s, const EqFit& fit)
{
    fillMusic (s);
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        const auto f = curveFrequency (i);
        s.magnitudeDb[i] = eqResponseAt (fit, f) + 0.15f * (float) std::sin (i * 0.7);
        s.phaseDeg[i] = (float) (55.0 * std::exp (-std::log (f / 30.0) * 1.2) - 12.0 * std::sin (std::log (f / 2500.0)));
        s.pointValid[i] = 1;
    }
}

/** A stored curve: the shape of a shelf of gainDb at 200 Hz plus level. */
inline StoredCurve storedShelf (const juce::String& name, juce::Colour colour, float gainDb, float level)
{
    StoredCurve curve;
    curve.name = name;
    curve.colour = colour;
    for (int i = 0; i < StoredCurve::numPoints; ++i)
    {
        const auto t = 1.0 / (1.0 + std::pow (curveFrequency (i) / 200.0, 2.0));
        curve.magnitudeDb[(size_t) i] = (float) (level + gainDb * t);
        curve.phaseDeg[(size_t) i] = (float) (20.0 * t);
        curve.pointValid[(size_t) i] = 1;
    }
    return curve;
}

/** Points first to last (inclusive) carry signal the plug-in mostly added. */
inline void markMostlyAdded (AnalysisSnapshot& s, int first, int last)
{
    for (int i = first; i <= last; ++i)
    {
        s.lowCoherence[i] = 1;
        s.pointValid[i] = 0;
    }
}

/** A distortion sweep planned at 43 frequencies from 25 Hz, measured up to done. */
inline void fillDistortionSweep (DistortionSweepResult& sweep, int done, int planned = 43)
{
    sweep.count = planned;
    sweep.done = done;
    sweep.levelDbfs = -12.0f;
    for (int k = 0; k < planned; ++k)
    {
        const auto f = 25.0 * std::pow (16000.0 / 25.0, k / (double) juce::jmax (1, planned - 1));
        const auto octave = std::log2 (f / 25.0);
        sweep.frequencyHz[k] = (float) f;
        sweep.thdDb[k] = (float) (-62.0 - 2.5 * octave + 3.0 * std::sin (k * 0.4));
        sweep.thdPlusNoiseDb[k] = sweep.thdDb[k] + 6.0f;
        sweep.aliasingDb[k] = (float) (f > 3000.0 ? -110.0 + 6.0 * std::log2 (f / 3000.0) : -150.0);
        sweep.gainDb[k] = (float) (-0.8 - 0.6 * std::exp (-octave));
    }
}

/** A setting sweep of steps steps over a shelf from −6 to +6 dB, measured up to done. */
inline void fillSettingSweep (SettingSweepResult& sweep, int steps, int done, const juce::String& name = "Low shelf")
{
    sweep.parameterIndex = 3;
    sweep.parameterName = name;
    sweep.stepCount = steps;
    sweep.stepsDone = done;
    for (int s = 0; s < steps; ++s)
    {
        const auto t = steps > 1 ? s / (float) (steps - 1) : 1.0f;
        const auto gain = -6.0f + 12.0f * t;
        sweep.valueTexts[s] = formatNumber (gain, 1, true) + " dB";
        sweep.valueNormalised[s] = t;
        sweep.levelChangeDb[s] = gain * 0.4f;
        sweep.thdDb[s] = -90.0f + 30.0f * t;
        for (int j = 0; j < SettingSweepResult::numPoints; ++j)
        {
            sweep.responseDb[s][j] = (float) (gain / (1.0 + std::pow (curveFrequency (j) / 250.0, 2.0)));
            sweep.pointValid[s][j] = 1;
        }
    }
}

} // namespace vesperine::view_test
