#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vesperine
{

/** Readers of text that comes from outside the process: a host's saved state, a
    message from the bench program, a file in the data folder.

    The framework's XML parser trusts its text to be UTF-8: given bytes that are
    not, it can read past the end of the text or never return. It also never
    returns from a processing instruction ("<?...?>") inside an element that
    text follows, and it steps past the end of a text that ends in a
    hexadecimal character reference ("&#x41"). Every parse of outside text goes through these functions,
    which refuse (with an empty result) bytes that are not well-formed UTF-8,
    text with a processing instruction after its first element opens and text
    that ends in a hexadecimal reference, before the parser sees them.

    Safe on any thread.
*/

/** True when the bytes are well-formed UTF-8: no stray or missing continuation
    bytes, no overlong forms, no surrogates and nothing above U+10FFFF.
*/
bool isValidUtf8 (const void* data, size_t numBytes) noexcept;

/** The bytes a string holds, up to its terminator. A string made from outside
    bytes holds them unchecked, and the framework's own count
    (getNumBytesAsUTF8) stops early at bytes that decode to a zero character,
    such as C0 80 or C0 C0, while its parser and decoders read on.
*/
size_t countRawBytes (const juce::String& text) noexcept;

/** True when the string's bytes are well-formed UTF-8 (a string made from
    outside bytes holds them unchecked).
*/
bool isValidUtf8 (const juce::String& text) noexcept;

/** Parses outside XML text; empty when it is not valid UTF-8, holds a
    processing instruction after its first element opens, or is not XML.
*/
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

/** Parses an XML file (UTF-8, with or without a byte-order mark); empty when it
    cannot be read, is not valid UTF-8 or is not XML.
*/
std::unique_ptr<juce::XmlElement> parseOutsideXmlFile (const juce::File& file);

/** Reads the framework's binary XML form (juce::AudioProcessor::copyXmlToBinary)
    from outside bytes; empty when the bytes are not that form, their text is not
    valid UTF-8 or not XML.
*/
std::unique_ptr<juce::XmlElement> parseOutsideXmlBinary (const void* data, int sizeInBytes);

} // namespace vesperine
