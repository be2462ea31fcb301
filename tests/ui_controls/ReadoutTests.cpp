/*
 * Checks the catalogue of readings and the ReadoutStrip that shows a choice of them as cells.
 * Plain tests compare the catalogue and the text functions with tables; the fixture Strip drives
 * layout, mouse, menus and tooltips, and StripDrawing looks at painted pixels and recorded text
 * runs. In both fixtures the strip works through a pointer on a vector of ids that the test owns,
 * and asks readingFor for the values. Positions come from strip.layout(), which follows the
 * current ids and width, so those must be set first. A test that opens a menu closes it and calls
 * settleModals() before it goes on.
 */
#include "ControlTesting.h"

#include "ui/controls/Palette.h"
#include "ui/controls/ReadoutStrip.h"

using namespace vesperine;

namespace
{
// Text replaces the formatted number and normally drops the unit with it; keepUnit leaves the unit
// standing, as for "< 0.1" ms.
Reading reading (float value, bool valid, const juce::String& text = {}, bool keepUnit = false)
{
    Reading r;
    r.value = value;
    r.valid = valid;
    r.text = text;
    r.keepUnit = keepUnit;
    return r;
}

const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");
// The strip writes negative values with this sign, not with the ASCII hyphen, so expected texts
// must be built from it.
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");
} // namespace

TEST (ReadoutCatalogue, EveryIdHasItsFixedEntry)
{
    // NaN marks a row without a reference. Zero could not, because level change and correlation
    // have a real reference of 0.
    const auto none = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char *name, *label, *unit, *group;
        int decimals;
        // barMin may be the larger of the two: null depth runs from 0 down to -120. Rows with 0
        // and 0 give the bar no range.
        float barMin, barMax, reference;
    } table[] = {
        { "Latency", "Latency", "smp", "Alignment", 3, 0, 0, none },
        { "Latency in time", "Latency", "ms", "Alignment", 2, 0, 0, none },
        { "Polarity", "Polarity", "", "Alignment", 0, 0, 0, none },
        { "Level change", "Level", "dB", "Level", 2, -6, 6, 0 },
        { "Null depth", "Null", "dB", "Difference", 1, 0, -120, none },
        { "Loudness in", "Pre", "LUFS", "Level", 1, -60, 0, none },
        { "Loudness out", "Post", "LUFS", "Level", 1, -60, 0, none },
        { "Nonlinear", "Nonlinear", "dB", "Difference", 1, -120, 0, none },
        { "Dynamic slope", "Slope", "", "Difference", 2, 0, 2, 1 },
        { "THD", "THD", "dB", "Harmonics", 1, -120, 0, none },
        { "Aliasing", "Aliasing", "dB", "Harmonics", 0, -150, 0, none },
        { "Self-noise", "Noise", "dBFS", "Noise", 0, -150, 0, none },
        { "Loudness", "Loudness", "LUFS", "Level", 1, -60, 0, none },
        { "Peak", "Peak", "dBFS", "Level", 1, -60, 0, none },
        { "RMS", "RMS", "dBFS", "Level", 1, -60, 0, none },
        { "Crest factor", "Crest", "dB", "Level", 1, 0, 20, none },
        { "Correlation", "Corr", "", "Stereo", 2, -1, 1, 0 },
        { "DC offset", "DC", "dB", "Noise", 0, -120, 0, none },
        { "Fundamental", "Tone", "Hz", "Harmonics", 1, 0, 0, none },
        { "THD+N", "THD+N", "dB", "Harmonics", 1, -120, 0, none },
        { "Worst aliasing", "Alias max", "dB", "Harmonics", 0, -150, 0, none },
        { "IMD, SMPTE", "IMD SMPTE", "dB", "Intermodulation", 1, -120, 0, none },
        { "IMD, twin tone", "IMD 19/20k", "dB", "Intermodulation", 1, -120, 0, none },
        { "Gain reduction on a step", "GR", "dB", "Dynamics", 1, 0, 24, none },
        { "Attack", "Attack", "ms", "Dynamics", 1, 0, 0, none },
        { "Release", "Release", "ms", "Dynamics", 0, 0, 0, none },
        { "Release after a short burst", "Rel. burst", "ms", "Dynamics", 0, 0, 0, none },
        { "Detector", "Detector", "", "Dynamics", 0, 0, 0, none },
        { "Sidechain threshold", "Key thr.", "dBFS", "Dynamics", 1, 0, 0, none },
        { "Sidechain ratio", "Key ratio", ":1", "Dynamics", 1, 0, 0, none },
    };
    // A row's position is its id, so rows must stay in id order. A new reading without a row stops
    // the build here.
    static_assert (std::size (table) == numReadings);

    for (int id = 0; id < numReadings; ++id)
    {
        const auto& expected = table[id];
        const auto& info = readingInfo ((Rd) id);
        EXPECT_EQ ((int) info.id, id);
        EXPECT_STREQ (info.name, expected.name) << id;
        EXPECT_STREQ (info.label, expected.label) << id;
        EXPECT_STREQ (info.unit, expected.unit) << id;
        EXPECT_STREQ (info.group, expected.group) << id;
        EXPECT_EQ (info.decimals, expected.decimals) << id;
        EXPECT_EQ (info.barMin, expected.barMin) << id;
        EXPECT_EQ (info.barMax, expected.barMax) << id;
        EXPECT_EQ (info.hasReference(), ! std::isnan (expected.reference)) << id;
        // Compared only where a reference exists, since NaN is unequal even to itself.
        if (info.hasReference())
        {
            EXPECT_EQ (info.barReference, expected.reference) << id;
        }
        // The strip's tooltip can add a reading's detail after the help text, so the help has to
        // end as a full sentence.
        EXPECT_TRUE (juce::String (info.help).endsWithChar ('.')) << id;
    }

    EXPECT_STREQ (readingInfo (Rd::latencySamples).help, "How late the output arrives, to a fraction of a sample.");
    EXPECT_STREQ (readingInfo (Rd::imdTwinTone).help,
                  "19 and 20 kHz played together: what they make down at 1 kHz and beside them, in dB below the "
                  "pair. Audible even when the tones aren't.");
    EXPECT_STREQ (readingInfo (Rd::keyRatio).help,
                  "How hard the key drives it above that: 4:1 turns the main down 3 dB for each 4 dB the key rises.");

    // A stale id from an older state reads as id 0.
    for (const auto stale : { -1, 30, 1000 })
        EXPECT_STREQ (readingInfo ((Rd) stale).name, "Latency") << stale;
}

TEST (ReadoutCatalogue, SourcesOfferTheirLists)
{
    const struct
    {
        ReadoutSource source;
        const char* name;
        // The order counts as well as the content, because the menus list the ids in this order.
        // Live puts 5 and 6 before 4, which keeps the Level readings together.
        std::vector<int> offered;
    } sources[] = {
        { ReadoutSource::live, "Live", { 0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 18 } },
        { ReadoutSource::testBench, "Test bench", { 0, 1, 2, 3, 4, 8, 9, 19, 10, 20, 18, 21, 22, 23, 24, 25, 26, 27, 28, 29, 11 } },
        { ReadoutSource::input, "Input", { 12, 13, 14, 15, 9, 18, 17, 16 } },
        { ReadoutSource::audioFile, "Audio file", { 0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10, 18 } },
    };

    for (const auto& s : sources)
    {
        EXPECT_EQ (readoutSourceName (s.source), s.name);
        EXPECT_EQ (offeredReadings (s.source), s.offered) << s.name;
    }
}

TEST (ReadoutStripText, ValuesAndUnits)
{
    const auto infinity = minus + juce::String::fromUTF8 ("\xe2\x88\x9e");
    const struct
    {
        // 1500 Hz turns into 1.500 kHz, while 999.94 stays in Hz and rounds to 999.9. Level change
        // and correlation carry a plus sign when positive; latency does not. An invalid reading
        // gives a dash and no unit, whatever its value.
        Rd id;
        Reading reading;
        juce::String value, unit;
    } cases[] = {
        { Rd::fundamental, reading (1500.0f, true), "1.500", "kHz" },
        { Rd::fundamental, reading (999.94f, true), "999.9", "Hz" },
        { Rd::levelChange, reading (1.5f, true), "+1.50", "dB" },
        { Rd::levelChange, reading (-1.5f, true), minus + "1.50", "dB" },
        { Rd::correlation, reading (0.5f, true), "+0.50", "" },
        { Rd::nullDepth, reading (-60.04f, true), minus + "60.0", "dB" },
        { Rd::latencySamples, reading (12.0f, true), "12.000", "smp" },
        { Rd::thd, reading (-80.0f, false), dash, "" },
        { Rd::polarity, reading (0.0f, true, "Inverted"), "Inverted", "" },
        { Rd::nullDepth, reading (0.0f, true, infinity), infinity, "" },
        { Rd::attack, reading (0.0f, true, "< 0.1", true), "< 0.1", "ms" },
    };

    for (const auto& c : cases)
    {
        // The caller passes the catalogue's decimals, but the kHz form uses three of its own: the
        // fundamental has 1 in the catalogue and still reads 1.500.
        EXPECT_EQ (ReadoutStrip::valueText (c.id, readingInfo (c.id).decimals, c.reading), c.value) << (int) c.id;
        // The unit is worked out separately from the same reading, so both functions must agree on
        // when Hz becomes kHz.
        EXPECT_EQ (ReadoutStrip::unitText (c.id, c.reading), c.unit) << (int) c.id;
    }
}

//==============================================================================
namespace
{
struct Strip : public ::testing::Test
{
    Strip()
    {
        // The strip keeps the address, so a test can assign to chosen at any time and finds the
        // user's changes in the same vector.
        strip.chosen = &chosen;
        strip.available = offeredReadings (ReadoutSource::live);
        strip.readingFor = [this] (Rd id) {
            Reading r;
            // Makes the value tell which id was asked for: 3 gives -4.5 and 9 gives -13.5. Id 7,
            // nonlinear, is the invalid one.
            r.value = (float) id * -1.5f;
            r.valid = id != Rd::nonlinear;
            if (id == Rd::polarity)
                r.text = "Normal";
            if (id == Rd::levelChange)
                r.detail = "Matched within 0.1 dB.";
            return r;
        };
        strip.onChange = [this] { ++changes; };
        strip.setSize (600, 71);
    }

    // Asks for the layout on each call, so the point follows the order and width in force at that
    // moment.
    juce::Point<float> centreOf (int cell) const { return strip.layout().cell (cell).getCentre().toFloat(); }

    // Declared before the strip and so destroyed after it, which keeps the strip's pointer good
    // for its whole life.
    std::vector<int> chosen { 0, 2, 3 };
    ReadoutStrip strip;
    int changes = 0;
};
} // namespace

TEST_F (Strip, LayoutAtItsWidths)
{
    const struct
    {
        int width;
        std::vector<int> chosen;
        size_t offered;
        bool rightAligned;
        int visible, hidden;
        bool showAdd;
        // The two differ by the 20 px of the add button when it is shown and are equal otherwise.
        // With three cells the block is 3 * 112 + 8 = 344 wide; with the button it is 364, and
        // (600 - 364) / 2 = 118. Right aligned, the start is 600 - 364 = 236. One cell with the
        // badge needs 112 + 8 + 36 = 156, which is why 155 shows none.
        int x0, blockX;
    } cases[] = {
        { 300, { 0, 1, 2, 3, 4 }, 12, false, 2, 3, false, 16, 16 }, // 2 cells, 8 and the badge: 268
        { 155, { 0, 1, 2, 3, 4 }, 12, false, 0, 5, false, 77, 77 },
        { 156, { 0, 1, 2, 3, 4 }, 12, false, 1, 4, false, 0, 0 },
        { 600, { 0, 2, 3 }, 12, false, 3, 0, true, 118, 138 }, // 344 + 20 of 600
        { 600, { 0, 2, 3 }, 12, true, 3, 0, true, 236, 256 },
        { 475, { 0, 2, 3 }, 12, false, 3, 0, false, 65, 65 },  // below 3 * 112 + 140
        { 600, { 0, 2, 3 }, 3, false, 3, 0, false, 128, 128 }, // every offered reading chosen
        { 140, {}, 12, false, 0, 0, true, 60, 80 },
        { 140, {}, 12, true, 0, 0, true, 120, 140 },
        { 139, {}, 12, false, 0, 0, false, 69, 69 },
    };

    for (const auto& c : cases)
    {
        chosen = c.chosen;
        // Cuts the list to its first ids, so the full list is put back at the end of each pass.
        // Otherwise growing from 3 to 12 would fill up with zeros.
        strip.available.resize (c.offered);
        strip.rightAligned = c.rightAligned;
        strip.setSize (c.width, 71);

        const auto l = strip.layout();
        EXPECT_EQ (l.visible, c.visible) << c.width;
        EXPECT_EQ (l.hidden, c.hidden) << c.width;
        EXPECT_EQ (l.showAdd, c.showAdd) << c.width;
        EXPECT_EQ (l.x0, c.x0) << c.width;
        EXPECT_EQ (l.blockX, c.blockX) << c.width;
        strip.available = offeredReadings (ReadoutSource::live);
    }
}

TEST_F (Strip, FiveReadingsAt300PixelsShowTwoCellsAndPlusThree)
{
    chosen = { 0, 1, 2, 3, 4 };
    strip.setSize (300, 71);

    std::vector<ui_test::RecordingRenderer::Run> runs;
    ui_test::renderComponent (strip, &runs);
    const auto fonts = VesperineFonts::shared();
    // Finds the badge by its height and typeface. Comparing typeface pointers works only if the
    // strip drew with the same shared instance.
    const auto badge = std::find_if (runs.begin(), runs.end(), [&] (const auto& run) { return run.height == 12.0f && run.typeface == fonts->medium.get(); });
    ASSERT_NE (badge, runs.end());
    // One glyph for the plus and one for the 3: five readings less the two cells that fit.
    EXPECT_EQ (badge->glyphs, 2) << "+3";
    EXPECT_EQ (badge->colour, palette::textDim);

    // Narrower than 156 px: nothing at all.
    strip.setSize (155, 71);
    // The vector still holds the runs of the first render, so the check for emptiness also needs
    // renderComponent to clear it.
    const auto image = ui_test::renderComponent (strip, &runs);
    EXPECT_TRUE (runs.empty());
    for (int y = 0; y < 71; ++y)
        for (int x = 0; x < 155; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F (Strip, DragsLandWhereThePartOfACellWouldFall)
{
    const struct
    {
        // The landing place is from + dx / 112, rounded with halves to even and held within the
        // strip. From cell 0, 167 px gives 1.49 and place 1, while 168 gives 1.5 and place 2. From
        // cell 1, -55 gives 0.51 and stays, -56 gives 0.5 and goes to place 0. 500 px would be
        // place 4 and stops at 2.
        int from;
        int dx;
        std::vector<int> order;
        bool menu;
    } cases[] = {
        { 0, 2, { 0, 2, 3 }, true }, // 2 px is no drag: the release opens the cell's menu
        { 0, 3, { 0, 2, 3 }, false },
        { 0, 100, { 2, 0, 3 }, false },
        { 0, 167, { 2, 0, 3 }, false },
        { 0, 168, { 2, 3, 0 }, false }, // one and a half places: halves go to the even place
        { 0, 170, { 2, 3, 0 }, false },
        { 0, 500, { 2, 3, 0 }, false },
        { 2, -100, { 0, 3, 2 }, false },
        { 1, -55, { 0, 2, 3 }, false },
        { 1, -56, { 2, 0, 3 }, false },
        { 1, 56, { 0, 3, 2 }, false },
    };

    for (const auto& c : cases)
    {
        // The strip writes a finished drag into this vector, so each row must start from the same
        // order.
        chosen = { 0, 2, 3 };
        changes = 0;
        const auto from = centreOf (c.from);
        ui_test::drag (strip, from, { from.translated ((float) c.dx / 2.0f, 0.0f), from.translated ((float) c.dx, 0.0f) });

        EXPECT_EQ (chosen, c.order) << c.from << " by " << c.dx;
        const auto moved = c.order != std::vector<int> { 0, 2, 3 };
        // Counted before the menu is dismissed, since a dismissed menu also calls onChange. A drag
        // that ends at its own place tells nobody.
        EXPECT_EQ (changes, moved ? 1 : 0) << c.from << " by " << c.dx;
        // openMenuIndex() is the cell's index, -1 for the menu of the add button and -2 when no
        // menu is open.
        EXPECT_EQ (strip.openMenuIndex(), c.menu ? c.from : -2) << c.from << " by " << c.dx;
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the menu really close, so that it is not still modal when the next row presses the
        // mouse.
        EXPECT_TRUE (ui_test::settleModals());
    }
}

TEST_F (Strip, TheCrossRemovesOnlyWhenReleasedOnIt)
{
    // Stays good until the click at the end, because neither of the gestures before it changes the
    // order.
    const auto cross = strip.layout().crossBox (1).getCentre().toFloat();

    ui_test::pressAndRelease (strip, cross, centreOf (1));
    EXPECT_EQ (chosen, (std::vector<int> { 0, 2, 3 }));
    EXPECT_EQ (strip.openMenuIndex(), 1) << "released elsewhere on the cell: its menu";
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (strip.openMenuIndex(), -2);
    EXPECT_EQ (changes, 1) << "a dismissed menu still tells the owner";

    // Moves well past the 3 px that start a drag on the rest of a cell.
    ui_test::drag (strip, cross, { cross.translated (30.0f, 0.0f) });
    EXPECT_EQ (chosen, (std::vector<int> { 0, 2, 3 })) << "no drag from a cross";

    ui_test::click (strip, cross);
    EXPECT_EQ (chosen, (std::vector<int> { 0, 3 }));
    // One call from the dismissed menu and one from the removal; the attempted drag added none.
    EXPECT_EQ (changes, 2);
}

TEST_F (Strip, MenusOfACellAndOfThePlusButton)
{
    struct Item
    {
        int id;
        bool enabled, ticked;
        juce::String right;
    };
    // Collects the items that can be chosen. Section headers and separators have the item id 0 and
    // are left out, so positions match those in strip.available.
    auto itemsOf = [] (const juce::PopupMenu& menu) {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items.push_back ({ it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked,
                                   it.getItem().shortcutKeyDescription });
        return items;
    };

    const auto cell = itemsOf (strip.makeMenu (1));
    // One more than the offered readings: the last item removes the cell.
    ASSERT_EQ (cell.size(), strip.available.size() + 1);
    for (size_t i = 0; i < strip.available.size(); ++i)
    {
        const auto id = strip.available[i];
        // Shifted by one because a popup menu returns 0 when it is dismissed, and reading 0 must
        // be distinguishable from that.
        EXPECT_EQ (cell[i].id, id + 1);
        EXPECT_EQ (cell[i].ticked, id == 2) << id;
        // Cell 1 shows id 2, which stays enabled and ticked. Ids 0 and 3 sit in the other cells
        // and are disabled, so a reading cannot be chosen twice.
        EXPECT_EQ (cell[i].enabled, id == 2 || (id != 0 && id != 3)) << id;
    }
    // Position 3 of the live list is id 3, and 3 * -1.5 is -4.5, written with the two decimals of
    // level change.
    EXPECT_EQ (cell[3].right, minus + "4.50 dB");
    EXPECT_EQ (cell[2].right, "Normal");
    EXPECT_EQ (cell[7].right, dash) << "a reading that is not valid";
    // Far above the largest id + 1, so it cannot collide with a reading.
    EXPECT_EQ (cell.back().id, 10000);

    const auto add = itemsOf (strip.makeMenu (-1));
    // No removal item here, as the add button has no cell to remove.
    EXPECT_EQ (add.size(), strip.available.size());
    EXPECT_FALSE (add[0].enabled);
    EXPECT_TRUE (add[1].enabled);
    EXPECT_FALSE (add[0].ticked);

    // Section headers where the group changes.
    juce::StringArray headers;
    const auto menu = strip.makeMenu (-1);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add (it.getItem().text);
    // Each group appears once because the live list keeps its groups together. In plain id order,
    // null depth at 4 would split Level in two.
    EXPECT_EQ (headers.joinIntoString ("|"), "Alignment|Level|Difference|Harmonics");
}

TEST_F (Strip, MenuResults)
{
    const struct
    {
        // A result is the reading's id plus one: 2 means id 1 and 5 means id 4. Index 5 has no
        // cell, 0 is a dismissed menu and 31 would be id 30, one past the last; all three leave
        // the order alone.
        int index, result;
        std::vector<int> chosen;
    } cases[] = {
        { -1, 2, { 1, 0, 2, 3 } }, // "+" inserts at the front
        { 1, 5, { 0, 4, 3 } },     // replaces
        { 1, 3, { 0, 2, 3 } },     // the same id: nothing
        { 1, 10000, { 0, 3 } },
        { 5, 10000, { 0, 2, 3 } },
        { 1, 0, { 0, 2, 3 } },
        { 1, 31, { 0, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        chosen = { 0, 2, 3 };
        changes = 0;
        strip.applyMenuResult (c.index, c.result);
        EXPECT_EQ (chosen, c.chosen) << c.index << " " << c.result;
        // The owner is told once for each result, even when nothing changed, unlike a drag that
        // ends where it began.
        EXPECT_EQ (changes, 1);
    }

    // Through the shown "+" menu: the first enabled item is id 1.
    ui_test::click (strip, strip.layout().addArea.getCentre().toFloat());
    EXPECT_EQ (strip.openMenuIndex(), -1);
    auto* menu = ui_test::topModal();
    ASSERT_NE (menu, nullptr);
    // Id 0 is already in the strip and so disabled; Down passes over it to id 1.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu's result arrives through the message loop, so the order may be read only after
    // this.
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (chosen, (std::vector<int> { 1, 0, 2, 3 }));
}

TEST_F (Strip, Tooltips)
{
    EXPECT_EQ (strip.tooltipAt (strip.layout().addArea.getCentre()),
               "Add a readout\nChoose another figure for the strip.");
    EXPECT_EQ (strip.tooltipAt (centreOf (0).roundToInt()),
               "Latency\nHow late the output arrives, to a fraction of a sample.");
    // The reading's detail follows the help text after a space.
    EXPECT_EQ (strip.tooltipAt (centreOf (2).roundToInt()),
               "Level change\nLoudness out against in. Gain match takes it away before you compare. Matched within 0.1 dB.");
    // With three cells at 600 px the content begins at x = 118, so this point lies outside it.
    EXPECT_EQ (strip.tooltipAt ({ 1, 40 }), "");

    // At 300 px two cells fit, leaving 3, 7 and 9 behind the badge. Its tooltip lists them with
    // their values; the invalid 7 shows a dash without a unit.
    chosen = { 0, 2, 3, 7, 9 };
    strip.setSize (300, 71);
    EXPECT_EQ (strip.tooltipAt (strip.layout().badge.getCentre()),
               "More readings\nLevel change " + minus + "4.50 dB" + palette::separator + "Nonlinear " + dash
                   + palette::separator + "THD " + minus + "13.5 dB");
}

TEST_F (Strip, AMenuThatClosesAfterTheStripWentChangesNothing)
{
    // On the heap, so it can be destroyed while its menu is open.
    auto doomed = std::make_unique<ReadoutStrip>();
    // The vector and the counter belong to the fixture and outlive this strip, so a late write or
    // call would show in them.
    doomed->chosen = &chosen;
    doomed->available = offeredReadings (ReadoutSource::live);
    doomed->readingFor = strip.readingFor;
    doomed->onChange = [this] { ++changes; };
    doomed->setSize (600, 71);

    ui_test::click (*doomed, doomed->layout().cell (0).getCentre().toFloat());
    auto* menu = ui_test::topModal();
    ASSERT_NE (menu, nullptr);
    doomed.reset();
    // The first two enabled items are ids 0 and 1. Choosing the cell's own id 0 would leave the
    // order alone even with a living strip, so the second item is taken: there it would give 1, 2,
    // 3.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (chosen, (std::vector<int> { 0, 2, 3 }));
    EXPECT_EQ (changes, 0);
}

//==============================================================================
namespace
{
/** One cell with a reading of the test's choosing, painted to pixels. */
struct StripDrawing : public ::testing::Test
{
    StripDrawing()
    {
        strip.chosen = &chosen;
        strip.available = offeredReadings (ReadoutSource::live);
        // Answers with the same reading for whichever id is asked, so paint() must fill current
        // before it renders.
        strip.readingFor = [this] (Rd) { return current; };
        strip.setSize (600, 71);
    }

    juce::Image paint (Rd id, float value, bool valid = true, int warning = 0,
                       std::vector<ui_test::RecordingRenderer::Run>* runs = nullptr)
    {
        chosen = { (int) id };
        // Clears text, detail and warning left from an earlier call before the new values go in.
        current = {};
        current.value = value;
        current.valid = valid;
        current.warning = warning;
        return ui_test::renderComponent (strip, runs);
    }

    /** The left edge of the bar's track and its middle row. */
    int trackX() const { return strip.layout().cellX (0) + 10; }
    static constexpr int trackRow = 57;
    // 112 - 20 = 92 px: 10 px are left free at each side of the cell.
    static constexpr int trackWidth = ReadoutStrip::cellWidth - 20;

    // Allows 2 steps in each channel, alpha included, for rounding when colours are blended. The
    // channels are promoted to int, so a difference may be negative before abs.
    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
    }

    /** The bar's colour at a fraction of the track. */
    juce::Colour barAt (const juce::Image& image, float fraction) const
    {
        // 0.5 is 46 px into the track. 1.0 would be 92, one column past the end, so callers stay a
        // little below it.
        return image.getPixelAt (trackX() + juce::roundToInt (fraction * (float) trackWidth), trackRow);
    }

    static int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour) ? 1 : 0;
        return n;
    }

    std::vector<int> chosen;
    Reading current;
    ReadoutStrip strip;
};
} // namespace

TEST_F (StripDrawing, TheBarFillsFromTheReferenceToTheValue)
{
    struct Row
    {
        const char* name;
        Rd id;
        float value;
        float filledFrom, filledTo; // fractions of the track; equal: nothing filled
    };

    // Level change runs -6..6 dB about a reference of 0 (the middle); loudness
    // -60..0 LUFS has no reference and fills from its left end; correlation
    // -1..1 about 0; values past the range stop at its end.
    for (const auto& row : {
             // The filled end is the value's place in the range: (3 + 6) / 12 = 0.75, and for -3
             // it is 0.25.
             Row { "level raised", Rd::levelChange, 3.0f, 0.5f, 0.75f },
             Row { "level cut", Rd::levelChange, -3.0f, 0.25f, 0.5f },
             Row { "level at the reference of 0", Rd::levelChange, 0.0f, 0.5f, 0.5f },
             Row { "level past the top", Rd::levelChange, 40.0f, 0.5f, 1.0f },
             Row { "loudness, no reference", Rd::loudness, -30.0f, 0.0f, 0.5f },
             Row { "correlation below its reference of 0", Rd::correlation, -0.5f, 0.25f, 0.5f },
         })
    {
        const auto image = paint (row.id, row.value);

        for (float f = 0.04f; f < 0.97f; f += 0.04f)
        {
            // Leaves 0.03 of the track, nearly 3 px, unchecked on both sides of each end, where
            // edges and the reference tick may blend. For the first row 0.6 must be filled, 0.44
            // and 0.8 must be empty, and 0.52 is not looked at. Where both ends are equal, nothing
            // counts as inside.
            const auto inside = f > row.filledFrom + 0.03f && f < row.filledTo - 0.03f;
            const auto outside = f < row.filledFrom - 0.03f || f > row.filledTo + 0.03f;

            if (inside)
                EXPECT_TRUE (near (barAt (image, f), palette::textDim)) << row.name << " at " << f;
            else if (outside)
                EXPECT_TRUE (near (barAt (image, f), palette::pressed)) << row.name << " at " << f;
        }
    }
}

TEST_F (StripDrawing, TheReferenceTickStandsWhereTheReferenceIsAndOnlyThere)
{
    // The tick reaches two rows above the track, where nothing else is drawn:
    // the columns there that differ from the panel behind are the tick's.
    const auto tickColumns = [this] (const juce::Image& image) {
        // Sampled 5 px into the track, well away from the references tested here, which stand at
        // its middle.
        const auto panel = image.getPixelAt (trackX() + 5, 54);
        std::vector<int> columns;
        for (int x = trackX(); x < trackX() + trackWidth; ++x)
            if (! near (image.getPixelAt (x, 54), panel) || ! near (image.getPixelAt (x, 55), panel))
                columns.push_back (x - trackX());
        return columns;
    };

    // Level change: the reference of 0 dB in the middle of -6..6, whatever the value.
    for (const auto value : { 0.0f, 3.0f, -5.0f })
    {
        const auto columns = tickColumns (paint (Rd::levelChange, value));
        ASSERT_FALSE (columns.empty()) << value;
        // The track is 92 px wide, so the tick may cover columns 45 and 46 and no others.
        EXPECT_GE (columns.front(), trackWidth / 2 - 1) << value;
        EXPECT_LE (columns.back(), trackWidth / 2) << value;
    }

    // Dynamic slope: a reference of 1 on 0..2; loudness has none.
    const auto slope = tickColumns (paint (Rd::dynamicSlope, 1.5f));
    // The value 1.5 would stand at three quarters of the track; a tick in the middle shows that it
    // marks the reference.
    ASSERT_FALSE (slope.empty());
    EXPECT_GE (slope.front(), trackWidth / 2 - 1);
    EXPECT_LE (slope.back(), trackWidth / 2);
    EXPECT_TRUE (tickColumns (paint (Rd::loudness, -30.0f)).empty());
}

TEST_F (StripDrawing, WarningsColourTheValueTheBarAndATriangleBesideTheLabel)
{
    struct Row
    {
        int warning;
        bool valid;
        juce::Colour valueColour, barColour;
        bool hasTriangle;
    };

    // Rows 12 to 31 of the first cell, above the bar. It is a lambda because the cell's position
    // is known only after paint() has set the reading.
    const auto labelRows = [this] { return juce::Rectangle<int> (strip.layout().cellX (0), 12, ReadoutStrip::cellWidth, 20); };

    for (const auto& row : {
             Row { 0, true, palette::text, palette::textDim, false },
             Row { 1, true, palette::warn, palette::warn, true },
             Row { 2, true, palette::bad, palette::bad, true },
             Row { 0, false, palette::textFaint, palette::pressed, false }, // invalid: a faint dash, no bar
         })
    {
        std::vector<ui_test::RecordingRenderer::Run> runs;
        // 4.5 fills from 0.5 to (4.5 + 6) / 12 = 0.875 of the track, so the sample at 0.7 below
        // falls inside the fill.
        const auto image = paint (Rd::levelChange, 4.5f, row.valid, row.warning, &runs);

        // The value is the first run at least 17 px high, which sets it apart from the smaller
        // label and unit.
        const auto value = std::find_if (runs.begin(), runs.end(), [] (const auto& r) { return r.height >= 17.0f; });
        ASSERT_NE (value, runs.end()) << row.warning;
        EXPECT_EQ (value->colour, row.valueColour) << row.warning << " " << row.valid;
        EXPECT_TRUE (near (barAt (image, 0.7f), row.barColour)) << row.warning << " " << row.valid;

        // Everything else in the label's rows is grey or blue-grey: warm
        // pixels there are the triangle's.
        int warm = 0;
        const auto area = labelRows();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                warm += image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getBlue() + 30 ? 1 : 0;

        if (row.hasTriangle)
            EXPECT_GT (warm, 10) << row.warning;
        else
            EXPECT_EQ (warm, 0) << row.warning;
    }
}

TEST_F (StripDrawing, LiveFillsTheBlockOtherSourcesOutlineItAndTheLampShowsTheSignal)
{
    const juce::Colour darkPanel { 0xff171b21 };

    struct Row
    {
        // Sources 0 and 2 have a lamp, which changes colour with the signal. 1 and 3 show none
        // even with a signal present.
        int source;
        bool signal;
        bool filled;
        juce::Colour lamp; // transparent black: no lamp
    };

    for (const auto& row : {
             Row { 0, true, true, palette::good },
             Row { 0, false, true, palette::outlineHover },
             Row { 1, true, false, {} },
             Row { 2, true, false, palette::good },
             Row { 2, false, false, palette::outlineHover },
             Row { 3, true, false, {} },
         })
    {
        strip.sourceIndex = (ReadoutSource) row.source;
        strip.signalPresent = row.signal;
        const auto image = paint (Rd::levelChange, 1.0f);
        // Read after paint(), which sets the one chosen id. Before the first pass the strip is
        // empty and its block starts elsewhere.
        const auto e = strip.layout().blockX;

        // A point of the block beside the first cell, and its left edge.
        EXPECT_TRUE (near (image.getPixelAt (e + 2, 40), row.filled ? darkPanel : juce::Colour())) << row.source;
        // A filled block is not tested for an outline; an unfilled one must show it at its left
        // edge while the point 2 px further in stays transparent.
        if (! row.filled)
            EXPECT_TRUE (near (image.getPixelAt (e, 40), palette::outline)) << row.source;

        const auto lampCentre = image.getPixelAt (e + 18, 7);
        if (row.lamp.isTransparent())
            EXPECT_FALSE (near (lampCentre, palette::good) || near (lampCentre, palette::outlineHover)) << row.source;
        else
            EXPECT_TRUE (near (lampCentre, row.lamp)) << row.source << " " << row.signal;
    }
}
