#pragma once

#include "engine/record/BenchResults.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

namespace vesperine::test
{

/** The wire form of a record with one of its texts replaced by bytes of the
    caller's, as they are: bytes the writer itself never sends (it sends a
    text that is not UTF-8 with U+FFFD in place of each bad byte), which the
    reader must judge. The text is written as a marker first and the marker's
    bytes are then replaced, so the result follows the record's layout of the
    day. Empty when the marker is not found once.
*/
inline juce::MemoryBlock wireWithRawText (const BenchResults& record, const std::function<juce::String&(BenchResults&)>& text,
                                          std::string_view bytes)
{
    constexpr std::string_view marker = "<raw text of the wire, 5b1e>";
    const auto copy = std::make_unique<BenchResults> (record);
    text (*copy) = juce::String (marker.data(), marker.size());

    const auto wire = writeBenchResults (*copy);
    const auto* begin = static_cast<const char*> (wire.getData());
    const auto* end = begin + wire.getSize();
    const auto* found = std::search (begin, end, marker.begin(), marker.end());

    if (found == end || std::search (found + 1, end, marker.begin(), marker.end()) != end)
        return {};

    juce::MemoryBlock result (begin, (size_t) (found - begin));
    result.append (bytes.data(), bytes.size());
    result.append (found + marker.size(), (size_t) (end - found - (long) marker.size()));
    return result;
}

} // namespace vesperine::test
