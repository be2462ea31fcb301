/*
 * Draws the settings toggle; paintButton() takes the track from trackBounds() and places the knob
 * relative to it.
 */
#include "ui/settings/Switch.h"

#include "ui/controls/Palette.h"

namespace vesperine
{

Switch::Switch()
{
    setRepaintsOnMouseActivity (true);
}

juce::Rectangle<float> Switch::trackBounds (int width, int height)
{
    // The halving is an integer division, so the track starts on a whole pixel: 34 by 28 gives x 4
    // and y 5.
    return { (float) (width - 30), (float) ((height - 18) / 2), 30.0f, 18.0f };
}

void Switch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto on = getToggleState();
    const auto track = trackBounds (getWidth(), getHeight());

    // brighter() lifts each channel to 255 - (255 - c) / 1.08, truncated.
    auto trackColour = on ? palette::accent : palette::pressed;

    if (shouldDrawButtonAsHighlighted)
        trackColour = trackColour.brighter (0.08f);

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 9.0f);

    g.setColour (on ? palette::onAccent : palette::textSubtle);
    // The knob keeps 2 pixels clear at either end: 30 - 14 - 14 = 2.
    g.fillEllipse (track.getX() + (on ? 14.0f : 2.0f), track.getY() + 2.0f, 14.0f, 14.0f);
}

} // namespace vesperine
