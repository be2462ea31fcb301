#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vesperine
{

/** The standalone window's saved place, as kept under "windowState": "fs "
    when it was full screen, then the last windowed bounds as four integers
    (x, y, width, height) separated by single spaces.
*/
struct WindowState
{
    bool fullScreen = false;
    juce::Rectangle<int> bounds; ///< the last bounds outside full screen

    bool operator== (const WindowState&) const = default;
};

/** Reads the text: tokens split at white space, a first token starting with
    "fs" (any case) for full screen, then at least four integers (the first
    four used). Nothing for fewer than four, or a rectangle without positive
    width and height. Anything after the fourth number (such as the window
    frame the framework appends on Linux) is ignored.
*/
std::optional<WindowState> parseWindowState (const juce::String& text);

/** The text form: "fs " when full screen, then "x y width height". */
juce::String formatWindowState (const WindowState& state);

} // namespace vesperine
