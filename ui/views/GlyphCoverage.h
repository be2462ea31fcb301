#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesperine
{

/** True when a TrueType or OpenType font file maps the character to a glyph
    of its own (its character map, formats 4 and 12, is read; nothing is
    loaded). False for data that is not such a file. Any thread.
*/
bool fontFileHasCharacter (const void* data, size_t size, juce::juce_wchar character);

/** True when the built-in typeface of that weight (below 500 regular, 500 to
    599 medium, 600 and above semibold) holds the character.
*/
bool geistHasCharacter (unsigned int weight, juce::juce_wchar character);

/** The characters beyond ASCII that the views draw: − … · ° — */
const juce::String& viewSpecialCharacters();

/** An outline standing in for a missing special character, drawn in the box
    of the glyph that took its place (the box of a "+" for the minus sign, an
    "M" for the dash, and so on): a bar for − and —, three dots for …, one for
    ·, a ring for °. Empty for any other character.
*/
juce::Path specialCharacterPath (juce::juce_wchar character, juce::Rectangle<float> glyphBox, const juce::Font& font);

/** The stand-in whose box specialCharacterPath() is given. */
juce::juce_wchar specialCharacterStandIn (juce::juce_wchar character);

} // namespace vesperine
