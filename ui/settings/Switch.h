#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesperine
{

/** The on/off toggle of the settings pages: a 30 by 18 track against the
    right edge of its bounds, vertically centred, with a round knob that sits
    right when on. Rows list it with a preferred width of 34.
*/
class Switch final : public juce::ToggleButton
{
public:
    Switch();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The track's rectangle for a switch of the given size. */
    static juce::Rectangle<float> trackBounds (int width, int height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch)
};

} // namespace vesperine
