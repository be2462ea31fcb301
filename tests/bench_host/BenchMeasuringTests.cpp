#include <gtest/gtest.h>

#include <cstdlib>

#include "bench_host/BenchPluginLoader.h"
#include "bench_host/BenchTestCoordinator.h"
#include "engine/record/BenchResults.h"
#include "hosting/vst2/Vst2Format.h"
#include "platform/ChildLinkCoordinator.h"

#include <cmath>
#include <set>

using namespace vesperine;
using vesperine::test::benchExecutable;
using vesperine::test::MessageQueue;
using vesperine::test::TestCoordinator;

namespace
{
/** A link end that keeps the bench's frames as they cross the pipe,
    chunks unassembled.
*/
class RawCoordinator final : public platform::ChildLinkCoordinator
{
public:
    ~RawCoordinator() override { killWorkerProcess(); }

    bool launch() { return launchWorkerProcess (benchExecutable, benchLinkId, benchLinkTimeoutMs); }

    MessageQueue frames;

private:
    void handleMessageFromWorker (const juce::MemoryBlock& frame) override { frames.push (frame); }
};

struct Record
{
    bool busy = false;
    std::unique_ptr<BenchResults> results;
};

/** The record of a results message; fails the test when it does not read. */
Record readRecord (const juce::MemoryBlock& message)
{
    const auto m = readBenchResultsMessage (message);
    EXPECT_TRUE (m.recordWhole);

    Record record { m.busy, std::make_unique<BenchResults>() };

    if (! readBenchResults (m.record.getData(), m.record.getSize(), *record.results))
    {
        ADD_FAILURE() << "a record of " << m.record.getSize() << " bytes did not read";
        record.results.reset();
    }

    return record;
}

/** What a bench said up to the first record that meets a condition. */
struct Heard
{
    juce::StringArray statuses;
    std::vector<Record> records;
};

/** Reads the bench's messages until a record meets the condition (true)
    or timeoutMs have passed (false).
*/
template <typename Condition>
bool hearUntil (TestCoordinator& link, Condition condition, Heard& heard, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto m = link.next ((int) (end - juce::Time::getMillisecondCounter()));

        if (! m.has_value())
            break;

        const auto kind = (BenchMessageKind) readBenchMessageKind (*m);

        if (kind == BenchMessageKind::status)
            heard.statuses.add (readBenchText (*m));

        if (kind != BenchMessageKind::results)
            continue;

        heard.records.push_back (readRecord (*m));
        const auto& last = heard.records.back();

        if (last.results != nullptr && condition (last))
            return true;
    }

    return false;
}

bool settledFullPass (const Record& r)
{
    return ! r.busy && r.results->measured != 0 && r.results->preliminary == 0 && r.results->publication >= 2;
}

juce::String describedAsChain (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = vesperineChainFormatName;
    d.fileOrIdentifier = name;
    return d.createXml()->toString();
}

juce::MemoryBlock binaryXml (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

juce::int32 int32At (const juce::MemoryBlock& block, size_t offset)
{
    juce::int32 value = 0;
    block.copyTo (&value, (int) offset, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}
} // namespace

//==============================================================================
TEST (BenchMeasuring, AnIdleBenchSendsItsInitialRecordInChunksAndRepeatsItEveryThirtyTicks)
{
    RawCoordinator link;
    ASSERT_TRUE (link.launch());

    const auto first = link.frames.next (10000);
    ASSERT_TRUE (first.has_value());
    ASSERT_EQ (readBenchMessageKind (*first), (int) BenchMessageKind::processId);
    const auto linkedAt = juce::Time::getMillisecondCounter();

    // The first record follows within the first ticks, as chunks of 4032
    // bytes and a last, shorter one, whose offsets continue one another.
    BenchMessageAssembler assembler { maxMessageFromBench };
    juce::MemoryBlock whole;
    std::vector<size_t> pieceSizes;
    juce::uint32 firstRecordAt = 0;

    while (true)
    {
        const auto frame = link.frames.next (5000);
        ASSERT_TRUE (frame.has_value());
        ASSERT_EQ (readBenchMessageKind (*frame), (int) BenchMessageKind::chunk);
        ASSERT_EQ ((size_t) int32At (*frame, 8), pieceSizes.size() * (size_t) maxWholeBenchMessage);
        pieceSizes.push_back (frame->getSize() - 12);

        if (firstRecordAt == 0)
            firstRecordAt = juce::Time::getMillisecondCounter();

        if (assembler.add (*frame, whole) == BenchMessageAssembler::Outcome::whole)
            break;
    }

    EXPECT_LT (firstRecordAt - linkedAt, 800u);
    ASSERT_EQ (pieceSizes.size(), 54u);
    EXPECT_EQ (std::count (pieceSizes.begin(), pieceSizes.end(), (size_t) maxWholeBenchMessage), 53);
    EXPECT_GT (pieceSizes.back(), 0u);
    EXPECT_EQ (whole.getSize(), 53 * (size_t) maxWholeBenchMessage + pieceSizes.back());

    ASSERT_EQ (readBenchMessageKind (whole), (int) BenchMessageKind::results);
    const auto message = readBenchResultsMessage (whole);
    EXPECT_FALSE (message.busy);
    ASSERT_TRUE (message.recordWhole);
    ASSERT_GE (message.record.getSize(), 12u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (message.record.getData()), 4), "VXAM");
    EXPECT_EQ (int32At (message.record, 4), 7);
    EXPECT_EQ ((juce::uint32) int32At (message.record, 8), 0x6BD8E5C6u);

    auto record = std::make_unique<BenchResults>();
    ASSERT_TRUE (readBenchResults (message.record.getData(), message.record.getSize(), *record));
    EXPECT_EQ (record->measured, 0);
    EXPECT_EQ (record->publication, 0);

    // Nothing changes while no plug-in is loaded: the same record comes again
    // only after 30 ticks of 30 ms.
    const auto next = link.frames.nextOfKind (BenchMessageKind::chunk, 10000);
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ (int32At (*next, 8), 0);
    EXPECT_GE (juce::Time::getMillisecondCounter() - firstRecordAt, 450u);
}

TEST (BenchMeasuring, TheEmptyChainIsMeasuredAndAFailedLoadLeavesItMeasured)
{
    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());

    ASSERT_TRUE (link.send (encodeBenchLoad ({ describedAsChain ("Empty"), binaryXml ("<CHAIN name=\"Empty\"/>"), 48000.0, 512 })));

    Heard heard;
    ASSERT_TRUE (hearUntil (link, settledFullPass, heard));

    // Each stage is announced, the main ones first.
    const auto pink = heard.statuses.indexOf ("pink noise");
    const auto sine = heard.statuses.indexOf ("the test sine");
    EXPECT_GE (pink, 0) << heard.statuses.joinIntoString (", ");
    EXPECT_GT (sine, pink);

    // Every published pass was sent, and a pass running was seen as busy.
    std::set<int> publications;
    auto sawBusy = false;

    for (const auto& r : heard.records)
    {
        publications.insert (r.results->publication);
        sawBusy = sawBusy || r.busy;
    }

    EXPECT_TRUE (sawBusy);

    for (int p = 1; p <= heard.records.back().results->publication; ++p)
        EXPECT_EQ (publications.count (p), 1u) << "publication " << p;

    const auto& settled = *heard.records.back().results;
    EXPECT_LT (settled.nullDepthDb, -150.0f);
    EXPECT_NEAR (settled.levelChangeDb, 0.0f, 0.01f);

    // Loads that fail are answered with their reason.
    juce::PluginDescription missing;
    missing.name = "Nothing";
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nonexistent/Nothing.vst3";

    const struct
    {
        const char* what;
        BenchLoad load;
        const char* text;
    } failures[] = {
        { "an empty state", { describedAsChain ("Empty"), {}, 48000.0, 512 }, "The chain's description didn't arrive whole." },
        { "a difference of one chain", { describedAsChain ("Difference"), binaryXml ("<DIFFERENCE><CHAIN name=\"A\"/></DIFFERENCE>"), 48000.0, 512 }, "The chain's description wasn't one Vesperine knows." },
        { "a description that is not XML", { "not XML at all", {}, 48000.0, 512 }, "The plugin didn't start in the bench's process." },
        { "a missing VST3", { missing.createXml()->toString(), {}, 48000.0, 512 }, "No compatible plug-in format exists for this plug-in" },
    };

    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.what);
        ASSERT_TRUE (link.send (encodeBenchLoad (f.load)));
        const auto error = link.nextOfKind (BenchMessageKind::loadError, 10000);
        ASSERT_TRUE (error.has_value());
        EXPECT_EQ (readBenchText (*error), f.text);
    }

    // The empty chain is still the one measured: a new test signal gets a
    // new pass through it.
    ASSERT_TRUE (link.send (encodeBenchTestSignal ({ 500.0f, -18.0f })));

    Heard after;
    ASSERT_TRUE (hearUntil (
        link, [] (const Record& r) { return settledFullPass (r) && r.results->testFrequencyHz == 500.0f; }, after));
    EXPECT_LT (after.records.back().results->nullDepthDb, -150.0f);
    EXPECT_EQ (after.records.back().results->testLevelDbfs, -18.0f);
}

TEST (BenchMeasuring, TheVst3FixtureInGainModeChangesTheLevelByItsGain)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());

    // No state: the fixture's defaults, gain behaviour at a gain of 0.5.
    ASSERT_TRUE (link.send (encodeBenchLoad ({ types[0]->createXml()->toString(), {}, 48000.0, 512 })));

    Heard heard;
    ASSERT_TRUE (hearUntil (link, settledFullPass, heard));
    EXPECT_NEAR (heard.records.back().results->levelChangeDb, 20.0f * std::log10 (0.5f), 0.05f);
}

TEST (BenchMeasuring, AVst3WithAKeyInputIsMeasuredThroughItsKey)
{
    // The keyed fixture: a ducker on a key input that is off by default,
    // 0.75 dB less gain per dB of key above -30 dBFS.
    // The fixture bundle is keyed in a process with this variable (the bench
    // executable started below inherits it).
    ::setenv ("VESPERINE_FIXTURE_KEYED", "1", 1);
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_KEYED_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());
    ASSERT_TRUE (link.send (encodeBenchLoad ({ types[0]->createXml()->toString(), {}, 48000.0, 512 })));

    Heard heard;
    ASSERT_TRUE (hearUntil (link, settledFullPass, heard, 60000));
    const auto& r = *heard.records.back().results;

    EXPECT_EQ (r.sidechainKey.keyBusReady, 1);
    EXPECT_EQ (r.sidechainKey.used, 1);
    EXPECT_EQ (r.sidechainKey.thresholdValid, 1);
    EXPECT_NEAR (r.sidechainKey.thresholdDbfs, -30.0f, 0.5f);
    EXPECT_NEAR (r.sidechainKey.ratio, 4.0f, 0.2f);

    // Outside its stage the key is off, so the main pass sees the main signal untouched.
    EXPECT_NEAR (r.levelChangeDb, 0.0f, 0.01f);
    EXPECT_LT (r.nullDepthDb, -100.0f);
}

namespace
{
/** The description, as the bench load sends it, of a VST2 fixture found by the project's own format; empty when none. */
juce::String vst2FixtureDescription (const char* fileName)
{
    const auto library = juce::File (VESPERINE_FIXTURE_VST2_DIR).getChildFile (fileName);
    juce::OwnedArray<juce::PluginDescription> types;
    Vst2Format().findAllTypesForFile (types, library.getFullPathName());
    return types.isEmpty() ? juce::String() : types[0]->createXml()->toString();
}

} // namespace

TEST (BenchMeasuring, AVst2IsMadeByTheProjectsOwnFormatAndTakesItsParameterValues)
{
    const auto description = vst2FixtureDescription ("fixture_gain.so");
    ASSERT_TRUE (description.isNotEmpty());

    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());
    ASSERT_TRUE (link.send (encodeBenchLoad ({ description, {}, 44100.0, 256 })));

    // The fixture's gain is twice its first parameter: 1 at first, then 0.5.
    Heard heard;
    ASSERT_TRUE (hearUntil (link, settledFullPass, heard));
    EXPECT_NEAR (heard.records.back().results->levelChangeDb, 0.0f, 0.05f);

    ASSERT_TRUE (link.send (encodeBenchParameterValues ({ 0.25f, 0.5f, 0.5f, 0.5f })));
    ASSERT_TRUE (hearUntil (
        link, [] (const Record& r) { return settledFullPass (r) && std::abs (r.results->levelChangeDb + 6.02f) < 0.05f; }, heard));
}

TEST (BenchMeasuring, ALinkLostWhileThePluginHangsInTheMeasuringThreadStillEndsTheBench)
{
    // The fixture waits for ever in its first block, in a poll of no
    // descriptors without a timeout: a call that nothing else in the bench makes.
    const auto description = vst2FixtureDescription ("fixture_hang_wait.so");
    ASSERT_TRUE (description.isNotEmpty());

    TestCoordinator link;
    ASSERT_TRUE (link.launch());
    ASSERT_TRUE (link.nextOfKind (BenchMessageKind::processId, 10000).has_value());
    const auto pid = link.getWorkerProcessId();
    ASSERT_TRUE (link.send (encodeBenchLoad ({ description, {}, 48000.0, 512 })));

    const auto hangingInThePlugin = [pid] {
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false, "*",
                                                               juce::File::findDirectories))
        {
            const auto call = task.getFile().getChildFile ("syscall").loadFileAsString();
            if (call.startsWith ("7 0x0 0x0 0xffffffff"))
                return true;
        }
        return false;
    };

    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (! hangingInThePlugin() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (10);
    ASSERT_TRUE (hangingInThePlugin()) << "the measuring thread never entered the plug-in's block";

    // Without the link the bench quits, but its measuring thread can never be
    // joined: the bench forces its own end a few seconds later.
    link.dropLink();
    EXPECT_TRUE (link.waitForWorkerToEnd (8000));
    EXPECT_EQ (link.getWorkerExitStatus(), 0);
}
