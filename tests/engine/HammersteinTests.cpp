#include <gtest/gtest.h>

#include "engine/measurements/HammersteinModel.h"
#include "engine/dsp/SpectralMaths.h"
#include "support/OfflineRenderer.h"
#include "fixtures/FixtureProcessors.h"

#include <cmath>
#include <memory>

using namespace vesperine;

namespace
{
constexpr double rate = 48000.0;
constexpr float levelDbfs = -6.0f;

double db (double linear)
{
    return 20.0 * std::log10 (linear);
}

/** One model of each fixture, measured once for the whole suite: the
    measurement renders 11 s of sweep and solves 16385 systems.
*/
class HammersteinTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gainResult = std::make_unique<HammersteinResult>();
        polynomialResult = std::make_unique<HammersteinResult>();

        HammersteinModel model;
        fixtures::GainFixture gain (0.5f);
        ASSERT_TRUE (model.measure (rate, levelDbfs, 0.0, offline::renderer (gain, rate), *gainResult));

        polynomial = std::make_unique<fixtures::PolynomialFilterFixture> (std::vector<double> { 1.0, 0.2, -0.3 });
        ASSERT_TRUE (model.measure (rate, levelDbfs, 0.0, offline::renderer (*polynomial, rate), *polynomialResult));
    }

    static void TearDownTestSuite()
    {
        gainResult.reset();
        polynomialResult.reset();
        polynomial.reset();
    }

    static inline std::unique_ptr<HammersteinResult> gainResult, polynomialResult;
    static inline std::unique_ptr<fixtures::PolynomialFilterFixture> polynomial;
};
} // namespace

TEST_F (HammersteinTest, PureGainShowsInTheFundamentalAndTheFirstKernelOnly)
{
    const auto& r = *gainResult;
    const auto expected = db (0.5);

    EXPECT_EQ (r.valid, 1);
    EXPECT_EQ (r.order, 7);
    EXPECT_NEAR (r.sweepLevelDbfs, levelDbfs, 1.0e-4);

    for (int a = 0; a < logGridPoints; ++a)
    {
        EXPECT_EQ (r.curveValid[0][a], 1) << "point " << a;
        EXPECT_NEAR (r.curveDb[0][a], expected, 0.05) << "point " << a;

        for (int modelOrder = 2; modelOrder <= 7; ++modelOrder)
        {
            if (r.kernelValid[modelOrder - 1][0][a] == 0)
                continue;

            EXPECT_NEAR (r.kernelDb[modelOrder - 1][0][a], expected, 0.1) << "order " << modelOrder << " point " << a;

            for (int k = 2; k <= modelOrder; ++k)
            {
                if (r.kernelValid[modelOrder - 1][k - 1][a] != 0)
                {
                    EXPECT_LT (r.kernelDb[modelOrder - 1][k - 1][a], expected - 60.0)
                        << "order " << modelOrder << " kernel " << k << " point " << a;
                }
            }
        }
    }
}

TEST_F (HammersteinTest, ValidBandsFollowTheSweepAndTheHarmonicNumber)
{
    const auto& r = *gainResult;

    // 4 Hz sweep start: harmonics from 6 Hz; top at min (0.45 fs, 0.95 x 23520) = 21600 Hz.
    for (int j = 2; j <= 7; ++j)
    {
        for (int a = 0; a < logGridPoints; ++a)
        {
            const auto f = logGridFrequency (a);
            EXPECT_EQ (r.curveValid[j - 1][a], j * f <= 21600.0 ? 1 : 0) << "harmonic " << j << " at " << f;
        }
    }

    // Harmonic 2 ends at 10.8 kHz.
    int lastValid = -1;

    for (int a = 0; a < logGridPoints; ++a)
        if (r.curveValid[1][a] != 0)
            lastValid = a;

    ASSERT_GE (lastValid, 0);
    EXPECT_LE (logGridFrequency (lastValid), 10800.0);
    EXPECT_GT (logGridFrequency (lastValid + 1), 10800.0);

    // Kernel k never before max (6 k, 20) Hz; model order 2 has no kernels 3 .. 7.
    for (int modelOrder = 1; modelOrder <= 7; ++modelOrder)
    {
        for (int k = 1; k <= 7; ++k)
        {
            for (int a = 0; a < logGridPoints; ++a)
            {
                const auto f = logGridFrequency (a);
                const auto shouldStayEmpty = modelOrder == 1 || k > modelOrder;

                if (shouldStayEmpty)
                {
                    EXPECT_EQ (r.kernelValid[modelOrder - 1][k - 1][a], 0);
                    EXPECT_EQ (r.kernelDb[modelOrder - 1][k - 1][a], 0.0f);
                }
                else if (f < std::max (6.0 * k, 20.0))
                {
                    EXPECT_EQ (r.kernelValid[modelOrder - 1][k - 1][a], 0) << "order " << modelOrder << " kernel " << k << " at " << f;
                }
                else if (f >= 40.0 && f <= 20000.0 && k == 1)
                {
                    EXPECT_EQ (r.kernelValid[modelOrder - 1][k - 1][a], 1) << "order " << modelOrder << " at " << f;
                }
            }
        }
    }
}

TEST_F (HammersteinTest, PolynomialThroughAFilterGivesItsKernelsAndHarmonics)
{
    const auto& r = *polynomialResult;
    const auto& c = polynomial->coefficients;
    const double amplitude = std::pow (10.0, levelDbfs / 20.0);

    // A sine of amplitude A through c1 x + c2 x^2 + c3 x^3: the fundamental
    // is (c1 + 3/4 c3 A^2) A, harmonic 2 is c2 A^2 / 2, harmonic 3 is c3 A^3 / 4;
    // the deconvolution divides each by A.
    const double fundamental = std::abs (c[0] + 0.75 * c[2] * amplitude * amplitude);
    const double harmonic[] = { 0.0, 0.0, std::abs (c[1]) * amplitude / 2.0, std::abs (c[2]) * amplitude * amplitude / 4.0 };

    constexpr double tol = 0.5;
    ASSERT_EQ (r.valid, 1);
    int checkedKernels = 0, checkedRows = 0;

    for (int a = 0; a < logGridPoints; ++a)
    {
        const auto f = logGridFrequency (a);

        if (f < 40.0)
            continue;

        const auto h = [&] (double hz) { return polynomial->filterMagnitude (hz); };

        if (r.curveValid[0][a] != 0)
        {
            EXPECT_NEAR (r.curveDb[0][a], db (fundamental * h (f)), tol) << "fundamental at " << f;
            ++checkedRows;
        }

        for (int j = 2; j <= 3; ++j)
        {
            // Near the top the sweep's own harmonics fold back from beyond
            // Nyquist into the measured harmonic responses (the kernels, solved
            // against a calibration that folds the same way, are not affected).
            if (r.curveValid[j - 1][a] == 0 || j * f > 18000.0)
                continue;

            EXPECT_NEAR (r.curveDb[j - 1][a], db (harmonic[j] * h (j * f) / (fundamental * h (f))), tol)
                << "harmonic " << j << " at " << f;
            ++checkedRows;
        }

        for (int modelOrder = 3; modelOrder <= 7; ++modelOrder)
        {
            for (int k = 1; k <= 3; ++k)
            {
                if (r.kernelValid[modelOrder - 1][k - 1][a] == 0)
                    continue;

                EXPECT_NEAR (r.kernelDb[modelOrder - 1][k - 1][a], db (std::abs (c[(size_t) k - 1]) * h (f)), tol)
                    << "order " << modelOrder << " kernel " << k << " at " << f;
                ++checkedKernels;
            }
        }
    }

    // Nearly the whole audio band must have been compared, not a handful of points.
    EXPECT_GT (checkedRows, 500);
    EXPECT_GT (checkedKernels, 5 * 3 * 200);
}

TEST (HammersteinModel, BandPowerAveragesAtLeastFiveBins)
{
    // Bin k holds k: a narrow band at a low frequency is widened to c - 2 .. c + 2.
    Spectrum spectrum (16385);

    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = std::complex<double> (std::sqrt ((double) k), 0.0);

    const auto df = 48000.0 / 32768.0;
    EXPECT_NEAR (bandPower (spectrum, 10.0 * df, df), 10.0, 1.0e-9);

    // At 1 kHz the 1/24-octave band is wider than five bins and centred on the frequency.
    EXPECT_NEAR (bandPower (spectrum, 1000.0, df), 1000.0 / df, 0.6);
}

TEST (HammersteinModel, SilentLevelOrFailedRenderingMeasuresNothing)
{
    HammersteinModel model;
    fixtures::GainFixture gain;
    int renders = 0;
    auto counting = [&] (const std::vector<float>&, std::vector<float>&) { ++renders; return true; };

    HammersteinResult result;
    EXPECT_TRUE (model.measure (rate, -120.0f, 0.0, counting, result));
    EXPECT_EQ (renders, 0);
    EXPECT_EQ (result.valid, 0);

    result.valid = 1;
    result.order = 3;
    EXPECT_FALSE (model.measure (rate, -12.0f, 0.0, offline::renderer (gain, rate, 512, 10), result));
    EXPECT_EQ (result.valid, 1) << "an interrupted measurement leaves the block alone";
    EXPECT_EQ (result.order, 3);
}

TEST (HammersteinModel, SweepAndCalibrationAreRebuiltOnlyForANewRateOrLevel)
{
    // A low rate keeps the rebuilds cheap.
    HammersteinModel model;
    HammersteinResult result;
    auto silence = [] (const std::vector<float>& stimulus, std::vector<float>& output) {
        output.assign (stimulus.size(), 0.0f);
        return true;
    };

    ASSERT_TRUE (model.measure (8000.0, -12.0f, 0.0, silence, result));
    const auto* first = model.getSweep()->samples.data();
    EXPECT_EQ (result.valid, 1);
    EXPECT_EQ (result.curveValid[1][100], 0) << "no sound out: harmonics invalid";
    EXPECT_EQ (result.curveDb[0][100], -160.0f);

    ASSERT_TRUE (model.measure (8000.0, -12.0f, 0.0, silence, result));
    EXPECT_EQ (model.getSweep()->samples.data(), first) << "same rate and level: kept";

    // 0.0005 dB moves the amplitude by more than 1e-6.
    ASSERT_TRUE (model.measure (8000.0, -12.0005f, 0.0, silence, result));
    EXPECT_NE (model.getSweep()->samples.data(), first);
    EXPECT_NEAR (model.getSweep()->amplitude, std::pow (10.0f, -12.0005f / 20.0f), 1.0e-7f);

    ASSERT_TRUE (model.measure (11025.0, -12.0005f, 0.0, silence, result));
    EXPECT_EQ (model.getSweep()->sampleRate, 11025.0);
    EXPECT_FLOAT_EQ ((float) model.getSweep()->endHz, 0.49f * 11025.0f);
}
