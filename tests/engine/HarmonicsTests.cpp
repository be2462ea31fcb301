/*
 * Synthesises test signals with known distortion and checks that the spectrum and histogram
 * measurements recover the levels put in. In the spectral tests a time function is windowed and
 * transformed into a raw power spectrum, which goes to the measurement together with the bin width
 * and, for measureHarmonics, the matching normalisation from norm(). The histogram tests skip
 * audio and fill amplitude bins directly from a transfer curve, so their residual is known to be
 * odd, even or absent. Refusal cases preload the snapshot with marker values to show what a failed
 * measurement leaves untouched. The tests share constants but no mutable state, so they can run in
 * any order.
 */
#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace vesperine
{
namespace
{

constexpr double sampleRate = 48000.0;
// Tied to the FFT order in spectrumOf: 2^14 = 16384. Changing one without the other breaks the
// transform, and the literal spectrum lengths 2380 and 7170 further down also assume this size.
constexpr int frameSize = 16384;
// 48000 / 16384 = 2.93 Hz, so a 1000 Hz tone sits at bin 341.33, between two bins, and its level
// has to be gathered from several bins rather than read from one.
constexpr double binWidth = sampleRate / frameSize;

struct Tone
{
    double frequencyHz;
    double amplitude;
};

/** The un-normalised power spectrum of one 7-term Blackman-Harris frame of a
    signal, with white noise of the given deviation added (fixed seed).
*/
std::vector<double> spectrumOf (const std::function<double (double)>& signalAtTime, double noiseDeviation = 0.0)
{
    WindowVector window;
    blackmanHarris7Window (window, frameSize);

    // Created afresh on each call, so every spectrum with the same deviation gets the identical
    // noise sequence and the tolerances below never meet an unlucky draw.
    juce::Random random (4711);
    // Twice the frame length because JUCE's real-only transform works in place and writes
    // interleaved real and imaginary parts over the input.
    std::vector<float> frame ((size_t) frameSize * 2, 0.0f);

    for (int j = 0; j < frameSize; ++j)
    {
        // Sum of uniforms: near enough Gaussian, deviation noiseDeviation.
        const double noise = (random.nextDouble() + random.nextDouble() + random.nextDouble() - 1.5) * 2.0 * noiseDeviation;
        // The noise is added before windowing, so it passes through the same window as the signal
        // and the normalisation fits both.
        frame[(size_t) j] = (float) ((signalAtTime (j / sampleRate) + noise) * window[(size_t) j]);
    }

    juce::dsp::FFT fft (14);
    fft.performRealOnlyForwardTransform (frame.data(), true);

    // Bins 0 to 8192 inclusive, from DC to half the sample rate: 8193 values for a frame of 16384.
    std::vector<double> power (frameSize / 2 + 1);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (std::complex<double> (frame[2 * k], frame[2 * k + 1]));

    return power;
}

std::vector<double> spectrumOfTones (const std::vector<Tone>& tones)
{
    // The phase offset depends on the frequency, so the tones do not all start at a zero crossing
    // together, yet each run gives the same signal. No noise is added here.
    return spectrumOf ([&tones] (double t) {
        double sum = 0.0;

        for (const auto& tone : tones)
            sum += tone.amplitude * std::sin (2.0 * std::numbers::pi * tone.frequencyHz * t + 0.1 * tone.frequencyHz);

        return sum;
    });
}

// The argument is already a sum of squares, hence a factor of 10 and not 20: amplitudes 0.01 and
// 0.005 against 1 give 1.25e-4, or -39.0 dB.
double powerRatioDb (double amplitudeRatioSquaredSum)
{
    return 10.0 * std::log10 (amplitudeRatioSquaredSum);
}

// Must use the same window and length as spectrumOf, because measureHarmonics receives an unscaled
// spectrum and relies on this factor. The window samples themselves are discarded.
double norm()
{
    WindowVector window;
    return powerNormalisation (blackmanHarris7Window (window, frameSize));
}

//==============================================================================
constexpr double quietNoise = 1e-6; // a noise floor near -138 dB in a tone band

TEST (MeasureHarmonics, PureSineHasNoHarmonicAboveTheNoise)
{
    const auto spectrum = spectrumOf ([] (double t) { return 0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * t); }, quietNoise);
    AnalysisSnapshot snapshot;

    // No curve buffer is passed; MeasureHarmonicsMissing covers the call with one.
    ASSERT_TRUE (measureHarmonics (spectrum, binWidth, sampleRate, 1000.0f, norm(), snapshot, nullptr));

    EXPECT_EQ (snapshot.harmonicsValid, 1);
    EXPECT_EQ (snapshot.fundamentalHz, 1000.0f);
    // Index k - 1 holds harmonic k, so entry 0 is the fundamental measured against itself, exactly
    // 0 dB.
    EXPECT_EQ (snapshot.harmonicDb[0], 0.0f);
    // Nine harmonic bands at -138 dB add up to about 4e-5 percent, which leaves a little room
    // under this limit.
    EXPECT_LT (snapshot.thdPercent, 1e-4f);
    EXPECT_NEAR (snapshot.noiseFloorDb, -138.0f, 3.0f);

    // Harmonic bands hold only noise: they read at the noise floor.
    for (int k = 2; k <= 10; ++k)
        EXPECT_NEAR (snapshot.harmonicDb[k - 1], snapshot.noiseFloorDb, 6.0f) << "harmonic " << k;
}

// The shape is a plain function pointer, so the lambdas in the instantiation must stay without
// captures.
struct ShaperCase
{
    const char* name;
    double (*shape) (double);
    bool evenExpected;
    bool oddExpected;
};

class MeasureHarmonicsShaper : public ::testing::TestWithParam<ShaperCase>
{};

TEST_P (MeasureHarmonicsShaper, FindsOnlyTheOrdersTheCurveMakes)
{
    const auto& c = GetParam();
    // Driving the curve with amplitude 0.5 fixes the levels: 0.1 x² gives a second harmonic of 0.1
    // * 0.25 / 2 = 0.0125, which is 2.5 percent or -32 dB of the fundamental.
    const auto spectrum = spectrumOf ([&c] (double t) { return c.shape (0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * t)); },
                                      quietNoise);
    AnalysisSnapshot snapshot;

    ASSERT_TRUE (measureHarmonics (spectrum, binWidth, sampleRate, 1000.0f, norm(), snapshot, nullptr));

    EXPECT_GT (snapshot.thdPercent, 0.5f) << c.name;

    // Orders the curve does not make stay down in the noise (about -138 dB).
    const auto present = [] (float db) { return db > -80.0f; };
    // The gap between -120 and -80 dB is deliberate slack for neither answer: a level in between
    // fails whichever outcome is expected.
    const auto absent = [] (float db) { return db < -120.0f; };

    // One even and one odd order suffice to tell the curves apart; the polynomial cases produce
    // nothing above the third.
    for (int k = 2; k <= 3; ++k)
    {
        const bool expected = (k % 2 == 0) ? c.evenExpected : c.oddExpected;
        EXPECT_TRUE (expected ? present (snapshot.harmonicDb[k - 1]) : absent (snapshot.harmonicDb[k - 1]))
            << c.name << ", harmonic " << k << ": " << snapshot.harmonicDb[k - 1];
    }

    EXPECT_TRUE (c.evenExpected ? present (snapshot.evenDb) : absent (snapshot.evenDb)) << c.name << ": " << snapshot.evenDb;
    EXPECT_TRUE (c.oddExpected ? present (snapshot.oddDb) : absent (snapshot.oddDb)) << c.name << ": " << snapshot.oddDb;
}

INSTANTIATE_TEST_SUITE_P (Shapers, MeasureHarmonicsShaper, ::testing::Values (ShaperCase { "tanh clipper", [] (double x) { return std::tanh (3.0 * x); }, false, true }, ShaperCase { "square term", [] (double x) { return x + 0.1 * x * x; }, true, false }, ShaperCase { "both", [] (double x) { return x + 0.1 * x * x + 0.1 * x * x * x; }, true, true }));

TEST (MeasureHarmonics, KnownHarmonicLevelsReadBack)
{
    // Harmonic 2 at -40 dB and 3 at -50 dB, a spurious tone at 7.3 kHz at -60 dB.
    const auto spectrum = spectrumOfTones ({ { 1000.0, 0.5 }, { 2000.0, 0.005 }, { 3000.0, 0.5 * std::pow (10.0, -2.5) }, { 7300.0, 0.0005 } });
    AnalysisSnapshot snapshot;

    ASSERT_TRUE (measureHarmonics (spectrum, binWidth, sampleRate, 1000.0f, norm(), snapshot, nullptr));

    EXPECT_NEAR (snapshot.harmonicDb[1], -40.0, 0.01);
    EXPECT_NEAR (snapshot.harmonicDb[2], -50.0, 0.01);
    EXPECT_NEAR (snapshot.evenDb, -40.0, 0.01);
    EXPECT_NEAR (snapshot.oddDb, -50.0, 0.01);
    // About 1.049 percent. Counting the 7.3 kHz tone as well would give about 1.054, outside the
    // tolerance, so this also checks that the spur stays out of the THD.
    EXPECT_NEAR (snapshot.thdPercent, 100.0 * std::sqrt (1e-4 + 1e-5), 1e-3);
    // 7.3 kHz is no multiple of 1 kHz, so its power is reported here: 0.0005 / 0.5 = 1e-3, or -60
    // dB.
    EXPECT_NEAR (snapshot.aliasingDb, -60.0, 0.1);
}

TEST (MeasureHarmonics, HarmonicsAboveTheAnalysedBandReadTheFloor)
{
    // 5 kHz: harmonics 5 and up lie above 0.45 x 48 kHz.
    const auto spectrum = spectrumOf ([] (double t) {
        const double x = 0.5 * std::sin (2.0 * std::numbers::pi * 5000.0 * t);
        return x + 0.1 * x * x * x;
    });
    AnalysisSnapshot snapshot;

    ASSERT_TRUE (measureHarmonics (spectrum, binWidth, sampleRate, 5000.0f, norm(), snapshot, nullptr));

    // The cubic term gives a third harmonic of 0.1 * 0.125 / 4 = 0.0031 at 15 kHz, roughly -44 dB,
    // showing that harmonics inside the band are still measured.
    EXPECT_GT (snapshot.harmonicDb[2], -60.0f);

    // Compared exactly, since -160 is a fixed floor value and not a measured level. Harmonic 4 at
    // 20 kHz is still below the 21.6 kHz limit and is left out of the loop.
    for (int k = 5; k <= 10; ++k)
        EXPECT_EQ (snapshot.harmonicDb[k - 1], -160.0f) << "harmonic " << k;
}

struct MissingFundamentalCase
{
    const char* name;
    float fundamentalHz;
    bool silent;
};

class MeasureHarmonicsMissing : public ::testing::TestWithParam<MissingFundamentalCase>
{};

TEST_P (MeasureHarmonicsMissing, LeavesTheFieldsButWritesTheCurve)
{
    const auto& c = GetParam();
    // Unless the case is silent, the spectrum holds a good 1 kHz tone, so the refusal can come
    // only from the requested frequency.
    const auto spectrum = c.silent ? std::vector<double> (frameSize / 2 + 1, 0.0)
                                   : spectrumOfTones ({ { 1000.0, 0.5 } });

    AnalysisSnapshot snapshot;
    // Distinct markers, so that a write to one of these fields before the refusal shows up in the
    // comparison below.
    snapshot.harmonicsValid = 0;
    snapshot.fundamentalHz = 123.0f;
    snapshot.harmonicDb[3] = -7.0f;
    snapshot.thdPercent = 9.0f;
    snapshot.evenDb = -11.0f;
    snapshot.oddDb = -12.0f;
    snapshot.noiseFloorDb = -13.0f;
    snapshot.aliasingDb = -14.0f;
    const auto before = snapshot;

    std::array<float, logGridPoints> curve;
    // A value the expected curve is not likely to hold, so a point left unwritten is noticed.
    curve.fill (99.0f);

    EXPECT_FALSE (measureHarmonics (spectrum, binWidth, sampleRate, c.fundamentalHz, norm(), snapshot, curve.data())) << c.name;
    // Comparing the bytes also covers snapshot fields that were given no marker above.
    EXPECT_EQ (std::memcmp (&snapshot, &before, sizeof (snapshot)), 0) << c.name;

    float expectedCurve[logGridPoints];
    // The curve must equal what toLogCurve gives for the same spectrum, bit for bit, even though
    // no harmonics were found.
    toLogCurve (spectrum, binWidth, norm(), expectedCurve);

    for (int i = 0; i < logGridPoints; ++i)
        ASSERT_EQ (curve[(size_t) i], expectedCurve[i]) << c.name << ", point " << i;
}

// Bin 8 is the highest whole bin refused; the next test shows bin 9 accepted. 23 kHz lies above
// 0.45 x 48 kHz = 21.6 kHz.
INSTANTIATE_TEST_SUITE_P (Fundamentals, MeasureHarmonicsMissing, ::testing::Values (MissingFundamentalCase { "bin 8", 8.0f * (float) binWidth, false }, MissingFundamentalCase { "above the band", 23000.0f, false }, MissingFundamentalCase { "negative", -1000.0f, false }, MissingFundamentalCase { "silent spectrum", 1000.0f, true }));

TEST (MeasureHarmonics, LowestFundamentalStaysInsideTheSpectrum)
{
    // Expected bin 9 with the peak three bins lower: the tone's band would
    // start below bin 0.
    std::vector<double> spectrum (frameSize / 2 + 1, 1e-12);
    spectrum[6] = 1.0;
    AnalysisSnapshot snapshot;

    // A normalisation of 1 is enough for this hand-made spectrum, as the checks below use levels
    // relative to the fundamental. Each background bin is at -120 dB, and the -100 dB limits leave
    // room for bands that sum several bins.
    EXPECT_TRUE (measureHarmonics (spectrum, binWidth, sampleRate, 9.0f * (float) binWidth, 1.0, snapshot, nullptr));

    // The peak at bin 6 is the fundamental: everything else lies 120 dB below it.
    EXPECT_LT (snapshot.noiseFloorDb, -100.0f);
    EXPECT_LT (snapshot.harmonicDb[1], -100.0f);
    EXPECT_LT (snapshot.thdPercent, 0.01f);
}

//==============================================================================
struct ReadingCase
{
    const char* name;
    std::vector<Tone> tones;
    size_t spectrumLength;
    std::function<float (const std::vector<double>&)> reading;
    double expectedDb;
};

class DistortionReadings : public ::testing::TestWithParam<ReadingCase>
{};

TEST_P (DistortionReadings, MatchTheComponentLevels)
{
    const auto& c = GetParam();
    auto spectrum = c.tones.empty() ? std::vector<double> (frameSize / 2 + 1, 0.0) : spectrumOfTones (c.tones);
    // Shortening happens after the transform, so the remaining bins keep their values and only the
    // upper frequencies disappear.
    spectrum.resize (c.spectrumLength);

    EXPECT_NEAR (c.reading (spectrum), c.expectedDb, 0.1) << c.name;
}

float thdPlusNoiseAt (const std::vector<double>& spectrum, float fundamentalHz)
{
    return thdPlusNoiseFromSpectrum (spectrum, binWidth, sampleRate, fundamentalHz);
}

// These adapters fix the fundamental and bin width, leaving the one-argument form that ReadingCase
// stores.
const auto thdN1k = [] (const std::vector<double>& s) { return thdPlusNoiseAt (s, 1000.0f); };
const auto smpte = [] (const std::vector<double>& s) { return smpteImdFromSpectrum (s, binWidth); };
const auto twinTone = [] (const std::vector<double>& s) { return twinToneImdFromSpectrum (s, binWidth); };
constexpr size_t fullLength = frameSize / 2 + 1;

// An expected 0 dB marks a reading that could not be made. For SMPTE, the pairs at 60, 120 and 240
// Hz from the 7 kHz tone count relative to its 0.2: 2 * (0.002 / 0.2)² = 2e-4 for the first, while
// the 7.5 kHz tone is ignored. Length 2380 ends near 6972 Hz, below the carrier. Twin-tone
// products are divided by the power of both tones, 0.16 + 0.16 = 0.32. Length 7170 includes 21 kHz
// at bin 7168 but not the bins around it, so that product drops out.
INSTANTIATE_TEST_SUITE_P (Readings, DistortionReadings, ::testing::Values (ReadingCase { "THD+N: two harmonics and a spur", { { 1000.0, 1.0 }, { 2000.0, 0.01 }, { 3000.0, 0.005 }, { 7300.0, 0.003 } }, fullLength, thdN1k, powerRatioDb (1e-4 + 0.25e-4 + 0.09e-4) }, ReadingCase { "THD+N: off-bin fundamental", { { 997.0, 0.5 }, { 1994.0, 0.0005 } }, fullLength, [] (const std::vector<double>& s) { return thdPlusNoiseAt (s, 997.0f); }, -60.0 }, ReadingCase { "THD+N: fundamental below bin 12", { { 30.0, 1.0 }, { 2000.0, 0.1 } }, fullLength, [] (const std::vector<double>& s) { return thdPlusNoiseAt (s, 30.0f); }, 0.0 }, ReadingCase { "THD+N: silent", {}, fullLength, thdN1k, 0.0 }, ReadingCase { "SMPTE: four sideband pairs", { { 60.0, 0.8 }, { 7000.0, 0.2 }, { 6940.0, 0.002 }, { 7060.0, 0.002 }, { 6880.0, 0.001 }, { 7120.0, 0.001 }, { 6760.0, 0.0002 }, { 7240.0, 0.0002 }, { 7500.0, 0.01 } }, fullLength, smpte, powerRatioDb (2e-4 + 0.5e-4 + 0.02e-4) }, ReadingCase { "SMPTE: 7 kHz beyond the spectrum", { { 60.0, 0.8 }, { 6940.0, 0.01 } }, 2380, smpte, 0.0 }, ReadingCase { "SMPTE: silent", {}, fullLength, smpte, 0.0 }, ReadingCase { "Twin tone: all three products", { { 19000.0, 0.4 }, { 20000.0, 0.4 }, { 1000.0, 0.004 }, { 18000.0, 0.002 }, { 21000.0, 0.002 } }, fullLength, twinTone, powerRatioDb ((1.6e-5 + 4e-6 + 4e-6) / 0.32) }, ReadingCase { "Twin tone: 21 kHz beyond the usable bins", { { 19000.0, 0.4 }, { 20000.0, 0.4 }, { 1000.0, 0.004 }, { 18000.0, 0.002 }, { 21000.0, 0.002 } }, 7170, twinTone, powerRatioDb ((1.6e-5 + 4e-6) / 0.32) }, ReadingCase { "Twin tone: silent", {}, fullLength, twinTone, 0.0 }));

//==============================================================================
struct AmplitudeBins
{
    // Each bin keeps sums, not means: dividing a sum by its count gives the average input or
    // output in that bin.
    std::array<double, 64> counts {}, referenceSums {}, processedSums {};
};

/** Bins filled evenly from the transfer y = shape (x) over -1 .. 1. */
AmplitudeBins binsOf (double countPerBin, double (*shape) (double))
{
    AmplitudeBins bins;

    for (size_t b = 0; b < 64; ++b)
    {
        // The bin centre, from -0.984 for bin 0 to 0.984 for bin 63. Bins b and 63 - b lie at
        // opposite x, which lets a curve be split exactly into even and odd parts.
        const double x = ((double) b + 0.5) / 32.0 - 1.0;
        bins.counts[b] = countPerBin;
        bins.referenceSums[b] = countPerBin * x;
        bins.processedSums[b] = countPerBin * shape (x);
    }

    return bins;
}

// Odd symmetry: softClip (-x) = -softClip (x). The cubic term remains once a straight line is
// taken away.
double softClip (double x) { return 0.8 * x - 0.1 * x * x * x; }
double squareTerm (double x) { return 0.8 * x + 0.05 * x * x + 0.2; }

TEST (LevelHistogramStats, OddTransferPutsTheResidualInTheOddOrders)
{
    const auto bins = binsOf (100.0, softClip);
    AnalysisSnapshot snapshot;
    // The total residual level is an input: levelHistogramStats shares it out between even and odd
    // orders.
    snapshot.nonlinearDb = -35.0f;
    levelHistogramStats (bins.counts, bins.referenceSums, bins.processedSums, 2000.0, snapshot);

    EXPECT_EQ (snapshot.evenOddValid, 1);
    EXPECT_NEAR (snapshot.oddDb, -35.0f, 1e-4);
    // The empty side reads 120 dB below the total, -35 - 120 = -155, so the result stays finite
    // where a share is zero.
    EXPECT_NEAR (snapshot.evenDb, -155.0f, 1e-4);
}

TEST (LevelHistogramStats, EvenTransferPutsTheResidualInTheEvenOrdersWithoutItsOffset)
{
    const auto bins = binsOf (100.0, squareTerm);
    AnalysisSnapshot snapshot;
    snapshot.nonlinearDb = -40.0f;
    levelHistogramStats (bins.counts, bins.referenceSums, bins.processedSums, 2000.0, snapshot);

    EXPECT_EQ (snapshot.evenOddValid, 1);
    // The square is the sole nonlinear term, so the even orders receive the full -40 dB and the
    // odd ones sit 120 dB lower.
    EXPECT_NEAR (snapshot.evenDb, -40.0f, 1e-4);
    EXPECT_NEAR (snapshot.oddDb, -160.0f, 1e-4);
}

struct HistogramGateCase
{
    double countPerBin;
    float nonlinearDb;
    bool valid;
};

class LevelHistogramGate : public ::testing::TestWithParam<HistogramGateCase>
{};

TEST_P (LevelHistogramGate, NeedsMoreThanTheLeastCountAndAResidual)
{
    const auto& c = GetParam();
    const auto bins = binsOf (c.countPerBin, softClip);
    AnalysisSnapshot snapshot;
    snapshot.nonlinearDb = c.nonlinearDb;
    // Preset to valid, so the rejected cases prove that the flag is cleared while both levels keep
    // their old values.
    snapshot.evenOddValid = 1;
    snapshot.evenDb = -1.0f;
    snapshot.oddDb = -2.0f;
    levelHistogramStats (bins.counts, bins.referenceSums, bins.processedSums, 2000.0, snapshot);

    EXPECT_EQ (snapshot.evenOddValid, c.valid ? 1 : 0) << c.countPerBin << ", " << c.nonlinearDb;

    if (! c.valid)
    {
        EXPECT_EQ (snapshot.evenDb, -1.0f);
        EXPECT_EQ (snapshot.oddDb, -2.0f);
    }
}

// Both limits are strict: 64 * 31.25 = 2000 samples is refused and 64 * 31.5 = 2016 accepted, just
// as -119 dB is refused and -118.9 dB accepted.
INSTANTIATE_TEST_SUITE_P (Gates, LevelHistogramGate, ::testing::Values (HistogramGateCase { 31.25, -30.0f, false },                                         // 2000 samples in all
                                                                        HistogramGateCase { 31.5, -30.0f, true }, HistogramGateCase { 3.9, -30.0f, false }, // every bin below 4
                                                                        HistogramGateCase { 100.0, -119.0f, false }, HistogramGateCase { 100.0, -118.9f, true }));

TEST (LevelHistogramStats, LinearTransferHasNoResidualToSplit)
{
    // A pure gain fits a straight line exactly, so there are no parts to form a ratio from and the
    // split is refused, although nonlinearDb claims a residual of -30 dB.
    const auto bins = binsOf (100.0, [] (double x) { return 0.5 * x; });
    AnalysisSnapshot snapshot;
    snapshot.nonlinearDb = -30.0f;
    levelHistogramStats (bins.counts, bins.referenceSums, bins.processedSums, 2000.0, snapshot);

    EXPECT_EQ (snapshot.evenOddValid, 0);
}

//==============================================================================
TEST (BinAmplitudes, SamplesOutsideTheScaleOrNoNumbersAreLeftOut)
{
    // A NaN or a sample far past the scale has no bin; the bin number is
    // never made of it (no int holds it). Just below -scale still counts in
    // the lowest bin, as the conversion truncates toward zero.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> input { nan, inf, -inf, 1.0e30f, -1.0e30f, 1.0f, -1.0f, -1.001f, 0.0f };
    // The output is finite throughout, so a sample can be left out here only because of its input
    // value.
    const std::vector<float> output (input.size(), 0.5f);

    const auto bins = binAmplitudes (input.data(), output.data(), 0, (int) input.size(), 1.0f);

    EXPECT_EQ (bins.count[0], 2.0);                                  // -1 and just below it
    EXPECT_EQ (bins.count[AnalysisSnapshot::numShapeBins / 2], 1.0); // 0
    // Summing over every bin shows that the other six samples landed nowhere, not merely outside
    // the two bins checked above.
    double total = 0.0;

    for (auto c : bins.count)
        total += c;

    EXPECT_EQ (total, 3.0); // +1 is past the top bin's end
}

} // namespace
} // namespace vesperine
