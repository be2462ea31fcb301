/*
 * Converts mouse movement into parameter values through a knob position from 0 to 1.
 * positionOfValue and valueAtPosition are inverses within the range, and dragging and the wheel
 * work in position space so that the chosen mapping sets the feel. Values leave through the
 * attachment, whose callback repaints the dial. A drag is one host gesture, opened in mouseDown
 * and closed in mouseUp, while a wheel step or double click is a complete gesture of its own.
 */
#include "Dial.h"

#include "LookAndFeelDrawing.h"
#include "Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles run clockwise from the top, as in JUCE arcs: the track starts at 225 degrees, lower left,
// and 270 degrees later ends at lower right. Position 0.5 gives 2 pi, straight up.
constexpr float arcStart = 1.25f * pi;
constexpr float arcSweep = 1.5f * pi;
constexpr float arcRadius = 12.0f;
constexpr float pointerLength = 0.62f * arcRadius;
constexpr float dragRange = 220.0f;
constexpr float wheelStep = 1.0f / 48.0f;
} // namespace

Dial::Dial (juce::RangedAudioParameter& rangedParameter, int mappingKind, std::function<juce::String (float)> format)
    : parameter (rangedParameter),
      mapping (mappingKind),
      formatter (std::move (format)),
      attachment (
          rangedParameter, [this] (float) { repaint(); }, nullptr)
{
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
}

Dial::~Dial() = default;

float Dial::currentValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// In a logarithmic range of 20 to 20000, the value 200 gives log 10 / log 1000, a third of the
// travel; a linear mapping would put it below 0.01.
float Dial::positionOfValue() const
{
    const auto& range = parameter.getNormalisableRange();
    const auto v = juce::jlimit (range.start, range.end, currentValue());

    if (isLogarithmic())
        return std::log (v / range.start) / std::log (range.end / range.start);

    return (v - range.start) / (range.end - range.start);
}

// For the same 20 to 20000 range, position 0.5 gives 20 * sqrt (1000), about 632.
float Dial::valueAtPosition (float position) const
{
    const auto& range = parameter.getNormalisableRange();

    if (isLogarithmic())
        return range.start * std::pow (range.end / range.start, position);

    return range.start + position * (range.end - range.start);
}

void Dial::mouseDown (const juce::MouseEvent&)
{
    dragStartPosition = positionOfValue();
    attachment.beginGesture();
}

void Dial::mouseDrag (const juce::MouseEvent& event)
{
    const auto dy = (float) event.getDistanceFromDragStartY();
    const auto factor = event.mods.isShiftDown() ? 0.1f : 1.0f;
    // Measured from the press rather than the previous event, so clamping at an end loses no
    // distance. Upward movement is negative y, hence the minus: from 0.5, 55 px up gives 0.75, or
    // 0.525 with Shift.
    const auto position = juce::jlimit (0.0f, 1.0f, dragStartPosition + (-dy / dragRange) * factor);
    attachment.setValueAsPartOfGesture (valueAtPosition (position));
}

void Dial::mouseUp (const juce::MouseEvent&)
{
    attachment.endGesture();
}

void Dial::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE sends the double click after mouseUp, so the press's gesture is already closed. The
    // default is normalised and has to be converted to the parameter's units.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

void Dial::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    // Only the sign of the wheel movement counts, so each event moves one step however large its
    // delta.
    const auto step = wheel.deltaY > 0.0f ? wheelStep : -wheelStep;
    const auto position = juce::jlimit (0.0f, 1.0f, positionOfValue() + step);
    attachment.setValueAsCompleteGesture (valueAtPosition (position));
}

void Dial::paint (juce::Graphics& g)
{
    // Top left corner of the centred 30 px box; the shapes below are placed relative to it.
    const juce::Point<float> origin ((float) (getWidth() - 30) / 2.0f, (float) (getHeight() - 30) / 2.0f);
    const auto centre = origin + juce::Point<float> (15.0f, 15.0f);
    const auto p = positionOfValue();

    g.setColour (palette::raised);
    g.fillEllipse (origin.x + 6.0f, origin.y + 6.0f, 18.0f, 18.0f);
    g.setColour (palette::outline);
    g.drawEllipse (origin.x + 6.5f, origin.y + 6.5f, 17.0f, 17.0f, 1.0f);

    const auto strokeArc = [&] (float to, juce::Colour colour) {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, arcStart, to, true);
        g.setColour (colour);
        g.strokePath (arc, roundedStroke (2.0f));
    };

    strokeArc (arcStart + arcSweep, palette::outline);

    if (p > 0.001f)
        strokeArc (arcStart + arcSweep * p, palette::accent);

    const auto angle = arcStart + arcSweep * p;
    g.setColour (isMouseOverOrDragging() ? palette::accentHover : palette::text);
    // With angles clockwise from the top and y growing downwards, x takes the sine and y the
    // negated cosine. At position 0.5 the tip is 7.44 px straight above the centre.
    g.drawLine ({ centre, centre + juce::Point<float> (pointerLength * std::sin (angle), -pointerLength * std::cos (angle)) },
                2.0f);
}

} // namespace vesperine
