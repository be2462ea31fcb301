#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesperine
{

/** Decodes the framework's memory-block text form (juce::MemoryBlock::toBase64Encoding:
    the byte count in decimal, a ".", then six-bit characters).

    The framework's own decoder trusts the leading count, so a damaged or hostile
    text such as "-1." or "2000000000." makes it allocate without bound. This one
    refuses, with an empty result, a text that is not valid UTF-8, a text without
    a ".", a count that is not plain decimal digits, and a count larger than the
    characters after the "." can hold.
    An empty text and "0." decode to an empty block.

    Safe on any thread; allocates only the decoded block.
*/
std::optional<juce::MemoryBlock> decodeMemoryBlockText (const juce::String& text);

} // namespace vesperine
