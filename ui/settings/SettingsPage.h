#pragma once

#include "ui/controls/Palette.h"
#include "ui/controls/VesperineFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vesperine::settings
{

/** One row of a settings card: a label at the left, and at the right a value
    text or a painter, an optional note and the row's controls.
*/
struct Row
{
    juce::String label;                       ///< the row's label, left
    juce::String help;                        ///< optional: a "?" badge after the label and the tooltip over it
    juce::String note;                        ///< optional small note, right-aligned in the value column
    juce::String value;                       ///< optional value text, right-aligned
    juce::Colour valueColour = palette::text; ///< colour of value

    /** Optional: draws into the value area instead of value. It must capture
        copies of what it draws, never references into the page's sections.
    */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> painter;

    /** Controls at the row's right end, left to right, each with its preferred
        width in pixels; not owned.
    */
    std::vector<std::pair<juce::Component*, int>> controls;

    juce::Rectangle<int> bounds;      ///< set by Page::layoutRows
    juce::Rectangle<int> labelBounds; ///< set by Page::layoutRows; the tooltip's hit area
};

/** A card of rows under an optional title. */
struct Section
{
    juce::String title; ///< may be empty
    std::vector<Row> rows;
    juce::Rectangle<int> titleBounds; ///< set by Page::layoutRows
    juce::Rectangle<int> cardBounds;  ///< set by Page::layoutRows
};

//==============================================================================
/** A settings page: titled sections, each a card of rows, that the page builds
    afresh in rebuild() whenever what it shows changes.

    The page sizes itself: layoutRows() gives its height for a width (so that
    the settings dialog can scroll it), places the controls its rows list and
    hides the others. It paints every text itself and answers tooltips over the
    labels of rows that carry help. A page never edits its rows in place.

    A subclass, at construction, adds each of its controls to components and as
    a hidden child, sets its title and calls rebuild(). After any action of its
    own it calls rebuild(), then onLayoutChanged when set, then repaints.
    Message thread only.
*/
class Page : public juce::Component,
             public juce::TooltipClient
{
public:
    Page();
    ~Page() override;

    /** Clears sections and builds them anew from what the page shows. */
    virtual void rebuild() = 0;

    /** Lays out any block of the page below its cards in the free area given
        and returns its height; the base has none and returns 0.
    */
    virtual int getExtraHeight (juce::Rectangle<int> freeArea);

    void paint (juce::Graphics&) override;

    /** The tooltip for the mouse's position: see tooltipAt(). */
    juce::String getTooltip() override;

    //==============================================================================
    /** Places the page title, the section titles, cards, rows and controls for
        a page of the given width, shows exactly the controls placed and hides
        the rest, and returns the page's height. A section without rows takes
        no room at all.
    */
    int layoutRows (int width);

    /** "label\nhelp" of the first row with help whose label area (labelBounds)
        holds the point, in page coordinates; empty elsewhere.
    */
    juce::String tooltipAt (juce::Point<int> position) const;

    /** The part of a laid-out row's value column left of its controls: where
        its value, its note (with controls) and its painter go.
    */
    static juce::Rectangle<int> valueArea (const Row& row);

    //==============================================================================
    std::function<void()> onLayoutChanged;    ///< set by the dialog; called after the page rebuilt its rows
    juce::String title;                       ///< the page title
    std::vector<Section> sections;            ///< rebuilt by rebuild()
    std::vector<juce::Component*> components; ///< every control the page may show; owned by the subclass
    std::shared_ptr<VesperineFonts> fonts;    ///< the shared typefaces
    juce::Rectangle<int> titleBounds;         ///< set by layoutRows
    std::vector<juce::Component*> shown;      ///< the controls placed by the last layoutRows

    //==============================================================================
    static constexpr int rowHeight = 44;
    static constexpr int controlHeight = 28;
    static constexpr int valueColumnWidth = 280;

private:
    void paintRow (juce::Graphics&, const Row&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

} // namespace vesperine::settings
