#pragma once

#include <juce_graphics/juce_graphics.h>

/** The icons of the editor's own buttons, on the 24-unit square of every icon
    (ui/controls/Icons.h holds those the panels share).
*/
namespace vesperine::editorIcons
{

/** The plug-in window button's: a window with its title bar. */
juce::Path windowIcon();

/** The settings button's gear. */
juce::Path gearIcon();

/** The feedback button's speech bubble. */
juce::Path speechBubbleIcon();

/** The re-measure button's turning arrow. */
juce::Path turningArrowIcon();

} // namespace vesperine::editorIcons
