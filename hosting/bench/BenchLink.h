#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vesperine
{

/** The command-line id that the bench link's child-process convention uses. */
inline constexpr const char* benchLinkId = "wendmoor-vesperine-bench";

/** The link's time-out for connecting and for the keep-alive pings. */
inline constexpr int benchLinkTimeoutMs = 20000;

//==============================================================================
/** The int32 that opens every message on the bench link.

    Kinds 1 to 10 go to the bench program, 100 to 103 come back to the plug-in
    side, and a chunk carries one piece of a message longer than
    maxWholeBenchMessage bytes in either direction. Kind 9 is never sent.
*/
enum class BenchMessageKind : juce::int32
{
    load = 1,
    unload = 2,
    parameterValues = 3,
    state = 4,
    testSignal = 5,
    settingSweep = 6,
    programFile = 7,
    sampleRate = 8,
    views = 10,

    results = 100,
    status = 101,
    loadError = 102,
    processId = 103,
    pluginFault = 104, // the name of the measured plug-in that faulted and was silenced
    pluginStuck = 105, // the name of the measured plug-in processing for a while now; empty once it returned

    chunk = 200
};

/** The longest message that travels whole; longer ones go as chunks of at most
    this many bytes. A chunk with its 12-byte header and the framework's own
    8-byte header stays within one atomic pipe write.
*/
inline constexpr int maxWholeBenchMessage = 4032;
inline constexpr int benchChunkHeaderSize = 12;

/** The largest frame either end sends: a whole message or a chunk with its header. */
inline constexpr int maxBenchFrame = maxWholeBenchMessage + benchChunkHeaderSize;

/** The largest message each end accepts from its peer. A chunk's total comes
    from the other process, so it is capped before anything is gathered: the
    bench's replies are at most a results record of about 215 kB, while what
    the plug-in side sends carries a plug-in's state, which can be large.
*/
inline constexpr int maxMessageFromBench = 1 << 20;
inline constexpr int maxMessageToBench = 256 << 20;

/** The kind of an encoded message, or 0 when it is too short to hold one. */
int readBenchMessageKind (const juce::MemoryBlock& message);

/** Writes the kind, then whatever payloadWriter writes (nothing when it is empty). */
juce::MemoryBlock encodeBenchMessage (int kind, const std::function<void (juce::MemoryOutputStream&)>& payloadWriter);

//==============================================================================
/** Payloads of the bench link, in the order their fields travel. Each encode
    function makes the whole message; each read function takes a whole
    message of its kind and reads only as far as its bytes go, giving zeros
    and empty values for what is missing. A text that is not well-formed UTF-8
    reads as empty.
*/
struct BenchLoad
{
    juce::String descriptionXml;
    juce::MemoryBlock state;
    double sampleRate = 0.0;
    int blockSize = 0;
};

struct BenchTestSignal
{
    float frequencyHz = 0.0f;
    float levelDbfs = 0.0f;
};

struct BenchSettingSweep
{
    int parameterIndex = 0;
    int steps = 0;
};

struct BenchSampleRate
{
    double sampleRate = 0.0;
    int blockSize = 0;
};

struct BenchViews
{
    int viewBits = 0;
    float hammersteinLevelDbfs = 0.0f;
};

/** The header of a results message; the record stays in its wire form here. */
struct BenchResultsMessage
{
    bool busy = false;
    juce::int64 progress = 0;
    juce::MemoryBlock record;
    bool recordWhole = false; ///< false when the record's length ran past the message
};

juce::MemoryBlock encodeBenchLoad (const BenchLoad&);
juce::MemoryBlock encodeBenchUnload();
juce::MemoryBlock encodeBenchParameterValues (const std::vector<float>& values);
juce::MemoryBlock encodeBenchState (const juce::MemoryBlock& state);
juce::MemoryBlock encodeBenchTestSignal (const BenchTestSignal&);
juce::MemoryBlock encodeBenchSettingSweep (const BenchSettingSweep&);
juce::MemoryBlock encodeBenchProgramFile (const juce::String& path);
juce::MemoryBlock encodeBenchSampleRate (const BenchSampleRate&);
juce::MemoryBlock encodeBenchViews (const BenchViews&);
juce::MemoryBlock encodeBenchResults (bool busy, juce::int64 progress, const juce::MemoryBlock& record);
juce::MemoryBlock encodeBenchStatus (const juce::String& text);
juce::MemoryBlock encodeBenchLoadError (const juce::String& text);
juce::MemoryBlock encodeBenchProcessId (int processId);
juce::MemoryBlock encodeBenchPluginFault (const juce::String& pluginName);
juce::MemoryBlock encodeBenchPluginStuck (const juce::String& pluginName);

BenchLoad readBenchLoad (const juce::MemoryBlock& message);
std::vector<float> readBenchParameterValues (const juce::MemoryBlock& message);
juce::MemoryBlock readBenchState (const juce::MemoryBlock& message);
BenchTestSignal readBenchTestSignal (const juce::MemoryBlock& message);
BenchSettingSweep readBenchSettingSweep (const juce::MemoryBlock& message);
juce::String readBenchProgramFile (const juce::MemoryBlock& message);
BenchSampleRate readBenchSampleRate (const juce::MemoryBlock& message);
BenchViews readBenchViews (const juce::MemoryBlock& message);
BenchResultsMessage readBenchResultsMessage (const juce::MemoryBlock& message);
juce::String readBenchText (const juce::MemoryBlock& message); ///< status, loadError, pluginFault and pluginStuck
int readBenchProcessId (const juce::MemoryBlock& message);

//==============================================================================
/** One end's way out onto the bench link.

    Every message goes through send(), which holds the send mutex from its
    first chunk to its last, so that the chunks of two messages never mix
    whichever threads send. Until setConnected (true) and after
    setConnected (false) nothing is sent at all.
*/
class BenchLinkSender final
{
public:
    /** Sends one framework message; false when it did not go out. */
    using FrameSender = std::function<bool (const juce::MemoryBlock&)>;

    explicit BenchLinkSender (FrameSender frameSender);

    void setConnected (bool isConnected) noexcept { connected = isConnected; }
    bool isConnected() const noexcept { return connected; }

    /** Connects and sends the first message before any other send can go
        out (one from another thread waits for it). False when it did not go out.
    */
    bool connectWith (const juce::MemoryBlock& firstMessage);

    /** Sends an encoded message, splitting it into chunks when it is long.
        Returns true only when the whole message went out; the first chunk that
        fails ends the message. Any thread may call this.
    */
    bool send (const juce::MemoryBlock& message);

private:
    FrameSender sendFrame;
    std::mutex sendMutex;

    bool sendLocked (const juce::MemoryBlock& message);
    std::atomic<bool> connected { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchLinkSender)
};

//==============================================================================
/** Turns the framework messages of one link into whole bench messages.

    Belongs to the link's receiving thread alone. A chunk whose total is above
    the cap given at construction is never gathered: its first piece is handed
    back as tooLarge, so that the receiver can still answer by the message's
    kind; its later pieces are dropped.
*/
class BenchMessageAssembler final
{
public:
    enum class Outcome
    {
        pending, ///< nothing to handle yet
        whole,   ///< out holds one whole bench message
        tooLarge ///< out holds the first piece of a message over the cap
    };

    explicit BenchMessageAssembler (int maxTotalBytes);

    Outcome add (const juce::MemoryBlock& frame, juce::MemoryBlock& out);

    /** Bytes of the partial message held now. */
    size_t getHeldBytes() const noexcept { return held; }

private:
    const int maxTotal;
    juce::MemoryBlock buffer;
    size_t held = 0;

    void discard();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchMessageAssembler)
};

} // namespace vesperine
