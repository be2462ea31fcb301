#include "hosting/OutsideText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>

namespace vesperine
{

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

bool canParseOutsideXml (const juce::String& text) noexcept
{
    return canParseSafely (text.toRawUTF8(), countRawBytes (text));
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (! canParseOutsideXml (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file)
{
    return parseOutsideXml (readOutsideTextFile (file, (size_t) std::numeric_limits<int>::max()));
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

bool hasMixedContent (const juce::XmlElement& element) noexcept
{
    auto texts = false, elements = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            texts = true;
            continue;
        }

        if (hasMixedContent (*child))
            return true;

        elements = true;
    }

    return texts && elements;
}

namespace
{
void dropMixedContent (juce::XmlElement& element)
{
    auto hasElements = false;

    for (auto* child : element.getChildIterator())
        hasElements = hasElements || ! child->isTextElement();

    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
        {
            if (hasElements)
                element.removeChildElement (child, true);
        }
        else
        {
            dropMixedContent (*child);
        }

        child = next;
    }
}

/** The element itself when the framework's writer can write it, else a safe copy held in `copy`. */
const juce::XmlElement& writable (const juce::XmlElement& element, std::unique_ptr<juce::XmlElement>& copy)
{
    if (! hasMixedContent (element))
        return element;

    copy = withoutMixedContent (element);
    return *copy;
}
} // namespace

std::unique_ptr<juce::XmlElement> withoutMixedContent (const juce::XmlElement& element)
{
    auto copy = std::make_unique<juce::XmlElement> (element);
    dropMixedContent (*copy);
    return copy;
}

juce::String writeXmlText (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
{
    std::unique_ptr<juce::XmlElement> copy;
    return writable (element, copy).toString (format);
}

void writeXmlBinary (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    std::unique_ptr<juce::XmlElement> copy;
    juce::AudioProcessor::copyXmlToBinary (writable (element, copy), destination);
}

bool writeXmlFile (const juce::XmlElement& element, const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> copy;
    return writable (element, copy).writeTo (file);
}

} // namespace vesperine
