#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesperine
{

/** The largest size a hosted plug-in's editor is given: the box around every
    display the desktop has, or 3840 by 2160 when it knows of none.

    A plug-in's word on its editor's size (VST2 and VST3 alike: the size it
    reports when the editor opens, the sizes it asks for later, and any size
    its window takes on its own) goes through boundedEditorSize before a
    component takes it. A side of 32767, or of 65535 from a rectangle that
    spans the whole 16-bit range, is no window anyone can see, and the
    framework's renderer would clear an image of that size (gigabytes) at the
    first paint. [message thread]
*/
juce::Rectangle<int> largestEditorArea();

/** The size held to `minimum` .. largestEditorArea(). [message thread] */
juce::Rectangle<int> boundedEditorSize (int width, int height, juce::Rectangle<int> minimum);

} // namespace vesperine
