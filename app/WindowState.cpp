/*
 * Converts the window's saved place to and from text, refusing text without a usable rectangle.
 */
#include "app/WindowState.h"

namespace vesperine
{

std::optional<WindowState> parseWindowState (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, false);
    tokens.removeEmptyStrings();

    WindowState state;
    // Empty text is harmless here: an index past the end of a StringArray gives an empty string,
    // and the count check then refuses it.
    state.fullScreen = tokens[0].startsWithIgnoreCase ("fs");
    const auto first = state.fullScreen ? 1 : 0;

    if (tokens.size() < first + 4)
        return std::nullopt;

    // Text that is not a number reads as 0, so a bad width or height fails the size check.
    state.bounds = { tokens[first].getIntValue(), tokens[first + 1].getIntValue(), tokens[first + 2].getIntValue(),
                     tokens[first + 3].getIntValue() };

    if (state.bounds.getWidth() <= 0 || state.bounds.getHeight() <= 0)
        return std::nullopt;

    return state;
}

juce::String formatWindowState (const WindowState& state)
{
    return (state.fullScreen ? "fs " : "") + state.bounds.toString();
}

} // namespace vesperine
