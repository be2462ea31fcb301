#pragma once

#include "ViewState.h"
#include "ViewCanvas.h"

#include <atomic>

namespace vesperine
{

/** The live cards beside the measurement card, drawn in every mode that shows
    live analysis: the harmonics of a steady tone (or the even and odd content
    of music), the static and dynamic curves, and the level-history line of the
    loudness card. Each reads only the view state's snapshot and flags and is
    recomputed at every paint. Message thread.
*/

/** The "Harmonics" card in the card rectangle. */
void paintHarmonicsCard (ViewCanvas& canvas, const ViewState& state, juce::Rectangle<int> card);

/** The "Static curve" card (which 0) or the "Dynamic curve" card (which 1). */
void paintDynamicsCard (ViewCanvas& canvas, const ViewState& state, juce::Rectangle<int> card, int which);

/** The harmonics card's subtitle for the state. */
juce::String harmonicsCardSubtitle (const ViewState& state);

/** Entries a level history holds. */
constexpr int levelHistorySize = 120;

/** A line through a ring of levels (dB) over plot, the newest at the right
    edge, 0 dB at the top and −60 dB and below at the bottom; a value below
    −100 dB is a gap. count (0 to 120) and writeIndex (the next slot to write)
    are read once by the caller; each slot is read once, while the audio
    thread may be writing others.
*/
void drawLevelHistory (int count, int writeIndex, juce::Rectangle<float> plot, ViewCanvas& canvas,
                       const std::atomic<float>* ring, juce::Colour colour, float thickness);

} // namespace vesperine
