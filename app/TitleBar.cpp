/*
 * Decides what a point of the window stands for, and lays out the three window buttons. The hit
 * test is a chain in which the first match wins, so the order of its checks is part of its result.
 * Neither function keeps state; both index buttons as minimise, maximise, close.
 */
#include "app/TitleBar.h"

namespace vesperine
{

WindowControlKind findWindowControl (const TitleBarState& state, juce::Point<float> point)
{
    if (! state.hasContent)
        return WindowControlKind::client;

    // Comes before the buttons, so the top 4 px of a button resize the window while it can be
    // resized.
    if (point.y < (float) titlebar::sizingEdge && state.resizable && ! state.fullScreen)
    {
        if (point.x < (float) titlebar::sizingEdge)
            return WindowControlKind::sizeTopLeft;

        if (point.x >= (float) (state.width - titlebar::sizingEdge))
            return WindowControlKind::sizeTopRight;

        return WindowControlKind::sizeTop;
    }

    constexpr WindowControlKind buttonKinds[] { WindowControlKind::minimise, WindowControlKind::maximise,
                                                WindowControlKind::close };

    for (size_t i = 0; i < state.buttons.size(); ++i)
        if (! state.buttons[i].isEmpty() && state.buttons[i].toFloat().contains (point))
            return buttonKinds[i];

    // During start-up the whole window drags.
    if (state.splashShowing)
        return WindowControlKind::caption;

    // Depth is tested before rounding: y = 51.6 passes and is asked about as 52.
    if (state.isCaptionAt != nullptr && point.y < (float) titlebar::captionDepth
        && state.isCaptionAt (point.roundToInt()))
        return WindowControlKind::caption;

    return WindowControlKind::client;
}

std::array<juce::Rectangle<int>, 3> windowButtonBounds (int width, int height)
{
    std::array<juce::Rectangle<int>, 3> bounds;
    const auto buttonHeight = juce::jmin (height, titlebar::buttonHeight);
    auto right = width;

    // Close first, so that a narrow window squeezes minimise, then maximise.
    for (int i = 2; i >= 0; --i)
    {
        // Width 100 gives close 55 to 100, maximise 10 to 55 and minimise 0 to 10; at 90 minimise
        // is empty, which the hit test skips.
        const auto left = juce::jmax (0, right - titlebar::buttonWidth);
        bounds[(size_t) i] = { left, 0, right - left, buttonHeight };
        right = left;
    }

    return bounds;
}

} // namespace vesperine
