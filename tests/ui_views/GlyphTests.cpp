/*
 * Checks that the special characters the views draw can be shown, either from the font or as drawn
 * paths. The first test looks characters up in the font data, the second asks for each character's
 * path, and the third draws one line of text both ways and compares the pixels. The character list
 * comes from viewSpecialCharacters(), so a character added there is covered by the first two tests
 * without a change here.
 */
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
        // The counter-check: a lookup that answered yes to everything would pass all the lines
        // above.
        EXPECT_FALSE (geistHasCharacter (weight, 0x4e2d)) << "a CJK character Geist does not carry";
    }

    const char garbage[] = "not a font file at all, just some bytes";
    EXPECT_FALSE (fontFileHasCharacter (garbage, sizeof (garbage), 'A'));
    // The length is deliberately not zero, so the null pointer itself has to be noticed before any
    // byte is read.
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
        // Only the top-left corner of the path's bounds is tested, with one unit of slack: x from
        // 9 to 19 and y from −1 to 15.
        EXPECT_TRUE (box.expanded (1.0f).contains (path.getBounds().withHeight (0).getPosition())) << (int) c;
    }

    EXPECT_TRUE (specialCharacterPath ('x', box, font).isEmpty());
}

TEST (Glyphs, TextWithSpecialsAsPathsInksWhereTheGlyphsWould)
{
    const auto text = minus ("12") + juce::String::fromUTF8 (" dB \xc2\xb7 3\xc2\xb0 \xe2\x80\x94 ok\xe2\x80\xa6");
    const juce::Rectangle<float> box { 0, 0, 300, 30 };

    const auto render = [&] (bool asPaths) {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        DrawingLog log;
        ViewCanvas canvas (g, VesperineFonts::shared(), &log);
        canvas.setFont (canvas.fonts().font (20.0f, 500));
        canvas.setColour (juce::Colours::white);
        if (asPaths)
            canvas.drawTextWithSpecialsAsPaths (text, box, juce::Justification::centredLeft);
        else
            canvas.drawText (text, box, juce::Justification::centredLeft);
        // Both routes must log the line as one whole text, or searches of the log would depend on
        // how it was drawn.
        EXPECT_EQ (log.texts.size(), 1u);
        return image;
    };

    const auto glyphs = render (false);
    const auto paths = render (true);

    juce::Image both (juce::Image::ARGB, 300, 64, true);
    {
        juce::Graphics g (both);
        g.fillAll (juce::Colour (0xff0e1012));
        g.drawImageAt (glyphs, 0, 0);
        g.drawImageAt (paths, 0, 32);
    }
    writeScreenshot (both, "views-special-characters-glyphs-and-paths.png");

    // The minus sign: a bar across the middle of the first glyph's box in both.
    const auto font = VesperineFonts::shared()->font (20.0f, 500);
    const auto minusWidth = textWidth (font, "+");
    int inkedColumns = 0;
    for (int x = 1; x < (int) minusWidth; ++x)
    {
        bool glyphInk = false, pathInk = false;
        for (int y = 0; y < 30; ++y)
        {
            // A column counts as inked if any of its pixels is more than half opaque, so the two
            // bars may differ in height but not in horizontal place.
            glyphInk = glyphInk || glyphs.getPixelAt (x, y).getAlpha() > 128;
            pathInk = pathInk || paths.getPixelAt (x, y).getAlpha() > 128;
        }
        inkedColumns += (glyphInk && pathInk) ? 1 : 0;
    }
    EXPECT_GT (inkedColumns, (int) minusWidth / 2);

    // The rest of the line lands at the same place: the last ink column matches closely.
    const auto lastInk = [] (const juce::Image& image) {
        for (int x = image.getWidth() - 1; x >= 0; --x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    return x;
        // Two blank images would agree on −1, but the column count above already fails for those.
        return -1;
    };
    EXPECT_NEAR (lastInk (glyphs), lastInk (paths), 12);
}
