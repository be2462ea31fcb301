/*
 * Checks the layout and painting shared by the settings pages, then the switch and the text field
 * used on them. Each page test gives a TestPage a build function that fills its sections; rebuild
 * runs it, and layoutRows places rows and controls for a width and returns the height needed.
 * Bounds, visibility and tooltips hold good only after both calls, in that order. The control
 * tests paint into images and compare pixels, without a window.
 */
#include "SettingsTestKit.h"

#include "ui/settings/Field.h"
#include "ui/settings/Switch.h"

namespace vesperine::settings_test
{
namespace
{
/** A page with the two controls of the usual example, both listed. */
struct TwoControlPage
{
    // The controls join the page hidden, as addChildComponent leaves them; the layout then shows
    // those that a row uses. The third one is in no row and must stay hidden.
    TwoControlPage()
    {
        for (auto* c : { &wide, &narrow, &unused })
        {
            page.components.push_back (c);
            page.addChildComponent (c);
        }
    }

    juce::TextButton wide, narrow, unused;
    TestPage page;
};
} // namespace

TEST (SettingsPage, RowsAndControlsAtWidth700)
{
    TwoControlPage p;
    p.page.build = [&] (TestPage& page) {
        // The controls of a row are listed from left to right: the last one ends at the value
        // column's right edge, the others follow leftwards with gaps of 8.
        page.sections.push_back (section ({}, { row ("Plain"), row ("Buttons", { { &p.narrow, 100 }, { &p.wide, 150 } }) }));
    };
    p.page.rebuild();
    p.page.layoutRows (700);

    const auto& first = p.page.sections[0];
    // The card's 96 is two rows of 44 with 4 above and 4 below; the rows are inset by the same 4
    // at the sides, so 650 becomes 642.
    EXPECT_EQ (first.cardBounds, juce::Rectangle<int> (24, 62, 650, 96));
    EXPECT_EQ (first.rows[0].bounds, juce::Rectangle<int> (28, 66, 642, 44));
    EXPECT_EQ (first.rows[1].bounds, juce::Rectangle<int> (28, 110, 642, 44));

    // The value column of a row without controls: 280 wide, ending at 658.
    EXPECT_EQ (settings::Page::valueArea (first.rows[0]), juce::Rectangle<int> (378, 66, 280, 44));

    // Placed from the right edge at 658: 658 - 150 = 508, then 508 - 8 - 100 = 400. A height of 28
    // in a row of 44 leaves 8 above, hence y 118.
    EXPECT_EQ (p.wide.getBounds(), juce::Rectangle<int> (508, 118, 150, 28));
    EXPECT_EQ (p.narrow.getBounds(), juce::Rectangle<int> (400, 118, 100, 28));
    // Each control takes its width and a gap of 8 from the value's room, 158 and 108 of the 280,
    // which leaves 14.
    EXPECT_EQ (settings::Page::valueArea (first.rows[1]), juce::Rectangle<int> (378, 110, 280 - 158 - 108, 44));

    EXPECT_TRUE (p.wide.isVisible());
    EXPECT_TRUE (p.narrow.isVisible());
    EXPECT_FALSE (p.unused.isVisible());
    EXPECT_EQ (p.page.shown, (std::vector<juce::Component*> { &p.wide, &p.narrow }));

    // The next layout without the controls hides them again.
    p.page.build = [] (TestPage& page) { page.sections.push_back (section ({}, { row ("Plain") })); };
    p.page.rebuild();
    p.page.layoutRows (700);
    EXPECT_FALSE (p.wide.isVisible());
    EXPECT_TRUE (p.page.shown.empty());
}

TEST (SettingsPage, ASqueezedControlOverhangsItsSlotEqually)
{
    TwoControlPage p;
    p.page.build = [&] (TestPage& page) {
        page.sections.push_back (section ({}, { row ("Buttons", { { &p.narrow, 100 }, { &p.wide, 150 } }) }));
    };
    p.page.rebuild();

    // Width 300: the column is 218 wide (x 40 to 258); the wide control fills
    // its slot, the narrow one gets 218 - 150 - 8 = 60 of its 100.
    p.page.layoutRows (300);
    EXPECT_EQ (p.wide.getBounds(), juce::Rectangle<int> (108, 74, 150, 28));
    // The slot runs from x 40 to 100 but the control keeps its width of 100, so it sticks out by
    // (100 - 60) / 2 = 20 on both sides. Its right part, from 108 to 120, therefore overlaps the
    // wide control.
    EXPECT_EQ (p.narrow.getBounds(), juce::Rectangle<int> (40 - 20, 74, 100, 28));
}

TEST (SettingsPage, SectionHeightsAndEmptySections)
{
    TestPage page;
    page.build = [] (TestPage& p) {
        p.sections.push_back (section ({}, { row ("a"), row ("b") }));
        p.sections.push_back (section ("Nothing here", {}));
        p.sections.push_back (section ("Second", { row ("c"), row ("d") }));
    };
    page.rebuild();

    // The first card ends at 158 and the next title starts 22 lower, at 180, so the empty section
    // between them adds no space. The second card runs from 204 to 300, and 46 below it make 346.
    EXPECT_EQ (page.layoutRows (700), 346);
    EXPECT_EQ (page.titleBounds, juce::Rectangle<int> (24, 20, 650, 28));
    EXPECT_EQ (page.sections[0].cardBounds.getHeight(), 96);
    EXPECT_TRUE (page.sections[1].titleBounds.isEmpty());
    EXPECT_TRUE (page.sections[1].cardBounds.isEmpty());
    EXPECT_EQ (page.sections[2].titleBounds, juce::Rectangle<int> (28, 180, 646, 18));
    EXPECT_EQ (page.sections[2].cardBounds, juce::Rectangle<int> (24, 204, 650, 96));
}

TEST (SettingsPage, TooltipsOnlyOverTheLabelArea)
{
    juce::TextButton control;
    TestPage page;
    page.components.push_back (&control);
    page.addChildComponent (control);

    const auto longLabel = juce::String ("A label far longer than the room that its row leaves for labels, ") + "so that it is cut";
    page.build = [&] (TestPage& p) {
        auto helped = row ("Automatic updates", { { &control, 100 } });
        helped.help = "Checks once a day.";
        auto crowded = row (longLabel);
        crowded.help = "Long.";
        p.sections.push_back (section ({}, { row ("No help"), helped, crowded }));
    };
    page.rebuild();
    page.layoutRows (700);

    const auto& helped = page.sections[0].rows[1];
    // Measured with the label's own font and rounded up, so that the expected edges hold whatever
    // width the font gives. The 22 added below make room for the help badge: 15 past the text is
    // still inside, 23 is outside.
    const auto labelWidth = (int) std::ceil (textWidth (page.fonts->font (13.0f, 400), "Automatic updates"));
    EXPECT_EQ (helped.labelBounds, juce::Rectangle<int> (40, helped.bounds.getY(), labelWidth + 22, 44));

    const auto midY = helped.bounds.getCentreY();
    EXPECT_EQ (page.tooltipAt ({ 42, midY }), "Automatic updates\nChecks once a day.");
    EXPECT_EQ (page.tooltipAt ({ 40 + labelWidth + 15, midY }), "Automatic updates\nChecks once a day.") << "the badge";
    EXPECT_EQ (page.tooltipAt ({ 40 + labelWidth + 23, midY }), "");
    EXPECT_EQ (page.tooltipAt ({ 600, midY }), "") << "the control";
    EXPECT_EQ (page.tooltipAt ({ 42, page.sections[0].rows[0].bounds.getCentreY() }), "") << "a row without help";

    // The long label's tooltip area stops where the value column's gap starts.
    const auto& crowded = page.sections[0].rows[2];
    // This comes to 362, which is why x 355 below has the tooltip and x 365 has none.
    EXPECT_EQ (crowded.labelBounds.getRight(), 40 + 618 - 280 - 16);
    EXPECT_EQ (page.tooltipAt ({ 355, crowded.bounds.getCentreY() }), longLabel + "\nLong.");
    EXPECT_EQ (page.tooltipAt ({ 365, crowded.bounds.getCentreY() }), "");
}

TEST (SettingsPage, PaintsTitleCardsAndLabels)
{
    juce::TextButton control ("Act");
    TestPage page;
    page.components.push_back (&control);
    page.addChildComponent (control);
    page.title = "Example";
    page.build = [&] (TestPage& p) {
        auto withNote = row ("With a note", { { &control, 100 } });
        withNote.note = "a note";
        withNote.help = "Some help.";
        auto valued = row ("Valued");
        valued.value = "v1.2.3";
        valued.note = "left of it";
        p.sections.push_back (section ({}, { withNote, valued }));
        p.sections.push_back (section ("Section title", { row ("Another") }));
    };
    page.rebuild();

    VesperineLookAndFeel lookAndFeel;
    page.setLookAndFeel (&lookAndFeel);
    const auto image = renderPage (page, 700);
    ui_test::writeScreenshot (image, "settings_page_engine.png");
    // The look is declared after the page and so is destroyed first; the page must let go of it
    // before that.
    page.setLookAndFeel (nullptr);

    // Cards in the raised colour, with the content area's colour between them.
    EXPECT_EQ (image.getPixelAt (30, 100), palette::raised);
    // The first card ends at 158 and the next section's title starts at 180, so y 165 lies between
    // the two.
    EXPECT_EQ (image.getPixelAt (30, 165), palette::card);
    EXPECT_EQ (image.getPixelAt (30, page.sections[1].cardBounds.getCentreY()), palette::raised);
}

//==============================================================================
TEST (Switch, TrackAndKnob)
{
    Switch toggle;
    toggle.setSize (34, 28);
    // The track keeps to the right edge, 34 - 30 = 4, and is centred vertically, (28 - 18) / 2 =
    // 5.
    EXPECT_EQ (Switch::trackBounds (34, 28), juce::Rectangle<float> (4.0f, 5.0f, 30.0f, 18.0f));

    // Calls paintButton directly, so the highlight is an argument and does not depend on a real
    // mouse. The image starts transparent, which lets alpha 0 prove that nothing was painted at a
    // point.
    const auto render = [&] (bool on, bool highlighted) {
        toggle.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 34, 28, true);
        juce::Graphics g (image);
        toggle.paintButton (g, highlighted, false);
        return image;
    };

    const auto off = render (false, false);
    EXPECT_EQ (off.getPixelAt (3, 14).getAlpha(), 0);
    EXPECT_EQ (off.getPixelAt (30, 14), palette::pressed);
    EXPECT_EQ (off.getPixelAt (13, 14), palette::textSubtle) << "the knob sits left";

    const auto on = render (true, false);
    EXPECT_EQ (on.getPixelAt (8, 14), palette::accent);
    EXPECT_EQ (on.getPixelAt (25, 14), palette::onAccent) << "the knob sits right";
    EXPECT_GT (on.getPixelAt (33, 14).getAlpha(), 200) << "the track reaches x 34";

    // Under the mouse each channel becomes 255 - (255 - c) / 1.08, truncated.
    const auto lifted = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) / 1.08); };
    const auto hot = render (true, true).getPixelAt (8, 14);
    EXPECT_EQ (hot, juce::Colour (lifted (palette::accent.getRed()), lifted (palette::accent.getGreen()),
                                  lifted (palette::accent.getBlue())));
}

TEST (Field, PlaceholderOnlyWhileEmpty)
{
    Field field;
    field.setSize (240, 32);
    field.setIndents (10, 6);
    // A single line uses the full height. The width is 240 less the indent of 10 and another 8 on
    // the right.
    EXPECT_EQ (field.placeholderBounds(), juce::Rectangle<int> (10, 0, 222, 32));

    const auto render = [&] (const juce::String& placeholder) {
        field.placeholder = placeholder;
        return ui_test::renderComponent (field);
    };

    // Two renders that differ only in the placeholder show whether it was drawn: they differ while
    // the field is empty and match once it has text.
    EXPECT_FALSE (ui_test::sameImages (render ("What happened?"), render ({})));
    field.setText ("It crashed");
    EXPECT_TRUE (ui_test::sameImages (render ("What happened?"), render ({})));

    field.clear();
    field.setMultiLine (true);
    // With several lines the placeholder stays on the first one, from the top indent of 6 and 16
    // high, rather than in the middle of the field.
    EXPECT_EQ (field.placeholderBounds(), juce::Rectangle<int> (10, 6, 222, 16));
}

} // namespace vesperine::settings_test
