#include "VesperineFonts.h"

#include <VesperineFontData.h>

namespace vesperine
{

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// The holder of the living instance: a weak pointer, so that the
// typefaces go with their last user.
juce::SpinLock sharedLock;
std::weak_ptr<VesperineFonts> sharedFonts;
} // namespace

VesperineFonts::VesperineFonts()
    : regular (makeTypeface (VesperineFontData::GeistRegular_ttf, VesperineFontData::GeistRegular_ttfSize)),
      medium (makeTypeface (VesperineFontData::GeistMedium_ttf, VesperineFontData::GeistMedium_ttfSize)),
      semibold (makeTypeface (VesperineFontData::GeistSemiBold_ttf, VesperineFontData::GeistSemiBold_ttfSize))
{
}

std::shared_ptr<VesperineFonts> VesperineFonts::shared()
{
    const juce::SpinLock::ScopedLockType lock (sharedLock);

    if (auto living = sharedFonts.lock())
        return living;

    auto made = std::make_shared<VesperineFonts>();
    sharedFonts = made;
    return made;
}

juce::Typeface::Ptr VesperineFonts::typefaceFor (unsigned int weight) const
{
    if (weight < 500)
        return regular;

    if (weight < 600)
        return medium;

    return semibold;
}

juce::Font VesperineFonts::font (float height, unsigned int weight) const
{
    if (auto typeface = typefaceFor (weight))
        return juce::Font (typeface).withHeight (height);

    // Only when the platform could not read an embedded font file.
    return juce::Font (height);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

} // namespace vesperine
