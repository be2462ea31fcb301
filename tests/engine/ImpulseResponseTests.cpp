#include <gtest/gtest.h>

#include "engine/measurements/ImpulseResponse.h"
#include "support/OfflineRenderer.h"
#include "fixtures/FixtureProcessors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace vesperine;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<ReverbResult> measureThrough (juce::AudioProcessor& plugin, double sampleRate = rate)
{
    auto result = std::make_unique<ReverbResult>();
    ImpulseResponse measurement;
    EXPECT_TRUE (measurement.measure (sampleRate, -12.0f, plugin.getLatencySamples(),
                                      offline::renderer (plugin, sampleRate), *result));
    return result;
}

/** Exponentially decaying noise followed by silence. */
std::vector<float> decayingNoise (double sampleRate, double rt60, double seconds, double silenceSeconds)
{
    auto ir = fixtures::ConvolutionReverbFixture::makeImpulseResponse (sampleRate, rt60, seconds, 77);
    ir.resize (ir.size() + (size_t) (silenceSeconds * sampleRate), 0.0f);
    return ir;
}
} // namespace

TEST (ImpulseResponse, PassThroughHasNoPreDelayAndNoTail)
{
    fixtures::GainFixture plugin (1.0f);
    auto r = measureThrough (plugin);

    EXPECT_EQ (r->valid, 1);
    EXPECT_NEAR (r->preDelayMs, 0.0f, 1.0e-6);
    EXPECT_EQ (r->hasTail, 0);
    EXPECT_EQ (r->midValid, 0);
    EXPECT_GT (r->c80Db, 40.0f) << "next to no late energy";
}

TEST (ImpulseResponse, UnreportedDelayShowsAsPreDelay)
{
    fixtures::DelayFixture plugin (0.02 * rate, false);
    auto r = measureThrough (plugin);

    EXPECT_EQ (r->valid, 1);
    EXPECT_NEAR (r->preDelayMs, 20.0f, 0.03f);
    EXPECT_EQ (r->hasTail, 0);
}

TEST (ImpulseResponse, ExponentialNoiseReverbGivesItsDecayTimes)
{
    // RT60 2.0 s, behind a reported latency of one partition.
    fixtures::ConvolutionReverbFixture plugin (2.0, 3.0);
    auto r = measureThrough (plugin);

    ASSERT_EQ (r->valid, 1);
    EXPECT_NEAR (r->preDelayMs, 0.0f, 0.1f);

    for (int band = 2; band < ReverbResult::numBands; ++band)
    {
        EXPECT_EQ (r->rt60Valid[band], 1) << "band " << r->octaveHz[band];
        EXPECT_EQ (r->edtValid[band], 1) << "band " << r->octaveHz[band];
        EXPECT_NEAR (r->rt60Seconds[band], 2.0f, 0.1f) << "band " << r->octaveHz[band];

        // The early decay reads only the first 10 dB of one noise realisation,
        // so a single band scatters more than the 30 dB fit or the mid mean.
        EXPECT_NEAR (r->edtSeconds[band], 2.0f, 0.2f) << "band " << r->octaveHz[band];
    }

    EXPECT_EQ (r->midValid, 1);
    EXPECT_NEAR (r->rt60MidSeconds, 2.0f, 0.1f);
    EXPECT_NEAR (r->edtMidSeconds, 2.0f, 0.1f);
    EXPECT_EQ (r->hasTail, 1);

    // Early 80 ms against the rest of an exponential decay of 60 dB in 2 s.
    const auto k = 6.0 * std::log (10.0) / 2.0;
    const auto c80 = 10.0 * std::log10 ((1.0 - std::exp (-k * 0.08)) / std::exp (-k * 0.08));
    EXPECT_NEAR (r->c80Db, c80, 0.3);

    // The decay reaches -70 dB at 2.33 s; the axis is 15 % longer.
    EXPECT_NEAR (r->spanSeconds, 2.0 * 70.0 / 60.0 * 1.15, 0.06);
    EXPECT_NEAR (r->decayDb[0], 0.0f, 0.01f);
    EXPECT_NEAR (r->energyDb[0], 0.0f, 1.0f);
    EXPECT_LT (r->decayDb[599], -60.0f);
}

TEST (ImpulseResponse, BandsAboveFourTenthsOfTheRateAreSkipped)
{
    constexpr double rate32 = 32000.0;
    ReverbResult r;
    analyseReverb (decayingNoise (rate32, 0.5, 1.0, 1.0), rate32, r);

    ASSERT_EQ (r.valid, 1);
    EXPECT_FLOAT_EQ (r.octaveHz[9], 16128.0f) << "the centre is stored even when skipped";
    EXPECT_EQ (r.rt60Valid[9], 0);
    EXPECT_EQ (r.edtValid[9], 0);
    EXPECT_EQ (r.rt60Seconds[9], 0.0f);
    EXPECT_EQ (r.rt60Valid[8], 1);
    EXPECT_NEAR (r.rt60Seconds[8], 0.5f, 0.05f);
}

TEST (ImpulseResponse, ShortDecaysAreRejectedInLowBandsOnly)
{
    // 0.1 s is below eight periods of 31.5 Hz (0.254 s) but far above those of 1008 Hz.
    ReverbResult r;
    analyseReverb (decayingNoise (rate, 0.1, 0.5, 0.5), rate, r);

    ASSERT_EQ (r.valid, 1);
    EXPECT_EQ (r.rt60Valid[0], 0);
    EXPECT_EQ (r.rt60Seconds[0], 0.0f);
    EXPECT_EQ (r.rt60Valid[5], 1);
    EXPECT_NEAR (r.rt60Seconds[5], 0.1f, 0.01f);
    EXPECT_EQ (r.hasTail, 1);
}

TEST (ImpulseResponse, MidBandsWithoutADecayTimeLeaveTheMidFiguresOut)
{
    // 5 ms is below eight periods of 504 and 1008 Hz but above those of 2016 Hz.
    ReverbResult r;
    analyseReverb (decayingNoise (rate, 0.005, 0.1, 0.2), rate, r);

    ASSERT_EQ (r.valid, 1);
    EXPECT_EQ (r.rt60Valid[4], 0);
    EXPECT_EQ (r.rt60Valid[5], 0);
    EXPECT_EQ (r.rt60Valid[6], 1);
    EXPECT_EQ (r.midValid, 0);
    EXPECT_EQ (r.rt60MidSeconds, 0.0f);
    EXPECT_EQ (r.edtMidSeconds, 0.0f);
    EXPECT_EQ (r.hasTail, 0) << "the broadband early decay, 5 ms, is no tail";
}

namespace
{
/** The energies whose Schroeder decay follows straight lines in dB through
    the given (seconds, dB) corners, starting at (0, 0); the last corner is the
    curve's last point, so the decay goes no lower than its level.
*/
std::vector<double> energiesForDecay (std::initializer_list<std::pair<double, double>> corners, double sampleRate)
{
    std::vector<std::pair<double, double>> points { { 0.0, 0.0 } };
    points.insert (points.end(), corners);
    const auto length = (int) std::lround (points.back().first * sampleRate) + 1;

    std::vector<double> remaining ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        size_t segment = 1;

        while (segment + 1 < points.size() && t > points[segment].first)
            ++segment;

        const auto [t0, db0] = points[segment - 1];
        const auto [t1, db1] = points[segment];
        remaining[(size_t) i] = std::pow (10.0, (db0 + (db1 - db0) * (t - t0) / (t1 - t0)) / 10.0);
    }

    std::vector<double> energy ((size_t) length);

    for (int i = 0; i < length; ++i)
        energy[(size_t) i] = remaining[(size_t) i] - (i + 1 < length ? remaining[(size_t) i + 1] : 0.0);

    return energy;
}
} // namespace

TEST (ImpulseResponse, DecayTimeFallsBackToTheTwentyDecibelFit)
{
    // 60 dB a second down to -25 dB (RT60 1 s), then a slow 12.6 dB a second:
    // a fit that reaches -35 dB sees the slow part, one that stops at -25 dB does not.
    constexpr double fast = 25.0 / 60.0;

    struct Case
    {
        const char* name;
        std::vector<double> energy;
        double lowest, highest; // the RT60 expected; none when both are 0
    };

    const Case cases[] = {
        { "down to -45 dB: the 30 dB fit", energiesForDecay ({ { fast, -25.0 }, { fast + 20.0 / 12.6, -45.0 } }, rate), 1.5, 5.0 },
        { "down to -30 dB: the 20 dB fit", energiesForDecay ({ { fast, -25.0 }, { fast + 5.0 / 12.6, -30.0 } }, rate), 0.99, 1.01 },
        { "down to -20 dB: no fit", energiesForDecay ({ { 20.0 / 60.0, -20.0 } }, rate), 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SchroederCurve decay;
        decay.assign (c.energy, 0, (int) c.energy.size());
        const auto rt60 = reverberationTime (decay, rate);

        if (c.highest == 0.0)
        {
            EXPECT_FALSE (rt60.has_value()) << c.name;
            continue;
        }

        ASSERT_TRUE (rt60.has_value()) << c.name;
        EXPECT_GE (*rt60, c.lowest) << c.name;
        EXPECT_LE (*rt60, c.highest) << c.name;
    }
}

TEST (ImpulseResponse, NothingToAnalyseLeavesTheBlockInvalid)
{
    struct Case
    {
        const char* name;
        std::vector<float> ir;
    };

    std::vector<Case> cases { { "15 samples", std::vector<float> (15, 0.5f) },
                              { "silence", std::vector<float> (48000, 0.0f) },
                              { "empty", {} } };

    for (auto& c : cases)
    {
        ReverbResult r;
        r.valid = 1;
        r.spanSeconds = 3.0f;
        analyseReverb (c.ir, rate, r);
        EXPECT_EQ (r.valid, 0) << c.name;
        EXPECT_EQ (r.measured, 1) << c.name << ": a finding, not a wait";
        EXPECT_EQ (r.spanSeconds, 1.0f) << c.name;
        EXPECT_EQ (r.preDelayMs, 0.0f) << c.name;
    }
}

TEST (ImpulseResponse, InterruptedRenderingLeavesTheBlockAlone)
{
    fixtures::GainFixture plugin;
    ImpulseResponse measurement;
    ReverbResult r;
    r.valid = 1;
    r.rt60MidSeconds = 1.5f;

    EXPECT_FALSE (measurement.measure (rate, -12.0f, 0, offline::renderer (plugin, rate, 512, 100), r));
    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.measured, 0);
    EXPECT_EQ (r.rt60MidSeconds, 1.5f);

    // The stimulus is the sweep and 12 s of tail, and the sweep is kept for the next run.
    std::vector<float> seen;
    auto capture = [&] (const std::vector<float>& stimulus, std::vector<float>& output) {
        seen = stimulus;
        output.assign (stimulus.size(), 0.0f);
        return true;
    };

    ASSERT_TRUE (measurement.measure (rate, -12.0f, 100, capture, r));
    ASSERT_NE (measurement.getSweep(), nullptr);
    EXPECT_EQ (seen.size(), measurement.getSweep()->samples.size() + 100 + 576000);
    EXPECT_EQ (r.valid, 0) << "silence out";
    EXPECT_EQ (r.measured, 1) << "the stage ran, and found no decay";
}

TEST (ImpulseResponse, ALatencyNoPlugInHasMeasuresNothing)
{
    // The reported latency is the plug-in's word, and sizes the stimulus.
    ImpulseResponse measurement;
    bool rendered = false;
    auto refuse = [&] (const std::vector<float>& stimulus, std::vector<float>& output) {
        rendered = true;
        output.assign (std::min (stimulus.size(), (size_t) 16), 0.0f);
        return false;
    };

    for (const auto latency : { (int) (61.0 * rate), std::numeric_limits<int>::max() })
    {
        ReverbResult r;
        r.valid = 1;
        ASSERT_TRUE (measurement.measure (rate, -12.0f, latency, refuse, r)) << latency;
        ASSERT_FALSE (rendered) << latency;
        EXPECT_EQ (r.valid, 0) << latency;
    }
}

namespace
{
struct RecordedReverb
{
    const char* name;
    double sampleRate, rt60, seconds, silence;
    float rt60Seconds[ReverbResult::numBands], edtSeconds[ReverbResult::numBands];
    float spanSeconds, c80Db, decayAtTenth, decayAtHalf;
};

// The figures the band analysis gave before it was made faster (one buffer
// for every band, gains without divisions, Schroeder levels worked out only
// where they are read); 0 where a band gives none.
const RecordedReverb recordedReverbs[] = {
#include "RecordedReverbFigures.inc"
};
} // namespace

TEST (ImpulseResponse, ReverbFiguresMatchTheirRecordedValues)
{
    for (const auto& recorded : recordedReverbs)
    {
        SCOPED_TRACE (recorded.name);
        ReverbResult r;
        analyseReverb (decayingNoise (recorded.sampleRate, recorded.rt60, recorded.seconds, recorded.silence),
                       recorded.sampleRate, r);

        if (std::getenv ("VESPERINE_PRINT_REVERB") != nullptr)
        {
            std::printf ("{ \"%s\", %g, %g, %g, %g,\n  {", recorded.name, recorded.sampleRate, recorded.rt60,
                         recorded.seconds, recorded.silence);
            for (int b = 0; b < ReverbResult::numBands; ++b)
                std::printf (" %.9gf,", r.rt60Valid[b] ? r.rt60Seconds[b] : 0.0f);
            std::printf (" },\n  {");
            for (int b = 0; b < ReverbResult::numBands; ++b)
                std::printf (" %.9gf,", r.edtValid[b] ? r.edtSeconds[b] : 0.0f);
            std::printf (" },\n  %.9gf, %.9gf, %.9gf, %.9gf },\n", r.spanSeconds, r.c80Db, r.decayDb[60], r.decayDb[300]);
        }

        ASSERT_EQ (r.valid, 1);
        auto close = [] (float a, float b) { return std::abs (a - b) <= 1.0e-4f * std::max (1.0f, std::abs (b)); };

        for (int b = 0; b < ReverbResult::numBands; ++b)
        {
            EXPECT_EQ (r.rt60Valid[b], recorded.rt60Seconds[b] > 0.0f ? 1 : 0) << "band " << b;
            EXPECT_EQ (r.edtValid[b], recorded.edtSeconds[b] > 0.0f ? 1 : 0) << "band " << b;
            EXPECT_PRED2 (close, r.rt60Seconds[b], recorded.rt60Seconds[b]) << "band " << b;
            EXPECT_PRED2 (close, r.edtSeconds[b], recorded.edtSeconds[b]) << "band " << b;
        }

        EXPECT_PRED2 (close, r.spanSeconds, recorded.spanSeconds);
        EXPECT_PRED2 (close, r.c80Db, recorded.c80Db);
        EXPECT_PRED2 (close, r.decayDb[60], recorded.decayAtTenth);
        EXPECT_PRED2 (close, r.decayDb[300], recorded.decayAtHalf);
    }
}
