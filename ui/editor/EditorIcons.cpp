/*
 * Builds the outlines of four editor buttons as juce::Path objects. Each function keeps no state
 * and returns a new path, so a caller may transform its copy freely. The window and the turning
 * arrow are drawn with path calls, the speech bubble comes from path data alone, and the gear
 * combines both.
 */
#include "ui/editor/EditorIcons.h"

#include "ui/controls/Icons.h"

namespace vesperine::editorIcons
{

// The icons drawn here start from iconPath's frame points, so that their
// bounds are the whole 24 by 24 box like every other icon's.
juce::Path windowIcon()
{
    auto p = iconPath ({});
    p.addRoundedRectangle (2.0f, 4.0f, 20.0f, 16.0f, 2.0f);
    // The line at y = 8 closes off the title bar, and the two uprights at x = 6 and x = 10 divide
    // it.
    p.startNewSubPath (2.0f, 8.0f);
    p.lineTo (22.0f, 8.0f);
    p.startNewSubPath (6.0f, 4.0f);
    p.lineTo (6.0f, 8.0f);
    p.startNewSubPath (10.0f, 4.0f);
    p.lineTo (10.0f, 8.0f);
    return p;
}

juce::Path gearIcon()
{
    auto p = iconPath ({ "M12.22 2h-.44a2 2 0 0 0-2 2v.18a2 2 0 0 1-1 1.73l-.43.25a2 2 0 0 1-2 0l-.15-.08a2 2 0 0 0-2.73.73"
                         "l-.22.38a2 2 0 0 0 .73 2.73l.15.1a2 2 0 0 1 1 1.72v.51a2 2 0 0 1-1 1.74l-.15.09a2 2 0 0 0-.73 "
                         "2.73l.22.38a2 2 0 0 0 2.73.73l.15-.08a2 2 0 0 1 2 0l.43.25a2 2 0 0 1 1 1.73V20a2 2 0 0 0 2 2h.44"
                         "a2 2 0 0 0 2-2v-.18a2 2 0 0 1 1-1.73l.43-.25a2 2 0 0 1 2 0l.15.08a2 2 0 0 0 2.73-.73l.22-.39a2 2 "
                         "0 0 0-.73-2.73l-.15-.08a2 2 0 0 1-1-1.74v-.5a2 2 0 0 1 1-1.74l.15-.09a2 2 0 0 0 .73-2.73l-.22-.38"
                         "a2 2 0 0 0-2.73-.73l-.15.08a2 2 0 0 1-2 0l-.43-.25a2 2 0 0 1-1-1.73V4a2 2 0 0 0-2-2z" });
    // The hub has radius 3 around the centre (12, 12) and is a subpath of its own.
    p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
    return p;
}

juce::Path speechBubbleIcon()
{
    // The tail is the diagonal from (7, 17) down to (3, 21); the left side then rises straight
    // from its tip.
    return iconPath ({ "M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" });
}

juce::Path turningArrowIcon()
{
    auto p = iconPath ({});
    // JUCE measures arc angles clockwise from twelve o'clock, so this runs 315 degrees from the
    // upper left round to nine o'clock. It starts at 12 - 9 * sin 45° = 5.64 on both axes, which
    // is where the arrowhead's first line joins it.
    p.addCentredArc (12.0f, 12.0f, 9.0f, 9.0f, 0.0f, juce::degreesToRadians (-45.0f), juce::degreesToRadians (270.0f),
                     true);
    p.startNewSubPath (5.64f, 5.64f);
    p.lineTo (3.0f, 8.0f);
    p.startNewSubPath (3.0f, 3.0f);
    p.lineTo (3.0f, 8.0f);
    p.lineTo (8.0f, 8.0f);
    return p;
}

} // namespace vesperine::editorIcons
