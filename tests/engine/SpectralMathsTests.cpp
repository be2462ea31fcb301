/*
 * Tests the signal maths against answers known in closed form: delay filters, window sums,
 * logarithmic level curves, and transfer curves from averaged spectra. A delay filter is designed
 * first and then read against sample data. A level curve is made from a power spectrum, its bin
 * width and a normalisation. Transfer curves take input power, output power and cross spectra plus
 * the number of averages, and land in an AnalysisSnapshot whose pointValid flags say which points
 * carry a reading.
 */
#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vesperine
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int frameSize = 16384;
constexpr int numBins = frameSize / 2 + 1;
constexpr double binWidth = sampleRate / frameSize;

//==============================================================================
struct DelayDesignCase
{
    double delay;
    bool isInteger;
    // A whole delay is rounded to the nearest sample; a fractional one is rounded up, so 64.25
    // gives 65.
    std::int64_t integerDelay;
    int largestTap; // -1 when the taps are not read
};

class FractionalDelayDesign : public ::testing::TestWithParam<DelayDesignCase>
{};

TEST_P (FractionalDelayDesign, SplitsTheDelayAndCentresTheKernel)
{
    const auto& c = GetParam();
    FractionalDelay design;
    designFractionalDelay (design, c.delay);

    EXPECT_EQ (design.delay, c.delay);
    EXPECT_EQ (design.isInteger, c.isInteger);
    EXPECT_EQ (design.integerDelay, c.integerDelay);

    if (c.largestTap < 0)
        return;

    double sum = 0.0;
    int largest = 0;

    for (int k = 0; k < FractionalDelay::numTaps; ++k)
    {
        sum += design.taps[k];

        // A strict comparison keeps the first of equal taps. A delay of 0.5 lies midway between
        // two samples, so taps 31 and 32 should tie, and 31 is expected.
        if (design.taps[k] > design.taps[largest])
            largest = k;
    }

    EXPECT_NEAR (sum, 1.0, 1e-6);
    EXPECT_EQ (largest, c.largestTap);
}

INSTANTIATE_TEST_SUITE_P (Delays, FractionalDelayDesign, ::testing::Values (DelayDesignCase { 64.0, true, 64, -1 }, DelayDesignCase { 64.0000005, true, 64, -1 }, DelayDesignCase { 0.0, true, 0, -1 }, DelayDesignCase { 64.25, false, 65, 32 }, DelayDesignCase { 64.75, false, 65, 31 }, DelayDesignCase { 0.5, false, 1, 31 }));

TEST (FractionalDelayDesign, WholeDelayLeavesTheTapsAsTheyWere)
{
    FractionalDelay design;
    // Fills the taps with a fractional design, so the whole delay that follows has something to
    // leave alone. Taps therefore say nothing about the current delay while isInteger is set.
    designFractionalDelay (design, 10.4);
    const float before = design.taps[20];

    designFractionalDelay (design, 12.0);

    EXPECT_TRUE (design.isInteger);
    EXPECT_EQ (design.taps[20], before);
}

TEST (FractionalDelayDesign, UnusableDelayReadsAsNone)
{
    // A negative delay, a NaN and an infinity become a whole delay of zero. The last two must be
    // caught before any conversion, since turning them into an integer is undefined behaviour.
    for (double delay : { -3.5, std::nan (""), HUGE_VAL })
    {
        FractionalDelay design;
        designFractionalDelay (design, delay);
        EXPECT_TRUE (design.isInteger) << delay;
        EXPECT_EQ (design.integerDelay, 0) << delay;
    }
}

struct ShiftedSineCase
{
    double delay;
    double frequencyHz;
    double tolerance;
};

class FractionalDelayReading : public ::testing::TestWithParam<ShiftedSineCase>
{};

TEST_P (FractionalDelayReading, ReadsABandLimitedSineShiftedByTheDelay)
{
    const auto& c = GetParam();
    const double w = 2.0 * std::numbers::pi * c.frequencyHz / sampleRate;
    std::vector<float> x (4096);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (w * (double) i + 0.3);

    FractionalDelay design;
    designFractionalDelay (design, c.delay);

    double worst = 0.0;

    // The range keeps clear of both ends of x: the read reaches back by the delay, up to 100.3
    // samples, and the taps spread to either side of that point.
    for (std::int64_t n = 400; n < 4000; ++n)
    {
        const double expected = std::sin (w * ((double) n - c.delay) + 0.3);
        worst = std::max (worst, std::abs (readFractionalDelay (design, x.data(), n) - expected));
    }

    EXPECT_LT (worst, c.tolerance) << "delay " << c.delay << ", " << c.frequencyHz << " Hz";
}

// The whole delay of 31 gets the tighter limit of 1e-6 because no interpolation takes place and
// just float rounding remains.
INSTANTIATE_TEST_SUITE_P (Delays, FractionalDelayReading, ::testing::Values (ShiftedSineCase { 100.3, 1000.0, 1e-4 }, ShiftedSineCase { 64.25, 1000.0, 1e-4 }, ShiftedSineCase { 0.5, 5000.0, 1e-4 }, ShiftedSineCase { 7.75, 15000.0, 1e-4 }, ShiftedSineCase { 31.0, 19000.0, 1e-6 }));

//==============================================================================
TEST (Windows, SevenTermBlackmanHarrisIsPeriodicAlignedAndSummed)
{
    WindowVector window;
    const double sum = blackmanHarris7Window (window, 16384);

    ASSERT_EQ (window.size(), 16384u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (window.data()) % 32, 0u);
    EXPECT_NEAR (window[0], 0.0f, 1e-6f);    // periodic: the sum of a_k is 0 at j = 0
    EXPECT_NEAR (window[8192], 1.0f, 1e-6f); // and the sum of |a_k| at the centre
    // Over a full period the cosine terms cancel and leave the length times the constant term:
    // 16384 * 0.27105 is about 4440.9.
    EXPECT_NEAR (sum, 16384 * 0.27105140069342, 1e-6);

    const double sum4 = blackmanHarris4Window (window, 1024);
    EXPECT_NEAR (sum4, 1024 * 0.35875, 1e-6);
    EXPECT_NEAR (window[512], 1.0f, 1e-6f);
}

//==============================================================================
std::vector<double> powerSpectrumOfSine (double frequencyHz, double& norm)
{
    WindowVector window;
    norm = powerNormalisation (blackmanHarris7Window (window, frameSize));

    // JUCE's real-only transform works in place and needs twice the frame length, to have room for
    // the complex result.
    std::vector<float> frame ((size_t) frameSize * 2, 0.0f);

    for (int j = 0; j < frameSize; ++j)
        frame[(size_t) j] = (float) std::sin (2.0 * std::numbers::pi * frequencyHz * j / sampleRate) * window[(size_t) j];

    // The order is the base-2 logarithm of frameSize, 2^14 = 16384; the two have to change
    // together.
    juce::dsp::FFT fft (14);
    fft.performRealOnlyForwardTransform (frame.data(), true);

    std::vector<double> power (numBins);

    // Bins lie as real and imaginary pairs, and std::norm gives the squared magnitude, which is
    // the power toLogCurve takes.
    for (int k = 0; k < numBins; ++k)
        power[(size_t) k] = std::norm (std::complex<double> (frame[(size_t) (2 * k)], frame[(size_t) (2 * k + 1)]));

    return power;
}

// Bands touch, as neighbouring points are logGridHalfStep squared apart, so the first band whose
// upper edge reaches the frequency holds it. A frequency above the top band gets the last point,
// one below the lowest band the first.
int gridPointHolding (double frequencyHz)
{
    for (int i = 0; i < logGridPoints; ++i)
        if (frequencyHz <= logGridFrequency (i) * logGridHalfStep)
            return i;

    return logGridPoints - 1;
}

TEST (LogCurve, GridRunsFromTwentyHertzToTwentyKilohertz)
{
    EXPECT_DOUBLE_EQ (logGridFrequency (0), 20.0);
    EXPECT_NEAR (logGridFrequency (239), 20000.0, 1e-9);
    EXPECT_NEAR (logGridFrequency (1) / logGridFrequency (0), logGridHalfStep * logGridHalfStep, 1e-12);
}

TEST (LogCurve, SilenceReadsTheFloorEverywhere)
{
    std::vector<double> silence (numBins, 0.0);
    float curve[logGridPoints];
    toLogCurve (silence, binWidth, 1.0, curve);

    for (int i = 0; i < logGridPoints; ++i)
        EXPECT_EQ (curve[i], -160.0f) << "point " << i;
}

TEST (LogCurve, TooShortASpectrumReadsTheFloor)
{
    std::vector<double> two { 1.0, 1.0 };
    float curve[logGridPoints];
    toLogCurve (two, binWidth, 1.0, curve);
    EXPECT_EQ (curve[100], -160.0f);
}

struct SineLevelCase
{
    double frequencyHz;
    double toleranceDb;
};

class LogCurveSine : public ::testing::TestWithParam<SineLevelCase>
{};

TEST_P (LogCurveSine, FullScaleSineReadsAboutZeroDecibels)
{
    const auto& c = GetParam();
    double norm = 0.0;
    const auto power = powerSpectrumOfSine (c.frequencyHz, norm);
    float curve[logGridPoints];
    toLogCurve (power, binWidth, norm, curve);

    EXPECT_NEAR (curve[gridPointHolding (c.frequencyHz)], 0.0, c.toleranceDb) << c.frequencyHz << " Hz";
}

// 341 bins are about 999.02 Hz, while 1000 Hz falls at bin 341.33, so its peak lies between two
// bins and reads a little low.
INSTANTIATE_TEST_SUITE_P (Tones, LogCurveSine, ::testing::Values (SineLevelCase { 341 * binWidth, 0.01 }, // on a bin
                                                                  SineLevelCase { 1000.0, 1.0 },          // between bins: the window's scalloping
                                                                  SineLevelCase { 10000.0, 1.0 }));

TEST (LogCurve, NarrowBandsInterpolateAndWideBandsHoldTheirPeak)
{
    // With power[k] = k a narrow band reads its centre's fractional bin and a
    // wide one its highest bin.
    std::vector<double> ramp (numBins);

    for (int k = 0; k < numBins; ++k)
        ramp[(size_t) k] = k;

    float curve[logGridPoints];
    toLogCurve (ramp, binWidth, 1.0, curve);

    int narrowPoints = 0;

    for (int i = 0; i < logGridPoints; ++i)
    {
        const double f = logGridFrequency (i);
        // A band reaches from f / logGridHalfStep to f * logGridHalfStep, about 2.9 percent of f.
        // That is less than one bin below roughly 101.4 Hz, where the band may hold no bin at all
        // and has to interpolate.
        const bool narrow = f * (logGridHalfStep - 1.0 / logGridHalfStep) < binWidth;
        // At 20 Hz the fractional bin is 20 / 2.93 = 6.83, which reads 8.34 dB. In a wide band the
        // ramp's peak is the last bin inside the upper edge.
        const double expected = narrow ? f / binWidth : std::floor (f * logGridHalfStep / binWidth);
        narrowPoints += narrow ? 1 : 0;

        EXPECT_NEAR (curve[i], 10.0 * std::log10 (expected), 1e-4) << "point " << i << ", " << f << " Hz";

        if (f > 101.0)
        {
            EXPECT_FALSE (narrow) << f;
        }
    }

    EXPECT_GT (narrowPoints, 0);
}

//==============================================================================
struct Spectra
{
    std::vector<double> gxx, gyy;
    std::vector<std::complex<double>> gxy;

    Spectra (double xx, double yy, std::complex<double> xy)
        : gxx (numBins, xx), gyy (numBins, yy), gxy (numBins, xy) {}
};

struct CoherenceCase
{
    int averages;
    double coherence;
    bool valid;
};

class TransferCoherence : public ::testing::TestWithParam<CoherenceCase>
{};

TEST_P (TransferCoherence, PointsAreValidAboveTheThresholdForTheAverages)
{
    // gxx = gxy = 1 and gyy = 1 / h gives every band, narrow or wide, coherence h.
    const auto& c = GetParam();
    // Coherence is |gxy|^2 / (gxx * gyy): for h = 0.51 that is 1 / (1 * 1.96) = 0.51.
    const Spectra s (1.0, 1.0 / c.coherence, 1.0);
    AnalysisSnapshot snapshot;
    buildTransferCurves (s.gxx, s.gyy, s.gxy, binWidth, 1.0, c.averages, snapshot);

    for (int i = 0; i < logGridPoints; ++i)
    {
        ASSERT_EQ (snapshot.pointValid[i], c.valid ? 1 : 0) << "point " << i << ", averages " << c.averages
                                                            << ", coherence " << c.coherence;
        ASSERT_NEAR (snapshot.coherence[i], c.coherence, 1e-6);
        ASSERT_EQ (snapshot.levelOk[i], c.averages >= 3 ? 1 : 0);
    }
}

// The pairs bracket the threshold: 0.49 to 0.51 for 3 averages, 0.37 to 0.38 for 4, and 0.29 to
// 0.31 for 5. Two averages are refused even at 0.999.
INSTANTIATE_TEST_SUITE_P (Thresholds, TransferCoherence, ::testing::Values (CoherenceCase { 2, 0.999, false }, CoherenceCase { 3, 0.49, false }, CoherenceCase { 3, 0.51, true }, CoherenceCase { 4, 0.37, false }, CoherenceCase { 4, 0.38, true }, CoherenceCase { 5, 0.29, false }, CoherenceCase { 5, 0.31, true }, CoherenceCase { 50, 0.31, true }));

TEST (TransferCurves, TwoAveragesGiveNoPointAndNoNonlinearReading)
{
    // The coherence is 1 / 1.5 = 0.67, enough for three averages, so the refusal comes from the
    // count alone.
    const Spectra s (1.0, 1.5, 1.0);
    AnalysisSnapshot snapshot;
    snapshot.nonlinearDb = 3.0f;
    buildTransferCurves (s.gxx, s.gyy, s.gxy, binWidth, 1.0, 2, snapshot);

    EXPECT_EQ (snapshot.nonlinearDb, -120.0f);

    for (int i = 0; i < logGridPoints; ++i)
    {
        ASSERT_EQ (snapshot.pointValid[i], 0);
        // An invalid point carries zeros that look like real readings, so pointValid has to be
        // checked first.
        ASSERT_EQ (snapshot.magnitudeDb[i], 0.0f);
        ASSERT_EQ (snapshot.phaseDeg[i], 0.0f);
    }
}

struct QuietBandCase
{
    double quietPower; // of every bin but the loud band's, the loud band's being 1
    bool valid;
};

class TransferQuietBand : public ::testing::TestWithParam<QuietBandCase>
{};

TEST_P (TransferQuietBand, ABandAtAMillionthOfTheLoudestIsNeverValid)
{
    const auto& c = GetParam();
    Spectra s (c.quietPower, c.quietPower, c.quietPower);

    // Bins 19 .. 22 make the band of 60 Hz (point 38, centre bin 20.5) the loudest.
    for (size_t k = 19; k <= 22; ++k)
        s.gxx[k] = s.gyy[k] = 1.0, s.gxy[k] = 1.0;

    AnalysisSnapshot snapshot;
    buildTransferCurves (s.gxx, s.gyy, s.gxy, binWidth, 1.0, 8, snapshot);

    EXPECT_EQ (snapshot.pointValid[38], 1);
    EXPECT_NEAR (snapshot.coherence[0], 1.0, 1e-9); // fully coherent, yet...
    // The limit itself fails: 1e-6 of the loudest band is refused and 2e-6 accepted.
    EXPECT_EQ (snapshot.pointValid[0], c.valid ? 1 : 0) << c.quietPower;
}

INSTANTIATE_TEST_SUITE_P (Levels, TransferQuietBand, ::testing::Values (QuietBandCase { 0.5e-6, false }, QuietBandCase { 1.0e-6, false }, QuietBandCase { 2.0e-6, true }));

TEST (TransferCurves, AbsoluteFloorKeepsNearSilenceInvalid)
{
    // All bins are equal, so no band is quiet relative to the loudest and just the absolute floor
    // can refuse them.
    const Spectra s (1e-12, 1e-12, 1e-12);
    AnalysisSnapshot snapshot;
    buildTransferCurves (s.gxx, s.gyy, s.gxy, binWidth, 1.0, 8, snapshot);

    EXPECT_EQ (snapshot.levelOk[120], 0);
    EXPECT_EQ (snapshot.pointValid[120], 0);
}

struct GainCase
{
    double gain;
    double magnitudeDb;
    double phaseDeg;
};

class TransferGain : public ::testing::TestWithParam<GainCase>
{};

TEST_P (TransferGain, ReadsTheGainAndPolarityOfALinearPath)
{
    // Random reference bins, the output a fixed gain of them.
    const auto& c = GetParam();
    juce::Random random (8721);
    std::vector<double> gxx (numBins), gyy (numBins);
    std::vector<std::complex<double>> gxy (numBins);

    for (int k = 0; k < numBins; ++k)
    {
        const std::complex<double> x (random.nextDouble() - 0.5, random.nextDouble() - 0.5);
        const auto y = c.gain * x;
        gxx[(size_t) k] = std::norm (x);
        gyy[(size_t) k] = std::norm (y);
        // Conjugating the input makes the phase that of output over input: for a gain of -1 the
        // product is -|x|^2, which lies at 180 degrees.
        gxy[(size_t) k] = std::conj (x) * y;
    }

    AnalysisSnapshot snapshot;
    buildTransferCurves (gxx, gyy, gxy, binWidth, 1.0, 16, snapshot);

    int validPoints = 0;

    for (int i = 0; i < logGridPoints; ++i)
    {
        if (snapshot.pointValid[i] == 0)
            continue;

        ++validPoints;
        EXPECT_NEAR (snapshot.magnitudeDb[i], c.magnitudeDb, 1e-4) << "point " << i;
        EXPECT_NEAR (std::abs (snapshot.phaseDeg[i]), c.phaseDeg, 1e-4) << "point " << i;
        EXPECT_EQ (snapshot.residualDb[i], -160.0f) << "point " << i;
    }

    EXPECT_GT (validPoints, 200);
    EXPECT_EQ (snapshot.nonlinearDb, -120.0f);
}

INSTANTIATE_TEST_SUITE_P (Gains, TransferGain, ::testing::Values (GainCase { 1.0, 0.0, 0.0 }, GainCase { 0.5, -6.0206, 0.0 }, GainCase { -1.0, 0.0, 180.0 }));

TEST (TransferCurves, AWideBandSumsTheMagnitudesOfItsCrossBinsAndReadsThePhaseOfTheirSum)
{
    // A gain of 0.5 whose phase alternates from bin to bin: between +60 and
    // -60 degrees (their sum is real and half as long as the sum of their
    // magnitudes), and between 30 and 90 degrees (their sum lies at 60).
    struct Case
    {
        const char* name;
        double phaseA, phaseB, expectedPhase;
    };

    // For +-60 degrees the summed vector is half as long, so a magnitude taken from its length
    // would read -12.04 dB in place of -6.02 dB.
    for (const auto& c : { Case { "+-60 degrees", 60.0, -60.0, 0.0 }, Case { "30 and 90 degrees", 30.0, 90.0, 60.0 } })
    {
        std::vector<double> gxx (numBins, 1.0), gyy (numBins, 0.25);
        std::vector<std::complex<double>> gxy (numBins);

        for (int k = 0; k < numBins; ++k)
            gxy[(size_t) k] = std::polar (0.5, (k % 2 == 0 ? c.phaseA : c.phaseB) * juce::MathConstants<double>::pi / 180.0);

        AnalysisSnapshot snapshot;
        buildTransferCurves (gxx, gyy, gxy, binWidth, 1.0, 16, snapshot);

        int wideBands = 0;

        for (int i = 0; i < logGridPoints; ++i)
        {
            const auto f = logGridFrequency (i);

            // Bands of ten bins or more.
            if (f * (logGridHalfStep - 1.0 / logGridHalfStep) < 10.0 * binWidth)
                continue;

            // The phase of the band's summed cross spectrum: near the
            // expected one, off by the one bin more of one phase in an odd band.
            std::complex<double> sum;
            const auto first = (int) std::ceil (f / logGridHalfStep / binWidth);
            const auto last = (int) std::floor (f * logGridHalfStep / binWidth);
            for (int k = first; k <= last; ++k)
                sum += gxy[(size_t) k];
            const auto bandPhase = std::arg (sum) * 180.0 / juce::MathConstants<double>::pi;

            ++wideBands;
            ASSERT_EQ (snapshot.pointValid[i], 1) << c.name << ", point " << i;
            EXPECT_NEAR (snapshot.coherence[i], 1.0f, 1e-5f) << c.name << ", point " << i;
            EXPECT_NEAR (snapshot.magnitudeDb[i], -6.0206f, 1e-3f) << c.name << ", point " << i;
            EXPECT_NEAR (snapshot.phaseDeg[i], bandPhase, 1e-3) << c.name << ", point " << i;
            // The limit allows for the narrowest odd band: 11 bins hold six of one phase and five
            // of the other, which at +-60 degrees turns the sum by about 9 degrees.
            EXPECT_NEAR (snapshot.phaseDeg[i], c.expectedPhase, 10.0) << c.name << ", point " << i;
        }

        EXPECT_GT (wideBands, 100) << c.name;
    }
}

TEST (TransferCurves, UncorrelatedOutputPowerIsTheResidual)
{
    // One percent of extra output power that the reference does not explain.
    const Spectra s (1.0, 1.01, 1.0);
    AnalysisSnapshot snapshot;
    buildTransferCurves (s.gxx, s.gyy, s.gxy, binWidth, 0.5, 8, snapshot);

    // The unexplained power is related to the explained part, 0.01 / 1.0 = -20 dB; against the
    // total of 1.01 it would be -20.04 dB and miss the tolerance.
    EXPECT_NEAR (snapshot.nonlinearDb, -20.0, 1e-3);
    // Normalisation scales absolute readings such as this one, 0.01 * 0.5 = -23.01 dB, and cancels
    // in the ratios.
    EXPECT_NEAR (snapshot.residualDb[150], 10.0 * std::log10 (0.01 * 0.5), 1e-3);
    EXPECT_NEAR (snapshot.outputDb[150], 10.0 * std::log10 (1.01 * 0.5), 1e-4);
    EXPECT_NEAR (snapshot.magnitudeDb[150], 0.0, 1e-4);
}

TEST (TransferCurves, MismatchedOrTinySpectraLeaveEveryPointInvalid)
{
    const std::vector<double> two { 1.0, 1.0 };
    const std::vector<std::complex<double>> twoCross { 1.0, 1.0 };
    AnalysisSnapshot snapshot;
    // A flag left from an earlier result, which must be cleared even when the spectra are too
    // short to use.
    snapshot.pointValid[5] = 1;
    buildTransferCurves (two, two, twoCross, binWidth, 1.0, 8, snapshot);

    EXPECT_EQ (snapshot.pointValid[5], 0);
    EXPECT_EQ (snapshot.outputDb[5], -160.0f);
    EXPECT_EQ (snapshot.nonlinearDb, -120.0f);
}

} // namespace
} // namespace vesperine
