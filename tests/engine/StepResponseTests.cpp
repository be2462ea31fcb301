#include "engine/measurements/StepResponse.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::StageRig;

constexpr double sampleRate = 48000.0;

//==============================================================================
TEST (StepResponse, UnityGainIsNotLevelDependent)
{
    StageRig rig (std::make_unique<GainFixture>());
    StepResponseResult result;

    ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

    // 6.5 s and 64 samples; 2 ms hops, the last whole hop before 6.5 s.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 312064 }));
    EXPECT_EQ (result.pointCount, 3249);
    EXPECT_EQ (result.valid, 1);
    EXPECT_EQ (result.levelDependent, 0);
    EXPECT_EQ (result.lowDbfs, -32.0f);
    EXPECT_EQ (result.highDbfs, -12.0f);
    EXPECT_NEAR (result.gainLowDb, 0.0f, 1.0e-4f);
    EXPECT_NEAR (result.gainHighDb, 0.0f, 1.0e-4f);
    EXPECT_EQ (result.crestValid, 0);

    for (float time : { result.attackMs, result.attack90Ms, result.releaseMs, result.release90Ms, result.burstReleaseMs })
        EXPECT_EQ (time, -1.0f);
}

TEST (StepResponse, TheOutputLevelIsInTheMeasureOfTheStepsLevels)
{
    // The levels plot draws the step's levels (a sine's peak) and the output
    // on one axis: a plain gain's output lies the gain above its input.
    for (const float gainDb : { 0.0f, 6.0206f, -10.0f })
    {
        SCOPED_TRACE (gainDb);
        StageRig rig (std::make_unique<GainFixture> (std::pow (10.0f, gainDb / 20.0f)));
        StepResponseResult result;
        ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

        for (const auto& [seconds, level] : { std::pair { 0.5, result.lowDbfs }, std::pair { 2.0, result.highDbfs },
                                              std::pair { 3.5, result.lowDbfs } })
            EXPECT_NEAR (result.outputDb[(int) (seconds * 500.0)], level + gainDb, 0.01f) << seconds << " s";
    }
}

TEST (StepResponse, SilentOutputHasNoStepResponse)
{
    // Its gains would be the floor under each level, 20 dB apart: a
    // "compressor" with 1 ms times.
    StageRig rig (std::make_unique<MuteFixture>());
    StepResponseResult result;

    ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

    EXPECT_EQ (result.valid, 0);
    EXPECT_EQ (result.levelDependent, 0);
    EXPECT_EQ (result.crestValid, 0);
    EXPECT_EQ (result.attackMs, -1.0f);
    EXPECT_EQ (result.releaseMs, -1.0f);
    EXPECT_EQ (rig.renderLengths.size(), 1u);
}

TEST (StepResponse, InstantGainChangeTakesOneMillisecond)
{
    // Latency-free at 48 kHz, the first frame searched is centred 1 ms after each step.
    StageRig rig (std::make_unique<StaticCompressorFixture> (-20.0f, 4.0f));
    StepResponseResult result;

    ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

    EXPECT_EQ (result.levelDependent, 1);
    EXPECT_NEAR (result.gainLowDb, 0.0f, 1.0e-3f);
    EXPECT_LT (result.gainHighDb, -1.0f);

    for (float time : { result.attackMs, result.attack90Ms, result.releaseMs, result.release90Ms, result.burstReleaseMs })
        EXPECT_NEAR (time, 1.0f, 1.0e-3f);

    EXPECT_NEAR (result.burstGainChangeDb, result.gainLowDb - result.gainHighDb, 0.05f);
    EXPECT_EQ (result.crestValid, 1);
}

/** The step stimulus, as the stage builds it, for working out what a fixture does with it. */
std::vector<float> stepStimulus (float testLevelDbfs)
{
    const double low = std::pow (10.0, (testLevelDbfs - 20.0) / 20.0);
    const double high = std::pow (10.0, testLevelDbfs / 20.0);
    std::vector<float> s ((size_t) (6.5 * sampleRate));

    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const bool up = (t >= 1.0 && t < 2.5) || (t >= 4.5 && t < (double) 4.55f);
        s[i] = (float) ((up ? high : low) * std::sin ((double) i * 2.0 * std::numbers::pi * 1000.0 / sampleRate));
    }

    return s;
}

/** The time in ms after fromSample at which the fixture's own dB gain has gone
    63.2 % of the way between its settled values around the step.
*/
double lawCrossingMs (const std::vector<float>& gainTrace, int fromSample, double settledFrom, double settledTo)
{
    const double target = settledFrom + 0.632 * (settledTo - settledFrom);

    for (size_t i = (size_t) fromSample; i < gainTrace.size(); ++i)
        if (settledTo < settledFrom ? gainTrace[i] <= target : gainTrace[i] >= target)
            return ((double) i - fromSample) / sampleRate * 1000.0;

    return -1.0;
}

double meanBetween (const std::vector<float>& trace, double t0, double t1)
{
    double sum = 0.0;
    const auto first = (size_t) (t0 * sampleRate), last = (size_t) (t1 * sampleRate);

    for (size_t i = first; i < last; ++i)
        sum += trace[i];

    return sum / (double) (last - first);
}

TEST (StepResponse, AttackAndReleaseMatchTheCompressorsOwnGainLaw)
{
    for (const auto& [attack, release] : { std::pair { 20.0f, 60.0f }, std::pair { 40.0f, 150.0f } })
    {
        StageRig rig (std::make_unique<CompressorFixture> (attack, release, -30.0f, 4.0f));
        StepResponseResult result;
        ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

        // The same stimulus sample by sample through a second instance, reading its dB gain.
        CompressorFixture twin (attack, release, -30.0f, 4.0f);
        twin.prepareToPlay (sampleRate, 1);
        juce::AudioBuffer<float> one (2, 1);
        juce::MidiBuffer midi;
        const auto stimulus = stepStimulus (-12.0f);
        std::vector<float> trace;

        for (float x : stimulus)
        {
            one.setSample (0, 0, x);
            one.setSample (1, 0, x);
            twin.processBlock (one, midi);
            trace.push_back (twin.gainDb);
        }

        const double low = meanBetween (trace, 0.8, 0.99), high = meanBetween (trace, 2.3, 2.49);
        const double expectedAttack = lawCrossingMs (trace, 48000, low, high);
        const double expectedRelease = lawCrossingMs (trace, 120000, high, low);

        SCOPED_TRACE (attack);
        ASSERT_EQ (result.levelDependent, 1);
        EXPECT_NEAR (result.attackMs, expectedAttack, 2.0);
        EXPECT_NEAR (result.releaseMs, expectedRelease, 2.0);
        EXPECT_GT (result.attack90Ms, result.attackMs);
        EXPECT_GT (result.release90Ms, result.releaseMs);
    }
}

TEST (StepResponse, PeakDetectorTurnsNoiseDownMoreThanASine)
{
    StageRig rig (std::make_unique<CompressorFixture> (1.0f, 100.0f, -30.0f, 4.0f));
    StepResponseResult result;

    ASSERT_TRUE (measureStepResponse (rig.at (0.0, -12.0f), result));

    ASSERT_EQ (result.crestValid, 1);
    EXPECT_LT (result.noiseGainDb, result.sineGainDb - 1.0f);
    // Two renders of 2.5 s for the crest test after the step.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 312064, 120000, 120000 }));
}

TEST (StepResponse, OvertakenFullPassStopsAfterTheEnvelope)
{
    StageRig rig (std::make_unique<GainFixture>());
    rig.holds = false;
    StepResponseResult result;

    EXPECT_FALSE (measureStepResponse (rig.at (0.0, -12.0f), result));
    EXPECT_EQ (result.valid, 1);
}

TEST (StepResponse, MedianIsTheUpperMiddleValue)
{
    const float gains[] { 1.0f, 5.0f, 3.0f, 2.0f };
    const int hop = envelopeHop (sampleRate);

    EXPECT_EQ (hop, 96);
    // Frame 0 is centred at 1 ms, frame 3 at 7 ms.
    EXPECT_EQ (medianGainBetween (gains, 4, sampleRate, hop, 0.001, 0.007), 3.0f);
    EXPECT_EQ (medianGainBetween (gains, 4, sampleRate, hop, 0.001, 0.001), 1.0f);
    // Times beyond the envelope are kept inside it.
    EXPECT_EQ (medianGainBetween (gains, 4, sampleRate, hop, 0.5, 0.9), 2.0f);
    EXPECT_EQ (medianGainBetween (gains, 0, sampleRate, hop, 0.0, 1.0), 0.0f);
}

TEST (StepResponse, CrossingSearchLooksInTheDirectionOfTravel)
{
    std::vector<float> gains (100, 0.0f);

    for (int j = 50; j < 100; ++j)
        gains[(size_t) j] = 6.0f; // an expander's rise at 0.1 s

    const int hop = envelopeHop (sampleRate);
    // Frame 50 is centred at 0.101 s.
    EXPECT_NEAR (crossingTimeMs (gains.data(), 100, sampleRate, hop, 0.1, 0.2, 0.0f, 6.0f, 0.632f), 1.0f, 1.0e-4f);
    EXPECT_EQ (crossingTimeMs (gains.data(), 100, sampleRate, hop, 0.1, 0.2, 6.0f, 0.0f, 0.632f), -1.0f);
    // A window that closes before the rise finds nothing.
    EXPECT_EQ (crossingTimeMs (gains.data(), 100, sampleRate, hop, 0.0, 0.1, 0.0f, 6.0f, 0.632f), -1.0f);
}

} // namespace
} // namespace vesperine
