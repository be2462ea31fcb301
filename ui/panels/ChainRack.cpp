#include "ui/panels/ChainRack.h"

#include "hosting/PluginFault.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Icons.h"
#include "ui/controls/Palette.h"

namespace vesperine
{

namespace
{
constexpr int maxNameLength = 48;
constexpr int dragThreshold = 5;

//==============================================================================
// Icons on a 24-unit square; the two empty sub-paths at the corners make
// every icon's bounds the full square, so all scale alike.

juce::Path framed (juce::Path p)
{
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (24.0f, 24.0f);
    return p;
}

juce::Path line (juce::Path p, float x1, float y1, float x2, float y2)
{
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
    return p;
}

juce::Path subtractIcon()
{
    juce::Path p;
    p.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
    return framed (line (p, 8.0f, 12.0f, 16.0f, 12.0f));
}

juce::Path powerIcon()
{
    auto p = line ({}, 12.0f, 2.0f, 12.0f, 12.0f);
    constexpr auto pi = juce::MathConstants<float>::pi;
    p.addCentredArc (12.0f, 13.0f, 8.0f, 8.0f, 0.0f, 0.22f * pi, 1.78f * pi, true);
    return framed (p);
}

juce::Path windowIcon()
{
    juce::Path p;
    p.addRoundedRectangle (2.0f, 4.0f, 20.0f, 16.0f, 2.0f);
    p = line (p, 2.0f, 8.0f, 22.0f, 8.0f);
    p = line (p, 6.0f, 4.0f, 6.0f, 8.0f);
    return framed (line (p, 10.0f, 4.0f, 10.0f, 8.0f));
}

juce::Path plusIcon()
{
    return framed (line (line ({}, 12.0f, 5.0f, 12.0f, 19.0f), 5.0f, 12.0f, 19.0f, 12.0f));
}

juce::Path pencilIcon()
{
    juce::Path p;
    p.startNewSubPath (17.0f, 3.0f);
    p.lineTo (21.0f, 7.0f);
    p.lineTo (7.5f, 20.5f);
    p.lineTo (3.0f, 21.0f);
    p.lineTo (3.5f, 16.5f);
    p.closeSubPath();
    return framed (line (p, 15.0f, 5.0f, 19.0f, 9.0f));
}

/** Strokes an icon fitted into a box, keeping its aspect ratio. */
void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> box, float thickness)
{
    auto fitted = icon;
    fitted.applyTransform (icon.getTransformToScaleToFit (box, true));
    g.strokePath (fitted, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
}

/** The zone's rectangle on the half-pixel grid, so a 1 px outline is crisp. */
juce::Rectangle<float> inset (juce::Rectangle<int> r)
{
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

    if (active)
    {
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
    strokeIcon (g, icon, juce::Rectangle<float> (13.0f, 13.0f).withCentre (rect.getCentre()), 1.4f);
}

bool sameZone (const ChainRack::Zone& a, const ChainRack::Zone& b)
{
    return a.type == b.type && a.chain == b.chain && a.slot == b.slot;
}
} // namespace

//==============================================================================
ChainRack::Content::Content (ChainRack& owner, VesperineProcessor& p) : rack (&owner), processor (&p)
{
}

ChainRack::Content::~Content() = default;

ChainRack::Zone ChainRack::Content::zoneAt (juce::Point<int> position) const
{
    for (const auto& zone : zones)
        if (zone.bounds.contains (position))
            return zone;

    return {};
}

juce::AudioPluginInstance* ChainRack::Content::instanceAt (int chain, int slot) const
{
    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return nullptr;

    const auto& slots = processor->chains[(size_t) chain]->slots;
    return juce::isPositiveAndBelow (slot, (int) slots.size()) ? slots[(size_t) slot]->instance.get() : nullptr;
}

int ChainRack::Content::indexOf (const ChainInstance* chain) const
{
    for (int i = 0; i < chainCount(); ++i)
        if (chain != nullptr && processor->chains[(size_t) i].get() == chain)
            return i;

    return -1;
}

bool ChainRack::Content::isBypassed (int chain, int slot) const
{
    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return false;

    const auto& slots = processor->chains[(size_t) chain]->slots;
    return juce::isPositiveAndBelow (slot, (int) slots.size()) && slots[(size_t) slot]->bypassed.load();
}

bool ChainRack::Content::isFaulted (int chain, int slot) const
{
    auto* instance = instanceAt (chain, slot);
    return instance != nullptr && findFaultedPlugin (*instance) != nullptr;
}

//==============================================================================
void ChainRack::Content::rebuild()
{
    const auto w = getWidth();
    const auto count = chainCount();
    const auto differenceMode = processor->chainMode == 1 && count >= 2;
    const auto played = processor->playedIndex();

    zones.clear();
    chainBoxes.clear();

    // A rename follows its chain: to the chain's new place, or closed when it has gone.
    if (renameEditor != nullptr)
    {
        renameChain = indexOf (renameTarget);

        if (renameChain < 0)
            finishRename (false);
    }

    int y = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& chain = *processor->chains[(size_t) i];
        const auto top = y;
        const auto headerY = top + 4;
        auto r = w - 16;

        if (count > 1 || ! chain.slots.empty())
        {
            zones.push_back ({ removeChain, i, -1, { w - 30, headerY, 22, 22 } });
            r -= 22;
        }

        r -= 4;
        zones.push_back ({ play, i, -1, { 8 + r - 22, headerY, 22, 22 } });
        r -= 22;

        if (differenceMode && i != played)
        {
            r -= 4;
            zones.push_back ({ subtract, i, -1, { 8 + r - 22, headerY, 22, 22 } });
            r -= 22;
        }

        const juce::Rectangle<int> nameBounds { 28, headerY, r - 26, 22 };
        zones.push_back ({ chainName, i, -1, nameBounds });

        if (i == renameChain && renameEditor != nullptr)
            renameEditor->setBounds (nameBounds);

        const auto n = (int) chain.slots.size();

        for (int s = 0; s < n; ++s)
        {
            const auto rowTop = top + 30 + 34 * s;
            zones.push_back ({ removePlugin, i, s, { w - 34, rowTop + 5, 20, 20 } });
            zones.push_back ({ pluginWindow, i, s, { w - 54, rowTop + 5, 20, 20 } });
            zones.push_back ({ bypass, i, s, { w - 74, rowTop + 5, 20, 20 } });
            zones.push_back ({ slotName, i, s, { 30, rowTop + 5, w - 110, 20 } });
            zones.push_back ({ slotRow, i, s, { 8, rowTop, w - 16, 30 } });
        }

        const auto addTop = top + 30 + 34 * n;
        zones.push_back ({ addPlugin, i, -1, { 8, addTop, w - 16, 28 } });
        chainBoxes.push_back ({ i, { 0, top, w, addTop - top + 36 } });
        y = addTop + 46;
    }

    zones.push_back ({ addChain, -1, -1, { 0, y, w, 30 } });
    setBounds (getX(), getY(), w, y + 34);
    repaint();
}

//==============================================================================
juce::String ChainRack::Content::getTooltip()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return tooltipAt (getLocalPoint (nullptr, mouse).roundToInt());
}

juce::String ChainRack::Content::tooltipAt (juce::Point<int> position) const
{
    const auto zone = zoneAt (position);

    switch (zone.type)
    {
        case play:
            return processor->chainMode == 1 && chainCount() >= 2
                     ? "Play\nThe chain you hear, and the one the others are subtracted from."
                     : "Play\nThe chain you hear, measured in full: its curve is the bright one. The other chains "
                       "are drawn in their own colours.";
        case subtract:
            return "Subtract\nDifference measures the playing chain minus this one: what one does that the other "
                   "doesn't.";
        case removeChain:
            return chainCount() > 1 ? "Remove chain\nTakes the chain and its plugins out."
                                    : "Empty chain\nTakes its plugins out.";
        case chainName:
            return "Chain name\nDouble-click to rename it. Emptied, it goes back to its number.";
        case slotRow:
        case slotName:
            if (isFaulted (zone.chain, zone.slot))
                return "Crashed\n" + pluginFaultText (instanceAt (zone.chain, zone.slot)->getName());

            return "Plugin\nClick for its window. Drag up or down to change its place in the chain: audio runs top "
                   "to bottom.";
        case bypass:
            return isBypassed (zone.chain, zone.slot)
                     ? "Bypassed\nThis plugin is skipped. Click to put it back in the chain."
                     : "Bypass\nSkips this plugin, so the chain plays without it.";
        case pluginWindow:
            return "Plugin window\nOpens the plugin's own window, to change its settings while Vesperine measures.";
        case removePlugin:
            return "Remove\nTakes the plugin out of the chain.";
        case addPlugin:
            return "Add plugin\nPuts a VST3 or VST2 effect at the end of this chain.";
        case addChain:
            return "Add chain\nAnother chain, to measure beside this one or against it.";
        default:
            return {};
    }
}

//==============================================================================
void ChainRack::Content::mouseMove (const juce::MouseEvent& e)
{
    hoverPosition = e.getPosition();
    repaint();
}

void ChainRack::Content::mouseExit (const juce::MouseEvent&)
{
    hoverPosition = { -1, -1 };
    repaint();
}

void ChainRack::Content::mouseDown (const juce::MouseEvent& e)
{
    hoverPosition = e.getPosition();
    pressedZone = zoneAt (e.getPosition());
    dragging = false;
    dropY = -1;
}

void ChainRack::Content::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedZone.type != slotRow && pressedZone.type != slotName)
        return;

    if (! dragging && juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) < dragThreshold)
        return;

    dragging = true;
    hoverPosition = e.getPosition();

    // The gap nearest the mouse among the pressed chain's gaps; on a tie the upper one.
    int k = 0, bestDistance = std::numeric_limits<int>::max();
    const Zone* last = nullptr;

    const auto consider = [&] (int gapY, int index) {
        const auto distance = std::abs (e.getPosition().y - gapY);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            dropIndex = index;
            dropY = gapY;
        }
    };

    for (const auto& zone : zones)
    {
        if (zone.type != slotRow || zone.chain != pressedZone.chain)
            continue;

        consider (zone.bounds.getY() - 2, k++);
        last = &zone;
    }

    if (last != nullptr)
        consider (last->bounds.getBottom() + 2, k);

    repaint();
}

void ChainRack::Content::mouseUp (const juce::MouseEvent& e)
{
    const auto pressed = pressedZone;
    pressedZone = {};

    if (dragging)
    {
        dragging = false;
        dropY = -1;

        const auto from = pressed.slot;
        const auto to = dropIndex > from ? dropIndex - 1 : dropIndex;

        if (to != from && to >= 0 && juce::isPositiveAndBelow (pressed.chain, chainCount()))
        {
            processor->chains[(size_t) pressed.chain]->moveSlot (from, to);
            processor->refreshMeasured();
        }

        repaint();
        return;
    }

    if (sameZone (zoneAt (e.getPosition()), pressed))
        click (pressed);
}

void ChainRack::Content::click (const Zone& zone)
{
    switch (zone.type)
    {
        case play: processor->setPlayedChain (zone.chain); break;
        case subtract: processor->setAgainstChain (zone.chain); break;
        case removeChain: processor->removeChain (zone.chain); break;
        case removePlugin: processor->removeSlot (zone.chain, zone.slot); break;
        case addChain: processor->addChain(); break;

        case bypass:
        {
            const auto inside = instanceAt (zone.chain, zone.slot) != nullptr;
            processor->setSlotBypassed (zone.chain, zone.slot, ! inside || ! isBypassed (zone.chain, zone.slot));
            break;
        }

        case slotName:
        case pluginWindow:
            if (rack->onOpenPlugin != nullptr)
                rack->onOpenPlugin (instanceAt (zone.chain, zone.slot));
            break;

        case addPlugin:
            if (rack->onAddPlugin != nullptr)
                rack->onAddPlugin (zone.chain, rack->getLocalArea (this, zone.bounds));
            break;

        default:
            break;
    }
}

void ChainRack::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.getPosition());

    if (zone.type == chainName)
        startRename (zone.chain, zone.bounds);
}

//==============================================================================
void ChainRack::Content::startRename (int chain, juce::Rectangle<int> bounds)
{
    finishRename (false);

    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return;

    renameChain = chain;
    renameTarget = processor->chains[(size_t) chain].get();
    renameEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *renameEditor;

    editor.setFont (rack->fonts->font (12.5f, 600));
    editor.setIndents (0, 0);
    editor.setJustification (juce::Justification::centredLeft);

    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        editor.setColour (id, juce::Colours::transparentBlack);

    editor.setColour (juce::TextEditor::textColourId, palette::text);
    editor.setColour (juce::TextEditor::highlightColourId, palette::accent);
    editor.setColour (juce::TextEditor::highlightedTextColourId, palette::onAccent);
    editor.setColour (juce::CaretComponent::caretColourId, palette::text);
    editor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxNameLength, {}), true);
    editor.setText (processor->chains[(size_t) chain]->name, false);
    editor.setTextToShowWhenEmpty ("Chain " + juce::String (chain + 1), palette::textFaint);

    // Each callback acts only while its editor is still the open one.
    const juce::Component::SafePointer<Content> self (this);
    auto* const opened = &editor;
    const auto finish = [self, opened] (bool commit) {
        if (self != nullptr && self->renameEditor.get() == opened)
            self->finishRename (commit);
    };

    editor.onReturnKey = [finish] { finish (true); };
    editor.onFocusLost = [finish] { finish (true); };
    editor.onEscapeKey = [finish] { finish (false); };

    addAndMakeVisible (editor);
    editor.setBounds (bounds);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void ChainRack::Content::finishRename (bool commit)
{
    if (renameEditor == nullptr)
        return;

    renameChain = -1;
    const auto* const target = std::exchange (renameTarget, nullptr);
    const auto typed = renameEditor->getText();

    // The editor is deleted later: this runs from inside its own callbacks.
    std::shared_ptr<juce::TextEditor> closing (renameEditor.release());
    closing->setVisible (false);
    juce::MessageManager::callAsync ([closing] {});

    // The chain the rename started on, wherever it now stands.
    const auto i = indexOf (target);

    if (commit && i >= 0)
    {
        auto& chain = *processor->chains[(size_t) i];
        const auto trimmed = typed.trim();

        if (trimmed != chain.name)
        {
            const auto name = trimmed.substring (0, maxNameLength);
            chain.autoName = name.isEmpty();
            chain.name = name.isEmpty() ? "Chain " + juce::String (i + 1) : name;

            // The measured difference is named after the played and the subtracted chain.
            if (processor->difference != nullptr)
                processor->difference->updateName();

            if (processor->onChainsChanged != nullptr)
                processor->onChainsChanged();
        }
    }

    repaint();
}

//==============================================================================
void ChainRack::Content::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto count = chainCount();
    const auto p = processor->playedIndex();
    const auto differenceMode = processor->chainMode == 1 && count >= 2;
    const auto a = differenceMode ? processor->againstIndex() : -1;
    const auto& fonts = *rack->fonts;

    const auto hovered = [this] (const Zone& zone) { return ! dragging && zone.bounds.contains (hoverPosition); };

    for (const auto& box : chainBoxes)
    {
        const auto i = box.chain;

        if (! juce::isPositiveAndBelow (i, count))
            continue;

        const auto& chain = *processor->chains[(size_t) i];
        const auto b = box.bounds;
        const auto rect = inset (b);

        g.setColour (palette::card);
        g.fillRoundedRectangle (rect, 8.0f);
        g.setColour (i == p   ? palette::accent.withAlpha ((juce::uint8) 0x8c)
                     : i == a ? palette::pink.withAlpha ((juce::uint8) 0x80)
                              : palette::grid);
        g.drawRoundedRectangle (rect, 8.0f, 1.0f);

        const auto ownColour = juce::isPositiveAndBelow (i, (int) processor->chainColours.size())
                                 ? processor->chainColours[(size_t) i]
                                 : palette::textGhost;
        g.setColour (i == p ? palette::accent : differenceMode ? palette::textGhost
                                                               : ownColour);
        g.fillEllipse (11.0f, (float) b.getY() + 11.0f, 8.0f, 8.0f);

        if (i != renameChain)
        {
            const auto nameFont = fonts.font (12.5f, 600);
            g.setFont (nameFont);
            g.setColour (palette::text);
            g.drawText (chain.name, juce::Rectangle<int> (28, b.getY() + 2, w - 34, 26),
                        juce::Justification::centredLeft, true);
            const auto n = textWidth (nameFont, chain.name);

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
                const auto x = 28.0f + n + 8.0f + (hint ? 16.0f : 0.0f);
                g.setFont (fonts.font (11.0f, 400));
                g.setColour (palette::textDim);
                g.drawText (status, juce::Rectangle<float> (x, (float) b.getY() + 2.0f, juce::jmax (0.0f, (float) w - 6.0f - x - 60.0f), 26.0f),
                            juce::Justification::centredLeft, true);
            }
        }

        for (const auto& zone : zones)
        {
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

                case slotRow:
                {
                    const auto s = zone.slot;
                    const auto row = inset (zone.bounds);
                    const auto pressedRow = dragging && pressedZone.chain == i && pressedZone.slot == s;
                    const auto faulted = isFaulted (i, s);
                    g.setColour (pressedRow       ? palette::pressed
                                 : faulted        ? palette::badTint
                                 : hovered (zone) ? palette::hover
                                                  : palette::raised);
                    g.fillRoundedRectangle (row, 6.0f);
                    g.setColour (faulted ? palette::bad : palette::outline);
                    g.drawRoundedRectangle (row, 6.0f, 1.0f);

                    g.setFont (fonts.font (10.5f, 500));
                    g.setColour (palette::textDim);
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
                            g.setColour (faulted          ? palette::bad
                                         : bypassed       ? palette::textFaint
                                         : hovered (part) ? palette::text
                                                          : palette::textSoft);
                            g.drawText (instance != nullptr ? instance->getName() : juce::String(), part.bounds,
                                        juce::Justification::centredLeft, true);
                        }
                        else if (part.type == bypass)
                        {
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
                    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
                    g.setColour (over ? palette::outlineHover : palette::outline);
                    g.fillPath (dashed);

                    g.setColour (over ? palette::text : palette::textMuted);
                    strokeIcon (g, plusIcon(),
                                { rect2.getX() + 10.0f, rect2.getCentreY() - 6.0f, 12.0f, 12.0f }, 1.4f);
                    g.setFont (fonts.font (12.0f, 400));
                    g.drawText (juce::String::fromUTF8 ("Add plugin\xe2\x80\xa6"),
                                juce::Rectangle<float> (rect2.getX() + 30.0f, rect2.getY(), rect2.getWidth() - 40.0f,
                                                        rect2.getHeight()),
                                juce::Justification::centredLeft, true);
                    break;
                }

                default:
                    break;
            }
        }
    }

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
        g.fillRoundedRectangle ((float) 12, (float) (dropY - 1), (float) (w - 24), 2.0f, 1.0f);
    }
}

//==============================================================================
ChainRack::ChainRack (VesperineProcessor& p) : processor (p), fonts (VesperineFonts::shared())
{
    for (auto* button : { &parallelButton, &differenceButton })
    {
        setKind (*button, "segment");
        button->setClickingTogglesState (false);
    }

    parallelButton.setTooltip ("Parallel\nEach chain measured on its own, all drawn together: the playing chain "
                               "bright, the others in their colours.");
    differenceButton.setTooltip ("Difference\nThe playing chain minus another, as one curve: what one does that "
                                 "the other doesn't. Dial one in to match the other.");

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (6);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, palette::pressed);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    content = std::make_unique<Content> (*this, processor);
    viewport.setViewedComponent (content.get(), false);

    parallelButton.onClick = [this] {
        if (processor.chainMode != 0)
        {
            processor.chainMode = 0;
            processor.refreshMeasured();
        }
    };

    differenceButton.onClick = [this] {
        if (processor.chains.size() < 2)
            processor.addChain();

        if (processor.chainMode != 1)
        {
            processor.chainMode = 1;
            processor.refreshMeasured();
        }
    };

    addAndMakeVisible (viewport);
    addAndMakeVisible (modeBox);
    update();
}

ChainRack::~ChainRack()
{
    viewport.setViewedComponent (nullptr, false);
}

bool ChainRack::differenceShown() const noexcept
{
    return processor.chainMode == 1 && processor.chains.size() >= 2;
}

void ChainRack::update()
{
    differenceButton.setToggleState (differenceShown(), juce::dontSendNotification);
    parallelButton.setToggleState (! differenceShown(), juce::dontSendNotification);
    content->setSize (juce::jmax (0, viewport.getWidth() - 8), content->getHeight());
    content->rebuild();
    repaint();
}

void ChainRack::resized()
{
    const auto h = getHeight();
    const auto w = getWidth();
    const auto t = juce::jmin (h, 20);
    const auto modeHeight = juce::jmin (h - t, 28);
    modeBox.setBounds (0, t, w, modeHeight);

    const auto gap = juce::jmin (h - t - modeHeight, 10);
    const auto top = t + modeHeight + gap;
    viewport.setBounds (0, top, w, h - top);
    update();
}

void ChainRack::paint (juce::Graphics& g)
{
    g.setFont (fonts->font (11.0f, 500));
    g.setColour (palette::textDim);
    g.drawText ("Chains", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 16)),
                juce::Justification::centredLeft, true);
}

} // namespace vesperine
