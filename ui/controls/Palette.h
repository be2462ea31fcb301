#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesperine
{

/** The one set of named colours every own window, control, view and panel
    draws with: a dark interface, one amber accent, five series colours for
    curves, three status colours with dark tints, and a set for tooltips.

    Every colour is opaque. Where a translucent variant is needed, replace the
    alpha byte at the point of use, e.g. palette::accent.withAlpha ((juce::uint8) 0x99).
    Two names may share a value (window and onAccent) and still serve different
    roles: name the one whose role you mean.

    The constants are initialised at start-up; do not read them from other
    static initialisers.
*/
namespace palette
{
//==============================================================================
// Surfaces
inline const juce::Colour window { 0xff0e1012 };       ///< window background; fill of inset controls
inline const juce::Colour plot { 0xff0f1216 };         ///< background of the measurement views' plots
inline const juce::Colour card { 0xff13161b };         ///< cards; an ordinary button at rest
inline const juce::Colour raised { 0xff1b1f26 };       ///< pop-up menus, dial body, chips, readout boxes
inline const juce::Colour hover { 0xff222730 };        ///< fill under the mouse; a selected segment
inline const juce::Colour pressed { 0xff2c323c };      ///< fill of a pressed button
inline const juce::Colour grid { 0xff1d2128 };         ///< hairlines: plot grids, card outlines
inline const juce::Colour outline { 0xff282d36 };      ///< control outlines
inline const juce::Colour outlineHover { 0xff363c47 }; ///< outline under the mouse; an unlit lamp

//==============================================================================
// Text
inline const juce::Colour text { 0xffe8eae6 };       ///< primary text
inline const juce::Colour textMuted { 0xffa1a7b3 };  ///< secondary text (button text at rest, values)
inline const juce::Colour textSubtle { 0xff848b98 }; ///< icons and arrows; tertiary text
inline const juce::Colour textDim { 0xff727987 };    ///< captions, labels, axis text
inline const juce::Colour textFaint { 0xff5d6370 };  ///< placeholders, menu headers and shortcuts
inline const juce::Colour textGhost { 0xff4a505b };  ///< disabled menu items; the faintest text
inline const juce::Colour textSoft { 0xffc9ced6 };   ///< soft bright text (icon-column menus, chips)

//==============================================================================
// Accent
inline const juce::Colour accentPale { 0xffffd08a };  ///< a choice differing from its default
inline const juce::Colour onAccent { 0xff0e1012 };    ///< text on accent fills
inline const juce::Colour accent { 0xffffb020 };      ///< the amber accent
inline const juce::Colour accentHover { 0xffffc04d }; ///< the accent under the mouse
inline const juce::Colour accentTint { 0xff2b2314 };  ///< dark amber tint behind toggled controls

//==============================================================================
// Series colours for curves
inline const juce::Colour green { 0xff6fbd5e };
inline const juce::Colour pink { 0xffef6f9c };
inline const juce::Colour violet { 0xffa395ff };
inline const juce::Colour yellow { 0xffe3b94a };
inline const juce::Colour blue { 0xff79b0f2 };

//==============================================================================
// Status
inline const juce::Colour good { 0xff6cc48a }; ///< success and "on"
inline const juce::Colour goodTint { 0xff12291f };
inline const juce::Colour warn { 0xffd9a95e };
inline const juce::Colour warnTint { 0xff2b2317 };
inline const juce::Colour bad { 0xffe2786c };
inline const juce::Colour badTint { 0xff2c1a18 };

//==============================================================================
// Tooltips and hover read-outs
inline const juce::Colour tipFill { 0xff262a33 };
inline const juce::Colour tipOutline { 0xff343a45 };
inline const juce::Colour tipText { 0xffeef0f4 };     ///< tooltip title
inline const juce::Colour tipTextSoft { 0xffc5cad3 }; ///< tooltip body

//==============================================================================
/** "…" (one character), ending the label of work in progress. */
inline const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

/** " · " (space, middle dot, space), joining items shown on one line. */
inline const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace palette

} // namespace vesperine
