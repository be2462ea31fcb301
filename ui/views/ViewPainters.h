#pragma once

#include "MeasurementCard.h"

namespace vesperine
{

/** The painters the measurement card calls for each view. Each draws into
    the CardPaint's canvas and records its own areas in the view state.
*/

//==============================================================================
// The spectrum plot, shared by the live forms and bench views 0 to 2.

/** How the spectrum plot draws its curve: caption, grid and data. */
struct SpectrumPlotStyle
{
    juce::String caption;
    float bottomDb = -120.0f;
    float step = 30.0f;
    const float* curve = nullptr; ///< 240 points; the empty curve when nothing may be shown
    bool binSpectrum = false;     ///< draw the record's fine spectrum instead of curve
    float strokeWidth = 1.2f;
};

/** The spectrum plot in outer; returns its inner rectangle. */
juce::Rectangle<float> paintSpectrumPlot (CardPaint& card, juce::Rectangle<float> outer);

//==============================================================================
// Response and phase (view 0, view 1, the live transfer function).

/** The response or phase plot in outer; returns its inner rectangle. */
juce::Rectangle<float> paintResponsePlot (CardPaint& card, juce::Rectangle<float> outer);

/** The hover read-out over the recorded response and spectrum plots. */
void paintHoverReadout (CardPaint& card);

/** The median of the valid values around 1 kHz (point 135), widening the
    window from 4 to 12 to 48 points until it holds three; 0 when none does.
*/
float levelNear1kHz (const float* values, const std::uint8_t* valid);

/** The half-range of a dB axis around 0 that shows values up to the largest
    magnitude m: 6 dB up to 5 dB, 12 dB up to 11 dB, else 24 dB.
*/
float symmetricHalfRange (float largestMagnitude) noexcept;

//==============================================================================
// Curve paths shared by the response, harmonics and setting sweep views.

/** A path through the valid points of a 240-point curve, starting a new
    sub-path after every gap so that no line bridges an invalid point.
*/
juce::Path validPointsPath (const FrequencyMapping& mapping, const float* values, const std::uint8_t* valid,
                            const ValueToY& yOf);

/** One open path through the first count points of a sweep (frequencies in
    Hz with their values); a point without a positive frequency is left out.
*/
juce::Path sweepPointsPath (const FrequencyMapping& mapping, const float* frequencies, const float* values,
                            int count, const ValueToY& yOf);

/** A filled circle of the diameter on every point of the path, in the canvas's colour. */
void drawDotsOnPath (ViewCanvas& canvas, const juce::Path& path, float diameter);

//==============================================================================
// Harmonics (view 2).

/** The distortion sweep in the upper plot; records its plot area. */
void paintDistortionSweepPlot (CardPaint& card, juce::Rectangle<float> outer);

/** The test sine's spectrum in the lower plot. */
SpectrumPlotStyle harmonicsSpectrumStyle (const CardPaint& card);

//==============================================================================
// The other bench views.

void paintSettingSweepView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower);
void paintDynamicsView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower, float labelRowTop);
void paintDynamicsRampView (CardPaint& card);
void paintLevelsView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower);
void paintHammersteinView (CardPaint& card);
void paintReverbView (CardPaint& card);
void paintPerformanceView (CardPaint& card);
void paintWaveshapeView (CardPaint& card);

} // namespace vesperine
