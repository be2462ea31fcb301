/*
 * Turns the processor's chains into a flat list of typed rectangles, and answers the mouse and the
 * tooltips by looking a point up in that list. rebuild() writes zones and chainBoxes from top to
 * bottom and sets the component's height from them. A press is kept in pressedZone until the
 * release, which either moves a slot after a drag or hands the zone to click(), and that calls the
 * processor or the rack's callbacks. Zones hold indices, so after the chains change they are out
 * of date until rebuild() has run. A rename lasts longer than that and so tracks its chain by
 * pointer.
 */
#include "ui/panels/ChainRack.h"

#include "hosting/PluginFault.h"
#include "ui/controls/Palette.h"

// The rack's content: its zones and boxes laid out from the processor's
// chains, its tooltips, the mouse (clicks, drags that reorder) and renaming.
// Its painting is in ChainRackPainting.cpp.

namespace vesperine
{

namespace
{
// Applied twice: as the editor's input filter, and again to the trimmed text on its way to the
// processor.
constexpr int maxNameLength = 48;
// Pixels from the press, after rounding: 4.4 is still a click, 4.6 rounds to 5 and starts a drag.
constexpr int dragThreshold = 5;

// Leaves the bounds out, so a zone that a rebuild moved between press and release still counts as
// the same one.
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

// The first hit wins, so the order in which rebuild() pushes overlapping zones decides what a
// point means. A point outside them all gives a default Zone.
ChainRack::Zone ChainRack::Content::zoneAt (juce::Point<int> position) const
{
    for (const auto& zone : zones)
        if (zone.bounds.contains (position))
            return zone;

    return {};
}

// Null for an index out of range, -1 included, and for a slot that holds no plugin. The slot keeps
// ownership of what is returned.
juce::AudioPluginInstance* ChainRack::Content::instanceAt (int chain, int slot) const
{
    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return nullptr;

    const auto& slots = processor->getChains()[(size_t) chain]->slots;
    return juce::isPositiveAndBelow (slot, (int) slots.size()) ? slots[(size_t) slot]->instance.get() : nullptr;
}

// Compares addresses and never dereferences the argument, so a pointer to a chain that is already
// gone may be passed. Null gives -1.
int ChainRack::Content::indexOf (const ChainInstance* chain) const
{
    for (int i = 0; i < chainCount(); ++i)
        if (chain != nullptr && processor->getChains()[(size_t) i].get() == chain)
            return i;

    return -1;
}

bool ChainRack::Content::isBypassed (int chain, int slot) const
{
    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return false;

    const auto& slots = processor->getChains()[(size_t) chain]->slots;
    return juce::isPositiveAndBelow (slot, (int) slots.size()) && slots[(size_t) slot]->bypassed.load();
}

// Joins two states that tooltipAt() tells apart, a crash and a stall, because painting shows both
// the same way.
bool ChainRack::Content::isFaulted (int chain, int slot) const
{
    return processor->isSlotFaulted (chain, slot) || processor->slotStallText (chain, slot).isNotEmpty();
}

//==============================================================================
void ChainRack::Content::rebuild()
{
    // The width is taken as given; the height is a result, set at the end from the rows.
    const auto w = getWidth();
    const auto count = chainCount();
    // With a single chain there is nothing to subtract, so the mode then has no effect on the
    // layout.
    const auto differenceMode = processor->getChainMode() == ChainMode::difference && count >= 2;
    const auto played = processor->playedIndex();

    zones.clear();
    chainBoxes.clear();

    // A rename follows its chain: to the chain's new place, or closed when it has gone.
    if (renameEditor != nullptr)
    {
        // With chain 2 being renamed and chain 0 removed, the target is found at 1 and the editor
        // moves there further down.
        renameChain = indexOf (renameTarget);

        if (renameChain < 0)
            finishRename (false);
    }

    int y = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& chain = *processor->getChains()[(size_t) i];
        const auto top = y;
        const auto headerY = top + 4;
        // Width still free in the header, counted from x = 8, so the next button's right edge is 8
        // + r. At w = 300 the remove button spans 270 to 292, play 244 to 266, and the name 28 to
        // 238.
        auto r = w - 16;

        // A lone chain without plugins has nothing to remove. Play then moves right into the freed
        // place.
        if (count > 1 || ! chain.slots.empty())
        {
            zones.push_back ({ removeChain, i, -1, { w - 30, headerY, 22, 22 } });
            r -= 22;
        }

        r -= 4;
        zones.push_back ({ play, i, -1, { 8 + r - 22, headerY, 22, 22 } });
        r -= 22;

        // The played chain is the one the others are subtracted from, so it gets no such button
        // itself.
        if (differenceMode && i != played)
        {
            r -= 4;
            zones.push_back ({ subtract, i, -1, { 8 + r - 22, headerY, 22, 22 } });
            r -= 22;
        }

        const juce::Rectangle<int> nameBounds { 28, headerY, r - 26, 22 };
        zones.push_back ({ chainName, i, -1, nameBounds });

        // Keeps an open editor on top of its name when the width, the buttons or the chain's place
        // change.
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
            // Pushed after the buttons and the name that lie inside it. Pushed before them, it
            // would be the first hit in zoneAt() and swallow their clicks.
            zones.push_back ({ slotRow, i, s, { 8, rowTop, w - 16, 30 } });
        }

        // Rows are 30 high and 34 apart. With two slots and top = 0 they start at 30 and 64, Add
        // plugin at 98, the box ends at 134 and the next chain starts at 144, a gap of 10.
        const auto addTop = top + 30 + 34 * n;
        zones.push_back ({ addPlugin, i, -1, { 8, addTop, w - 16, 28 } });
        chainBoxes.push_back ({ i, { 0, top, w, addTop - top + 36 } });
        y = addTop + 46;
    }

    // Belongs to no chain, hence the -1 that keeps it out of the per-chain passes when painting.
    // With no chains it is the sole zone, at y = 0.
    zones.push_back ({ addChain, -1, -1, { 0, y, w, 30 } });
    setBounds (getX(), getY(), w, y + 34);
    repaint();
}

//==============================================================================
juce::String ChainRack::Content::getTooltip()
{
    // Asks for the mouse's present place instead of using hoverPosition. A null source tells
    // getLocalPoint() that the point is in screen coordinates.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return tooltipAt (getLocalPoint (nullptr, mouse).roundToInt());
}

// Each text is a short title, a line break and an explanation. Places without a tip give an empty
// string.
juce::String ChainRack::Content::tooltipAt (juce::Point<int> position) const
{
    const auto zone = zoneAt (position);

    switch (zone.type)
    {
        case play:
            return processor->getChainMode() == ChainMode::difference && chainCount() >= 2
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
            // The crash is tested before the stall, so a slot with both reports the crash.
            if (processor->isSlotFaulted (zone.chain, zone.slot))
                return "Crashed\n" + pluginFaultText (instanceAt (zone.chain, zone.slot)->getName());

            if (const auto stall = processor->slotStallText (zone.chain, zone.slot); stall.isNotEmpty())
                return "Stopped responding\n" + stall;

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
    // Painting works out hovering from this point and the zones, so no per-button state has to be
    // kept in step.
    hoverPosition = e.getPosition();
    repaint();
}

void ChainRack::Content::mouseExit (const juce::MouseEvent&)
{
    // Above the first zone, so no zone contains it and nothing stays lit.
    hoverPosition = { -1, -1 };
    repaint();
}

void ChainRack::Content::mouseDown (const juce::MouseEvent& e)
{
    hoverPosition = e.getPosition();
    // A copy, since a rebuild during the press clears the list it came from.
    pressedZone = zoneAt (e.getPosition());
    dragging = false;
    dropY = -1;
}

void ChainRack::Content::mouseDrag (const juce::MouseEvent& e)
{
    // Rows are dragged by their plate or their name. A press on a button never becomes a drag,
    // however far the mouse goes.
    if (pressedZone.type != slotRow && pressedZone.type != slotName)
        return;

    // Tested only until the drag starts: coming back near the press afterwards does not turn it
    // into a click again.
    if (! dragging && juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) < dragThreshold)
        return;

    dragging = true;
    hoverPosition = e.getPosition();

    // The gap nearest the mouse among the pressed chain's gaps; on a tie the upper one.
    int k = 0, bestDistance = std::numeric_limits<int>::max();
    const Zone* last = nullptr;

    // Gaps lie 2 px outside the rows. Two rows at 30 and 64 give gaps at 28, 62 and 96; a mouse at
    // y = 50 is 22, 12 and 46 away, so dropIndex becomes 1 and dropY 62.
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

        // rebuild() pushes rows in slot order, so k is also the index of the slot below this gap.
        consider (zone.bounds.getY() - 2, k++);
        last = &zone;
    }

    // The gap under the last row, whose index is the number of rows: a drop there puts the slot at
    // the end.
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
        // Gaps are counted with the dragged row still in place, and taking it out shifts the later
        // ones up by one. From slot 0, gap 2 gives 1, while gaps 0 and 1 both give 0 and move
        // nothing.
        const auto to = dropIndex > from ? dropIndex - 1 : dropIndex;

        if (to != from && to >= 0 && juce::isPositiveAndBelow (pressed.chain, chainCount()))
        {
            processor->moveSlot (pressed.chain, from, to);
        }

        repaint();
        return;
    }

    // Letting go over another zone cancels the click.
    if (sameZone (zoneAt (e.getPosition()), pressed))
        click (pressed);
}

// Rows and chain names fall through to the default: a row's plate is only a drag handle, and a
// chain name waits for the double click.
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
            // A loaded plugin toggles. A slot without one is set to bypassed whatever its state
            // was.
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
            // The button's bounds are converted to the rack's coordinates, so the receiver need
            // not know where the content is placed within it.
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
    // Drops any rename still open, so there is one editor at a time.
    finishRename (false);

    if (! juce::isPositiveAndBelow (chain, chainCount()))
        return;

    renameChain = chain;
    // Kept for its identity alone: indexOf() looks it up among the living chains.
    renameTarget = processor->getChains()[(size_t) chain].get();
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
    // The true hands the filter to the editor, which deletes it.
    editor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxNameLength, {}), true);
    editor.setText (processor->getChains()[(size_t) chain]->name, false);
    editor.setTextToShowWhenEmpty ("Chain " + juce::String (chain + 1), palette::textFaint);

    // Each callback acts only while its editor is still the open one.
    const juce::Component::SafePointer<Content> self (this);
    // Return hides the editor, and losing the focus then calls finish again. By that time
    // renameEditor is null, the comparison fails and the name is not committed twice.
    auto* const opened = &editor;
    const auto finish = [self, opened] (bool commit) {
        if (self != nullptr && self->renameEditor.get() == opened)
            self->finishRename (commit);
    };

    editor.onReturnKey = [finish] { finish (true); };
    // Clicking elsewhere keeps what was typed; Escape is the key that discards it.
    editor.onFocusLost = [finish] { finish (true); };
    editor.onEscapeKey = [finish] { finish (false); };

    addAndMakeVisible (editor);
    editor.setBounds (bounds);
    // Comes after addAndMakeVisible(), since a component that is not showing cannot take the
    // focus.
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
    // Read before the editor is released, after which renameEditor is null and a nested call
    // returns at the top.
    const auto typed = renameEditor->getText();

    // The editor is deleted later: this runs from inside its own callbacks.
    std::shared_ptr<juce::TextEditor> closing (renameEditor.release());
    closing->setVisible (false);
    // The empty lambda exists to hold the last reference: the editor dies when the message loop
    // drops it, after the present callback has returned. It is a shared_ptr because callAsync()
    // needs a copyable function.
    juce::MessageManager::callAsync ([closing] {});

    // The chain the rename started on, wherever it now stands.
    const auto i = indexOf (target);

    if (commit && i >= 0)
    {
        const auto trimmed = typed.trim();

        // An unchanged name is not sent to the processor. An emptied one is, as an empty string.
        if (trimmed != processor->getChains()[(size_t) i]->name)
            processor->renameChain (i, trimmed.substring (0, maxNameLength));
    }

    repaint();
}

} // namespace vesperine
