/*
 * Lays out a settings page as titled cards of rows, then paints them and finds their tooltips.
 * layoutRows stores the bounds in the sections and rows, and paint, paintRow and tooltipAt only
 * read them, so it must run after the rows change and before they are drawn. valueColumnOf serves
 * both the placing of controls and valueArea, which keeps the text clear of the controls. Sections
 * without rows are skipped in layout and painting alike.
 */
#include "ui/settings/SettingsPage.h"

#include <algorithm>
#include <cmath>

namespace vesperine::settings
{

namespace
{
// Rounds up so that a fraction of a pixel doesn't cut the text.
int ceilWidth (float width)
{
    return (int) std::ceil (width);
}

/** The width of a row's whole value column and its left edge. */
struct ValueColumn
{
    int x, width;
};

ValueColumn valueColumnOf (juce::Rectangle<int> rowBounds)
{
    // 12 are kept free at each end of the row. The column sits against the right one, and in a
    // narrow row it shrinks to what is left.
    const auto inner = std::max (rowBounds.getWidth() - 24, 0);
    const auto width = std::min (inner, Page::valueColumnWidth);
    return { rowBounds.getX() + 12 + inner - width, width };
}
} // namespace

Page::Page() : fonts (VesperineFonts::shared())
{
}

Page::~Page() = default;

// For pages that have nothing below their rows; an override gets the area left there and returns
// the height it uses.
int Page::getExtraHeight (juce::Rectangle<int>)
{
    return 0;
}

//==============================================================================
int Page::layoutRows (int width)
{
    // Collects the controls placed in this pass; the loop near the end hides the components that
    // are not among them.
    shown.clear();
    titleBounds = { 24, 20, std::max (width - 50, 0), 28 };

    auto y = 62;
    // Together with the 62 above, this limits the rows to a y of 100000.
    auto room = 99938;

    // Every step takes what it needs, or what is left.
    const auto take = [&room] (int wanted) {
        const auto taken = std::min (room, wanted);
        room -= taken;
        return taken;
    };

    const auto labelFont = fonts->font (13.0f, 400);

    for (auto& section : sections)
    {
        if (section.rows.empty())
            continue;

        if (section.title.isNotEmpty())
        {
            const auto titleHeight = take (18);
            section.titleBounds = { 28, y, std::max (width - 54, 0), titleHeight };
            y += titleHeight;
            y += take (6);
        }

        const auto cardTop = y;
        // The 8 are 4 above the first row and 4 below the last.
        const auto cardHeight = take (8 + rowHeight * (int) section.rows.size());
        section.cardBounds = { 24, cardTop, std::max (width - 50, 0), cardHeight };

        auto rowY = cardTop + 4;
        auto rowsRoom = std::max (cardHeight - 8, 0);

        for (auto& row : section.rows)
        {
            // If the card was cut short, the rows that no longer fit shrink, down to a height of
            // 0.
            const auto h = std::min (rowHeight, rowsRoom);
            rowsRoom -= h;
            row.bounds = { 28, rowY, std::max (width - 58, 0), h };

            // The label area is what the value column leaves, less a gap.
            const auto column = valueColumnOf (row.bounds);
            auto labelArea = column.x - (row.bounds.getX() + 12);
            labelArea -= std::min (labelArea, 16);
            // The 22 cover the gap of 7 and the "?" mark of 14 that paintRow draws after the
            // label, so the mark also shows the tooltip.
            const auto labelWidth = ceilWidth (textWidth (labelFont, row.label)) + (row.help.isNotEmpty() ? 22 : 0);
            row.labelBounds = { 40, rowY, std::max (std::min (labelWidth, labelArea), 0), h };

            // From the right end leftwards; a control squeezed into a smaller
            // slot overhangs it equally on both sides.
            auto left = column.width;

            // The last control in the list ends at the column's right edge. In a column of 200
            // with controls of 34 and 50, the 50 takes 150 to 200, 8 stay free, and the 34 takes
            // 108 to 142.
            for (auto it = row.controls.rbegin(); it != row.controls.rend(); ++it)
            {
                auto* control = it->first;
                const auto preferred = it->second;
                const auto slot = std::min (preferred, left);

                // A null control still uses up its slot, so the others keep their places.
                if (control != nullptr)
                {
                    control->setBounds (column.x + left - slot + (slot - preferred) / 2, rowY + (h - controlHeight) / 2,
                                        preferred, controlHeight);
                    shown.push_back (control);
                }

                left -= slot;
                left -= std::min (left, 8);
            }

            rowY += h;
        }

        y = cardTop + cardHeight;
        y += take (22);
    }

    // A component that no row holds is hidden, such as the crash-report switch inside a DAW.
    for (auto* component : components)
        component->setVisible (std::find (shown.begin(), shown.end(), component) != shown.end());

    // The result is the height the page needs, with a margin of 24 at the bottom.
    return y + getExtraHeight ({ 24, y, std::max (width - 50, 0), room }) + 24;
}

juce::Rectangle<int> Page::valueArea (const Row& row)
{
    const auto column = valueColumnOf (row.bounds);
    auto free = column.width;

    // Takes off the same widths and gaps as layoutRows: in a column of 200, controls of 34 and 50
    // leave 200 - 42 - 58 = 100, to the left of both.
    for (const auto& control : row.controls)
        free -= std::min (free, control.second + 8);

    return { column.x, row.bounds.getY(), free, row.bounds.getHeight() };
}

//==============================================================================
void Page::paint (juce::Graphics& g)
{
    g.setColour (palette::text);
    g.setFont (fonts->font (17.0f, 600));
    g.drawText (title, titleBounds, juce::Justification::centredLeft, false);

    for (const auto& section : sections)
    {
        if (section.rows.empty())
            continue;

        if (section.title.isNotEmpty())
        {
            g.setColour (palette::textDim);
            g.setFont (fonts->font (11.5f, 600));
            g.drawText (section.title, section.titleBounds, juce::Justification::centredLeft, true);
        }

        g.setColour (palette::raised);
        g.fillRoundedRectangle (section.cardBounds.toFloat(), 12.0f);

        for (const auto& row : section.rows)
            paintRow (g, row);
    }
}

void Page::paintRow (juce::Graphics& g, const Row& row) const
{
    const auto x = row.bounds.getX(), y = row.bounds.getY();
    const auto w = row.bounds.getWidth(), h = row.bounds.getHeight();

    // A label wider than its area is still drawn whole; only its tooltip area
    // is cut to the label area.
    const auto labelFont = fonts->font (13.0f, 400);
    g.setColour (palette::textSoft);
    g.setFont (labelFont);
    g.drawText (row.label, juce::Rectangle<int> (x + 12, y, std::max (w - 24, 0), h), juce::Justification::centredLeft,
                false);

    if (row.help.isNotEmpty())
    {
        // The mark is a 14 square, 7 after the label's end and centred in the row's height. Its
        // circle is inset by 0.75 so that the 1.2 line stays inside the square.
        const auto box = juce::Point<float> ((float) x + 12.0f + textWidth (labelFont, row.label) + 7.0f,
                                             (float) y + (float) h * 0.5f - 7.0f);
        g.setColour (palette::textFaint);
        g.drawEllipse (box.x + 0.75f, box.y + 0.75f, 12.5f, 12.5f, 1.2f);
        g.setFont (fonts->font (9.5f, 600));
        g.drawText ("?", juce::Rectangle<float> (box.x, box.y + 0.5f, 14.0f, 14.0f), juce::Justification::centred,
                    false);
    }

    const auto area = valueArea (row);

    if (row.note.isNotEmpty())
    {
        const auto noteFont = fonts->font (12.0f, 400);
        auto noteArea = area;

        // With a value or painter and no controls, the note moves left of the whole value column
        // with a gap of 16. Otherwise it uses the value area itself, beside any controls.
        if (row.controls.empty() && (row.painter != nullptr || row.value.isNotEmpty()))
        {
            const auto noteWidth = ceilWidth (textWidth (noteFont, row.note));
            noteArea = { area.getX() - noteWidth - 16, y, noteWidth, h };
        }

        g.setColour (palette::textDim);
        g.setFont (noteFont);
        g.drawText (row.note, noteArea, juce::Justification::centredRight, false);
    }

    // A painter takes precedence: a value set on the same row is not drawn.
    if (row.painter != nullptr)
    {
        row.painter (g, area);
    }
    else if (row.value.isNotEmpty())
    {
        g.setColour (row.valueColour);
        g.setFont (fonts->font (13.0f, 400));
        // A value too long for its area ends in an ellipsis, unlike the label and the note.
        g.drawText (row.value, area, juce::Justification::centredRight, true);
    }
}

//==============================================================================
juce::String Page::getTooltip()
{
    // The position is relative to the page, as the stored label bounds are.
    return tooltipAt (getMouseXYRelative());
}

juce::String Page::tooltipAt (juce::Point<int> position) const
{
    for (const auto& section : sections)
        for (const auto& row : section.rows)
            if (row.help.isNotEmpty() && row.labelBounds.contains (position))
                return row.label + "\n" + row.help;

    return {};
}

} // namespace vesperine::settings
