/*
 * Compares a processor's public surface with tables of expected values: its parameters, bus
 * layouts, reported latency, prepared buffer sizes and the loudness filter's coefficients. The
 * parameter and bus tests read a processor that was never prepared, while the latency and sizing
 * tests build a ProcessorRig, whose constructor stops the analyser, sets link and role and then
 * prepares. Table rows run in a loop, with a label streamed into most checks so that a failure
 * names its row. Latency is read either after a direct call to updateReportedLatency or after
 * flushing the asynchronous update, so no message loop has to run.
 */
#include "ProcessorTestRig.h"

#include "fixtures/FixtureProcessors.h"
#include "engine/dsp/KWeighting.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

// One row for each parameter. The row's place in the table is the index the parameter must have,
// and defaultValue is in plain units, not 0 to 1.
struct ParameterCase
{
    const char* id;
    const char* name;
    float defaultValue;
};

} // namespace

TEST (Parameters, TwelveInHostOrderWithTheirNamesAndDefaults)
{
    // The order matters as much as the contents: both the processor's parameter list and the saved
    // tree are walked by index against it, so moving one row fails both loops.
    const ParameterCase expected[] = {
        { "role", "Role", 2.0f },
        { "link", "Link", 0.0f },
        { "monitor", "Monitor", 0.0f },
        { "match", "Gain Match", 1.0f },
        { "matchTime", "Match Time", 3.0f },
        { "deltaTrim", "Delta Trim", 0.0f },
        { "lock", "Lock Alignment", 0.0f },
        { "probe", "Probe", 0.0f },
        { "toneHz", "Test Frequency", 1000.0f },
        { "normalise", "Normalise at 1 kHz", 0.0f },
        { "source", "Source", 0.0f },
        { "probeLevel", "Probe Level", -12.0f },
    };

    VesperineProcessor processor;
    const auto& parameters = processor.getParameters();
    // This has to stop the test, because the loop below indexes the table by the processor's own
    // count and would read past its end if there were more parameters than rows.
    ASSERT_EQ (parameters.size(), (int) std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id) << "index " << i;
        EXPECT_EQ (parameter->getName (64), expected[i].name) << expected[i].id;
        EXPECT_EQ (parameter->getVersionHint(), 1) << expected[i].id;
        // JUCE keeps defaults normalised, so the value is converted back to plain units first; the
        // small margin absorbs the rounding of that round trip.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected[i].defaultValue, 1e-4f)
            << expected[i].id;
    }

    // The saved tree holds the same IDs, in the same order.
    const auto state = processor.getValueTreeState().copyState();
    EXPECT_EQ (state.getType().toString(), "VESPERINE");
    ASSERT_EQ (state.getNumChildren(), (int) std::size (expected));
    for (int i = 0; i < state.getNumChildren(); ++i)
        EXPECT_EQ (state.getChild (i).getProperty ("id").toString(), juce::String (expected[i].id));
}

TEST (Parameters, RangesSkewsAndLabels)
{
    // A point on a parameter's curve: the plain value that a normalised position must give, and
    // how far off it may be.
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        float tolerance;
        const char* label;
    };

    // The middle positions pin the skew. For toneHz, 0.5 must give 632 Hz, where an unskewed range
    // from 20 to 20000 would give 10010. deltaTrim is proportional at the points tested: 0.25
    // gives 9 and 0.5 gives 18.
    const Case cases[] = {
        { "toneHz", 0.5f, 632.0f, 0.01f, "Hz" },
        { "toneHz", 0.0f, 20.0f, 0.0f, "Hz" },
        { "toneHz", 1.0f, 20000.0f, 0.0f, "Hz" },
        { "matchTime", 0.5f, 2.8f, 0.005f, "s" },
        { "matchTime", 0.0f, 0.4f, 0.0f, "s" },
        { "deltaTrim", 0.5f, 18.0f, 0.0f, "dB" },
        { "deltaTrim", 0.25f, 9.0f, 0.0f, "dB" },
        { "probeLevel", 0.5f, -20.0f, 0.0f, "dBFS" },
        { "probeLevel", 0.0f, -40.0f, 0.0f, "dBFS" },
    };

    VesperineProcessor processor;

    for (const auto& c : cases)
    {
        auto* parameter = processor.getValueTreeState().getParameter (c.id);
        // A tolerance of 0 in the table still leaves 0.0001 for float rounding.
        EXPECT_NEAR (parameter->convertFrom0to1 (c.normalised), c.plain, c.tolerance + 1e-4f)
            << c.id << " at " << c.normalised;
        EXPECT_EQ (parameter->getLabel(), c.label) << c.id;
    }

    // Casting to a reference throws if the parameter is not a choice, which fails the test. The
    // order of the strings is part of the check, since a choice's plain value is its index: the
    // default match of 1 is "Loudness (LUFS)" and the default role of 2 is "Solo".
    const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (*processor.getValueTreeState().getParameter ("match")).choices;
    EXPECT_EQ (choices, juce::StringArray ({ "Off", "Loudness (LUFS)", "RMS", "Best Null (LS)" }));
    const auto& roles = dynamic_cast<juce::AudioParameterChoice&> (*processor.getValueTreeState().getParameter ("role")).choices;
    EXPECT_EQ (roles, juce::StringArray ({ "A - Pre (tap)", "B - Post (return)", "Solo" }));
}

TEST (ProcessorCore, BusRules)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool supported;
    };

    // Matching input and output is not enough: 5.1 to 5.1 is refused, and so is mono to stereo,
    // although each side is accepted when paired with itself.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    VesperineProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorCore, ReportedLatencyFollowsRoleAndWhatIsMeasured)
{
    // Declared outside the loop so that it outlives each rig, whose destructor takes the plug-in
    // out again.
    fixtures::DelayFixture chain (128.0, true);

    struct Case
    {
        Role role;
        bool withChain;
        int latency;
    };

    // Only Solo adds the plug-in's latency: 128 + 64 = 192. B stays at 64 and A at 0 even with the
    // same plug-in in place.
    const Case cases[] = {
        { Role::solo, true, 192 },
        { Role::solo, false, 64 },
        { Role::b, true, 64 },
        { Role::a, true, 0 },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig (c.role, 5);
        rig.setMeasured (c.withChain ? &chain : nullptr);
        rig->updateReportedLatency();
        EXPECT_EQ (rig->getLatencySamples(), c.latency) << "role " << (int) c.role << " chain " << c.withChain;
    }
}

TEST (ProcessorCore, ARoleChangeReachesTheReportedLatencyThroughTheAsynchronousUpdate)
{
    ProcessorRig rig (Role::solo, 5);
    // Runs any update left over from building the rig, so the pending one checked below can only
    // come from the role change.
    rig->handleUpdateNowIfNeeded();
    EXPECT_EQ (rig->getLatencySamples(), 64);

    setParameter (*rig, ParameterIds::role, (float) Role::a);
    // The parameter change only schedules the work; the reported latency moves when the update is
    // run.
    EXPECT_TRUE (rig->isUpdatePending());
    rig->handleUpdateNowIfNeeded();
    EXPECT_EQ (rig->getLatencySamples(), 0);
}

TEST (ProcessorCore, KWeightingCoefficientsAt48kHz)
{
    KWeightingFilter filter;
    filter.design (48000.0);

    // The published BS.1770 pre-filter and RLB high-pass at 48 kHz.
    EXPECT_NEAR (filter.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (filter.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (filter.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (filter.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (filter.shelf.a2, 0.73248077421585, 1e-9);
    // The numerator is compared exactly. Its terms sum to 0 (1 - 2 + 1), so a constant input gives
    // no output.
    EXPECT_EQ (filter.highPass.b0, 1.0);
    EXPECT_EQ (filter.highPass.b1, -2.0);
    EXPECT_EQ (filter.highPass.b2, 1.0);
    EXPECT_NEAR (filter.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (filter.highPass.a2, 0.99007225036621, 1e-9);
}

TEST (ProcessorCore, PrepareSizesTheGatheredStreamsForTheLargerOf4096AndTheBlock)
{
    struct Case
    {
        double rate;
        int block;
        int capacity;
    };

    // One case on each side of the floor: a block of 64 is raised to 4096, while 8192 is above it
    // and is used as it is.
    for (const auto& c : { Case { 44100.0, 64, 4096 }, Case { 96000.0, 8192, 8192 } })
    {
        ProcessorRig rig (Role::solo, 0, c.rate, c.block);
        EXPECT_EQ (rig->getComparison().getPendingCapacity(), c.capacity) << c.rate;
        EXPECT_EQ (rig->getAnalyzer().sampleRate.load(), c.rate);
        EXPECT_GE (inside (*rig).scratch().getNumChannels(), 2);
    }
}
