#pragma once

#include "ui/views/ViewState.h"

namespace vesperine
{

//==============================================================================
/**
    Zooming and panning the measurement plots with the mouse: the wheel zooms
    the shared frequency axis about the pointer, shift and the wheel step the
    main plot's dB span, a drag pans the frequency range (and, over the main
    plot, moves its dB offset in quarter-span steps), a double-click resets
    both.

    The zoom itself lives in the view state (fLow, fHigh, dbSpan, dbOffset),
    which the views draw with; they also leave there the plot rectangles these
    gestures hit-test and the automatic span they chose. This object keeps
    only the drag under way. The main plot is the response plot, the first
    rectangle that plotAreaAt() tests.

    The frequency range stays within 20 Hz to 20 kHz and its ratio between
    1.42 and 1000. Each gesture returns whether the editor should repaint.
    Message thread.
*/
class PlotNavigation final
{
public:
    //==============================================================================
    /** The narrowest and widest ranges, as natural logarithms of their ratios,
        and the ends of the axis.
    */
    static constexpr double minLnRatio = 0.35065687161316933; ///< ln 1.42
    static constexpr double maxLnRatio = 6.907755278982137;   ///< ln 1000
    static constexpr double lowestHz = 20.0, highestHz = 20000.0;

    //==============================================================================
    /** A press at position: starts a drag when it lands in a plot, remembering
        the range and the offset there. levelGestures is false where the dB
        gestures do not apply (the bench's phase view).
    */
    void press (const ViewState& state, juce::Point<float> position, bool levelGestures);

    /** The pointer moved with the button down: pans the range so that the
        curves follow the pointer and, when the drag began in the main plot,
        moves the dB offset. Returns false when no drag is under way.
    */
    bool drag (ViewState& state, juce::Point<float> position) const;

    /** The button went up: the drag ends. */
    void release() noexcept { dragging = false; }

    /** A double-click: over a plot, back to 20 Hz to 20 kHz and the automatic
        dB scale. Returns false elsewhere.
    */
    static bool reset (ViewState& state, juce::Point<float> position);

    /** A wheel step over a plot (deltaY above 0 is up): with shift over the
        main plot the next dB span of 3, 6, 12, 24 and 48 (up narrower), else a
        zoom of the frequency axis about the pointer (up in by 0.8, down out by
        1.25). Returns false when nothing changed.
    */
    static bool wheel (ViewState& state, juce::Point<float> position, float deltaY, bool shift, bool levelGestures);

    bool isDragging() const noexcept { return dragging; }

private:
    bool dragging = false;
    juce::Point<float> dragStart;
    juce::Rectangle<float> dragPlot;
    double dragStartLow = lowestHz, dragStartHigh = highestHz;
    float dragStartOffset = 0.0f;
    bool dragMovesLevel = false;
};

} // namespace vesperine
