/*
 * Checks texts before they are used as numbers or colours, and strips unwanted characters from
 * names. The two parsers accept or refuse a text as a whole and answer a refusal with an empty
 * optional, which leaves the choice of a default to the caller.
 */
#include "engine/record/SafeValues.h"

namespace vesperine
{

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (! trimmed.containsOnly ("0123456789+-.eE") || ! trimmed.containsAnyOf ("0123456789"))
        return {};

    // The framework's reader, not strtod: a host's locale must not change what a saved number means.
    auto p = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (p);

    // The character filter lets "1-2" through, but the reader stops at the second sign and leaves
    // p short of the end, so the text is refused.
    if (p == trimmed.getCharPointer() || ! p.isEmpty() || ! std::isfinite (value))
        return {};

    return value;
}

std::optional<juce::uint32> parseArgbText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > 8 || ! trimmed.containsOnly ("0123456789abcdefABCDEF"))
        return {};

    // Eight hexadecimal digits fill 32 bits exactly, so the cast drops nothing.
    return (juce::uint32) trimmed.getHexValue64();
}

juce::String withoutControlCharacters (const juce::String& text)
{
    const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; };

    auto clean = true;

    // This first pass just looks, so a text with nothing to remove is returned without building a
    // new one.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (isControl (p.getAndAdvance()))
            clean = false;

    if (clean)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! isControl (c))
            result += juce::String::charToString (c);
    }

    return result;
}

} // namespace vesperine
