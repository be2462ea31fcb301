/*
 * Checks the integer layout of three containers and the little they paint themselves. The layout
 * tests build a container around plain components, give it a size and read the bounds its children
 * received, so the sizing call is what triggers the layout. Their tables include sizes too small
 * for the content, where widths stop at zero or a control overhangs. Painting is checked through
 * rendered pixels and recorded text runs.
 */
#include "ControlTesting.h"

#include "ui/controls/LayoutBoxes.h"
#include "ui/controls/Palette.h"

using namespace vesperine;

namespace
{
std::vector<juce::Rectangle<int>> boundsOf (const std::vector<juce::Component*>& components)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* c : components)
        bounds.push_back (c->getBounds());
    return bounds;
}
} // namespace

TEST (SegmentBox, SharesTheInnerWidthAndTheLastTakesTheRest)
{
    // The inner area is 2 px smaller on every side. At width 101 it is 97 px: 97 / 3 gives 32 for
    // the first two, and the last takes 97 - 64 = 33. At 3 by 3 nothing is left, so the sizes stop
    // at zero instead of going negative.
    const struct
    {
        int width, height, items;
        std::vector<juce::Rectangle<int>> expected;
    } cases[] = {
        { 246, 30, 3, { { 2, 2, 80, 26 }, { 82, 2, 80, 26 }, { 162, 2, 82, 26 } } },
        { 100, 30, 3, { { 2, 2, 32, 26 }, { 34, 2, 32, 26 }, { 66, 2, 32, 26 } } },
        { 101, 30, 3, { { 2, 2, 32, 26 }, { 34, 2, 32, 26 }, { 66, 2, 33, 26 } } },
        { 3, 3, 2, { { 2, 2, 0, 0 }, { 2, 2, 0, 0 } } },
        { 50, 20, 1, { { 2, 2, 46, 16 } } },
    };

    for (const auto& c : cases)
    {
        // The box gets bare pointers, so the components are owned here and declared before it,
        // which makes them outlive it.
        std::vector<std::unique_ptr<juce::Component>> owned;
        std::vector<juce::Component*> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back (owned.emplace_back (std::make_unique<juce::Component>()).get());

        SegmentBox box (items);
        box.setSize (c.width, c.height);
        EXPECT_EQ (boundsOf (items), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ (box.getNumChildComponents(), c.items);
        // A new component starts out hidden, so the box must have shown it.
        EXPECT_TRUE (items.front()->isVisible());
    }

    // An empty box lays out nothing and still draws its frame.
    SegmentBox empty ({});
    empty.setSize (40, 20);
    const auto image = ui_test::renderComponent (empty);
    EXPECT_EQ (image.getPixelAt (20, 10), palette::window);
    EXPECT_EQ (image.getPixelAt (20, 0), palette::outline) << "a 1 px outline on the half-pixel inset";
}

TEST (Row, GivesPreferredWidthsWithGapsUntilTheWidthRunsOut)
{
    // The full row needs 76 + 6 + 30 = 112 px. At 80 the first item leaves 4 px, which the gap
    // uses up, so the second starts at 80 with no width rather than beyond the row.
    const struct
    {
        int width;
        juce::Rectangle<int> first, second;
    } cases[] = {
        { 112, { 0, 0, 76, 30 }, { 82, 0, 30, 30 } },
        { 100, { 0, 0, 76, 30 }, { 82, 0, 18, 30 } },
        { 80, { 0, 0, 76, 30 }, { 80, 0, 0, 30 } },
        { 70, { 0, 0, 70, 30 }, { 70, 0, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        juce::Component lamp, icon;
        Row row ({ { &lamp, 76 }, { &icon, 30 } });
        row.setSize (c.width, 30);
        EXPECT_EQ (lamp.getBounds(), c.first) << c.width;
        EXPECT_EQ (icon.getBounds(), c.second) << c.width;
    }
}

TEST (Labelled, CentresItsControlBelowTheCaption)
{
    // The control sits 16 px down and keeps its 30 px height even in a box 20 px high. Centring
    // drops the half pixel: (51 - 30) / 2 gives 10.
    const struct
    {
        int width, height, controlWidth;
        juce::Rectangle<int> expected;
    } cases[] = {
        { 52, 58, 30, { 11, 16, 30, 30 } },
        { 51, 58, 30, { 10, 16, 30, 30 } },
        { 100, 20, 140, { -20, 16, 140, 30 } }, // narrower than its control: overhangs both sides
        { 246, 90, 246, { 0, 16, 246, 30 } },
    };

    for (const auto& c : cases)
    {
        juce::Component control;
        Labelled labelled ("Time", control, c.controlWidth, 0);
        labelled.setSize (c.width, c.height);
        EXPECT_EQ (control.getBounds(), c.expected) << c.width;
    }
}

TEST (Labelled, PreferredWidthIsTheLargestOfControlMinimumAndCaption)
{
    juce::Component control;
    EXPECT_EQ (Labelled ("Time", control, 30, 52).preferredWidth(), 52);
    EXPECT_EQ (Labelled ("Gain match", control, 140, 0).preferredWidth(), 140);

    const Labelled wide ("A caption far wider than its dial", control, 30, 52);
    const auto captionWidth = (int) std::ceil (textWidth (VesperineFonts::shared()->font (11.0f, 500), wide.caption));
    // Guards the next check: a caption no wider than the 52 px minimum would not show that the
    // caption decides the width.
    EXPECT_GT (captionWidth, 52);
    EXPECT_EQ (wide.preferredWidth(), captionWidth);
}

TEST (Labelled, DrawsTheValueTextOnlyWhenSetAndInTheBottomBand)
{
    juce::Component control;
    Labelled labelled ("Time", control, 30, 52);
    labelled.setSize (52, 58);
    const auto fonts = VesperineFonts::shared();

    std::vector<ui_test::RecordingRenderer::Run> runs;
    ui_test::renderComponent (labelled, &runs);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].typeface, fonts->medium.get());
    EXPECT_EQ (runs[0].colour, palette::textDim);

    labelled.valueText = [] { return juce::String ("1.20 s"); };
    const auto image = ui_test::renderComponent (labelled, &runs);
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[1].typeface, fonts->regular.get());
    EXPECT_EQ (runs[1].colour, palette::textMuted);

    // Value text only in the bottom 12 px, nothing between the bands.
    bool inBottomBand = false, inControlBand = false;
    // The height of 58 splits into 16 for the caption, 30 for the control and 12 for the value, so
    // the value's band begins at 46. The plain control paints nothing, so ink above that line
    // would be misplaced text.
    for (int y = 14; y < 58; ++y)
        for (int x = 0; x < 52; ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                (y >= 46 ? inBottomBand : inControlBand) = true;
    EXPECT_TRUE (inBottomBand);
    EXPECT_FALSE (inControlBand);
}
