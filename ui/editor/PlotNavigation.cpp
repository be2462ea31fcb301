#include "ui/editor/PlotNavigation.h"

#include "ui/views/MeasurementCard.h"

#include <cmath>

namespace vesperine
{

namespace
{
const double lnLowest = std::log (PlotNavigation::lowestHz);
const double lnHighest = std::log (PlotNavigation::highestHz);

/** The span the main plot shows now: the chosen one, or the automatic one. */
float shownSpan (const ViewState& state) noexcept
{
    return state.dbSpan > 0.0f ? state.dbSpan : state.autoDbSpan;
}

/** e^x, exact at the ends of the axis so that a range pushed against them
    reads 20 Hz or 20 kHz and not a hair inside.
*/
double hertz (double lnFrequency)
{
    if (lnFrequency == lnLowest)
        return PlotNavigation::lowestHz;
    if (lnFrequency == lnHighest)
        return PlotNavigation::highestHz;
    return std::exp (lnFrequency);
}
} // namespace

//==============================================================================
void PlotNavigation::press (const ViewState& state, juce::Point<float> position, bool levelGestures)
{
    *this = {};

    const auto plot = plotAreaAt (state, position);
    if (plot.isEmpty())
        return;

    dragging = true;
    dragStart = position;
    dragPlot = plot;
    dragStartLow = state.fLow;
    dragStartHigh = state.fHigh;
    dragStartOffset = state.dbOffset;
    dragMovesLevel = levelGestures && plot == state.responsePlotArea;
}

bool PlotNavigation::drag (ViewState& state, juce::Point<float> position) const
{
    if (! dragging)
        return false;

    // Moving right brings lower frequencies into view: the curves follow the pointer.
    const auto lnLow = std::log (dragStartLow), lnHigh = std::log (dragStartHigh);
    const auto shift = (lnHigh - lnLow) * -(double) (position.x - dragStart.x) / (double) dragPlot.getWidth();

    // Against an end of the axis the range stops there, its ratio kept.
    if (shift < lnLowest - lnLow)
    {
        state.fLow = lowestHz;
        state.fHigh = dragStartHigh * (lowestHz / dragStartLow);
    }
    else if (shift > lnHighest - lnHigh)
    {
        state.fLow = dragStartLow * (highestHz / dragStartHigh);
        state.fHigh = highestHz;
    }
    else
    {
        state.fLow = dragStartLow * std::exp (shift);
        state.fHigh = dragStartHigh * std::exp (shift);
    }

    if (dragMovesLevel)
    {
        // A whole plot height moves the offset by two spans, in quarter-span steps.
        const auto span = shownSpan (state);
        const auto step = span / 4.0f;
        const auto offset = (position.y - dragStart.y) / dragPlot.getHeight() * 2.0f * span + dragStartOffset;
        state.dbOffset = std::round (offset / step) * step;
    }

    return true;
}

bool PlotNavigation::reset (ViewState& state, juce::Point<float> position)
{
    if (plotAreaAt (state, position).isEmpty())
        return false;

    state.fLow = lowestHz;
    state.fHigh = highestHz;
    state.dbSpan = 0.0f;
    state.dbOffset = 0.0f;
    return true;
}

bool PlotNavigation::wheel (ViewState& state, juce::Point<float> position, float deltaY, bool shift,
                            bool levelGestures)
{
    const auto plot = plotAreaAt (state, position);
    if (plot.isEmpty() || deltaY == 0.0f)
        return false;

    if (shift && levelGestures && plot == state.responsePlotArea)
    {
        static constexpr float spans[] = { 3.0f, 6.0f, 12.0f, 24.0f, 48.0f };
        const auto s = shownSpan (state) - 0.01f;
        int below = 0;
        for (int i = 0; i < 4; ++i)
            below += spans[i] < s ? 1 : 0;

        state.dbSpan = spans[juce::jlimit (0, 4, deltaY > 0.0f ? below - 1 : below + 1)];
        return true;
    }

    // The frequency under the pointer stays put.
    const auto t = juce::jlimit (0.0, 1.0, (double) (position.x - plot.getX()) / (double) plot.getWidth());
    auto a = std::log (state.fLow), b = std::log (state.fHigh);
    const auto c = a + t * (b - a);
    const auto factor = deltaY > 0.0f ? 0.8 : 1.25;
    a = c + factor * (a - c);
    b = c + factor * (b - c);

    if (b - a < minLnRatio)
    {
        a = c - t * minLnRatio;
        b = a + minLnRatio;
    }

    if (b - a > maxLnRatio)
    {
        a = lnLowest;
        b = lnHighest;
    }

    // Past an end of the axis the range shifts back inside rather than shrink.
    if (a < lnLowest)
    {
        b += lnLowest - a;
        a = lnLowest;
    }
    if (b > lnHighest)
    {
        a -= b - lnHighest;
        b = lnHighest;
    }

    state.fLow = hertz (a);
    state.fHigh = hertz (b);
    return true;
}

} // namespace vesperine
