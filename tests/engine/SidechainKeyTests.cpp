#include "engine/measurements/SidechainKey.h"
#include "StageRig.h"
#include "hosting/HostedLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <memory>
#include <vector>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::StageRig;

/** Has a key input, but never listens to it. */
class DeafKeyFixture final : public FixtureInstance
{
public:
    DeafKeyFixture() : FixtureInstance ("Deaf key", true) {}
};

/** Has a key input that starts disabled and may never be switched on. */
class RefusedKeyFixture final : public FixtureInstance
{
public:
    RefusedKeyFixture() : FixtureInstance ("Refused key", true)
    {
        auto layout = getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
        setBusesLayout (layout);
    }

    bool isBusesLayoutSupported (const BusesLayout& l) const override
    {
        return FixtureInstance::isBusesLayoutSupported (l) && l.getChannelSet (true, 1).isDisabled();
    }
};

bool keyBusEnabled (juce::AudioProcessor& p) { return p.getBus (true, 1)->isEnabled(); }

bool isFresh (const SidechainKeyResult& r)
{
    const SidechainKeyResult fresh;
    return std::memcmp (&r, &fresh, sizeof (fresh)) == 0;
}

//==============================================================================
TEST (SidechainKey, KeyedCompressorGivesItsThresholdAndRatio)
{
    // Hard knee at -30 dBFS, 4:1, on the key's peak level.
    StageRig rig (std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, -30.0f, 4.0f, true));
    SidechainKeyResult result;

    ASSERT_TRUE (measureSidechainKey (rig.at (0.0, -12.0f), result));

    // 21 steps of 0.4 s and 64 samples; then 3 s and 64 samples for the key step.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 403264, 144064 }));
    EXPECT_EQ (result.keyBusReady, 1);
    EXPECT_EQ (result.measured, 1);
    EXPECT_EQ (result.used, 1);
    EXPECT_EQ (result.mainDbfs, -32.0f);
    EXPECT_EQ (result.stepHighDbfs, -12.0f);
    EXPECT_EQ (result.keyDbfs[0], -60.0f);
    EXPECT_EQ (result.keyDbfs[20], 0.0f);
    EXPECT_NEAR (result.mainGainDb[0], 0.0f, 0.01f);

    // The steps from -27 dBFS up lie on a line of slope -0.75.
    ASSERT_EQ (result.thresholdValid, 1);
    EXPECT_NEAR (result.thresholdDbfs, -30.0f, 0.3f);
    EXPECT_NEAR (result.ratio, 4.0f, 0.1f);

    // The key step: compressed while the key plays, at rest before it.
    EXPECT_EQ (result.pointCount, 1499);
    EXPECT_NEAR (result.stepGainBeforeDb, 0.0f, 0.05f);
    EXPECT_LT (result.stepGainDuringDb, -6.0f);
    EXPECT_GT (result.attackMs, 0.0f);
    EXPECT_LT (result.attackMs, 20.0f);
    EXPECT_GT (result.releaseMs, result.attackMs);

    EXPECT_FALSE (keyBusEnabled (rig.getPlugin()));
}

TEST (SidechainKey, DuckerReadsAsTheSteepestRatio)
{
    // One dB down for each dB of key above -40 dBFS.
    StageRig rig (std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, -40.0f, 1000.0f, true));
    SidechainKeyResult result;

    ASSERT_TRUE (measureSidechainKey (rig.at (0.0, -12.0f), result));

    EXPECT_EQ (result.used, 1);
    EXPECT_EQ (result.ratio, 100.0f);
}

TEST (SidechainKey, IgnoredKeyIsMeasuredButUnused)
{
    StageRig rig (std::make_unique<DeafKeyFixture>());
    SidechainKeyResult result;

    ASSERT_TRUE (measureSidechainKey (rig.at (0.0, -12.0f), result));

    EXPECT_EQ (result.keyBusReady, 1);
    EXPECT_EQ (result.measured, 1);
    EXPECT_EQ (result.used, 0);
    EXPECT_EQ (result.thresholdValid, 0);
    EXPECT_EQ (result.ratio, 0.0f);
    // The key step still runs; nothing moves, so no times.
    EXPECT_EQ (result.pointCount, 1499);
    EXPECT_NEAR (result.stepGainDuringDb, 0.0f, 0.01f);
    EXPECT_EQ (result.attackMs, -1.0f);
    EXPECT_EQ (result.releaseMs, -1.0f);
    EXPECT_FALSE (keyBusEnabled (rig.getPlugin()));
}

TEST (SidechainKey, RefusedKeyLayoutLeavesTheBlockAndThePassGoesOn)
{
    StageRig rig (std::make_unique<RefusedKeyFixture>());
    auto results = std::make_unique<BenchResults>();

    ASSERT_TRUE (measureAfterPinkNoise (rig.at (0.0, -12.0f, 1000.0f, false), *results));

    EXPECT_TRUE (isFresh (results->sidechainKey));
    EXPECT_TRUE (rig.statuses.contains ("the sidechain key"));
    EXPECT_EQ (rig.statuses[rig.statuses.size() - 1], "two-tone intermodulation");
    EXPECT_EQ (results->twoToneValid, 1);
}

TEST (SidechainKey, StoppedRenderStillSwitchesTheKeyOff)
{
    StageRig rig (std::make_unique<KeyedCompressorFixture>());
    const auto render = rig.context.render;
    rig.context.render = [render] (const std::vector<float>& main, std::vector<float>& out, const std::vector<float>* key) {
        render (main, out, key);
        return false;
    };
    SidechainKeyResult result;

    EXPECT_FALSE (measureSidechainKey (rig.at (0.0, -12.0f), result));
    EXPECT_EQ (result.keyBusReady, 1);
    EXPECT_EQ (result.measured, 0);
    EXPECT_FALSE (keyBusEnabled (rig.getPlugin()));
}

TEST (SidechainKey, AHostedVst3WithAKeyInputOffByDefaultIsMeasuredThroughIt)
{
    // The keyed VST3 fixture: stereo in and out and a key input that is off
    // by default (mono or stereo), ducking 0.75 dB per dB of key above -30 dBFS.
    // The fixture bundle is keyed in a process with this variable (the bench
    // executable started below inherits it).
    ::setenv ("VESPERINE_FIXTURE_KEYED", "1", 1);
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (types, VESPERINE_KEYED_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    configureHostedLayout (*instance);
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_FALSE (keyBusEnabled (*instance));

    StageRig rig (std::move (instance));
    SidechainKeyResult result;
    ASSERT_TRUE (measureSidechainKey (rig.at (0.0, -12.0f), result));

    EXPECT_EQ (result.keyBusReady, 1);
    EXPECT_EQ (result.measured, 1);
    EXPECT_EQ (result.used, 1);
    EXPECT_EQ (result.thresholdValid, 1);
    EXPECT_NEAR (result.thresholdDbfs, -30.0f, 0.5f);
    EXPECT_NEAR (result.ratio, 4.0f, 0.2f);
    EXPECT_NEAR (result.stepGainDuringDb, -0.75f * 18.0f, 0.2f) << "a key at -12 dBFS lies 18 dB above the threshold";
    EXPECT_GT (result.releaseMs, 0.0f);

    // Outside the stage the key is off and the main signal passes untouched.
    EXPECT_FALSE (keyBusEnabled (rig.getPlugin()));
    std::vector<float> sine (48000), output;
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25f * (float) std::sin (0.1 * (double) i);
    ASSERT_TRUE (rig.context.render (sine, output, nullptr));
    ASSERT_EQ (output.size(), sine.size());
    for (size_t i = 0; i < sine.size(); i += 97)
        ASSERT_FLOAT_EQ (output[i], sine[i]) << i;
}

TEST (SidechainKey, KeyBusLayouts)
{
    // A plug-in without a key input has nothing to switch.
    StageRig plain (std::make_unique<GainFixture>());
    EXPECT_FALSE (enableKeyBus (plain.context, true));

    // Switching on keeps a key bus that already matches the main bus untouched.
    StageRig keyed (std::make_unique<KeyedCompressorFixture>());
    EXPECT_TRUE (enableKeyBus (keyed.context, true));
    EXPECT_EQ (keyed.getPlugin().getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (enableKeyBus (keyed.context, false));
    EXPECT_FALSE (keyBusEnabled (keyed.getPlugin()));
    EXPECT_TRUE (enableKeyBus (keyed.context, true));
    EXPECT_EQ (keyed.getPlugin().getChannelLayoutOfBus (true, 1), juce::AudioChannelSet::stereo());

    StageRig refused (std::make_unique<RefusedKeyFixture>());
    EXPECT_FALSE (enableKeyBus (refused.context, true));
    EXPECT_TRUE (enableKeyBus (refused.context, false));
}

} // namespace
} // namespace vesperine
