#include "ViewTestKit.h"

#include "ui/views/GlyphCoverage.h"

#include <VesperineFontData.h>

using namespace vesperine;
using namespace vesperine::view_test;

TEST (Glyphs, GeistHoldsEveryCharacterTheViewsDraw)
{
    for (auto weight : { 400u, 500u, 600u })
    {
        for (auto c : viewSpecialCharacters())
            EXPECT_TRUE (geistHasCharacter (weight, c)) << "weight " << weight << ", U+" << juce::String::toHexString ((int) c);

        EXPECT_TRUE (geistHasCharacter (weight, 'A'));
        EXPECT_TRUE (geistHasCharacter (weight, '0'));
        EXPECT_FALSE (geistHasCharacter (weight, 0x4e2d)) << "a CJK character Geist does not carry";
    }

    const char garbage[] = "not a font file at all, just some bytes";
    EXPECT_FALSE (fontFileHasCharacter (garbage, sizeof (garbage), 'A'));
    EXPECT_FALSE (fontFileHasCharacter (nullptr, 100, 'A'));

    // A file cut short never reads past its end.
    EXPECT_FALSE (fontFileHasCharacter (VesperineFontData::GeistRegular_ttf, 300, 'A'));
}

TEST (Glyphs, AMissingSpecialCharacterHasAPathOfItsOwn)
{
    const auto font = VesperineFonts::shared()->font (12.0f, 400);
    const juce::Rectangle<float> box { 10, 0, 8, 14 };

    for (auto c : viewSpecialCharacters())
    {
        EXPECT_NE (specialCharacterStandIn (c), c);
        const auto path = specialCharacterPath (c, box, font);
        EXPECT_FALSE (path.isEmpty()) << (int) c;
        EXPECT_TRUE (box.expanded (1.0f).contains (path.getBounds().withHeight (0).getPosition())) << (int) c;
    }

    EXPECT_TRUE (specialCharacterPath ('x', box, font).isEmpty());
}
