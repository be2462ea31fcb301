#pragma once

#include "ReadoutCatalogue.h"
#include "VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The strip of figures above the measurement graph: one 112 px cell per chosen
    reading (label, value, unit, warning mark, a bar placing the value in its
    range), a tag naming the source, a "+" button that adds a reading and a
    "+N" badge for the readings that do not fit.

    A click on a cell replaces its reading through a menu, the cell's cross
    removes it, a drag reorders the cells. The strip keeps no readings: it edits
    the owner's chosen list in place and calls onChange. It is laid out for a
    height of 71 px. Message thread only.
*/
class ReadoutStrip final : public juce::Component,
                           public juce::TooltipClient
{
public:
    ReadoutStrip();
    ~ReadoutStrip() override;

    //==============================================================================
    ReadoutSource sourceIndex = ReadoutSource::live;
    bool signalPresent = false;         ///< lights the lamp of the "Live" and "Input" tags
    std::vector<int>* chosen = nullptr; ///< the chosen ids in display order, not owned
    std::vector<int> available;         ///< the ids offered for the source, in menu order
    std::function<Reading (Rd)> readingFor;
    std::function<void()> onChange;
    juce::LookAndFeel* menuLookAndFeel = nullptr;
    bool rightAligned = false;

    static constexpr int cellWidth = 112;
    static constexpr int cellHeight = 56;
    static constexpr int cellTop = 11;

    //==============================================================================
    /** Where everything lies at the present width and lists. */
    struct Layout
    {
        int visible = 0;      ///< cells shown
        int hidden = 0;       ///< ids behind the "+N" badge
        bool showAdd = false; ///< the "+" button is shown
        int blockWidth = 0;   ///< the panel behind the cells and the badge
        int x0 = 0;           ///< left edge of the content
        int blockX = 0;       ///< left edge of the panel (e)
        juce::Rectangle<int> addArea;
        juce::Rectangle<int> badge;

        int cellX (int index) const { return blockX + 4 + index * cellWidth; }
        juce::Rectangle<int> cell (int index) const { return { cellX (index), cellTop, cellWidth, cellHeight }; }
        juce::Rectangle<int> crossBox (int index) const { return { cellX (index) + 92, 15, 16, 16 }; }
    };

    Layout layout() const;

    /** The visible cell under a point, or -1. */
    int cellAt (juce::Point<int> position) const;

    /** A reading's value as its cell shows it: "—" when not valid, the
        reading's text when it has one, else the number (signed for level change
        and correlation, in kHz from 1000 Hz for the fundamental).
    */
    static juce::String valueText (Rd id, int decimals, const Reading& reading);

    /** The unit shown beside a value, possibly empty. */
    static juce::String unitText (Rd id, const Reading& reading);

    /** The menu of a cell (index >= 0) or of the "+" button (index -1): item id
        = reading id + 1, and 10000 for "Remove".
    */
    juce::PopupMenu makeMenu (int index) const;

    /** What choosing a menu item does; any result, dismissal (0) included,
        closes the menu's highlight and calls onChange.
    */
    void applyMenuResult (int index, int result);

    /** The tooltip for a mouse at a position. */
    juce::String tooltipAt (juce::Point<int> position) const;

    /** Which menu is open: -2 none, -1 the "+" button's, else that cell's. */
    int openMenuIndex() const { return menuFor; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    void openMenu (int index, juce::Rectangle<int> area);
    void drawCell (juce::Graphics&, juce::Rectangle<int> cell, Rd id, bool highlighted, bool dragged,
                   juce::Point<int> mouse) const;
    void drawAddButton (juce::Graphics&, const Layout&, bool hovered) const;
    void drawSourceTag (juce::Graphics&, const Layout&) const;
    void changed();

    int dragFrom = -1;
    int dragTo = -1;
    int dragOffset = 0;
    bool dragging = false;
    int pressX = 0;
    int pressedCell = -1;
    bool pressedAdd = false;
    bool pressedClose = false;
    int menuFor = -2;

    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutStrip)
};

} // namespace vesperine
