#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vesperine
{

//==============================================================================
/** Opens the stream that a file's new content is written into. The exports
    pass an empty function, which opens a juce::FileOutputStream; tests pass
    one that fails part-way. Return null when the file cannot be opened.
*/
using ExportStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

/** Replaces a file's content so that a failure never leaves it half-written.

    The bytes go to a hidden temporary file in the target's folder; only when
    every byte was written and flushed without an error is that file renamed
    over the target in one step. On failure the temporary file is removed and
    the target keeps its earlier content (or stays absent). Unlike
    juce::File::replaceWithText, a failed write is reported as a failure.

    Succeeds when the target now holds exactly the bytes given; otherwise
    fails with the reason as a sentence, in the system's words where it gave
    them ("Permission denied.", "No space left on device.").
*/
juce::Result replaceFileContent (const juce::File& target, const void* data, size_t numBytes,
                                 const ExportStreamOpener& openStream = {});

/** The bytes of an exported text file: UTF-8 without a byte-order mark, every
    line feed written as carriage return plus line feed (a carriage return
    that already precedes a line feed stays single).
*/
juce::MemoryBlock exportTextBytes (const juce::String& text);

/** replaceFileContent with the bytes of exportTextBytes. */
juce::Result replaceFileWithText (const juce::File& target, const juce::String& text,
                                  const ExportStreamOpener& openStream = {});

} // namespace vesperine
