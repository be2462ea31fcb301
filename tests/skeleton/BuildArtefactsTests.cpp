/*
 * Checks the built plug-in bundles and programs by loading or starting them, and the in-process
 * fixture processors by comparing their output with known numbers. Bundles are opened through
 * loadVst3(), and processOnce() then sends a single block of constant level through the plug-in.
 * The programs run as child processes and are judged by whether they end, and with which exit
 * code. The paths of the artefacts come from VESPERINE_ macros.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "fixtures/FixtureProcessors.h"

#include <csignal>

namespace
{

// Creates the first plug-in type found in the bundle, for 48 kHz and blocks of 512. On failure the
// result is null and error holds the reason, so callers check the pointer first. The caller still
// has to call prepareToPlay() before processing.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundlePath, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + bundlePath;
        return {};
    }
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// Fills both channels with one level, processes a single block and returns the last sample of the
// first channel. The block must not be longer than the size the plug-in was prepared for.
float processOnce (juce::AudioPluginInstance& p, float inputLevel, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, inputLevel);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer.getSample (0, blockSize - 1);
}

// Only builds the path, in the folder a VST3 bundle uses for 64-bit Intel Linux; whether the file
// exists is left to the caller.
juce::File bundleBenchExecutable (const juce::String& bundle)
{
    return juce::File (bundle).getChildFile ("Contents/x86_64-linux/Vesperine Bench");
}

} // namespace

TEST (BuildArtefacts, FixtureBundleLoadsAndFollowsItsBehaviourParameter)
{
    juce::String error;
    auto plugin = loadVst3 (VESPERINE_FIXTURE_VST3, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Vesperine Fixture");

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_NEAR (processOnce (*plugin, 0.25f), 0.125f, 1e-6f) << "gain behaviour halves the input";

    // Switch to the delay behaviour through the state, as a host restoring it would.
    juce::AudioProcessorParameter* behaviour = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "Behaviour")
            behaviour = p;
    ASSERT_NE (behaviour, nullptr);
    // Parameter values are normalised to the range 0 to 1 here, and one sixth selects the delay
    // behaviour.
    behaviour->setValueNotifyingHost (1.0f / 6.0f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->releaseResources();
    // The first instance is gone before the second is created, so the behaviour can only come back
    // through the saved bytes.
    plugin.reset();

    plugin = loadVst3 (VESPERINE_FIXTURE_VST3, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 64) << "delay behaviour survives the state round trip";
    // A block of 32 ends well inside the delay of 64, so the sample read, number 31, is still
    // silent although the input is 0.5.
    EXPECT_NEAR (processOnce (*plugin, 0.5f, 32), 0.0f, 1e-6f) << "the first 64 samples are the delay line's silence";
    plugin->releaseResources();
}

TEST (BuildArtefacts, VesperineBundleLoadsAndHoldsTheBenchExecutable)
{
    juce::String error;
    auto plugin = loadVst3 (VESPERINE_VST3, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Vesperine");

    const auto bench = bundleBenchExecutable (VESPERINE_VST3);
    EXPECT_TRUE (bench.existsAsFile()) << bench.getFullPathName();
    EXPECT_TRUE (bench.hasFileExtension ("")) << "no Windows extension on Linux";
    // The bench program is needed beside the standalone program as well as inside the bundle.
    EXPECT_TRUE (juce::File (VESPERINE_STANDALONE_PROGRAM).getSiblingFile ("Vesperine Bench").existsAsFile());
}

TEST (BuildArtefacts, BenchExecutableWithoutALinkExitsZeroAtOnce)
{
    // Both copies are tried: the one that was built and the one inside the bundle.
    for (const auto& program : { juce::String (VESPERINE_BENCH_EXECUTABLE),
                                 bundleBenchExecutable (VESPERINE_VST3).getFullPathName() })
    {
        juce::ChildProcess child;
        // Passing the path as an array element keeps the space in the program's name from
        // splitting it into two arguments.
        ASSERT_TRUE (child.start (juce::StringArray { program }, 0)) << program;
        ASSERT_TRUE (child.waitForProcessToFinish (10000)) << program;
        EXPECT_EQ (child.getExitCode(), 0u) << program;
    }
}

TEST (BuildArtefacts, StandaloneProgramStaysUpUntilStopped)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { VESPERINE_STANDALONE_PROGRAM }, 0));
    // Staying up can only be shown by waiting; a program that fails during its first three seconds
    // is caught by the next line.
    juce::Thread::sleep (3000);
    EXPECT_TRUE (child.isRunning()) << "the standalone program ended on its own";
    // Ends the program by force, so this test says nothing about a clean exit. The wait after it
    // gives the process time to go before the test returns.
    child.kill();
    child.waitForProcessToFinish (5000);
}

//==============================================================================
TEST (Fixtures, InProcessFixturesBehaveAsTheyClaim)
{
    using namespace vesperine::fixtures;

    struct Case
    {
        const char* name;
        // A factory rather than an instance, so that each case is run on a new processor.
        std::function<std::unique_ptr<FixtureInstance>()> make;
        float input, expected;
    };

    // Worked values: even order gives -0.5 + 0.5 * 0.25 = -0.375. The compressor's input of 1.0 is
    // 0 dB, 20 dB over the threshold; a ratio of 4 leaves 5 dB of that, so -15 dB is expected. The
    // tanh case expects 1.0 at full scale, where a plain tanh (3) would give about 0.995.
    const Case cases[] = {
        { "gain 0.5", [] { return std::make_unique<GainFixture> (0.5f); }, 0.4f, 0.2f },
        { "polarity", [] { return std::make_unique<PolarityFixture>(); }, 0.4f, -0.4f },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, 0.4f, 0.0f },
        { "tanh", [] { return std::make_unique<TanhClipperFixture> (3.0f); }, 1.0f, 1.0f },
        { "even order", [] { return std::make_unique<EvenOrderFixture> (0.5f); }, -0.5f, -0.375f },
        { "asymmetric", [] { return std::make_unique<AsymmetricClipperFixture> (0.5f); }, 0.8f, 0.5f },
        { "static compressor", [] { return std::make_unique<StaticCompressorFixture> (-20.0f, 4.0f); }, 1.0f,
          juce::Decibels::decibelsToGain (-15.0f) },
    };

    for (const auto& c : cases)
    {
        auto p = c.make();
        p->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, c.input), buffer.setSample (1, i, c.input);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        // The input is constant, so the last sample is enough to show the level the fixture
        // settles at.
        EXPECT_NEAR (buffer.getSample (0, 63), c.expected, 1e-5f) << c.name;
    }
}

TEST (Fixtures, DelayFixtureShiftsByWholeAndFractionalSamples)
{
    using vesperine::fixtures::DelayFixture;

    for (const auto delay : { 10.0, 10.25 })
    {
        DelayFixture p (delay, true);
        p.prepareToPlay (48000.0, 64);
        // The reported latency is the whole part of the delay, 10 in both cases.
        EXPECT_EQ (p.getLatencySamples(), 10);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        const auto frac = (float) (delay - 10.0);
        // The impulse is shared between two neighbouring samples: a delay of 10.25 gives 0.75 at
        // sample 10 and 0.25 at sample 11, while a delay of 10 leaves it whole at sample 10.
        EXPECT_NEAR (buffer.getSample (0, 10), 1.0f - frac, 1e-6f) << delay;
        EXPECT_NEAR (buffer.getSample (0, 11), frac, 1e-6f) << delay;
    }
}
