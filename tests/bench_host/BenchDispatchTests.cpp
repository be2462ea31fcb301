/*
 * Tests the two ends of the bench's conversation without starting a process: the dispatcher, which
 * turns encoded messages into calls on a command interface, and the reporter, which decides at
 * each tick whether results go out. Fakes stand on both sides. One writes each command down as
 * text and another supplies the progress, while the send callbacks collect the replies in memory.
 * Both classes keep state between calls, the dispatcher its last sample rate and block size and
 * the reporter what it has already sent, so the order of messages and ticks in each test matters.
 */
#include <gtest/gtest.h>

#include "bench_host/BenchDispatch.h"
#include "bench_host/BenchReporting.h"
#include "hosting/bench/BenchLink.h"

using namespace vesperine;

namespace
{
/** Records every command as one line of text. */
struct RecordingCommands final : public BenchCommands
{
    juce::StringArray calls;
    // False makes the dispatcher answer with a load error. With loadErrorText left empty, it has
    // to supply a sentence of its own.
    bool loadSucceeds = true;
    juce::String loadErrorText;

    bool load (const BenchLoad& l, juce::String& error) override
    {
        // The state is recorded by its size only, which is enough to tell that it came through
        // whole in length.
        calls.add ("load " + l.descriptionXml + " " + juce::String ((int) l.state.getSize()) + " " + juce::String (l.sampleRate) + " " + juce::String (l.blockSize));
        error = loadErrorText;
        return loadSucceeds;
    }

    void unload (double rate, int block) override { calls.add ("unload " + juce::String (rate) + " " + juce::String (block)); }
    void setParameterValues (const std::vector<float>& v) override { calls.add ("values " + juce::String ((int) v.size())); }
    void setState (const juce::MemoryBlock& s) override { calls.add ("state " + juce::String ((int) s.getSize())); }
    void setTestSignal (float f, float l) override { calls.add ("signal " + juce::String (f) + " " + juce::String (l)); }
    void setSettingSweep (int p, int s) override { calls.add ("sweep " + juce::String (p) + " " + juce::String (s)); }
    void setProgramFile (const juce::File& f) override { calls.add ("file " + f.getFullPathName()); }
    void setSampleRate (double r, int b) override { calls.add ("rate " + juce::String (r) + " " + juce::String (b)); }
    void setViews (int bits, float level) override { calls.add ("views " + juce::String (bits) + " " + juce::String (level)); }
};

// Joins a dispatcher to recorded commands and replies. The dispatcher holds a pointer to one
// member and a callback using this, so it is declared last, and a copied Bench would still write
// to the first one.
struct Bench
{
    RecordingCommands commands;
    std::vector<juce::MemoryBlock> replies;
    BenchDispatcher dispatcher { &commands, [this] (const juce::MemoryBlock& m) { replies.push_back (m); return true; } };

    // Gives each reply as its kind number, a space and its text, so a load error reads "102 ..."
    // in the expectations.
    juce::StringArray repliedTexts() const
    {
        juce::StringArray texts;
        for (const auto& r : replies)
            texts.add (juce::String (readBenchMessageKind (r)) + " " + readBenchText (r));
        return texts;
    }
};
} // namespace

TEST (BenchDispatch, EachKindReachesItsCommandAndOthersDoNothing)
{
    Bench bench;
    auto& d = bench.dispatcher;

    d.dispatch (encodeBenchLoad ({ "<PLUGIN/>", juce::MemoryBlock (10), 44100.0, 128 }));
    d.dispatch (encodeBenchParameterValues ({ 0.5f, 1.0f }));
    d.dispatch (encodeBenchState (juce::MemoryBlock (3)));
    d.dispatch (encodeBenchTestSignal ({ 1000.0f, -20.0f }));
    d.dispatch (encodeBenchSettingSweep ({ 2, 5 }));
    d.dispatch (encodeBenchProgramFile ("/music/take.wav"));
    // A path that isn't absolute reaches the command as an empty file, just as the empty text on
    // the next line does.
    d.dispatch (encodeBenchProgramFile ("not/a/full/path"));
    d.dispatch (encodeBenchProgramFile (""));
    d.dispatch (encodeBenchViews ({ 6, -6.0f }));
    d.dispatch (encodeBenchSampleRate ({ 96000.0, 256 }));
    // The message carries no rate or block size. The dispatcher passes on the last ones it stored,
    // here 96000 and 256 from the rate message and not 44100 and 128 from the load.
    d.dispatch (encodeBenchUnload());

    // None of these numbers is a command to the bench, 100 and 102 being kinds it sends itself.
    // The payload of three numbers makes sure they are ignored for their kind and not for being
    // too short.
    for (int kind : { 0, 9, 11, 100, 101, 102, 103, 200 })
        d.dispatch (encodeBenchMessage (kind, [] (auto& o) { o.writeInt (1); o.writeInt (2); o.writeInt (3); }));
    // One byte is too short to hold the four-byte kind, and the next message is empty. Both must
    // be dropped without a call or a reply.
    d.dispatch (juce::MemoryBlock ("\x01", 1));
    d.dispatch ({});

    // Comparing the whole list also proves that nothing was called twice, out of order or for an
    // unknown kind.
    EXPECT_EQ (bench.commands.calls, (juce::StringArray {
                                         "load <PLUGIN/> 10 44100 128",
                                         "values 2",
                                         "state 3",
                                         "signal 1000 -20",
                                         "sweep 2 5",
                                         "file /music/take.wav",
                                         "file ",
                                         "file ",
                                         "views 6 -6",
                                         "rate 96000 256",
                                         "unload 96000 256" }));
    EXPECT_TRUE (bench.replies.empty());
}

TEST (BenchDispatch, AFailedLoadIsAnsweredAndItsRateStaysForUnload)
{
    Bench bench;
    bench.commands.loadSucceeds = false;

    bench.dispatcher.dispatch (encodeBenchLoad ({ "x", {}, 88200.0, 64 }));
    bench.commands.loadErrorText = "No compatible plug-in format exists for this plug-in";
    bench.dispatcher.dispatch (encodeBenchLoad ({ "y", {}, 44100.0, 32 }));
    bench.dispatcher.dispatch (encodeBenchUnload());

    EXPECT_EQ (bench.repliedTexts(), (juce::StringArray {
                                         "102 The plugin didn't start in the bench's process.",
                                         "102 No compatible plug-in format exists for this plug-in" }));
    // Calls 0 and 1 are the two loads. The unload uses the second load's 44100 and 32, so the
    // values are stored even when the load fails.
    EXPECT_EQ (bench.commands.calls[2], "unload 44100 32");
}

TEST (BenchDispatch, ALoadTooLargeToGatherIsStillAnswered)
{
    Bench bench;
    BenchMessageAssembler assembler (maxMessageToBench);
    juce::MemoryBlock out;

    // The first piece of a load that claims more than the cap.
    auto piece = encodeBenchLoad ({ "<PLUGIN/>", juce::MemoryBlock (5000), 48000.0, 512 });
    // Only the front of the load matters here, because the kind sits at its start.
    piece.setSize (maxWholeBenchMessage);
    juce::MemoryBlock frame;
    {
        // The stream must be gone before the frame is used, since it trims the block to the bytes
        // written when it ends.
        juce::MemoryOutputStream o (frame, false);
        o.writeInt (200);
        o.writeInt (maxMessageToBench + 1);
        o.writeInt (0);
        o.write (piece.getData(), piece.getSize());
    }

    // Although the message is refused, the assembler hands back its beginning in out, from which
    // the dispatcher can tell that it was a load.
    ASSERT_EQ (assembler.add (frame, out), BenchMessageAssembler::Outcome::tooLarge);
    bench.dispatcher.dispatchTooLarge (out);

    // Only a load waits for an answer; other kinds are dropped quietly.
    bench.dispatcher.dispatchTooLarge (encodeBenchState (juce::MemoryBlock (10)));

    EXPECT_EQ (bench.repliedTexts(), juce::StringArray ("102 The plugin's state is too large to send to the bench's process."));
    EXPECT_TRUE (bench.commands.calls.isEmpty());
}

TEST (BenchDispatch, WithoutAMeasuringThreadEveryLoadFailsPlainly)
{
    std::vector<juce::MemoryBlock> replies;
    BenchDispatcher d (nullptr, [&] (const juce::MemoryBlock& m) { replies.push_back (m); return true; });

    d.dispatch (encodeBenchParameterValues ({ 1.0f }));
    // The rate is remembered even with no commands to pass it to.
    d.dispatch (encodeBenchSampleRate ({ 22050.0, 16 }));
    EXPECT_TRUE (replies.empty());
    EXPECT_EQ (d.getStoredSampleRate(), 22050.0);

    d.dispatch (encodeBenchLoad ({ "<PLUGIN/>", {}, 48000.0, 512 }));
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (readBenchText (replies[0]), "The plugin didn't start in the bench's process.");
}

//==============================================================================
namespace
{
// The progress, busy flag, block count and plug-in name are set by hand between ticks, and copies
// counts how often the reporter asked for fresh results.
struct FakeSource final : public BenchResultsSource
{
    std::array<juce::int64, 5> progress {};
    bool busy = false;
    juce::int64 blocks = 0;
    int copies = 0;
    juce::String inProcess;

    void copyLatestResults() override { ++copies; }
    juce::String getPluginInProcess() const override { return inProcess; }
    std::array<juce::int64, 5> getProgressValues() const override { return progress; }
    bool isBusy() const override { return busy; }
    juce::int64 getBlocksProcessed() const override { return blocks; }
    juce::MemoryBlock writeResults() const override { return juce::MemoryBlock ("VXAM", 4); }
};
} // namespace

TEST (BenchReporting, SendsOnTheFirstTickOnEveryChangeAndOtherwiseEvery30thTick)
{
    FakeSource source;
    BenchResultsReporter reporter;
    std::vector<int> sentAt;
    juce::MemoryBlock last;
    int tickNumber = 0;

    const auto tick = [&] {
        // Counted before the call, so the first tick is number 1.
        ++tickNumber;
        reporter.tick (source, [&] (const juce::MemoryBlock& m) { sentAt.push_back (tickNumber); last = m; return true; });
    };

    for (int i = 0; i < 61; ++i)
        tick();
    EXPECT_EQ (sentAt, (std::vector<int> { 1, 31, 61 }));
    // Results are copied at every tick, including the 58 that sent nothing.
    EXPECT_EQ (source.copies, 61);

    // Blocks processed alone never cause a send; a pass starting and ending does.
    sentAt.clear();
    source.blocks = 99;
    tick(); // 62
    source.busy = true;
    tick(); // 63
    tick(); // 64
    // Progress and busy change together before tick 65, which still makes a single send.
    source.progress[0] = 1;
    source.busy = false;
    tick(); // 65
    source.progress[4] = -1;
    tick(); // 66
    EXPECT_EQ (sentAt, (std::vector<int> { 63, 65, 66 }));

    // Once the link is made the next tick is heard, whatever the progress.
    tick(); // 67
    // Forces one send only: nothing has changed at ticks 68 and 69, yet 68 sends and 69 is silent.
    reporter.sendOnNextTick();
    tick(); // 68
    tick(); // 69
    EXPECT_EQ (sentAt, (std::vector<int> { 63, 65, 66, 68 }));

    // Reads the message sent at tick 68 field by field: kind, busy byte, block count, length of
    // the results, then the results. The bytes V, X, A, M are 56, 58, 41, 4D in hex, which read as
    // a little-endian number give 0x4D415856.
    juce::MemoryInputStream in (last, false);
    EXPECT_EQ (in.readInt(), 100);
    EXPECT_EQ (in.readByte(), 0);
    EXPECT_EQ (in.readInt64(), 99);
    EXPECT_EQ (in.readInt64(), 4);
    EXPECT_EQ (in.readInt(), 0x4D415856);
    EXPECT_TRUE (in.isExhausted());

    // The five progress values and then the busy flag make up the key. The block count has no
    // place in it, in keeping with the silent tick 62.
    EXPECT_EQ (BenchResultsReporter::makeProgressKey ({ 12, 0, -1, 3, 40 }, true), "12/0/-1/3/40/1");
}

TEST (BenchReporting, APlugInThatProcessesNoBlockForAboutASecondIsNamedOnceAndUnnamedWhenItGoesOn)
{
    FakeSource source;
    BenchResultsReporter reporter;
    std::vector<std::pair<int, juce::String>> stuck; // tick, name
    int tickNumber = 0;

    const auto ticks = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            ++tickNumber;
            reporter.tick (source, [&] (const juce::MemoryBlock& m) {
                // Ordinary results go through the same callback, so they are filtered out here.
                if (readBenchMessageKind (m) == (int) BenchMessageKind::pluginStuck)
                    stuck.emplace_back (tickNumber, readBenchText (m));
                return true;
            });
        }
    };

    using Sent = std::vector<std::pair<int, juce::String>>;
    source.inProcess = "Fixture Effect";
    source.blocks = 7;

    // Idle, the count standing still says nothing.
    ticks (60);
    EXPECT_TRUE (stuck.empty());

    // Busy: named once, on the 30th tick without a block, however long it lasts.
    source.busy = true;
    // Runs ticks 61 to 161. The 60 idle ticks don't count towards the wait, so the name comes at
    // 60 + 30 = 90 and not at tick 61.
    ticks (101);
    EXPECT_EQ (stuck, (Sent { { 90, "Fixture Effect" } }));

    // A block processed: an empty name says it went on.
    source.blocks = 8;
    ticks (1);
    EXPECT_EQ (stuck, (Sent { { 90, "Fixture Effect" }, { 162, "" } }));

    // Stuck again, where no plug-in can be named (a chain between its slots'
    // calls): nothing is sent, and nothing needs taking back.
    stuck.clear();
    source.inProcess.clear();
    // Twice the wait of 30 ticks, with busy still set, so a name would have been sent by now if
    // there were one.
    ticks (60);
    source.blocks = 9;
    ticks (5);
    EXPECT_TRUE (stuck.empty());
}
