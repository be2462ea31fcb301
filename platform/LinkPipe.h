#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vesperine::platform
{

/** Either end of a link in the framework's named-pipe form, as
    juce::InterprocessConnection speaks it over juce::NamedPipe: two FIFOs,
    path + "_in" (read by the creating end, written by the other) and
    path + "_out" (the other way round), and every message a header (the
    connection's magic number and the byte count, both 32-bit little-endian)
    followed by its bytes.

    It reads and writes the pipe itself, for two things the framework's
    connection does not do:
    - a message larger than the cap is read past and dropped without ever
      being allocated (the framework allocates whatever size a header states,
      up to 2 GiB, before reading it);
    - its descriptors are close-on-exec, so no process started later holds
      the link open.

    Messages arrive on the pipe's own reading thread. The link counts as lost
    when the pipe fails or a header does not carry the magic number; then
    nothing more is read. A callback may destroy the pipe.
*/
class LinkPipe final
{
public:
    using MessageCallback = std::function<void (const juce::MemoryBlock&)>;
    using LostCallback = std::function<void()>;

    /** timeoutMs bounds each send (opening the far end and writing). */
    LinkPipe (juce::uint32 magicNumber, size_t maxIncomingBytes, int timeoutMs);

    /** Stops reading, closes the pipe and removes its FIFOs. */
    ~LinkPipe();

    /** Makes the two FIFOs (they must not exist yet; mode 0600), opens the
        reading end and starts reading. False when the FIFOs could not be made
        or opened.
    */
    bool create (const juce::String& path, MessageCallback onMessage, LostCallback onLost);

    /** Opens the FIFOs that the other end created (they must exist), as the
        worker's end: reads path + "_out" and writes path + "_in". False when
        they are not there.
    */
    bool open (const juce::String& path, MessageCallback onMessage, LostCallback onLost);

    /** Writes one message; false when it did not go out whole in time. Any thread. */
    bool send (const juce::MemoryBlock& message);

private:
    struct Reader;

    const juce::uint32 magic;
    const size_t maxIncoming;
    const int timeoutMs;
    juce::String inPath, outPath;
    bool madeFifos = false;
    std::shared_ptr<Reader> reader;
    std::thread readingThread;
    std::mutex writeLock;
    int writeFd = -1;

    bool startReading (const juce::String& readPath, MessageCallback onMessage, LostCallback onLost);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkPipe)
};

/** One message as the link carries it: the header (the magic number and the
    byte count, both 32-bit little-endian), then the message.
*/
juce::MemoryBlock makeLinkFrame (juce::uint32 magic, const juce::MemoryBlock& message);

/** The reading end's framing, apart from the pipe: reads each header and
    message through `read` (which fills exactly the bytes asked for, or returns
    false) and hands every message of 1 to maxIncoming bytes to onMessage; a
    larger one is read past without being kept, an empty one is skipped.
    Returns when a read fails, a header does not carry the magic number, or
    onMessage returns false.
*/
void readLinkFrames (juce::uint32 magic,
                     size_t maxIncoming,
                     const std::function<bool (void*, size_t)>& read,
                     const std::function<bool (const juce::MemoryBlock&)>& onMessage);

} // namespace vesperine::platform
