/*
 * Draws the finished rows and maps mouse positions back to them, using the same geometry in both
 * directions. The main list takes each row's top and height from its entry and shares one
 * selection with the keyboard, so the mouse moves what Return would choose. The recent column
 * computes its rows from fixed numbers and keeps a hover of its own that leaves the selection
 * alone. In both, a release without a drag passes the row's description to the owner.
 */
#include "ui/panels/PluginBrowser.h"

#include "ui/controls/Icons.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"

// The two row views of the plug-in browser: the main list in the viewport and
// the recent column at the right. Both draw the rows the browser built and
// hand a clicked plug-in to its onChoose.

namespace vesperine
{

namespace
{
constexpr float iconSize = 14.0f;

/** A row's marker in its 14 px square: the current plug-in's dot, else the
    icon stroked in the given colour.
*/
void drawMarker (juce::Graphics& g, juce::Point<float> topLeft, bool current, const juce::Path& icon,
                 juce::Colour colour)
{
    // The dot replaces the icon; 3.5 px on each side centre its 7 px in the 14 px square.
    if (current)
    {
        g.setColour (palette::good);
        g.fillEllipse (topLeft.x + 3.5f, topLeft.y + 3.5f, 7.0f, 7.0f);
        return;
    }

    const juce::Rectangle<float> square { topLeft.x, topLeft.y, iconSize, iconSize };
    g.setColour (colour);
    g.strokePath (icon, roundedStroke (1.4f), fitIntoSquare (icon, square));
}

/** Draws a text right-aligned in a box ending at right, as wide as the text
    (plus 2) but at most limit and 35 % of share; returns the box's width.
*/
float drawRightText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Colour colour,
                     float right, float limit, float share, float y, float height)
{
    // The font given here only measures: the text is drawn in the font already set on g, so
    // callers must set the same one first. With a share of 252 the cap is 88.2, so a text 40 px
    // wide gets 42 px, and one 100 px wide is cut with an ellipsis at 88.2.
    const auto width = juce::jmax (0.0f, juce::jmin (limit, textWidth (font, text) + 2.0f, 0.35f * share));
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> (right - width, y, width, height), juce::Justification::centredRight,
                true);
    return width;
}
} // namespace

void PluginBrowser::drawSectionHeading (juce::Graphics& g, const VesperineFonts& fonts, const juce::String& text,
                                        juce::Rectangle<float> box)
{
    g.setFont (fonts.font (10.5f, 600).withExtraKerningFactor (0.08f));
    g.setColour (palette::textDim);
    g.drawText (text.toUpperCase(), box, juce::Justification::bottomLeft, true);
}

//==============================================================================
int PluginBrowser::List::entryAt (int y) const
{
    const auto& entries = browser.entries;

    // The top belongs to a row and the bottom to the next, so y = 52 between rows 24 to 52 and 52
    // to 80 hits the lower one. The margin below the last row gives -1.
    for (size_t i = 0; i < entries.size(); ++i)
        if (y >= entries[i].y && y < entries[i].y + entries[i].height)
            return (int) i;

    return -1;
}

void PluginBrowser::List::mouseMove (const juce::MouseEvent& e)
{
    const auto index = entryAt (e.y);

    // Over a heading, a message or a disabled row the last selection stays, so Return keeps its
    // target.
    if (index < 0 || index == browser.selectedIndex || ! browser.entries[(size_t) index].isChoosable())
        return;

    browser.selectedIndex = index;
    repaint();
}

void PluginBrowser::List::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const auto index = entryAt (e.y);

    // The owner may close the browser in this call, so nothing is read after it. The description
    // is a reference into entries, which the next rebuild clears; an owner that needs it longer
    // must copy it.
    if (index >= 0 && browser.entries[(size_t) index].isChoosable() && browser.onChoose != nullptr)
        browser.onChoose (browser.entries[(size_t) index].description);
}

void PluginBrowser::List::paint (juce::Graphics& g)
{
    const auto& fonts = *browser.fonts;
    const auto width = (float) getWidth();
    // Each width is taken from what the previous ones leave, so a narrow list shrinks them to zero
    // instead of making them negative. At a width of 300, inner is 274, the icon starts at 13, the
    // text at 35, and w is 252, ending at 287, 13 px from the right edge.
    const auto inner = juce::jmax (width - 26.0f, 0.0f);
    const auto t = juce::jmin (inner, iconSize);
    const auto iconLeft = 13.0f + (t - iconSize) / 2.0f;
    const auto gap = juce::jmin (inner - t, 8.0f);
    const auto textLeft = 13.0f + t + gap;
    const auto w = inner - t - gap;
    const auto textRight = textLeft + w;
    const auto clip = g.getClipBounds();
    const auto plug = plugIcon();
    const auto cross = unframedCrossIcon();
    const auto sideFont = fonts.font (11.5f, 400);

    for (size_t i = 0; i < browser.entries.size(); ++i)
    {
        const auto& entry = browser.entries[i];

        // Skips rows outside the area being repainted, which keeps scrolling through a long list
        // cheap.
        if (entry.y + entry.height < clip.getY() || entry.y > clip.getBottom())
            continue;

        const auto y = (float) entry.y;
        const auto height = (float) entry.height;

        if (entry.kind == heading)
        {
            // The box leaves 9 px above and 4 px below: 11 px of a first heading's 24, 17 px of a
            // later one's 30.
            drawSectionHeading (g, fonts, entry.title,
                                { 13.0f, y + 9.0f, juce::jmax (width - 17.0f, 0.0f),
                                  juce::jmax (juce::jmax (height - 9.0f, 0.0f) - 4.0f, 0.0f) });
            continue;
        }

        if (entry.kind == message)
        {
            g.setFont (fonts.font (12.0f, 400));
            g.setColour (palette::textDim);
            // At most two lines, and the scale of 1.0 keeps the letters from being squeezed to
            // fit.
            g.drawFittedText (entry.title, 13, entry.y, juce::roundToInt (inner), entry.height,
                              juce::Justification::centredLeft, 2, 1.0f);
            continue;
        }

        // Filled before the marker and the texts so that it lies behind them.
        if ((int) i == browser.selectedIndex)
        {
            g.setColour (palette::hover);
            g.fillRoundedRectangle ({ 4.0f, y, width - 8.0f, height }, 5.0f);
        }

        const auto iconTop = y + (juce::jmax (height, 0.0f) - iconSize) / 2.0f;
        drawMarker (g, { iconLeft, iconTop }, entry.current, entry.kind == plugin ? plug : cross,
                    entry.enabled ? palette::textSubtle : palette::textGhost);

        g.setFont (sideFont);
        // e becomes the width left for the title, once the texts at the right have taken theirs.
        float e = 0.0f;

        if (entry.isChoosable())
        {
            // Laid out from the right. With w = 252 and a format 42 px wide, 210 remain, or 200
            // after the gap; the second text then ends at textLeft + 200 and takes at most 70,
            // which leaves the title 120 after another gap.
            const auto f = drawRightText (g, sideFont, entry.description.pluginFormatName, palette::textFaint,
                                          textRight, w, w, y, height);
            e = w - f;
            e -= juce::jmin (e, 10.0f);

            const auto second = byMaker ? categoryOf (entry.description) : entry.description.manufacturerName;
            const auto s = drawRightText (g, sideFont, second, palette::textMuted, textLeft + e, e, e, y, height);
            e -= s;
            e -= juce::jmin (e, 10.0f);
        }
        else
        {
            // Instruments and failed files show one side text, the reason they can't be chosen.
            const auto f = drawRightText (g, sideFont, entry.detail, palette::textGhost, textRight, w, w, y, height);
            e = w - f - juce::jmin (w - f, 10.0f);
        }

        g.setFont (fonts.font (12.5f, 600));
        g.setColour (entry.enabled ? palette::text : palette::textGhost);
        g.drawText (entry.title, juce::Rectangle<float> (textLeft, y, juce::jmax (e, 0.0f), height),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
int PluginBrowser::Recent::rowAt (juce::Point<int> point) const
{
    const auto count = (int) browser.recentEntries.size();

    // The test for y < 30 must come before the division, which rounds towards zero: y = 29 would
    // otherwise give row 0.
    if (count == 0 || point.x <= 5 || point.x >= getWidth() - 6 || point.y < 30)
        return -1;

    // Rows repeat every 40 px but are 38 px high. y = 67 is still in row 0, 68 and 69 fall in the
    // gap and give -1, and 70 starts row 1.
    const auto row = (point.y - 30) / 40;
    return row < count && point.y < 68 + 40 * row ? row : -1;
}

void PluginBrowser::Recent::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the row changes, not on each movement within it.
    if (const auto row = rowAt (e.getPosition()); row != hoveredIndex)
    {
        hoveredIndex = row;
        repaint();
    }
}

void PluginBrowser::Recent::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex != -1)
    {
        hoveredIndex = -1;
        repaint();
    }
}

void PluginBrowser::Recent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // Needs no check for choosable rows, since rebuildList puts only enabled plug-ins into this
    // column.
    if (const auto row = rowAt (e.getPosition()); row >= 0 && browser.onChoose != nullptr)
        browser.onChoose (browser.recentEntries[(size_t) row].description);
}

void PluginBrowser::Recent::paint (juce::Graphics& g)
{
    const auto& fonts = *browser.fonts;
    const auto width = (float) getWidth();
    drawSectionHeading (g, fonts, "Recent", { 13.0f, 9.0f, width - 26.0f, 17.0f });

    if (browser.recentEntries.empty())
    {
        g.setFont (fonts.font (11.5f, 400));
        g.setColour (palette::textDim);
        g.drawFittedText ("The plugins you load show here, newest first.", 13, 30, getWidth() - 26, 40,
                          juce::Justification::topLeft, 3, 1.0f);
        return;
    }

    // The numbers from here on must agree with rowAt: rows from x = 6 to width - 6, the first at y
    // = 30, 40 px apart. At a width of 200, rw is 188, the text starts at 37 and textW is 148,
    // ending at 185.
    const auto rw = width - 12.0f;
    const auto inner = juce::jmax (rw - 18.0f, 0.0f);
    const auto t = juce::jmin (inner, iconSize);
    const auto gap = juce::jmin (inner - t, 8.0f);
    const auto textLeft = t + 15.0f + gap;
    const auto textW = inner - t - gap;
    const auto plug = plugIcon();

    for (size_t i = 0; i < browser.recentEntries.size(); ++i)
    {
        const auto& entry = browser.recentEntries[i];
        const auto top = 30.0f + 40.0f * (float) i;

        // hoveredIndex is only compared here, never used to index, so a value left from a longer
        // column highlights nothing.
        if ((int) i == hoveredIndex)
        {
            g.setColour (palette::hover);
            g.fillRoundedRectangle ({ 6.0f, top, rw, 38.0f }, 5.0f);
        }

        // The marker lines up with the title's line, not with the middle of the two-line row.
        drawMarker (g, { 15.0f + (t - iconSize) / 2.0f, top + 5.0f }, entry.current, plug, palette::textSubtle);

        g.setFont (fonts.font (12.5f, 600));
        g.setColour (palette::text);
        g.drawText (entry.title, juce::Rectangle<float> (textLeft, top + 5.0f, textW, 17.0f),
                    juce::Justification::centredLeft, true);

        g.setFont (fonts.font (11.0f, 400));
        g.setColour (palette::textDim);
        g.drawText (entry.detail, juce::Rectangle<float> (textLeft, top + 21.0f, textW, 14.0f),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace vesperine
