#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace vesperine
{

/** Small drawing rules shared by the look-and-feel's painters. */

/** An area inset by half a pixel on every side (so a 1-pixel outline falls on
    whole pixels), its size not below 0.
*/
inline juce::Rectangle<float> insetHalfPixel (juce::Rectangle<float> area)
{
    return { area.getX() + 0.5f, area.getY() + 0.5f,
             juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) };
}

/** The colour with its alpha halved, rounded to nearest with ties to even
    (0xff gives 0x80).
*/
inline juce::Colour withHalfAlpha (juce::Colour colour)
{
    const auto half = (float) colour.getAlpha() * 0.5f;
    return colour.withAlpha ((juce::uint8) std::nearbyint (half));
}

/** A stroke with curved joints and rounded ends, as every line icon uses. */
inline juce::PathStrokeType roundedStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

/** Strokes a small X through a centre: two lines reaching half a side each way. */
inline void strokeCross (juce::Graphics& g, juce::Point<float> centre, float half, float thickness, juce::Colour colour)
{
    juce::Path cross;
    cross.startNewSubPath (centre.x - half, centre.y - half);
    cross.lineTo (centre.x + half, centre.y + half);
    cross.startNewSubPath (centre.x + half, centre.y - half);
    cross.lineTo (centre.x - half, centre.y + half);
    g.setColour (colour);
    g.strokePath (cross, roundedStroke (thickness));
}

/** The transform that scales a path uniformly, by the largest factor at which
    it fits, and centres it in a square; the identity for a path whose bounds
    are empty in either direction.
*/
inline juce::AffineTransform fitIntoSquare (const juce::Path& path, juce::Rectangle<float> square)
{
    const auto bounds = path.getBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return {};

    const auto scale = juce::jmin (square.getWidth() / bounds.getWidth(), square.getHeight() / bounds.getHeight());
    return juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
        .scaled (scale)
        .translated (square.getCentreX(), square.getCentreY());
}

} // namespace vesperine
