#include "engine/inspector/Inspector.h"

#include <gtest/gtest.h>

#include "support/InspectorWaits.h"

#include "hosting/ProcessorDefaults.h"
#include "fixtures/FixtureProcessors.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace vesperine
{
namespace
{
/** A gain plug-in (gain = 2 x its one parameter, so 0.5 is unity) that can
    hold its render at a chosen block until the test opens the gate, and
    that lets a test hook into its state restore.
*/
class TestPlugin final : public vesperine::ProcessorDefaults<>
{
public:
    TestPlugin()
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("In", juce::AudioChannelSet::stereo())
                                 .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto block = ++blocks;
        if (outsideCounter != nullptr)
            ++*outsideCounter;
        largestBlock = juce::jmax (largestBlock.load(), buffer.getNumSamples());
        const auto holdAt = gateAt.load();

        if (holdAt > 0 && block >= holdAt)
        {
            waiting = true;
            gate.wait (20000);
            waiting = false;
        }

        buffer.applyGain (2.0f * gain->get());
    }

    /** Holds the render at the given block (counted from the start) until openGate. */
    void closeGateAt (std::int64_t block)
    {
        gate.reset();
        gateAt = block;
    }

    void openGate()
    {
        gateAt = 0;
        gate.signal();
    }

    void setStateInformation (const void* data, int size) override
    {
        {
            const std::lock_guard<std::mutex> lock (stateMutex);
            lastState = juce::String::fromUTF8 (static_cast<const char*> (data), size);
        }
        ++stateRestores;

        if (onStateRestore)
            onStateRestore();
    }

    juce::String getLastState()
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        return lastState;
    }

    const juce::String getName() const override { return "Test plug-in"; }

    juce::AudioParameterFloat* gain = nullptr;
    std::atomic<std::int64_t> blocks { 0 };
    std::atomic<std::int64_t> gateAt { 0 };
    std::atomic<int> largestBlock { 0 };
    std::atomic<std::int64_t>* outsideCounter = nullptr; // outlives the plug-in
    std::atomic<bool> waiting { false };
    std::atomic<int> stateRestores { 0 };
    std::function<void()> onStateRestore;

private:
    juce::WaitableEvent gate { true };
    std::mutex stateMutex;
    juce::String lastState;
};

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

using test::fullPassPublished;
using test::resultsOf;
using test::waitUntil;

/** Start times of every pass, from the status texts, on the Inspector thread. */
struct PassLog
{
    void attach (Inspector& inspector)
    {
        inspector.setStatusCallback ([this, &inspector] (const juce::String& text) {
            const std::lock_guard<std::mutex> lock (mutex);
            texts.add (text);
            blocksAtText.push_back (inspector.getProcessedBlocks());
            if (text == "pink noise")
                starts.push_back (nowMs());
        });
    }

    /** processBlock calls made before the first status starting with prefix, or -1. */
    std::int64_t blocksBefore (const juce::String& prefix)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (int i = 0; i < texts.size(); ++i)
            if (texts[i].startsWith (prefix))
                return blocksAtText[(size_t) i];
        return -1;
    }

    std::vector<double> passStarts()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return starts;
    }

    std::mutex mutex;
    juce::StringArray texts;
    std::vector<std::int64_t> blocksAtText;
    std::vector<double> starts;
};
} // namespace

//==============================================================================
TEST (Inspector, SettersGivenTheValuesTheyHoldChangeNothing)
{
    Inspector inspector;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    juce::MemoryBlock state ("abc", 3);

    struct Step
    {
        const char* name;
        std::function<void()> call;
        bool raises;
    };

    const Step steps[] = {
        { "test signal at its defaults", [&] { inspector.setTestSignal (1000.0f, -12.0f); }, false },
        { "test signal moved by 0.0005 Hz", [&] { inspector.setTestSignal (1000.0005f, -12.0f); }, false },
        { "test signal moved by 0.01 Hz", [&] { inspector.setTestSignal (1000.01f, -12.0f); }, true },
        { "test signal again", [&] { inspector.setTestSignal (1000.01f, -12.0f); }, false },
        { "a NaN test frequency", [&] { inspector.setTestSignal (nan, -12.0f); }, false },
        { "a NaN test frequency again", [&] { inspector.setTestSignal (nan, -12.0f); }, false },
        { "an infinite test frequency", [&] { inspector.setTestSignal (std::numeric_limits<float>::infinity(), -12.0f); }, false },
        { "a NaN test level", [&] { inspector.setTestSignal (1000.01f, nan); }, false },
        { "sweep at its defaults", [&] { inspector.setSettingSweep (-1, 9); }, false },
        { "sweep of 1 step", [&] { inspector.setSettingSweep (3, 1); }, true },
        { "sweep of 2 steps, as stored", [&] { inspector.setSettingSweep (3, 2); }, false },
        { "sweep of 40 steps", [&] { inspector.setSettingSweep (3, 40); }, true },
        { "sweep of 17 steps, as stored", [&] { inspector.setSettingSweep (3, 17); }, false },
        { "no parameters, as held", [&] { inspector.setParameterValues ({}); }, false },
        { "parameters", [&] { inspector.setParameterValues ({ 0.5f, nan }); }, true },
        { "the same parameters, NaN included", [&] { inspector.setParameterValues ({ 0.5f, nan }); }, false },
        { "one parameter fewer", [&] { inspector.setParameterValues ({ 0.5f }); }, true },
        { "empty state", [&] { inspector.setState ({}); }, false },
        { "state", [&] { inspector.setState (state); }, true },
        { "the same state", [&] { inspector.setState (state); }, false },
        { "no audio file, as held", [&] { inspector.setProgramFile (juce::String()); }, false },
        { "audio file", [&] { inspector.setProgramFile ("/tmp/take.wav"); }, true },
        { "the same audio file", [&] { inspector.setProgramFile (juce::File ("/tmp/take.wav")); }, false },
        { "rate at its defaults", [&] { inspector.setSampleRate (48000.0, 512); }, false },
        { "rate of 0", [&] { inspector.setSampleRate (0.0, 256); }, false },
        { "another rate", [&] { inspector.setSampleRate (44100.0, 512); }, true },
        { "views", [&] { inspector.setViews (ViewBits::all, -6.0f); }, false },
        { "no plug-in again", [&] { inspector.setProcessor (nullptr, 48000.0, 512); }, true },
    };

    for (const auto& step : steps)
    {
        const auto before = inspector.getGeneration();
        step.call();
        EXPECT_EQ (inspector.getGeneration() != before, step.raises) << step.name;
    }
}

TEST (Inspector, ANewTestSignalGivesAQuickPassAtOnceAndAFullPassAfterQuiet)
{
    Inspector inspector;
    PassLog log;
    log.attach (inspector);

    inspector.setProcessor (std::make_unique<TestPlugin>(), 48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

    const auto settled = resultsOf (inspector);
    EXPECT_EQ (settled->publication, 2);
    EXPECT_EQ (settled->measured, 1);
    EXPECT_GT (settled->fullPassMs, 0.0);
    EXPECT_LT (settled->nullDepthDb, -100.0f);

    // Too small a change to count: no new generation (and, below, no pass of its own).
    const auto settledGeneration = inspector.getGeneration();
    inspector.setTestSignal (1000.0005f, -12.0f);
    EXPECT_EQ (inspector.getGeneration(), settledGeneration);

    const auto changedAt = nowMs();
    inspector.setTestSignal (1000.01f, -12.0f);

    ASSERT_TRUE (waitUntil ([&] { return resultsOf (inspector)->publication >= 3; }));
    const auto quick = resultsOf (inspector);
    EXPECT_EQ (quick->preliminary, 1);
    EXPECT_EQ (quick->testFrequencyHz, 1000.01f);
    EXPECT_EQ (quick->fullPassMs, settled->fullPassMs);

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector, 4); }));
    const auto full = resultsOf (inspector);
    EXPECT_EQ (full->publication, 4);
    EXPECT_EQ (full->testFrequencyHz, 1000.01f);

    const auto starts = log.passStarts();
    ASSERT_EQ (starts.size(), 4u);
    EXPECT_GE (starts[3] - changedAt, 150.0);
}

TEST (Inspector, SetProcessorStartsOverAndAQuickPassIsNotInterrupted)
{
    Inspector inspector;
    inspector.setProcessor (std::make_unique<TestPlugin>(), 48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

    auto held = std::make_unique<TestPlugin>();
    auto& plugin = *held;
    plugin.closeGateAt (1);
    inspector.setProcessor (std::move (held), 44100.0, 16);

    const auto fresh = resultsOf (inspector);
    EXPECT_EQ (fresh->measured, 0);
    EXPECT_EQ (fresh->publication, 0);

    // The quick pass is held at its first block; a new setting does not stop it.
    ASSERT_TRUE (waitUntil ([&] { return plugin.waiting.load(); }));
    inspector.setTestSignal (500.0f, -12.0f);

    // The pass after it is held at its first status text, so the quick pass's
    // record is still the one published when it is read, however slowly.
    const auto nextPassMayGo = std::make_shared<juce::WaitableEvent> (true);
    inspector.setStatusCallback ([&inspector, nextPassMayGo] (const juce::String&) {
        if (resultsOf (inspector)->publication >= 1)
            nextPassMayGo->wait (20000);
    });
    plugin.openGate();

    ASSERT_TRUE (waitUntil ([&] { return resultsOf (inspector)->publication >= 1; }));
    const auto quick = resultsOf (inspector);
    nextPassMayGo->signal();
    inspector.setStatusCallback (nullptr);
    EXPECT_EQ (quick->measured, 1);
    EXPECT_EQ (quick->preliminary, 1);
    EXPECT_EQ (quick->testFrequencyHz, 1000.0f);

    // The block size given was 16: it is at least 32.
    EXPECT_EQ (plugin.largestBlock.load(), 32);

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector, 3); }));
    EXPECT_EQ (resultsOf (inspector)->testFrequencyHz, 500.0f);

    // Taking the plug-in away leaves a fresh record: nothing measured.
    inspector.setProcessor (nullptr, 48000.0, 512);
    const auto none = resultsOf (inspector);
    EXPECT_EQ (none->measured, 0);
    EXPECT_EQ (none->publication, 0);
    EXPECT_EQ (none->snapshot.latencyFound, 0);
}

TEST (Inspector, AQuickPassStopsWhenTheThreadIsAskedToExit)
{
    std::atomic<std::int64_t> blocks { 0 };
    auto inspector = std::make_unique<Inspector>();
    auto owned = std::make_unique<TestPlugin>();
    auto& plugin = *owned;
    plugin.outsideCounter = &blocks;
    plugin.closeGateAt (1);
    inspector->setProcessor (std::move (owned), 48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return plugin.waiting.load(); }));

    // Opened while the destructor waits for the thread: the render must stop at
    // its next block instead of finishing the pass. The destructor tells the
    // thread to exit before it moves the generation on, and it cannot finish
    // before the gate opens, so the Inspector is still there to be read.
    const auto* const ending = inspector.get();
    const auto generation = ending->getGeneration();
    std::thread opener ([&plugin, ending, generation] {
        waitUntil ([&] { return ending->getGeneration() != generation; });
        plugin.openGate();
    });
    inspector.reset();
    opener.join();

    EXPECT_EQ (blocks.load(), 1);
}

TEST (Inspector, AFullPassGivesUpWhenTheSettingsMove)
{
    Inspector inspector;
    PassLog log;
    log.attach (inspector);

    auto owned = std::make_unique<TestPlugin>();
    auto& plugin = *owned;

    // At 48 kHz in blocks of 512, a quick pass renders 79 blocks of noise and 74
    // of test sine; a full pass of a plug-in without dynamics or key input 303
    // of noise, 10 of silence after it (0.1 s: the output stopped ringing at
    // once), 157 of test sine, 365 of level sweep, 610 of step response, 141
    // of silence and 2 x 74 of two-tone signal.
    constexpr std::int64_t quickBlocks = 79 + 74;
    constexpr std::int64_t fullBlocks = 303 + 10 + 157 + 365 + 610 + 141 + 74 + 74;

    // Hold the first block after the quick pass: the full pass's first.
    plugin.closeGateAt (quickBlocks + 1);
    inspector.setProcessor (std::move (owned), 48000.0, 512);

    ASSERT_TRUE (waitUntil ([&] { return plugin.waiting.load(); }));
    EXPECT_EQ (resultsOf (inspector)->publication, 1);
    EXPECT_TRUE (inspector.isBusy());

    const auto blocksBefore = inspector.getProcessedBlocks();
    inspector.setTestSignal (2000.0f, -12.0f);
    plugin.openGate();

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector, 3); }));
    const auto r = resultsOf (inspector);
    EXPECT_EQ (r->publication, 3); // quick, quick, full: the interrupted pass published nothing
    EXPECT_EQ (r->testFrequencyHz, 2000.0f);

    // The interrupted pass stopped after its held block; the next two rendered in full
    // before the stages that follow a full pass began.
    ASSERT_TRUE (waitUntil ([&] { return log.blocksBefore ("the distortion sweep") >= 0; }));
    EXPECT_EQ (log.blocksBefore ("the distortion sweep") - blocksBefore, 1 + quickBlocks + fullBlocks);
    EXPECT_EQ (log.passStarts().size(), 4u);
}

TEST (Inspector, TwoInspectorsShareTheQuietTime)
{
    // One clock that moves only when the test moves it, read by both.
    std::atomic<double> now { 1.0e9 };
    test::CountingClock secondClock;
    secondClock.source = [&] { return now.load(); };
    Inspector first ([&] { return now.load(); }), second (secondClock.forInspector());

    first.setProcessor (std::make_unique<TestPlugin>(), 48000.0, 512);
    second.setProcessor (std::make_unique<TestPlugin>(), 48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (first) && fullPassPublished (second); }));

    const auto start = now.load();
    second.setTestSignal (1001.0f, -12.0f);
    ASSERT_TRUE (waitUntil ([&] { return resultsOf (second)->publication == 3 && ! second.isBusy(); }));

    // A change on the first 100 ms later. The second looks at its schedule
    // again before the clock moves on, so that no look of it pairs the old
    // time of the last change with the new clock.
    now = start + 100.0;
    first.setTestSignal (1100.0f, -12.0f);
    ASSERT_TRUE (secondClock.waitForReads());

    // 200 ms after the second's own change but only 100 ms after the first's: nothing renders.
    now = start + 200.0;
    const auto blocks = second.getProcessedBlocks();
    ASSERT_TRUE (secondClock.waitForReads());
    EXPECT_EQ (second.getProcessedBlocks(), blocks);
    EXPECT_EQ (resultsOf (second)->publication, 3);

    // 150 ms of quiet on both: the second's full pass follows.
    now = start + 250.0;
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (second, 4); }));
    EXPECT_EQ (resultsOf (second)->testFrequencyHz, 1001.0f);
}

TEST (Inspector, ParametersAndStateReachThePlugInBeforeThePass)
{
    Inspector inspector;
    auto owned = std::make_unique<TestPlugin>();
    auto& plugin = *owned;

    // A plug-in that answers a state restore by calling back into the Inspector
    // must not deadlock on the pending settings.
    plugin.onStateRestore = [&] { inspector.setParameterValues ({ 1.0f }); };

    inspector.setParameterValues ({ 1.0f, 0.25f }); // the second has no parameter: ignored
    inspector.setState (juce::MemoryBlock ("preset", 6));
    inspector.setProcessor (std::move (owned), 48000.0, 512);

    // The state was cleared with the new plug-in; sent again, it applies.
    inspector.setState (juce::MemoryBlock ("preset", 6));

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector) && plugin.stateRestores.load() > 0; }));
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector, resultsOf (inspector)->publication); }));

    EXPECT_EQ (plugin.stateRestores.load(), 1);
    EXPECT_EQ (plugin.getLastState(), "preset");
    EXPECT_EQ (plugin.gain->get(), 1.0f);

    ASSERT_TRUE (waitUntil ([&] { return std::abs (resultsOf (inspector)->levelChangeDb - 6.0206f) < 0.01f; }));
}

TEST (Inspector, RatesAndBlockSizesNoHostUsesAreNotTaken)
{
    // These reach the bench program over its link, from the other process.
    Inspector inspector;
    auto owned = std::make_unique<TestPlugin>();
    auto& plugin = *owned;

    inspector.setProcessor (std::move (owned), 1.0e12, std::numeric_limits<int>::max());

    EXPECT_EQ (plugin.getSampleRate(), 48000.0);
    EXPECT_EQ (plugin.getBlockSize(), 1 << 20);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

    inspector.setSampleRate (44100.0, 512);
    ASSERT_EQ (plugin.getSampleRate(), 44100.0);

    for (const auto rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 5.0e6 })
    {
        inspector.setSampleRate (rate, 512);
        EXPECT_EQ (plugin.getSampleRate(), 44100.0) << rate;
    }

    // Still measuring, at the rate it kept.
    const auto before = resultsOf (inspector)->publication;
    inspector.setTestSignal (2000.0f, -12.0f);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector, before + 2); }));
    EXPECT_NEAR (resultsOf (inspector)->levelChangeDb, 0.0f, 0.01f);
}

TEST (Inspector, ClearingTheStatusCallbackWaitsForACallUnderWay)
{
    Inspector inspector;
    std::atomic<bool> inside { false }, finished { false };
    std::atomic<int> callsAfterClear { 0 };
    std::atomic<bool> cleared { false };

    inspector.setStatusCallback ([&] (const juce::String&) {
        if (cleared)
            ++callsAfterClear;
        inside = true;
        juce::Thread::sleep (100);
        finished = true;
    });

    inspector.setProcessor (std::make_unique<TestPlugin>(), 48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return inside.load(); }));

    inspector.setStatusCallback (nullptr);
    cleared = true;
    EXPECT_TRUE (finished.load());

    inspector.setTestSignal (900.0f, -12.0f);
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector) && resultsOf (inspector)->testFrequencyHz == 900.0f; }));
    EXPECT_EQ (callsAfterClear.load(), 0);
}

//==============================================================================
TEST (Inspector, AQuickPassReplacesOnlyWhatItMeasures)
{
    auto published = std::make_unique<BenchResults>();
    published->publication = 5;
    published->snapshot.levelCount = 21;
    published->snapshot.levelInDb[20] = -3.0f;
    published->snapshot.levelSlope = 0.5f;
    published->snapshot.levelSlopeValid = 1;
    published->snapshot.magnitudeDb[10] = 1.0f;
    published->selfNoiseDbfs = -95.0f;
    published->twoToneValid = 1;
    published->smpteImdDb = -70.0f;
    published->stepResponse.attackMs = 12.0f;
    published->settingSweep.parameterName = "Drive";
    published->fullPassMs = 800.0;

    auto quick = std::make_unique<BenchResults>();
    quick->snapshot.magnitudeDb[10] = 2.0f;
    quick->snapshot.latencySamples = 3.0f;
    quick->levelChangeDb = 1.5f;
    quick->nullDepthDb = -40.0f;
    quick->inputLufs = -20.0f;
    quick->outputLufs = -18.5f;
    quick->thdPlusNoiseDb = -60.0f;
    quick->fineSpectrum.binCount = 8193;
    quick->reportedLatencySamples = 3;
    quick->testFrequencyHz = 440.0f;
    quick->testLevelDbfs = -6.0f;
    quick->passStarted = 1;
    quick->selfNoiseDbfs = -20.0f;

    Inspector::mergeQuickPass (*published, *quick);

    EXPECT_EQ (published->snapshot.magnitudeDb[10], 2.0f);
    EXPECT_EQ (published->snapshot.latencySamples, 3.0f);
    EXPECT_EQ (published->snapshot.levelCount, 21);
    EXPECT_EQ (published->snapshot.levelInDb[20], -3.0f);
    EXPECT_EQ (published->snapshot.levelSlope, 0.5f);
    EXPECT_EQ (published->snapshot.levelSlopeValid, 1);
    EXPECT_EQ (published->levelChangeDb, 1.5f);
    EXPECT_EQ (published->nullDepthDb, -40.0f);
    EXPECT_EQ (published->inputLufs, -20.0f);
    EXPECT_EQ (published->outputLufs, -18.5f);
    EXPECT_EQ (published->thdPlusNoiseDb, -60.0f);
    EXPECT_EQ (published->fineSpectrum.binCount, 8193);
    EXPECT_EQ (published->reportedLatencySamples, 3);
    EXPECT_EQ (published->testFrequencyHz, 440.0f);
    EXPECT_EQ (published->testLevelDbfs, -6.0f);
    EXPECT_EQ (published->passStarted, 1);

    EXPECT_EQ (published->selfNoiseDbfs, -95.0f);
    EXPECT_EQ (published->twoToneValid, 1);
    EXPECT_EQ (published->smpteImdDb, -70.0f);
    EXPECT_EQ (published->stepResponse.attackMs, 12.0f);
    EXPECT_EQ (published->settingSweep.parameterName, "Drive");
    EXPECT_EQ (published->fullPassMs, 800.0);

    EXPECT_EQ (published->measured, 1);
    EXPECT_EQ (published->preliminary, 1);
    EXPECT_EQ (published->publication, 6);
}

TEST (Inspector, AFullPassCarriesOverTheLaterStagesBlocks)
{
    auto published = std::make_unique<BenchResults>();
    published->publication = 6;
    published->preliminary = 1;
    published->audioFile.fileName = "take.wav";
    published->audioFile.sequence = 3;
    published->distortionSweep.done = 43;
    published->levelMap.done = 31;
    published->hammerstein.valid = 1;
    published->reverb.hasTail = 1;
    published->performance.count = 16;
    published->settingSweep.parameterIndex = 2;
    published->settingSweep.parameterName = "Drive";
    published->settingSweep.valueTexts[4] = "3.0 dB";
    published->selfNoiseDbfs = -95.0f;

    for (const int selected : { 2, 5 })
    {
        auto full = std::make_unique<BenchResults>();
        full->measured = 1;
        full->selfNoiseDbfs = -90.0f;

        Inspector::mergeFullPass (*full, *published, selected);

        EXPECT_EQ (full->publication, 7);
        EXPECT_EQ (full->preliminary, 0);
        EXPECT_EQ (full->selfNoiseDbfs, -90.0f);
        EXPECT_EQ (full->audioFile.fileName, "take.wav");
        EXPECT_EQ (full->audioFile.sequence, 3);
        EXPECT_EQ (full->distortionSweep.done, 43);
        EXPECT_EQ (full->levelMap.done, 31);
        EXPECT_EQ (full->hammerstein.valid, 1);
        EXPECT_EQ (full->reverb.hasTail, 1);
        EXPECT_EQ (full->performance.count, 16);

        if (selected == 2)
        {
            EXPECT_EQ (full->settingSweep.parameterIndex, 2);
            EXPECT_EQ (full->settingSweep.valueTexts[4], "3.0 dB");
        }
        else
        {
            EXPECT_EQ (full->settingSweep.parameterIndex, -1);
            EXPECT_TRUE (full->settingSweep.parameterName.isEmpty());
        }
    }
}

} // namespace vesperine

namespace vesperine
{
TEST (Inspector, TheRecordCarriesThePluginsReportedLatency)
{
    // A 64-sample delay that says so, and a 37-sample one that does not.
    for (const auto& [delay, reported] : { std::pair { 64.0, true }, std::pair { 37.0, false } })
    {
        SCOPED_TRACE (testing::Message() << delay << (reported ? " reported" : " unreported"));
        Inspector inspector;
        inspector.setProcessor (std::make_unique<fixtures::DelayFixture> (delay, reported), 48000.0, 512);
        ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

        const auto r = resultsOf (inspector);
        EXPECT_EQ (r->reportedLatencySamples, reported ? 64 : 0);
        EXPECT_EQ (r->snapshot.latencyFound, 1);
        EXPECT_EQ (r->snapshot.latencySamples, (float) delay);
    }
}
} // namespace vesperine
