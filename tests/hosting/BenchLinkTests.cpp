/*
 * Checks the framing and the messages that pass between the host and the bench program. Encoded
 * messages go into a BenchLinkSender, which cuts long ones into numbered chunks; the recording
 * links keep the frames it sends, and a BenchMessageAssembler puts them together again. Other
 * tests hand the assembler chunks built by hand, or give the readers payloads that are cut short
 * or state wrong lengths. The last test runs a BenchLinkCoordinator against a script in a real
 * child process.
 */
#include <gtest/gtest.h>

#include "FakeBenchExecutable.h"
#include "hosting/bench/BenchLink.h"
#include "hosting/bench/BenchLinkCoordinator.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>

using namespace vesperine;

namespace
{
// Makes test bytes in which a misplaced piece shows. With i * 7 alone the bytes would repeat every
// 256, so pieces 16128 bytes apart (four chunks of 4032) would be equal; i / 251 shifts them by 64
// or 65. Blocks of different sizes share their beginning, and two of one size are equal.
juce::MemoryBlock patterned (size_t size)
{
    juce::MemoryBlock m (size);
    for (size_t i = 0; i < size; ++i)
        m[i] = (char) (i * 7 + i / 251);
    return m;
}

// Reads four bytes, low byte first, as the link writes its integers. The offset isn't checked, so
// the caller makes sure that four bytes follow it.
int int32At (const juce::MemoryBlock& m, size_t offset)
{
    return (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (m.getData()) + offset);
}

// Builds a chunk by hand: 200, the total and the offset as three four-byte integers, then the
// piece. Total and offset needn't agree with the piece, so a test can state false ones.
juce::MemoryBlock chunk (int total, int offset, const juce::MemoryBlock& piece)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    out.writeInt (200);
    out.writeInt (total);
    out.writeInt (offset);
    out.write (piece.getData(), piece.getSize());
    return m;
}

// A sender that is connected from the start and whose frames are kept in the order sent. The
// sender's function holds this object's address, so the object must stay where it was made.
struct RecordingLink
{
    std::vector<juce::MemoryBlock> frames;
    // With -1 no frame fails.
    int failAt = -1; // index of the first frame that fails

    BenchLinkSender sender { [this] (const juce::MemoryBlock& f) {
        // The frame is kept before the answer is worked out, so a failed one is counted too: with
        // failAt 1 the first frame gives 1 <= 1 and passes, the second gives 2 <= 1 and fails.
        frames.push_back (f);
        return failAt < 0 || (int) frames.size() <= failAt;
    } };

    RecordingLink() { sender.setConnected (true); }
};

/** A link whose frames may be sent from several threads, not yet connected. */
struct SharedRecordingLink
{
    // Guarded by framesLock while senders run; the tests read it without the lock only after
    // joining their second thread.
    std::vector<juce::MemoryBlock> frames;
    std::mutex framesLock;

    // This lock protects the vector alone. It doesn't keep the chunks of one message together, so
    // that order has to come from the sender.
    BenchLinkSender sender { [this] (const juce::MemoryBlock& f) {
        const std::lock_guard<std::mutex> l (framesLock);
        frames.push_back (f);
        return true;
    } };
};
} // namespace

//==============================================================================
TEST (BenchLinkSending, SplitsOnlyMessagesLongerThan4032BytesAndReassemblesThemExactly)
{
    // An empty chunk list means that the message must travel as a single frame, unchanged and
    // without a header.
    struct Case
    {
        size_t size;
        std::vector<std::pair<int, size_t>> chunks;
    }; // offset, piece size

    // 4032 is the longest message sent as it is. One byte more gives a second chunk with a piece
    // of one byte, and 8069 gives two full pieces and one of 5.
    const std::vector<Case> cases {
        { 4, {} },
        { 4032, {} },
        { 4033, { { 0, 4032 }, { 4032, 1 } } },
        { 8064, { { 0, 4032 }, { 4032, 4032 } } },
        { 8069, { { 0, 4032 }, { 4032, 4032 }, { 8064, 5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        RecordingLink link;
        const auto message = patterned (c.size);

        ASSERT_TRUE (link.sender.send (message));

        if (c.chunks.empty())
        {
            ASSERT_EQ (link.frames.size(), 1u);
            EXPECT_EQ (link.frames[0], message);
        }
        else
        {
            ASSERT_EQ (link.frames.size(), c.chunks.size());

            for (size_t i = 0; i < c.chunks.size(); ++i)
            {
                const auto& f = link.frames[i];
                // Each chunk is its piece plus the header of 12 bytes, so a full one is 4044 bytes
                // long.
                ASSERT_EQ (f.getSize(), 12 + c.chunks[i].second);
                EXPECT_EQ (int32At (f, 0), 200);
                EXPECT_EQ (int32At (f, 4), (int) c.size);
                EXPECT_EQ (int32At (f, 8), c.chunks[i].first);
                EXPECT_EQ (0, std::memcmp (static_cast<const char*> (f.getData()) + 12,
                                           static_cast<const char*> (message.getData()) + c.chunks[i].first,
                                           c.chunks[i].second));
            }
        }

        // The frames just recorded go back through an assembler, so both ends are held to the same
        // layout.
        BenchMessageAssembler assembler (maxMessageFromBench);
        juce::MemoryBlock out;
        std::vector<BenchMessageAssembler::Outcome> outcomes;

        for (const auto& f : link.frames)
            outcomes.push_back (assembler.add (f, out));

        // Only the last frame completes the message. For an unsplit one the single frame is also
        // the last, and the loop below checks nothing.
        EXPECT_EQ (outcomes.back(), BenchMessageAssembler::Outcome::whole);
        for (size_t i = 0; i + 1 < outcomes.size(); ++i)
            EXPECT_EQ (outcomes[i], BenchMessageAssembler::Outcome::pending);

        EXPECT_EQ (out, message);
        // A finished message is handed over and not held any longer.
        EXPECT_EQ (assembler.getHeldBytes(), 0u);
    }
}

TEST (BenchLinkSending, SendsNothingWhileNotConnectedAndStopsAtTheFirstFailedChunk)
{
    RecordingLink link;
    link.sender.setConnected (false);
    // One message below the splitting length and one above it, since both ways of sending must ask
    // whether the link is connected.
    EXPECT_FALSE (link.sender.send (patterned (10)));
    EXPECT_FALSE (link.sender.send (patterned (10000)));
    EXPECT_TRUE (link.frames.empty());

    link.sender.setConnected (true);
    link.failAt = 1;
    // Five chunks are due and the second fails, so two frames are recorded and the other three are
    // never tried. The refused sends above left no frames in the count.
    EXPECT_FALSE (link.sender.send (patterned (4032 * 5)));
    EXPECT_EQ (link.frames.size(), 2u);

    // A sender without a way out is never connected in effect.
    BenchLinkSender nowhere { nullptr };
    nowhere.setConnected (true);
    EXPECT_FALSE (nowhere.send (patterned (8)));
}

TEST (BenchLinkSending, TheMessageThatConnectsGoesBeforeAnySentFromAnotherThreadMeanwhile)
{
    // The bench's process id must be its first message, while its results
    // timer sends as soon as the link is connected.
    const auto first = patterned (12);
    // Long enough for three chunks, so that a race could also put the first message between them.
    const auto other = patterned (4032 * 3);

    // The order depends on how the threads happen to run, so one round would prove little; each
    // round starts with a new, unconnected link.
    for (int round = 0; round < 100; ++round)
    {
        SharedRecordingLink link;
        auto& sender = link.sender;
        const auto& frames = link.frames;

        std::atomic<bool> trying { false };
        // Sending returns false until the link is connected, so the thread keeps trying and ends
        // after its first success: the long message is sent exactly once.
        std::thread racer ([&] {
            trying = true;
            while (! sender.send (other)) {}
        });

        // Waits until the other thread is running, or connecting would often be over before there
        // was anything to race with.
        while (! trying) {}
        EXPECT_TRUE (sender.connectWith (first));
        racer.join();

        // One frame for the first message and three for the other. If connectWith let others send
        // before its own message was out, a chunk would stand at index 0.
        ASSERT_EQ (frames.size(), 4u);
        ASSERT_EQ (frames[0], first) << "round " << round;
    }
}

TEST (BenchLinkSending, ChunksOfMessagesSentFromTwoThreadsNeverInterleave)
{
    SharedRecordingLink link;
    auto& sender = link.sender;
    const auto& frames = link.frames;
    sender.setConnected (true);

    // Each message makes 21 chunks, the last with 3 bytes. The two are equal but for the first
    // byte, so they have the same total and the same offsets.
    const auto a = patterned (4032 * 20 + 3);
    auto b = patterned (4032 * 20 + 3);
    b[0] = 'b';

    std::thread t ([&] { for (int i = 0; i < 20; ++i) sender.send (a); });
    for (int i = 0; i < 20; ++i)
        sender.send (b);
    t.join();

    // One assembler reads both threads' frames as a single stream. Chunks that interleaved would
    // repeat an offset or restart the message, and fewer than 40 messages would come out whole.
    BenchMessageAssembler assembler (maxMessageFromBench);
    int wholeCount = 0;
    juce::MemoryBlock out;

    for (const auto& f : frames)
    {
        if (assembler.add (f, out) == BenchMessageAssembler::Outcome::whole)
        {
            ++wholeCount;
            EXPECT_TRUE (out == a || out == b);
        }
    }

    EXPECT_EQ (wholeCount, 40);
}

//==============================================================================
TEST (BenchLinkReassembly, BrokenSequencesLoseOnlyTheMessageBeingGathered)
{
    using O = BenchMessageAssembler::Outcome;
    // As patterned blocks share their beginning, this piece serves as the start of a message of
    // any total used below.
    const auto first = patterned (4032);
    const auto tail = patterned (100);
    juce::MemoryBlock out;

    {
        SCOPED_TRACE ("a repeated offset drops the message and its later pieces");
        BenchMessageAssembler a (maxMessageFromBench);
        EXPECT_EQ (a.add (chunk (4032 * 3, 0, first), out), O::pending);
        EXPECT_EQ (a.add (chunk (4032 * 3, 4032, first), out), O::pending);
        EXPECT_EQ (a.add (chunk (4032 * 3, 4032, first), out), O::pending);
        // A dropped message also answers pending, so the held bytes are what tells a drop from a
        // message still being gathered. After 0 and 4032 the next offset had to be 8064.
        EXPECT_EQ (a.getHeldBytes(), 0u);
        // The right offset for the lost message, but nothing is being gathered now and only offset
        // 0 starts a message.
        EXPECT_EQ (a.add (chunk (4032 * 3, 8064, first), out), O::pending);
        EXPECT_EQ (a.getHeldBytes(), 0u);

        // The next message starting at offset 0 arrives normally.
        EXPECT_EQ (a.add (chunk (4132, 0, first), out), O::pending);
        EXPECT_EQ (a.add (chunk (4132, 4032, tail), out), O::whole);
        EXPECT_EQ (out.getSize(), 4132u);
    }

    {
        SCOPED_TRACE ("offset 0 in the middle restarts with the new message");
        BenchMessageAssembler a (maxMessageFromBench);
        auto other = patterned (4032);
        // The pattern starts with a zero byte, so the x shows whose first piece ended up in the
        // result.
        other[0] = 'x';
        EXPECT_EQ (a.add (chunk (4032 * 3, 0, first), out), O::pending);
        // The new total replaces the old one as well: the message is whole at 4132 bytes and no
        // longer waits for 12096.
        EXPECT_EQ (a.add (chunk (4132, 0, other), out), O::pending);
        EXPECT_EQ (a.add (chunk (4132, 4032, tail), out), O::whole);
        ASSERT_EQ (out.getSize(), 4132u);
        EXPECT_EQ (out[0], 'x');
    }

    {
        SCOPED_TRACE ("a total of 0 or less, and a message that overruns its total, are dropped");
        BenchMessageAssembler a (maxMessageFromBench);
        EXPECT_EQ (a.add (chunk (0, 0, first), out), O::pending);
        EXPECT_EQ (a.add (chunk (-5, 0, first), out), O::pending);
        EXPECT_EQ (a.add (chunk (4100, 0, first), out), O::pending);
        // 4032 and 100 make 4132 bytes, 32 more than the stated 4100, so everything gathered is
        // let go.
        EXPECT_EQ (a.add (chunk (4100, 4032, tail), out), O::pending);
        EXPECT_EQ (a.getHeldBytes(), 0u);
    }

    {
        SCOPED_TRACE ("short messages are whole even when their kind reads 200; longer ones are chunks");
        BenchMessageAssembler a (maxMessageFromBench);
        juce::MemoryBlock shortOne;
        // The temporary stream ends with this statement, which trims the block to the four bytes
        // written.
        juce::MemoryOutputStream (shortOne, false).writeInt (200);
        EXPECT_EQ (a.add (shortOne, out), O::whole);
        EXPECT_EQ (out, shortOne);

        juce::MemoryBlock empty;
        // An empty frame counts as a whole message and leaves the result empty, whatever it held
        // before.
        EXPECT_EQ (a.add (empty, out), O::whole);
        EXPECT_EQ (out.getSize(), 0u);

        // A header with no piece, 12 bytes in all, is already read as a chunk.
        EXPECT_EQ (a.add (chunk (12, 0, {}), out), O::pending);
    }
}

TEST (BenchLinkReassembly, TotalsAboveTheCapAreNeverGatheredButTheirKindIsReported)
{
    using O = BenchMessageAssembler::Outcome;
    BenchMessageAssembler a (10000);
    juce::MemoryBlock out;

    // A genuine load message cut to the length of one piece. Its kind stands in the first four
    // bytes and so survives the cut.
    auto firstPiece = encodeBenchLoad ({ "<PLUGIN/>", patterned (5000), 48000.0, 512 });
    firstPiece.setSize (4032);

    // One byte over the cap of 10000. The result still receives enough of the first piece to read
    // the kind from, so the caller can tell which message was refused.
    EXPECT_EQ (a.add (chunk (10001, 0, firstPiece), out), O::tooLarge);
    EXPECT_EQ (readBenchMessageKind (out), (int) BenchMessageKind::load);
    EXPECT_EQ (a.getHeldBytes(), 0u);
    // Later pieces of the refused message answer pending, so it is reported once and not for every
    // chunk.
    EXPECT_EQ (a.add (chunk (10001, 4032, firstPiece), out), O::pending);
    EXPECT_EQ (a.add (chunk (10001, 8064, firstPiece), out), O::pending);

    // A huge total from a broken peer allocates nothing.
    EXPECT_EQ (a.add (chunk (std::numeric_limits<int>::max(), 0, firstPiece), out), O::tooLarge);
    EXPECT_EQ (a.getHeldBytes(), 0u);

    // Exactly at the cap is accepted.
    const auto atCap = patterned (10000);
    // Goes to the same assembler in pieces of 4032, 4032 and 1936 bytes, which also shows that the
    // refusals above left it usable.
    RecordingLink link;
    link.sender.send (atCap);
    O last = O::pending;
    for (const auto& f : link.frames)
        last = a.add (f, out);
    EXPECT_EQ (last, O::whole);
    EXPECT_EQ (out, atCap);

    // The caps leave room for the largest real messages each way.
    EXPECT_GT (maxMessageFromBench, 300000);
    // 256 << 20 is 268435456 bytes, or 256 MiB.
    EXPECT_GE (maxMessageToBench, 256 << 20);
}

//==============================================================================
TEST (BenchLinkMessages, LoadTravelsInTheDocumentedByteLayout)
{
    juce::MemoryBlock state;
    state.append ("\x01\x02\x03", 3);
    // The accented letter takes two bytes, so the text has 18 characters but 19 bytes; a length
    // counted in characters would put everything after it one byte off.
    const auto xml = juce::String (juce::CharPointer_UTF8 ("<PLUGIN name=\"\xc3\xa9\"/>"));
    const auto m = encodeBenchLoad ({ xml, state, 44100.0, 256 });

    juce::MemoryInputStream in (m, false);
    EXPECT_EQ (in.readInt(), 1);
    const auto xmlBytes = xml.getNumBytesAsUTF8();
    EXPECT_EQ (xmlBytes, 19u);
    EXPECT_EQ (in.readString(), xml);
    // Four bytes of kind, 19 of text and its terminating zero: the state's length starts at byte
    // 24.
    EXPECT_EQ (in.getPosition(), (juce::int64) (4 + xmlBytes + 1));
    EXPECT_EQ (in.readInt64(), 3);
    EXPECT_EQ (in.readByte(), 1);
    // Passes over the two state bytes that are left, to reach the sample rate.
    in.skipNextBytes (2);
    EXPECT_EQ (in.readDouble(), 44100.0);
    EXPECT_EQ (in.readInt(), 256);
    // Nothing may follow the block size: 24 + 8 + 3 + 8 + 4 makes 47 bytes.
    EXPECT_TRUE (in.isExhausted());

    const auto pid = encodeBenchProcessId (4242);
    ASSERT_EQ (pid.getSize(), 8u);
    EXPECT_EQ (int32At (pid, 0), 103);
    EXPECT_EQ (int32At (pid, 4), 4242);
}

TEST (BenchLinkMessages, EveryKindReadsBackWhatWasWritten)
{
    const auto state = patterned (777);

    const auto load = readBenchLoad (encodeBenchLoad ({ "<PLUGIN/>", state, 96000.0, 64 }));
    EXPECT_EQ (load.descriptionXml, "<PLUGIN/>");
    EXPECT_EQ (load.state, state);
    EXPECT_EQ (load.sampleRate, 96000.0);
    EXPECT_EQ (load.blockSize, 64);

    EXPECT_EQ (readBenchMessageKind (encodeBenchUnload()), 2);
    EXPECT_EQ (encodeBenchUnload().getSize(), 4u);

    const std::vector<float> values { 0.0f, 0.25f, 1.0f };
    // Compared exactly, since the floats must travel bit for bit without rounding.
    EXPECT_EQ (readBenchParameterValues (encodeBenchParameterValues (values)), values);
    EXPECT_EQ (readBenchState (encodeBenchState (state)), state);

    const auto signal = readBenchTestSignal (encodeBenchTestSignal ({ 997.0f, -18.0f }));
    EXPECT_EQ (signal.frequencyHz, 997.0f);
    EXPECT_EQ (signal.levelDbfs, -18.0f);

    const auto sweep = readBenchSettingSweep (encodeBenchSettingSweep ({ -1, 9 }));
    EXPECT_EQ (sweep.parameterIndex, -1);
    EXPECT_EQ (sweep.steps, 9);

    const auto path = juce::String (juce::CharPointer_UTF8 ("/home/a b/\xc3\xbc.wav"));
    EXPECT_EQ (readBenchProgramFile (encodeBenchProgramFile (path)), path);

    const auto rate = readBenchSampleRate (encodeBenchSampleRate ({ 88200.0, 1024 }));
    EXPECT_EQ (rate.sampleRate, 88200.0);
    EXPECT_EQ (rate.blockSize, 1024);

    const auto views = readBenchViews (encodeBenchViews ({ 5, -12.0f }));
    EXPECT_EQ (views.viewBits, 5);
    EXPECT_EQ (views.hammersteinLevelDbfs, -12.0f);

    // The progress is too large for 32 bits, so it reads back only if it travels as a 64-bit
    // number.
    const auto results = readBenchResultsMessage (encodeBenchResults (true, 1234567890123LL, state));
    EXPECT_TRUE (results.busy);
    EXPECT_EQ (results.progress, 1234567890123LL);
    EXPECT_TRUE (results.recordWhole);
    EXPECT_EQ (results.record, state);
    // The 21 bytes before the record are the kind (4), busy (1), the progress (8) and the record's
    // length (8).
    EXPECT_EQ (encodeBenchResults (false, 0, state).getSize(), 21u + 777u);

    EXPECT_EQ (readBenchText (encodeBenchStatus ("pink noise")), "pink noise");
    EXPECT_EQ (readBenchText (encodeBenchLoadError ("nope")), "nope");
    EXPECT_EQ (readBenchMessageKind (encodeBenchLoadError ("nope")), 102);
    EXPECT_EQ (readBenchText (encodeBenchPluginFault ("3 Band EQ")), "3 Band EQ");
    EXPECT_EQ (readBenchMessageKind (encodeBenchPluginFault ("3 Band EQ")), 104);
    EXPECT_EQ (readBenchText (encodeBenchPluginStuck ("Fixture Effect")), "Fixture Effect");
    // An empty name is still a message of its kind; the remote takes it to mean that no plug-in is
    // stuck any more.
    EXPECT_EQ (readBenchMessageKind (encodeBenchPluginStuck ({})), 105);
    EXPECT_EQ (readBenchProcessId (encodeBenchProcessId (77)), 77);
}

TEST (BenchLinkMessages, MalformedMessagesReadOnlyAsFarAsTheirBytesGo)
{
    // Writes the kind and then whatever the function writes, with no check that counts and lengths
    // are true. With an empty function the message is the kind alone.
    const auto withPayload = [] (int kind, const std::function<void (juce::MemoryOutputStream&)>& w) {
        return encodeBenchMessage (kind, w);
    };

    // A float count far beyond the bytes present reads the floats that are there.
    const auto hugeCount = withPayload (3, [] (auto& o) { o.writeInt (1000000000); o.writeFloat (0.5f); o.writeFloat (0.75f); o.writeByte (1); });
    // Nine bytes follow the count: two floats and one byte that is too short for a third.
    EXPECT_EQ (readBenchParameterValues (hugeCount), (std::vector<float> { 0.5f, 0.75f }));
    EXPECT_TRUE (readBenchParameterValues (withPayload (3, [] (auto& o) { o.writeInt (-4); o.writeFloat (1.0f); })).empty());
    EXPECT_TRUE (readBenchParameterValues (withPayload (3, {})).empty());

    // A byte count larger than the bytes left gives an empty state and skips nothing.
    const auto longState = withPayload (1, [] (auto& o) { o.writeString ("<x/>"); o.writeInt64 (100); o.writeDouble (44100.0); o.writeInt (32); });
    // The stated 100 bytes exceed the 12 that are left. Had the reader skipped to the end, the
    // rate and the block size, which are those 12 bytes, would be lost.
    const auto load = readBenchLoad (longState);
    EXPECT_EQ (load.descriptionXml, "<x/>");
    EXPECT_EQ (load.state.getSize(), 0u);
    EXPECT_EQ (load.sampleRate, 44100.0);
    EXPECT_EQ (load.blockSize, 32);
    EXPECT_EQ (readBenchState (withPayload (4, [] (auto& o) { o.writeInt64 (-1); })).getSize(), 0u);

    // A record length beyond the message marks the record as not whole; busy still reads.
    const auto cut = withPayload (100, [] (auto& o) { o.writeByte (1); o.writeInt64 (9); o.writeInt64 (50); o.writeInt (0); });
    const auto results = readBenchResultsMessage (cut);
    EXPECT_TRUE (results.busy);
    EXPECT_EQ (results.progress, 9);
    EXPECT_FALSE (results.recordWhole);
    EXPECT_EQ (results.record.getSize(), 0u);

    // Too short for anything: zeros and empty values.
    juce::MemoryBlock three ("\x01\x00\x00", 3);
    // One byte short of a kind, so the answer is 0 and not the 1 that the first byte suggests.
    EXPECT_EQ (readBenchMessageKind (three), 0);
    const auto nothing = readBenchLoad (encodeBenchMessage (1, {}));
    EXPECT_TRUE (nothing.descriptionXml.isEmpty());
    EXPECT_EQ (nothing.sampleRate, 0.0);
    EXPECT_EQ (readBenchProcessId (encodeBenchMessage (103, {})), 0);
}

TEST (BenchLinkMessages, TextsThatAreNotUtf8ReadAsEmpty)
{
    // The framework's path and string functions step by lead bytes: the first
    // of these, as a program file, once kept the bench program busy for good.
    for (auto* bytes : { "/\xffg\x8c\x93p\xaf/music.wav", "Cha\xc0\xc0in", "\xe3\x2e\x41" })
    {
        // The terminating zero is written too, so each text is complete and is refused for its
        // bytes alone: FF never occurs in UTF-8, C0 can't lead a character, and E3 needs two
        // continuation bytes where 2E is none.
        const auto text = [bytes] (auto& o) { o.write (bytes, std::strlen (bytes) + 1); };
        EXPECT_TRUE (readBenchProgramFile (encodeBenchMessage (7, text)).isEmpty()) << bytes;
        EXPECT_TRUE (readBenchText (encodeBenchMessage (101, text)).isEmpty()) << bytes;
        EXPECT_TRUE (readBenchLoad (encodeBenchMessage (1, text)).descriptionXml.isEmpty()) << bytes;
    }

    // Valid text beyond ASCII must still pass, or the check would refuse ordinary names.
    const auto accented = juce::String::fromUTF8 ("Mesure \xc3\xa0 48 kHz");
    EXPECT_EQ (readBenchText (encodeBenchStatus (accented)), accented);
}

//==============================================================================
TEST (BenchLinkCoordinator, AFrameOverTheCapIsDroppedUnreadAndTheLinkIsNotInherited)
{
    // A frame whose header states 2 MiB (twice the cap), its bytes, then a
    // status that must still arrive.
    test::FakeBenchExecutable program (R"SCRIPT(printf "\x04\xaf\x2b\x71$(le32 2097152)" >&4
head -c 2097152 /dev/zero >&4
status 'after the large one'
while true; do ping; sleep 0.2; done
)SCRIPT");

    // Guards sizes and status, which the message callback writes and the test reads.
    std::mutex lock;
    std::vector<size_t> sizes;
    juce::String status;

    // Declared after the variables its callback refers to, so it is destroyed before them. The
    // callback is set before the launch so that no early message is missed.
    BenchLinkCoordinator link;
    link.onMessage = [&] (const juce::MemoryBlock& message) {
        const std::lock_guard<std::mutex> held (lock);
        sizes.push_back (message.getSize());

        if (readBenchMessageKind (message) == (int) BenchMessageKind::status)
            status = readBenchText (message);
    };

    ASSERT_TRUE (link.launch (program.executable, 20000));

    // Every descriptor of the link is closed in the programs the host starts later.
    int linkDescriptors = 0;

    // Each entry is named after one of this process's open descriptors and links to what that
    // descriptor has open.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFiles))
    {
        const auto fd = entry.getFile().getFileName().getIntValue();

        if (entry.getFile().getLinkedTarget().getFullPathName().startsWith (link.getPipePath()))
        {
            ++linkDescriptors;
            EXPECT_NE (fcntl (fd, F_GETFD) & FD_CLOEXEC, 0) << entry.getFile().getLinkedTarget().getFullPathName();
        }
    }

    // Without this the loop above would also pass if it had found no descriptor of the link.
    EXPECT_GE (linkDescriptors, 1);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { const std::lock_guard<std::mutex> held (lock); return status.isNotEmpty(); }, 20000));
    link.stop();

    const std::lock_guard<std::mutex> held (lock);
    EXPECT_EQ (status, "after the large one");
    // The one message is the status: neither the frame of 2097152 bytes nor the pings reach the
    // callback.
    EXPECT_EQ (sizes.size(), (size_t) 1) << "the frame over the cap never reaches the receiver";
}
