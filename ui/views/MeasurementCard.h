#pragma once

#include "PlotKit.h"
#include "ViewState.h"

namespace vesperine
{

//==============================================================================
/**
    What one paint of the measurement card hands to the view painters: the
    canvas, the view state, the content area, and the per-paint frequency
    mapping with the plot-frame function that applies it (and shows the zoom
    note on the first zoomed plot only).
*/
struct CardPaint
{
    CardPaint (ViewCanvas& canvasToUse, ViewState& stateToUse, juce::Rectangle<float> contentArea);

    ViewCanvas& canvas;
    ViewState& state;
    const BenchResults& results;
    const AnalysisSnapshot& snapshot;
    juce::Rectangle<float> content;
    FrequencyMapping mapping;
    bool zoomNoteShown = false;

    /** What the response and spectrum plots leave for the hover read-out:
        their value mappings, the response curve's normalisation offset and
        whether the EQ fit was drawn.
    */
    LevelMapping responseY;
    float responseOffset = 0.0f;
    bool eqFitDrawn = false;
    SpectrumMapping spectrumY;

    /** Solo without a plug-in, or the snapshot's test sine: one spectrum plot alone. */
    bool spectrumMode() const noexcept;

    /** The bench shows the given view. */
    bool benchView (MeasurementView v) const noexcept { return state.onBench && state.view == v; }

    float xOfFrequency (double frequency) const noexcept { return mapping.xOf (frequency); }

    /** drawFrequencyPlotFrame with this paint's mapping, zoom and zoom-note flag. */
    juce::Rectangle<float> plotFrame (juce::Rectangle<float> outer, const juce::String& caption, bool frequencyGrid);

    /** The axis font, 10 / 400. */
    juce::Font axisFont() const;
};

//==============================================================================
/** Draws the measurement card into the card rectangle (editor coordinates):
    the frame with its title and subtitle, the view tabs' frame on the bench,
    and the current view; records the plot areas into state first cleared.
*/
void paintMeasurementCard (ViewCanvas& canvas, ViewState& state, juce::Rectangle<int> card);

/** The card frame with its title row; returns the content area. titleReserve
    keeps room after the title for controls in the title row.
*/
juce::Rectangle<float> drawCard (ViewCanvas& canvas, juce::Rectangle<int> bounds, const juce::String& title,
                                 const juce::String& subtitle, int topInset = 0, int titleReserve = 0);

/** The card's title for the current mode and view. */
juce::String cardTitle (const ViewState& state);

/** The card's subtitle for a card of the given width. */
juce::String cardSubtitle (const ViewState& state, float cardWidth);

/** On the bench the title row lies this far below the card's top, under the view tabs. */
constexpr int benchTitleInset = 46;

/** Whether the subtitle is the status line (the summary, or the problem that
    stands in for it), cut to the card's width; otherwise it is the view's own
    line, or none.
*/
bool subtitleShowsStatus (const ViewState& state);

/** The card's title row, where the title and the subtitle stand (editor coordinates). */
juce::Rectangle<int> cardTitleRow (juce::Rectangle<int> card, bool onBench);

/** A bench view's own summary line (views 4 in "Ramp", 6, 7, 8, 9); empty
    when its result is missing or the view has none.
*/
juce::String viewSummary (const ViewState& state);

/** The status text shortened to whole sentences that fit availableWidth in
    the font, " …" marking what was left out; a first sentence too wide on its
    own is kept whole for the drawn text's ellipsis to cut.
*/
juce::String fitStatusLine (const juce::String& status, float availableWidth, const juce::Font& font);

/** The upper and lower plot rows of the shared plot branch, above the 14 px
    row of frequency labels: one plot alone (the upper row empty), halves, or
    42/58 with an 8 px gap.
*/
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> splitPlotRows (juce::Rectangle<float> content,
                                                                         bool singlePlot, bool halves);

/** The first recorded plot area that holds the point (response, spectrum,
    distortion sweep, setting sweep), or an empty rectangle.
*/
juce::Rectangle<float> plotAreaAt (const ViewState& state, juce::Point<float> point);

} // namespace vesperine
