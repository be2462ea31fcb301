/*
 * Draws the browser from back to front, on top of areas that must already be laid out: the panel's
 * background comes first and the footer's text last. Text is measured with the font it is drawn
 * in, so caps, labels and gaps can be placed one after another. The footer's hints share a running
 * x: a drawn hint moves it on for the next one, and a hint without room leaves it alone. While a
 * scan runs, a progress bar takes the place of the hints.
 */
#include "ui/panels/PluginBrowser.h"

#include "ui/controls/Icons.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

// The browser painted: its header with the search field's magnifier, the
// panels' outlines, the key hints and the status line of the footer. The rows
// are painted by its list views (PluginBrowserLists.cpp).

namespace vesperine
{

namespace
{
/** A key cap's box: filled, with an outline inset by half a pixel. */
void drawKeyBox (juce::Graphics& g, juce::Rectangle<float> box)
{
    g.setColour (palette::raised);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (palette::outline);
    // A stroke is centred on its path, so insetting by half its 1 px width keeps the outline
    // inside the filled box.
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
}
} // namespace

// The cap is as wide as its text plus 5 px on either side and is centred vertically on middle.
// Returns its right edge, from which drawKeyHint goes on.
float PluginBrowser::drawKeyCap (juce::Graphics& g, float x, float middle, const juce::String& text) const
{
    const auto font = fonts->font (10.5f, 500);
    const auto w = textWidth (font, text) + 10.0f;
    const juce::Rectangle<float> box { x, middle - 9.0f, w, 18.0f };
    drawKeyBox (g, box);
    g.setFont (font);
    g.setColour (palette::textDim);
    g.drawText (text, box, juce::Justification::centred, false);
    return x + w;
}

// Draws a hint whole or not at all. An empty key means the return arrow, drawn as an icon in a
// fixed 22 px box.
void PluginBrowser::drawKeyHint (juce::Graphics& g, float& x, float middle, const juce::String& key,
                                 const juce::String& label) const
{
    const auto labelFont = fonts->font (11.0f, 400);
    // The key's width with the 6 px gap after it: 28 is the 22 px icon box plus 6. Keep these sums
    // in step with the drawing below.
    const auto k = key.isEmpty() ? 28.0f : textWidth (fonts->font (10.5f, 500), key) + 10.0f + 6.0f;
    const auto l = textWidth (labelFont, label);

    // The 14 is the label's 2 px of slack plus the 12 px gap behind it. With x 400, k 28 and l 30
    // the hint needs 472, which is also where x ends up after drawing.
    if (x + k + l + 14.0f > (float) (rescanButton.getX() - 10))
        return;

    if (key.isNotEmpty())
    {
        x = drawKeyCap (g, x, middle, key);
    }
    else
    {
        drawKeyBox (g, { x, middle - 9.0f, 22.0f, 18.0f });
        const auto arrow = returnIcon();
        const auto square = juce::Rectangle<float> (11.0f, 11.0f).withCentre ({ x + 11.0f, middle });
        g.setColour (palette::textDim);
        g.strokePath (arrow, roundedStroke (1.6f), fitIntoSquare (arrow, square));
        x += 22.0f;
    }

    x += 6.0f;
    g.setFont (labelFont);
    g.setColour (palette::textFaint);
    g.drawText (label, juce::Rectangle<float> (x, middle - 8.0f, l + 2.0f, 16.0f), juce::Justification::centredLeft,
                false);
    x += l + 2.0f + 12.0f;
}

void PluginBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto panel = insetHalfPixel (getLocalBounds().toFloat());
    g.setColour (palette::raised);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);

    const auto field = insetHalfPixel (searchArea.toFloat());

    if (search.hasKeyboardFocus (true))
    {
        // The glow is painted first and the field over it, which leaves a 2.5 px ring. Its corner
        // radius grows by the same 2.5, from 7 to 9.5, so the curves stay parallel. The last
        // colour set in either branch is the one the outline below uses.
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x24));
        g.fillRoundedRectangle (field.expanded (2.5f), 9.5f);
        g.setColour (palette::window);
        g.fillRoundedRectangle (field, 7.0f);
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0xbf));
    }
    else
    {
        g.setColour (palette::window);
        g.fillRoundedRectangle (field, 7.0f);
        g.setColour (palette::outline);
    }

    g.drawRoundedRectangle (field, 7.0f, 1.0f);

    const auto magnifier = magnifierIcon();
    const auto fieldMiddle = field.getCentreY();
    const juce::Rectangle<float> magnifierSquare { (float) searchArea.getX() + 10.0f, fieldMiddle - 7.0f, 14.0f, 14.0f };
    g.setColour (palette::textSubtle);
    g.strokePath (magnifier, roundedStroke (1.4f), fitIntoSquare (magnifier, magnifierSquare));

    // Repeats drawKeyCap's width sum, because the cap is placed by its right edge, 8 px inside the
    // field. Change both together.
    const auto escWidth = textWidth (fonts->font (10.5f, 500), "esc") + 10.0f;
    drawKeyCap (g, field.getRight() - 8.0f - escWidth, fieldMiddle, "esc");

    g.setColour (palette::card);
    g.fillRect (recentArea);
    g.setColour (palette::grid);
    // A line down the left edge, 1 px wide; an empty area gets no line.
    g.fillRect (recentArea.withWidth (juce::jmin (1, recentArea.getWidth())));

    const auto segment = insetHalfPixel (segmentArea.toFloat());
    g.setColour (palette::window);
    g.fillRoundedRectangle (segment, 6.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (segment, 6.0f, 1.0f);

    g.setColour (palette::grid);
    g.fillRect (0, headerArea.getBottom(), getWidth(), 1);
    g.fillRect (0, footerArea.getY() - 1, getWidth(), 1);

    const auto scanning = catalogue.isScanning();

    if (scanning)
    {
        // Covers the separator above the footer and the footer's first pixel row, 1 px in from
        // both sides. At least 2% is shown, so a scan that has just begun is visible: with w 602,
        // progress 0 gives 12 px and 0.5 gives 300 px.
        g.setColour (palette::accent);
        g.fillRect (juce::Rectangle<float> (1.0f, (float) footerArea.getY() - 1.0f,
                                            juce::jlimit (0.02f, 1.0f, scanProgress()) * (w - 2.0f), 2.0f));
    }

    const auto status = statusText();
    const auto statusFont = fonts->font (11.5f, 400);
    // Ends 10 px before the rescan button, the same limit drawKeyHint keeps; the width stops at 0
    // when the button is too far left.
    const juce::Rectangle<float> statusBox { 14.0f, (float) footerArea.getY(),
                                             juce::jmax (0.0f, (float) (rescanButton.getX() - 10) - 14.0f),
                                             (float) footerArea.getHeight() };
    g.setFont (statusFont);
    g.setColour (palette::textDim);
    g.drawText (status, statusBox, juce::Justification::centredLeft, true);

    if (! scanning)
    {
        // Uses the full width of the status, even if it was shortened with an ellipsis. A long
        // status therefore pushes x past the limit and the hints drop out.
        auto x = 14.0f + textWidth (statusFont, status) + 14.0f;
        const auto middle = footerArea.toFloat().getCentreY();
        g.setFont (fonts->font (11.0f, 400));
        drawKeyHint (g, x, middle, juce::String::fromUTF8 ("\xe2\x86\x91\xe2\x86\x93"), "navigate");
        drawKeyHint (g, x, middle, {}, "insert");
    }
}

} // namespace vesperine
