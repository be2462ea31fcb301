/*
 * Sends pink noise through small plug-ins of known behaviour and checks that the analysis reads
 * that behaviour back. Five of the tests go through runPinkNoise, which makes the noise, renders
 * it and compares output with input from the end of a lead-in onwards. A test that renders several
 * fixtures hands the same SpectrumWorkspace to one run after another. The low-coherence test fills
 * snapshots by hand to check the marking alone, and the ring-out test has measurePinkNoise do the
 * whole job through a rig's context. Seeds are fixed, so the noise is the same whenever the tests
 * run.
 */
#include "engine/inspector/PluginRenderer.h"
#include "engine/dsp/TransferAnalysis.h"
#include "fixtures/FixtureProcessors.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>

namespace vesperine
{
namespace
{
constexpr double rate = 48000.0;

// Both outputs of one analysis: the curves and flags in the snapshot, the single numbers in the
// readings.
struct PassResult
{
    AnalysisSnapshot snapshot;
    TransferReadings readings;
};

/** The quick pass's noise (32768 samples after 0.15 s) through a fixture, analysed;
    or the full pass's (131072 after 0.5 s).
*/
std::unique_ptr<PassResult> runPinkNoise (juce::AudioProcessor& plugin, SpectrumWorkspace& workspace,
                                          float rms = 0.251188643f, int seed = 1, bool full = false)
{
    // At 48 kHz this is 7200 samples for the quick pass and 24000 for the full one. The analysis
    // gets the same number, so it knows where the lead-in ends.
    const int leadIn = (int) ((full ? 0.5 : 0.15) * rate);
    juce::Random random (seed);
    std::vector<float> noise, output;
    // The lead-in is added to the analysed length, so the quick pass makes 32768 + 7200 = 39968
    // samples. The default level of 0.251188643 is 10^(-12/20), or -12 dB RMS.
    makePinkNoise (random, noise, (full ? 131072 : 32768) + leadIn, rms);

    // JUCE keeps the rate and block size that getSampleRate() and getBlockSize() return separately
    // from prepareToPlay, so they are set first for a fixture that asks for them while preparing.
    plugin.setRateAndBufferSizeDetails (rate, 512);
    plugin.prepareToPlay (rate, 512);
    plugin.reset();

    PluginRenderer renderer;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return a result.
    EXPECT_TRUE (renderer.render (plugin, 512, noise, output, nullptr, [] { return false; }));

    auto result = std::make_unique<PassResult>();
    // No test here expects 99, so a reading that the analysis leaves unwritten shows up as a
    // failure, where a starting value of zero could pass for a measured one.
    result->readings = { 99.0, 99.0f, 99.0f, 99.0f, 99.0f };
    analyseTransfer (workspace, rate, noise, output, leadIn, result->snapshot, result->readings);
    return result;
}

// Counts the curve points whose flag is set. Tests that skip invalid points need this count, since
// a loop that skipped them all would pass without checking anything.
int countValid (const AnalysisSnapshot& s)
{
    int valid = 0;
    for (auto v : s.pointValid)
        valid += v != 0 ? 1 : 0;
    return valid;
}
} // namespace

//==============================================================================
TEST (PinkNoisePass, NoiseHasExactlyTheTestLevelAndChangesFromPassToPass)
{
    // Both passes draw from one generator, whose state moves on between the calls; that is what
    // makes the second buffer differ from the first.
    juce::Random random (42);
    std::vector<float> first, second;
    makePinkNoise (random, first, 39968, 0.25f);
    makePinkNoise (random, second, 39968, 0.25f);

    ASSERT_EQ (first.size(), 39968u);
    // Summed in double, since rounding in a float sum over 39968 squares could use up the 1e-6
    // tolerance below.
    double sum = 0.0;
    for (auto v : first)
        sum += (double) v * v;

    EXPECT_NEAR (std::sqrt (sum / (double) first.size()), 0.25, 1e-6);
    EXPECT_NE (first, second);

    // A level of zero has to give exact zeros; the silence test further down relies on it for its
    // silent input.
    std::vector<float> silent;
    makePinkNoise (random, silent, 100, 0.0f);
    EXPECT_EQ (silent, std::vector<float> (100, 0.0f));
}

TEST (PinkNoisePass, UnityGainIsFlatWithADeepNull)
{
    SpectrumWorkspace workspace;
    fixtures::GainFixture unity (1.0f);
    const auto r = runPinkNoise (unity, workspace);
    const auto& s = r->snapshot;

    EXPECT_TRUE (s.latencyFound);
    EXPECT_EQ (r->readings.latencySamples, 0.0);
    EXPECT_FALSE (s.polarityInverted);
    EXPECT_NEAR (r->readings.levelChangeDb, 0.0f, 1e-4f);
    EXPECT_NEAR (r->readings.inputLufs, r->readings.outputLufs, 1e-4f);
    // Loudness weights the spectrum, so noise at -12 dB RMS reads near -12 LUFS but not exactly
    // there; hence the wide tolerance.
    EXPECT_NEAR (r->readings.inputLufs, -12.0f, 3.0f);
    // The null is what remains once the output has been matched to the input. The tests below
    // expect it to stay this deep through a gain, a whole-sample delay and an inversion.
    EXPECT_LT (r->readings.nullDepthDb, -100.0f);

    // Checked before the loop, which passes over invalid points and would prove little if few were
    // left.
    EXPECT_GT (countValid (s), 200);
    for (int k = 0; k < AnalysisSnapshot::numCurvePoints; ++k)
    {
        if (s.pointValid[k] == 0)
            continue;
        EXPECT_NEAR (s.magnitudeDb[k], 0.0f, 0.01f) << "point " << k;
        EXPECT_NEAR (s.phaseDeg[k], 0.0f, 0.1f) << "point " << k;
        EXPECT_EQ (s.lowCoherence[k], 0) << "point " << k;
    }
}

TEST (PinkNoisePass, ReadsGainDelayAndPolarity)
{
    SpectrumWorkspace workspace;

    {
        // 10^(6/20) is about 1.995, a gain of 6 dB. The null must stay deep all the same, so a
        // plain change of level does not count as a difference.
        fixtures::GainFixture plusSix (std::pow (10.0f, 6.0f / 20.0f));
        const auto r = runPinkNoise (plusSix, workspace);
        EXPECT_NEAR (r->readings.levelChangeDb, 6.0f, 0.01f);
        EXPECT_NEAR (r->readings.outputLufs - r->readings.inputLufs, 6.0f, 0.01f);
        EXPECT_LT (r->readings.nullDepthDb, -100.0f);
        EXPECT_NEAR (r->snapshot.magnitudeDb[120], 6.0f, 0.01f);
    }

    {
        // Half a sample lies between two lags and has to be estimated, so it gets a tolerance; the
        // whole delay of 37 below must be exact.
        fixtures::DelayFixture delay (10.5, false);
        const auto r = runPinkNoise (delay, workspace);
        EXPECT_TRUE (r->snapshot.latencyFound);
        EXPECT_NEAR (r->readings.latencySamples, 10.5, 0.05);
        EXPECT_NEAR (r->snapshot.latencySamples, 10.5f, 0.05f);
    }

    {
        fixtures::DelayFixture delay (37.0, true);
        const auto r = runPinkNoise (delay, workspace);
        EXPECT_EQ (r->readings.latencySamples, 37.0);
        EXPECT_LT (r->readings.nullDepthDb, -100.0f);
    }

    {
        // An inversion leaves the energy alone, so the level change stays at 0 dB and the flag
        // alone tells this result from that of unity gain.
        fixtures::PolarityFixture inverter;
        const auto r = runPinkNoise (inverter, workspace);
        EXPECT_TRUE (r->snapshot.polarityInverted);
        EXPECT_NEAR (r->readings.levelChangeDb, 0.0f, 1e-4f);
        EXPECT_LT (r->readings.nullDepthDb, -100.0f);
    }
}

TEST (PinkNoisePass, LatencyIsADelayOfTheWholeSignalNotAFiltersGroupDelay)
{
    using fixtures::BiquadFixture;
    using Shape = BiquadFixture::Shape;

    struct Case
    {
        std::string name;
        // Builds a new plug-in for each pass, so the full pass does not start with filter or delay
        // contents left by the quick one.
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        double latency; // negative: the lag the analysis aligned on, as it reads without a filter
    };

    // The loops below add 2 shapes x 3 slopes x 3 frequencies = 18 filters. Their factories
    // capture by value because they are called after the loop variables are gone.
    std::vector<Case> cases;

    // Minimum-phase filters delay what they pass by their group delay (the
    // alignment's hundreds of samples for a steep low-pass), not the signal.
    for (const auto shape : { Shape::lowPass, Shape::highPass })
        for (const int sections : { 1, 2, 4 })
            for (const double hz : { 100.0, 1000.0, 10000.0 })
                cases.push_back ({ juce::String ((shape == Shape::lowPass ? "low-pass " : "high-pass ") + juce::String (12 * sections)
                                                 + " dB/oct at " + juce::String (hz) + " Hz")
                                       .toStdString(),
                                   [=] { return std::make_unique<BiquadFixture> (shape, hz, sections); }, 0.0 });

    cases.push_back ({ "bell +6 dB at 1 kHz", [] { return std::make_unique<BiquadFixture> (Shape::bell, 1000.0, 1, 6.0); }, 0.0 });
    // The last argument takes the dry signal away, which leaves just what the bell adds. That
    // remainder is still filtered sound without a delay, so 0 is expected.
    cases.push_back ({ "bell +6 dB at 1 kHz less the dry signal",
                       [] { return std::make_unique<BiquadFixture> (Shape::bell, 1000.0, 1, 6.0, true); }, 0.0 });

    // Delays of the whole signal read exactly, and so does one in front of a filter.
    cases.push_back ({ "reported delay", [] { return std::make_unique<fixtures::DelayFixture> (37.0, true); }, 37.0 });
    // The estimate comes close to 10.5 without having to hit it, so the negative value asks for
    // agreement with the aligned lag instead of a fixed number.
    cases.push_back ({ "fractional delay", [] { return std::make_unique<fixtures::DelayFixture> (10.5, false); }, -1.0 });
    // A linear-phase filter holds back all frequencies by the same time, so here the 256 samples
    // are a true delay of the signal and count as latency.
    cases.push_back ({ "linear-phase low-pass", [] { return std::make_unique<fixtures::LinearPhaseLowPassFixture> (2000.0, 256); }, 256.0 });
    // The filter's own group delay must not be added to the 64 samples in front of it.
    cases.push_back ({ "look-ahead before a low-pass",
                       [] { return std::make_unique<BiquadFixture> (Shape::lowPass, 1000.0, 4, 0.0, false, 64); }, 64.0 });
    cases.push_back ({ "look-ahead before a bell",
                       [] { return std::make_unique<BiquadFixture> (Shape::bell, 1000.0, 1, 6.0, false, 64); }, 64.0 });

    SpectrumWorkspace workspace;

    for (const auto& c : cases)
    {
        for (const bool full : { false, true })
        {
            SCOPED_TRACE (c.name + (full ? ", full pass" : ", quick pass"));
            const auto plugin = c.make();
            const auto r = runPinkNoise (*plugin, workspace, 0.251188643f, 1, full);

            // Fatal, because the latency compared below means nothing if none was found.
            ASSERT_TRUE (r->snapshot.latencyFound);
            EXPECT_EQ (r->readings.delaySamples, (double) r->snapshot.latencySamples);

            // Zero is a real expectation, so only negative values select the other branch. The
            // float comparison is exact, as whole numbers of this size fit a float. The message
            // shows the aligned lag, which for a filter may differ from the latency.
            if (c.latency >= 0.0)
                EXPECT_EQ (r->snapshot.latencySamples, (float) c.latency) << "aligned on " << r->readings.latencySamples;
            else
                EXPECT_EQ (r->snapshot.latencySamples, (float) r->readings.latencySamples);
        }
    }
}

TEST (PinkNoisePass, SilenceInOrOutGivesTheFloorReadings)
{
    SpectrumWorkspace workspace;

    {
        fixtures::MuteFixture mute;
        const auto r = runPinkNoise (mute, workspace);
        EXPECT_FALSE (r->snapshot.latencyFound);
        EXPECT_EQ (r->readings.latencySamples, 0.0);
        EXPECT_EQ (r->readings.outputLufs, -120.0f);
        // Between an input near -12 and an output at the floor of -120 lie about 108 dB; with
        // silence on one side the change is expected to read 0 instead.
        EXPECT_EQ (r->readings.levelChangeDb, 0.0f);
        EXPECT_NEAR (r->readings.nullDepthDb, 0.0f, 1e-4f);
    }

    {
        fixtures::GainFixture unity (1.0f);
        // A level of 0 makes the stimulus silent, so even a unity gain leaves nothing to measure,
        // and no curve point may count as valid.
        const auto r = runPinkNoise (unity, workspace, 0.0f);
        EXPECT_FALSE (r->snapshot.latencyFound);
        EXPECT_EQ (r->readings.inputLufs, -120.0f);
        EXPECT_EQ (r->readings.outputLufs, -120.0f);
        EXPECT_EQ (r->readings.levelChangeDb, 0.0f);
        EXPECT_EQ (r->readings.nullDepthDb, 0.0f);
        EXPECT_EQ (countValid (r->snapshot), 0);
    }
}

TEST (PinkNoisePass, LatencyBeyondTheLeadInReadsNoInputBeforeItsStart)
{
    // 9000 samples of delay with a lead-in of 7200: the aligned input reaches back
    // before the stimulus, where the plug-in heard silence.
    SpectrumWorkspace workspace;
    // Output sample 7200, the first after the lead-in, lines up with input sample 7200 - 9000 =
    // -1800. Those missing samples have to count as zeros, matching the silence at the start of
    // the delayed output, or the null below would not be this deep.
    fixtures::DelayFixture delay (9000.0, true);
    const auto r = runPinkNoise (delay, workspace);

    EXPECT_EQ (r->readings.latencySamples, 9000.0);
    EXPECT_LT (r->readings.nullDepthDb, -100.0f);
}

//==============================================================================
TEST (PinkNoisePass, LowCoherenceMarksBridgeShortGapsAndDropShortRuns)
{
    struct Case
    {
        const char* name;
        std::vector<int> lowPoints; // points with coherence below 0.5
        std::vector<int> expectMarked;
    };

    // Both ends are included: range (30, 34) gives five points.
    auto range = [] (int from, int to) {
        std::vector<int> v;
        for (int k = from; k <= to; ++k)
            v.push_back (k);
        return v;
    };

    auto join = [] (std::vector<int> a, const std::vector<int>& b) {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    // The cases pin two limits: a gap of up to three points is bridged, and a run shorter than six
    // is dropped. Bridging comes first: 10-12 and 16-18 join into nine points and stay, though
    // either three alone would go. With a gap of four they remain apart and both are dropped.
    const Case cases[] = {
        { "isolated points", { 10, 50, 51, 200 }, {} },
        { "a run of five", range (30, 34), {} },
        { "a run of six", range (30, 35), range (30, 35) },
        { "two threes across a gap of three", join (range (10, 12), range (16, 18)), range (10, 18) },
        { "two threes across a gap of four", join (range (10, 12), range (17, 19)), {} },
        { "scattered points bridged into a run", { 100, 102, 104, 106 }, range (100, 106) },
        { "a run at the top end", range (232, 239), range (232, 239) },
    };

    for (const auto& c : cases)
    {
        auto s = std::make_unique<AnalysisSnapshot>();
        for (int k = 0; k < AnalysisSnapshot::numCurvePoints; ++k)
        {
            // 0.9 and the 0.2 set below lie well to either side of the 0.5 limit, so the cases
            // test the run lengths and not the threshold itself.
            s->coherence[k] = 0.9f;
            s->levelOk[k] = 1;
            s->pointValid[k] = 1;
            s->lowCoherence[k] = 1; // stale marks must not survive
        }

        for (auto k : c.lowPoints)
            s->coherence[k] = 0.2f;

        markLowCoherence (*s);

        for (int k = 0; k < AnalysisSnapshot::numCurvePoints; ++k)
        {
            const bool expected = std::find (c.expectMarked.begin(), c.expectMarked.end(), k) != c.expectMarked.end();
            EXPECT_EQ (s->lowCoherence[k] != 0, expected) << c.name << ", point " << k;
            // A marked point also loses its validity, and the others must keep theirs, including
            // low points in runs too short to mark.
            EXPECT_EQ (s->pointValid[k] != 0, ! expected) << c.name << ", point " << k;
        }
    }

    // Points without input level are never marked.
    auto s = std::make_unique<AnalysisSnapshot>();
    // levelOk is left as a new snapshot has it, unlike in the cases above. With coherence at 0
    // everywhere, the points would otherwise form one long run and be marked.
    for (int k = 0; k < AnalysisSnapshot::numCurvePoints; ++k)
        s->coherence[k] = 0.0f;
    markLowCoherence (*s);
    for (auto mark : s->lowCoherence)
        EXPECT_EQ (mark, 0);
}

//==============================================================================
TEST (PinkNoisePass, RingOutIsHowLongTheOutputGoesOnOnceTheNoiseStopsAndWhatIsAddedIsReadAgainstIt)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        // Both bounds are inclusive, so 0.0 and 0.0 demand a ring-out of exactly zero.
        double shortest, longest;          // the ring-out, seconds
        // A lower bound of -200 asks for next to nothing, whereas -60 on the clipper rows demands
        // that an added part is really found.
        float quietestAdded, loudestAdded; // nonlinearDb
    };

    using namespace fixtures;

    // Gains, delays, compressors and hiss stop with their input; an echo rings
    // for its delay, a room for its tail. Only a non-linearity adds a part,
    // with or without a memory.
    const Case rows[] {
        { "gain", [] { return std::make_unique<GainFixture> (0.5f); }, 0.0, 0.0, -200.0f, -100.0f },
        { "whole delay", [] { return std::make_unique<DelayFixture> (37.0, true); }, 0.0, 0.0, -200.0f, -100.0f },
        { "compressor", [] { return std::make_unique<CompressorFixture> (5.0f, 100.0f, -30.0f, 4.0f); }, 0.0, 0.0, -200.0f, 0.0f },
        { "hiss", [] { return std::make_unique<HissFixture>(); }, 0.0, 0.0, -200.0f, 0.0f },
        { "clipper", [] { return std::make_unique<TanhClipperFixture> (3.0f); }, 0.0, 0.0, -60.0f, 0.0f },
        { "echo of 80 ms", [] { return std::make_unique<CombFixture> (80.0, 0.5f); }, 0.079, 0.081, -200.0f, -100.0f },
        { "inverted echo of 17.4 ms", [] { return std::make_unique<CombFixture> (17.4, -1.0f); }, 0.0165, 0.0185, -200.0f, -100.0f },
        { "echo of 17.4 ms into a clipper", [] { return std::make_unique<CombFixture> (17.4, 1.0f, 3.0f); }, 0.0165, 0.0185, -60.0f, 0.0f },
        // The response is kept as far as it rang above 60 dB under the output:
        // what a room has beyond that is left over.
        { "room of 1.3 s", [] { return std::make_unique<ConvolutionReverbFixture> (1.3, 2.0); }, 0.9, 1.5, -200.0f, -60.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        test::StageRig rig (row.make());
        SpectrumWorkspace workspace;
        // Seeded anew in each row, so all fixtures hear the same noise.
        juce::Random random (7);
        auto context = rig.at (0.0);
        // The context holds plain pointers to these locals, so they must live until the
        // measurement returns.
        context.workspace = &workspace;
        context.random = &random;

        auto snapshot = std::make_unique<AnalysisSnapshot>();
        TransferReadings readings;
        // Below the shortest ring-out of any row, so a value that was not written fails the first
        // check.
        double ringOut = -1.0;

        // The length and lead-in are those of the full pass above.
        ASSERT_TRUE (measurePinkNoise (context, 131072, 0.25f, 0.5, *snapshot, readings, nullptr, &ringOut));
        EXPECT_GE (ringOut, row.shortest);
        EXPECT_LE (ringOut, row.longest);
        EXPECT_GE (snapshot->nonlinearDb, row.quietestAdded);
        EXPECT_LE (snapshot->nonlinearDb, row.loudestAdded);

        // Picks the rows without a non-linearity or noise of their own: gain, delay, plain echoes
        // and room. Their output follows from the input alone, so even a long echo or tail must
        // not be marked as low coherence.
        if (row.loudestAdded <= -60.0f)
            EXPECT_EQ (std::count (snapshot->lowCoherence, snapshot->lowCoherence + AnalysisSnapshot::numCurvePoints, 1), 0);
    }
}

} // namespace vesperine
