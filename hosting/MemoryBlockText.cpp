#include "hosting/MemoryBlockText.h"

namespace vesperine
{

std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text)
{
    if (text.isEmpty())
        return juce::MemoryBlock();

    const auto dot = text.indexOfChar ('.');

    if (dot <= 0)
        return std::nullopt;

    // The framework's decoder reads every character from 43 ('+') to 122 ('z')
    // as six bits and skips the others, so only those count towards what the
    // text can hold.
    juce::int64 sixBitCharacters = 0;

    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        if (juce::isPositiveAndBelow ((int) *p - 43, 80))
            ++sixBitCharacters;

    const auto capacity = sixBitCharacters * 6 / 8;
    juce::int64 count = 0;

    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];

        if (c < '0' || c > '9')
            return std::nullopt;

        count = count * 10 + (c - '0');

        if (count > capacity)
            return std::nullopt;
    }

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text))
        return std::nullopt;

    jassert ((juce::int64) block.getSize() == count);
    return block;
}

} // namespace vesperine
