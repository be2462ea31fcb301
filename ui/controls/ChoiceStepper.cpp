/*
 * Turns clicks into choice indices and writes them to the parameter through a ParameterAttachment.
 * No index is stored here: painting, stepping and the menu each read it from the parameter, and
 * the attachment's callback only asks for a repaint. mouseUp picks one of three zones by x
 * position, and its paths all end in setIndex, at once for the arrows and later, from an
 * asynchronous callback, for the menu.
 */
#include "ChoiceStepper.h"

#include "ComponentKinds.h"
#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

namespace
{
// Width in pixels of each arrow zone; mouseUp and paint share it, so the drawn arrows and the
// clickable ends stay together.
constexpr int endArea = 24;
} // namespace

ChoiceStepper::ChoiceStepper (juce::AudioParameterChoice& choiceParameter)
    : parameter (choiceParameter),
      attachment (
          choiceParameter, [this] (float) { repaint(); }, nullptr),
      fonts (VesperineFonts::shared())
{
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
}

ChoiceStepper::~ChoiceStepper() = default;

int ChoiceStepper::currentIndex() const
{
    return parameter.getIndex();
}

int ChoiceStepper::defaultIndex() const
{
    // AudioParameterChoice does not expose getDefaultValue publicly, so it is called through the
    // base class. It returns a normalised value, which is converted back to an index.
    const auto& asParameter = static_cast<const juce::AudioProcessorParameter&> (parameter);
    return juce::roundToInt (parameter.convertFrom0to1 (asParameter.getDefaultValue()));
}

void ChoiceStepper::setIndex (int index)
{
    // The attachment compares normalised values, which a one-choice range
    // cannot give (0 / 0): compare indices here.
    if (index == currentIndex())
        return;

    // The attachment takes values in the parameter's own units, which for a choice is the index
    // itself.
    attachment.setValueAsCompleteGesture ((float) index);
}

juce::PopupMenu ChoiceStepper::makeMenu() const
{
    juce::PopupMenu menu;
    const auto current = currentIndex();

    // Ids start at 1 because a PopupMenu reports 0 when it is dismissed without a choice.
    for (int i = 0; i < parameter.choices.size(); ++i)
        menu.addItem (i + 1, parameter.choices[i], true, i == current);

    if (menuLookAndFeel != nullptr)
        menu.setLookAndFeel (menuLookAndFeel);

    return menu;
}

void ChoiceStepper::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // Releasing outside the control cancels the click.
    if (! getLocalBounds().contains (position))
        return;

    const auto n = juce::jmax (1, parameter.choices.size());
    const auto i = currentIndex();

    if (position.x < endArea)
    {
        // Adding n before the step back keeps the remainder from going negative: with 3 choices,
        // index 0 gives (0 + 3 - 1) % 3 = 2, the last one.
        setIndex ((i + n - 1) % n);
    }
    else if (position.x > getWidth() - endArea)
    {
        setIndex ((i + 1) % n);
    }
    else
    {
        // The menu outlives this call, so the callback must check that the stepper still exists
        // before using it.
        juce::Component::SafePointer<ChoiceStepper> safeThis (this);
        makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                                  [safeThis] (int result) {
            if (result > 0 && safeThis != nullptr)
                safeThis->setIndex (result - 1);
        });
    }
}

void ChoiceStepper::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (palette::window);
    g.fillRoundedRectangle (bounds.toFloat(), 8.0f);
    g.setColour (palette::grid);
    g.drawRoundedRectangle (insetHalfPixel (bounds.toFloat()), 8.0f, 1.0f);

    const auto mouse = mousePositionIn (*this);
    drawArrow (g, { 0, 0, endArea, getHeight() }, false, mouse);
    drawArrow (g, { getWidth() - endArea, 0, endArea, getHeight() }, true, mouse);

    const auto index = currentIndex();
    const auto name = juce::isPositiveAndBelow (index, parameter.choices.size()) ? parameter.choices[index]
                                                                                 : juce::String();
    const auto text = choiceText ? choiceText (index, name) : name;

    g.setColour (index == defaultIndex() ? palette::text : palette::accentPale);
    g.setFont (fonts->font (11.0f, 600));
    g.drawText (text, endArea, 0, juce::jmax (0, getWidth() - 2 * endArea), getHeight(),
                juce::Justification::centred, true);
}

// The sign d mirrors one shape for both directions: with the centre at x = 12 the tip lies at
// 13.75 pointing right and at 10.25 pointing left.
void ChoiceStepper::drawArrow (juce::Graphics& g, juce::Rectangle<int> area, bool pointsRight,
                               juce::Point<int> mouse) const
{
    const auto lit = isMouseOver (false) && area.contains (mouse);
    const auto centre = area.toFloat().getCentre();
    const auto d = pointsRight ? 1.0f : -1.0f;

    juce::Path chevron;
    chevron.startNewSubPath (centre.x - 1.75f * d, centre.y - 3.5f);
    chevron.lineTo (centre.x + 1.75f * d, centre.y);
    chevron.lineTo (centre.x - 1.75f * d, centre.y + 3.5f);

    g.setColour (lit ? palette::text : palette::textDim);
    g.strokePath (chevron, roundedStroke (1.8f));
}

} // namespace vesperine
