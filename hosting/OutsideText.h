#pragma once

#include <juce_core/juce_core.h>

#include "platform/OutsideBytes.h"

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

/** True when parseOutsideXml would hand the text to the framework's parser. */
bool canParseOutsideXml (const juce::String& text) noexcept;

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

/** Writers of XML that may hold outside text. The framework's writer
    dereferences a null pointer on text beside a child element that has
    children of its own (mixed content), which the parser happily builds from
    outside text. These write a copy without such text (an element with child
    elements keeps only its elements; an element of text alone keeps its
    text), so nothing the parser accepted can crash them. Every XML that
    Vesperine writes goes through them.
*/
std::unique_ptr<juce::XmlElement> withoutMixedContent (const juce::XmlElement& element);

/** True when the element or one below it holds text beside child elements. */
bool hasMixedContent (const juce::XmlElement& element) noexcept;

/** The XML as text, in the given format (by default one line without the XML declaration). */
juce::String writeXmlText (const juce::XmlElement& element,
                           const juce::XmlElement::TextFormat& format = juce::XmlElement::TextFormat().singleLine().withoutHeader());

/** The XML in the framework's binary form (juce::AudioProcessor::copyXmlToBinary). */
void writeXmlBinary (const juce::XmlElement& element, juce::MemoryBlock& destination);

/** Writes the XML to a file, replacing it; false when it could not be written. */
bool writeXmlFile (const juce::XmlElement& element, const juce::File& file);

} // namespace vesperine
