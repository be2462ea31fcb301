/*
 * Draws buttons, menus and alert windows through the look, and checks the pixels, sizes and
 * positions that come out, those of tooltips included. The button tests share a fixture with one
 * look and one button: setKind stores the kind and dot on the button, and the render helpers take
 * a state such as hover or disabled for each picture. Comparing whole pictures shows that two
 * states look alike, while single pixels check palette colours. Most menu and tooltip tests call
 * the look directly, but one opens a real menu and needs the message loop. The last test deals
 * with the process-wide default look.
 */
#include "Rendering.h"

#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Icons.h"
#include "ui/controls/Palette.h"
#include "support/MessageLoop.h"

using namespace vesperine;
using vesperine::ui_test::ButtonState;
using vesperine::ui_test::renderButton;

namespace
{
// Members are destroyed in reverse order, so the look outlives the button. The sample points below
// rely on the 120 by 28 size, with the content centred at x = 60 and y = 14 halfway down.
struct ButtonPixels : public ::testing::Test
{
    ButtonPixels() { button.setSize (120, 28); }

    VesperineLookAndFeel lookAndFeel;
    juce::TextButton button { "Measure" };
};

// Compares red, green and blue, each within the tolerance, and ignores alpha, so a caller that
// cares about alpha checks it separately. The 8-bit channels widen to int before the subtraction,
// so a negative difference does not wrap.
bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST_F (ButtonPixels, PrimaryFillsWithTheAccentAndHalvesItsAlphaWhenDisabled)
{
    setKind (button, "primary");

    // Left of the centred text, away from the corners.
    EXPECT_EQ (renderButton (lookAndFeel, button, {}).getPixelAt (4, 14), palette::accent);
    EXPECT_EQ (renderButton (lookAndFeel, button, { .over = true }).getPixelAt (4, 14), palette::accentHover);

    const auto disabled = renderButton (lookAndFeel, button, { .enabled = false });
    const auto pixel = disabled.getPixelAt (4, 14);
    // Half of 0xff rounds to 0x80. The image stores colour multiplied by alpha, so reading a
    // half-transparent pixel back loses a little precision; hence the tolerance of 2 on the
    // channels.
    EXPECT_EQ (pixel.getAlpha(), 0x80);
    EXPECT_TRUE (nearColour (pixel, palette::accent, 2)) << pixel.toDisplayString (true);

    // A disabled primary button keeps its look under the mouse, inside a disabled parent too.
    EXPECT_TRUE (ui_test::sameImages (disabled, renderButton (lookAndFeel, button, { .over = true, .enabled = false })));

    juce::Component parent;
    // The button's own flag is not what disables it here: a component counts as disabled when its
    // parent is.
    parent.addChildComponent (button);
    parent.setEnabled (false);
    EXPECT_TRUE (ui_test::sameImages (disabled, renderButton (lookAndFeel, button, {})));
    parent.removeChildComponent (&button);
}

TEST_F (ButtonPixels, DisabledSecondaryAndGhostFadeTheirTextDotAndOutlineByHalf)
{
    // On a card-coloured ground the ordinary fill vanishes, so every drawn
    // pixel is ink: disabled, each must lie halfway between the ground and
    // the enabled pixel (alpha 0x80, as a disabled primary's text).
    const auto onCard = [this] (ButtonState state) {
        juce::Image image (juce::Image::ARGB, 120, 28, true);
        juce::Graphics g (image);
        g.fillAll (palette::card);
        ui_test::paintButton (g, lookAndFeel, button, state);
        return image;
    };

    for (const auto* kind : { "secondary", "ghost" })
    {
        SCOPED_TRACE (kind);
        setKind (button, kind, palette::good, true);
        const auto enabled = onCard ({});
        const auto disabled = onCard ({ .enabled = false });

        int ink = 0, misses = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto e = enabled.getPixelAt (x, y);
                // The proportion 0x80 / 255 is about 0.502. A channel at 40 in the ground and 200
                // in the enabled picture should read about 120 when disabled; a bare ground pixel
                // mixes with itself and must stay unchanged.
                const auto halfway = palette::card.interpolatedWith (e, 0x80 / 255.0f);
                ink += e != palette::card ? 1 : 0;
                misses += nearColour (disabled.getPixelAt (x, y), halfway, 2) ? 0 : 1;
            }

        // The misses alone could be zero for a button that drew nothing, so a minimum of ink is
        // required as well.
        EXPECT_GT (ink, 100) << "text and dot drawn";
        EXPECT_EQ (misses, 0);

        // The ordinary outline fades too: its top edge is ink.
        if (juce::String (kind) == "secondary")
        {
            EXPECT_NE (enabled.getPixelAt (60, 0), palette::card);
        }

        // The mouse changes nothing on a disabled button.
        EXPECT_TRUE (ui_test::sameImages (disabled, onCard ({ .over = true, .down = true, .enabled = false })));
    }
}

TEST_F (ButtonPixels, SegmentDrawsNoFillWhenOffAndTheFullBoundsWhenOn)
{
    setKind (button, "segment", palette::blue, true);

    for (const auto over : { false, true })
    {
        const auto off = renderButton (lookAndFeel, button, { .over = over });

        for (const auto point : { juce::Point<int> (0, 14), juce::Point<int> (5, 5), juce::Point<int> (115, 22) })
            EXPECT_EQ (off.getPixelAt (point.x, point.y).getAlpha(), 0) << "over " << over << " at " << point.toString();
    }

    // The inset rectangle would cover only half of the first column.
    const auto on = renderButton (lookAndFeel, button, { .on = true });
    EXPECT_EQ (on.getPixelAt (0, 14), palette::hover);
    // The last column, 119, gets a bound instead of an exact colour. A half-covered column would
    // have an alpha near 0x80 and fail.
    EXPECT_GT (on.getPixelAt (119, 14).getAlpha(), 0xf0);
}

TEST_F (ButtonPixels, DotOfAButtonThatIsOffHasAlpha0x66)
{
    const auto t = textWidth (lookAndFeel.fonts->font (12.0f, 400), button.getButtonText());
    // Dot, gap and text form one centred block of 12 + t px, and the dot's centre lies 3 px from
    // its left edge. With t = 48 the block starts at 60 - 30 = 30 and the sample is taken at x =
    // 33.
    const auto dotCentreX = juce::roundToInt (60.0f - (12.0f + t) / 2.0f + 3.0f);

    // An opaque and a nearly clear dot colour must give the same result, since the off state
    // replaces the stored alpha with 0x66 instead of multiplying by it.
    for (const auto alpha : { 0xff, 0x10 })
    {
        setKind (button, "secondary", palette::good.withAlpha ((juce::uint8) alpha), true);

        juce::Image image (juce::Image::ARGB, 120, 28, true);
        {
            juce::Graphics g (image);
            g.fillAll (palette::window);
            ui_test::paintButton (g, lookAndFeel, button, {});
        }

        // The button's card fill hides the window colour below, so the dot blends with the card.
        const auto expected = palette::card.overlaidWith (palette::good.withAlpha ((juce::uint8) 0x66));
        EXPECT_TRUE (nearColour (image.getPixelAt (dotCentreX, 14), expected, 2))
            << "property alpha " << alpha << ": " << image.getPixelAt (dotCentreX, 14).toDisplayString (true);
    }
}

TEST_F (ButtonPixels, UnknownKindsDrawAsSecondary)
{
    const ButtonState states[] = { {}, { .over = true }, { .over = true, .down = true }, { .on = true }, { .enabled = false } };

    for (const auto& state : states)
    {
        setKind (button, "secondary");
        // The reference is drawn anew for each state, since one state's picture says nothing about
        // another.
        const auto secondary = renderButton (lookAndFeel, button, state);

        for (const auto* word : { "", "Primary", "SEGMENT", "bogus" })
        {
            setKind (button, word);
            EXPECT_TRUE (ui_test::sameImages (secondary, renderButton (lookAndFeel, button, state)))
                << '"' << word << "\" over " << state.over << " down " << state.down << " on " << state.on;
        }

        button.getProperties().remove ("kind");
        EXPECT_TRUE (ui_test::sameImages (secondary, renderButton (lookAndFeel, button, state))) << "no kind";
    }
}

TEST_F (ButtonPixels, ToggleOffDrawsAsSecondaryAndOnShowsTheAccent)
{
    setKind (button, "secondary");
    const auto secondary = renderButton (lookAndFeel, button, { .over = true });
    setKind (button, "toggle");
    EXPECT_TRUE (ui_test::sameImages (secondary, renderButton (lookAndFeel, button, { .over = true })));

    const auto on = renderButton (lookAndFeel, button, { .on = true });
    EXPECT_EQ (on.getPixelAt (4, 14), palette::accentTint);
    // The outline's pixel: amber at alpha 0x99 over the half-covered edge of the tint.
    const auto edge = on.getPixelAt (0, 14);
    // The amber lies over the tint, so the combined alpha can rise above 0x99 but not fall below
    // it.
    EXPECT_GE (edge.getAlpha(), 0x99);
    EXPECT_GT (edge.getRed(), 0xa0) << edge.toDisplayString (true);
}

//==============================================================================
TEST (LookAndFeelMenus, IdealSizesFollowTheStyle)
{
    VesperineLookAndFeel plain;
    VesperineLookAndFeel commands;
    commands.menuIconColumn = true;

    for (auto* lookAndFeel : { &plain, &commands })
    {
        int w = 0, h = 0;
        // A separator ignores both its text and the standard height, and is 50 by 9 in either
        // style.
        lookAndFeel->getIdealPopupMenuItemSize ("ignored", true, 26, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, 9);
    }

    for (const juce::String text : { "", "A", "Export curves as CSV", "Overlay: Chain 1 minus Chain 2" })
    {
        // Rounded up so that a fractional width does not cut the text. The fixed parts add 42 px
        // in the plain style and 64 with the icon column, so an empty text still yields 42 and 64.
        const auto textW = (int) std::ceil (textWidth (plain.getPopupMenuFont(), text));

        for (const auto standardHeight : { 0, 26, 40 })
        {
            int w = 0, h = 0;
            plain.getIdealPopupMenuItemSize (text, false, standardHeight, w, h);
            EXPECT_EQ (w, textW + 42) << text;
            EXPECT_EQ (h, 26) << text;

            commands.getIdealPopupMenuItemSize (text, false, standardHeight, w, h);
            EXPECT_EQ (w, textW + 64) << text;
            EXPECT_EQ (h, 28) << text;
        }

        // A section header as the framework sizes it: it asks with a standard
        // height of -1, then adds half the height and a quarter of the width.
        const auto headerW = (int) std::ceil (textWidth (plain.fonts->font (11.0f, 400), text)) + 18;

        for (auto* lookAndFeel : { &plain, &commands })
        {
            int w = 0, h = 0;
            lookAndFeel->getIdealPopupMenuItemSize (text, false, -1, w, h);
            // The framework's step turns 16 into 16 + 8 = 24, so the look has to answer 16.
            EXPECT_EQ (h + h / 2, 24) << text;
            // Whole-number division cannot reach every width: 15 gives 15 + 3 = 18 and 16 gives 16
            // + 4 = 20, so 19 is out of reach and one pixel of slack is needed.
            EXPECT_NEAR (w + w / 4, headerW, 1) << text;
        }
    }
}

TEST (LookAndFeelMenus, ItemMarksAndHoverFill)
{
    VesperineLookAndFeel plain;
    VesperineLookAndFeel commands;
    commands.menuIconColumn = true;
    const auto icon = makeIconDrawable (plugIcon());

    struct Item
    {
        bool active, highlighted, ticked;
        const juce::Drawable* icon;
    };

    // Draws one item on a transparent ground, so alpha 0 means nothing was painted there. The
    // sub-menu flag is true in every picture, which is what gives the check for a missing arrow
    // its meaning.
    const auto render = [] (VesperineLookAndFeel& lookAndFeel, Item item) {
        juce::Image image (juce::Image::ARGB, 200, 26, true);
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 26 }, false, item.active, item.highlighted, item.ticked,
                                       true, "Chain 1", {}, item.icon, nullptr);
        return image;
    };

    // Looks for one clearly amber pixel: strong red, little blue. The alpha bound skips faint edge
    // pixels, whose colour is unreliable after rounding.
    const auto hasAmber = [] (const juce::Image& image) {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 0x80 && p.getRed() > 0xd0 && p.getBlue() < 0x60)
                    return true;

        return false;
    };

    // The hover fill, only for an active item.
    EXPECT_EQ (render (plain, { true, true, false, nullptr }).getPixelAt (3, 13), palette::hover);
    EXPECT_EQ (render (plain, { false, true, false, nullptr }).getPixelAt (3, 13).getAlpha(), 0);
    EXPECT_EQ (render (commands, { false, true, false, nullptr }).getPixelAt (3, 13).getAlpha(), 0);

    // Plain style: a filled dot when ticked, an empty ring otherwise; no sub-menu arrow at the right.
    EXPECT_EQ (render (plain, { true, false, true, nullptr }).getPixelAt (13, 13), palette::good);
    const auto unticked = render (plain, { true, false, false, nullptr });
    EXPECT_EQ (unticked.getPixelAt (13, 13).getAlpha(), 0);
    // The ring is tested at its left side, 4 px from the centre at (13, 13), so an empty centre is
    // not mistaken for a missing mark.
    EXPECT_GT (unticked.getPixelAt (9, 13).getAlpha(), 0x80);
    for (int x = 180; x < 200; ++x)
        EXPECT_EQ (unticked.getPixelAt (x, 13).getAlpha(), 0) << x;

    // Icon-column style: the amber tick when ticked without an icon; a ticked item with an icon shows the icon only.
    EXPECT_TRUE (hasAmber (render (commands, { true, false, true, nullptr })));
    EXPECT_FALSE (hasAmber (render (commands, { true, false, true, icon.get() })));
}

TEST (LookAndFeelMenus, AMenuWindowOnADisplayWithoutCompositingHasNoWhiteCorners)
{
    // The framework makes a menu window opaque, white under its drawing,
    // where the display cannot show a transparent window.
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows()) << "the test display runs no compositing manager";

    VesperineLookAndFeel lookAndFeel;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (1, "First");
    menu.addItem (2, "Second");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 200, 10, 10 }));

    juce::Component* window = nullptr;
    // Polls the desktop's top-level windows for one named "menu", the name the framework gives its
    // menu windows, and waits until it is showing before a picture is taken.
    ASSERT_TRUE (vesperine::test::runMessageLoopUntil (
        [&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                window = c;
        return window != nullptr;
        },
        5000));

    ASSERT_TRUE (window->isOpaque());
    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    const auto w = image.getWidth(), h = image.getHeight();

    // In an opaque window a corner the look left undrawn would show white, so each must come close
    // to the outline colour.
    for (const auto corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
        EXPECT_TRUE (nearColour (image.getPixelAt (corner.x, corner.y), palette::outline, 8))
            << corner.toString() << ": " << image.getPixelAt (corner.x, corner.y).toDisplayString (true);

    // Closing is finished through posted messages. Running them here lets the window go while the
    // look and the menu still exist.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (vesperine::test::runPostedMessages());
}

TEST (LookAndFeelComboBox, MenuOptionsReachBeyondTheBox)
{
    VesperineLookAndFeel lookAndFeel;
    juce::ComboBox box;
    juce::Label label;
    box.setBounds (20, 30, 150, 24);

    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
    // The target grows by 4 px above and below: 30 - 4 = 26 and 24 + 8 = 32, while x and width
    // stay those of the box.
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (20, 26, 150, 32));
    EXPECT_EQ (options.getMinimumWidth(), 150);
    EXPECT_EQ (options.getStandardItemHeight(), 26);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);

    lookAndFeel.positionComboBoxText (box, label);
    // The label leaves 10 px free on the left and 24 on the right: 150 - 10 - 24 = 116.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, 0, 116, 24));
    // A scale of 1 keeps long text from being squeezed to fit.
    EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
}

//==============================================================================
TEST (LookAndFeelTooltips, BoundsBesideThePointerAndInsideTheParent)
{
    VesperineLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 800, 600);
    const juce::String tip ("Latency\nMeasured by cross-correlation.");

    // The usual place is 12 px right of and 18 px below the pointer. This box's size is reused
    // below, since moving it must not change it.
    const auto free = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, parent);
    EXPECT_EQ (free.getPosition(), juce::Point<int> (112, 118));

    const auto w = free.getWidth();
    const auto h = free.getHeight();

    // The axes flip independently. At x = 790, 790 + 12 already passes 800, so the box ends 6 px
    // left of the pointer; at y = 595, 595 + 18 passes 600, so it ends 8 px above.
    const struct
    {
        juce::Point<int> pointer;
        juce::Point<int> expected;
    } table[] = {
        { { 790, 100 }, { 790 - w - 6, 118 } }, // near the right edge: left of the pointer
        { { 100, 595 }, { 112, 595 - h - 8 } }, // near the bottom: above it
        { { 790, 595 }, { 790 - w - 6, 595 - h - 8 } },
        { { 0, 0 }, { 12, 18 } },
    };

    for (const auto& row : table)
    {
        const auto bounds = lookAndFeel.getTooltipBounds (tip, row.pointer, parent);
        EXPECT_EQ (bounds, juce::Rectangle<int> (row.expected.x, row.expected.y, w, h)) << row.pointer.toString();
    }

    // Too small a parent: the box takes the parent's size at its origin.
    const juce::Rectangle<int> small (50, 40, 60, 20);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 70, 50 }, small), small);
}

TEST (LookAndFeelTooltips, LongTextsWrapAt260Pixels)
{
    VesperineLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 2000, 1000);

    const auto titleOnly = lookAndFeel.getTooltipBounds ("Latency", { 10, 10 }, parent);
    const auto twoLines = lookAndFeel.getTooltipBounds ("Latency\nMeasured.", { 10, 10 }, parent);
    EXPECT_GT (twoLines.getHeight(), titleOnly.getHeight());

    const juce::String longBody ("The delay between the signal that goes into the chain and the one that comes "
                                 "out of it, found by cross-correlating the two over the last second.");
    const auto longTip = lookAndFeel.getTooltipBounds ("Latency\n" + longBody, { 10, 10 }, parent);
    // The limit is 260 px of text plus 24 px around it. The lower bound of 250 shows that wrapping
    // uses the available width instead of breaking early.
    EXPECT_LE (longTip.getWidth(), 284);
    EXPECT_GE (longTip.getWidth(), 250);
    EXPECT_GT (longTip.getHeight(), 3 * twoLines.getHeight() / 2);

    // With no line break the whole text is the title, which must obey the same limit.
    const auto longTitle = lookAndFeel.getTooltipBounds (longBody, { 10, 10 }, parent);
    EXPECT_LE (longTitle.getWidth(), 284);
}

//==============================================================================
TEST (LookAndFeelAlerts, TheWarningSignStaysInItsColumnClearOfTheText)
{
    VesperineLookAndFeel lookAndFeel;
    const juce::String path = "/home/someone/Music/Exports/a folder that cannot be written to/Magnitude.png";

    // The same alert with visible and with invisible text: what differs is the text.
    const auto render = [&] (bool textShown, juce::Rectangle<int>& buttonArea) {
        juce::AlertWindow alert ("Couldn't save the image", path, juce::MessageBoxIconType::WarningIcon);
        alert.setLookAndFeel (&lookAndFeel);
        alert.setColour (juce::AlertWindow::textColourId, textShown ? juce::Colours::white
                                                                    : alert.findColour (juce::AlertWindow::backgroundColourId));
        alert.addButton ("OK", 1);
        for (auto* child : alert.getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                buttonArea = child->getBounds();

        auto image = alert.createComponentSnapshot (alert.getLocalBounds());
        alert.setLookAndFeel (nullptr);
        return image;
    };

    juce::Rectangle<int> buttonArea;
    const auto shown = render (true, buttonArea);
    const auto hidden = render (false, buttonArea);
    // Pixels are compared by position, so both pictures must have the same size.
    ASSERT_EQ (shown.getBounds(), hidden.getBounds());
    ui_test::writeScreenshot (shown, "alert-warning.png");

    // Above the buttons and inside the frame, the hidden-text picture holds
    // only the sign (text drawn in the background's colour leaves at most
    // rounding); where the two differ is the text.
    const auto background = hidden.getPixelAt (hidden.getWidth() / 2, 12);
    juce::Rectangle<int> sign, text;
    int nearestToWarn = 255 * 3;

    for (int y = 8; y < buttonArea.getY() - 4; ++y)
        for (int x = 8; x < shown.getWidth() - 8; ++x)
        {
            const auto p = hidden.getPixelAt (x, y);
            const juce::Rectangle<int> pixel (x, y, 1, 1);

            if (! nearColour (p, background, 8))
            {
                sign = sign.isEmpty() ? pixel : sign.getUnion (pixel);
                // Smoothed edges mix the sign with the background, so just the closest pixel is
                // kept as evidence of its colour.
                nearestToWarn = std::min (nearestToWarn, std::abs (p.getRed() - palette::warn.getRed())
                                                             + std::abs (p.getGreen() - palette::warn.getGreen())
                                                             + std::abs (p.getBlue() - palette::warn.getBlue()));
            }

            if (! nearColour (shown.getPixelAt (x, y), p, 8))
                text = text.isEmpty() ? pixel : text.getUnion (pixel);
        }

    ASSERT_FALSE (sign.isEmpty());
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LE (nearestToWarn, 6) << "drawn in the look's warning colour";
    // The right edge is one past the last column, so the strict comparison asks for at least one
    // free column: a sign whose right edge is 60 fails with text at 60 and passes at 61.
    EXPECT_LT (sign.getRight(), text.getX()) << sign.toString() << " reaches the text at " << text.toString();
    EXPECT_GE (sign.getWidth(), 24);
}

//==============================================================================
TEST (LookAndFeelDefault, PassesBackWhenAnInstanceGoes)
{
    // Tests by type, since the framework supplies a look of its own when none is set.
    const auto isVesperine = [] { return dynamic_cast<VesperineLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };

    // Closing the newer window first, then the older; and the other way round.
    for (const auto newerGoesFirst : { true, false })
    {
        auto older = std::make_unique<VesperineLookAndFeel>();
        auto newer = std::make_unique<VesperineLookAndFeel>();
        older->becomeDefault();
        newer->becomeDefault();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), newer.get());

        // A font made by name (as labels and text editors make theirs) is Geist.
        EXPECT_EQ (juce::Font (13.0f).getTypefacePtr()->getName(), "Geist");

        auto& first = newerGoesFirst ? newer : older;
        auto& second = newerGoesFirst ? older : newer;
        first.reset();
        // If the newer goes first, the default returns to the older; if the older goes first, the
        // newer simply stays.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second.get()) << "newer first " << newerGoesFirst;
        second.reset();
        // With the last instance gone, the default must not go on pointing at a destroyed look.
        EXPECT_FALSE (isVesperine()) << "newer first " << newerGoesFirst;
    }

    // An instance that never became the default leaves the default alone.
    {
        VesperineLookAndFeel menus;
    }
    // The loop left no instance installed, so creating and destroying one without becomeDefault
    // must keep it that way.
    EXPECT_FALSE (isVesperine());
}
