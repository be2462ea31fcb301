/*
 * A text editor in the panel's colours that draws its own placeholder, at the top left when
 * multi-line and centred vertically otherwise.
 */
#include "ui/settings/Field.h"

#include "ui/controls/Palette.h"

namespace vesperine
{

Field::Field() = default;

void Field::applyLook (const VesperineFonts& fonts, const juce::String& placeholderText)
{
    const auto font = fonts.font (12.5f, 400);
    setFont (font);
    // setFont affects text entered from now on; this call restyles what is already there.
    applyFontToAllText (font);

    setColour (juce::TextEditor::backgroundColourId, palette::plot);
    setColour (juce::TextEditor::outlineColourId, palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    setColour (juce::TextEditor::textColourId, palette::text);
    setColour (juce::TextEditor::highlightColourId, palette::accent);
    setColour (juce::TextEditor::highlightedTextColourId, palette::onAccent);
    setColour (juce::CaretComponent::caretColourId, palette::text);

    placeholder = placeholderText;
    placeholderFont = font;
    repaint();
}

juce::Rectangle<int> Field::placeholderBounds() const
{
    const auto x = getLeftIndent();
    // Leaves 8 px free on the right and cannot go negative: width 200 with indent 10 gives 182,
    // and a field narrower than its indent gives 0.
    const auto width = juce::jmax (getWidth() - x, 8) - 8;

    if (! isMultiLine())
        return { x, 0, width, getHeight() };

    return { x, getTopIndent(), width, juce::roundToInt (placeholderFont.getHeight()) + 2 };
}

void Field::paintOverChildren (juce::Graphics& g)
{
    // Depends on the text alone, so the placeholder stays while an empty field has the focus.
    if (placeholder.isNotEmpty() && isEmpty())
    {
        g.setColour (palette::textFaint);
        g.setFont (placeholderFont);
        g.drawText (placeholder, placeholderBounds(),
                    isMultiLine() ? juce::Justification::topLeft : juce::Justification::centredLeft, true);
    }

    // The base class paints its outline here, so it goes over the placeholder.
    juce::TextEditor::paintOverChildren (g);
}

} // namespace vesperine
