#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace vesperine
{

/** What a point of the standalone window is to the window: the kinds of a
    native title bar's hit test, with their native numbering.
*/
enum class WindowControlKind : int
{
    client = 0,
    caption = 1,
    minimise = 2,
    maximise = 3,
    close = 4,
    sizeTop = 5,
    sizeTopLeft = 9,
    sizeTopRight = 10
};

/** Everything the title-bar hit test looks at, in window coordinates. */
struct TitleBarState
{
    bool hasContent = true;
    int width = 0;
    bool resizable = true;
    bool fullScreen = false;
    /** Minimise, maximise and close; an empty rectangle is a hidden button. */
    std::array<juce::Rectangle<int>, 3> buttons;
    bool splashShowing = false;
    /** The editor's bare-header test; empty while there is no editor. */
    std::function<bool (juce::Point<int>)> isCaptionAt;
};

namespace titlebar
{
constexpr int buttonWidth = 45;
constexpr int buttonHeight = 51;
constexpr int sizingEdge = 4;
/** The header band in which the editor's caption test is asked. */
constexpr int captionDepth = 52;
} // namespace titlebar

/** The window's own hit test, answered in this order: no content, client;
    the top sizing edge (corners within 4 px of a side) while resizable and
    not full screen; a visible window button (left and top edges inside,
    right and bottom outside); caption everywhere while the splash shows;
    the editor's caption test within the top 52 px; otherwise client.
*/
WindowControlKind findWindowControl (const TitleBarState& state, juce::Point<float> point);

/** The minimise, maximise and close buttons of a window of the given size:
    45 px each from the right edge, as tall as min(height, 51). A window
    narrower than 135 px squeezes the left-most (minimise) first.
*/
std::array<juce::Rectangle<int>, 3> windowButtonBounds (int width, int height);

} // namespace vesperine
