#pragma once

#include <juce_core/juce_core.h>

namespace vesperine
{

/** Checks of bytes that come from outside the process (a host's saved state,
    a file, a network answer) before the framework's parsers see them: they
    trust their text to be UTF-8, and read past its end or never return when
    it is not. Safe on any thread.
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

/** The entries of a list of outside bytes split at `separator` (a CR before
    a separator is dropped too): each one that is valid UTF-8 and at most
    maxEntryBytes long, in order; empty entries and the others are left out.
*/
juce::StringArray splitOutsideList (const char* data, size_t size, char separator, size_t maxEntryBytes);

/** The text of a file from outside (UTF-8, a byte-order mark skipped); empty
    when it cannot be read, holds more than maxBytes or is not valid UTF-8.
*/
juce::String readOutsideTextFile (const juce::File& file, size_t maxBytes);

/** Parses outside JSON text; a void var when it is not valid UTF-8, nests
    arrays and objects deeper than maxJsonDepth (the framework's parser
    recurses once a level, and would run out of stack), holds a number whose
    whole part has more than 18 digits or whose exponent has more than 9 (the
    parser would overflow its integers reading them) or is not JSON.
*/
juce::var parseOutsideJson (const juce::String& text);

/** The deepest nesting of arrays and objects that parseOutsideJson accepts. */
inline constexpr int maxJsonDepth = 64;

} // namespace vesperine
