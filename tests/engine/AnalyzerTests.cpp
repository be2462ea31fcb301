#include "AnalyzerTestRig.h"
#include "support/MusicLikeNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesperine
{
namespace
{

using test::AnalyzerRig;
using test::MusicLikeNoise;

constexpr double twoPi = 2.0 * std::numbers::pi;

/** The latency search needs this many samples after a restart. */
constexpr std::int64_t searchSamples = 32768;

/** Frames and per-sample analysis wait this long after a new lag (0.3 s). */
constexpr std::int64_t holdOffSamples = 14400;

/** Three long-average frames: 16384 + 2 x 4096 samples. */
constexpr std::int64_t threeFrames = 24576;

int nearestPoint (double hz)
{
    return (int) std::lround (239.0 * std::log (hz / 20.0) / std::log (1000.0));
}

/** A rig whose processed signal is music-like noise delayed by delay samples
    and scaled by gain, both changeable while it runs.
*/
struct DelayedMusic
{
    AnalyzerRig rig;
    MusicLikeNoise music { 3 };
    int delay = 0;
    float gain = 1.0f;

    explicit DelayedMusic (int initialDelay) : delay (initialDelay)
    {
        rig.reference = [this] (std::int64_t) { return music.next(); };
        rig.processed = [this] (const std::vector<float>& x, std::int64_t n) { return gain * AnalyzerRig::at (x, n - delay); };
    }

    bool runUntilFound()
    {
        return rig.runUntil (40, [] (const AnalysisSnapshot& s) { return s.latencyFound != 0; });
    }
};

//==============================================================================
TEST (Analyzer, IdenticalStreamsReadLagZeroFlatInPhaseWithUnitSlope)
{
    DelayedMusic m (0);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    EXPECT_GE (rig.pushed, searchSamples);
    EXPECT_LE (rig.pushed, searchSamples + 6 * AnalyzerRig::blockSize) << "the first search comes within 200 ms";
    EXPECT_EQ (rig.last.latencySamples, 0.0f);
    EXPECT_EQ (rig.last.polarityInverted, 0);
    EXPECT_TRUE (rig.analyzer->liveLatencyFound.load());
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 0.0f);

    ASSERT_TRUE (rig.run (75));
    const auto& s = rig.last;

    EXPECT_GT (AnalyzerRig::countValid (s), 200);

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        if (s.pointValid[i] == 0)
            continue;


        EXPECT_NEAR (s.magnitudeDb[i], 0.0f, 0.01f) << "point " << i;
        EXPECT_NEAR (s.phaseDeg[i], 0.0f, 0.01f) << "point " << i;
    }

    EXPECT_LE (s.nonlinearDb, -100.0f);
    EXPECT_EQ (s.levelSlopeValid, 1);
    EXPECT_NEAR (s.levelSlope, 1.0f, 0.02f);
    EXPECT_EQ (s.waveCount, AnalysisSnapshot::numWaveSamples);
    EXPECT_GT (s.levelCount, 200);
    EXPECT_EQ (s.probeOn, 0);
    EXPECT_EQ (s.harmonicsValid, 0);
}

TEST (Analyzer, DelayIsAdoptedAtOnceThenAJumpNeedsTwoSearchesAndAHoldOff)
{
    DelayedMusic m (480);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    EXPECT_EQ (rig.last.latencySamples, 480.0f) << "the first search is adopted at once";
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);

    // Valid points come back once the hold-off and three long-average frames have passed.
    const auto expectRefill = [&rig] (std::int64_t adoptedAt) {
        ASSERT_TRUE (rig.runUntil (60, [] (const AnalysisSnapshot& s) { return AnalyzerRig::countValid (s) > 0; }));
        EXPECT_GE (rig.pushed, adoptedAt - AnalyzerRig::blockSize + holdOffSamples + threeFrames);
        EXPECT_LE (rig.pushed, adoptedAt + AnalyzerRig::blockSize + holdOffSamples + threeFrames + 4096 + 2 * AnalyzerRig::blockSize);
    };

    EXPECT_EQ (AnalyzerRig::countValid (rig.last), 0);
    expectRefill (rig.pushed);

    ASSERT_TRUE (rig.run (40));
    EXPECT_GT (AnalyzerRig::countValid (rig.last), 200);

    ASSERT_TRUE (rig.runUntilSearch());
    m.delay = 960;

    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.last.latencySamples, 480.0f) << "one search is not enough for a jump";
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);

    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.last.latencySamples, 960.0f) << "the second agreeing search takes the jump";
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 960.0f);
    EXPECT_EQ (AnalyzerRig::countValid (rig.last), 0) << "the averages start again";

    expectRefill (rig.pushed);
    ASSERT_TRUE (rig.run (20));

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        if (rig.last.pointValid[i] != 0)
        {
            EXPECT_NEAR (rig.last.magnitudeDb[i], 0.0f, 0.05f) << "point " << i;
        }
    }
}

TEST (Analyzer, OneOutlierSearchDoesNotMoveTheLag)
{
    DelayedMusic m (480);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    ASSERT_TRUE (rig.runUntilSearch());

    // One search sees 960, the next 480 again: the outlier is forgotten.
    m.delay = 960;
    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);

    m.delay = 480;
    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);

    // So a later 960 starts its count afresh rather than completing the old one.
    m.delay = 960;
    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);
    EXPECT_EQ (rig.last.latencySamples, 480.0f);
    EXPECT_TRUE (rig.analyzer->liveLatencyFound.load());
}

TEST (Analyzer, RemeasureRequestAdoptsTheNextLagAtOnce)
{
    DelayedMusic m (480);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    ASSERT_TRUE (rig.runUntilSearch());

    // 20 blocks of the new delay fill the search's window before the next
    // search is due; the request makes one run at once and take what it finds.
    m.delay = 960;
    ASSERT_TRUE (rig.run (20));
    ASSERT_EQ (rig.last.latencySamples, 480.0f);

    rig.analyzer->remeasureRequest = true;
    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_EQ (rig.last.latencySamples, 960.0f);
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 960.0f);
}

TEST (Analyzer, PolarityFlipNeedsTwoSearchesInARow)
{
    DelayedMusic m (480);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    EXPECT_FALSE (rig.analyzer->liveInverted.load());
    ASSERT_TRUE (rig.runUntilSearch());

    m.gain = -1.0f;
    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_FALSE (rig.analyzer->liveInverted.load()) << "one inverted search is not enough";
    EXPECT_EQ (rig.last.polarityInverted, 0);

    ASSERT_TRUE (rig.runUntilSearch());
    EXPECT_TRUE (rig.analyzer->liveInverted.load());
    EXPECT_EQ (rig.last.polarityInverted, 1);
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 480.0f);
}

//==============================================================================
TEST (Analyzer, ProbeToneIsAnalysedAndPausesTheLatencySearch)
{
    AnalyzerRig rig;
    MusicLikeNoise music (5);
    bool toneOn = true;

    rig.reference = [&] (std::int64_t n) {
        const auto noise = music.next();
        return toneOn ? 0.5f * (float) std::sin (twoPi * 1000.0 * (double) n / AnalyzerRig::sampleRate) + 0.05f * noise
                      : noise;
    };

    // A soft clipper, 480 samples late: odd harmonics.
    rig.processed = [] (const std::vector<float>& x, std::int64_t n) { return std::tanh (2.0f * AnalyzerRig::at (x, n - 480)); };
    rig.probeHz = 1000.0f;

    ASSERT_TRUE (rig.run (60));
    const auto& s = rig.last;

    EXPECT_EQ (s.probeOn, 1);
    EXPECT_EQ (s.probeHz, 1000.0f);
    EXPECT_EQ (s.harmonicsValid, 1);
    EXPECT_EQ (s.fundamentalHz, 1000.0f);
    EXPECT_EQ (s.harmonicDb[0], 0.0f);
    EXPECT_GT (s.harmonicDb[2], -30.0f) << "the clipper's third harmonic";
    EXPECT_GT (s.thdPercent, 1.0f);
    EXPECT_GT (s.outputDb[nearestPoint (1000.0)], -10.0f) << "outputDb shows the output spectrum";
    EXPECT_EQ (s.latencyFound, 0) << "no search while the probe plays";
    EXPECT_EQ (s.latencyConfidence, 0.0f);

    // Probe off, music on: the search resumes.
    toneOn = false;
    rig.probeHz = 0.0f;
    ASSERT_TRUE (rig.runUntil (40, [] (const AnalysisSnapshot& p) { return p.latencyFound != 0; }));
    EXPECT_EQ (rig.last.latencySamples, 480.0f);
    EXPECT_EQ (rig.last.probeOn, 0);
    EXPECT_EQ (rig.last.harmonicsValid, 0);
}

TEST (Analyzer, MusicModeFindsAFundamentalOnlyWhenOneStandsOut)
{
    struct Case
    {
        const char* name;
        bool sine;
        bool expectFundamental;
    };

    for (const auto& c : { Case { "music", false, false }, Case { "sine 440 Hz", true, true } })
    {
        AnalyzerRig rig;
        MusicLikeNoise music (9);
        juce::Random random (11);

        rig.reference = [&] (std::int64_t n) {
            return c.sine ? 0.3f * (float) std::sin (twoPi * 440.0 * (double) n / AnalyzerRig::sampleRate)
                                + 1.0e-4f * (random.nextFloat() - 0.5f)
                          : music.next();
        };
        rig.processed = [] (const std::vector<float>& x, std::int64_t n) { return AnalyzerRig::at (x, n); };
        rig.noChain = true;

        // A host that reports no sample rate gets 48 kHz, the rate played here.
        rig.analyzer->sampleRate = 0.0;

        ASSERT_TRUE (rig.run (60)) << c.name;
        const auto& s = rig.last;

        EXPECT_EQ (s.probeOn, 0) << c.name;
        EXPECT_EQ (s.harmonicsValid, c.expectFundamental ? 1 : 0) << c.name;

        if (c.expectFundamental)
        {
            EXPECT_NEAR (s.fundamentalHz, 440.0f, 0.5f) << c.name;
        }

        // Either way the output spectrum is shown (the lag found at the start
        // holds the analysis off for a moment, hence the 60 blocks).
        EXPECT_GT (s.outputDb[nearestPoint (440.0)], -100.0f) << c.name;
    }
}

//==============================================================================
TEST (Analyzer, LastingChangeOfResponseRestartsTheLongAverages)
{
    DelayedMusic m (0);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());

    // Long enough after the lag's restart for the detector to restart again,
    // and a steady response never restarts it.
    int publicationsWithoutLevel = 0;

    for (int b = 0; b < 80; ++b)
    {
        ASSERT_TRUE (rig.step());

        if (b >= 25 && std::count (std::begin (rig.last.levelOk), std::end (rig.last.levelOk), 1) == 0)
            ++publicationsWithoutLevel;
    }

    EXPECT_EQ (publicationsWithoutLevel, 0);
    EXPECT_GT (AnalyzerRig::countValid (rig.last), 200);

    // 6 dB down from now on: the long averages start again (no band has
    // enough averages for a moment) and then read the new gain.
    m.gain = 0.5f;
    const auto changedAt = rig.pushed;

    ASSERT_TRUE (rig.runUntil (40, [] (const AnalysisSnapshot& s) {
        return std::count (std::begin (s.levelOk), std::end (s.levelOk), 1) == 0;
    }));
    EXPECT_LE (rig.pushed - changedAt, 10 * 4096) << "restarted within a few frames of the change";

    ASSERT_TRUE (rig.run (30));
    EXPECT_GT (AnalyzerRig::countValid (rig.last), 200);

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        if (rig.last.pointValid[i] != 0)
        {
            EXPECT_NEAR (rig.last.magnitudeDb[i], -6.0206f, 0.05f) << "point " << i;
        }
    }
}

TEST (Analyzer, RestartRequestDropsAllHistory)
{
    DelayedMusic m (480);
    auto& rig = m.rig;

    ASSERT_TRUE (m.runUntilFound());
    ASSERT_TRUE (rig.run (40));
    ASSERT_GT (AnalyzerRig::countValid (rig.last), 0);

    rig.analyzer->restartRequest = true;
    ASSERT_TRUE (rig.step());
    const auto restartedAt = rig.pushed;

    EXPECT_EQ (rig.last.latencyFound, 0);
    EXPECT_EQ (rig.last.latencyConfidence, 0.0f);
    EXPECT_EQ (rig.last.waveCount, 0);
    EXPECT_EQ (rig.last.levelCount, 0);
    EXPECT_EQ (AnalyzerRig::countValid (rig.last), 0);
    EXPECT_FALSE (rig.analyzer->liveLatencyFound.load());
    EXPECT_EQ (rig.analyzer->liveLatency.load(), 0.0f);

    // The next search waits for 32768 new samples.
    ASSERT_TRUE (rig.runUntil (40, [] (const AnalysisSnapshot& s) { return s.latencyConfidence != 0.0f; }));
    EXPECT_GE (rig.pushed - restartedAt, searchSamples - AnalyzerRig::blockSize);
    EXPECT_LE (rig.pushed - restartedAt, searchSamples + 7 * AnalyzerRig::blockSize);
    EXPECT_EQ (rig.last.latencyFound, 1);
    EXPECT_EQ (rig.last.latencySamples, 480.0f);
}

//==============================================================================
/** The mean of the published magnitude (or another curve) over the valid points. */
float meanOverValidPoints (const AnalysisSnapshot& s, const float (&curve)[AnalysisSnapshot::numCurvePoints])
{
    double sum = 0.0;
    int count = 0;

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        if (s.pointValid[i] != 0)
        {
            sum += curve[i];
            ++count;
        }
    }

    return count > 0 ? (float) (sum / count) : -1000.0f;
}

TEST (Analyzer, WaveshapeResidualAndEvenOddSplitFollowTheTransfer)
{
    // A static curve: the amplitude bins read it back point by point, the
    // residual (what the linear response does not explain) rises with its
    // bend, and the bend's symmetry decides which of the even and odd
    // orders carries the distortion.
    struct Case
    {
        const char* name;
        float (*curve) (float);
        int louder; // 0: neither (linear), 1: even, -1: odd
    };

    const Case cases[] = {
        { "linear", [] (float x) { return 0.5f * x; }, 0 },
        { "odd bend", [] (float x) { return x - 4.0f * x * x * x; }, -1 },
        { "even bend", [] (float x) { return x + 2.0f * x * x; }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AnalyzerRig rig;
        MusicLikeNoise music (3);
        rig.reference = [&music] (std::int64_t) { return music.next(); };
        rig.processed = [&c] (const std::vector<float>& x, std::int64_t n) { return c.curve (AnalyzerRig::at (x, n)); };
        ASSERT_TRUE (rig.run (100));
        const auto& s = rig.last;

        int validBins = 0;

        for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
        {
            if (s.shapeValid[b] == 0)
            {
                EXPECT_EQ (s.shapeIn[b], 0.0f) << "bin " << b;
                continue;
            }

            ++validBins;
            const auto lower = s.waveScale * ((float) b / 32.0f - 1.0f);
            EXPECT_GE (s.shapeIn[b], lower) << "bin " << b;
            EXPECT_LE (s.shapeIn[b], lower + s.waveScale / 32.0f) << "bin " << b;
            EXPECT_NEAR (s.shapeOut[b], c.curve (s.shapeIn[b]), 2.0e-3f) << "bin " << b;
        }

        EXPECT_GE (validBins, 12);

        const auto residual = meanOverValidPoints (s, s.residualDb);
        const auto output = meanOverValidPoints (s, s.outputDb);

        if (c.louder == 0)
        {
            EXPECT_LT (residual, output - 80.0f);
            continue;
        }

        EXPECT_GT (residual, output - 40.0f);
        ASSERT_EQ (s.evenOddValid, 1);
        const auto difference = c.louder > 0 ? s.evenDb - s.oddDb : s.oddDb - s.evenDb;
        EXPECT_GT (difference, 6.0f) << "even " << s.evenDb << " dB, odd " << s.oddDb << " dB";
    }
}

TEST (Analyzer, SlowCurvesFollowALevelDropToWithinFourDecibels)
{
    // The same slight bend throughout, so the response stays and the long
    // averages are not restarted; the music drops by 12 dB. The long-term
    // output and residual curves, averaged over a dozen frames, would take
    // seconds to come down; they are held within 4 dB of the short-term ones.
    AnalyzerRig rig;
    MusicLikeNoise music (3);
    float level = 1.0f;
    rig.reference = [&] (std::int64_t) { return level * music.next(); };
    rig.processed = [] (const std::vector<float>& x, std::int64_t n) {
        const auto v = AnalyzerRig::at (x, n);
        return v + 0.5f * v * v;
    };

    ASSERT_TRUE (rig.run (100));
    ASSERT_GT (AnalyzerRig::countValid (rig.last), 200);
    const auto outputBefore = meanOverValidPoints (rig.last, rig.last.outputDb);
    const auto residualBefore = meanOverValidPoints (rig.last, rig.last.residualDb);

    level = 0.25f;
    ASSERT_TRUE (rig.run (20)); // 0.8 s: nine frames, over five times the short average's 0.15 s
    ASSERT_GT (AnalyzerRig::countValid (rig.last), 200) << "no restart";

    // The output falls by 12 dB, the residual of the bend by 24 dB; the long
    // averages alone would have come down about 3 dB by now.
    EXPECT_LT (meanOverValidPoints (rig.last, rig.last.outputDb), outputBefore - 7.0f);
    EXPECT_LT (meanOverValidPoints (rig.last, rig.last.residualDb), residualBefore - 7.0f);
    EXPECT_NEAR (meanOverValidPoints (rig.last, rig.last.magnitudeDb), 0.0f, 0.5f);
}

TEST (Analyzer, MoreThanThreeFramesBehindItSkipsToTheNewestFrame)
{
    // A steady unit response, then one push of three and a half frames: the
    // processed signal at half gain but for the last frame. Behind by more
    // than three frames, the analyser takes only the newest frame (the older
    // ones are partly overwritten in its ring by then), so the response it
    // reads stays at unity.
    constexpr int chunk = 57344;              // three and a half frames of 16384
    constexpr int newestFrame = 16384 + 1024; // with room for the audio path's delay
    AnalyzerRig rig;
    MusicLikeNoise music (3);
    std::int64_t halfFrom = -1, halfUntil = -1;
    rig.reference = [&music] (std::int64_t) { return music.next(); };
    rig.processed = [&] (const std::vector<float>& x, std::int64_t n) {
        return (n >= halfFrom && n < halfUntil ? 0.5f : 1.0f) * AnalyzerRig::at (x, n);
    };

    ASSERT_TRUE (rig.run (100));
    ASSERT_GT (AnalyzerRig::countValid (rig.last), 200);

    halfFrom = rig.pushed;
    halfUntil = rig.pushed + chunk - newestFrame;
    ASSERT_TRUE (rig.step (chunk));

    EXPECT_GT (AnalyzerRig::countValid (rig.last), 200);
    EXPECT_NEAR (meanOverValidPoints (rig.last, rig.last.magnitudeDb), 0.0f, 0.3f);
}

//==============================================================================

/** For each grid point, when after a change it was last good (valid and
    coherent as built), when it lost its level and when it was hidden.
*/
struct PointTimes
{
    double lastGoodMs[AnalysisSnapshot::numCurvePoints] {};
    double levelLostMs[AnalysisSnapshot::numCurvePoints] {};
    double hiddenMs[AnalysisSnapshot::numCurvePoints] {};
    bool markedWhenHidden[AnalysisSnapshot::numCurvePoints] {};

    PointTimes()
    {
        std::fill (std::begin (levelLostMs), std::end (levelLostMs), -1.0);
        std::fill (std::begin (hiddenMs), std::end (hiddenMs), -1.0);
    }

    void note (const AnalysisSnapshot& s, double nowMs)
    {
        for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            if (hiddenMs[i] >= 0.0)
                continue;

            if (s.levelOk[i] != 0 && s.coherence[i] > 0.5f)
                lastGoodMs[i] = nowMs;

            if (s.levelOk[i] == 0 && levelLostMs[i] < 0.0)
                levelLostMs[i] = nowMs;

            if (s.pointValid[i] == 0)
            {
                hiddenMs[i] = nowMs;
                markedWhenHidden[i] = s.lowCoherence[i] != 0;
            }
        }
    }
};

TEST (Analyzer, IncoherentPointsHideAtOnceWhileMerelyInvalidOnesHoldForOneAndAHalfSeconds)
{
    // Incoherent: the processed signal turns into unrelated noise.
    {
        AnalyzerRig rig;
        MusicLikeNoise music (3), other (4);
        bool unrelated = false;
        rig.reference = [&] (std::int64_t) { return music.next(); };
        rig.processed = [&] (const std::vector<float>& x, std::int64_t n) { return unrelated ? other.next() : AnalyzerRig::at (x, n); };

        ASSERT_TRUE (rig.run (100));
        const AnalysisSnapshot before = rig.last;
        PointTimes times;
        std::fill (std::begin (times.lastGoodMs), std::end (times.lastGoodMs), rig.nowMs());
        unrelated = true;

        for (int b = 0; b < 60; ++b)
        {
            ASSERT_TRUE (rig.step());
            times.note (rig.last, rig.nowMs());
        }

        int shown = 0, hiddenEarly = 0;

        for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            if (before.pointValid[i] == 0)
                continue;

            ++shown;

            if (times.hiddenMs[i] >= 0.0 && times.hiddenMs[i] - times.lastGoodMs[i] < 1300.0 && times.markedWhenHidden[i])
                ++hiddenEarly;
        }

        EXPECT_GT (shown, 200);
        EXPECT_GT (hiddenEarly, shown * 9 / 10) << "marked incoherent and hidden well within the hold";
    }

    // Merely invalid: both signals fall silent, so each band loses its level
    // while its coherence stays; the point keeps its last value for 1.5 s.
    {
        AnalyzerRig rig;
        MusicLikeNoise music (21);
        bool silent = false;
        rig.reference = [&] (std::int64_t) { return silent ? 0.0f : 0.01f * music.next(); };
        rig.processed = [] (const std::vector<float>& x, std::int64_t n) { return AnalyzerRig::at (x, n); };

        ASSERT_TRUE (rig.run (100));
        const AnalysisSnapshot before = rig.last;
        ASSERT_GT (AnalyzerRig::countValid (before), 200);
        PointTimes times;
        silent = true;

        for (int b = 0; b < 300; ++b)
        {
            ASSERT_TRUE (rig.step());
            times.note (rig.last, rig.nowMs());

            for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
            {
                if (rig.last.pointValid[i] != 0 && before.pointValid[i] != 0)
                {
                    ASSERT_NEAR (rig.last.magnitudeDb[i], 0.0f, 0.01f) << "a held point keeps its value, point " << i;
                }
            }
        }

        // A point goes 1.5 s after it was last good, or with its neighbours
        // when they leave it too short a run to show: never before the first
        // point's hold ran out, never after its own.
        double firstLost = 1.0e30, firstHidden = 1.0e30;
        int lost = 0;

        for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            if (before.pointValid[i] == 0)
                continue;

            ASSERT_GE (times.levelLostMs[i], 0.0) << "point " << i;
            ASSERT_GE (times.hiddenMs[i], 0.0) << "point " << i;
            EXPECT_LE (times.hiddenMs[i] - times.levelLostMs[i], 1500.0) << "point " << i;
            firstLost = std::min (firstLost, times.levelLostMs[i]);
            firstHidden = std::min (firstHidden, times.hiddenMs[i]);
            ++lost;
        }

        EXPECT_GT (lost, 200);
        EXPECT_GE (firstHidden - firstLost, 1400.0);
        EXPECT_LE (firstHidden - firstLost, 1500.0);
    }
}

} // namespace
} // namespace vesperine
