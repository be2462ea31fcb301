#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesperine
{

/** The drawing styles of text buttons, named by the "kind" property. */
enum class ButtonKind
{
    secondary, ///< the ordinary style: "secondary", any unknown word, or no property
    primary,
    ghost,
    segment,
    light,
    toggle
};

/** Tags a component with the style word that VesperineLookAndFeel reads when it
    paints the component: "primary", "secondary", "ghost", "segment", "light" or
    "toggle" (any other word draws as "secondary"). With withDot set, also gives
    it a small dot of the given colour before its text; with withDot false an
    earlier dot stays as it was. Nothing is repainted.
*/
void setKind (juce::Component& component, const char* kind, juce::Colour dot, bool withDot);

/** Tags a component with a style word and no dot (see above). */
void setKind (juce::Component& component, const char* kind);

/** The style a component's "kind" property selects; the words are compared
    exactly, case included.
*/
ButtonKind buttonKindOf (const juce::Component& component);

/** The colour of a component's "dot" property, or nothing when it has none. */
std::optional<juce::Colour> dotColourOf (const juce::Component& component);

/** The main mouse's position relative to a component, in whole pixels, as
    painters use it for hover effects.
*/
juce::Point<int> mousePositionIn (const juce::Component& component);

} // namespace vesperine
