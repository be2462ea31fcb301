#pragma once

#include "ui/controls/VesperineFonts.h"

#include <juce_graphics/juce_graphics.h>

namespace vesperine::settings
{

/** The rounded tag a settings row shows a state in: 22 high, as wide as its
    text in the 11.5 medium font plus 16, starting at x or, with xIsRightEnd,
    ending there, centred vertically on centreY.
*/
juce::Rectangle<float> pillBounds (const VesperineFonts& fonts, const juce::String& text, float x, float centreY,
                                   bool xIsRightEnd);

/** Draws a pill (see pillBounds): the fill, then the text 8 pixels in. */
void drawPill (juce::Graphics&, const VesperineFonts& fonts, const juce::String& text, juce::Colour textColour,
               juce::Colour fill, float x, float centreY, bool xIsRightEnd);

} // namespace vesperine::settings
