/*
 * Draws the chosen readings as a row of cells and turns mouse input into edits of the owner's
 * list. Painting, hit testing and tooltips each compute the geometry afresh through layout(), so
 * they agree without any cached positions to invalidate. A press only records what was hit;
 * movement may turn it into a drag, and the release decides between reordering, removing and
 * opening a menu. The menu runs asynchronously and reports back through applyMenuResult. Values
 * are pulled from readingFor while drawing, so the owner has to set the callbacks and list first
 * and call repaint when the values change.
 */
#include "ReadoutStrip.h"

#include "ComponentKinds.h"
#include "CurveChips.h"
#include "Icons.h"
#include "LookAndFeelDrawing.h"
#include "engine/record/NumberText.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
const juce::Colour darkPanel { 0xff171b21 };
// Has to stay above numReadings, because reading items use 1 to 30 and applyMenuResult tells the
// two kinds apart by number alone.
constexpr int removeItemId = 10000;
// Layout reserves 20 px for the button: these 16 and a gap of 4 before the panel.
constexpr int addButtonWidth = 16;
constexpr int badgeWidth = 36;

/** A point that lies outside every area, for a mouse that is not over the strip. */
const juce::Point<int> nowhere { -100000, -100000 };

// Only these two sources show signalPresent; the tags of the other two leave the lamp out and are
// 11 px narrower.
bool hasLamp (ReadoutSource source) { return source == ReadoutSource::live || source == ReadoutSource::input; }

bool showsNumber (const Reading& reading)
{
    // Decides both whether a unit appears and whether the bar is filled. A text normally replaces
    // the number, so it suppresses both; with keepUnit set, the bar is still placed from value, so
    // value has to be filled in alongside the text.
    return reading.valid && (reading.text.isEmpty() || reading.keepUnit);
}

bool containsDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

juce::Colour warningColour (int warning)
{
    // Callers test for a nonzero warning first, so 0 isn't handled here and would get the milder
    // colour.
    return warning == 2 ? palette::bad : palette::warn;
}

void drawWarningMark (juce::Graphics& g, float f, float cy, juce::Colour colour)
{
    // f is the left edge and cy the vertical middle; the mark takes 10 px of width.
    juce::Path triangle;
    triangle.startNewSubPath (f + 5.0f, cy - 4.5f);
    triangle.lineTo (f, cy + 4.0f);
    triangle.lineTo (f + 10.0f, cy + 4.0f);
    triangle.closeSubPath();

    juce::Path stem;
    stem.startNewSubPath (f + 5.0f, cy - 1.5f);
    stem.lineTo (f + 5.0f, cy + 1.0f);

    g.setColour (colour);
    g.strokePath (triangle, roundedStroke (1.4f));
    g.strokePath (stem, roundedStroke (1.4f));
    g.fillEllipse (f + 4.4f, cy + 2.0f, 1.2f, 1.2f);
}
} // namespace

ReadoutStrip::ReadoutStrip()
    : fonts (VesperineFonts::shared())
{
    // Covers entering, leaving, pressing and releasing. Moving from one cell to another stays
    // inside this component, so mouseMove has to ask for its own repaint to move the highlight.
    setRepaintsOnMouseActivity (true);
}

ReadoutStrip::~ReadoutStrip() = default;

//==============================================================================
ReadoutStrip::Layout ReadoutStrip::layout() const
{
    // Depends only on the width, the lists and the alignment, never on the drag state. A null list
    // counts as empty.
    Layout l;
    const auto n = chosen != nullptr ? (int) chosen->size() : 0;
    const auto w = getWidth();

    // The 8 is 4 px of panel padding on each side. The button needs 140 px beyond the cells: 8 of
    // padding, 20 for itself and 112 for the cell it would add. At 800 px, 5 cells show it (700
    // needed), while 6 cells fit without it (812 needed).
    if (n == 0 || n * cellWidth + 8 <= w)
    {
        l.visible = n;
        l.showAdd = n < (int) available.size() && w >= n * cellWidth + 140;
    }
    else
    {
        // Here 44 is the 8 px of padding plus the 36 px badge. With 8 ids at 800 px, 756 / 112
        // gives 6 visible and 2 hidden. The upper limit n - 1 keeps at least one id behind the
        // badge, and below 156 px no cell is shown.
        l.visible = juce::jlimit (0, n - 1, (w - 44) >= 0 ? (w - 44) / cellWidth : 0);
        l.hidden = n - l.visible;
    }

    if (l.visible > 0)
        l.blockWidth = l.visible * cellWidth + 8 + (l.hidden > 0 ? badgeWidth : 0);

    // With 5 cells and the button at 800 px, the block is 568 px wide and 212 px stay free;
    // centred, the button starts at 106 and the panel at 126.
    const auto freeSpace = w - l.blockWidth - (l.showAdd ? 20 : 0);
    l.x0 = rightAligned ? freeSpace : freeSpace / 2;
    l.addArea = { l.x0, 7, addButtonWidth, 64 };
    l.blockX = l.showAdd ? l.x0 + 20 : l.x0;
    l.badge = { l.cellX (l.visible), cellTop, badgeWidth, cellHeight };
    return l;
}

int ReadoutStrip::cellAt (juce::Point<int> position) const
{
    // Upper bounds are exclusive, so a point on the border between two cells belongs to the right
    // one only. Ids behind the badge are never hit.
    if (position.y < cellTop || position.y >= cellTop + cellHeight)
        return -1;

    const auto l = layout();

    for (int i = 0; i < l.visible; ++i)
        if (position.x >= l.cellX (i) && position.x < l.cellX (i) + cellWidth)
            return i;

    return -1;
}

//==============================================================================
juce::String ReadoutStrip::valueText (Rd id, int decimals, const Reading& reading)
{
    // Validity is tested before the text, so an invalid reading shows the dash even when it
    // carries a text.
    if (! reading.valid)
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    if (reading.text.isNotEmpty())
        return reading.text;

    if (id == Rd::levelChange || id == Rd::correlation)
        return formatNumber (reading.value, decimals, true);

    // The decimals argument is ignored here: 440 Hz is formatted with one decimal, and 1234.5 Hz
    // as 1.2345 kHz with three. The switch at 1000 has to match the one in unitText, or number and
    // unit would disagree by a factor of 1000.
    if (id == Rd::fundamental)
        return reading.value < 1000.0f ? formatNumber (reading.value, 1, false)
                                       : formatNumber (reading.value / 1000.0, 3, false);

    return formatNumber (reading.value, decimals, false);
}

juce::String ReadoutStrip::unitText (Rd id, const Reading& reading)
{
    if (! showsNumber (reading))
        return {};

    if (id == Rd::fundamental && reading.value >= 1000.0f)
        return "kHz";

    return readingInfo (id).unit;
}

//==============================================================================
juce::PopupMenu ReadoutStrip::makeMenu (int index) const
{
    juce::PopupMenu menu;

    if (menuLookAndFeel != nullptr)
        menu.setLookAndFeel (menuLookAndFeel);

    // The "+" button and an index past the end both give -1, which matches no catalogue id, so no
    // item is ticked.
    const auto cellId = chosen != nullptr && juce::isPositiveAndBelow (index, (int) chosen->size())
                          ? (*chosen)[(size_t) index]
                          : -1;
    const char* lastGroup = nullptr;

    for (const auto id : available)
    {
        const auto& info = readingInfo ((Rd) id);

        // Compares the text, not the pointers, since equal literals needn't share an address. Only
        // the previous item is remembered, so a group split up in available would get its header
        // twice.
        if (lastGroup == nullptr || juce::String (lastGroup) != info.group)
            menu.addSectionHeader (info.group);
        lastGroup = info.group;

        // The current value goes into the column JUCE uses for key shortcuts. It is read once
        // while the menu is built and doesn't update while the menu is open.
        juce::String shortcut;
        if (readingFor)
        {
            const auto reading = readingFor ((Rd) id);
            shortcut = valueText ((Rd) id, info.decimals, reading);
            if (const auto unit = unitText ((Rd) id, reading); unit.isNotEmpty())
                shortcut << " " << unit;
        }

        const auto isChosen = chosen != nullptr && std::find (chosen->begin(), chosen->end(), id) != chosen->end();

        juce::PopupMenu::Item item (info.name);
        // Shifted by one because JUCE reports 0 for a dismissed menu, which would otherwise be
        // taken for reading 0.
        item.itemID = id + 1;
        // Readings shown elsewhere in the strip can't be picked again, so the menu adds no
        // duplicates. The cell's own reading stays enabled and ticked.
        item.isEnabled = ! isChosen || id == cellId;
        item.isTicked = id == cellId;
        item.shortcutKeyDescription = shortcut;
        menu.addItem (std::move (item));
    }

    if (index >= 0)
    {
        menu.addSeparator();
        addMenuItem (menu, removeItemId, "Remove", makeCrossIcon(), {}, true);
    }

    return menu;
}

void ReadoutStrip::openMenu (int index, juce::Rectangle<int> area)
{
    auto menu = makeMenu (index);
    menuFor = index;
    repaint();

    // The strip may be deleted while the menu is open; the safe pointer then turns null and the
    // result is dropped.
    juce::Component::SafePointer<ReadoutStrip> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (area)).withMinimumWidth (220),
                        [safeThis, index] (int result) {
        if (safeThis != nullptr)
            safeThis->applyMenuResult (index, result);
    });
}

void ReadoutStrip::applyMenuResult (int index, int result)
{
    // Reset before anything else, so that the highlight and the block on tooltips end even when
    // the list is null or the result changes nothing.
    menuFor = -2;

    if (chosen != nullptr)
    {
        auto& list = *chosen;
        // Checked now and not when the menu opened, since the owner can alter the list in between.
        const auto inList = juce::isPositiveAndBelow (index, (int) list.size());

        if (result == removeItemId && inList)
        {
            list.erase (list.begin() + index);
        }
        else if (result >= 1 && result <= numReadings)
        {
            const auto id = result - 1;

            // A new reading goes to the front, next to the "+" button that sits left of the cells.
            // Result 4 from that button, for example, inserts id 3.
            if (index == -1)
                list.insert (list.begin(), id);
            else if (inList && list[(size_t) index] != id)
                list[(size_t) index] = id;
        }
    }

    changed();
}

void ReadoutStrip::changed()
{
    if (onChange)
        onChange();

    repaint();
}

//==============================================================================
void ReadoutStrip::mouseMove (const juce::MouseEvent&) { repaint(); }
void ReadoutStrip::mouseExit (const juce::MouseEvent&) { repaint(); }

void ReadoutStrip::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto l = layout();

    // Nothing is acted on yet. The three flags describe where the press began, and pressedClose is
    // only set together with a valid pressedCell.
    pressedAdd = l.showAdd && l.addArea.contains (position);
    pressedCell = cellAt (position);
    pressedClose = pressedCell >= 0 && l.crossBox (pressedCell).contains (position);
    dragFrom = dragTo = -1;
    dragOffset = 0;
    dragging = false;
    pressX = position.x;
}

void ReadoutStrip::mouseDrag (const juce::MouseEvent& event)
{
    // A press on the cross never becomes a drag, so a small slip of the hand can't reorder cells
    // in place of removing one.
    if (pressedCell < 0 || pressedClose)
        return;

    const auto dx = event.getPosition().x - pressX;

    // Up to 2 px of movement still counts as a click. Once the drag has begun the threshold no
    // longer applies, so returning to the start doesn't turn it back into a click.
    if (! dragging && std::abs (dx) <= 2)
        return;

    const auto visible = layout().visible;

    if (pressedCell >= visible)
        return;

    dragging = true;
    dragFrom = pressedCell;
    // Keeps the dragged cell between the first and last visible slots. With 5 visible cells and a
    // drag from cell 1, the offset runs from -112 to 336.
    dragOffset = juce::jlimit (-dragFrom * cellWidth, (visible - 1 - dragFrom) * cellWidth, dx);
    // Picks the nearest slot: from cell 1, an offset of 50 gives 1.45 and stays at 1, while 60
    // gives 1.54 and lands on 2.
    const auto landing = (int) std::nearbyint ((double) dragOffset / cellWidth + dragFrom);
    dragTo = juce::jlimit (0, visible - 1, landing);
    repaint();
}

void ReadoutStrip::mouseUp (const juce::MouseEvent& event)
{
    if (dragging)
    {
        if (dragTo != dragFrom && chosen != nullptr && juce::isPositiveAndBelow (dragFrom, (int) chosen->size())
            && juce::isPositiveAndBelow (dragTo, (int) chosen->size()))
        {
            // After the erase, dragTo is already the final position and needs no correction.
            // Moving 0 to 2 in {0, 3, 4, 9} leaves {3, 4, 9} and then gives {3, 4, 0, 9}.
            const auto id = (*chosen)[(size_t) dragFrom];
            chosen->erase (chosen->begin() + dragFrom);
            chosen->insert (chosen->begin() + dragTo, id);

            if (onChange)
                onChange();
        }

        dragFrom = dragTo = -1;
        dragOffset = 0;
        dragging = false;
        pressX = 0;
        pressedCell = -1;
    }
    else
    {
        const auto position = event.getPosition();
        const auto l = layout();

        // Press and release both have to fall on the button, so sliding off it before letting go
        // cancels the click.
        if (pressedAdd && l.showAdd && l.addArea.contains (position))
        {
            openMenu (-1, l.addArea);
        }
        else if (pressedCell >= 0)
        {
            // Removal also needs the release on the cross. Letting go elsewhere in the same cell
            // falls through to the next test and opens the cell's menu.
            if (pressedClose && l.crossBox (pressedCell).contains (position))
            {
                if (chosen != nullptr && juce::isPositiveAndBelow (pressedCell, (int) chosen->size()))
                {
                    chosen->erase (chosen->begin() + pressedCell);

                    if (onChange)
                        onChange();
                }
            }
            else if (cellAt (position) == pressedCell)
            {
                openMenu (pressedCell, l.cell (pressedCell));
            }
        }

        // Runs while a menu just opened is still showing, since openMenu returns at once; the
        // menu's target is kept in menuFor and in its callback.
        pressedCell = -1;
        pressedAdd = pressedClose = false;
    }

    repaint();
}

//==============================================================================
juce::String ReadoutStrip::tooltipAt (juce::Point<int> position) const
{
    // No tooltip during a drag or over an open menu, where it would cover what the user is aiming
    // at.
    if (dragging || menuFor != -2 || chosen == nullptr)
        return {};

    const auto l = layout();

    if (l.showAdd && l.addArea.contains (position))
        return "Add a readout\nChoose another figure for the strip.";

    if (! readingFor)
        return {};

    // Requires a visible cell because paint draws no badge without one, even though hidden is then
    // above 0.
    if (l.hidden > 0 && l.visible > 0 && l.badge.contains (position))
    {
        juce::StringArray entries;

        for (auto i = (size_t) l.visible; i < chosen->size(); ++i)
        {
            const auto id = (Rd) (*chosen)[i];
            const auto& info = readingInfo (id);
            const auto reading = readingFor (id);
            auto entry = juce::String (info.name) + " " + valueText (id, info.decimals, reading);

            if (const auto unit = unitText (id, reading); unit.isNotEmpty())
                entry << " " << unit;

            entries.add (entry);
        }

        return "More readings\n" + entries.joinIntoString (palette::separator);
    }

    const auto cell = cellAt (position);

    if (cell < 0)
        return {};

    const auto id = (Rd) (*chosen)[(size_t) cell];
    const auto& info = readingInfo (id);
    // The help text is declared as UTF-8 and has to be decoded as such; JUCE's plain char
    // constructor is meant for ASCII.
    auto tip = juce::String (info.name) + "\n" + juce::String::fromUTF8 (info.help);

    if (const auto detail = readingFor (id).detail; detail.isNotEmpty())
        tip << " " << detail;

    return tip;
}

juce::String ReadoutStrip::getTooltip()
{
    return tooltipAt (mousePositionIn (*this));
}

//==============================================================================
void ReadoutStrip::paint (juce::Graphics& g)
{
    // drawCell calls readingFor without testing it, and calling an empty std::function throws, so
    // this check has to come first.
    if (chosen == nullptr || ! readingFor)
        return;

    const auto mouse = isMouseOver (false) ? mousePositionIn (*this) : nowhere;
    const auto l = layout();

    // Drawn before the early return below, so that an empty strip still offers a way to add its
    // first reading.
    if (l.showAdd)
        drawAddButton (g, l, l.addArea.contains (mouse));

    if (l.visible == 0)
        return;

    if (sourceIndex == ReadoutSource::live)
    {
        g.setColour (darkPanel);
        g.fillRoundedRectangle (juce::Rectangle<int> (l.blockX, 7, l.blockWidth, 64).toFloat(), 8.0f);
    }
    else
    {
        g.setColour (palette::outline);
        g.drawRoundedRectangle ((float) l.blockX + 0.5f, 7.5f, (float) l.blockWidth - 1.0f, 63.0f, 8.0f, 1.0f);
    }

    for (int i = 0; i < l.visible; ++i)
    {
        const auto id = (Rd) (*chosen)[(size_t) i];

        if (dragging)
        {
            // Skipped here and drawn after the loop, so that it floats above its neighbours.
            if (i == dragFrom)
                continue;

            auto x = l.cellX (i);
            // Cells between the two slots move over to close the old gap and open the new one.
            // Dragging 0 to 2 shifts cells 1 and 2 left by 112 px and leaves 3 in place; dragging
            // 3 to 1 shifts 1 and 2 right.
            if (dragFrom < dragTo && i > dragFrom && i <= dragTo)
                x -= cellWidth;
            else if (dragFrom > dragTo && i >= dragTo && i < dragFrom)
                x += cellWidth;

            drawCell (g, { x, cellTop, cellWidth, cellHeight }, id, menuFor == i, false, mouse);
        }
        else
        {
            const auto x = l.cellX (i);
            const auto hovered = mouse.x >= x && mouse.x < x + cellWidth && mouse.y >= cellTop && mouse.y <= 66;
            drawCell (g, l.cell (i), id, hovered || menuFor == i, false, mouse);
        }
    }

    if (dragging && juce::isPositiveAndBelow (dragFrom, l.visible))
        drawCell (g, { l.cellX (dragFrom) + dragOffset, cellTop, cellWidth, cellHeight },
                  (Rd) (*chosen)[(size_t) dragFrom], false, true, mouse);

    if (l.hidden > 0)
    {
        g.setFont (fonts->font (12.0f, 500));
        g.setColour (palette::textDim);
        g.drawText ("+" + juce::String (l.hidden), l.badge, juce::Justification::centred, false);
    }

    // Comes last because the tag covers y 0 to 14 and overlaps the panel, whose top edge is at 7.
    drawSourceTag (g, l);
}

void ReadoutStrip::drawAddButton (juce::Graphics& g, const Layout& l, bool hovered) const
{
    // An open menu takes priority over hovering in each colour choice below.
    const auto open = menuFor == -1;
    const juce::Rectangle<float> area ((float) l.x0 + 0.5f, 7.5f, 15.0f, 63.0f);

    g.setColour (open ? palette::accentTint : hovered ? palette::hover
                                                      : palette::raised);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (open ? palette::accent : palette::outline);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    const auto c = area.getCentre();
    g.setColour (open ? palette::accent : hovered ? palette::text
                                                  : palette::textSubtle);
    g.drawLine (c.x - 4.0f, c.y, c.x + 4.0f, c.y, 2.0f);
    g.drawLine (c.x, c.y - 4.0f, c.x, c.y + 4.0f, 2.0f);
}

void ReadoutStrip::drawSourceTag (juce::Graphics& g, const Layout& l) const
{
    const auto text = readoutSourceName (sourceIndex);
    const auto font = fonts->font (10.0f, 600);
    const auto tw = textWidth (font, text);
    const auto lamp = hasLamp (sourceIndex);
    const auto e = (float) l.blockX;

    g.setColour (sourceIndex == ReadoutSource::live ? darkPanel : palette::window);
    // The fill hides the panel's outline behind the tag. The lamp adds 11 px, 6 for the dot and 5
    // for the gap, which is also why the text starts at 26 and not 15.
    g.fillRoundedRectangle (e + 9.0f, 0.0f, tw + 12.0f + (lamp ? 11.0f : 0.0f), 14.0f, 7.0f);

    if (lamp)
    {
        const auto x = e + 15.0f;

        if (signalPresent)
        {
            g.setColour (palette::good.withAlpha ((juce::uint8) 0x4c));
            g.fillEllipse (x - 3.0f, 1.0f, 12.0f, 12.0f);
        }

        g.setColour (signalPresent ? palette::good : palette::outlineHover);
        g.fillEllipse (x, 4.0f, 6.0f, 6.0f);
    }

    g.setFont (font);
    g.setColour (sourceIndex == ReadoutSource::live ? palette::textMuted : palette::textDim);
    g.drawText (text, juce::Rectangle<float> (e + (lamp ? 26.0f : 15.0f), 0.0f, tw + 2.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void ReadoutStrip::drawCell (juce::Graphics& g, juce::Rectangle<int> cell, Rd id, bool highlighted, bool dragged,
                             juce::Point<int> mouse) const
{
    const auto& info = readingInfo (id);
    // Fetched once, so that the number, unit, colour and bar of one drawing all come from the same
    // reading.
    const auto reading = readingFor (id);
    const auto area = cell.toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (dragged)
    {
        g.setColour (juce::Colour (0x73000000));
        g.fillRoundedRectangle (x - 2.0f, y + 4.0f, w + 4.0f, h + 4.0f, 8.0f);
        g.setColour (palette::raised);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (palette::outlineHover);
        g.drawRoundedRectangle (insetHalfPixel (area), 6.0f, 1.0f);
    }
    else if (highlighted)
    {
        g.setColour (palette::hover);
        g.fillRoundedRectangle (area, 6.0f);
    }

    // Leaves 10 px at each side, so text and bar are 92 px wide in a 112 px cell. The jmax and
    // jmin calls keep sizes from turning negative in a smaller rectangle.
    const auto tw = juce::jmax (0, cell.getWidth() - 20);
    const auto lh = juce::jmax (0, juce::jmin (cell.getHeight() - 16, 12));

    const auto labelFont = fonts->font (11.0f, 500);
    g.setFont (labelFont);
    g.setColour (palette::textDim);
    g.drawText (info.label, cell.getX() + 10, cell.getY() + 8, tw, lh, juce::Justification::centredLeft, true);

    if (reading.warning != 0)
        drawWarningMark (g, x + 10.0f + textWidth (labelFont, info.label) + 4.0f,
                         (float) (cell.getY() + 8 + lh / 2), warningColour (reading.warning));

    if (highlighted && ! dragged)
    {
        // Has to match Layout::crossBox, which the mouse handlers test: the right edge minus 20 is
        // the cell's left plus 92, and the top plus 4 is 15.
        const juce::Rectangle<int> box (cell.getRight() - 20, cell.getY() + 4, 16, 16);
        const auto lit = box.contains (mouse);

        if (lit)
        {
            g.setColour (darkPanel);
            g.fillEllipse (box.toFloat());
        }

        strokeCross (g, box.toFloat().getCentre(), 3.0f, 1.6f, lit ? palette::text : palette::textSubtle);
    }

    // At the normal height of 56, 28 px remain under the label; after a gap of 2 the value gets
    // its full 22, starting at y 33.
    const auto rest = juce::jmax (0, cell.getHeight() - 16 - lh);
    const auto gap = juce::jmin (rest, 2);
    const auto vh = juce::jmin (rest - gap, 22);
    const auto vy = cell.getY() + 8 + lh + gap;

    const auto value = valueText (id, info.decimals, reading);
    const auto unit = unitText (id, reading);
    auto uw = 0;

    if (unit.isNotEmpty())
    {
        const auto unitFont = fonts->font (10.0f, 400);
        // The unit is measured first and the value gets the rest. A 14.6 px unit takes 17 px with
        // its spacing, leaving 75 of the 92.
        uw = juce::jmin (tw, (int) (textWidth (unitFont, unit) + 3.0f));
        g.setFont (unitFont);
        g.setColour (palette::textDim);
        g.drawText (unit, cell.getX() + 10 + tw - uw, vy + 6, uw, juce::jmax (0, vh - 6),
                    juce::Justification::centredRight, true);
    }

    // Dashes and texts without a digit are set smaller than figures.
    g.setFont (fonts->font (containsDigit (value) ? 19.0f : 17.0f, 500));
    g.setColour (reading.warning != 0 ? warningColour (reading.warning)
                 : reading.valid      ? palette::text
                                      : palette::textFaint);
    g.drawText (value, cell.getX() + 10, vy, tw - uw, vh, juce::Justification::centredRight, true);

    // Also protects the division below, since span would be 0 for these readings.
    if (! info.hasBar())
        return;

    const auto trackX = x + 10.0f;
    const auto trackY = y + h - 11.0f;
    g.setColour (palette::pressed);
    g.fillRoundedRectangle (trackX, trackY, (float) tw, 3.0f, 1.5f);

    // The empty track stays visible, so the cell keeps its look while there is no number to place.
    if (! showsNumber (reading))
        return;

    // The span may be negative: null depth runs from 0 to -120, so -60 gives -60 / -120 = 0.5 and
    // the bar grows as the null deepens.
    const auto span = info.barMax - info.barMin;
    const auto p = juce::jlimit (0.0f, 1.0f, (reading.value - info.barMin) / span);
    const auto r = info.hasReference() ? juce::jlimit (0.0f, 1.0f, (info.barReference - info.barMin) / span) : 0.0f;
    // The fill runs between the reference and the value, on whichever side the value lies. A level
    // change of -3 dB gives p = 0.25 against r = 0.5, which fills 23 to 46 px. Without a reference
    // r is 0, so it starts at the left edge.
    const auto from = juce::jmin (p, r), to = juce::jmax (p, r);

    if (to > from)
    {
        g.setColour (reading.warning != 0 ? warningColour (reading.warning) : palette::textDim);
        g.fillRoundedRectangle (trackX + from * (float) tw, trackY, (to - from) * (float) tw, 3.0f, 1.5f);
    }

    if (info.hasReference())
    {
        // Drawn after the fill so that it stays visible on top. The tick is 7 px high and reaches
        // 2 px beyond the 3 px track above and below.
        g.setColour (palette::textMuted);
        g.fillRect (trackX + r * (float) tw - 0.5f, y + h - 13.0f, 1.0f, 7.0f);
    }
}

} // namespace vesperine
