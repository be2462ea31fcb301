/*
 * Checks how a button's kind and dot colour are stored and read back, and how icon texts become
 * paths, drawables and menu images. The kind tests write with setKind and read with buttonKindOf
 * and dotColourOf, so they cover both ends of the same properties. The icon tests turn on a 24 by
 * 24 frame, which some paths report as their bounds in place of the drawn extent.
 */
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Icons.h"
#include "ui/controls/Palette.h"

#include <gtest/gtest.h>

using namespace vesperine;

TEST (ComponentKinds, SetKindWritesTheWordAndKeepsAnEarlierDot)
{
    juce::TextButton button;

    setKind (button, "segment", palette::good.withAlpha ((juce::uint8) 0x20), true);
    EXPECT_EQ (button.getProperties()["kind"].toString(), "segment");
    ASSERT_TRUE (dotColourOf (button).has_value());
    EXPECT_EQ (dotColourOf (button)->getARGB(), 0x206cc48au);

    // No dot colour is passed here, so the earlier one must survive, its alpha of 0x20 included.
    setKind (button, "toggle");
    EXPECT_EQ (buttonKindOf (button), ButtonKind::toggle);
    ASSERT_TRUE (dotColourOf (button).has_value());
    EXPECT_EQ (dotColourOf (button)->getARGB(), 0x206cc48au);

    // A null word still has to leave a string in the property, and reading it back falls to
    // secondary.
    setKind (button, nullptr);
    EXPECT_TRUE (button.getProperties()["kind"].isString());
    EXPECT_EQ (buttonKindOf (button), ButtonKind::secondary);

    juce::TextButton plain;
    EXPECT_FALSE (dotColourOf (plain).has_value());
}

TEST (ComponentKinds, WordsAreComparedExactly)
{
    // The last three rows differ from a known word in case, in a trailing space or by being empty,
    // and each falls back to secondary.
    const struct
    {
        const char* word;
        ButtonKind kind;
    } table[] = {
        { "primary", ButtonKind::primary },
        { "secondary", ButtonKind::secondary },
        { "ghost", ButtonKind::ghost },
        { "segment", ButtonKind::segment },
        { "light", ButtonKind::light },
        { "toggle", ButtonKind::toggle },
        { "Primary", ButtonKind::secondary },
        { "toggle ", ButtonKind::secondary },
        { "", ButtonKind::secondary },
    };

    for (const auto& row : table)
    {
        juce::TextButton button;
        setKind (button, row.word);
        EXPECT_EQ (buttonKindOf (button), row.kind) << '"' << row.word << '"';
    }
}

TEST (Icons, BoundsAreTheDrawnExtentOrTheFrame)
{
    const juce::Rectangle<float> frame (0.0f, 0.0f, 24.0f, 24.0f);

    EXPECT_EQ (plugIcon().getBounds(), juce::Rectangle<float> (6.0f, 2.0f, 12.0f, 20.0f));
    EXPECT_EQ (speakerIcon().getBounds(), frame);
    // Unlike the plug, iconPath widens its result: the 4 by 4 square drawn at (10, 10) still
    // reports the whole frame.
    EXPECT_EQ (iconPath ({}).getBounds(), frame);
    EXPECT_EQ (iconPath ({ "M10 10h4v4h-4z" }).getBounds(), frame);
}

TEST (Icons, IconPathJoinsItsTextsAsSubPaths)
{
    // The second text opens with a relative move. On its own it starts at (16, 16); appended to
    // the first text it would count from (8, 8) and start at (24, 24).
    const auto icon = iconPath ({ "M4 4L8 8", "m16 16 4 4" });

    juce::Array<juce::Point<float>> starts;

    for (juce::Path::Iterator it (icon); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            starts.add ({ it.x1, it.y1 });

    // The last two starts come from the frame, marked by sub-paths at its opposite corners after
    // the drawn ones.
    const juce::Array<juce::Point<float>> expected { juce::Point<float> (4.0f, 4.0f), juce::Point<float> (16.0f, 16.0f),
                                                     juce::Point<float> (0.0f, 0.0f), juce::Point<float> (24.0f, 24.0f) };
    EXPECT_EQ (starts, expected);
}

TEST (Icons, MenuItemsCarryIconHintAndEnabledState)
{
    juce::PopupMenu menu;
    addMenuItem (menu, 7, "Export curves", makeIconDrawable (plugIcon()), "Ctrl+E", true);
    addMenuItem (menu, 8, "Export image", nullptr, {}, false);

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto& first = it.getItem();
    EXPECT_EQ (first.itemID, 7);
    EXPECT_EQ (first.text, "Export curves");
    EXPECT_EQ (first.shortcutKeyDescription, "Ctrl+E");
    EXPECT_TRUE (first.isEnabled);
    EXPECT_FALSE (first.isTicked);
    ASSERT_NE (first.image, nullptr);

    auto* drawable = dynamic_cast<juce::DrawablePath*> (first.image.get());
    ASSERT_NE (drawable, nullptr);
    // The plug path alone is 12 by 20, so full-frame bounds here show that makeIconDrawable adds
    // the frame.
    EXPECT_EQ (drawable->getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
    EXPECT_EQ (drawable->getStrokeFill().colour, palette::textSubtle);
    EXPECT_TRUE (drawable->getFill().colour.isTransparent());

    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, 8);
    EXPECT_FALSE (it.getItem().isEnabled);
    EXPECT_EQ (it.getItem().image, nullptr);
    EXPECT_FALSE (it.next());
}
