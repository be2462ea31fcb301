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

/** The same cross without the frame points, so that it fills the square it is
    fitted into: the mark of a file that failed to scan.
*/
juce::Path unframedCrossIcon();

/** A warning triangle with an exclamation mark, with the frame points: the
    look's own sign on warning alerts.
*/
juce::Path warningIcon();

/** A circle with an "i", with the frame points: the sign on information alerts. */
juce::Path infoIcon();

/** A circle with a question mark, with the frame points: the sign on question
    alerts.
*/
juce::Path questionIcon();

/** Two chevrons, up above down, with the frame points: a picker's drop-down mark. */
juce::Path chevronsIcon();

/** A magnifier, for a search field. No frame points: its bounds are its drawn
    extent, 3 to 21 both ways.
*/
juce::Path magnifierIcon();

/** The Return key's arrow. No frame points: its bounds are its drawn extent,
    x 4 to 20 and y 4 to 20.
*/
juce::Path returnIcon();

/** A circle with a bar across, with the frame points: a chain subtracted from
    the input.
*/
juce::Path subtractIcon();

/** The power sign, with the frame points: a plug-in switched on or bypassed. */
juce::Path powerIcon();

/** A window with its title bar, with the frame points: a plug-in's own window. */
juce::Path windowIcon();

/** A plus, with the frame points: something added. */
juce::Path plusIcon();

/** A pencil, with the frame points: a name to edit. */
juce::Path pencilIcon();

/** A gear, with the frame points: the settings. */
juce::Path gearIcon();

/** A speech bubble, with the frame points: feedback. */
juce::Path speechBubbleIcon();

/** A turning arrow, with the frame points: measure again. */
juce::Path turningArrowIcon();

/** A tick, with the frame points: done. */
juce::Path tickIcon();

/** Two arrows turning round, with the frame points: updates. */
juce::Path updatesIcon();

/** A shield with a tick, with the frame points: privacy. */
juce::Path privacyIcon();

/** A table of three rows and columns. No frame points: its bounds are its drawn
    extent, 3 to 21 both ways (its menu drawable adds them).
*/
juce::Path tableIcon();

/** A pair of curly braces. No frame points: its bounds are its drawn extent,
    x 3 to 21 and y 3 to 21 (its menu drawable adds them).
*/
juce::Path bracesIcon();

/** A filled dot of 12 units in the middle of the box, with the frame points:
    a colour swatch.
*/
juce::Path dotIcon();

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

/** The cross as a menu item's drawable (makeIconDrawable), for Delete and Remove. */
std::unique_ptr<juce::Drawable> makeCrossIcon();

/** A menu item's colour swatch: the dot filled with colour, not stroked. */
std::unique_ptr<juce::Drawable> makeSwatch (juce::Colour colour);

/** Appends one item to a command menu: its id, text, icon (may be empty) and a
    hint shown at the row's right end (may be empty; "✓" draws a tick). The item
    is never ticked, carries no action and is chosen by its id alone.
*/
void addMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text,
                  std::unique_ptr<juce::Drawable> icon, const juce::String& hint, bool enabled);

} // namespace vesperine
