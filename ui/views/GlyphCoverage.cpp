#include "GlyphCoverage.h"

#include <VesperineFontData.h>

#include <cstdint>

namespace vesperine
{

namespace
{
/** Big-endian reads that never pass the end of the data. */
struct Reader
{
    const std::uint8_t* data;
    size_t size;

    // Subtracting after the first test keeps the check free of the wrap-around that offset +
    // length could suffer with a huge offset.
    bool has (size_t offset, size_t length) const noexcept { return offset <= size && length <= size - offset; }

    std::uint32_t u16 (size_t offset) const noexcept
    {
        return has (offset, 2) ? (std::uint32_t) ((data[offset] << 8) | data[offset + 1]) : 0;
    }

    std::uint32_t u32 (size_t offset) const noexcept
    {
        return has (offset, 4) ? (u16 (offset) << 16) | u16 (offset + 2) : 0;
    }
};

bool format4Has (const Reader& r, size_t table, std::uint32_t c)
{
    if (c > 0xffff)
        return false;

    // The table stores twice the segment count. Four arrays of 16-bit values follow, with two
    // spare bytes after the first: for 3 segments they start at 14, 22, 28 and 34 from the table.
    const auto segments = r.u16 (table + 6) / 2;
    const auto ends = table + 14;
    const auto starts = ends + segments * 2 + 2;
    const auto deltas = starts + segments * 2;
    const auto offsets = deltas + segments * 2;

    if (! r.has (table, 16 + (size_t) segments * 8))
        return false;

    for (std::uint32_t s = 0; s < segments; ++s)
    {
        // Segments are sorted by their last code, so the first one ending at or after c is the one
        // that can hold it; a start above c means a gap.
        if (c > r.u16 (ends + s * 2))
            continue;

        const auto start = r.u16 (starts + s * 2);
        if (c < start)
            return false;

        const auto delta = r.u16 (deltas + s * 2);
        const auto rangeOffset = r.u16 (offsets + s * 2);

        // The sum wraps at 16 bits: c 0x41 with delta 0xffe0 gives glyph 0x21. Glyph 0 is the
        // missing glyph.
        if (rangeOffset == 0)
            return ((c + delta) & 0xffff) != 0;

        // The range offset counts bytes from its own place in the offsets array, so 4 with c two
        // past start reads 8 bytes beyond that entry.
        const auto glyphAt = offsets + s * 2 + rangeOffset + (c - start) * 2;
        const auto glyph = r.u16 (glyphAt);
        return glyph != 0 && ((glyph + delta) & 0xffff) != 0;
    }

    return false;
}

bool format12Has (const Reader& r, size_t table, std::uint32_t c)
{
    const auto groups = r.u32 (table + 12);

    // The bounds test also ends the loop when the file claims more groups than it holds.
    for (std::uint32_t i = 0; i < groups && r.has (table + 16 + (size_t) i * 12, 12); ++i)
    {
        const auto at = table + 16 + (size_t) i * 12;
        if (c >= r.u32 (at) && c <= r.u32 (at + 4))
            return r.u32 (at + 8) + (c - r.u32 (at)) != 0;
    }

    return false;
}
} // namespace

bool fontFileHasCharacter (const void* data, size_t size, juce::juce_wchar character)
{
    // Null data becomes size 0, so each read gives 0 and no character map is found.
    const Reader r { static_cast<const std::uint8_t*> (data), data != nullptr ? size : 0 };
    const auto numTables = r.u16 (4);

    size_t cmap = 0;
    for (std::uint32_t t = 0; t < numTables; ++t)
        if (r.u32 (12 + t * 16) == 0x636d6170) // "cmap"
            cmap = r.u32 (12 + t * 16 + 8);

    if (cmap == 0 || ! r.has (cmap, 4))
        return false;

    const auto c = (std::uint32_t) character;
    const auto numSubtables = r.u16 (cmap + 2);

    for (std::uint32_t i = 0; i < numSubtables; ++i)
    {
        const auto record = cmap + 4 + (size_t) i * 8;
        const auto platform = r.u16 (record);
        const auto encoding = r.u16 (record + 2);
        const auto table = cmap + r.u32 (record + 4);

        // Unicode maps only: the Unicode platform, or Windows' BMP and full repertoire.
        if (! (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;

        const auto format = r.u16 (table);
        if ((format == 4 && format4Has (r, table, c)) || (format == 12 && format12Has (r, table, c)))
            return true;
    }

    return false;
}

bool geistHasCharacter (unsigned int weight, juce::juce_wchar character)
{
    if (weight < 500)
        return fontFileHasCharacter (VesperineFontData::GeistRegular_ttf, VesperineFontData::GeistRegular_ttfSize, character);

    if (weight < 600)
        return fontFileHasCharacter (VesperineFontData::GeistMedium_ttf, VesperineFontData::GeistMedium_ttfSize, character);

    return fontFileHasCharacter (VesperineFontData::GeistSemiBold_ttf, VesperineFontData::GeistSemiBold_ttfSize, character);
}

const juce::String& viewSpecialCharacters()
{
    // A character added here needs a case in both switches below; without one it stands in for
    // itself and gets an empty path.
    static const juce::String characters = juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x80\xa6\xc2\xb7\xc2\xb0\xe2\x80\x94");
    return characters;
}

juce::juce_wchar specialCharacterStandIn (juce::juce_wchar character)
{
    switch (character)
    {
        case 0x2212: return '+';
        case 0x2014: return 'M';
        case 0x2026: return 'm';
        case 0x00b7: return 'i';
        case 0x00b0: return 'o';
        default: return character;
    }
}

juce::Path specialCharacterPath (juce::juce_wchar character, juce::Rectangle<float> box, const juce::Font& font)
{
    juce::Path path;
    const auto h = font.getHeight();
    const auto stroke = juce::jmax (1.0f, h * 0.08f);
    const auto middle = box.getBottom() - font.getDescent() - h * 0.3f; // about half the x-height
    const auto dot = stroke * 1.4f;

    switch (character)
    {
        case 0x2212:
        case 0x2014:
            path.addRectangle (box.getX() + box.getWidth() * 0.1f, middle - stroke / 2, box.getWidth() * 0.8f, stroke);
            break;
        case 0x2026:
            for (int i = 0; i < 3; ++i)
                path.addEllipse (box.getX() + box.getWidth() * (0.2f + 0.3f * (float) i) - dot / 2,
                                 box.getBottom() - font.getDescent() - dot, dot, dot);
            break;
        case 0x00b7:
            path.addEllipse (box.getCentreX() - dot / 2, middle - dot / 2, dot, dot);
            break;
        case 0x00b0:
        {
            // The inner ellipse becomes the ring's hole through the even-odd rule set below. At
            // height 20 the outer is 6 across, the stroke 1.6 and the hole 2.8.
            const auto d = h * 0.3f;
            const auto top = box.getBottom() - font.getDescent() - font.getAscent() * 0.75f;
            path.addEllipse (box.getCentreX() - d / 2, top, d, d);
            path.addEllipse (box.getCentreX() - d / 2 + stroke, top + stroke, d - 2 * stroke, d - 2 * stroke);
            path.setUsingNonZeroWinding (false);
            break;
        }
        default:
            break;
    }

    return path;
}

} // namespace vesperine
