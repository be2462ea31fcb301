/*
 * Checks a sweep that sets one plug-in parameter to a row of values and measures response, level,
 * latency and distortion at each, using a fixture whose gain, polarity and delay are known
 * exactly. A test puts the fixture in a rig, has sweeping() add the noise source, workspace and
 * parameter choice to the rig's context, passes that to measureSettingSweep with the working
 * block, and reads the outcome from the rig's record. The context holds pointers into the
 * PinkNoisePass, which must outlive the call. The final test takes the same fixture through
 * Inspector and waits for the results to arrive.
 */
#include "engine/inspector/Inspector.h"
#include "engine/measurements/SettingSweep.h"
#include "SweepRig.h"

#include <gtest/gtest.h>

#include "support/InspectorWaits.h"

#include "hosting/ProcessorDefaults.h"

#include <array>

#include <cmath>
#include <thread>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::SweepRig;

//==============================================================================
/** A gain with settings of every kind: a continuous gain in dB, a polarity
    switch and a five-way choice that does nothing. A plain processor, since a
    plug-in instance may only hold hosted parameters.
*/
class SettingsFixture final : public vesperine::ProcessorDefaults<>
{
public:
    /** Optionally late by a whole number of samples, reported as latency or not. */
    explicit SettingsFixture (int delaySamples = 0, bool reportDelay = false)
        : ProcessorDefaults (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          delay (delaySamples)
    {
        // The audio is delayed in both cases; this decides whether the host is told.
        if (reportDelay)
            setLatencySamples (delaySamples);

        // The processor owns the parameters it is given, so the raw pointers stay good for its
        // lifetime. The order of the three calls fixes the indices that gainIndex, invertIndex and
        // modeIndex rely on.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (-12.0f, 12.0f), 0.0f,
                                                            juce::AudioParameterFloatAttributes()
                                                                .withLabel ("dB")
                                                                .withStringFromValueFunction ([] (float v, int) {
                                                                    // No unit here: the label supplies it, which is why
                                                                    // value texts read "-12.0 dB" while status lines
                                                                    // read "Gain at -12.0".
                                                                    return juce::String (v, 1);
                                                                })));
        addParameter (invert = new juce::AudioParameterBool (juce::ParameterID { "invert", 1 }, "Invert", false));
        addParameter (mode = new juce::AudioParameterChoice (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "A", "B", "C", "D", "E" }, 2));
    }

    void reset() override
    {
        for (auto& line : lines)
            line.assign ((size_t) delay + 1, 0.0f);
        position = 0;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (juce::Decibels::decibelsToGain (gain->get()) * (invert->get() ? -1.0f : 1.0f));

        if (delay == 0)
            return;

        // Covers a processor that plays before anything has called reset(): the rings start empty,
        // and indexing them would run out of bounds.
        if (lines[0].size() != (size_t) delay + 1)
            reset();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
            {
                // The slot after the one just written is the oldest. With a delay of 2 the ring
                // has 3 slots: sample 5 goes into slot 2 and slot 0 is read, which still holds
                // sample 3.
                auto& line = lines[(size_t) ch];
                line[(size_t) position] = buffer.getSample (ch, i);
                buffer.setSample (ch, i, line[(size_t) ((position + 1) % (delay + 1))]);
            }
            position = (position + 1) % (delay + 1);
        }
    }

    const juce::String getName() const override { return "Settings"; }

    juce::AudioParameterFloat* gain;
    juce::AudioParameterBool* invert;
    juce::AudioParameterChoice* mode;

private:
    int delay = 0;
    std::array<std::vector<float>, 2> lines;
    int position = 0;
};

constexpr int gainIndex = 0, invertIndex = 1, modeIndex = 2;

/** What the pink noise of each sweep step needs: a noise generator and a workspace. */
struct PinkNoisePass
{
    // A fixed seed repeats the same noise from run to run, so the tight limits in the tests do not
    // depend on chance.
    juce::Random random { 42 };
    SpectrumWorkspace workspace;
};

/** The rig's context for a setting sweep of parameter in userSteps at the given test signal. */
StageContext sweeping (SweepRig& rig, PinkNoisePass& pinkNoise, int parameter, int userSteps, float levelDbfs,
                       float frequencyHz)
{
    auto context = rig.at (0.0, levelDbfs, frequencyHz);
    context.random = &pinkNoise.random;
    context.workspace = &pinkNoise.workspace;
    context.sweepParameter = parameter;
    context.sweepSteps = userSteps;
    return context;
}

//==============================================================================
TEST (SettingSweep, StepsComeFromTheParameterOrTheUsersClampedCount)
{
    SettingsFixture settings;

    // A switch and a choice bring their own number of values, and the count asked for is ignored,
    // whether it is larger or smaller.
    EXPECT_EQ (settingSweepStepCount (*settings.invert, 9), 2);
    EXPECT_EQ (settingSweepStepCount (*settings.mode, 9), 5);
    EXPECT_EQ (settingSweepStepCount (*settings.mode, 2), 5);

    // A continuous parameter takes the asked count, held between 2 and 17: -3 becomes 2 and 40
    // becomes 17.
    for (auto [asked, used] : { std::pair { 9, 9 }, { 1, 2 }, { -3, 2 }, { 2, 2 }, { 17, 17 }, { 40, 17 } })
        EXPECT_EQ (settingSweepStepCount (*settings.gain, asked), used) << asked;
}

TEST (SettingSweep, ValueTextCarriesTheLabelOnce)
{
    struct Case
    {
        const char* text;
        const char* label;
        const char* expected;
    };

    // A label already at the end of the text is not added again, spaces around both parts are
    // trimmed, and an empty label leaves no trailing space.
    for (auto c : { Case { "3.0 dB", "dB", "3.0 dB" }, Case { "3.0", "dB", "3.0 dB" }, Case { "3.0", "", "3.0" },
                    Case { " 3.0 ", " dB ", "3.0 dB" }, Case { "-inf", "%", "-inf %" } })
    {
        juce::AudioParameterFloat parameter (juce::ParameterID { "p", 1 }, "P", { 0.0f, 1.0f }, 0.5f,
                                             juce::AudioParameterFloatAttributes()
                                                 .withLabel (c.label)
                                                 .withStringFromValueFunction ([t = juce::String (c.text)] (float, int) {
                                                     return t;
                                                 }));
        EXPECT_EQ (settingSweepValueText (parameter, 0.5f), c.expected) << c.text << " / " << c.label;
    }
}

TEST (SettingSweep, EachKindOfParameterIsSweptAtItsSteps)
{
    struct Case
    {
        int index;
        int userSteps;
        std::vector<float> values;
        std::vector<juce::String> texts;
    };

    // Step k sits at k / (steps - 1). For the gain's nine steps that is 0.125 apart, and 0.125 of
    // its 24 dB range is 3 dB: step 1 reads -12 + 3 = -9 dB.
    const Case cases[] {
        { invertIndex, 9, { 0.0f, 1.0f }, { "Off", "On" } },
        { modeIndex, 9, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, { "A", "B", "C", "D", "E" } },
        { gainIndex, 9, { 0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f }, { "-12.0 dB", "-9.0 dB", "-6.0 dB", "-3.0 dB", "0.0 dB", "3.0 dB", "6.0 dB", "9.0 dB", "12.0 dB" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // A new rig per case keeps the status list to the lines of one sweep.
        SweepRig rig (std::make_unique<SettingsFixture>());
        PinkNoisePass pinkNoise;

        ASSERT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, c.index, c.userSteps, -12.0f, 1000.0f),
                                          rig.working->settingSweep));

        const auto& sweep = rig.record->settingSweep;
        const auto steps = (int) c.values.size();
        EXPECT_EQ (sweep.parameterIndex, c.index);
        EXPECT_EQ (sweep.parameterName, rig.plugin().getParameters()[c.index]->getName (48));
        EXPECT_EQ (sweep.stepCount, steps);
        EXPECT_EQ (sweep.stepsDone, steps);
        ASSERT_EQ (rig.rig.statuses.size(), steps);

        for (int k = 0; k < steps; ++k)
        {
            EXPECT_EQ (sweep.valueNormalised[k], c.values[(size_t) k]);
            EXPECT_EQ (sweep.valueTexts[k], c.texts[(size_t) k]);
            EXPECT_TRUE (rig.rig.statuses[k].startsWith ("the setting sweep, " + sweep.parameterName + " at "));
        }
    }
}

TEST (SettingSweep, EveryStepMeasuresResponseLevelAndThd)
{
    SweepRig rig (std::make_unique<SettingsFixture>());
    PinkNoisePass pinkNoise;

    ASSERT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, gainIndex, 5, -12.0f, 1000.0f),
                                      rig.working->settingSweep));

    const auto& sweep = rig.record->settingSweep;
    ASSERT_EQ (sweep.stepsDone, 5);
    EXPECT_EQ (rig.rig.statuses[0], "the setting sweep, Gain at -12.0");
    EXPECT_EQ (rig.rig.statuses[4], "the setting sweep, Gain at 12.0");

    for (int k = 0; k < 5; ++k)
    {
        const float gainDb = -12.0f + 6.0f * (float) k;
        SCOPED_TRACE (gainDb);
        EXPECT_NEAR (sweep.levelChangeDb[k], gainDb, 0.05f);
        EXPECT_NEAR (sweep.latencySamples[k], 0.0f, 0.01f);
        EXPECT_LT (sweep.thdDb[k], -100.0f);
        // A gain is flat over frequency, so one point stands for the curve.
        EXPECT_NEAR (sweep.responseDb[k][120], gainDb, 0.05f);
        EXPECT_EQ (sweep.pointValid[k][120], 1);
    }

    // A polarity switch: the same level either way.
    ASSERT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, invertIndex, 9, -12.0f, 1000.0f),
                                      rig.working->settingSweep));
    EXPECT_NEAR (rig.record->settingSweep.levelChangeDb[1], 0.0f, 0.05f);
}

TEST (SettingSweep, ALatePluginIsMeasuredAtItsLatency)
{
    // A reported 64-sample latency, and a 37-sample delay the plug-in keeps to itself.
    for (const auto& [delay, reported] : { std::pair { 64, true }, std::pair { 37, false } })
    {
        SCOPED_TRACE (testing::Message() << delay << (reported ? " reported" : " unreported"));
        SweepRig rig (std::make_unique<SettingsFixture> (delay, reported));
        PinkNoisePass pinkNoise;

        ASSERT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, gainIndex, 3, -12.0f, 1000.0f),
                                          rig.working->settingSweep));

        const auto& sweep = rig.record->settingSweep;
        ASSERT_EQ (sweep.stepsDone, 3);

        for (int k = 0; k < 3; ++k)
        {
            const float gainDb = -12.0f + 12.0f * (float) k;
            SCOPED_TRACE (gainDb);
            EXPECT_NEAR (sweep.levelChangeDb[k], gainDb, 0.05f);
            // The true delay is expected in both cases, so the unreported 37 samples must be found
            // from the audio and the reported 64 must not be subtracted from the reading.
            EXPECT_NEAR (sweep.latencySamples[k], (float) delay, 0.01f);
            EXPECT_LT (sweep.thdDb[k], -100.0f);
            EXPECT_NEAR (sweep.responseDb[k][120], gainDb, 0.05f);
        }
    }
}

TEST (SettingSweep, InterruptionAtStepFiveKeepsFiveStepsAndRestoresTheParameter)
{
    SweepRig rig (std::make_unique<SettingsFixture>());
    PinkNoisePass pinkNoise;
    auto& settings = dynamic_cast<SettingsFixture&> (rig.plugin());
    // 0.3 lies between the sweep's steps 0.25 and 0.375, so a value left over from the sweep
    // cannot pass for the restored one.
    settings.getParameters()[gainIndex]->setValue (0.3f);

    // With 6 here the sweep finishes five of its nine steps, and the sixth leaves nothing in the
    // record.
    rig.restart (6);
    EXPECT_FALSE (measureSettingSweep (sweeping (rig, pinkNoise, gainIndex, 9, -12.0f, 1000.0f),
                                       rig.working->settingSweep));

    const auto& sweep = rig.record->settingSweep;
    EXPECT_EQ (sweep.stepCount, 9);
    EXPECT_EQ (sweep.stepsDone, 5);
    EXPECT_EQ (sweep.valueTexts[4], "0.0 dB");
    EXPECT_TRUE (sweep.valueTexts[5].isEmpty());
    EXPECT_EQ (settings.getParameters()[gainIndex]->getValue(), 0.3f);
}

TEST (SettingSweep, SilentTestLevelSweepsWithSilence)
{
    SweepRig rig (std::make_unique<SettingsFixture>());
    PinkNoisePass pinkNoise;

    ASSERT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, invertIndex, 9, -100.0f, 1000.0f),
                                      rig.working->settingSweep));

    const auto& sweep = rig.record->settingSweep;
    ASSERT_EQ (sweep.stepsDone, 2);

    for (int k = 0; k < 2; ++k)
    {
        // Compared exactly: silence gives no ratio to measure, so the distortion reads its floor
        // and the level change zero.
        EXPECT_EQ (sweep.thdDb[k], -160.0f);
        EXPECT_EQ (sweep.levelChangeDb[k], 0.0f);
    }
}

TEST (SettingSweep, NoParameterEmptiesTheBlock)
{
    SweepRig rig (std::make_unique<SettingsFixture>());
    PinkNoisePass pinkNoise;

    // The fixture has parameters 0 to 2, so 3 is the first index past the end.
    for (int index : { -1, 3, 1000 })
    {
        // Old results are planted to show that a sweep without a parameter clears them instead of
        // leaving them in the record.
        rig.record->settingSweep.parameterIndex = 0;
        rig.record->settingSweep.stepsDone = 3;
        rig.record->settingSweep.valueTexts[0] = "left over";

        EXPECT_TRUE (measureSettingSweep (sweeping (rig, pinkNoise, index, 9, -12.0f, 1000.0f),
                                          rig.working->settingSweep));
        EXPECT_EQ (rig.record->settingSweep.parameterIndex, -1);
        EXPECT_EQ (rig.record->settingSweep.stepsDone, 0);
        EXPECT_TRUE (rig.record->settingSweep.valueTexts[0].isEmpty());
        EXPECT_TRUE (rig.rig.renderLengths.empty());
    }
}

//==============================================================================
using test::waitForResults;

TEST (SettingSweep, InspectorSweepsAfterTheFullPassAndThenEveryStageBehindIt)
{
    Inspector inspector;
    // Set before the processor arrives, so the first pass already includes the sweep.
    inspector.setSettingSweep (gainIndex, 3);
    inspector.setProcessor (std::make_unique<SettingsFixture>(), 48000.0, 512);

    auto results = std::make_unique<BenchResults>();
    // The count has to be above zero, or a level map that has not begun would pass as 0 of 0.
    ASSERT_TRUE (waitForResults (inspector, *results, [] (const BenchResults& r) {
        return r.levelMap.count > 0 && r.levelMap.done == r.levelMap.count;
    }));

    // Checked after the level map is complete, so the sweep's results must survive the stages that
    // follow it.
    EXPECT_EQ (results->settingSweep.parameterIndex, gainIndex);
    EXPECT_EQ (results->settingSweep.stepsDone, 3);
    EXPECT_NEAR (results->settingSweep.levelChangeDb[2], 12.0f, 0.1f);
    EXPECT_EQ (results->distortionSweep.done, 43);
    EXPECT_EQ (results->levelMap.done, 31);

    // Another parameter: its sweep replaces the old one.
    inspector.setSettingSweep (invertIndex, 3);
    // The predicate waits for two steps although three were asked for, since a switch has two
    // values. Testing the index as well keeps the finished gain sweep from matching.
    ASSERT_TRUE (waitForResults (inspector, *results, [] (const BenchResults& r) {
        return r.settingSweep.parameterIndex == invertIndex && r.settingSweep.stepsDone == 2;
    }));
    EXPECT_EQ (results->settingSweep.valueTexts[1], "On");
}

} // namespace
} // namespace vesperine
