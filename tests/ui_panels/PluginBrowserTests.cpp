/*
 * Drives a real PluginBrowser over a FakeCatalogue and checks its rows, selection, search, footer,
 * mouse handling and rendered pixels. A test fills the catalogue, calls open(), then acts through
 * keys, mouse events, button clicks or catalogue.change(), and reads the browser's members
 * directly. A catalogue change takes effect at once, while typing and button clicks arrive through
 * the message loop and have to be waited for. The grouping flag PluginBrowser::byMaker is static,
 * so it carries over from one browser to the next until the fixture's destructor resets it.
 */
#include "FakeCatalogue.h"

#include "support/MessageLoop.h"
#include "ui/controls/Palette.h"
#include "ui/controls/VesperineLookAndFeel.h"
#include "ui/panels/PluginBrowser.h"
#include "ui_controls/ControlTesting.h"
#include "ui_controls/Rendering.h"

#include <gtest/gtest.h>

namespace vesperine::ui_test
{
namespace
{
// The set covers the special cases: proQ and proQ2 differ in format alone, diva is an instrument,
// mystery has no maker and no category below "Fx", and itself stands for this product, which the
// list leaves out.
const auto proQ = pluginDescription ("Pro-Q", "FabFilter", "Fx|EQ");
const auto proQ2 = pluginDescription ("Pro-Q", "FabFilter", "Fx|EQ", "VST2");
const auto proC = pluginDescription ("Pro-C", "FabFilter", "Fx|Dynamics");
const auto room = pluginDescription ("Valhalla Room", "Valhalla DSP", "Fx|Reverb");
const auto echoboy = pluginDescription ("EchoBoy", "Soundtoys", "Fx|Delay");
const auto diva = pluginDescription ("Diva", "u-he", "Instrument|Synth", "VST3", true);
const auto mystery = pluginDescription ("Mystery Box", "", "Fx");
const auto itself = pluginDescription ("Vesperine", "Wendmoor", "Fx|Analyzer");

/** A browser opened as the editor opens one: sized by the editor's rule
    whenever its content changes.
*/
struct BrowserTest : ::testing::Test
{
    // Detaches the look-and-feel while the browser still exists, then destroys the browser ahead
    // of the members it refers to.
    ~BrowserTest() override
    {
        if (browser != nullptr)
            browser->setLookAndFeel (nullptr);

        browser.reset();
        // Static state would otherwise leak into the next test of the process, which expects
        // grouping by category.
        PluginBrowser::byMaker = false;
    }

    void addStandardSet()
    {
        for (const auto& d : { proQ, proQ2, proC, room, echoboy, diva, mystery, itself })
            catalogue.add (d);
    }

    // Replaces any browser opened before; current is the identifier string of the plug-in whose
    // rows are marked as current.
    PluginBrowser& open (const juce::String& current = {})
    {
        browser = std::make_unique<PluginBrowser> (catalogue, current);
        browser->setLookAndFeel (&lookAndFeel);
        browser->onContentChanged = [this] {
            ++contentChanges;
            auto& b = *browser;
            // Recent rows take 40 pixels below a 38 pixel allowance, with room kept for two: at
            // least 2 * 40 + 38 = 118.
            const auto recentRows = juce::jmax ((int) b.recentEntries.size(), 2) * 40 + 38;
            // The list part is clamped between 160 and maxHeight - 94. An empty catalogue gives a
            // content height of 48, so 118 wins and is raised to 160, for 254 in all. With
            // maxHeight 400 a long list stops at 306, for 400 in all. Taking at least 254 for
            // maxHeight keeps the upper limit from falling below the lower one.
            b.setSize (680, 94 + juce::jlimit (160, juce::jmax (b.maxHeight, 254) - 94, juce::jmax (b.contentHeight, recentRows)));
        };
        // Construction finished before the callback was set, so the first sizing is done by hand.
        browser->onContentChanged();
        return *browser;
    }

    /** Types into the search field and waits for the rebuild it causes. */
    void type (const juce::String& text)
    {
        // Read before the text is set, so the rebuild is noticed whether it happens within
        // setText() or later in the message loop.
        const auto before = contentChanges;
        browser->search.setText (text, true);
        // A failed assertion here returns from this helper alone; the calling test carries on.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return contentChanges > before; }, 2000));
    }

    // Calls the field directly, so no window or keyboard focus is needed.
    void press (int keyCode) { browser->search.keyPressed (juce::KeyPress (keyCode)); }

    // The format narrows plug-in rows only; headings, messages and failed files match by title. In
    // the standard set "Pro-Q" is found at 2, the VST3 row, and with format 2 at 1. Returns -1
    // when nothing matches.
    int indexOf (const juce::String& title, int format = 3) const
    {
        for (int i = 0; i < (int) browser->entries.size(); ++i)
            if (browser->entries[(size_t) i].title == title
                && (browser->entries[(size_t) i].kind != PluginBrowser::plugin
                    || browser->entries[(size_t) i].description.pluginFormatName == "VST" + juce::String (format)))
                return i;

        return -1;
    }

    // A title that is not listed turns -1 into a huge index, and at() throws instead of reading
    // out of bounds. The reference points into entries, so take it afresh after a rebuild.
    const PluginBrowser::Entry& entry (const juce::String& title) { return browser->entries.at ((size_t) indexOf (title)); }

    /** Each row as "kind title y height". */
    std::vector<std::string> rows() const
    {
        // The kind prints as its number: in the expected rows 0 is a heading, 1 a plug-in, 2 a
        // file that couldn't be scanned and 3 a message.
        std::vector<std::string> result;

        for (const auto& e : browser->entries)
            result.push_back ((juce::String ((int) e.kind) + " " + e.title + " " + juce::String (e.y) + " "
                               + juce::String (e.height))
                                  .toStdString());

        return result;
    }

    juce::StringArray recentTitles() const
    {
        juce::StringArray titles;

        for (const auto& e : browser->recentEntries)
            titles.add (e.title);

        return titles;
    }

    // The catalogue and the look-and-feel are declared ahead of the browser that uses them, so
    // they are destroyed after it.
    FakeCatalogue catalogue;
    VesperineLookAndFeel lookAndFeel;
    std::unique_ptr<PluginBrowser> browser;
    // Goes up with each call of onContentChanged, including the one open() makes; type() waits for
    // it to rise.
    int contentChanges = 0;
};
} // namespace

//==============================================================================
TEST_F (BrowserTest, ByCategoryRowsHeadingsAndDetails)
{
    addStandardSet();
    auto& b = open();

    // The first heading is 24 high, later ones 30, and plug-in rows 28. So the second heading
    // starts at 24 + 28 + 28 = 80 and its first row at 110. Plug-ins without a category of their
    // own come under Other, instruments come last, and this product's Analyzer heading is absent.
    const std::vector<std::string> expected {
        "0 EQ 0 24",
        "1 Pro-Q 24 28",
        "1 Pro-Q 52 28",
        "0 Dynamics 80 30",
        "1 Pro-C 110 28",
        "0 Reverb 138 30",
        "1 Valhalla Room 168 28",
        "0 Delay 196 30",
        "1 EchoBoy 226 28",
        "0 Other 254 30",
        "1 Mystery Box 284 28",
        "0 Instruments 312 30",
        "1 Diva 342 28",
    };
    EXPECT_EQ (rows(), expected);
    // The last row ends at 342 + 28 = 370, and 4 pixels follow it.
    EXPECT_EQ (b.contentHeight, 374);

    EXPECT_EQ (b.entries[1].description.pluginFormatName, "VST2"); // VST2 before VST3 under one name
    EXPECT_EQ (entry ("Pro-C").detail, "FabFilter" + palette::separator + "VST3");
    // With no maker the separator goes too, leaving the format alone.
    EXPECT_EQ (entry ("Mystery Box").detail, "VST3");
    EXPECT_FALSE (entry ("Diva").enabled);
    EXPECT_EQ (entry ("Diva").detail, "instrument");
    // Row 0 is a heading, so the selection starts on the first row that can be chosen.
    EXPECT_EQ (b.selectedIndex, 1);
    EXPECT_TRUE (b.categoryButton.getToggleState());
    EXPECT_FALSE (b.makerButton.getToggleState());
}

TEST_F (BrowserTest, ByMakerUnknownMakerLastWithCategoryDetails)
{
    addStandardSet();
    // The same maker as echoboy's, but in capitals: the two spellings keep separate headings.
    catalogue.add (pluginDescription ("Decapitator", "SOUNDTOYS", "Fx|Distortion"));
    auto& b = open();

    juce::StringArray headings;
    // triggerClick() is asynchronous, so the rows may be read only once the flag has changed.
    b.makerButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return PluginBrowser::byMaker; }, 2000));

    for (const auto& e : b.entries)
        if (e.kind == PluginBrowser::heading)
            headings.add (e.title);

    // Makers sort without regard to case, which puts the lower-case one among the others. "Unknown
    // maker" stands last, although by its letters it would come before the heading in front of it.
    EXPECT_EQ (headings.joinIntoString ("|"), "FabFilter|SOUNDTOYS|Soundtoys|u-he|Valhalla DSP|Unknown maker");
    EXPECT_EQ (entry ("Pro-C").detail, "Dynamics" + palette::separator + "VST3");
    EXPECT_EQ (entry ("Mystery Box").detail, "Other" + palette::separator + "VST3");
    EXPECT_TRUE (b.makerButton.getToggleState());
    EXPECT_FALSE (b.categoryButton.getToggleState());

    // The grouping outlives the browser.
    browser->setLookAndFeel (nullptr);
    // The reference b dangles from here on, so what follows goes through browser.
    browser.reset();
    open();
    EXPECT_EQ (browser->entries.front().title, "FabFilter");
}

TEST_F (BrowserTest, ThisProductIsNeverListedOrCounted)
{
    catalogue.add (proQ);
    catalogue.add (itself);
    catalogue.setRecent ({ itself.createIdentifierString(), proQ.createIdentifierString() });
    auto& b = open();

    for (const auto& e : b.entries)
        EXPECT_NE (e.title, "Vesperine");

    EXPECT_EQ (recentTitles().joinIntoString ("|"), "Pro-Q");
    // The catalogue holds two plug-ins, but the footer counts one.
    EXPECT_EQ (b.statusText(), "1 plugin");

    // Searching for the product's own name gives the no-match message, not a hidden row.
    type ("vesperine");
    EXPECT_EQ (b.entries.front().kind, PluginBrowser::message);
}

TEST_F (BrowserTest, MessagesWhenNothingIsListed)
{
    auto& b = open();
    EXPECT_EQ (rows(), std::vector<std::string> { "3 No VST3 or VST2 plugins found in the standard folders. "
                                                  "Browse for a file, or Rescan. 0 44" });
    // The message row is 44 high and the usual 4 pixels follow it. With no row to choose, the
    // selection is -1.
    EXPECT_EQ (b.contentHeight, 48);
    EXPECT_EQ (b.selectedIndex, -1);

    catalogue.startScan (0, 0.1f);
    // startScan() just sets fields; this message is what makes the browser rebuild, and it does so
    // before returning.
    catalogue.change();
    EXPECT_EQ (b.entries.front().title, "Looking for your plugins" + palette::ellipsis);

    // The scan is still on, yet the no-match message takes precedence over the scanning one. The
    // blanks around the search text are left out of the quotation.
    type ("  eq  ");
    // The literal is split after \x9c because a hex escape takes in any hex digits that follow,
    // and the "e" of "eq" is one.
    EXPECT_EQ (b.entries.front().title, juce::String::fromUTF8 ("No plugin matches \xe2\x80\x9c"
                                                                "eq\xe2\x80\x9d."));
}

TEST_F (BrowserTest, SearchWords)
{
    addStandardSet();
    auto& b = open();

    // The words are matched separately, wherever they occur: "fab" is found in the maker and "dyn"
    // in the category. The EQ plug-ins share the maker but lack the second word, so they drop out
    // along with their heading.
    type ("fab  dyn");
    EXPECT_EQ (rows(), (std::vector<std::string> { "0 Dynamics 0 24", "1 Pro-C 24 28" }));

    // Blanks alone filter nothing, so all 13 rows return.
    type ("   ");
    EXPECT_EQ (b.entries.size(), 13u);

    // The format is searched as well, which leaves just one of the two rows of the same name.
    type ("VST2");
    EXPECT_EQ (rows(), (std::vector<std::string> { "0 EQ 0 24", "1 Pro-Q 24 28" }));
}

TEST_F (BrowserTest, FailedFilesByFileNameFoundByTheirFolder)
{
    catalogue.add (proQ);
    catalogue.knownList.addToBlacklist ("/home/ann/.vst3/Broken Things/Crashy.vst3");
    // Not an absolute path, so there is no file name to take from it and the text is shown
    // unchanged.
    catalogue.knownList.addToBlacklist ("not-a-path");
    auto& b = open();

    // Failed files follow the plug-ins under a heading of their own: 24 + 28 = 52 for the heading,
    // then 52 + 30 = 82 for the first file.
    EXPECT_EQ (rows(), (std::vector<std::string> { "0 EQ 0 24", "1 Pro-Q 24 28", "0 Couldn't scan 52 30",
                                                   "2 Crashy.vst3 82 28", "2 not-a-path 110 28" }));
    EXPECT_EQ (b.entries[3].detail, "skipped");
    EXPECT_FALSE (b.entries[3].enabled);
    EXPECT_EQ (b.statusText(), "1 plugin, 2 couldn't be scanned");

    // The word occurs in the folder's name, not in the file's. The message concerns plug-ins, so
    // it appears even though a failed file matches. It pushes the heading to 44, where it is 30
    // high because it is no longer the first row, and the file to 74.
    type ("broken");
    EXPECT_EQ (rows(), (std::vector<std::string> { "3 " + juce::String::fromUTF8 ("No plugin matches \xe2\x80\x9c"
                                                                                  "broken\xe2\x80\x9d.")
                                                              .toStdString()
                                                       + " 0 44",
                                                   "0 Couldn't scan 44 30", "2 Crashy.vst3 74 28" }));
}

TEST_F (BrowserTest, RecentHoldsAtMostEightFilteredPlugins)
{
    // None of these three lines may use up one of the eight places: this product, an instrument,
    // and an identifier that no known plug-in has.
    juce::StringArray lines { "  " + itself.createIdentifierString() + " ", diva.createIdentifierString(),
                              "VST3-Gone-1-1" };
    catalogue.add (itself);
    catalogue.add (diva);

    for (int i = 0; i < 10; ++i)
    {
        // Tools with an even number have the maker "Even"; the others have none.
        const auto d = pluginDescription ("Tool " + juce::String (i), i % 2 == 0 ? "Even" : "", "Fx");
        catalogue.add (d);
        lines.add (d.createIdentifierString());
    }

    catalogue.setRecent (lines);
    // Builds the description again with the same name, file and id, which gives the same
    // identifier string as the one in the catalogue.
    auto& b = open (pluginDescription ("Tool 1", "").createIdentifierString());

    EXPECT_EQ (recentTitles().joinIntoString ("|"), "Tool 0|Tool 1|Tool 2|Tool 3|Tool 4|Tool 5|Tool 6|Tool 7");
    EXPECT_EQ (b.recentEntries[0].detail, "Even" + palette::separator + "VST3");
    EXPECT_EQ (b.recentEntries[1].detail, "VST3");
    EXPECT_TRUE (b.recentEntries[1].current);
    EXPECT_FALSE (b.recentEntries[0].current);

    type ("even");
    // The filter runs before the limit of eight: Tool 8 is the ninth plug-in that qualifies, so
    // cutting the list first would have lost it.
    EXPECT_EQ (recentTitles().joinIntoString ("|"), "Tool 0|Tool 2|Tool 4|Tool 6|Tool 8");
}

//==============================================================================
TEST_F (BrowserTest, SelectionFollowsKeysAndSurvivesCatalogueChanges)
{
    addStandardSet();
    auto& b = open();

    // The rows that can be chosen are 1, 2, 4, 6 and so on, since headings are passed over. Three
    // presses from row 1 lead to row 6.
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::downKey);
    EXPECT_EQ (b.selectedIndex, indexOf ("Valhalla Room"));

    // A new plug-in above it moves the row; the selection moves with it.
    catalogue.add (pluginDescription ("Another EQ", "Zed", "Fx|EQ"));
    catalogue.change();
    EXPECT_EQ (b.selectedIndex, indexOf ("Valhalla Room"));

    press (juce::KeyPress::pageDownKey);
    EXPECT_EQ (b.selectedIndex, indexOf ("Mystery Box")); // the last enabled row; the instrument is passed over
    press (juce::KeyPress::pageUpKey);
    // From the last row that can be chosen up to the first is six steps, so one page covers at
    // least that many.
    EXPECT_EQ (b.selectedIndex, indexOf ("Another EQ"));

    int chosen = 0, closed = 0;
    juce::PluginDescription choice;
    b.onChoose = [&] (const juce::PluginDescription& d) { ++chosen; choice = d; };
    b.onClose = [&] { ++closed; };

    press (juce::KeyPress::returnKey);
    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (choice.name, "Another EQ");
    // Escape closes without choosing, so the earlier choice stays the only one.
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (chosen, 1);

    // With no selection, the up key must not create one and return must not choose.
    b.selectedIndex = -1;
    press (juce::KeyPress::upKey);
    EXPECT_EQ (b.selectedIndex, -1);
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (chosen, 1);

    // With a modifier the keys are the text editor's own.
    b.selectedIndex = indexOf ("Pro-C");
    b.search.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (b.selectedIndex, indexOf ("Pro-C"));
}

TEST_F (BrowserTest, TypingResetsTheSelectionToTheFirstEnabledRow)
{
    // Set before opening, so the first build already groups by maker. All three plug-ins then
    // share one heading, with the instrument, which can't be chosen, at row 1.
    PluginBrowser::byMaker = true;
    catalogue.add (pluginDescription ("Analog Lab", "Arturia", "Instrument", "VST3", true));
    catalogue.add (pluginDescription ("Comp FET-76", "Arturia", "Fx|Dynamics"));
    catalogue.add (pluginDescription ("Rev Plate", "Arturia", "Fx|Reverb"));
    auto& b = open();

    // The selection starts at row 2, behind the heading and the instrument, and moves to row 3.
    b.moveSelection (1);
    EXPECT_EQ (b.selectedIndex, indexOf ("Rev Plate"));

    // The text matches all three plug-ins, so the rows stay the same and just the reset moves the
    // selection back to row 2. A catalogue change, in contrast, keeps the selected plug-in.
    type ("arturia");
    EXPECT_EQ (b.selectedIndex, indexOf ("Comp FET-76"));
}

TEST_F (BrowserTest, MovingTheSelectionScrollsItIntoView)
{
    // Two-digit numbers make the order by name the order by number. The content is 24 + 40 * 28 +
    // 4 = 1148 pixels high.
    for (int i = 0; i < 40; ++i)
        catalogue.add (pluginDescription ("Comp " + juce::String (i).paddedLeft ('0', 2), "Acme", "Fx|Dynamics"));

    auto& b = open();
    b.maxHeight = 400;
    // Setting maxHeight resizes nothing by itself, so the sizing rule is run again by hand.
    b.onContentChanged();
    ASSERT_LT (b.viewport.getViewHeight(), b.contentHeight);

    // From row 1 to row 31, at y = 24 + 30 * 28 = 864. Moving down scrolls just far enough to show
    // the row's end at 892 and 4 pixels more.
    b.moveSelection (30);
    const auto& row = b.entries[(size_t) b.selectedIndex];
    EXPECT_EQ (b.viewport.getViewPositionY(), row.y + row.height + 4 - b.viewport.getViewHeight());

    // Back to row 6, at y = 24 + 5 * 28 = 164. Moving up leaves 30 pixels above the row, a
    // heading's height, so the view starts at 134.
    b.moveSelection (-25);
    EXPECT_EQ (b.viewport.getViewPositionY(), b.entries[(size_t) b.selectedIndex].y - 30);

    // Eight steps up are more than the five available, so the selection stops at row 1. Its y of
    // 24 minus 30 would be negative, and the view stops at 0 with the heading visible.
    b.moveSelection (-8);
    EXPECT_EQ (b.viewport.getViewPositionY(), 0);
}

//==============================================================================
TEST_F (BrowserTest, OpeningLooksForNewPluginsAndRescanForgetsFailures)
{
    auto& b = open();
    // Opening asks for one ordinary rescan, which keeps the recorded failures; the button below
    // asks for the forgetting kind, which has its own counter.
    EXPECT_EQ (catalogue.rescans, 1);
    EXPECT_TRUE (b.rescanButton.isEnabled());
    EXPECT_EQ (b.browseButton.getButtonText(), "Browse" + palette::ellipsis);
    EXPECT_EQ (b.browseButton.getTooltip(),
               "Browse for a plugin file\nA plugin outside the standard folders: a .vst3 or a .so.");

    int browses = 0;
    b.onBrowse = [&] { ++browses; };
    b.browseButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return browses == 1; }, 2000));

    b.rescanButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return catalogue.forgettingRescans == 1; }, 2000));

    browser->setLookAndFeel (nullptr);
    browser.reset();
    // With a scan already running, opening asks for no other, so the count stays at 1 and the
    // button is disabled.
    catalogue.startScan (0, 0.0f);
    open();
    EXPECT_EQ (catalogue.rescans, 1);
    EXPECT_FALSE (browser->rescanButton.isEnabled());
}

TEST_F (BrowserTest, FooterCountsAndScanProgress)
{
    catalogue.add (proQ);
    auto& b = open();
    EXPECT_EQ (b.statusText(), "1 plugin");

    catalogue.add (proC);
    catalogue.add (room);
    catalogue.knownList.addToBlacklist ("/a/One.vst3");
    catalogue.knownList.addToBlacklist ("/a/Two.vst3");
    catalogue.change();
    EXPECT_EQ (b.statusText(), "3 plugins, 2 couldn't be scanned");

    catalogue.startScan (1, 0.5f, "/usr/lib/vst3/Thing.vst3");
    catalogue.change();
    // Each of the two formats is half of the whole: (1 + 0.5) / 2 = 0.75.
    EXPECT_FLOAT_EQ (b.scanProgress(), 0.75f);
    EXPECT_EQ (b.statusText(), "Scanning, 75%" + palette::separator + "Thing.vst3");

    // The bar over the footer's divider covers three quarters of the width.
    const auto image = renderComponent (b);
    // The bar is looked for in the pixel row directly above the footer. At a width of 680, less
    // one pixel at either side, three quarters is 508.5, and the tolerance allows for the rounding
    // of its end.
    const auto barY = b.footerArea.getY() - 1;
    int lit = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, barY) == palette::accent)
            ++lit;

    EXPECT_NEAR (lit, 0.75 * (b.getWidth() - 2), 1.0);

    // statusText() reads the catalogue's state as it is now, so no change message is needed.
    // Without an item the ellipsis takes the place of the separator and file name.
    catalogue.scan.itemName = {};
    EXPECT_EQ (b.statusText(), "Scanning, 75%" + palette::ellipsis);

    // With no scanner the text shows 100%, even though progress still holds 0.5.
    catalogue.scan.hasScanner = false;
    EXPECT_EQ (b.statusText(), "Scanning, 100%" + palette::ellipsis);
}

//==============================================================================
TEST_F (BrowserTest, ListHoverAndClicks)
{
    addStandardSet();
    auto& b = open();
    auto& list = b.list;
    // Looks the row up at the time of the call, so the point is right for the rows as they then
    // stand.
    const auto middleOf = [&] (const juce::String& title) {
        const auto& e = entry (title);
        return juce::Point<float> (100.0f, (float) e.y + (float) e.height / 2.0f);
    };

    list.mouseMove (mouseEvent (list, middleOf ("Pro-C"), middleOf ("Pro-C")));
    EXPECT_EQ (b.selectedIndex, indexOf ("Pro-C"));

    // A heading and a disabled row leave the selection where the pointer last put it.
    for (const auto* title : { "Reverb", "Diva" })
    {
        list.mouseMove (mouseEvent (list, middleOf (title), middleOf (title)));
        EXPECT_EQ (b.selectedIndex, indexOf ("Pro-C")) << title;
    }

    // The keys go on from the row the pointer selected.
    press (juce::KeyPress::downKey);
    EXPECT_EQ (b.selectedIndex, indexOf ("Valhalla Room"));

    std::vector<juce::String> chosen;
    b.onChoose = [&] (const juce::PluginDescription& d) { chosen.push_back (d.name); };

    // A press that moves 3 pixels before its release is not a click, even within one row. Clicks
    // on an instrument or a heading choose nothing either.
    drag (list, middleOf ("Pro-C"), { middleOf ("Pro-C") + juce::Point<float> (0.0f, 3.0f) });
    click (list, middleOf ("Diva"));
    click (list, middleOf ("Dynamics"));
    EXPECT_TRUE (chosen.empty());

    click (list, middleOf ("EchoBoy"));
    EXPECT_EQ (chosen, std::vector<juce::String> { "EchoBoy" });
}

TEST_F (BrowserTest, RecentHitTestAndClicks)
{
    catalogue.add (proQ);
    catalogue.add (proC);
    catalogue.setRecent ({ proQ.createIdentifierString(), proC.createIdentifierString() });
    auto& b = open();
    auto& recent = b.recent;
    const auto right = recent.getWidth();
    // The horizontal cases below depend on this width.
    ASSERT_EQ (right, 215);

    struct Case
    {
        int x, y, row;
    };

    // Rows span x from 6 to right - 7. They are 38 high and start 40 apart: row 0 covers y from 30
    // to 67, 68 and 69 are the gap, and row 1 covers 70 to 107. A third row would begin at 110,
    // but there are two entries, so that point hits nothing.
    for (const auto c : { Case { 5, 40, -1 }, Case { 6, 40, 0 }, Case { right - 7, 40, 0 }, Case { right - 6, 40, -1 },
                          Case { 50, 29, -1 }, Case { 50, 30, 0 }, Case { 50, 67, 0 }, Case { 50, 68, -1 },
                          Case { 50, 69, -1 }, Case { 50, 70, 1 }, Case { 50, 107, 1 }, Case { 50, 110, -1 } })
        EXPECT_EQ (recent.rowAt ({ c.x, c.y }), c.row) << c.x << ", " << c.y;

    recent.mouseMove (mouseEvent (recent, { 50.0f, 80.0f }, { 50.0f, 80.0f }));
    EXPECT_EQ (recent.hoveredIndex, 1);
    recent.mouseExit (mouseEvent (recent, { 300.0f, 80.0f }, { 300.0f, 80.0f }));
    EXPECT_EQ (recent.hoveredIndex, -1);

    std::vector<juce::String> chosen;
    b.onChoose = [&] (const juce::PluginDescription& d) { chosen.push_back (d.name); };
    // Both points lie in row 0, so it is the movement that keeps this from choosing. The click
    // after it lands in the gap between the rows.
    drag (recent, { 50.0f, 40.0f }, { { 50.0f, 44.0f } });
    click (recent, { 50.0f, 68.5f });
    EXPECT_TRUE (chosen.empty());

    click (recent, { 50.0f, 80.0f });
    EXPECT_EQ (chosen, std::vector<juce::String> { "Pro-C" });
}

TEST_F (BrowserTest, CurrentRowsShowAGreenDot)
{
    addStandardSet();
    catalogue.setRecent ({ echoboy.createIdentifierString() });
    auto& b = open (echoboy.createIdentifierString());

    ASSERT_TRUE (entry ("EchoBoy").current);
    EXPECT_FALSE (entry ("Pro-C").current);

    // The list is rendered on its own, so its pixels use the same coordinates as the entries' y.
    const auto list = renderComponent (b.list);
    const auto y = entry ("EchoBoy").y;
    EXPECT_EQ (list.getPixelAt (19, y + 13), palette::good);
    EXPECT_NE (list.getPixelAt (19, entry ("Pro-C").y + 13), palette::good);

    const auto recent = renderComponent (b.recent);
    // The first recent row starts at y = 30, and the dot is checked 11 pixels below that.
    EXPECT_EQ (recent.getPixelAt (21, 30 + 11), palette::good);
}

TEST_F (BrowserTest, FocusedSearchFieldGlowsInTheAccent)
{
    auto& b = open();
    // Renders anew on each call, so the same pixel of the search field's top edge can be compared
    // before and after it takes the focus.
    const auto edge = [&] { return renderComponent (b).getPixelAt (200, b.searchArea.getY()); };
    EXPECT_LT (edge().getRed(), 0x40);

    // A component can take the keyboard focus only while it is showing in a window, so the browser
    // becomes one for a while.
    b.addToDesktop (0);
    b.setVisible (true);
    b.search.grabKeyboardFocus();

    if (! test::runMessageLoopUntil ([&] { return b.search.hasKeyboardFocus (true); }, 2000))
        GTEST_SKIP() << "this display gives no window the keyboard focus";

    expectScreenshot (renderComponent (b), "plugin-browser-focused.png");
    EXPECT_GT (edge().getRed(), 0xa0);
    b.removeFromDesktop();
}

// The browser draws these characters as text: Geist must hold them in every
// weight it uses, or they would come out as the font's empty box.
TEST (PluginBrowserText, GeistHoldsQuotesAndArrows)
{
    const auto fonts = VesperineFonts::shared();

    for (const auto weight : { 400u, 500u, 600u })
    {
        auto typeface = fonts->typefaceFor (weight);
        juce::Path missing;
        typeface->getOutlineForGlyph (0x4e00, missing); // a CJK character that Geist does not hold

        for (const auto character : { 0x201c, 0x201d, 0x2191, 0x2193 })
        {
            juce::Path outline;
            typeface->getOutlineForGlyph (character, outline);
            EXPECT_FALSE (outline.isEmpty()) << weight << " " << character;
            EXPECT_NE (outline.toString(), missing.toString()) << weight << " " << character;
        }
    }
}

//==============================================================================
TEST_F (BrowserTest, Screenshots)
{
    addStandardSet();
    catalogue.add (pluginDescription ("Decapitator", "Soundtoys", "Fx|Distortion"));
    catalogue.add (pluginDescription ("Soothe2", "oeksound", "Fx|Dynamics"));
    catalogue.add (pluginDescription ("Ozone Imager", "iZotope", "Fx|Spatial"));
    catalogue.add (pluginDescription ("A Plug-in With A Very Long Name That Will Not Fit Into Its Row At All",
                                      "Some Maker With A Long Name", "Fx|EQ"));
    catalogue.knownList.addToBlacklist ("/home/ann/.vst3/Broken Things/Crashy.vst3");
    catalogue.setRecent ({ echoboy.createIdentifierString(), proQ.createIdentifierString(),
                           room.createIdentifierString() });
    auto& b = open (echoboy.createIdentifierString());
    // Moves the highlight off the row selected at the start, so that the picture shows a selection
    // further down.
    b.moveSelection (2);
    expectScreenshot (renderComponent (b), "plugin-browser-by-category.png");

    b.makerButton.triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return PluginBrowser::byMaker; }, 2000));
    expectScreenshot (renderComponent (b), "plugin-browser-by-maker.png");

    // Both words occur in the catalogue, but no plug-in has the two together, so the message is
    // drawn.
    type ("  reverb delay ");
    expectScreenshot (renderComponent (b), "plugin-browser-no-match.png");

    browser->setLookAndFeel (nullptr);
    browser.reset();
    // Its constructor points HOME at a second temporary folder, and its destructor sets HOME back
    // to the fixture's. The browser below is declared after it and so is destroyed first.
    FakeCatalogue empty;
    empty.startScan (1, 0.5f, "/usr/lib/vst3/Thing.vst3");
    PluginBrowser scanning (empty, {});
    scanning.setLookAndFeel (&lookAndFeel);
    // This browser has no onContentChanged callback to size it, so it gets the smallest height the
    // rule allows, 94 + 160.
    scanning.setSize (680, 254);
    expectScreenshot (renderComponent (scanning), "plugin-browser-scanning.png");
    scanning.setLookAndFeel (nullptr);
}

} // namespace vesperine::ui_test
