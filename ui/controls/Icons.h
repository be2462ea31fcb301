#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>

namespace vesperine
{

/** Line icons are drawn in a 24 x 24 unit box (origin top left, y down) and are
    stroked, not filled. Icons made by speakerIcon, iconPath and
    makeIconDrawable carry two empty sub-paths at (0, 0) and (24, 24), the frame
    points, so their bounds are exactly the box and any two of them scale by the
    same factor when fitted into a square.
*/

/** The plug outline (cable, two prongs, body). No frame points: its bounds are
    its drawn extent, x 6 to 18 and y 2 to 22.
*/
juce::Path plugIcon();

/** A loudspeaker with two sound waves, with the frame points. */
juce::Path speakerIcon();

/** A cross from (6, 6) to (18, 18), with the frame points: close and delete. */
juce::Path crossIcon();

/** A warning triangle with an exclamation mark, with the frame points: the
    look's own sign on warning alerts.
*/
juce::Path warningIcon();

/** One path from SVG path data texts, in order, each text's first move starting
    a new sub-path, with the frame points added (an empty list gives only them).

    @code
    auto gear = iconPath ({ "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z", "M19.4 15a1.65 ..." });
    @endcode
*/
juce::Path iconPath (std::initializer_list<const char*> svgPathData);

/** A drawable that strokes the icon (1.8 px, rounded, in palette::textSubtle,
    no fill), for the items of pop-up menus; the frame points are added first.
*/
std::unique_ptr<juce::Drawable> makeIconDrawable (juce::Path icon);

/** Appends one item to a command menu: its id, text, icon (may be empty) and a
    hint shown at the row's right end (may be empty; "✓" draws a tick). The item
    is never ticked, carries no action and is chosen by its id alone.
*/
void addMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text,
                  std::unique_ptr<juce::Drawable> icon, const juce::String& hint, bool enabled);

} // namespace vesperine
