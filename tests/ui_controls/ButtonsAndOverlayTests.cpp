/*
 * Checks how the picker button, the icon button and the centred overlay draw, lay themselves out
 * and answer input, without opening a window. The button tests call paintButton with chosen
 * states, then read single pixels from an image and, for the picker, the text runs a recording
 * renderer kept. The overlay tests share a fixture that owns an overlay round a small content
 * component and counts dismissals. They hand key presses and mouse events straight to its
 * handlers.
 */
#include "ControlTesting.h"

#include "ui/controls/CentredOverlay.h"
#include "ui/controls/Icons.h"
#include "ui/controls/LookAndFeelDrawing.h"
#include "ui/controls/Palette.h"
#include "ui/controls/PickerAndIconButtons.h"

using namespace vesperine;

namespace
{
// The hover and press states are arguments, so no mouse is involved. Only glyphs are recorded as
// runs; icons and frames drawn as paths show up in the pixels alone. An image passed as out
// receives a handle to the same pixels.
std::vector<ui_test::RecordingRenderer::Run> paintPicker (PickerButton& picker, bool highlighted, bool down,
                                                          juce::Image* out = nullptr)
{
    juce::Image image (juce::Image::ARGB, picker.getWidth(), picker.getHeight(), true);
    ui_test::RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        picker.paintButton (g, highlighted, down);
    }
    if (out != nullptr)
        *out = image;
    return renderer.runs;
}
} // namespace

TEST (PickerButton, TextColourAndWeightFollowTheState)
{
    PickerButton picker ("picker", plugIcon());
    // The three escaped bytes are the UTF-8 form of the ellipsis character. As one run is expected
    // below, the ellipsis must come from the same typeface as the letters.
    picker.setButtonText (juce::String::fromUTF8 ("Load plugin\xe2\x80\xa6"));
    picker.setSize (200, 30);
    const auto fonts = VesperineFonts::shared();

    // Each row after the first turns on one flag. A value alone brings the medium weight; an open
    // popup changes text and outline but not the fill; a press without hover changes only the
    // fill. Typefaces are compared by address, so an equal face loaded separately would not match.
    const struct
    {
        bool hasValue, popupOpen, highlighted, down;
        juce::Colour colour;
        const juce::Typeface* typeface;
        juce::Colour fill, outline;
    } cases[] = {
        { false, false, false, false, palette::textMuted, fonts->regular.get(), palette::window, palette::outline },
        { true, false, false, false, palette::text, fonts->medium.get(), palette::window, palette::outline },
        { false, true, false, false, palette::text, fonts->regular.get(), palette::window, palette::outlineHover },
        { false, false, true, false, palette::text, fonts->regular.get(), palette::hover, palette::outlineHover },
        { false, false, false, true, palette::textMuted, fonts->regular.get(), palette::pressed, palette::outline },
    };

    for (const auto& c : cases)
    {
        picker.hasValue = c.hasValue;
        picker.popupOpen = c.popupOpen;
        juce::Image image;
        const auto runs = paintPicker (picker, c.highlighted, c.down, &image);

        ASSERT_EQ (runs.size(), 1u);
        EXPECT_EQ (runs[0].colour, c.colour) << c.hasValue << c.popupOpen << c.highlighted << c.down;
        EXPECT_EQ (runs[0].typeface, c.typeface);
        EXPECT_EQ (runs[0].height, 12.0f);
        EXPECT_GE (runs[0].x, (float) picker.textArea().getX() - 1.0f);
        // Row 2 lies inside the frame and above the 12 px text centred in 30 px, so it shows the
        // bare fill; row 0 is the outline. Column 100 is far from the corners.
        EXPECT_EQ (image.getPixelAt (100, 2), c.fill);
        EXPECT_EQ (image.getPixelAt (100, 0), c.outline);
    }
}

TEST (PickerButton, ColumnsAndNarrowPickers)
{
    // The fixed columns take 32 px on the left and 28 on the right: 200 - 60 leaves 140, and 60
    // leaves 0. At 19 the two margins already exceed the width, so the icon column gets nothing
    // and the empty text area starts at 10.
    const struct
    {
        int width;
        juce::Rectangle<int> text;
    } cases[] = {
        { 200, { 32, 0, 140, 30 } }, // 10 margin, 14 icon, 8 gap | 6 gap, 12 chevrons, 10 margin
        { 60, { 32, 0, 0, 30 } },
        { 19, { 10, 0, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        PickerButton picker ("picker", plugIcon());
        picker.setButtonText ("Some Plugin");
        picker.setSize (c.width, 30);
        EXPECT_EQ (picker.textArea(), c.text) << c.width;

        if (c.width < 20)
        {
            EXPECT_TRUE (paintPicker (picker, false, false).empty()) << "no text below 20 px";
        }
    }

    // A long text ends in an ellipsis inside the text area.
    PickerButton picker ("picker", plugIcon());
    picker.setButtonText ("An Extraordinarily Long Plug-in Name From A Vendor");
    picker.setSize (200, 30);
    juce::Image image;
    paintPicker (picker, false, false, &image);
    // The text area ends at 32 + 140 = 172 and the chevrons begin at 178, so columns 173 to 177
    // are the gap, where a bright pixel would be text running over.
    for (int y = 0; y < 30; ++y)
        for (int x = 173; x < 178; ++x)
            EXPECT_NE (image.getPixelAt (x, y).getBrightness() > 0.55f, true) << x << "," << y;
}

TEST (PickerButton, IconsFitTheirSquare)
{
    // This is the picker's icon column at a height of 30: x from 10 to 24, centred at 17, and y
    // from 8 to 22.
    const auto square = juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ 17.0f, 15.0f });

    const auto plug = plugIcon();
    const auto plugBounds = plug.getBoundsTransformed (fitIntoSquare (plug, square));
    EXPECT_NEAR (plugBounds.getWidth(), 8.4f, 1.0e-4f);
    EXPECT_NEAR (plugBounds.getHeight(), 14.0f, 1.0e-4f);
    EXPECT_NEAR (plugBounds.getCentreX(), 17.0f, 1.0e-4f);

    const auto boxed = speakerIcon();
    EXPECT_NEAR (boxed.getBoundsTransformed (fitIntoSquare (boxed, square)).getWidth(), 14.0f, 1.0e-4f);

    juce::Path line;
    line.startNewSubPath (2.0f, 5.0f);
    line.lineTo (20.0f, 5.0f);
    EXPECT_TRUE (fitIntoSquare (line, square).isIdentity()) << "bounds empty in one direction";

    // The plug as the picker draws it: strokes of 1.4 px round 8.4 by 14 px.
    PickerButton picker ("picker", plugIcon());
    picker.setSize (200, 30);
    juce::Image image;
    paintPicker (picker, false, false, &image);
    // The scan covers the icon and its stroke but stops short of the frame and of the text at 32.
    // If nothing was drawn, the starting values give a width of -1000 and the check fails. The 1
    // px tolerance allows for partly covered edge pixels.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 5; y < 26; ++y)
        for (int x = 8; x < 29; ++x)
            if (image.getPixelAt (x, y) != palette::window)
                left = juce::jmin (left, x), right = juce::jmax (right, x), top = juce::jmin (top, y),
                bottom = juce::jmax (bottom, y);
    EXPECT_NEAR (right - left + 1, 8.4 + 1.4, 1.0);
    EXPECT_NEAR (bottom - top + 1, 14 + 1.4, 1.0);
}

TEST (IconButton, FrameAndIconFollowTheState)
{
    // A square whose left side, scaled by 14/24 into the square centred at 15,
    // falls on the middle of pixel column 10, so the stroke covers it whole.
    IconButton button ("settings", iconPath ({ "M4.2857143 4.2857143H19.7142857V19.7142857H4.2857143z" }));
    button.setSize (30, 30);

    // Hover decides the outline and icon colours, a press decides the fill and wins over hover.
    const struct
    {
        bool highlighted, down;
        juce::Colour fill, outline, icon;
    } cases[] = {
        { false, false, palette::window, palette::outline, palette::textSubtle },
        { true, false, palette::hover, palette::outlineHover, palette::text },
        { true, true, palette::pressed, palette::outlineHover, palette::text },
        { false, true, palette::pressed, palette::outline, palette::textSubtle },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 30, 30, true);
        {
            juce::Graphics g (image);
            button.paintButton (g, c.highlighted, c.down);
        }
        EXPECT_EQ (image.getPixelAt (15, 3), c.fill);
        EXPECT_EQ (image.getPixelAt (15, 0), c.outline);
        // The square starts at 15 - 7 = 8, and 4.2857143 * 14 / 24 = 2.5, so the side runs along x
        // = 10.5.
        EXPECT_EQ (image.getPixelAt (10, 15), c.icon) << c.highlighted << c.down;
    }
}

//==============================================================================
namespace
{
struct Content final : public juce::Component
{
    Content()
    {
        setSize (10, 40);
        addAndMakeVisible (inner);
        inner.setBounds (0, 0, 10, 10);
    }

    juce::Component inner;
};

struct Overlay : public ::testing::Test
{
    Overlay()
    {
        auto owned = std::make_unique<Content>();
        // The plain pointer is taken before the move empties owned.
        content = owned.get();
        overlay = std::make_unique<CentredOverlay> (std::move (owned), 60);
        overlay->onDismiss = [this] { ++dismissals; };
        overlay->setSize (101, 201);
    }

    /** A press on a component, as the overlay would hear of it. */
    void pressOn (juce::Component& target)
    {
        // The point is relative to the target. Read as overlay coordinates, (1, 1) would lie
        // outside the content, so the overlay has to take account of which component was pressed.
        overlay->mouseDown (ui_test::mouseEvent (target, { 1.0f, 1.0f }, { 1.0f, 1.0f }));
    }

    juce::Component::SafePointer<Content> content;
    std::unique_ptr<CentredOverlay> overlay;
    int dismissals = 0;
};
} // namespace

TEST_F (Overlay, CentresItsContentAtItsWidthAndKeepsItsHeight)
{
    // Odd spare space rounds down: (101 - 60) / 2 gives 20 and (201 - 40) / 2 gives 80.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (20, 80, 60, 40));
    EXPECT_TRUE (overlay->getWantsKeyboardFocus());

    // A new content height counts only at the next layout.
    content->setSize (60, 100);
    EXPECT_EQ (content->getY(), 80);
    // The height differs by one pixel because setting an unchanged size would not trigger a
    // layout.
    overlay->setSize (101, 200);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (20, 50, 60, 100));

    // Larger than the overlay: a negative offset, still centred.
    overlay->setSize (40, 60);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (-10, -20, 60, 100));

    // The content covers this corner but paints nothing, so the overlay's own black at 40 %
    // opacity shows.
    EXPECT_EQ (ui_test::renderComponent (*overlay).getPixelAt (0, 0), juce::Colour (0x66000000));
}

TEST_F (Overlay, PlainEscapeAndPressesOutsideDismiss)
{
    const struct
    {
        juce::KeyPress key;
        bool dismisses;
    } keys[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
    };

    for (const auto& k : keys)
    {
        dismissals = 0;
        EXPECT_EQ (overlay->keyPressed (k.key), k.dismisses) << k.key.getTextDescription();
        EXPECT_EQ (dismissals, k.dismisses ? 1 : 0) << k.key.getTextDescription();
    }

    dismissals = 0;
    pressOn (*overlay);
    EXPECT_EQ (dismissals, 1);
    pressOn (*content);
    pressOn (content->inner);
    EXPECT_EQ (dismissals, 1) << "presses on the content do not dismiss";

    // Without a handler nothing happens and Escape is passed on.
    overlay->onDismiss = nullptr;
    // Returning false lets the key travel on to other components. The press after it has no
    // expectation: it only has to return without calling the empty handler.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    pressOn (*overlay);
}

TEST_F (Overlay, DestroyingItDestroysTheContent)
{
    overlay.reset();
    // A SafePointer turns null when its component is deleted, so it can still be asked here.
    EXPECT_EQ (content.getComponent(), nullptr);
}
