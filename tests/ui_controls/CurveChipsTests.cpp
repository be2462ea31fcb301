/*
 * Checks a row of curve chips against a plain vector of StoredCurve that the control edits in
 * place. The fixture gives each test three curves, a control of 600 by 26 bound to them, and a
 * counter raised by onChange. Mouse events are aimed at points taken from the control's own
 * layout, and results are read back from the vector, the counter, the menu items or the painted
 * pixels. Menus and rename windows are modal and finish through posted messages, so tests that
 * open one settle it before they look at the outcome.
 */
#include "ControlTesting.h"

#include "ui/controls/CurveChips.h"
#include "ui/controls/Palette.h"

using namespace vesperine;

namespace
{
StoredCurve curve (const char* name, juce::uint32 colour = 0xff3987e5, bool visible = true, float opacity = 1.0f)
{
    StoredCurve c;
    c.name = name;
    c.colour = juce::Colour (colour);
    c.visible = visible;
    c.opacity = opacity;
    return c;
}

// Names come back in list order, so one comparison checks which curves are left and how they are
// sorted.
std::vector<juce::String> namesOf (const std::vector<StoredCurve>& curves)
{
    std::vector<juce::String> names;
    for (const auto& c : curves)
        names.push_back (c.name);
    return names;
}

struct Chips : public ::testing::Test
{
    Chips()
    {
        chips.setSize (600, 26);
        chips.onChange = [this] { ++changes; };
    }

    // A point 14 pixels from the left edge, on the coloured dot, rather than the true middle. It
    // stays clear of the cross at any text width: even an empty name gives a chip of 54 pixels,
    // whose cross starts at 36. The layout is asked for afresh on each call, so the point is right
    // after curves were added or removed, but the index must exist.
    juce::Point<float> middleOf (int index) const
    {
        const auto box = chips.layoutChips()[(size_t) index];
        return { box.chip.getX() + 14.0f, box.chip.getCentreY() };
    }

    juce::Point<float> crossOf (int index) const { return chips.layoutChips()[(size_t) index].cross.getCentre(); }

    /** The rename window of the last double click, with a text typed in. */
    juce::AlertWindow* renameWindowWith (const juce::String& text)
    {
        // The cast gives null when nothing is modal or something else is on top. The null is
        // returned so that confirm can fail the test on it.
        auto* window = dynamic_cast<juce::AlertWindow*> (ui_test::topModal());
        if (window != nullptr)
            window->getTextEditor ("name")->setText (text);
        return window;
    }

    // Ends the window with a result, 1 to accept and 0 to cancel. Leaving the modal state takes
    // effect through the message queue, so the queue is settled before the caller checks the
    // curves. A failed ASSERT leaves just this function, and the test itself runs on.
    static void confirm (juce::AlertWindow* window, int result)
    {
        ASSERT_NE (window, nullptr);
        window->exitModalState (result);
        EXPECT_TRUE (ui_test::settleModals());
    }

    // Must stay above the control, which is bound to this vector: members are built in order of
    // declaration and destroyed in reverse, so the list exists for the control's whole life.
    std::vector<StoredCurve> curves { curve ("Reference"), curve ("EQ off", 0xffa395ff), curve ("Tape", 0xff199e70) };
    CurveChips chips { curves };
    int changes = 0;
};
} // namespace

TEST_F (Chips, EachChipIsItsTextWidthPlus54With6PixelGaps)
{
    const auto font = VesperineFonts::shared()->font (11.5f, 500);
    const auto boxes = chips.layoutChips();
    ASSERT_EQ (boxes.size(), 3u);

    auto x = 0.0f;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        // The text width is rounded up before the fixed 54 is added. A text of 40.2 pixels gives a
        // chip of 41 + 54 = 95; its cross starts at 77 and ends 4 pixels before the edge, and the
        // next chip starts at 101.
        const auto width = std::ceil (textWidth (font, curves[i].name)) + 54.0f;
        EXPECT_EQ (boxes[i].chip, juce::Rectangle<float> (x, 1.0f, width, 24.0f)) << i;
        EXPECT_EQ (boxes[i].cross, juce::Rectangle<float> (x + width - 18.0f, 6.0f, 14.0f, 14.0f)) << i;
        x += width + 6.0f;
    }

    // Hits: edges, the gap, the cross's grown area.
    bool onCross = true;
    // Left and top edges belong to a chip, right and bottom edges don't: y = 25 is already
    // outside, as the chip covers 1 to 25. The flag starts out true to show that chipAt resets it
    // on a hit beside the cross.
    EXPECT_EQ (chips.chipAt ({ 0.0f, 1.0f }, onCross), 0);
    EXPECT_FALSE (onCross);
    EXPECT_EQ (chips.chipAt ({ boxes[0].chip.getRight(), 10.0f }, onCross), -1);
    EXPECT_EQ (chips.chipAt ({ boxes[1].chip.getX(), 10.0f }, onCross), 1);
    EXPECT_EQ (chips.chipAt ({ 5.0f, 25.0f }, onCross), -1);
    // The cross reacts up to 3 pixels outside its drawn square. At 3.5 pixels the point still hits
    // the chip, but no longer the cross.
    EXPECT_EQ (chips.chipAt (boxes[2].cross.getTopLeft() - juce::Point<float> (3.0f, 3.0f), onCross), 2);
    EXPECT_TRUE (onCross);
    EXPECT_EQ (chips.chipAt (boxes[2].cross.getTopLeft() - juce::Point<float> (3.5f, 0.0f), onCross), 2);
    EXPECT_FALSE (onCross);
}

TEST_F (Chips, ClickTogglesTheCrossDeletesAndARightClickOnlyOpensTheMenu)
{
    ui_test::click (chips, middleOf (1));
    EXPECT_FALSE (curves[1].visible);
    ui_test::click (chips, middleOf (1));
    EXPECT_TRUE (curves[1].visible);
    EXPECT_EQ (changes, 2);

    // Aimed at the cross on purpose: with the left button this spot deletes the curve, with the
    // right button it must leave the list alone and open the menu.
    ui_test::click (chips, crossOf (0), ui_test::rightButton);
    EXPECT_EQ (curves.size(), 3u);
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (changes, 2) << "a dismissed menu changes nothing";

    ui_test::click (chips, crossOf (0));
    EXPECT_EQ (namesOf (curves), (std::vector<juce::String> { "EQ off", "Tape" }));
    EXPECT_EQ (changes, 3);

    ui_test::click (chips, { 590.0f, 13.0f });
    EXPECT_EQ (changes, 3) << "outside every chip";
}

TEST_F (Chips, DoubleClickKeepsTheCurveVisibleAndRenamesItTrimmed)
{
    const struct
    {
        const char* typed;
        int result;
        const char* name;
    } cases[] = {
        { "  Tape, 15 ips  ", 1, "Tape, 15 ips" },
        { "   ", 1, "Tape" },       // only blanks: the old name stays
        { "Not taken", 0, "Tape" }, // cancelled
    };

    for (const auto& c : cases)
    {
        // The first case renames the curve, so the name is put back before each round; otherwise
        // the cases that expect "Tape" would start from another name.
        curves[2].name = "Tape";
        ui_test::doubleClick (chips, middleOf (2));
        // A single click hides a visible curve, so this checks that a double click doesn't leave
        // it hidden.
        EXPECT_TRUE (curves[2].visible);
        confirm (renameWindowWith (c.typed), c.result);
        EXPECT_EQ (curves[2].name, juce::String (c.name)) << c.typed;
    }

    // A double click on the cross renames nothing (its first click deleted).
    ui_test::doubleClick (chips, crossOf (2));
    EXPECT_EQ (curves.size(), 2u);
    // Lets anything already posted run first, so that a rename window opened with a delay would be
    // seen by the next check.
    EXPECT_TRUE (test::runPostedMessages());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (Chips, ARenameGoesToTheCurveThatHoldsTheIndexWhenConfirmed)
{
    ui_test::doubleClick (chips, middleOf (1));
    auto* window = renameWindowWith ("Renamed");
    // Changes the list while the window is open. It was opened for "EQ off" at index 1, but now
    // "Tape" stands there, and it is "Tape" that takes the new name: the window remembers a
    // position, not a curve.
    curves.erase (curves.begin());
    confirm (window, 1);
    EXPECT_EQ (namesOf (curves), (std::vector<juce::String> { "EQ off", "Renamed" }));

    // Past the end of the list: nobody.
    ui_test::doubleClick (chips, middleOf (1));
    window = renameWindowWith ("Nobody");
    curves.pop_back();
    confirm (window, 1);
    EXPECT_EQ (namesOf (curves), (std::vector<juce::String> { "EQ off" }));
}

TEST_F (Chips, MenuIdsEnabledItemsAndMarks)
{
    const auto check = juce::String::fromUTF8 ("\xe2\x9c\x93");
    // Slightly off 0.6 and still expected to mark the 60% item, whereas 0.62 further down marks
    // nothing. The opacity is thus matched within a small tolerance.
    curves[1].opacity = 0.605f;

    struct Item
    {
        int id;
        bool enabled;
        bool marked;
    };
    auto itemsOf = [] (const juce::PopupMenu& menu) {
        std::vector<Item> items;
        // Headers and separators carry the item id 0 and are skipped here, so positions in the
        // result match the list of ids below.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items.push_back ({ it.getItem().itemID, it.getItem().isEnabled,
                                   it.getItem().shortcutKeyDescription.isNotEmpty() });
        return items;
    };

    const auto middle = itemsOf (chips.makeMenu (1));
    const std::vector<int> ids { 100, 101, 102, 103, 104, 105, 106, 200, 201, 202, 300, 301, 302, 303 };
    ASSERT_EQ (middle.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (middle[i].id, ids[i]);
        EXPECT_TRUE (middle[i].enabled) << ids[i];
        EXPECT_EQ (middle[i].marked, ids[i] == 101 || ids[i] == 201) << ids[i];
    }

    // Move left and right only where there is a neighbour; no mark for an odd colour or opacity.
    curves[0].colour = juce::Colour (0xff3987e6);
    curves[0].opacity = 0.62f;
    const auto first = itemsOf (chips.makeMenu (0));
    // Index 11 is id 301, move left, and index 12 is id 302, move right. The first curve has no
    // left neighbour and the last has no right one.
    EXPECT_FALSE (first[11].enabled);
    EXPECT_TRUE (first[12].enabled);
    for (const auto& item : first)
        EXPECT_FALSE (item.marked) << item.id;
    EXPECT_FALSE (itemsOf (chips.makeMenu (2))[12].enabled);

    juce::StringArray texts;
    const auto menu = chips.makeMenu (0);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    // This pass keeps headers and separators: the empty text between 30% and Rename is the
    // separator.
    EXPECT_EQ (texts.joinIntoString ("|"),
               juce::String::fromUTF8 ("Colour|Blue|Lavender|Aqua|Orange|Green|Rose|Chalk|Opacity|100%|60%|30%||"
                                       "Rename\xe2\x80\xa6|Move left|Move right|Delete"));
}

// Feeds results straight into applyMenuResult without showing a menu. Colour and opacity are read
// at index 1 after the change, so for moves and deletion they describe the curve that has arrived
// there: after 301 on index 1 that is "Reference", after 302 or 303 it is "Tape". Result 0, a menu
// closed without a choice, and index 3, past the end, must neither edit nor notify.
TEST_F (Chips, MenuResults)
{
    const struct
    {
        int index, result;
        std::vector<juce::String> names;
        juce::uint32 colour1;
        float opacity1;
        int changes;
    } cases[] = {
        { 1, 103, { "Reference", "EQ off", "Tape" }, 0xffd95926, 1.0f, 1 },
        { 1, 202, { "Reference", "EQ off", "Tape" }, 0xffa395ff, 0.3f, 1 },
        { 1, 301, { "EQ off", "Reference", "Tape" }, 0xff3987e5, 1.0f, 1 },
        { 1, 302, { "Reference", "Tape", "EQ off" }, 0xff199e70, 1.0f, 1 },
        { 0, 301, { "Reference", "EQ off", "Tape" }, 0xffa395ff, 1.0f, 1 }, // changes nothing, still tells
        { 1, 303, { "Reference", "Tape" }, 0xff199e70, 1.0f, 1 },
        { 1, 0, { "Reference", "EQ off", "Tape" }, 0xffa395ff, 1.0f, 0 },
        { 3, 303, { "Reference", "EQ off", "Tape" }, 0xffa395ff, 1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        // Assigning new contents keeps the same vector object, so the control's binding to it
        // holds from case to case.
        curves = { curve ("Reference"), curve ("EQ off", 0xffa395ff), curve ("Tape", 0xff199e70) };
        changes = 0;
        chips.applyMenuResult (c.index, c.result);
        EXPECT_EQ (namesOf (curves), c.names) << c.result;
        EXPECT_EQ (curves[1].colour.getARGB(), c.colour1) << c.result;
        EXPECT_EQ (curves[1].opacity, c.opacity1) << c.result;
        EXPECT_EQ (changes, c.changes) << c.result;
    }
}

TEST_F (Chips, DotAlphaNameColourAndFill)
{
    const auto fonts = VesperineFonts::shared();
    // The dot's alpha follows the opacity, 0.6 * 255 = 153, but has a lower limit: 0.3 would give
    // about 76, yet 89 is expected, roughly 0.35 of full. A hidden curve gets the same 89, and
    // also loses the chip's fill and the stronger text colour.
    const struct
    {
        bool visible;
        float opacity;
        int alpha;
        bool filled;
        juce::Colour name;
    } cases[] = {
        { true, 1.0f, 255, true, palette::textSoft },
        { true, 0.6f, 153, true, palette::textSoft },
        { true, 0.3f, 89, true, palette::textSoft },
        { false, 1.0f, 89, false, palette::textFaint },
    };

    for (const auto& c : cases)
    {
        curves = { curve ("Reference", 0xffd95926, c.visible, c.opacity) };
        std::vector<ui_test::RecordingRenderer::Run> runs;
        const auto image = ui_test::renderComponent (chips, &runs);

        const auto background = c.filled ? palette::raised : juce::Colours::transparentBlack;
        // The dot is see-through, so the expected pixel is its colour laid over the chip's fill,
        // or over nothing for a hidden curve.
        const auto expected = background.overlaidWith (juce::Colour (0xffd95926).withAlpha ((juce::uint8) c.alpha));
        const auto dot = image.getPixelAt (14, 13);
        // The renderer's coverage of a small circle falls a little short of full.
        EXPECT_NEAR (dot.getAlpha(), expected.getAlpha(), 4) << c.opacity;
        EXPECT_NEAR (dot.getRed(), expected.getRed(), 5) << c.opacity;
        // Inside the chip but left of the dot, where the plain background must match exactly.
        EXPECT_EQ (image.getPixelAt (5, 13), background);

        ASSERT_EQ (runs.size(), 1u);
        EXPECT_EQ (runs[0].colour, c.name);
        EXPECT_EQ (runs[0].typeface, fonts->medium.get());
    }

    // Without curves: only the invitation, faint and regular.
    curves.clear();
    std::vector<ui_test::RecordingRenderer::Run> runs;
    ui_test::renderComponent (chips, &runs);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].colour, palette::textFaint);
    EXPECT_EQ (runs[0].typeface, fonts->regular.get());
    ui_test::click (chips, { 5.0f, 13.0f });
    ui_test::doubleClick (chips, { 5.0f, 13.0f });
    EXPECT_EQ (changes, 0);
}

TEST_F (Chips, AMenuOrRenameWindowThatClosesAfterTheChipsWentChangesNothing)
{
    auto doomed = std::make_unique<CurveChips> (curves);
    doomed->setSize (600, 26);
    // Taken from the fixture's control, which has the same size and curves as the doomed one and
    // therefore the same layout.
    const auto at = middleOf (1);

    ui_test::click (*doomed, at, ui_test::rightButton);
    auto* menu = ui_test::topModal();
    ASSERT_NE (menu, nullptr);
    // The control goes while its menu is still open, so the choice made next arrives with no chips
    // to apply it to.
    doomed.reset();
    for (int i = 0; i < 4; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey)); // Orange
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (curves[1].colour.getARGB(), 0xffa395ff);

    doomed = std::make_unique<CurveChips> (curves);
    doomed->setSize (600, 26);
    ui_test::doubleClick (*doomed, at);
    auto* window = renameWindowWith ("Gone");
    doomed.reset();
    confirm (window, 1);
    EXPECT_EQ (curves[1].name, "EQ off");
}

// The same keys as in the test before, with the control still alive. That they turn the curve
// orange here shows that the unchanged colour there comes from the missing control and not from
// keys that choose nothing.
TEST_F (Chips, ChoosingFromTheShownMenuEditsTheCurve)
{
    ui_test::click (chips, middleOf (1), ui_test::rightButton);
    auto* menu = ui_test::topModal();
    ASSERT_NE (menu, nullptr);
    for (int i = 0; i < 4; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (ui_test::settleModals());
    EXPECT_EQ (curves[1].colour.getARGB(), 0xffd95926);
    EXPECT_EQ (changes, 1);
}
