/*
 * Compares the palette's colours and text constants with literal values, and checks how
 * VesperineFonts chooses a typeface by weight, shares one instance and measures text. The font
 * tests get their object from VesperineFonts::shared(), whose instance lives only while somebody
 * holds the pointer. Each test therefore keeps its own pointer for as long as it uses the fonts,
 * and the lifetime test depends on no pointer being left over elsewhere in the process.
 */
#include "ui/controls/Palette.h"
#include "ui/controls/VesperineFonts.h"

#include <gtest/gtest.h>

using namespace vesperine;

TEST (Palette, EveryColourHasItsValueAndIsOpaque)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        // Alpha comes first, then red, green and blue: 0xffffb020 is opaque with red ff, green b0
        // and blue 20.
        juce::uint32 argb;
    } table[] = {
        { "window", palette::window, 0xff0e1012 },
        { "plot", palette::plot, 0xff0f1216 },
        { "card", palette::card, 0xff13161b },
        { "raised", palette::raised, 0xff1b1f26 },
        { "hover", palette::hover, 0xff222730 },
        { "pressed", palette::pressed, 0xff2c323c },
        { "grid", palette::grid, 0xff1d2128 },
        { "outline", palette::outline, 0xff282d36 },
        { "outlineHover", palette::outlineHover, 0xff363c47 },
        { "text", palette::text, 0xffe8eae6 },
        { "textMuted", palette::textMuted, 0xffa1a7b3 },
        { "textSubtle", palette::textSubtle, 0xff848b98 },
        { "textDim", palette::textDim, 0xff727987 },
        { "textFaint", palette::textFaint, 0xff5d6370 },
        { "textGhost", palette::textGhost, 0xff4a505b },
        { "textSoft", palette::textSoft, 0xffc9ced6 },
        { "accentPale", palette::accentPale, 0xffffd08a },
        { "onAccent", palette::onAccent, 0xff0e1012 },
        { "accent", palette::accent, 0xffffb020 },
        { "accentHover", palette::accentHover, 0xffffc04d },
        { "accentTint", palette::accentTint, 0xff2b2314 },
        { "green", palette::green, 0xff6fbd5e },
        { "pink", palette::pink, 0xffef6f9c },
        { "violet", palette::violet, 0xffa395ff },
        { "yellow", palette::yellow, 0xffe3b94a },
        { "blue", palette::blue, 0xff79b0f2 },
        { "good", palette::good, 0xff6cc48a },
        { "goodTint", palette::goodTint, 0xff12291f },
        { "warn", palette::warn, 0xffd9a95e },
        { "warnTint", palette::warnTint, 0xff2b2317 },
        { "bad", palette::bad, 0xffe2786c },
        { "badTint", palette::badTint, 0xff2c1a18 },
        { "tipFill", palette::tipFill, 0xff262a33 },
        { "tipOutline", palette::tipOutline, 0xff343a45 },
        { "tipText", palette::tipText, 0xffeef0f4 },
        { "tipTextSoft", palette::tipTextSoft, 0xffc5cad3 },
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;
        // Follows from the line above while the rows begin with ff. It still fails if a colour and
        // its row are both changed to something translucent.
        EXPECT_EQ (row.colour.getAlpha(), 0xff) << row.name;
    }
}

TEST (Palette, TextConstantsAreTheirCodePoints)
{
    // The length counts characters, not UTF-8 bytes. A literal decoded byte by byte would give 3
    // here.
    EXPECT_EQ (palette::ellipsis.length(), 1);
    EXPECT_EQ (palette::ellipsis[0], (juce::juce_wchar) 0x2026);

    // Stops the test on a wrong length, so the indices below refer to characters that exist.
    ASSERT_EQ (palette::separator.length(), 3);
    EXPECT_EQ (palette::separator[0], (juce::juce_wchar) ' ');
    EXPECT_EQ (palette::separator[1], (juce::juce_wchar) 0x00b7);
    EXPECT_EQ (palette::separator[2], (juce::juce_wchar) ' ');
}

TEST (Fonts, WeightChoosesTheTypeface)
{
    const auto fonts = VesperineFonts::shared();
    ASSERT_NE (fonts->regular, nullptr);
    ASSERT_NE (fonts->medium, nullptr);
    ASSERT_NE (fonts->semibold, nullptr);
    // The table below compares pointers, so it could not tell the weights apart if two of them
    // shared a typeface.
    EXPECT_NE (fonts->regular, fonts->medium);
    EXPECT_NE (fonts->medium, fonts->semibold);

    const struct
    {
        // The weight picks by threshold, not by the nearest step: 499 is still regular although
        // 500 is one away, and 599 is still medium. 0 and 900 show that weights outside the named
        // ones fall to the end typefaces.
        unsigned int weight;
        juce::Typeface* expected;
    } table[] = {
        { 0, fonts->regular.get() },
        { 400, fonts->regular.get() },
        { 499, fonts->regular.get() },
        { 500, fonts->medium.get() },
        { 599, fonts->medium.get() },
        { 600, fonts->semibold.get() },
        { 900, fonts->semibold.get() },
    };

    for (const auto& row : table)
    {
        const auto font = fonts->font (12.5f, row.weight);
        EXPECT_EQ (font.getTypefacePtr().get(), row.expected) << "weight " << row.weight;
        EXPECT_FLOAT_EQ (font.getHeight(), 12.5f) << "weight " << row.weight;
    }

    EXPECT_EQ (fonts->regular->getName(), "Geist");
    // A very small height is passed through and not raised to a minimum.
    EXPECT_FLOAT_EQ (fonts->font (5.0f, 400).getHeight(), 5.0f);
}

TEST (Fonts, SharedInstanceLivesWithItsHoldersAndIsMadeAgain)
{
    // Watches the instance without keeping it alive.
    std::weak_ptr<VesperineFonts> first;

    {
        const auto a = VesperineFonts::shared();
        const auto b = VesperineFonts::shared();
        EXPECT_EQ (a, b);
        first = a;
    }

    // Fails if anything besides a and b, such as a static strong pointer, still holds the
    // instance.
    EXPECT_TRUE (first.expired());

    const auto again = VesperineFonts::shared();
    ASSERT_NE (again, nullptr);
    ASSERT_NE (again->regular, nullptr);
    // A real width shows that the remade instance can measure glyphs, not just that it exists.
    EXPECT_GT (textWidth (again->font (12.0f, 400), "Vesperine"), 10.0f);
}

TEST (Fonts, TextWidthGrowsWithTextAndWeight)
{
    const auto fonts = VesperineFonts::shared();
    const auto regular = fonts->font (12.0f, 400);

    EXPECT_FLOAT_EQ (textWidth (regular, {}), 0.0f);
    EXPECT_LT (textWidth (regular, "Curve"), textWidth (regular, "Curves"));
    EXPECT_LT (textWidth (regular, "Export"), textWidth (fonts->font (12.0f, 600), "Export"));
    // Width scales with height, so 24 gives twice the width at 12, within 1 px.
    EXPECT_NEAR (textWidth (fonts->font (24.0f, 400), "Export"), 2.0f * textWidth (regular, "Export"), 1.0f);
}
