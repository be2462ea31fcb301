#pragma once

#include "ui/views/ViewState.h"

namespace vesperine
{

//==============================================================================
/**
    What a bench view measured under the pointer, for the editor's tooltip: the
    distortion sweep (view 2), the setting sweep (3), the sidechain key and the
    step response (4), the level map (5) and the Hammerstein hover zones (6).

    Reads the view state's open view, its record copy, its frequency zoom and
    the rectangles the views recorded at their last paint; the pointer is in
    editor coordinates. Returns an empty text where the view has nothing to
    say: views 0, 1, 7, 8 and 9, a pointer outside the view's plots, a result
    not measured yet, or a record whose counts break their capacities.

    Message thread, inside the tooltip call.
*/
juce::String hoverReadout (const ViewState& state, juce::Point<int> pointer);

/** A frequency as the read-outs label it: below 1 kHz in whole hertz (one
    decimal below 100 Hz when oneDecimalBelow100 is set), from 1 kHz in
    kilohertz with two decimals below 10 kHz and one above.
*/
juce::String hoverFrequencyLabel (double frequency, bool oneDecimalBelow100);

} // namespace vesperine
