#pragma once

#include "ViewCanvas.h"
#include "ViewState.h"

namespace vesperine
{

/** Small pieces that the bench's fixed-axis views (Hammerstein, reverb,
    performance, waveshape) share: the nice axis step, the hover pointer and the
    way they stroke curves and mark the hovered spot.
    Message thread.
*/

/** The first of p, 2p, 2.5p and 5p (p the power of ten at or below base) that
    is at least base, else 10p. base must be positive.
*/
double niceStep (double base) noexcept;

/** The pointer the hover read-outs follow, when it is over the editor. */
bool hoverPointer (const ViewState& state, juce::Point<float>& pointer) noexcept;

/** Strokes a curve with curved joints and rounded ends; a path without a
    line draws nothing.
*/
void strokeCurve (ViewCanvas& canvas, const juce::Path& path, juce::Colour colour, float thickness);

/** The 1 px hover line at x (rounded to a whole pixel) from top to bottom. */
void drawHoverLine (ViewCanvas& canvas, float x, float top, float bottom);

} // namespace vesperine
