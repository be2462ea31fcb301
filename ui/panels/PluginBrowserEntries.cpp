/*
 * Turns the catalogue's plug-in descriptions into flat rows with fixed tops and heights, which the
 * row views then draw and hit-test. A rebuild filters and sorts the plug-ins, then appends
 * headings, plug-in rows, a message when there are none, and failed files, while one running y
 * hands out their positions; after that it settles the selection and tells the owner. Keyboard
 * movement works on those finished rows, so it depends on the positions of the last rebuild. The
 * status text reads the catalogue afresh and ignores the search field.
 */
#include "ui/panels/PluginBrowser.h"

#include "hosting/OwnProduct.h"
#include "platform/ThreadRules.h"
#include "ui/controls/Palette.h"

#include <algorithm>
#include <cmath>

// The browser's entries, read from the catalogue through the search words and
// grouped by category or maker; the keyboard's selection among them; and the
// status line's text about the catalogue.

namespace vesperine
{

namespace
{
/** The search words: lower case, split at spaces, empty pieces dropped. */
juce::StringArray searchWords (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text.toLowerCase(), " ", "");

    // Runs backwards so that removing a piece doesn't shift the ones still to be checked. " Foo
    // bar" gives "foo" and "bar"; a text of spaces alone gives no words and so filters nothing.
    for (int i = words.size(); --i >= 0;)
        if (words[i].trim().isEmpty())
            words.remove (i);

    return words;
}

/** True when every word occurs in the lower-cased haystack. */
bool containsAll (const juce::String& lowerHaystack, const juce::StringArray& words)
{
    // Without words the result is true, so an empty search also lets failed files through.
    for (const auto& word : words)
        if (! lowerHaystack.contains (word))
            return false;

    return true;
}

// Each word may match in a different field, so a maker and part of a name can be typed together.
// The spaces between the fields keep a word, which holds none itself, from matching across two of
// them. The category counts even while the list is grouped by maker.
bool passesWords (const juce::PluginDescription& d, const juce::StringArray& words)
{
    if (words.isEmpty())
        return true;

    const auto haystack = d.name + " " + d.descriptiveName + " " + d.manufacturerName + " "
                        + PluginBrowser::categoryOf (d) + " " + d.pluginFormatName;
    return containsAll (haystack.toLowerCase(), words);
}

/** "maker · format", or the format alone without a maker. */
juce::String withFormat (const juce::String& first, const juce::String& formatName)
{
    return first.isEmpty() ? formatName : first + palette::separator + formatName;
}

/** The file name of an absolute path; any other text unchanged. */
juce::String fileNamePart (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text).getFileName() : text;
}
} // namespace

//==============================================================================
void PluginBrowser::addHeading (const juce::String& title, int& y)
{
    Entry entry;
    entry.kind = heading;
    entry.title = title;
    entry.y = y;
    // Must be read before the push_back below, since an empty list is what marks the first row.
    entry.height = entries.empty() ? 24 : 30;
    y += entry.height;
    entries.push_back (std::move (entry));
}

void PluginBrowser::rebuildList()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The selection is remembered as an identifier string because its index means nothing once
    // entries is cleared and refilled below.
    juce::String remembered;

    if (juce::isPositiveAndBelow (selectedIndex, (int) entries.size()) && entries[(size_t) selectedIndex].kind == plugin)
        remembered = entries[(size_t) selectedIndex].description.createIdentifierString();

    const auto words = searchWords (search.getText());
    auto& knownList = catalogue.getKnownList();

    std::vector<GroupedPlugin> pairs;

    for (const auto& description : knownList.getTypes())
        if (! isOwnProduct (description) && passesWords (description, words))
            pairs.emplace_back (groupNameOf (description), description);

    // Sorting puts equal group names side by side, and the loop over pairs relies on that: it adds
    // a heading wherever the name differs from the previous pair's.
    std::sort (pairs.begin(), pairs.end(), sortsBefore);

    entries.clear();
    recentEntries.clear();

    // An empty currentIdentifier marks no row as current.
    const auto isCurrent = [this] (const juce::PluginDescription& d) { return currentIdentifier.isNotEmpty() && d.createIdentifierString() == currentIdentifier; };

    juce::StringArray recentLines;
    recentLines.addLines (catalogue.getDataFolder().getChildFile ("recent.txt").loadFileAsString());

    // The file's line order becomes the column's order, and at most eight rows are kept. A line is
    // skipped when no known plug-in has its identifier, and instruments are left out here although
    // the main list shows them disabled.
    for (const auto& line : recentLines)
    {
        const auto found = knownList.getTypeForIdentifierString (line.trim());

        if (found == nullptr || isOwnProduct (*found) || found->isInstrument || recentEntries.size() >= 8
            || ! passesWords (*found, words))
            continue;

        Entry entry;
        entry.kind = plugin;
        entry.title = found->name;
        entry.detail = withFormat (found->manufacturerName, found->pluginFormatName);
        entry.description = *found;
        entry.enabled = true;
        entry.current = isCurrent (*found);
        recentEntries.push_back (std::move (entry));
    }

    int y = 0;

    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& [group, description] = pairs[i];

        // A first group of two plug-ins takes 0 to 24 for its heading, then 24 to 52 and 52 to 80
        // for its rows; the next heading starts at 80 and its first row at 110.
        if (i == 0 || group != pairs[i - 1].first)
            addHeading (group, y);

        Entry entry;
        entry.kind = plugin;
        entry.title = description.name;
        entry.description = description;
        entry.enabled = ! description.isInstrument;
        entry.current = isCurrent (description);

        if (! entry.enabled)
            entry.detail = "instrument";
        else if (byMaker)
            entry.detail = withFormat (categoryOf (description), description.pluginFormatName);
        else
            entry.detail = withFormat (description.manufacturerName, description.pluginFormatName);

        entry.y = y;
        entry.height = 28;
        y += entry.height;
        entries.push_back (std::move (entry));
    }

    // The search comes first in the choice of text, so a fruitless search during a scan reports
    // the search. This row also counts as the first one, so a "Couldn't scan" heading after it is
    // 30 px high.
    if (pairs.empty())
    {
        Entry entry;
        entry.kind = message;
        entry.y = y;
        entry.height = 44;

        if (! words.isEmpty())
            entry.title = juce::String::fromUTF8 ("No plugin matches \xe2\x80\x9c") + search.getText().trim()
                        + juce::String::fromUTF8 ("\xe2\x80\x9d.");
        else if (catalogue.isScanning())
            entry.title = "Looking for your plugins" + palette::ellipsis;
        else
            entry.title = "No VST3 or VST2 plugins found in the standard folders. Browse for a file, or Rescan.";

        y += entry.height;
        entries.push_back (std::move (entry));
    }

    bool failedHeadingAdded = false;

    for (const auto& file : knownList.getBlacklistedFiles())
    {
        if (! containsAll (file.toLowerCase(), words))
            continue;

        // The exchange returns the old flag and sets it, so the heading appears once, and only if
        // some failed file passes the search.
        if (! std::exchange (failedHeadingAdded, true))
            addHeading ("Couldn't scan", y);

        Entry entry;
        entry.kind = failedFile;
        entry.title = fileNamePart (file);
        entry.detail = "skipped";
        entry.y = y;
        entry.height = 28;
        y += entry.height;
        entries.push_back (std::move (entry));
    }

    contentHeight = y + 4;

    selectedIndex = -1;

    // Only choosable rows are compared, so a remembered plug-in that has been filtered out falls
    // through to the first choosable row. Without one, selectedIndex stays -1.
    if (remembered.isNotEmpty())
        for (int i = 0; i < (int) entries.size(); ++i)
            if (entries[(size_t) i].isChoosable()
                && entries[(size_t) i].description.createIdentifierString() == remembered)
                selectedIndex = i;

    if (selectedIndex < 0)
    {
        const auto first = std::find_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.isChoosable(); });

        if (first != entries.end())
            selectedIndex = (int) std::distance (entries.begin(), first);
    }

    // Without notification, so that showing the grouping doesn't act like a click on a button.
    categoryButton.setToggleState (! byMaker, juce::dontSendNotification);
    makerButton.setToggleState (byMaker, juce::dontSendNotification);
    rescanButton.setEnabled (! catalogue.isScanning());

    // Comes once contentHeight and both row lists are final, as the owner sizes the browser from
    // them. The explicit resized() afterwards lays out the new rows even when the size stays the
    // same.
    if (onContentChanged != nullptr)
        onContentChanged();

    resized();
    list.repaint();
    repaint();
}

void PluginBrowser::moveSelection (int delta)
{
    if (delta == 0)
        return;

    const auto step = delta > 0 ? 1 : -1;
    auto count = std::abs (delta);
    auto position = selectedIndex;

    // Headings, instruments and failed files are passed over without using up the count. With two
    // choosable rows left below, a delta of 5 ends on the second. From -1, moving down starts at
    // row 0, while moving up finds nothing.
    for (auto i = selectedIndex + step; count > 0 && juce::isPositiveAndBelow (i, (int) entries.size()); i += step)
    {
        if (entries[(size_t) i].isChoosable())
        {
            position = i;
            --count;
        }
    }

    if (position == selectedIndex || position < 0)
        return;

    selectedIndex = position;
    list.repaint();

    const auto& row = entries[(size_t) position];
    const auto top = viewport.getViewPositionY();
    const auto visible = viewport.getViewHeight();

    // The 30 px above leave room for a group heading, and the 4 px below match the margin in
    // contentHeight. In a view 200 px high at position 0, a row at 190 ends at 222 with its
    // margin, so the view moves to 22.
    if (row.y - 30 < top)
        viewport.setViewPosition (0, juce::jmax (row.y - 30, 0));
    else if (row.y + row.height + 4 > top + visible)
        viewport.setViewPosition (0, row.y + row.height + 4 - visible);
}

float PluginBrowser::scanProgress() const
{
    const auto state = catalogue.getScanState();

    // Also keeps the division below from dividing by zero. A formatIndex of 1 with scannerProgress
    // 0.5 and numFormats 2 gives 0.75.
    if (! state.hasScanner || state.numFormats <= 0)
        return 1.0f;

    return ((float) state.formatIndex + state.scannerProgress) / (float) state.numFormats;
}

juce::String PluginBrowser::statusText() const
{
    if (catalogue.isScanning())
    {
        const auto name = catalogue.getScanState().itemName;
        return "Scanning, " + juce::String (juce::roundToInt (scanProgress() * 100.0f)) + "%"
             + (name.isEmpty() ? palette::ellipsis : palette::separator + fileNamePart (name));
    }

    auto& knownList = catalogue.getKnownList();
    const auto types = knownList.getTypes();
    // Counts instruments but not this product, as the unfiltered list does.
    const auto n = (int) std::count_if (types.begin(), types.end(), [] (const auto& d) { return ! isOwnProduct (d); });
    auto text = juce::String (n) + (n == 1 ? " plugin" : " plugins");

    if (const auto m = knownList.getBlacklistedFiles().size(); m > 0)
        text << ", " << m << " couldn't be scanned";

    return text;
}

} // namespace vesperine
