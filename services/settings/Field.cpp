/*
 * Draws a hint over a text editor while it is empty, in a box that starts at the editor's own
 * indents so that the hint lines up with typed text.
 */
#include "services/settings/Field.h"

#include "ui/controls/Palette.h"

namespace vesperine
{

Field::Field() = default;

juce::Rectangle<int> Field::placeholderBounds() const
{
    const auto x = getLeftIndent();
    // Taking at least 8 before subtracting 8 keeps the width from going negative.
    const auto width = juce::jmax (getWidth() - x, 8) - 8;

    if (! isMultiLine())
        return { x, 0, width, getHeight() };

    return { x, getTopIndent(), width, juce::roundToInt (placeholderFont.getHeight()) + 2 };
}

void Field::paintOverChildren (juce::Graphics& g)
{
    if (placeholder.isNotEmpty() && isEmpty())
    {
        g.setColour (palette::textFaint);
        g.setFont (placeholderFont);
        g.drawText (placeholder, placeholderBounds(),
                    isMultiLine() ? juce::Justification::topLeft : juce::Justification::centredLeft, true);
    }

    juce::TextEditor::paintOverChildren (g);
}

} // namespace vesperine
