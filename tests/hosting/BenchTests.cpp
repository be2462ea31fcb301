/*
 * Checks where a Bench measures a plug-in and how it moves between the two places: in a separate
 * bench program reached by messages, or in this process on a copy made by a factory. A typical
 * test installs an executable locator, and where needed an onSend recorder, before
 * setPluginUnderTest, because that call picks the place and sends the first messages. It then runs
 * the message loop until a published record or a state change appears. Shell scripts stand in for
 * the bench program where the messages or its death matter, and the real program runs where
 * measured values or a stuck plug-in matter. Copy counters and the inspector's block count show
 * whether a plug-in ran in this process.
 */
#include "hosting/bench/Bench.h"

#include "FakeBenchExecutable.h"
#include "Vst2TestSupport.h"
#include "hosting/bench/BenchLink.h"
#include "hosting/bench/BenchRemote.h"
#include "hosting/ChainInstance.h"
#include "platform/SpawnedProcess.h"
#include "support/MessageLoop.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace vesperine
{
namespace
{
constexpr float halfGainDb = -6.0206f;
// An upper limit for waits that end as soon as their condition holds, so a large value costs time
// only when a test fails.
constexpr int generousWaitMs = 20000;

std::unique_ptr<BenchResults> resultsOf (const Bench& bench)
{
    // A fresh copy on each call, so a lambda that polls through this function sees what was
    // published since its last turn.
    auto r = std::make_unique<BenchResults>();
    bench.copyResults (*r);
    return r;
}

/** Runs the message loop until the bench's record holds a measured level change near the given one. */
bool measuresLevelChange (const Bench& bench, float expectedDb)
{
    // The measured flag comes first because the level means nothing before a pass has been
    // published. With -6.0206 expected, values from about -6.12 to -5.92 pass.
    return test::runMessageLoopUntil ([&] {
        const auto r = resultsOf (bench);
        return r->measured != 0 && std::abs (r->levelChangeDb - expectedDb) < 0.1f;
    },
                                      generousWaitMs);
}

/** A copy factory that counts its copies. */
struct Copies
{
    SlotFactory factory (float gain = 0.5f)
    {
        // The lambda keeps a pointer to this object, so however often the factory itself is
        // copied, its calls add up in the one counter.
        return [this, gain] { ++made; return std::make_unique<fixtures::GainFixture> (gain); };
    }

    int made = 0;
};

std::vector<int> kindsOf (const std::vector<juce::MemoryBlock>& messages)
{
    // Order and repeats are kept, so a comparison with kinds() checks the sequence of the messages
    // as well as their presence.
    std::vector<int> kinds;
    for (const auto& m : messages)
        kinds.push_back (readBenchMessageKind (m));
    return kinds;
}

juce::File temporaryFolder (const juce::String& name)
{
    // createTempFile only picks an unused path, hence the createDirectory after it. The path ends
    // in the given name, so "Empty.vst3" still has the extension of a VST3 bundle. The folder
    // stays until the caller deletes it.
    auto folder = juce::File::createTempFile (name);
    folder.createDirectory();
    return folder;
}

// Script body for a bench program that stays alive and responsive but publishes no results. It
// does not end by itself, so the Bench has to end it.
const juce::String pingsForever { "while true; do ping; sleep 0.5; done\n" };

std::vector<int> kinds (std::initializer_list<BenchMessageKind> list)
{
    // Converts to int because readBenchMessageKind's results are collected as int, and the two
    // vectors must have the same type to be compared.
    std::vector<int> result;
    for (auto k : list)
        result.push_back ((int) k);
    return result;
}
} // namespace

//==============================================================================
TEST (Bench, FindsItsBenchExecutableBesideTheModuleThenInResources)
{
    const auto bundle = temporaryFolder ("bundle").getChildFile ("Vesperine.vst3/Contents");
    const auto module = bundle.getChildFile ("x86_64-linux/Vesperine.so");
    // Also creates the folders above it, so the module's own folder exists for the candidate
    // placed beside it.
    module.create();

    const auto beside = bundle.getChildFile ("x86_64-linux").getChildFile (benchExecutableName);
    const auto inResources = bundle.getChildFile ("Resources").getChildFile (benchExecutableName);

    // With neither candidate on disk the result is an empty File, which the locators below also
    // use to mean that no program is installed.
    EXPECT_EQ (findBenchExecutable (module), juce::File());

    // A file that cannot run, or a folder of that name, is not the program.
    inResources.create();
    // A folder normally carries the execute permission too, so a check of that permission alone
    // would accept it.
    beside.createDirectory();
    EXPECT_EQ (findBenchExecutable (module), juce::File());

    // The folder still occupies the name beside the module, so this also shows that an unusable
    // first candidate does not end the search.
    inResources.setExecutePermission (true);
    EXPECT_EQ (findBenchExecutable (module), inResources);

    // From here both places hold a file that can run, and the one beside the module must win.
    beside.deleteRecursively();
    beside.create();
    beside.setExecutePermission (true);
    EXPECT_EQ (findBenchExecutable (module), beside);

    // Two levels above Contents is the temporary folder itself, so the whole tree goes.
    bundle.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST (Bench, MeasuresInProcessWhenTheBenchCannotTakeThePlugin)
{
    test::FakeBenchExecutable fake (pingsForever);
    const auto deletedBundle = temporaryFolder ("Deleted.vst3");
    // Leaves a well-formed .vst3 path with nothing behind it.
    deletedBundle.deleteRecursively();

    test::FixtureHost host;
    ChainInstance chainWithFactory (&host.formats);
    // A slot that comes with a factory cannot be rebuilt from a description in another process.
    // The chain test further down passes an empty factory and does reach the bench program.
    chainWithFactory.addSlot (std::make_unique<fixtures::GainFixture> (0.5f),
                              [] { return std::make_unique<fixtures::GainFixture> (0.5f); });

    fixtures::GainFixture ownFormat (0.5f);
    test::Vst3Lookalike bundleGone (deletedBundle.getFullPathName());
    test::Vst3Lookalike bundleThere (VESPERINE_FIXTURE_VST3);

    // Each case has one obstacle: the first three have a program installed but an unsuitable
    // plug-in, the last a suitable plug-in but no program. The table holds references, so the
    // plug-ins are declared before it.
    const struct
    {
        const char* name;
        juce::AudioPluginInstance& plugin;
        bool executableInstalled;
    } cases[] = {
        { "a plug-in of a format the bench cannot load", ownFormat, true },
        { "a VST3 whose bundle was deleted", bundleGone, true },
        { "a chain with a slot made by a factory", chainWithFactory, true },
        { "no bench program", bundleThere, false },
    };

    for (const auto& c : cases)
    {
        Bench bench;
        Copies copies;
        bench.setBenchExecutableLocator ([&] { return c.executableInstalled ? fake.executable : juce::File(); });
        bench.setPluginUnderTest (c.plugin, copies.factory(), 48000.0, 512);

        EXPECT_FALSE (bench.isMeasuringInBenchExecutable()) << c.name;
        EXPECT_FALSE (bench.hasRemote()) << c.name;
        // Checked without running the message loop: the copy is made inside setPluginUnderTest
        // itself.
        EXPECT_EQ (copies.made, 1) << c.name;
        // Falling back at the start is a normal outcome, so the user gets no problem text.
        EXPECT_TRUE (bench.getProblemText().isEmpty()) << c.name;
    }

    // And the copy is measured.
    Bench bench;
    Copies copies;
    bench.setBenchExecutableLocator ([] { return juce::File(); });
    bench.setPluginUnderTest (bundleThere, copies.factory(), 48000.0, 512);
    bench.setTestSignal (500.0f, -20.0f);
    EXPECT_TRUE (measuresLevelChange (bench, halfGainDb));
    // A second wait is needed because a gain changes the level equally at any frequency: the match
    // above may come from a pass made before the 500 Hz signal was taken up.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return resultsOf (bench)->testFrequencyHz == 500.0f; }, generousWaitMs));

    bench.unload();
    // The record is cleared by the time unload returns, with no turn of the message loop.
    EXPECT_EQ (resultsOf (bench)->measured, 0);
}

TEST (Bench, RemoteModeSendsTheSettingsOnceAndThenOnlyChanges)
{
    test::FakeBenchExecutable fake (pingsForever);
    test::Vst3Lookalike plugin (VESPERINE_FIXTURE_VST3);
    Copies copies;

    Bench bench;
    std::vector<juce::MemoryBlock> sent;
    // Set before setPluginUnderTest, otherwise the load message and the settings after it would be
    // missed.
    bench.onSend = [&] (const juce::MemoryBlock& m) { sent.push_back (m); };
    bench.setBenchExecutableLocator ([&] { return fake.executable; });
    // A rate and block size that differ from the 48000 and 512 of the other tests, so the load
    // message must carry the values given here.
    bench.setPluginUnderTest (plugin, copies.factory(), 44100.0, 256);

    ASSERT_TRUE (bench.isMeasuringInBenchExecutable());
    ASSERT_TRUE (bench.hasRemote());
    EXPECT_EQ (copies.made, 0);

    using K = BenchMessageKind;
    // The load comes first, since the settings apply to the plug-in it names. No parameter values
    // are among the messages, because none have been mirrored yet.
    EXPECT_EQ (kindsOf (sent), kinds ({ K::load, K::views, K::testSignal, K::settingSweep, K::programFile }));

    const auto load = readBenchLoad (sent[0]);
    EXPECT_EQ (load.sampleRate, 44100.0);
    EXPECT_EQ (load.blockSize, 256);
    juce::PluginDescription description;
    ASSERT_TRUE (description.loadFromXml (*juce::parseXML (load.descriptionXml)));
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.fileOrIdentifier, juce::File (VESPERINE_FIXTURE_VST3).getFullPathName());

    // The steps run in order on one Bench, and each expectation builds on what earlier steps
    // stored. The signal starts at 1000 Hz and -12 dBFS, so the first call sends nothing;
    // 1000.0005 differs by 0.0005, below the threshold of 0.001; 500 is a real change. In the same
    // way, the second mirrorParameters is silent because the first one stored the values.
    const struct
    {
        const char* name;
        std::function<void()> call;
        std::vector<int> expected;
    } steps[] = {
        { "the stored test signal", [&] { bench.setTestSignal (1000.0f, -12.0f); }, {} },
        { "a change below 0.001", [&] { bench.setTestSignal (1000.0005f, -12.0f); }, {} },
        { "a new test signal", [&] { bench.setTestSignal (500.0f, -12.0f); }, kinds ({ K::testSignal }) },
        { "a sample rate of 0", [&] { bench.setSampleRate (0.0, 512); }, kinds ({ K::sampleRate }) },
        { "the first parameter values", [&] { bench.mirrorParameters (plugin); }, kinds ({ K::parameterValues }) },
        { "unchanged parameter values", [&] { bench.mirrorParameters (plugin); }, {} },
        { "one changed value", [&] { plugin.getParameters()[0]->setValue (0.25f); bench.mirrorParameters (plugin); },
          kinds ({ K::parameterValues }) },
        { "the loaded state", [&] { bench.mirrorState (plugin); }, {} },
        { "the same views", [&] { bench.setViews (0, 0.0f); }, {} },
        { "new views", [&] { bench.setViews (ViewBits::impulseResponse, -6.0f); }, kinds ({ K::views }) },
        { "the same sweep", [&] { bench.setSettingSweep (-1, 9); }, {} },
        { "a new sweep", [&] { bench.setSettingSweep (0, 5); }, kinds ({ K::settingSweep }) },
        { "no audio file again", [&] { bench.setProgramFile ({}); }, {} },
        { "an audio file", [&] { bench.setProgramFile (juce::File ("/tmp/take.wav")); }, kinds ({ K::programFile }) },
    };

    for (const auto& step : steps)
    {
        // Drops the messages of the step before, so each expectation covers one call.
        sent.clear();
        step.call();
        EXPECT_EQ (kindsOf (sent), step.expected) << step.name;
    }

    // The sample rate goes out as given, 0 included.
    sent.clear();
    // The table already made this very call, and it goes out again: unlike the other settings, an
    // unchanged sample rate is not held back.
    bench.setSampleRate (0.0, 512);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (readBenchSampleRate (sent[0]).sampleRate, 0.0);
    EXPECT_EQ (readBenchSampleRate (sent[0]).blockSize, 512);

    // Unloading ends the program, and nothing is measured in this process.
    const auto watch = platform::openProcessHandle (bench.getRemote()->getWorkerProcessId());
    ASSERT_GE (watch, 0);
    bench.unload();
    EXPECT_FALSE (bench.hasRemote());
    EXPECT_FALSE (bench.isMeasuringInBenchExecutable());
    EXPECT_TRUE (platform::waitForProcessHandle (watch, 3000));
    ::close (watch);
    EXPECT_EQ (copies.made, 0);
    EXPECT_EQ (bench.getInspector().getProcessedBlocks(), 0);
}

TEST (Bench, AChainOfFileBasedPluginsGoesToTheBenchAsItsDescription)
{
    test::FakeBenchExecutable fake (pingsForever);
    test::FixtureHost host;

    juce::OwnedArray<juce::PluginDescription> types;
    // Scans the fixture's bundle for its description, so the instance below comes from a real file
    // and can be loaded again elsewhere.
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    juce::String error;
    auto fixture = host.formats.createPluginInstance (*types[0], 48000.0, 512, error);
    ASSERT_NE (fixture, nullptr) << error;

    ChainInstance chain (&host.formats);
    // The empty factory leaves the plug-in's description as the way to recreate the slot, which is
    // what lets the chain travel to another process.
    chain.addSlot (std::move (fixture), {});

    Bench bench;
    Copies copies;
    std::vector<juce::MemoryBlock> sent;
    bench.onSend = [&] (const juce::MemoryBlock& m) { sent.push_back (m); };
    bench.setBenchExecutableLocator ([&] { return fake.executable; });
    bench.setPluginUnderTest (chain, copies.factory(), 48000.0, 512);

    ASSERT_TRUE (bench.isMeasuringInBenchExecutable());
    ASSERT_FALSE (sent.empty());

    // The rig travels as its description, which the bench program rebuilds.
    const auto load = readBenchLoad (sent[0]);
    juce::PluginDescription description;
    ASSERT_TRUE (description.loadFromXml (*juce::parseXML (load.descriptionXml)));
    EXPECT_EQ (description.pluginFormatName, Rig::formatName);

    // The chain's state goes with the load message, not in a separate message afterwards.
    EXPECT_GT (load.state.getSize(), 0u);
    EXPECT_EQ (copies.made, 0);
}

TEST (Bench, ALoadErrorInTheProgramFallsBackToMeasuringHereWithTheSameSettings)
{
    // The real bench program, asked for a bundle that holds no plug-in.
    const auto bundle = temporaryFolder ("Empty.vst3");
    // The bundle folder exists, unlike the deleted one in the earlier test, so the Bench accepts
    // the plug-in and the failure appears only when the program tries to load it.
    test::Vst3Lookalike plugin (bundle.getFullPathName());
    auto copiesMade = 0;

    // A file of that name that no reader takes: its block names it and says so.
    const auto audioFile = temporaryFolder ("Takes").getChildFile ("take.wav");
    ASSERT_TRUE (audioFile.replaceWithText ("not audio"));

    Bench bench;
    bench.setBenchExecutableLocator ([] { return juce::File (VESPERINE_BENCH_EXECUTABLE); });
    bench.setPluginUnderTest (
        plugin,
        [&] {
        ++copiesMade;
        return std::make_unique<test::Vst3Lookalike> (bundle.getFullPathName()); // has the parameter "Amount"
        },
        48000.0, 512);
    ASSERT_TRUE (bench.isMeasuringInBenchExecutable());

    // These calls arrive while the program is still in charge. The message loop has not run yet,
    // so the load error cannot have been handled, and the Bench must keep the values for the copy
    // it makes later.
    bench.setTestSignal (500.0f, -20.0f);
    bench.setSettingSweep (0, 5);
    bench.setViews (ViewBits::processingTime, -10.0f);
    bench.setProgramFile (audioFile);

    {
        // Captures debug output for this scope, which must span the wait because the line is
        // written while the message loop runs.
        const test::CapturedDebugOutput debug;
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! bench.isMeasuringInBenchExecutable(); }, generousWaitMs));

        // One line for whoever debugs the host: why, and what happens instead.
        juce::StringArray said;

        for (const auto& line : debug.lines())
            if (line.startsWith ("Vesperine bench: "))
                said.add (line);

        ASSERT_EQ (said.size(), 1) << debug.lines().joinIntoString ("\n");
        EXPECT_TRUE (said[0].endsWith (" Measuring in Vesperine's own process instead.")) << said[0];
        // The literal is the whole message with an empty reason, hence its two spaces in a row.
        // Being longer than that proves that some reason stands between the two fixed parts.
        EXPECT_GT (said[0].length(), juce::String ("Vesperine bench:  Measuring in Vesperine's own process instead.").length())
            << "the problem is named";
    }

    EXPECT_FALSE (bench.hasRemote());
    EXPECT_EQ (copiesMade, 1);
    EXPECT_TRUE (bench.getProblemText().isEmpty());

    EXPECT_TRUE (measuresLevelChange (bench, halfGainDb));
    // Waits for the new signal separately, for the level change of a gain does not tell which
    // signal was used.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return resultsOf (bench)->testFrequencyHz == 500.0f; }, generousWaitMs));
    EXPECT_EQ (resultsOf (bench)->testLevelDbfs, -20.0f);

    // The sweep, the views and the audio file given to the program are the
    // copy's here: the stages after the full pass measure them.
    EXPECT_TRUE (test::runMessageLoopUntil (
        [&] {
        const auto r = resultsOf (bench);
        return r->audioFile.fileName == "take.wav" && r->settingSweep.parameterName == "Amount"
            && r->settingSweep.stepCount == 5 && r->settingSweep.stepsDone == 5 && r->performance.valid != 0;
        },
        6 * generousWaitMs));
    const auto r = resultsOf (bench);
    EXPECT_EQ (r->audioFile.fileName, "take.wav");
    EXPECT_EQ (r->audioFile.message, "Vesperine can't read that file.");
    // The sweep was set for parameter 0, and its name comes from the copy, which shows that the
    // copy itself was swept.
    EXPECT_EQ (r->settingSweep.parameterIndex, 0);
    EXPECT_EQ (r->settingSweep.parameterName, "Amount");
    EXPECT_EQ (r->settingSweep.stepCount, 5);
    EXPECT_NE (r->performance.valid, 0);

    bench.unload();
    bundle.deleteRecursively();
    audioFile.getParentDirectory().deleteRecursively();
}

TEST (Bench, EnteringBenchModeTakesThePlugInFromThisProcesssMeasuringThread)
{
    // Measured here first (no bench program), then moved to the program: the
    // copy measured here goes, and this process measures nothing more.
    test::FakeBenchExecutable fake (pingsForever);
    test::Vst3Lookalike plugin (VESPERINE_FIXTURE_VST3);
    Copies copies;
    auto programInstalled = false;

    Bench bench;
    // The flag is read when the locator is called, so the same Bench finds no program at first and
    // finds one on the second setPluginUnderTest.
    bench.setBenchExecutableLocator ([&] { return programInstalled ? fake.executable : juce::File(); });
    bench.setPluginUnderTest (plugin, copies.factory(), 48000.0, 512);
    ASSERT_FALSE (bench.isMeasuringInBenchExecutable());
    // A record has to exist here first. Without it, the check for a cleared record below would
    // pass even if nothing had been cleared.
    ASSERT_TRUE (measuresLevelChange (bench, halfGainDb));

    programInstalled = true;
    bench.setPluginUnderTest (plugin, copies.factory(), 48000.0, 512);
    ASSERT_TRUE (bench.isMeasuringInBenchExecutable());
    // Still the one copy from the first call: the move to the program made no other.
    EXPECT_EQ (copies.made, 1);

    auto own = std::make_unique<BenchResults>();
    // Asks the in-process inspector directly, since the Bench's own copyResults may answer for the
    // program instead.
    bench.getInspector().copyResults (*own);
    EXPECT_EQ (own->measured, 0) << "this process's measuring thread still holds a plug-in";

    bench.unload();
}

TEST (Bench, RetryStartsTheBenchExecutableAgainOrSaysWhyItCannot)
{
    // The script reports its process id and a status, then exits with code 1 after 0.2 seconds.
    // The status matters because the crash text names the last one reported.
    test::FakeBenchExecutable crashing ("pid $$\nstatus 'pink noise'\nsleep 0.2\nexit 1\n");
    test::Vst3Lookalike plugin (VESPERINE_FIXTURE_VST3);
    Copies copies;

    Bench bench;
    juce::File executable = crashing.executable;
    std::vector<juce::MemoryBlock> sent;
    bench.onSend = [&] (const juce::MemoryBlock& m) { sent.push_back (m); };
    // Captures the variable by reference, so assigning to it changes which program the next retry
    // starts.
    bench.setBenchExecutableLocator ([&] { return executable; });
    bench.setWatchdogLimit (2.0);
    bench.setPluginUnderTest (plugin, copies.factory(), 48000.0, 512);
    // Gives the Bench parameter values to keep, which the retry below has to send again.
    bench.mirrorParameters (plugin);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return bench.isStopped(); }, generousWaitMs));
    EXPECT_EQ (bench.getProblemText(), Bench::Remote::crashText ("pink noise"));
    EXPECT_FALSE (bench.isMeasuring());

    // Stopped: nothing more is sent.
    sent.clear();
    // Not sent, but stored: the retry delivers these 250 Hz.
    bench.setTestSignal (250.0f, -6.0f);
    EXPECT_TRUE (sent.empty());

    // Retry starts it again, with the parameter values and the settings since.
    test::FakeBenchExecutable healthy (pingsForever);
    executable = healthy.executable;
    EXPECT_TRUE (bench.retry());
    EXPECT_FALSE (bench.isStopped());
    EXPECT_TRUE (bench.getProblemText().isEmpty());

    using K = BenchMessageKind;
    // The start sequence with the mirrored parameter values placed straight after the load. That
    // shifts the test signal to index 3, the one read next.
    EXPECT_EQ (kindsOf (sent), kinds ({ K::load, K::parameterValues, K::views, K::testSignal, K::settingSweep, K::programFile }));
    EXPECT_EQ (readBenchTestSignal (sent[3]).frequencyHz, 250.0f);

    // A Retry that cannot start the program leaves a problem text, and never
    // moves the plug-in into this process.
    executable = juce::File();
    EXPECT_FALSE (bench.retry());
    // Tells which place was chosen, not that a program is running: it stays true after a failed
    // retry.
    EXPECT_TRUE (bench.isMeasuringInBenchExecutable());
    EXPECT_TRUE (bench.getProblemText().isNotEmpty());
    EXPECT_EQ (copies.made, 0);
}

TEST (Bench, AProgramThatNeverOpensItsLinkMeasuresHereUnlessItWasStartedByRetry)
{
    // One program ends with exit code 0 without linking. The other gets far enough to report its
    // process id and then fails, which counts as a crash.
    test::FakeBenchExecutable broken ("", "exit 0\n");
    test::FakeBenchExecutable crashing ("pid $$\nsleep 0.2\nexit 1\n");
    test::Vst3Lookalike plugin (VESPERINE_FIXTURE_VST3);

    // At the start: measured here, as when the program cannot be started.
    {
        Bench bench;
        Copies copies;
        bench.setBenchExecutableLocator ([&] { return broken.executable; });
        bench.setPluginUnderTest (plugin, copies.factory(), 48000.0, 512);

        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! bench.isMeasuringInBenchExecutable(); }, generousWaitMs));
        EXPECT_EQ (copies.made, 1);
        EXPECT_TRUE (measuresLevelChange (bench, halfGainDb));
    }

    // After a crash, Retry's program never linking leaves the plug-in out of
    // this process, and says so.
    {
        Bench bench;
        Copies copies;
        juce::File executable = crashing.executable;
        bench.setBenchExecutableLocator ([&] { return executable; });
        bench.setPluginUnderTest (plugin, copies.factory(), 48000.0, 512);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return bench.isStopped(); }, generousWaitMs));

        executable = broken.executable;
        // True means that the process could be started. That it never links is found out later,
        // while the message loop runs, so the wait below looks for the text.
        ASSERT_TRUE (bench.retry());
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return bench.getProblemText().contains ("couldn't start the bench again"); },
                                                generousWaitMs));
        // Leaves time for two more load checks, so a late fallback into this process would show in
        // the checks that follow.
        test::runMessageLoopFor (2 * Bench::loadCheckIntervalMs);
        EXPECT_TRUE (bench.isMeasuringInBenchExecutable());
        EXPECT_TRUE (bench.isStopped());
        EXPECT_EQ (copies.made, 0);
    }
}

//==============================================================================
// The real bench program with the VST3 fixture, once the program measures.

namespace
{
// Creates the fixture with its "Behaviour" parameter set to the given step, or returns null if the
// bundle holds no type or cannot be instantiated. Callers must check for null.
std::unique_ptr<juce::AudioPluginInstance> makeVst3Fixture (int behaviour)
{
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format object.
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);

    if (types.isEmpty())
        return {};

    juce::String error;
    auto plugin = formats.createPluginInstance (*types[0], 48000.0, 512, error);

    if (plugin != nullptr)
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == "Behaviour")
                p->setValueNotifyingHost ((float) behaviour / (float) (p->getNumSteps() - 1));

    return plugin;
}
} // namespace

TEST (Bench, MeasuresTheVst3FixtureInTheBenchProgramAndSurvivesItsCrashAndHang)
{
    enum
    {
        gain = 0,
        crash = 5,
        hang = 6
    };

    const struct
    {
        const char* name;
        int behaviour;
    } cases[] = { { "gain", gain }, { "crash", crash }, { "hang", hang } };

    // The crash must end the bench program at once, as it does without the
    // sanitizer, not after the sanitizer's slow report of it.
    std::optional<test::ScopedEnv> sanitizerOptions;

    if constexpr (test::underThreadSanitizer)
    {
        const auto* options = std::getenv ("TSAN_OPTIONS");
        // Appends to any options already set instead of replacing them, with a colon as the
        // separator.
        sanitizerOptions.emplace ("TSAN_OPTIONS", juce::String (options != nullptr ? options : "") + ":" + test::faultsLeftToTheProgram());
    }

    for (const auto& c : cases)
    {
        auto plugin = makeVst3Fixture (c.behaviour);
        ASSERT_NE (plugin, nullptr) << c.name;

        int copiesMade = 0;
        Bench bench;
        bench.setWatchdogLimit (2.0);
        bench.setBenchExecutableLocator ([] { return juce::File (VESPERINE_BENCH_EXECUTABLE); });
        bench.setPluginUnderTest (
            *plugin, [&] { ++copiesMade; return std::unique_ptr<juce::AudioPluginInstance>(); }, 48000.0, 512);
        ASSERT_TRUE (bench.isMeasuringInBenchExecutable()) << c.name;

        // Ends on any of three outcomes: a fallback, a stop or a first record. The assertion after
        // it then rules out the fallback, so a load error is not mistaken for a crash or a long
        // wait.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            return ! bench.isMeasuringInBenchExecutable() || bench.isStopped() || resultsOf (bench)->measured != 0;
        },
                                                generousWaitMs))
            << c.name;

        ASSERT_TRUE (bench.isMeasuringInBenchExecutable()) << c.name << ": the bench program answered the fixture with a load error";

        if (c.behaviour == gain)
        {
            EXPECT_TRUE (measuresLevelChange (bench, halfGainDb));
        }
        else
        {
            // A crash ends the process, while a hang has to outlast the watchdog limit of two
            // seconds set above.
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return bench.isStopped(); }, generousWaitMs)) << c.name;
            const auto text = bench.getProblemText();
            EXPECT_TRUE (text.startsWith (c.behaviour == crash ? "The plugin crashed the bench"
                                                               : "The plugin stopped responding"))
                << text;
            EXPECT_TRUE (bench.retry()) << c.name;
            EXPECT_FALSE (bench.isStopped()) << c.name;
        }

        // Nothing of the plug-in ran in this process.
        EXPECT_EQ (copiesMade, 0) << c.name;
        EXPECT_EQ (bench.getInspector().getProcessedBlocks(), 0) << c.name;
    }
}

TEST (Bench, UnloadingOrSwitchingAwayFromABenchStuckInAPluginDoesNotWaitForIt)
{
    // The bench program stuck in the fixture's processing does not end when
    // told to; it is killed after a grace of a second, which the message
    // thread must not sit through.
    constexpr double graceMs = 1000.0;
    constexpr int hang = 6;

    auto hanging = makeVst3Fixture (hang);
    auto gain = makeVst3Fixture (0);
    ASSERT_NE (hanging, nullptr);
    ASSERT_NE (gain, nullptr);
    const auto noCopies = [] { return std::unique_ptr<juce::AudioPluginInstance>(); };

    for (const bool switching : { false, true })
    {
        SCOPED_TRACE (switching ? "switching to another plug-in" : "unloading");
        Bench bench;
        bench.setBenchExecutableLocator ([] { return juce::File (VESPERINE_BENCH_EXECUTABLE); });
        bench.setPluginUnderTest (*hanging, noCopies, 48000.0, 512);
        ASSERT_TRUE (bench.isMeasuringInBenchExecutable());

        // The remote may be gone after a fallback, hence the null check before asking it.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] {
            return bench.getRemote() != nullptr && bench.getRemote()->isProcessConfirmed() && bench.isMeasuring();
        },
                                                generousWaitMs));
        // Gives the program half a second to get into the fixture's processing. The check after it
        // makes sure that the Bench has not already given up on it.
        test::runMessageLoopFor (500);
        ASSERT_TRUE (bench.isMeasuring());

        const auto stuck = bench.getRemote()->getWorkerProcessId();
        // Opened before leaving, because the Bench then drops or replaces the remote that knows
        // the process id.
        const auto watch = platform::openProcessHandle (stuck);
        ASSERT_GE (watch, 0);

        const auto leaving = juce::Time::getMillisecondCounterHiRes();

        if (switching)
            bench.setPluginUnderTest (*gain, noCopies, 48000.0, 512);
        else
            bench.unload();

        // The limit is 800 ms, below the grace of 1000 ms, so a message thread that sat through
        // the grace would fail here.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - leaving, graceMs * 0.8);

        // The stuck program is still ended, and the new one is not.
        EXPECT_TRUE (platform::waitForProcessHandle (watch, generousWaitMs));
        ::close (watch);

        if (switching)
        {
            // Only a living program can publish this level change, so ending the old one has not
            // touched its successor.
            EXPECT_TRUE (measuresLevelChange (bench, halfGainDb));
            EXPECT_FALSE (bench.isStopped());
        }
    }
}

TEST (Bench, TheFirstPassComparesTheLatencyThePluginReportedOnceItHadProcessed)
{
    // The late_latency plug-in delays by 48 samples from its first block on
    // but reports it only in that block; the gain plug-in reports 3 at once
    // (and delays nothing).
    const auto late = test::vst2Fixture ("late_latency");
    const auto gain = test::vst2Fixture ("gain");

    for (const auto inBenchProgram : { false, true })
    {
        for (const auto asChain : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (inBenchProgram ? "bench program, " : "in process, ")
                                             << (asChain ? "a chain with a gain after it" : "the plug-in alone"));
            juce::String error;
            auto plugin = test::createVst2 (late, error);
            ASSERT_NE (plugin, nullptr) << error;
            // Nothing has been processed yet, so a latency read at this point would be the wrong
            // one to compare with.
            EXPECT_EQ (plugin->getLatencySamples(), 0);

            juce::AudioPluginFormatManager formats;
            formats.addFormat (new Vst2Format());
            ChainInstance chain (&formats);
            SlotFactory makeCopy = [&] { return test::createVst2 (late, error); };

            if (asChain)
            {
                // Moves the plug-in into the chain and leaves the pointer null. The choice of the
                // measured plug-in below therefore dereferences it only when there is no chain.
                chain.addSlot (std::move (plugin), {});
                chain.addSlot (test::createVst2 (gain, error), {});
                makeCopy = [&] { return std::unique_ptr<juce::AudioPluginInstance> (chain.duplicate (48000.0, 512)); };
            }

            auto& measured = asChain ? static_cast<juce::AudioPluginInstance&> (chain) : *plugin;
            // A chain reports the sum of its slots: 48 from the late plug-in plus 3 from the gain
            // makes 51.
            const auto expected = asChain ? 51 : 48;

            Bench bench;
            bench.setBenchExecutableLocator ([&] { return inBenchProgram ? juce::File (VESPERINE_BENCH_EXECUTABLE) : juce::File(); });
            bench.setPluginUnderTest (measured, makeCopy, 48000.0, 512);
            ASSERT_EQ (bench.isMeasuringInBenchExecutable(), inBenchProgram);

            // The first record published, the quick pass's, already holds the report.
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return resultsOf (bench)->measured != 0; }, generousWaitMs));
            const auto first = resultsOf (bench);
            EXPECT_EQ (first->reportedLatencySamples, expected);
            EXPECT_EQ (first->snapshot.latencyFound, 1);
            // The latency found in the audio is 48 in all four combinations, because the gain
            // reports 3 samples but does not delay. In a chain it therefore differs from the
            // reported 51.
            EXPECT_NEAR (first->snapshot.latencySamples, 48.0f, 0.05f);

            // The played instance never processed: it still reports nothing.
            EXPECT_EQ (measured.getLatencySamples(), asChain ? 3 : 0);
        }
    }
}

} // namespace vesperine
