// Faults of hosted plug-ins that must never take the host down: a plug-in stuck
// in a wait or spinning while it is measured, the threads of a plug-in that
// faulted, the settings a faulted plug-in still reports, and a measured copy
// that faults, which must never pass for a measurement.

#include "engine/inspector/Inspector.h"
#include "hosting/bench/Bench.h"
#include "hosting/bench/BenchRemote.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/PluginFault.h"
#include "support/MessageLoop.h"
#include "support/Sanitizers.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> create (const juce::String& kind, double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = createVst2 (vst2Fixture (kind), error, rate, block);
    EXPECT_NE (instance, nullptr) << kind << ": " << error;
    return instance;
}

template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return condition();
}

/** Prepares the instance and processes one block, in which the plug-in faults. */
void makeItFault (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (instance.getSampleRate(), 256);
    auto buffer = constantBuffer (2, 256, 0.5f);
    juce::MidiBuffer midi;
    const CapturedDebugOutput quiet;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

/** Opens the instance's editor on the desktop, where the plug-in faults. */
void faultInItsEditor (juce::AudioPluginInstance& instance)
{
    const CapturedDebugOutput quiet;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return asVst2 (instance).hasFaulted(); }, 5000));
}

//==============================================================================
TEST (PluginFaults, AFaultedPluginReportsAndSavesTheSettingsItLastHadWhileSound)
{
    struct Case
    {
        const char* kind; // a chunk plug-in, and one that saves its parameter values
        float value;      // the crash_process kind's parameter picks its fault: a null write below 0.33
        void (*fault) (juce::AudioPluginInstance&);
    } cases[] = { { "crash_editor", 0.8f, faultInItsEditor }, { "crash_process", 0.2f, makeItFault } };

    for (const auto& c : cases)
    {
        auto plugin = create (c.kind);
        ASSERT_NE (plugin, nullptr);
        auto& parameter = *plugin->getParameters()[0];
        plugin->setCurrentProgram (2);
        parameter.setValue (c.value);
        ASSERT_FLOAT_EQ (parameter.getValue(), c.value) << c.kind;
        juce::MemoryBlock sound;
        plugin->getStateInformation (sound);
        EXPECT_EQ (findFaultedPlugin (*plugin), nullptr) << c.kind;

        c.fault (*plugin);
        ASSERT_TRUE (asVst2 (*plugin).hasFaulted()) << c.kind;
        EXPECT_EQ (findFaultedPlugin (*plugin), plugin.get()) << c.kind;

        // Not the zeros of a silenced plug-in: what it said while it was sound.
        EXPECT_FLOAT_EQ (parameter.getValue(), c.value) << c.kind;
        EXPECT_EQ (plugin->getCurrentProgram(), 2) << c.kind;
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        EXPECT_EQ (saved, sound) << c.kind;

        // The user's settings come back in a fresh instance.
        auto fresh = create (c.kind);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (fresh->getParameters()[0]->getValue(), c.value) << c.kind;
        EXPECT_EQ (fresh->getCurrentProgram(), 2) << c.kind;
    }
}

TEST (PluginFaults, TheFaultedPluginOfAChainOrADifferenceIsFoundAndNamed)
{
    auto sound = create ("gain");
    auto faulting = create ("crash_process");
    ASSERT_TRUE (sound != nullptr && faulting != nullptr);
    faulting->getParameters()[0]->setValue (0.2f);
    auto* const faulty = faulting.get();

    auto a = std::make_unique<ChainInstance> (nullptr);
    auto b = std::make_unique<ChainInstance> (nullptr);
    a->addSlot (std::move (sound), {});
    b->addSlot (std::move (faulting), {});
    auto* const chainB = b.get();
    DifferenceInstance difference (std::move (a), std::move (b));

    EXPECT_EQ (findFaultedPlugin (difference), nullptr);
    makeItFault (*faulty);
    EXPECT_EQ (findFaultedPlugin (*chainB), faulty);
    EXPECT_EQ (findFaultedPlugin (difference), faulty);
    EXPECT_EQ (findFaultedPlugin (difference.getChainA()), nullptr);

    EXPECT_EQ (pluginFaultText ("3 Band EQ"), "3 Band EQ crashed inside Vesperine and was silenced. Remove it and load it again.");
}

TEST (PluginFaults, AnInspectorWhosePluginHangsInAWaitIsDestroyedWithoutEndingTheProcess)
{
    if constexpr (underThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer ignores the unlocks of a thread unwinding from a cancel inside poll, and reports the lock as held";

    auto plugin = create ("hang_wait");
    ASSERT_NE (plugin, nullptr);
    auto& log = fixtureLog (*plugin);

    {
        Inspector inspector;
        inspector.setProcessor (std::move (plugin), 48000.0, 512);
        ASSERT_TRUE (waitFor ([&] { return log.numBlocks > 0; }));

        // Destroying it stops its thread, which has to be cancelled inside the
        // plug-in's wait; the process goes on.
    }

    SUCCEED();
}

TEST (PluginFaults, ThePlugInACopyIsStuckInsideIsNamedWhereverItSitsInAChainOrADifference)
{
    if constexpr (underThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer ignores the unlocks of a thread unwinding from a cancel inside poll, and reports the lock as held";

    const juce::File eqFile ("/usr/lib/vst/3BandEQ-vst.so");

    if (! eqFile.existsAsFile())
        GTEST_SKIP() << eqFile.getFullPathName() << " is not installed (scripts/setup.sh installs it)";

    const auto eq = [&] {
        juce::String error;
        auto instance = createVst2 (eqFile, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    };

    // A chain whose second slot stops returning after 200 blocks, measured
    // alone and as the chain subtracted from another.
    const auto stuckChain = [&] {
        auto chain = std::make_unique<ChainInstance> (nullptr);
        chain->addSlot (eq(), {});
        chain->addSlot (create ("hang_later"), {});
        return chain;
    };

    const auto inDifference = [&] {
        auto a = std::make_unique<ChainInstance> (nullptr);
        a->addSlot (eq(), {});
        return std::unique_ptr<juce::AudioProcessor> (std::make_unique<DifferenceInstance> (std::move (a), stuckChain()));
    };

    const struct
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    } cases[] = { { "a chain", [&] { return std::unique_ptr<juce::AudioProcessor> (stuckChain()); } },
                  { "a difference", inDifference },
                  { "the plug-in alone", [&] { return std::unique_ptr<juce::AudioProcessor> (create ("hang_later")); } } };

    for (const auto& c : cases)
    {
        auto inspector = std::make_unique<Inspector>();
        inspector->setProcessor (c.make(), 48000.0, 512);
        const auto* plugin = inspector->getPluginUnderTest();
        ASSERT_NE (plugin, nullptr) << c.name;

        // Stuck once no block has been processed for 300 ms.
        auto stuck = false;

        for (const auto until = juce::Time::getMillisecondCounter() + 30000; ! stuck && juce::Time::getMillisecondCounter() < until;)
        {
            const auto blocks = inspector->getProcessedBlocks();
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            stuck = blocks > 0 && inspector->getProcessedBlocks() == blocks;
        }

        ASSERT_TRUE (stuck) << c.name;
        EXPECT_EQ (pluginInProcessName (*plugin), "Fixture Effect") << c.name;

        const CapturedDebugOutput quiet;
        Inspector::endOrLeaveBehind (std::move (inspector), 1000);
    }
}

TEST (PluginFaults, APluginThreadCallingTheHostAfterItsInstanceIsGoneFindsNoInstance)
{
    auto plugin = create ("late_host_call", 96000.0);
    ASSERT_NE (plugin, nullptr);
    makeItFault (*plugin);
    ASSERT_TRUE (asVst2 (*plugin).hasFaulted());

    // The faulted effect is never closed: it outlives its instance.
    auto* const effect = asVst2 (*plugin).getEffect();
    plugin.reset();

    for (const auto opcode : { vst2::audioMasterGetSampleRate, vst2::audioMasterGetBlockSize, vst2::audioMasterIOChanged })
    {
        fixture::HostCall call { opcode, 0, 0, nullptr, 0.0f, -1 };
        ASSERT_EQ (effect->dispatcher (effect, vst2::effVendorSpecific, fixture::threadHostRequest, 0, &call, 0.0f), 1);
        ASSERT_TRUE (waitFor ([&] { return call.done != 0; }));

        // The answers of no instance, not those of the 96 kHz instance that was.
        if (opcode == vst2::audioMasterGetSampleRate)
        {
            EXPECT_EQ (call.result, 48000);
        }
        else if (opcode == vst2::audioMasterGetBlockSize)
        {
            EXPECT_EQ (call.result, 512);
        }
    }
}

TEST (PluginFaults, TheLibraryOfAFaultedPluginStaysLoadedWhileItsThreadsRun)
{
    auto plugin = create ("running_thread");
    ASSERT_NE (plugin, nullptr);
    auto& log = fixtureLog (*plugin);
    makeItFault (*plugin); // its thread starts when it is prepared
    ASSERT_TRUE (asVst2 (*plugin).hasFaulted());
    ASSERT_TRUE (waitFor ([&] { return log.threadTicks > 0; }));

    // The last holder of the library goes: its thread must still find its code.
    plugin.reset();

    const int ticks = log.threadTicks;
    EXPECT_TRUE (waitFor ([&] { return log.threadTicks > ticks + 5; }));
}

} // namespace

namespace
{
/** The bench's record, copied. */
std::unique_ptr<BenchResults> resultsOf (const Bench& bench)
{
    auto r = std::make_unique<BenchResults>();
    bench.copyResults (*r);
    return r;
}

/** Milliseconds that a call on the message thread took. */
template <typename Call>
double msTakenBy (Call&& call)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    call();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** Runs the message loop until the in-process bench's copy has processed
    blocks and then processed none for half a second: it spins inside the plug-in.
*/
bool spinsInsideThePlugin (const Bench& bench)
{
    auto blocks = bench.getInspector().getProcessedBlocks();
    auto since = juce::Time::getMillisecondCounterHiRes();

    return runMessageLoopUntil ([&] {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (const auto b = bench.getInspector().getProcessedBlocks(); b != blocks)
        {
            blocks = b;
            since = now;
        }

        return blocks > 0 && now - since > 500.0;
    },
                                20000);
}

/** The threads of Inspectors in this process, stuck or not. */
int inspectorThreads()
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Vesperine inspe")
            ++count;

    return count;
}
} // namespace

TEST (PluginFaults, AMeasuredCopyThatFaultsIsNamedAndNothingMeasuredOfItIsKept)
{
    const struct
    {
        const char* name;
        bool inBenchProgram;
    } cases[] = { { "in this process", false }, { "in the bench program", true } };

    for (const auto& c : cases)
    {
        // The played instance never processes (no audio device): only the copy faults.
        auto played = create ("crash_later");
        ASSERT_NE (played, nullptr);
        int copiesMade = 0;

        const CapturedDebugOutput quiet;
        Bench bench;
        bench.setBenchExecutableLocator ([&] { return c.inBenchProgram ? juce::File (VESPERINE_BENCH_EXECUTABLE) : juce::File(); });
        bench.setPluginUnderTest (
            *played, [&] { ++copiesMade; return create ("crash_later"); }, 48000.0, 512);
        ASSERT_EQ (bench.isMeasuringInBenchExecutable(), c.inBenchProgram) << c.name;

        ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.getFaultedPluginName().isNotEmpty(); }, 30000)) << c.name;
        EXPECT_EQ (bench.getFaultedPluginName(), "Fixture Effect") << c.name;
        EXPECT_FALSE (asVst2 (*played).hasFaulted()) << c.name;

        // Nothing is measured from the silenced copy, then or later; it is a
        // fault of the plug-in, not of the bench: no Retry.
        const auto blocks = bench.getInspector().getProcessedBlocks();
        runMessageLoopUntil ([] { return false; }, 1500);
        EXPECT_EQ (resultsOf (bench)->measured, 0) << c.name;
        EXPECT_FALSE (bench.isMeasuring()) << c.name;
        EXPECT_FALSE (bench.isStopped()) << c.name;
        EXPECT_TRUE (bench.getProblemText().isEmpty()) << c.name;
        EXPECT_EQ (bench.getInspector().getProcessedBlocks(), blocks) << c.name;
        EXPECT_EQ (copiesMade, c.inBenchProgram ? 0 : 1) << c.name;

        // A sound plug-in in its place is measured again.
        auto sound = create ("gain");
        ASSERT_NE (sound, nullptr);
        bench.setPluginUnderTest (
            *sound, [] { return create ("gain"); }, 48000.0, 512);
        EXPECT_TRUE (bench.getFaultedPluginName().isEmpty()) << c.name;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, 30000)) << c.name;
    }
}

TEST (PluginFaults, ACopySpinningInsideThePluginIsLeftBehindAndTheMessageThreadGoesOn)
{
    auto played = create ("spin_process");
    ASSERT_NE (played, nullptr);
    const auto spinningCopy = [] { return create ("spin_process"); };
    const auto giveUpAlone = Inspector::stuckLimitMs + 1000.0; // less than the give-up and a cancel's grace

    // Measured in this process, the stall is found and shown as the bench
    // program's is, saying what the plug-in was doing and that it runs on.
    // A Retry starts no other copy while that one is stuck: each would spin
    // for the life of the host.
    {
        const auto threadsBefore = inspectorThreads();
        Bench bench;
        bench.setBenchExecutableLocator ([] { return juce::File(); });
        bench.setWatchdogLimit (1.0);
        bench.setPluginUnderTest (*played, spinningCopy, 48000.0, 512);
        ASSERT_FALSE (bench.isMeasuringInBenchExecutable());
        ASSERT_TRUE (spinsInsideThePlugin (bench));

        ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.isStopped(); }, 10000));
        EXPECT_EQ (bench.getProblemText(), pluginStuckText ("processing pink noise"));
        EXPECT_TRUE (bench.getProblemText().contains ("keeps running inside Vesperine until the host restarts"));
        EXPECT_FALSE (bench.isMeasuring());

        for (int retry = 0; retry < 2; ++retry)
        {
            EXPECT_FALSE (bench.retry()) << retry;
            EXPECT_TRUE (bench.isStopped()) << retry;
            EXPECT_EQ (bench.getProblemText(), pluginStillStuckText()) << retry;
            EXPECT_TRUE (bench.getProblemText().contains ("needs the bench program (Vesperine Bench) or a restart of the host"));

            // Long enough for another copy to reach its spin and its stall.
            runMessageLoopUntil ([] { return false; }, 2500);
        }

        // The bench's idle thread and the one stuck, no more.
        EXPECT_LE (inspectorThreads(), threadsBefore + 2);
    }

    // Loading the next plug-in while a copy spins, before the watchdog finds
    // it, waits the give-up alone, and nothing more once it is known to hang.
    {
        Bench bench;
        bench.setBenchExecutableLocator ([] { return juce::File(); });
        bench.setPluginUnderTest (*played, spinningCopy, 48000.0, 512);
        ASSERT_TRUE (spinsInsideThePlugin (bench));
        auto sound = create ("gain");
        ASSERT_NE (sound, nullptr);
        EXPECT_LT (msTakenBy ([&] { bench.setPluginUnderTest (
                                        *sound, [] { return create ("gain"); }, 48000.0, 512); }), giveUpAlone);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, 30000));
        EXPECT_TRUE (bench.getProblemText().isEmpty());
    }

    // A bench deleted while its copy spins (the editor closed, the plug-in
    // removed) is gone within the give-up, its copy left behind.
    auto bench = std::make_unique<Bench>();
    bench->setBenchExecutableLocator ([] { return juce::File(); });
    bench->setPluginUnderTest (*played, spinningCopy, 48000.0, 512);
    ASSERT_TRUE (spinsInsideThePlugin (*bench));
    EXPECT_LT (msTakenBy ([&] { bench.reset(); }), giveUpAlone);
}

TEST (PluginFaults, APlugInSlowToLoadItsStateIsNotTakenForAHungOne)
{
    // The played instance's state is handed to the copy, whose chunk load
    // computes for 4 s; the host acts 300 ms later. Measured to the end with
    // that state (its gain of 0.5), no stall, nothing left behind.
    const struct
    {
        const char* name;
        bool nextPlugin; // else the host changes the sample rate
    } cases[] = { { "the host changes the sample rate", false }, { "the host loads the next plug-in", true } };

    for (const auto& c : cases)
    {
        auto played = create ("slow_state");
        ASSERT_NE (played, nullptr);
        const CapturedDebugOutput debug;
        const auto leftBehind = Inspector::freeEndedLeftBehind();

        Bench bench;
        bench.setBenchExecutableLocator ([] { return juce::File(); });
        bench.setPluginUnderTest (
            *played, [] { return create ("slow_state"); }, 48000.0, 512);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, 30000)) << c.name;

        played->getParameters()[0]->setValue (0.25f);
        bench.mirrorState (*played);
        runMessageLoopUntil ([] { return false; }, 300);

        if (c.nextPlugin)
        {
            auto sound = create ("gain");
            ASSERT_NE (sound, nullptr);
            bench.setPluginUnderTest (
                *sound, [] { return create ("gain"); }, 48000.0, 512);
        }
        else
        {
            EXPECT_LT (msTakenBy ([&] { bench.setSampleRate (44100.0, 512); }), (double) Inspector::stuckLimitMs) << c.name;
        }

        const auto expectedGainDb = c.nextPlugin ? 0.0f : -6.02f;
        const auto fullPass = [&] {
            const auto r = resultsOf (bench);
            return r->measured != 0 && r->preliminary == 0 && std::abs (r->levelChangeDb - expectedGainDb) < 0.1f;
        };

        EXPECT_TRUE (runMessageLoopUntil ([&] { return fullPass() || bench.isStopped(); }, 30000)) << c.name;
        EXPECT_TRUE (fullPass()) << c.name << ": " << resultsOf (bench)->levelChangeDb;
        EXPECT_TRUE (bench.getProblemText().isEmpty()) << c.name << ": " << bench.getProblemText();
        EXPECT_FALSE (debug.text.str().find ("stopped responding") != std::string::npos) << c.name;
        EXPECT_LE (Inspector::freeEndedLeftBehind(), leftBehind) << c.name;
    }
}

TEST (PluginFaults, ACopyStuckLoadingItsStateIsSaidToBeAndRetriedOnceItHasEnded)
{
    // A state load longer than the watchdog's limit is a hang, named as one;
    // once the copy comes back its thread is freed and Retry measures again.
    auto played = create ("slow_state");
    ASSERT_NE (played, nullptr);
    const CapturedDebugOutput quiet;

    Bench bench;
    bench.setBenchExecutableLocator ([] { return juce::File(); });
    bench.setWatchdogLimit (1.0);
    bench.setPluginUnderTest (
        *played, [] { return create ("slow_state"); }, 48000.0, 512);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, 30000));

    bench.mirrorState (*played);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.isStopped(); }, 10000));
    EXPECT_EQ (bench.getProblemText(), pluginStuckText ("loading its state"));

    EXPECT_FALSE (bench.retry());
    EXPECT_EQ (bench.getProblemText(), pluginStillStuckText());

    EXPECT_TRUE (runMessageLoopUntil ([&] { return bench.retry(); }, 10000));
    EXPECT_FALSE (bench.isStopped());
    EXPECT_TRUE (bench.getProblemText().isEmpty());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, 30000));
}
