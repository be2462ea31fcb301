/*
 * Runs the two-tone intermodulation measurement on fixture plug-ins and checks the figures it
 * leaves in BenchResults. Each test puts a plug-in into a StageRig, calls measureTwoToneImd with a
 * delay and a level, then reads the validity flag, the two figures and, in some tests, the lengths
 * of the renders the rig noted. The clipper test works out both figures a second way, from a
 * spectrum built here sample by sample, so it needs no stored numbers.
 */
#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/SpectralMaths.h"
#include "engine/measurements/TwoToneImd.h"
#include "StageRig.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::StageRig;

/** The raw power spectrum of one 32768-point 7-term Blackman-Harris frame of a
    two-tone signal bent by curve, from 0.1 s on.
*/
std::vector<double> offlineSpectrum (double fs, float amplitude, double f1, double f2, double a1, double a2,
                                     const std::function<float (float)>& curve)
{
    // 2 to the 15th, which must agree with the FFT order below and with the bin width the clipper
    // test works out.
    constexpr int n = 32768;
    const int offset = (int) (0.1 * fs);
    WindowVector window;
    blackmanHarris7Window (window, n);
    // Twice the frame, because the transform works in place: n real samples go in, and interleaved
    // real and imaginary pairs come out.
    std::vector<float> buffer ((size_t) n * 2, 0.0f);

    for (int j = 0; j < n; ++j)
    {
        // Counting from the start of the signal keeps both tones at the phase they have 0.1 s in;
        // at 48 kHz the first sample is number 4800.
        const int i = offset + j;
        const auto x = (float) (amplitude * (a1 * std::sin (2.0 * std::numbers::pi * f1 * i / fs) + a2 * std::sin (2.0 * std::numbers::pi * f2 * i / fs)));
        // The curve comes before the window. Windowing first would change the level the curve sees
        // and so the products it makes.
        buffer[(size_t) j] = curve (x) * window[(size_t) j];
    }

    juce::dsp::FFT (15).performRealOnlyForwardTransform (buffer.data(), true);
    std::vector<double> power (n / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];

    return power;
}

TEST (TwoToneImd, ClipperReadsAsItsCurveDoesOffline)
{
    constexpr double fs = 48000.0;
    constexpr float drive = 2.0f;
    StageRig rig (std::make_unique<TanhClipperFixture> (drive));
    auto results = std::make_unique<BenchResults>();

    ASSERT_TRUE (measureTwoToneImd (rig.at (0.0, -6.0f), *results));

    // Dividing by tanh (drive) maps an input of 1 to an output of 1.
    const auto curve = [drive] (float x) { return std::tanh (drive * x) / std::tanh (drive); };
    const float amplitude = std::pow (10.0f, -6.0f / 20.0f);
    const double binWidth = fs / 32768.0;
    // The weights 0.8 and 0.2 add up to 1, so the peak stays within amplitude, about 0.501 at -6
    // dB.
    const float smpte = smpteImdFromSpectrum (offlineSpectrum (fs, amplitude, 60.0, 7000.0, 0.8, 0.2, curve), binWidth);
    const float twin = twinToneImdFromSpectrum (offlineSpectrum (fs, amplitude, 19000.0, 20000.0, 0.5, 0.5, curve), binWidth);

    EXPECT_EQ (results->twoToneValid, 1);
    // Without these two floors, two readings of near silence could agree and pass.
    EXPECT_GT (smpte, -60.0f);
    EXPECT_GT (twin, -60.0f);
    EXPECT_NEAR (results->smpteImdDb, smpte, 0.1f);
    EXPECT_NEAR (results->twinToneImdDb, twin, 0.1f);
    // Both signals analysed from 0.1 s on.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 4800 + 32768, 4800 + 32768 }));
}

TEST (TwoToneImd, LinearPluginReadsFarBelowAudibility)
{
    StageRig rig (std::make_unique<DelayFixture> (25.0, true));
    auto results = std::make_unique<BenchResults>();

    // The 25 samples given here match the fixture's delay, and each render below is longer by the
    // same 25.
    ASSERT_TRUE (measureTwoToneImd (rig.at (25.0, -12.0f), *results));

    EXPECT_EQ (results->twoToneValid, 1);
    EXPECT_LT (results->smpteImdDb, -100.0f);
    EXPECT_LT (results->twinToneImdDb, -100.0f);
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 25 + 4800 + 32768, 25 + 4800 + 32768 }));
}

TEST (TwoToneImd, AFigureHoldsOnlyWhileBothItsTonesComeOut)
{
    // Linear plug-ins have no intermodulation; a tone one of them removed
    // leaves nothing but the analysis' floor to read it against.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        bool smpteHolds, twinToneHolds;
    };

    // At -12 dBFS the SMPTE tones go in at about -14 and -26 dBFS and the twin tones at -18 each.
    // The first row takes 20 dB off, to -34, -46 and -38, and both figures still hold.
    const Case rows[] {
        { "20 dB down", [] { return std::make_unique<GainFixture> (0.1f); }, true, true },
        // The SMPTE tones come out at -66 and -54 dBFS, the twin tones at -58:
        // too near the floor for products 100 dB under them to be read.
        { "40 dB down", [] { return std::make_unique<GainFixture> (0.01f); }, false, false },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, false, false },
        { "12 dB/oct at 10 kHz", [] { return std::make_unique<LowPassFixture> (10000.0, 1); }, true, true },
        { "12 dB/oct at 4 kHz", [] { return std::make_unique<LowPassFixture> (4000.0, 1); }, true, false },
        // The 7 kHz tone comes out 34 dB or more down, at -60 dBFS or below.
        { "12 dB/oct at 1 kHz", [] { return std::make_unique<LowPassFixture> (1000.0, 1); }, false, false },
        { "24 dB/oct at 2 kHz", [] { return std::make_unique<LowPassFixture> (2000.0, 2); }, false, false },
        { "48 dB/oct at 4 kHz", [] { return std::make_unique<LowPassFixture> (4000.0, 4); }, false, false },
        { "48 dB/oct at 1 kHz", [] { return std::make_unique<LowPassFixture> (1000.0, 4); }, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        StageRig rig (row.make());
        auto results = std::make_unique<BenchResults>();

        ASSERT_TRUE (measureTwoToneImd (rig.at (0.0, -12.0f), *results));

        // The stage counts as valid even for a muted plug-in; whether a figure can be trusted is
        // asked separately.
        EXPECT_EQ (results->twoToneValid, 1);
        EXPECT_EQ (smpteImdHolds (*results), row.smpteHolds);
        EXPECT_EQ (twinToneImdHolds (*results), row.twinToneHolds);

        // What still holds is what a linear plug-in gives: nothing to speak of.
        if (row.smpteHolds)
            EXPECT_LT (results->smpteImdDb, -90.0f);

        if (row.twinToneHolds)
            EXPECT_LT (results->twinToneImdDb, -90.0f);
    }
}

TEST (TwoToneImd, TwinToneNeedsRoomAbove20kHz)
{
    // 0.48 x 44.1 kHz is 21168 Hz: both tones; at 32 kHz the twin tone is skipped.
    StageRig cd (std::make_unique<TanhClipperFixture>(), 44100.0);
    // At 32 kHz the limit is 0.48 x 32000 = 15360 Hz: room for 7 kHz, none for 19 and 20 kHz.
    StageRig low (std::make_unique<GainFixture>(), 32000.0);
    auto cdResults = std::make_unique<BenchResults>();
    auto lowResults = std::make_unique<BenchResults>();

    ASSERT_TRUE (measureTwoToneImd (cd.at (0.0, -12.0f), *cdResults));
    ASSERT_TRUE (measureTwoToneImd (low.at (0.0, -12.0f), *lowResults));

    EXPECT_EQ (cd.renderLengths.size(), 2u);
    EXPECT_GT (cdResults->twinToneImdDb, -60.0f);

    EXPECT_EQ (low.renderLengths, (std::vector<int> { 3200 + 32768 }));
    EXPECT_EQ (lowResults->twoToneValid, 1);
    // A skipped figure reads -160, as it does after a stopped render.
    EXPECT_EQ (lowResults->twinToneImdDb, -160.0f);
    EXPECT_LT (lowResults->smpteImdDb, -100.0f);
}

TEST (TwoToneImd, StoppedRenderLeavesTheStageUnfinished)
{
    StageRig rig (std::make_unique<GainFixture>());
    // The output has its full length, so only the false return tells that the render stopped.
    rig.context.render = [] (const std::vector<float>& main, std::vector<float>& out, const std::vector<float>*) {
        out.assign (main.size(), 0.0f);
        return false;
    };
    auto results = std::make_unique<BenchResults>();

    EXPECT_FALSE (measureTwoToneImd (rig.at (0.0, -12.0f), *results));
    EXPECT_EQ (results->twoToneValid, 0);
    EXPECT_EQ (results->smpteImdDb, -160.0f);
}

} // namespace
} // namespace vesperine
