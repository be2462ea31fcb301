#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesperine
{

/** A small rotary knob for a continuous parameter: a 270 degree track, a value
    arc and a pointer in a 30 px box centred in the component.

    Drag vertically to turn it (220 px for the whole range, a tenth of that
    speed with Shift), nudge it with the wheel (1/48 of the range a notch), and
    double-click to return to the default. The travel maps onto the parameter's
    range linearly or logarithmically, whatever the parameter's own skew. The
    dial draws no text: it keeps the owner's formatter so that the owner can
    show the value nearby.

    A logarithmic dial needs a range starting above 0. Message thread only.
*/
class Dial final : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** Mapping 1 is logarithmic, anything else linear. */
    Dial (juce::RangedAudioParameter& parameter, int mapping, std::function<juce::String (float)> formatter);
    ~Dial() override;

    /** The knob position, 0 (anticlockwise end) to 1, of the parameter's value
        clamped to its range.
    */
    float positionOfValue() const;

    /** The value, in the parameter's own units, at a knob position 0 to 1. */
    float valueAtPosition (float position) const;

    /** The parameter's current value in its own units. */
    float currentValue() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter& parameter;
    const int mapping;

    /** Kept for the owner (value text under the knob); the dial never calls it. */
    const std::function<juce::String (float)> formatter;

private:
    bool isLogarithmic() const { return mapping == 1; }

    juce::ParameterAttachment attachment;
    float dragStartPosition = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dial)
};

} // namespace vesperine
