#pragma once

#include "ui/controls/VesperineFonts.h"
#include "ui/panels/BrowserCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vesperine
{

class PluginCatalogue;

/** The pop-up in which the user picks a plug-in: every plug-in of the
    catalogue grouped by category or by maker, filtered by a search field, with
    the recently loaded ones in a column at the right, the files that failed to
    scan, the progress of a running scan, and buttons to rescan and to browse
    for a file.

    It loads nothing: a chosen plug-in goes to the owner through onChoose, and
    the owner closes the browser. Instruments and failed files are listed but
    cannot be chosen; this product itself is never listed. The owner sizes the
    browser in onContentChanged from contentHeight, the number of recent
    entries and maxHeight.

    Message thread only.
*/
class PluginBrowser final : public juce::Component,
                            private juce::ChangeListener
{
public:
    /** A browser over the process-wide catalogue, which outlives it. Rows whose
        description has the identifier string currentIdentifier are marked
        current. Opening a browser starts a scan for new plug-ins when none runs.
    */
    PluginBrowser (PluginCatalogue& catalogue, juce::String currentIdentifier);

    /** The same over any catalogue (tests give their own). */
    PluginBrowser (BrowserCatalogue& catalogue, juce::String currentIdentifier);

    /** Stops listening to the catalogue before anything else goes. */
    ~PluginBrowser() override;

    //==============================================================================
    /** Called with the plug-in the user chose: Return in the search field, or a
        click on an enabled plug-in row of the list or the recent column.
    */
    std::function<void (const juce::PluginDescription&)> onChoose;

    std::function<void()> onBrowse;         ///< the Browse button
    std::function<void()> onClose;          ///< Escape in the search field
    std::function<void()> onContentChanged; ///< the end of every rebuild, before the layout

    //==============================================================================
    /** Rebuilds the rows from the catalogue, the search text and the grouping,
        keeping the selection on the same plug-in when it is still listed (a
        selection of -1 chooses the first enabled plug-in row), then calls
        onContentChanged, lays out and repaints.
    */
    void rebuildList();

    /** Moves the selection over the enabled plug-in rows by delta rows (stopping
        at the last one found) and scrolls it into view.
    */
    void moveSelection (int delta);

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The categories, in the order of their ranks 0 to 15. */
    static const juce::StringArray& categoryNames();

    /** The category a plug-in falls into: "Instruments" for an instrument, else
        the first category key that a word of its category field starts with,
        else the first name keyword its names contain, else "Other".
    */
    static juce::String categoryOf (const juce::PluginDescription& description);

    /** The position of a category name (exact, case included) among
        categoryNames(), or 16 for any other text.
    */
    static int categoryRank (const juce::String& groupName);

    /** A row's group name (a category, a maker or "Unknown maker") and its plug-in. */
    using GroupedPlugin = std::pair<juce::String, juce::PluginDescription>;

    /** The order of the rows: by group (category rank, or maker names ignoring
        letter case, then exactly, with "Unknown maker" last), then by plug-in
        name ignoring letter case, then by format name. Reads byMaker.
    */
    static bool sortsBefore (const GroupedPlugin& a, const GroupedPlugin& b);

    /** The group of a plug-in in the current grouping. */
    static juce::String groupNameOf (const juce::PluginDescription& description);

    /** Maker grouping (true) or category grouping (false), shared by every
        browser of the process and kept when a browser closes.
    */
    static inline bool byMaker = false;

    //==============================================================================
    enum EntryKind
    {
        heading = 0,
        plugin = 1,
        failedFile = 2,
        message = 3
    };

    /** One row of the main list or of the recent column. */
    struct Entry
    {
        EntryKind kind = heading;
        juce::String title;                  ///< heading text, plug-in name, file name or message
        juce::String detail;                 ///< the row's second text
        juce::PluginDescription description; ///< for plug-in rows
        bool enabled = false;                ///< can be selected and chosen
        bool current = false;                ///< the owner's current plug-in
        int y = 0;                           ///< top in the list (main list only)
        int height = 0;                      ///< px (main list only)

        /** An enabled plug-in row: one that can be selected and chosen. */
        bool isChoosable() const noexcept { return kind == plugin && enabled; }
    };

    /** Draws a section title upper-cased, bottom-left in the box. */
    static void drawSectionHeading (juce::Graphics& g, const VesperineFonts& fonts, const juce::String& text,
                                    juce::Rectangle<float> box);

    //==============================================================================
    /** The search field: a text editor whose arrow, page, Return and Escape
        keys (without Shift, Ctrl or Alt) drive the browser.
    */
    class Search final : public juce::TextEditor
    {
    public:
        explicit Search (PluginBrowser& owner) : browser (owner) {}

        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;

    private:
        PluginBrowser& browser;
    };

    /** The main list of headings, plug-ins, failed files and messages. */
    class List final : public juce::Component
    {
    public:
        explicit List (PluginBrowser& owner) : browser (owner) {}

        void mouseMove (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** The first entry whose rows hold y, or -1. */
        int entryAt (int y) const;

    private:
        PluginBrowser& browser;
    };

    /** The column of recently loaded plug-ins. */
    class Recent final : public juce::Component
    {
    public:
        explicit Recent (PluginBrowser& owner) : browser (owner) {}

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** The recent row at a point, or -1: 5 px at the left, 6 px at the
            right and the 2 px between rows belong to no row.
        */
        int rowAt (juce::Point<int> point) const;

        int hoveredIndex = -1; ///< the row under the mouse, -1 for none

    private:
        PluginBrowser& browser;
    };

    //==============================================================================
    // What rebuildList() and resized() leave for the row views and painting;
    // the row views also write selectedIndex.

    std::vector<Entry> entries;       ///< the main list
    std::vector<Entry> recentEntries; ///< the recent column, newest first
    int selectedIndex = -1;           ///< an enabled plug-in row of entries, or -1
    int contentHeight = 0;            ///< the main list's content, px
    int maxHeight = 520;              ///< the greatest height the owner allows

    const juce::String currentIdentifier;

    Search search { *this };
    List list { *this };
    Recent recent { *this };
    juce::Viewport viewport;
    juce::TextButton categoryButton { "Category" }, makerButton { "Maker" };
    juce::TextButton rescanButton { "Rescan" }, browseButton;

    juce::Rectangle<int> headerArea, searchArea, segmentArea, footerArea, recentArea;

    /** The scan's progress p from 0 to 1, or 1 without a scanner or a format. */
    float scanProgress() const;

    /** The footer's text: the scan's progress, or the count of plug-ins and of
        files that couldn't be scanned.
    */
    juce::String statusText() const;

private:
    /** Over the given catalogue, or when it is null over the owned one. */
    PluginBrowser (std::unique_ptr<BrowserCatalogue> owned, BrowserCatalogue* given, juce::String identifier);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Appends a heading at the running y: 24 px for the first row, else 30. */
    void addHeading (const juce::String& title, int& y);

    /** Draws a key cap from x on the middle line; returns its right edge. */
    float drawKeyCap (juce::Graphics& g, float x, float middle, const juce::String& text) const;

    /** Draws a key (an empty one as Return) and its label if they fit before
        the Rescan button, moving x past them.
    */
    void drawKeyHint (juce::Graphics& g, float& x, float middle, const juce::String& key,
                      const juce::String& label) const;

    void chooseGrouping (bool maker);

    const std::unique_ptr<BrowserCatalogue> ownedCatalogue;
    BrowserCatalogue& catalogue;
    const std::shared_ptr<VesperineFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowser)
};

} // namespace vesperine
