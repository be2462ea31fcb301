#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace vesperine::popupGeometry
{

/** Where the editor's pop-ups start below the header. */
constexpr int popupTop = 48;

//==============================================================================
constexpr int browserWidth = 680;

/** The greatest height the plug-in browser may take in an editor this high. */
constexpr int browserMaxHeight (int editorHeight) noexcept
{
    return editorHeight < 269 ? 200 : editorHeight - 68;
}

/** The browser's height: its list (at least as tall as the recent column,
    which counts two entries when it holds fewer than three) clamped to 160 and
    to what maxHeight leaves, plus 94 for its header and footer.
*/
constexpr int browserHeight (int recentEntries, int listHeight, int maxHeight) noexcept
{
    const int recent = recentEntries < 3 ? 2 : recentEntries;
    const int content = std::max (listHeight, 40 * recent + 38);
    const int limit = maxHeight < 255 ? 160 : maxHeight - 94;
    return (content < 160 ? 160 : std::min (content, limit)) + 94;
}

/** The top-left corner of a browser opened from a chain's "Add plugin" zone
    (anchor in editor coordinates): beside the zone, level with it but kept
    16 px above the editor's bottom, and never above the header line.
*/
inline juce::Point<int> browserPositionBeside (juce::Rectangle<int> anchor, int editorHeight, int height) noexcept
{
    int lowest = editorHeight - height - 16;

    if (lowest < 49)
        lowest = popupTop;

    const int y = anchor.getY() < 56 ? popupTop : std::min (anchor.getY() - 8, lowest);
    return { anchor.getRight() + 16, y };
}

//==============================================================================
/** The audio panel's bounds: its right edge on the "Audio" button's, its top
    at the header line.
*/
inline juce::Rectangle<int> audioPanelBounds (juce::Rectangle<int> audioButton, int panelWidth, int panelHeight) noexcept
{
    return { audioButton.getRight() - panelWidth, popupTop, panelWidth, panelHeight };
}

} // namespace vesperine::popupGeometry
