#include "hosting/MemoryBlockText.h"

#include "hosting/OutsideText.h"

#include <cstring>

namespace vesperine
{

std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text)
{
    if (text.isEmpty())
        return juce::MemoryBlock();

    // Counted and stepped in bytes throughout: a position counted in characters
    // and then stepped by lead bytes runs past the end of a text whose bytes are
    // not what their lead bytes promise.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = countRawBytes (text);

    if (! isValidUtf8 (bytes, numBytes))
        return std::nullopt;

    const auto* dotPointer = static_cast<const char*> (std::memchr (bytes, '.', numBytes));

    if (dotPointer == nullptr || dotPointer == bytes)
        return std::nullopt;

    const auto dot = (size_t) (dotPointer - bytes);

    // The framework's decoder reads every character from 43 ('+') to 122 ('z')
    // as six bits and skips the others, so only those count towards what the
    // text can hold. They are all ASCII: the bytes of other characters are
    // above 127 and count for nothing, as those characters do.
    juce::int64 sixBitCharacters = 0;

    for (auto i = dot + 1; i < numBytes; ++i)
        if (juce::isPositiveAndBelow ((int) (unsigned char) bytes[i] - 43, 80))
            ++sixBitCharacters;

    const auto capacity = sixBitCharacters * 6 / 8;
    juce::int64 count = 0;

    for (size_t i = 0; i < dot; ++i)
    {
        const auto c = bytes[i];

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
