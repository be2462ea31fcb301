/*
 * Gives child components their places and draws the little that surrounds them. Constructors only
 * add the children. Bounds come later, in resized(), which works them out afresh from the current
 * size, so nothing carries over between layouts. The segment group divides one width equally, the
 * row spends a running remainder from left to right, and the captioned box centres one control at
 * a fixed height.
 */
#include "LayoutBoxes.h"

#include "LookAndFeelDrawing.h"
#include "Palette.h"

namespace vesperine
{

//==============================================================================
SegmentBox::SegmentBox (std::vector<juce::Component*> itemsToShow)
    : items (std::move (itemsToShow))
{
    // Entries must not be null, since resized() calls setBounds through each pointer unchecked.
    for (auto* item : items)
        addAndMakeVisible (item);
}

void SegmentBox::paint (juce::Graphics& g)
{
    const auto frame = insetHalfPixel (getLocalBounds().toFloat());
    g.setColour (palette::window);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);
}

void SegmentBox::resized()
{
    constexpr int inset = 2;
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const auto innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    const auto count = (int) items.size();
    // The floor of 1 avoids a division by zero for an empty group, whose loop below then does
    // nothing.
    const auto share = innerWidth / juce::jmax (1, count);

    for (int i = 0; i < count; ++i)
    {
        // At width 105 with three items, 101 px are shared: 33, 33 and 101 - 66 = 35.
        const auto width = i == count - 1 ? innerWidth - (count - 1) * share : share;
        items[(size_t) i]->setBounds (inset + i * share, inset, width, innerHeight);
    }
}

//==============================================================================
Row::Row (std::vector<Item> itemsToShow)
    : items (std::move (itemsToShow))
{
    for (const auto& item : items)
        addAndMakeVisible (item.component);
}

void Row::resized()
{
    constexpr int gap = 6;
    int x = 0;
    int remaining = getWidth();

    for (const auto& item : items)
    {
        // In a width of 100, items of 60, 50 and 20 get 60, 34 (after the 6 px gap) and 0. A
        // negative width counts as 0.
        const auto width = juce::jmax (0, juce::jmin (item.width, remaining));
        item.component->setBounds (x, 0, width, getHeight());
        remaining -= width;
        const auto thisGap = juce::jmax (0, juce::jmin (gap, remaining));
        x += width + thisGap;
        remaining -= thisGap;
    }
}

//==============================================================================
namespace
{
constexpr int captionBand = 14;
constexpr int controlTop = 16;
constexpr int controlHeight = 30;
constexpr int valueBand = 12;
} // namespace

Labelled::Labelled (juce::String captionText, juce::Component& controlToWrap, int widthOfControl, int widthAtLeast)
    : caption (std::move (captionText)),
      control (controlToWrap),
      controlWidth (widthOfControl),
      minimumWidth (widthAtLeast),
      fonts (VesperineFonts::shared())
{
    addAndMakeVisible (control);
}

void Labelled::setCaption (const juce::String& newCaption)
{
    if (caption != newCaption)
    {
        caption = newCaption;
        repaint();
    }
}

juce::Font Labelled::captionFont() const
{
    return fonts->font (11.0f, 500);
}

int Labelled::preferredWidth() const
{
    const auto captionWidth = (int) std::ceil (textWidth (captionFont(), caption));
    return juce::jmax (controlWidth, minimumWidth, captionWidth);
}

void Labelled::paint (juce::Graphics& g)
{
    const auto captionHeight = juce::jmin (getHeight(), captionBand);
    g.setFont (captionFont());
    g.setColour (palette::textDim);
    g.drawText (caption, 0, 0, getWidth(), captionHeight, juce::Justification::centred, false);

    if (valueText)
    {
        const auto text = valueText();
        // The value hangs from the bottom edge, so it clears the control only from a height of 58
        // (16 + 30 + 12).
        const auto v = juce::jmin (getHeight() - captionHeight, valueBand);
        g.setFont (fonts->font (10.0f, 400));
        g.setColour (palette::textMuted);
        g.drawText (text, 0, getHeight() - v, getWidth(), v, juce::Justification::centred, false);
    }
}

void Labelled::resized()
{
    // The control keeps its full size even in a smaller box. A 30 px control in a width of 52
    // starts at x 11.
    control.setBounds ((getWidth() - controlWidth) / 2, controlTop, controlWidth, controlHeight);
}

} // namespace vesperine
