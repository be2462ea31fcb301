#include "hosting/OutsideText.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

/** True when a processing instruction ("<?") stands after the first element
    has opened. The framework's parser never returns when one inside an
    element is followed by text: it rolls back to before the instruction to
    read the text and meets the instruction again, for ever. Vesperine's
    writer puts none there (it escapes every "<" in text and attributes).
    Instructions before the first element, the XML declaration among them,
    are the parser's to skip.
*/
bool hasInstructionAfterFirstElement (const char* text, size_t size) noexcept
{
    size_t i = 0;

    while (i + 1 < size && ! (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!'))
        ++i;

    for (++i; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return true;

    return false;
}

/** True when a hexadecimal character reference ("&#x" and its digits) runs
    into the end of the text: the framework's parser steps over the character
    that ends the digits, and at the end that is the terminator.
*/
bool hasHexReferenceAtEnd (const char* text, size_t size) noexcept
{
    const auto end = std::find (text, text + size, '\0');

    for (auto* p = text; p + 2 < end; ++p)
    {
        if (p[0] != '&' || p[1] != '#' || (p[2] != 'x' && p[2] != 'X'))
            continue;

        auto* q = p + 3;

        while (q < end && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q) >= 0)
            ++q;

        if (q == end)
            return true;
    }

    return false;
}

/** What every parse of outside text checks first. */
bool canParseSafely (const char* text, size_t size) noexcept
{
    return isValidUtf8 (text, size) && ! hasInstructionAfterFirstElement (text, size) && ! hasHexReferenceAtEnd (text, size);
}

} // namespace

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (! canParseSafely (text.toRawUTF8(), countRawBytes (text)))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    auto* start = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }

    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! canParseSafely (start, size))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (start, (int) size));
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlBinary (const void* data, int sizeInBytes)
{
    // The framework's form: a magic number, the text's length, then the text.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = juce::jmin (sizeInBytes - 8, stated);

    if (length <= 0 || ! canParseSafely (static_cast<const char*> (data) + 8, (size_t) length))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

} // namespace vesperine
