#pragma once

#include "ui/views/ViewState.h"

#include <array>

namespace vesperine
{

//==============================================================================
/**
    What the editor's tooltip reads besides the view state: the mode flags that
    the view state does not carry, the layout's rectangles and the verdict.

    The view state gives the bench mode (onBench), the input-only mode
    (soloWithoutPlugin), the open view and the dynamics view's form, the probe
    sine flag of the displayed snapshot and the rectangles the views recorded
    at their last paint.
*/
struct TooltipInputs
{
    explicit TooltipInputs (const ViewState& viewState) noexcept : view (viewState) {}

    const ViewState& view;

    /** This instance is not the "A - Pre (tap)" instance: it shows measurements. */
    bool notRoleA = true;

    /** The measurement card, and the three live cards beside it (empty on the bench). */
    juce::Rectangle<int> mainCard;
    std::array<juce::Rectangle<int>, 3> liveCards;

    /** The status line, shown under the title "Verdict". */
    juce::String status;
};

/** The editor's own tooltip at the pointer (editor coordinates): a help text
    for the area under it, the verdict, the "Mostly added" help, a bench view's
    hover read-out, or an empty text for no tooltip. Child controls answer for
    themselves; this covers what the editor paints. Message thread.
*/
juce::String editorTooltip (const TooltipInputs& inputs, juce::Point<int> pointer);

/** A bench view's help (title, line feed, body); the dynamics view's text
    follows its form (ramp or attack and release). Views not listed get the
    frequency response's help.
*/
juce::String benchViewHelp (MeasurementView view, bool rampShown);

} // namespace vesperine
