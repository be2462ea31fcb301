/*
 * Draws the rack from the rectangles rebuild() stored, adding only small offsets inside them.
 * paint() goes chain by chain: the card, its dot, the name with its status, then the chain's
 * zones, each row before the parts that lie on it. The Add chain box and the drop line follow, the
 * line last so that it lies over the rows. Hovering, dragging and renaming are read from the
 * members the mouse code sets, and nothing is changed here, so a change to them shows only after a
 * repaint.
 */
#include "ui/panels/ChainRack.h"

#include "ui/controls/Icons.h"
#include "ui/controls/Palette.h"

// The rack's content painted: the chain boxes, their rows and icon buttons,
// the Add chain box and the drop line of a drag.

namespace vesperine
{

namespace
{
/** Strokes an icon fitted into a box, keeping its aspect ratio. */
void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> box, float thickness)
{
    // The path is copied and scaled before it is stroked, so the thickness stays in pixels
    // whatever size the icon was drawn at.
    auto fitted = icon;
    fitted.applyTransform (icon.getTransformToScaleToFit (box, true));
    g.strokePath (fitted, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
}

/** The zone's rectangle on the half-pixel grid, so a 1 px outline is crisp. */
juce::Rectangle<float> inset (juce::Rectangle<int> r)
{
    // A rectangle 22 wide at x = 10 becomes 10.5 to 31.5, and a 1 px line centred on those edges
    // fills 10 to 11 and 31 to 32, inside the original bounds. The clamp keeps an empty rectangle
    // from getting a width of -1.
    return { (float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (r.getWidth() - 1, 0),
             (float) juce::jmax (r.getHeight() - 1, 0) };
}

/** Every square button of the rack: a tinted plate when active, a hover
    plate under the mouse, and the icon in a 13 px box.
*/
void drawIconButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Path& icon, bool active,
                     bool hovered, juce::Colour colour)
{
    const auto rect = inset (bounds);

    // Active comes first, so an active button looks the same with the mouse over it.
    if (active)
    {
        // 41 of 255, about 16 % opaque. The cast picks the byte version of withAlpha(); the other
        // one takes a fraction from 0 to 1.
        g.setColour (colour.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (rect, 5.0f);
    }
    else if (hovered)
    {
        g.setColour (palette::hover);
        g.fillRoundedRectangle (rect, 5.0f);
    }

    g.setColour (active ? colour : hovered ? palette::text
                                           : palette::textSubtle);
    // A fixed size around the centre, so icons match between the 22 px header buttons and the 20
    // px row buttons.
    strokeIcon (g, icon, juce::Rectangle<float> (13.0f, 13.0f).withCentre (rect.getCentre()), 1.4f);
}
} // namespace

//==============================================================================
void ChainRack::Content::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto count = chainCount();
    const auto p = processor->playedIndex();
    const auto differenceMode = processor->chainMode == 1 && count >= 2;
    // -1 equals no chain's index, so the comparisons below need no further test of the mode.
    const auto a = differenceMode ? processor->againstIndex() : -1;
    const auto& fonts = *rack->fonts;

    // False throughout a drag, so buttons the mouse passes on the way don't light up.
    const auto hovered = [this] (const Zone& zone) { return ! dragging && zone.bounds.contains (hoverPosition); };

    for (const auto& box : chainBoxes)
    {
        const auto i = box.chain;

        // The boxes date from the last rebuild(), and a chain may have gone since; its box is then
        // skipped.
        if (! juce::isPositiveAndBelow (i, count))
            continue;

        const auto& chain = *processor->chains[(size_t) i];
        const auto b = box.bounds;
        const auto rect = inset (b);

        g.setColour (palette::card);
        g.fillRoundedRectangle (rect, 8.0f);
        // The played chain is tested first, so it keeps the accent outline even if it were also
        // the subtracted one.
        g.setColour (i == p   ? palette::accent.withAlpha ((juce::uint8) 0x8c)
                     : i == a ? palette::pink.withAlpha ((juce::uint8) 0x80)
                              : palette::grid);
        g.drawRoundedRectangle (rect, 8.0f, 1.0f);

        // The colour list may be shorter than the chain list; chains past its end get a neutral
        // dot.
        const auto ownColour = juce::isPositiveAndBelow (i, (int) processor->chainColours.size())
                                 ? processor->chainColours[(size_t) i]
                                 : palette::textGhost;
        // Own colours show only outside difference mode, where the chains other than the played
        // one turn grey instead.
        g.setColour (i == p ? palette::accent : differenceMode ? palette::textGhost
                                                               : ownColour);
        // Its centre is 15 px below the box's top, level with the header buttons, which span 4 to
        // 26.
        g.fillEllipse (11.0f, (float) b.getY() + 11.0f, 8.0f, 8.0f);

        // The open editor has a transparent background, so a name painted here would show through
        // behind the typed text.
        if (i != renameChain)
        {
            const auto nameFont = fonts.font (12.5f, 600);
            g.setFont (nameFont);
            g.setColour (palette::text);
            g.drawText (chain.name, juce::Rectangle<int> (28, b.getY() + 2, w - 34, 26),
                        juce::Justification::centredLeft, true);
            // The measured width places the pencil and the status directly after the name.
            const auto n = textWidth (nameFont, chain.name);

            // Tied to the chainName zone, the same one a double click renames, so the pencil
            // appears exactly where that works.
            bool hint = false;

            if (! dragging)
                for (const auto& zone : zones)
                    if (zone.type == chainName && zone.chain == i && zone.bounds.contains (hoverPosition))
                        hint = true;

            if (hint)
            {
                g.setColour (palette::textSubtle);
                strokeIcon (g, pencilIcon(), { 28.0f + n + 6.0f, (float) b.getY() + 9.5f, 11.0f, 11.0f }, 1.6f);
            }

            const juce::String status = i == p ? "plays" : i == a ? "subtracted"
                                                                  : "";

            if (status.isNotEmpty())
            {
                // The pencil starts 6 px after the name and is 11 wide. Moving the status by 16,
                // from 8 to 24, leaves 7 px between them.
                const auto x = 28.0f + n + 8.0f + (hint ? 16.0f : 0.0f);
                g.setFont (fonts.font (11.0f, 400));
                g.setColour (palette::textDim);
                // The text ends 66 px before the right edge. With w = 300 and a name 200 wide, x
                // is 236 and the width works out at -2, which the clamp turns into 0.
                g.drawText (status, juce::Rectangle<float> (x, (float) b.getY() + 2.0f, juce::jmax (0.0f, (float) w - 6.0f - x - 60.0f), 26.0f),
                            juce::Justification::centredLeft, true);
            }
        }

        for (const auto& zone : zones)
        {
            // Each chain picks its own zones from the whole list. Add chain carries -1 and is left
            // for later.
            if (zone.chain != i)
                continue;

            switch (zone.type)
            {
                case play:
                    drawIconButton (g, zone.bounds, speakerIcon(), i == p, hovered (zone), palette::accent);
                    break;
                case subtract:
                    drawIconButton (g, zone.bounds, subtractIcon(), i == a, hovered (zone), palette::pink);
                    break;
                case removeChain:
                    drawIconButton (g, zone.bounds, crossIcon(), false, hovered (zone), palette::text);
                    break;

                // The row draws its own parts in an inner pass. They come before it in zones, so
                // drawing them as the outer loop meets them would put the row's plate over them.
                case slotRow:
                {
                    const auto s = zone.slot;
                    const auto row = inset (zone.bounds);
                    // Set once the drag has begun, so a plain press does not change the row.
                    const auto pressedRow = dragging && pressedZone.chain == i && pressedZone.slot == s;
                    const auto faulted = isFaulted (i, s);
                    // In order of priority: a dragged row looks pressed even if faulted, and a
                    // fault hides the hover. The row contains its buttons, so it is lit while the
                    // mouse is over one of them.
                    g.setColour (pressedRow       ? palette::pressed
                                 : faulted        ? palette::badTint
                                 : hovered (zone) ? palette::hover
                                                  : palette::raised);
                    g.fillRoundedRectangle (row, 6.0f);
                    g.setColour (faulted ? palette::bad : palette::outline);
                    g.drawRoundedRectangle (row, 6.0f, 1.0f);

                    g.setFont (fonts.font (10.5f, 500));
                    g.setColour (palette::textDim);
                    // Slots count from 0 in the code and from 1 on screen. The number is at most
                    // 16 px wide, ending about where the name begins.
                    g.drawText (juce::String (s + 1),
                                juce::Rectangle<float> (row.getX() + 6.0f, row.getY(),
                                                        juce::jmin (juce::jmax (row.getWidth() - 12.0f, 0.0f), 16.0f),
                                                        row.getHeight()),
                                juce::Justification::centredLeft, true);

                    const auto bypassed = isBypassed (i, s);

                    for (const auto& part : zones)
                    {
                        if (part.chain != i || part.slot != s)
                            continue;

                        if (part.type == slotName)
                        {
                            auto* instance = instanceAt (i, s);
                            g.setFont (fonts.font (12.0f, 500));
                            // A fault outranks a bypass, and either outranks the hover.
                            g.setColour (faulted          ? palette::bad
                                         : bypassed       ? palette::textFaint
                                         : hovered (part) ? palette::text
                                                          : palette::textSoft);
                            // A slot without a plugin keeps its row and buttons but shows no name.
                            g.drawText (instance != nullptr ? instance->getName() : juce::String(), part.bounds,
                                        juce::Justification::centredLeft, true);
                        }
                        else if (part.type == bypass)
                        {
                            // Lit while the plugin is in use, so the flag is the reverse of
                            // bypassed.
                            drawIconButton (g, part.bounds, powerIcon(), ! bypassed, hovered (part), palette::good);
                        }
                        else if (part.type == pluginWindow)
                        {
                            drawIconButton (g, part.bounds, windowIcon(), false, hovered (part), palette::text);
                        }
                        else if (part.type == removePlugin)
                        {
                            drawIconButton (g, part.bounds, crossIcon(), false, hovered (part), palette::text);
                        }
                    }
                    break;
                }

                case addPlugin:
                {
                    const auto rect2 = inset (zone.bounds);
                    const auto over = hovered (zone);
                    juce::Path outline;
                    outline.addRoundedRectangle (rect2, 6.0f);
                    juce::Path dashed;
                    const float dashes[] = { 4.0f, 3.0f };
                    // Turns the outline into the shapes of the dashes, 4 px on and 3 px off, which
                    // is why the result is filled and not stroked. The 2 is the number of entries
                    // in dashes.
                    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
                    g.setColour (over ? palette::outlineHover : palette::outline);
                    g.fillPath (dashed);

                    g.setColour (over ? palette::text : palette::textMuted);
                    strokeIcon (g, plusIcon(),
                                { rect2.getX() + 10.0f, rect2.getCentreY() - 6.0f, 12.0f, 12.0f }, 1.4f);
                    g.setFont (fonts.font (12.0f, 400));
                    // The last character is outside ASCII, so its bytes have to be read as UTF-8.
                    g.drawText (juce::String::fromUTF8 ("Add plugin\xe2\x80\xa6"),
                                juce::Rectangle<float> (rect2.getX() + 30.0f, rect2.getY(), rect2.getWidth() - 40.0f,
                                                        rect2.getHeight()),
                                juce::Justification::centredLeft, true);
                    break;
                }

                // Chain names were drawn with the header, and a row's parts by its slotRow case.
                default:
                    break;
            }
        }
    }

    // Outside the chain loop, so the box is drawn even when there are no chains.
    for (const auto& zone : zones)
    {
        if (zone.type != addChain)
            continue;

        const auto rect = inset (zone.bounds);
        const auto over = zone.bounds.contains (hoverPosition);
        g.setColour (over ? palette::hover : palette::window);
        g.fillRoundedRectangle (rect, 6.0f);
        g.setColour (over ? palette::outlineHover : palette::outline);
        g.drawRoundedRectangle (rect, 6.0f, 1.0f);

        g.setColour (over ? palette::text : palette::textMuted);
        strokeIcon (g, plusIcon(), { rect.getX() + 12.0f, rect.getCentreY() - 6.0f, 12.0f, 12.0f }, 1.4f);
        g.setFont (fonts.font (12.0f, 500));
        g.drawText ("Add chain",
                    juce::Rectangle<float> (rect.getX() + 32.0f, rect.getY(), rect.getWidth() - 44.0f,
                                            rect.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    if (dragging && dropY >= 0)
    {
        g.setColour (palette::accent);
        // 2 px high and centred on dropY. Between a row ending at 60 and one starting at 64, dropY
        // is 62 and the line fills 61 to 63.
        g.fillRoundedRectangle ((float) 12, (float) (dropY - 1), (float) (w - 24), 2.0f, 1.0f);
    }
}

} // namespace vesperine
