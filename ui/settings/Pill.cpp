/*
 * Measures and draws a rounded tag. drawPill takes its rectangle from pillBounds, and both use
 * pillFont, so what a caller measures is what gets drawn.
 */
#include "ui/settings/Pill.h"

namespace vesperine::settings
{

namespace
{
juce::Font pillFont (const VesperineFonts& fonts)
{
    return fonts.font (11.5f, 500);
}
} // namespace

juce::Rectangle<float> pillBounds (const VesperineFonts& fonts, const juce::String& text, float x, float centreY,
                                   bool xIsRightEnd)
{
    // Text 40 wide gives a pill 56 wide, from x to x + 56, or from x - 56 to x with xIsRightEnd.
    const auto width = textWidth (pillFont (fonts), text) + 16.0f;
    return { xIsRightEnd ? x - width : x, centreY - 11.0f, width, 22.0f };
}

void drawPill (juce::Graphics& g, const VesperineFonts& fonts, const juce::String& text, juce::Colour textColour,
               juce::Colour fill, float x, float centreY, bool xIsRightEnd)
{
    const auto pill = pillBounds (fonts, text, x, centreY, xIsRightEnd);
    g.setColour (fill);
    // The radius is half the height of 22, which makes the ends full half circles.
    g.fillRoundedRectangle (pill, 11.0f);

    g.setColour (textColour);
    g.setFont (pillFont (fonts));
    g.drawText (text, pill.reduced (8.0f, 0.0f).withWidth (juce::jmax (pill.getWidth() - 16.0f, 0.0f)),
                juce::Justification::centredLeft, false);
}

} // namespace vesperine::settings
