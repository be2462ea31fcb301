/*
 * Checks the numbers behind gain matching, reference alignment and monitor mixing by playing noise
 * or a sine through a ProcessorRig and reading the processor's comparison state between blocks.
 * The analyser's lag and polarity are set by hand, so the alignment is known exactly: the
 * processed signal comes out 64 samples late and the reference is read 64 samples plus the lag
 * late. The signals are functions of channel and sample position, which lets a test recompute what
 * an output sample should be. Statistics and gains move block by block, so a setting shows its
 * effect only in blocks played after it.
 */
#include "ProcessorTestRig.h"

#include "engine/dsp/FractionalDelay.h"
#include "fixtures/FixtureProcessors.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** Runs a Solo processor with a plug-in for a number of seconds of noise. */
juce::AudioBuffer<float> runSolo (ProcessorRig& solo, double seconds)
{
    juce::AudioBuffer<float> out;
    // The cast rounds down: 5 s at 48 kHz in blocks of 256 is 937.5, so 937 blocks run. Just the
    // last block's output is returned, and it is empty if the time is shorter than one block.
    const auto blocks = (int) (seconds * solo.sampleRate / solo.block);
    for (int block = 0; block < blocks; ++block)
        out = solo.process (2, noiseSample);
    return out;
}

} // namespace

TEST (GainMatch, TargetsByModeAndPolarity)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginInstance>()> make;
        bool inverted;
        int match;
        float target;
        float targetTolerance;
        float loudnessDifference;
        // A negative value is the limit the null must get under; a positive one marks a case
        // without a null, which is checked against -20 dB instead.
        float nullBelow; // dB
    };

    // A 6 dB boost is a factor of 1.9952623, and its match is the inverse, 0.501187. The clamped
    // cases would need factors of 100 and 0.01 to make up 40 dB, but the target stops at 31.6 and
    // 0.0316, about 30 dB either way.
    const Case cases[] = {
        { "+6 dB, loudness", [] { return std::make_unique<fixtures::GainFixture> (1.9952623f); }, false, 1, 0.501187f, 1e-3f, 6.0f, -60.0f },
        { "+6 dB, RMS", [] { return std::make_unique<fixtures::GainFixture> (1.9952623f); }, false, 2, 0.501187f, 1e-3f, 6.0f, -60.0f },
        { "+6 dB, best null", [] { return std::make_unique<fixtures::GainFixture> (1.9952623f); }, false, 3, 0.501187f, 1e-3f, 6.0f, -60.0f },
        { "-6 dB, off", [] { return std::make_unique<fixtures::GainFixture> (0.5011872f); }, false, 0, 1.0f, 0.0f, -6.0f, 1.0f },
        { "inverted, best null", [] { return std::make_unique<fixtures::PolarityFixture>(); }, true, 3, 1.0f, 1e-4f, 0.0f, -100.0f },
        { "-40 dB, clamped", [] { return std::make_unique<fixtures::GainFixture> (0.01f); }, false, 1, 31.6f, 1e-4f, -40.0f, 1.0f },
        { "+40 dB, clamped", [] { return std::make_unique<fixtures::GainFixture> (100.0f); }, false, 2, 0.0316f, 1e-6f, 40.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto plugin = c.make();
        ProcessorRig solo (Role::solo, 0, 48000.0, 256);
        solo.setMeasured (plugin.get());
        solo.setAnalyzerLag (0.0f, c.inverted);
        setParameter (*solo, ParameterIds::match, (float) c.match);
        setParameter (*solo, ParameterIds::matchTime, 0.4f);

        // Five seconds are 12.5 match times of 0.4 s, so only about e^-12.5, or 4 millionths, of
        // the starting state is left in the averages.
        runSolo (solo, 5.0);

        const auto& comparison = solo->getComparison();
        EXPECT_NEAR (comparison.matchTarget, c.target, c.targetTolerance) << c.name;
        EXPECT_NEAR (comparison.matchGain, c.target, c.target * 1e-3f) << c.name;
        EXPECT_NEAR (comparison.loudnessDifferenceDb.load(), c.loudnessDifference, 0.05f) << c.name;

        if (c.nullBelow < 0.0f)
            EXPECT_LT (comparison.nullDepthDb.load(), c.nullBelow) << c.name;
        else
            EXPECT_GT (comparison.nullDepthDb.load(), -20.0f) << c.name << ": no null without a matching gain";

        // The local pointer still owns the plug-in, so the processor is made to let go of it
        // before it is destroyed at the end of the pass.
        solo.setMeasured (nullptr);
    }
}

TEST (GainMatch, ANegativeCorrelationLeavesTheBestNullTargetAlone)
{
    // Polarity not recognised: S2 is negative, so least squares gives no update.
    fixtures::PolarityFixture plugin;
    ProcessorRig solo (Role::solo, 0, 48000.0, 256);
    solo.setMeasured (&plugin);
    // The plug-in inverts while the analyser's answer says it does not, which is what makes the
    // correlation negative.
    solo.setAnalyzerLag (0.0f, false);
    setParameter (*solo, ParameterIds::match, 3.0f);

    runSolo (solo, 1.0);
    EXPECT_LT (solo->getComparison().matchStats[2], 0.0);
    // An exact comparison: the target must still be its starting value, not merely close to it.
    EXPECT_EQ (solo->getComparison().matchTarget, 1.0f);
}

TEST (GainMatch, MatchTimeIsTheStatisticsTimeConstant)
{
    for (const auto matchTime : { 0.4f, 3.0f, 10.0f })
    {
        // 1 kHz at 0.5: every block of 480 samples holds ten whole periods, so
        // each block adds exactly a mean square of 0.125.
        ProcessorRig solo (Role::solo, 0, 48000.0, 480);
        solo.setAnalyzerLag (0.0f);
        setParameter (*solo, ParameterIds::matchTime, matchTime);

        const int blocks = 100;
        for (int block = 0; block < blocks; ++block)
            solo.process (2, [] (int, std::int64_t pos) { return sineSample (1000.0, 48000.0, pos); });

        // Two blocks of settling after the first alignment, then exponential averaging.
        const auto a = std::exp (-480.0 / (matchTime * 48000.0));
        // The sum covers two channels of 0.125. With 0.4 s, a is e^-0.025 and the 98 counted
        // blocks give 0.25 * (1 - e^-2.45), about 0.228; with 10 s the same blocks reach only
        // about 0.023.
        const auto expected = 2 * 0.125 * (1.0 - std::pow (a, blocks - 2));
        EXPECT_NEAR (solo->getComparison().matchStats[0], expected, expected * 1e-4) << matchTime << " s";

        const auto a400 = std::exp (-480.0 / (0.4 * 48000.0));
        // Statistic 5 keeps a 400 ms time constant, so about 0.228 is expected whatever the match
        // time is.
        EXPECT_NEAR (solo->getComparison().matchStats[5], 2 * 0.125 * (1.0 - std::pow (a400, blocks - 2)), 1e-4);
    }
}

TEST (GainMatch, ASmallLagChangeCrossFadesAndALargeOneRestarts)
{
    ProcessorRig solo (Role::solo, 0, 48000.0, 64);
    solo.setAnalyzerLag (10.0f);
    setParameter (*solo, ParameterIds::match, 0.0f);
    setParameter (*solo, ParameterIds::monitor, 1.0f); // hear the aligned reference
    runSolo (solo, 0.2);

    auto& comparison = solo->getComparison();
    // 64 samples of fixed delay plus the lag of 10.
    EXPECT_EQ (comparison.alignment.delay, 74.0);
    const auto statsBefore = comparison.matchStats[0];
    ASSERT_GT (statsBefore, 0.0);

    // 10 -> 10.3: one block fades from the old reading to the new one; statistics stay.
    solo.setAnalyzerLag (10.3f);
    const auto out = solo.process (2, noiseSample);
    EXPECT_NEAR (comparison.alignment.delay, 74.3, 1e-5);
    EXPECT_EQ (comparison.previousAlignment.delay, 74.0);
    EXPECT_EQ (comparison.settleBlocks, 0);
    EXPECT_GT (comparison.matchStats[0], 0.5 * statsBefore);
    EXPECT_NEAR (comparison.alignmentLag.load(), 10.3f, 1e-6f);

    std::vector<float> input ((size_t) solo.position);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = noiseSample (0, (std::int64_t) i);

    FractionalDelay newDesign;
    // The lag travels as a float, so 10.3f is widened here; a double 10.3 would give a slightly
    // different design from the one under test.
    designFractionalDelay (newDesign, (double) 10.3f + 64.0);
    const auto first = solo.position - solo.block;

    for (int i = 0; i < solo.block; ++i)
    {
        // The new reading's weight rises from 1/64 at the first sample to exactly 1 at the last,
        // so the next block can carry on with the new design without a step.
        const auto c = (float) (i + 1) / (float) solo.block;
        const auto oldValue = input[(size_t) (first + i - 74)];
        const auto newValue = readFractionalDelay (newDesign, input.data(), first + i);
        EXPECT_NEAR (out.getSample (0, i), c * newValue + (1.0f - c) * oldValue, 1e-5f) << i;
    }

    // The next block reads through the new design alone.
    const auto next = solo.process (2, noiseSample);
    input.resize ((size_t) solo.position);
    for (size_t i = (size_t) first; i < input.size(); ++i)
        input[i] = noiseSample (0, (std::int64_t) i);
    for (int i = 0; i < solo.block; ++i)
        EXPECT_NEAR (next.getSample (0, i), readFractionalDelay (newDesign, input.data(), first + solo.block + i), 1e-5f);

    // 10.3 -> 200: the match-time and delta statistics restart after two blocks of settling.
    const auto loudnessStats = comparison.matchStats[7];
    solo.setAnalyzerLag (200.0f);
    solo.process (2, noiseSample);
    // Statistic 5 is cleared too, although its time constant does not depend on the match time.
    for (int s = 0; s <= 6; ++s)
        EXPECT_EQ (comparison.matchStats[s], 0.0) << "S" << s;
    EXPECT_EQ (comparison.matchStats[7], loudnessStats) << "the 400 ms loudness keeps its value";
    // One of the two settling blocks is used up. The second adds nothing to the statistics either;
    // the third block after the change is the first to count.
    EXPECT_EQ (comparison.settleBlocks, 1);

    solo.process (2, noiseSample);
    EXPECT_EQ (comparison.settleBlocks, 0);
    EXPECT_EQ (comparison.matchStats[0], 0.0);
    solo.process (2, noiseSample);
    EXPECT_GT (comparison.matchStats[0], 0.0);
}

TEST (MonitorMix, DeltaWithTrimFadesIn)
{
    // Misaligned by one sample on purpose, so the delta is x[t - 64] - x[t - 65].
    ProcessorRig solo (Role::solo, 0, 48000.0, 480);
    solo.setAnalyzerLag (1.0f);
    setParameter (*solo, ParameterIds::match, 0.0f);
    setParameter (*solo, ParameterIds::deltaTrim, 36.0f);
    runSolo (solo, 0.5);

    setParameter (*solo, ParameterIds::monitor, 2.0f);
    const auto firstBlock = solo.process (2, noiseSample);
    // The position is already past the block just played, so its first sample lies one block back.
    const auto start = solo.position - solo.block;

    // At the first sample after the switch the output is still the processed signal.
    EXPECT_NEAR (firstBlock.getSample (0, 0), noiseSample (0, start - 64), 0.2f);

    juce::AudioBuffer<float> out;
    // 20 blocks of 480 samples are 200 ms, enough for the fade to finish before the delta is
    // compared sample by sample.
    for (int block = 0; block < 20; ++block)
        out = solo.process (2, noiseSample);

    const auto trim = std::pow (10.0f, 36.0f / 20.0f);
    EXPECT_NEAR (trim, 63.1f, 0.01f);
    const auto first = solo.position - solo.block;
    for (int i = 0; i < solo.block; ++i)
    {
        const auto delta = noiseSample (0, first + i - 64) - noiseSample (0, first + i - 65);
        EXPECT_NEAR (out.getSample (0, i), trim * delta, 1e-3f) << i;
    }
}

TEST (MonitorMix, AStaleReferenceLetsTheGainDriftBackToOne)
{
    ProcessorRig a (Role::a, 6);
    ProcessorRig b (Role::b, 6, 48000.0, 64);
    b.setAnalyzerLag (0.0f);

    // B hears A's signal at +6 dB: the loudness match settles near 0.5.
    const auto boosted = [] (int ch, std::int64_t pos) { return 1.9952623f * delayedNoise (ch, pos); };
    // A plays first in each round so that B finds A's block waiting in the link. B's 1500 blocks
    // of 64 samples make 2 s.
    for (int block = 0; block < 1500; ++block)
    {
        a.process (2, noiseSample);
        b.process (2, boosted);
    }
    EXPECT_NEAR (b->getComparison().matchTarget, 0.501f, 2e-3f);

    // A goes away: the target holds, the applied gain goes back to 1, the output is the plain delayed input.
    juce::AudioBuffer<float> out;
    // B still counts the link as fresh for a few blocks after A's last one; 400 blocks, about 0.53
    // s, cover that and the gain's way back to 1.
    for (int block = 0; block < 400; ++block)
        out = b.process (2, boosted);

    EXPECT_FALSE (b->getLinkEndpoint().linkFresh.load());
    EXPECT_NEAR (b->getComparison().matchTarget, 0.501f, 2e-3f);
    EXPECT_NEAR (b->getComparison().matchGain, 1.0f, 1e-3f);
    for (int i = 0; i < b.block; ++i)
        EXPECT_EQ (out.getSample (0, i), boosted (0, b.position - b.block + i - 64));
}
