// Renders bench views 0 to 3 from fixture records into PNG files under the
// build tree's screenshots folder, at twice the size, for a person to look at.

#include "MeasuredFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Draws the card in a 900 × 520 area at scale 2 and hands the image over under fileName. The state
// is passed by mutable reference, and callers go on using it after the shot.
void shoot (ViewState& state, const char* fileName)
{
    const auto rendered = renderCard (state, { 12, 12, 900, 520 }, 2.0f);
    expectScreenshot (rendered.image, fileName);
}

/** The pointer over the plot at a frequency, a third of the way down. */
void pointAt (ViewState& state, double frequency, juce::Rectangle<float> plot)
{
    // Inverts the plot's logarithmic axis, which runs from 20 Hz over a ratio of 1000 to 20 kHz.
    // For 2 kHz, ln (100) / ln (1000) = 2/3, so the pointer lands two thirds across the plot.
    state.pointerOverEditor = true;
    state.pointer = { plot.getX() + (float) (std::log (frequency / 20.0) / std::log (1000.0)) * plot.getWidth(),
                      plot.getY() + plot.getHeight() / 3.0f };
}
} // namespace

TEST (Screenshots, ResponseViews)
{
    {
        auto record = measuredRecord();
        fillFlat (record->snapshot);
        auto state = benchState (MeasurementView::response, *record);
        state->status = "The plugin passes the signal unchanged.";
        shoot (*state, "views-response-flat.png");
    }

    // States keep the addresses of these curves, so they are declared outside the blocks to
    // outlive them. "Before" runs from about 4.5 dB in the bass through 2.5 dB at 200 Hz down to
    // 0.5 dB in the treble.
    const auto curveA = storedShelf ("Before", palette::green, 4.0f, 0.5f);
    const auto curveB = storedShelf ("Preset 2", palette::violet, -3.0f, -0.8f);
    auto record = measuredRecord();
    fillFromFit (record->snapshot, gentleEqFit());
    fillDistortionSweep (record->distortionSweep, 43);

    {
        auto state = benchState (MeasurementView::response, *record);
        // The record's curve was generated from this same fit, so the two should lie within the
        // 0.15 dB ripple of each other.
        state->eqFit = gentleEqFit();
        state->showEqFit = true;
        state->storedCurves = { &curveA, &curveB };
        state->status = "Like a +3.2 dB low shelf at 120 Hz and a -2.0 dB bell at 2.5 kHz.";
        shoot (*state, "views-response-gentle-eq.png");

        // This render is not saved. It lays out the plot area that pointAt reads on the next line.
        renderCard (*state);
        pointAt (*state, 250.0, state->responsePlotArea);
        shoot (*state, "views-response-gentle-eq-readout.png");
    }
    {
        auto state = benchState (MeasurementView::phase, *record);
        state->storedCurves = { &curveA };
        shoot (*state, "views-phase-gentle-eq.png");
    }
    {
        auto added = measuredRecord();
        fillFlat (added->snapshot, -0.5f);
        // Must follow fillFlat, which marks every point valid and would undo the invalid range.
        // Both ends are included, so 31 points are affected.
        markMostlyAdded (added->snapshot, 185, 215);
        auto state = benchState (MeasurementView::response, *added);
        state->status = "Above 3 kHz the output is mostly new.";
        renderCard (*state);
        pointAt (*state, 4000.0, state->spectrumPlotArea);
        shoot (*state, "views-response-mostly-added.png");
    }
    {
        auto state = makeViewState();
        state->status = "Waiting for instance A on this link.";
        shoot (*state, "views-response-live-placeholder.png");
    }
}

TEST (Screenshots, HarmonicsView)
{
    {
        auto record = freshRecord();
        auto state = benchState (MeasurementView::harmonics, *record, false);
        state->status = "Measuring the plugin" + palette::ellipsis;
        shoot (*state, "views-harmonics-fresh.png");
    }
    {
        auto record = freshRecord();
        // The fixture writes values for all 43 frequencies; done = 19 is what marks the sweep as
        // unfinished. The last measured one is 25 · 640^(18/42), about 399 Hz.
        fillDistortionSweep (record->distortionSweep, 19);
        record->measured = 1;
        fillTone (record->snapshot, 1000.0f, false);
        // Copies the tone's output into the spectrum, so it has to come after fillTone and before
        // benchState takes the record.
        std::copy (std::begin (record->snapshot.outputDb), std::end (record->snapshot.outputDb),
                   std::begin (record->snapshot.spectrumDb));
        auto state = benchState (MeasurementView::harmonics, *record, true);
        state->status = "Sweeping the distortion.";
        shoot (*state, "views-harmonics-sweeping.png");

        renderCard (*state);
        pointAt (*state, 2000.0, state->spectrumPlotArea);
        shoot (*state, "views-harmonics-readout.png");
    }
}

TEST (Screenshots, SettingSweepView)
{
    {
        auto record = measuredRecord();
        auto state = benchState (MeasurementView::settingSweep, *record);
        shoot (*state, "views-setting-sweep-none.png");
    }
    {
        auto record = measuredRecord();
        // Nine steps from −6 to +6 dB are 1.5 dB apart, so the five finished ones end at 0 dB,
        // halfway through the range.
        fillSettingSweep (record->settingSweep, 9, 5);
        auto state = benchState (MeasurementView::settingSweep, *record);
        shoot (*state, "views-setting-sweep-partial.png");
    }
    {
        auto record = measuredRecord();
        fillSettingSweep (record->settingSweep, 17, 17, "Gain");
        auto state = benchState (MeasurementView::settingSweep, *record);
        shoot (*state, "views-setting-sweep-complete.png");
    }
}
