// Pop-up menus, combo boxes and tooltips of VesperineLookAndFeel.

#include "VesperineLookAndFeel.h"

#include "LookAndFeelDrawing.h"
#include "Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
// The framework sizes a section header by asking for an item's size with
// this standard height, then adding half the height and a quarter of the
// width to the answer.
constexpr int sectionHeaderQuery = -1;

/** The answer w for which w + w / 4 (integer division) is the first value
    not below the wanted width: the wanted width, or one more.
*/
int widthBeforeQuarterIsAdded (int wanted)
{
    // Starting from four fifths rounded down never overshoots, so the loop climbs to the smallest
    // width that fits. Wanted 98: 78 gives 97, 79 gives 98. Wanted 99: 79 gives 98, 80 gives 100,
    // as the sum jumps by 2 at each multiple of 4.
    auto width = juce::jmax (0, wanted * 4 / 5);

    while (width + width / 4 < wanted)
        ++width;

    return width;
}

/** The tick of a ticked command item, in its 14-pixel mark square. */
juce::Path tickPath (float sx, float sy)
{
    juce::Path tick;
    tick.startNewSubPath (sx + 11.62f, sy + 3.5f);
    tick.lineTo (sx + 5.25f, sy + 9.94f);
    tick.lineTo (sx + 2.38f, sy + 7.0f);
    return tick;
}

// The typeface has no check mark, so the "✓" that a command item shows as
// its shortcut text is drawn as a small tick at the right of the row.
const juce::String checkMarkShortcut = juce::String::fromUTF8 ("\xe2\x9c\x93");

void drawCheckMarkShortcut (juce::Graphics& g, juce::Rectangle<float> textArea)
{
    constexpr float scale = 0.7f; // to the 11-pixel shortcut text, not the 14-pixel mark square
    // 12 of the 14 units are counted back from the right edge, since the tick itself ends at
    // 11.62. With the edge at 200, sx is 191.6 and the tick ends near 199.7.
    const auto sx = textArea.getRight() - 12.0f * scale;
    const auto sy = textArea.getCentreY() - 7.0f * scale;

    auto tick = tickPath (0.0f, 0.0f);
    tick.applyTransform (juce::AffineTransform::scale (scale).translated (sx, sy));

    g.setColour (palette::textFaint);
    g.strokePath (tick, roundedStroke (1.4f));
}
} // namespace

//==============================================================================
void VesperineLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> area ((float) width, (float) height);

    // Round corners need a window that can be transparent: with no compositing
    // manager the framework makes the menu window opaque and whitens what the
    // rounding leaves out, so the menu is drawn square there.
    const auto corner = juce::Desktop::canUseSemiTransparentWindows() ? 6.0f : 0.0f;

    g.setColour (palette::raised);
    g.fillRoundedRectangle (area, corner);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (insetHalfPixel (area), corner, 1.0f);
}

void VesperineLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                              bool, const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (menuIconColumn ? palette::outline : palette::grid);
        // In the 9-pixel row that getIdealPopupMenuItemSize() asks for, (9 - 1) / 2 leaves 4
        // pixels above the line and 4 below.
        g.fillRect (area.getX() + 4, area.getY() + (area.getHeight() - 1) / 2, area.getWidth() - 8, 1);
        return;
    }

    const auto a = area.toFloat();

    if (isActive && isHighlighted)
    {
        g.setColour (palette::hover);
        g.fillRoundedRectangle (a, 5.0f);
    }

    if (! menuIconColumn)
    {
        if (isTicked)
        {
            g.setColour (palette::good);
            g.fillEllipse (a.getX() + 8.0f, a.getY() + a.getHeight() / 2.0f - 5.0f, 10.0f, 10.0f);
        }
        else
        {
            g.setColour (palette::textFaint);
            // The 1.5-pixel line lies half outside the 8.5-pixel circle, so the ring covers the
            // same 10 pixels as the filled dot and the mark does not change size when ticked.
            g.drawEllipse (a.getX() + 8.75f, a.getY() + a.getHeight() / 2.0f - 4.25f, 8.5f, 8.5f, 1.5f);
        }

        g.setFont (getPopupMenuFont());
        g.setColour (isActive ? palette::text : palette::textGhost);
        // 8 of margin, 10 of mark and 8 of gap put the text at 26; another 8 stays free at the
        // right. Text too long for the row ends in an ellipsis.
        g.drawText (text, juce::Rectangle<float> (a.getX() + 26.0f, a.getY(), juce::jmax (0.0f, a.getWidth() - 34.0f), a.getHeight()),
                    juce::Justification::centredLeft, true);
        return;
    }

    const auto innerWidth = juce::jmax (0.0f, a.getWidth() - 18.0f);
    const auto columnWidth = juce::jmin (innerWidth, 14.0f);
    const auto sx = a.getX() + 9.0f + (columnWidth - 14.0f) / 2.0f;
    const auto sy = a.getY() + (a.getHeight() - 14.0f) / 2.0f;

    // An icon takes the mark column for itself, so a ticked item with an icon shows no tick.
    if (icon != nullptr)
    {
        const auto opacity = isActive ? 1.0f : 0.5f;
        const auto bounds = icon->getDrawableBounds();

        if (bounds.isEmpty())
        {
            icon->draw (g, opacity);
        }
        else
        {
            // The smaller ratio fits both sides and keeps the proportions: a 28 by 14 drawing is
            // scaled by 0.5 to 14 by 7. Its centre goes to the origin first, then to the middle of
            // the mark square.
            const auto scale = juce::jmin (14.0f / bounds.getWidth(), 14.0f / bounds.getHeight());
            icon->draw (g, opacity, juce::AffineTransform::translation (-bounds.getCentre()).scaled (scale).translated (sx + 7.0f, sy + 7.0f));
        }
    }
    else if (isTicked)
    {
        g.setColour (palette::accent);
        g.strokePath (tickPath (sx, sy), roundedStroke (1.6f));
    }

    // A row 200 wide has 182 inside its margins, so the text area runs from 31 to 191. Shortcut
    // and item text share it, one set from the right and one from the left.
    const auto gap = juce::jmin (innerWidth - columnWidth, 8.0f);
    const juce::Rectangle<float> textArea (a.getX() + 9.0f + columnWidth + gap, a.getY(),
                                           innerWidth - columnWidth - gap, a.getHeight());

    if (shortcutKeyText == checkMarkShortcut)
    {
        drawCheckMarkShortcut (g, textArea);
    }
    else if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (fonts->font (11.0f, 400));
        g.setColour (palette::textFaint);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }

    g.setFont (getPopupMenuFont());
    g.setColour (! isActive ? palette::textGhost : (isHighlighted ? palette::text : palette::textSoft));
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}

void VesperineLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       const juce::String& sectionName)
{
    g.setFont (fonts->font (11.0f, 400));
    g.setColour (palette::textFaint);
    g.drawText (sectionName,
                juce::Rectangle<int> (area.getX() + 9, area.getY() + 2,
                                      juce::jmax (0, area.getWidth() - 18), juce::jmax (0, area.getHeight() - 2)),
                juce::Justification::centredLeft, true);
}

juce::Font VesperineLookAndFeel::getPopupMenuFont()
{
    return fonts->font (12.0f, 400);
}

void VesperineLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    if (standardMenuItemHeight == sectionHeaderQuery)
    {
        // Rounded up so that a fraction of a pixel cannot cut the text. Text of 60.3 wants 61 + 18
        // = 79; the answer 64 becomes 64 + 16 = 80.
        const auto wanted = (int) std::ceil (textWidth (fonts->font (11.0f, 400), text)) + 18;
        idealWidth = widthBeforeQuarterIsAdded (wanted);
        idealHeight = 16; // 16 + 16 / 2 = 24
        return;
    }

    const auto textW = (int) std::ceil (textWidth (getPopupMenuFont(), text));
    // The extra covers what drawPopupMenuItem() keeps clear of the text, with room to spare: 34 of
    // 42 in the plain style, 40 of 64 in the command style.
    idealWidth = textW + (menuIconColumn ? 64 : 42);
    idealHeight = menuIconColumn ? 28 : 26;
}

//==============================================================================
void VesperineLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                         int, int, int, int, juce::ComboBox& box)
{
    const auto r = insetHalfPixel ({ (float) width, (float) height });

    g.setColour (palette::window);
    g.fillRoundedRectangle (r, 6.0f);

    g.setColour (box.isPopupActive() || box.isMouseOver (true) ? palette::outlineHover : palette::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;

    juce::Path chevron;
    // Measured from the right edge: in a box 120 wide the chevron spans 103.5 to 110.5 with its
    // tip at 107, clear of the label, which ends at 96.
    chevron.startNewSubPath (w - 16.5f, midY - 1.75f);
    chevron.lineTo (w - 13.0f, midY + 1.75f);
    chevron.lineTo (w - 9.5f, midY - 1.75f);

    g.setColour (palette::textSubtle);
    g.strokePath (chevron, roundedStroke (1.8f));
}

juce::Font VesperineLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return fonts->font (11.0f, 400);
}

void VesperineLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (10, 0, box.getWidth() - 34, box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
    // No border, so that the text starts exactly at the label's x of 10; a horizontal scale of 1
    // below keeps long text from being squeezed.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setMinimumHorizontalScale (1.0f);
}

juce::PopupMenu::Options VesperineLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The menu opens 4 pixels away from the box, at least as wide as it.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withTargetScreenArea (box.getScreenBounds().expanded (0, 4))
        .withMinimumWidth (box.getWidth())
        .withStandardItemHeight (26);
}

void VesperineLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setFont (getComboBoxFont (box));
    g.setColour (palette::textFaint);
    g.drawText (box.getTextWhenNothingSelected(), label.getBounds().toFloat(), juce::Justification::centredLeft, true);
}

//==============================================================================
juce::TextLayout VesperineLookAndFeel::layoutTooltipText (const juce::String& text) const
{
    // Only the first line feed splits the text; later ones stay in the body and break its lines.
    // Without one, the whole text is the title.
    const auto lineEnd = text.indexOfChar ('\n');
    const auto title = lineEnd < 0 ? text : text.substring (0, lineEnd);
    const auto body = lineEnd < 0 ? juce::String() : text.substring (lineEnd + 1);

    const auto titleFont = fonts->font (13.0f, 600);
    const auto bodyFont = fonts->font (12.5f, 400);

    juce::AttributedString s;
    s.append (title, titleFont, palette::tipText);

    if (body.isNotEmpty())
    {
        // The split dropped the line feed, so one is put back to end the title's line; an empty
        // body adds nothing.
        s.append ("\n", fonts->font (5.0f, 400), palette::tipText);
        s.append (body, bodyFont, palette::tipTextSoft);
    }

    // The wider of title and body, each measured as one line, plus 2 of slack: 120 and 180 give
    // 182. Beyond 260 the text wraps.
    const auto maxWidth = juce::jmin (juce::jmax (textWidth (bodyFont, body), textWidth (titleFont, title)) + 2.0f,
                                      260.0f);
    juce::TextLayout layout;
    layout.createLayout (s, maxWidth);
    return layout;
}

juce::Rectangle<int> VesperineLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                             juce::Rectangle<int> parentArea)
{
    // drawTooltip() lays the same text out again through the same method, so both must agree on
    // the margins: 12 at each side, 9 above and 10 below.
    const auto layout = layoutTooltipText (tipText);
    const auto w = (int) std::ceil (layout.getWidth()) + 24;
    const auto h = (int) std::ceil (layout.getHeight()) + 19;
    const auto& p = parentArea;

    auto x = screenPos.x + 12;

    // Right of the pointer by choice, else left of it. With the parent's edge at 1000, a tip 100
    // wide at pointer x 950 would end at 1062, so it moves to 844, its right side 6 from the
    // pointer.
    if (x + w > p.getRight())
        x = screenPos.x - w - 6;

    auto y = screenPos.y + 18;

    if (y + h > p.getBottom())
        y = screenPos.y - h - 8;

    // Flipping can still overshoot the other edge, so the tip is pushed back inside. One larger
    // than the parent starts at its left or top edge, and the size returned is cut to the
    // parent's.
    x = juce::jmax (p.getX(), juce::jmin (x, p.getX() + juce::jmax (p.getWidth() - w, 0)));
    y = juce::jmax (p.getY(), juce::jmin (y, p.getY() + juce::jmax (p.getHeight() - h, 0)));

    return { x, y, juce::jmin (w, p.getWidth()), juce::jmin (h, p.getHeight()) };
}

void VesperineLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area ((float) width, (float) height);

    g.setColour (palette::tipFill);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (palette::tipOutline);
    g.drawRoundedRectangle (insetHalfPixel (area), 12.0f, 1.0f);

    layoutTooltipText (text).draw (g, { 12.0f, 9.0f, juce::jmax (0.0f, (float) width - 24.0f),
                                        juce::jmax (0.0f, (float) height - 19.0f) });
}

} // namespace vesperine
