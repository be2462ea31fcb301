/*
 * Picks rounded axis steps and does the hover and curve drawing that several views share, each
 * call working from its arguments alone.
 */
#include "BenchViewKit.h"

#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

double niceStep (double base) noexcept
{
    const auto p = std::pow (10.0, std::floor (std::log10 (base)));

    // A base of 0.3 gives p = 0.1 and passes 0.1, 0.2 and 0.25 before returning 0.5; a base of 7
    // passes 5 and falls through to 10.
    for (auto factor : { 1.0, 2.0, 2.5, 5.0 })
        if (factor * p >= base * (1.0 - 1.0e-9)) // a base that is itself a step keeps it
            return factor * p;

    return 10.0 * p;
}

bool hoverPointer (const ViewState& state, juce::Point<float>& pointer) noexcept
{
    // The pointer is written even when the result is false, so callers must test the result first.
    pointer = state.pointer;
    return state.pointerOverEditor;
}

void strokeCurve (ViewCanvas& canvas, const juce::Path& path, juce::Colour colour, float thickness)
{
    canvas.setColour (colour);
    if (path.isEmpty())
        return;

    canvas.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
}

void drawHoverLine (ViewCanvas& canvas, float x, float top, float bottom)
{
    canvas.setColour (palette::textMuted.withAlpha ((juce::uint8) 0x59));
    canvas.fillRect ({ std::round (x), top, 1.0f, juce::jmax (0.0f, bottom - top) });
}

} // namespace vesperine
