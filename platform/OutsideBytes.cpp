#include "platform/OutsideBytes.h"

#include <algorithm>
#include <cstring>

namespace vesperine
{

bool isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 lowest = 0, value = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            lowest = 0x80;
            value = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            lowest = 0x800;
            value = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            lowest = 0x10000;
            value = lead & 0x07u;
        }
        else
            return false;

        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

size_t countRawBytes (const juce::String& text) noexcept
{
    return std::strlen (text.toRawUTF8());
}

bool isValidUtf8 (const juce::String& text) noexcept
{
    return isValidUtf8 (text.toRawUTF8(), countRawBytes (text));
}

namespace
{
/** True when the framework's JSON parser cannot take the text safely: arrays
    and objects nest deeper than the limit (brackets inside strings do not
    count; the parser takes strings in single quotes as well as in double
    ones, and a quote of the other kind inside one does not end it), or a
    number has more digits than the parser's integers hold: it
    accumulates a number's whole part in a 64-bit integer and its exponent in
    an int, digit by digit, past their ends (a fraction's digits are not
    accumulated), or a minus sign is not followed by a digit.
*/
bool isBeyondJsonParser (const char* text, size_t size, int depthLimit) noexcept
{
    constexpr int maxWholeDigits = 18, maxExponentDigits = 9;
    auto depth = 0;
    char quote = 0;       // the quote that ends the string being read; 0 outside a string
    auto digitsLeft = -1; // digits the number's current part may still take; -1 outside a number

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];
        const auto isDigit = c >= '0' && c <= '9';

        if (! isDigit)
            digitsLeft = -1;

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (isDigit)
        {
            if (digitsLeft == -1)
            {
                const auto before = i > 0 ? text[i - 1] : ' ';
                const auto isMark = [] (char m) { return m == 'e' || m == 'E'; };
                const auto exponent = isMark (before) || ((before == '+' || before == '-') && i > 1 && isMark (text[i - 2]));
                digitsLeft = before == '.' ? (int) size : (exponent ? maxExponentDigits : maxWholeDigits);
            }

            if (--digitsLeft < 0)
                return true;
        }
        else if (c == '-')
        {
            // The parser skips blanks after a minus and then takes the next
            // character as the number's first digit whatever it is, so
            // anything but a digit there starts the number far from zero.
            auto next = i + 1;

            while (next < size && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
                ++next;

            if (next == size || text[next] < '0' || text[next] > '9')
                return true;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > depthLimit)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return false;
}
} // namespace

juce::StringArray splitOutsideList (const char* data, size_t size, char separator, size_t maxEntryBytes)
{
    juce::StringArray entries;
    const auto* end = data + size;

    for (auto* start = data; start < end;)
    {
        const auto* stop = std::find (start, end, separator);
        auto length = (size_t) (stop - start);

        if (length > 0 && start[length - 1] == '\r')
            --length;

        if (length > 0 && length <= maxEntryBytes && std::find (start, start + length, '\0') == start + length
            && isValidUtf8 (start, length))
            entries.add (juce::String::fromUTF8 (start, (int) length));

        start = stop + 1;
    }

    return entries;
}

juce::String readOutsideTextFile (const juce::File& file, size_t maxBytes)
{
    if (file.getSize() > (juce::int64) maxBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || bytes.getSize() > maxBytes)
        return {};

    auto* start = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (size == 0 || std::find (start, start + size, '\0') != start + size || ! isValidUtf8 (start, size))
        return {};

    return juce::String::fromUTF8 (start, (int) size);
}

juce::var parseOutsideJson (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = countRawBytes (text);

    if (! isValidUtf8 (bytes, size) || isBeyondJsonParser (bytes, size, maxJsonDepth))
        return {};

    return juce::JSON::parse (text);
}

} // namespace vesperine
