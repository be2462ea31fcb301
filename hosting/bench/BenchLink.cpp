/*
 * Turns the messages of the bench link into bytes and back, and carries large ones in pieces. A
 * message is a 4-byte little-endian kind followed by its payload; each encoder writes the fields
 * in the order in which its reader takes them, so the two must change together. Readers skip the
 * kind without checking it, so the caller picks the reader by readBenchMessageKind.
 * BenchLinkSender cuts a message that is too long for one frame into chunks, and
 * BenchMessageAssembler on the receiving side joins them again, one message at a time and strictly
 * in order.
 */
#include "hosting/bench/BenchLink.h"

#include "hosting/OutsideText.h"

#include <cstring>
#include <limits>

namespace vesperine
{

namespace
{
juce::MemoryBlock encode (BenchMessageKind kind, const std::function<void (juce::MemoryOutputStream&)>& payloadWriter = {})
{
    return encodeBenchMessage ((int) kind, payloadWriter);
}

/** A reader positioned after the kind. */
struct PayloadReader
{
    // The stream reads the message's bytes in place, without a copy, so the message must outlive
    // the reader.
    explicit PayloadReader (const juce::MemoryBlock& message)
        : stream (message, false)
    {
        // The position is held within the data, so a message shorter than 4 bytes starts at its
        // end and its numbers read as 0.
        stream.setPosition (4);
    }

    juce::int64 remaining() { return stream.getNumBytesRemaining(); }

    /** A text up to its terminator; empty when it is not well-formed UTF-8. The
        framework's string functions step through bytes by their lead bytes: a
        path or status text that is not UTF-8 can send them past its end or
        round in circles.
    */
    juce::String readText()
    {
        auto text = stream.readString();
        return isValidUtf8 (text) ? text : juce::String();
    }

    /** An int64 length, then that many bytes; empty (and nothing skipped)
        when the length is not above 0 or runs past the message. */
    juce::MemoryBlock readByteBlock()
    {
        const auto n = stream.readInt64();
        juce::MemoryBlock bytes;

        // Checked before anything is allocated, so that a false length cannot ask for more memory
        // than the message itself takes.
        if (n > 0 && n <= remaining())
        {
            bytes.setSize ((size_t) n);
            stream.read (bytes.getData(), (int) n);
        }

        return bytes;
    }

    juce::MemoryInputStream stream;
};

// Writes little-endian on any machine, matching the stream's own integers; 1 becomes the bytes 1,
// 0, 0, 0. The memcpy allows any alignment of dest.
void putInt32 (char* dest, int value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
    std::memcpy (dest, &le, 4);
}

// The counterpart of readByteBlock. An empty block is just a length of 0, eight bytes.
void writeByteBlock (juce::MemoryOutputStream& out, const juce::MemoryBlock& bytes)
{
    out.writeInt64 ((juce::int64) bytes.getSize());
    out.write (bytes.getData(), bytes.getSize());
}
} // namespace

//==============================================================================
int readBenchMessageKind (const juce::MemoryBlock& message)
{
    if (message.getSize() < 4)
        return 0;

    return (int) juce::ByteOrder::littleEndianInt (message.getData());
}

juce::MemoryBlock encodeBenchMessage (int kind, const std::function<void (juce::MemoryOutputStream&)>& payloadWriter)
{
    juce::MemoryBlock block;

    {
        // The stream may make the block larger than what is written and trims it when destroyed,
        // so this scope has to close before the block is returned.
        juce::MemoryOutputStream out (block, false);
        out.writeInt (kind);

        if (payloadWriter)
            payloadWriter (out);
    }

    return block;
}

//==============================================================================
juce::MemoryBlock encodeBenchLoad (const BenchLoad& load)
{
    // The text ends with a zero byte and the state carries its length, which is how the reader
    // finds the fields after them. With an empty description and 3 bytes of state the message has
    // 4 + 1 + 8 + 3 + 8 + 4 = 28 bytes.
    return encode (BenchMessageKind::load, [&] (juce::MemoryOutputStream& out) {
        out.writeString (load.descriptionXml);
        writeByteBlock (out, load.state);
        out.writeDouble (load.sampleRate);
        out.writeInt (load.blockSize);
    });
}

juce::MemoryBlock encodeBenchUnload()
{
    return encode (BenchMessageKind::unload);
}

juce::MemoryBlock encodeBenchParameterValues (const std::vector<float>& values)
{
    // The count goes first, then 4 bytes a value: three values make 4 + 4 + 12 = 20 bytes.
    return encode (BenchMessageKind::parameterValues, [&] (juce::MemoryOutputStream& out) {
        out.writeInt ((int) values.size());

        for (auto v : values)
            out.writeFloat (v);
    });
}

juce::MemoryBlock encodeBenchState (const juce::MemoryBlock& state)
{
    return encode (BenchMessageKind::state, [&] (juce::MemoryOutputStream& out) { writeByteBlock (out, state); });
}

juce::MemoryBlock encodeBenchTestSignal (const BenchTestSignal& signal)
{
    return encode (BenchMessageKind::testSignal, [&] (juce::MemoryOutputStream& out) {
        out.writeFloat (signal.frequencyHz);
        out.writeFloat (signal.levelDbfs);
    });
}

juce::MemoryBlock encodeBenchSettingSweep (const BenchSettingSweep& sweep)
{
    return encode (BenchMessageKind::settingSweep, [&] (juce::MemoryOutputStream& out) {
        out.writeInt (sweep.parameterIndex);
        out.writeInt (sweep.steps);
    });
}

juce::MemoryBlock encodeBenchProgramFile (const juce::String& path)
{
    return encode (BenchMessageKind::programFile, [&] (juce::MemoryOutputStream& out) { out.writeString (path); });
}

juce::MemoryBlock encodeBenchSampleRate (const BenchSampleRate& rate)
{
    return encode (BenchMessageKind::sampleRate, [&] (juce::MemoryOutputStream& out) {
        out.writeDouble (rate.sampleRate);
        out.writeInt (rate.blockSize);
    });
}

juce::MemoryBlock encodeBenchViews (const BenchViews& views)
{
    return encode (BenchMessageKind::views, [&] (juce::MemoryOutputStream& out) {
        out.writeInt (views.viewBits);
        out.writeFloat (views.hammersteinLevelDbfs);
    });
}

juce::MemoryBlock encodeBenchResults (bool busy, juce::int64 progress, const juce::MemoryBlock& record)
{
    // The record comes last, so busy and progress can still be read when the record is cut short.
    return encode (BenchMessageKind::results, [&] (juce::MemoryOutputStream& out) {
        out.writeByte (busy ? 1 : 0);
        out.writeInt64 (progress);
        writeByteBlock (out, record);
    });
}

juce::MemoryBlock encodeBenchStatus (const juce::String& text)
{
    // A single text is the whole payload here, as in the program file, load error, plug-in fault
    // and plug-in stuck messages, so readBenchText can read them all.
    return encode (BenchMessageKind::status, [&] (juce::MemoryOutputStream& out) { out.writeString (text); });
}

juce::MemoryBlock encodeBenchLoadError (const juce::String& text)
{
    return encode (BenchMessageKind::loadError, [&] (juce::MemoryOutputStream& out) { out.writeString (text); });
}

juce::MemoryBlock encodeBenchPluginFault (const juce::String& pluginName)
{
    return encode (BenchMessageKind::pluginFault, [&] (juce::MemoryOutputStream& out) { out.writeString (pluginName); });
}

juce::MemoryBlock encodeBenchPluginStuck (const juce::String& pluginName)
{
    return encode (BenchMessageKind::pluginStuck, [&] (juce::MemoryOutputStream& out) { out.writeString (pluginName); });
}

juce::MemoryBlock encodeBenchProcessId (int processId)
{
    return encode (BenchMessageKind::processId, [&] (juce::MemoryOutputStream& out) { out.writeInt (processId); });
}

//==============================================================================
BenchLoad readBenchLoad (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchLoad load;
    load.descriptionXml = in.readText();
    load.state = in.readByteBlock();
    load.sampleRate = in.stream.readDouble();
    load.blockSize = in.stream.readInt();
    return load;
}

std::vector<float> readBenchParameterValues (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    const auto count = in.stream.readInt();

    // The count comes from the other process: never trust it beyond the bytes
    // that are really there, or a bad message could ask for gigabytes.
    const auto present = juce::jmax ((juce::int64) 0, juce::jmin ((juce::int64) count, in.remaining() / 4));

    // A count of 1000 with 12 bytes left gives 3 values; a negative count gives none.
    std::vector<float> values ((size_t) present);

    for (auto& v : values)
        v = in.stream.readFloat();

    return values;
}

// Returns an empty block both for an empty state and for a length that does not fit the message.
juce::MemoryBlock readBenchState (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    return in.readByteBlock();
}

BenchTestSignal readBenchTestSignal (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchTestSignal signal;
    signal.frequencyHz = in.stream.readFloat();
    signal.levelDbfs = in.stream.readFloat();
    return signal;
}

BenchSettingSweep readBenchSettingSweep (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchSettingSweep sweep;
    sweep.parameterIndex = in.stream.readInt();
    sweep.steps = in.stream.readInt();
    return sweep;
}

juce::String readBenchProgramFile (const juce::MemoryBlock& message)
{
    return readBenchText (message);
}

BenchSampleRate readBenchSampleRate (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchSampleRate rate;
    rate.sampleRate = in.stream.readDouble();
    rate.blockSize = in.stream.readInt();
    return rate;
}

BenchViews readBenchViews (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchViews views;
    views.viewBits = in.stream.readInt();
    views.hammersteinLevelDbfs = in.stream.readFloat();
    return views;
}

// Does not use readByteBlock, whose empty result could mean either an empty record or a broken
// one. Here a length of 0 is a whole, empty record, while a negative or too large length clears
// recordWhole and leaves busy and progress usable.
BenchResultsMessage readBenchResultsMessage (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    BenchResultsMessage results;
    results.busy = in.stream.readByte() != 0;
    results.progress = in.stream.readInt64();

    const auto n = in.stream.readInt64();
    results.recordWhole = n >= 0 && n <= in.remaining();

    if (results.recordWhole && n > 0)
    {
        results.record.setSize ((size_t) n);
        in.stream.read (results.record.getData(), (int) n);
    }

    return results;
}

juce::String readBenchText (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    return in.readText();
}

int readBenchProcessId (const juce::MemoryBlock& message)
{
    PayloadReader in (message);
    return in.stream.readInt();
}

//==============================================================================
BenchLinkSender::BenchLinkSender (FrameSender frameSender)
    : sendFrame (std::move (frameSender))
{
}

// The lock is held for the whole message, so chunks of messages sent from two threads cannot mix;
// the assembler could not tell them apart. Returns false until connectWith has been called.
bool BenchLinkSender::send (const juce::MemoryBlock& message)
{
    const std::lock_guard<std::mutex> lock (sendMutex);
    return sendLocked (message);
}

// Opens the link and sends under one lock, so no message from another thread can get ahead of the
// first one. The link counts as connected even when this send fails.
bool BenchLinkSender::connectWith (const juce::MemoryBlock& firstMessage)
{
    const std::lock_guard<std::mutex> lock (sendMutex);
    connected = true;
    return sendLocked (firstMessage);
}

// Expects sendMutex to be held by the caller. True means that sendFrame accepted every frame of
// the message.
bool BenchLinkSender::sendLocked (const juce::MemoryBlock& message)
{
    if (! connected || sendFrame == nullptr)
        return false;

    const auto total = message.getSize();

    // A message of exactly the maximum size still goes as one frame.
    if (total <= (size_t) maxWholeBenchMessage)
        return sendFrame (message);

    // A chunk's total and offset are int32 on the wire.
    if (total > (size_t) std::numeric_limits<juce::int32>::max())
        return false;

    juce::MemoryBlock chunk;

    // With a maximum of M bytes, a message of 2M + 10 goes out as pieces of M, M and 10 bytes at
    // offsets 0, M and 2M, each behind its own header.
    for (size_t offset = 0; offset < total; offset += (size_t) maxWholeBenchMessage)
    {
        const auto pieceSize = juce::jmin ((size_t) maxWholeBenchMessage, total - offset);
        chunk.setSize ((size_t) benchChunkHeaderSize + pieceSize);

        auto* header = static_cast<char*> (chunk.getData());
        // The header is three int32 values at bytes 0, 4 and 8: the chunk kind, the size of the
        // whole message and the place of this piece in it. BenchMessageAssembler::add reads them
        // from the same places.
        putInt32 (header, (int) BenchMessageKind::chunk);
        putInt32 (header + 4, (int) total);
        putInt32 (header + 8, (int) offset);
        chunk.copyFrom (static_cast<const char*> (message.getData()) + offset, benchChunkHeaderSize, pieceSize);

        // Giving up midway leaves the receiver with a partial message, which it drops when a chunk
        // with offset 0 arrives.
        if (! sendFrame (chunk))
            return false;
    }

    return true;
}

//==============================================================================
BenchMessageAssembler::BenchMessageAssembler (int maxTotalBytes)
    : maxTotal (maxTotalBytes)
{
}

// Returns to the state between messages. held is both the number of bytes gathered and the offset
// the next chunk must have; the buffer itself may be larger.
void BenchMessageAssembler::discard()
{
    buffer.reset();
    held = 0;
}

// Takes one frame. On whole, out holds a complete message; on pending, out is left untouched; on
// tooLarge, out holds just the first piece of a message above the limit.
BenchMessageAssembler::Outcome BenchMessageAssembler::add (const juce::MemoryBlock& frame, juce::MemoryBlock& out)
{
    // A frame that is no chunk passes straight through and leaves a half-gathered message as it
    // was.
    if (frame.getSize() < (size_t) benchChunkHeaderSize || readBenchMessageKind (frame) != (int) BenchMessageKind::chunk)
    {
        // The framework's copy hands an empty block's null data to memcpy.
        if (frame.isEmpty())
            out.reset();
        else
            out = frame;

        return Outcome::whole;
    }

    const auto* bytes = static_cast<const char*> (frame.getData());
    const auto total = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto offset = (int) juce::ByteOrder::littleEndianInt (bytes + 8);
    const auto pieceSize = frame.getSize() - (size_t) benchChunkHeaderSize;

    // Offset 0 begins a new message, so whatever was left of an unfinished one is dropped.
    if (offset == 0)
        discard();

    if (total > maxTotal)
    {
        discard();

        // Only the first chunk reports tooLarge; the others of the same message are swallowed as
        // pending, so the caller hears of it once.
        if (offset != 0)
            return Outcome::pending;

        // The first piece begins with the message's own kind, so the caller can still find out
        // what was refused.
        out.replaceAll (bytes + benchChunkHeaderSize, pieceSize);
        return Outcome::tooLarge;
    }

    // A gap, a repeat or a negative offset spoils the message. With 100 bytes held, a chunk at 200
    // clears everything, and the following ones at 300 and beyond no longer match a held of 0, so
    // they are ignored until a new message starts.
    if (total <= 0 || offset < 0 || (size_t) offset != held)
    {
        discard();
        return Outcome::pending;
    }

    const auto needed = held + pieceSize;

    if (needed > buffer.getSize())
    {
        // Grow geometrically but never past what the message can need.
        const auto limit = juce::jmax ((size_t) total, needed);
        // For a total of 100 in pieces of 40, 40 and 20, the buffer grows to 40, 80 and then 100
        // rather than 160. Resizing keeps the bytes already gathered.
        buffer.setSize (juce::jmin (limit, juce::jmax (needed, buffer.getSize() * 2)));
    }

    buffer.copyFrom (bytes + benchChunkHeaderSize, held, pieceSize);
    held = needed;

    if (held < (size_t) total)
        return Outcome::pending;

    // A last piece that overshoots the total, such as 30 bytes on top of 80 for a total of 100,
    // makes the message invalid: it is dropped and reported as pending.
    const bool exact = held == (size_t) total;

    if (exact)
        out.replaceAll (buffer.getData(), held);

    discard();
    return exact ? Outcome::whole : Outcome::pending;
}

} // namespace vesperine
