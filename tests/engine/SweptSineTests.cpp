/*
 * Checks the swept-sine measuring chain from stimulus to decay curve, mostly against closed forms,
 * direct sums or a slower reference transform. The sweep tests pin down length, fade and rejected
 * arguments. The transform tests then establish the FFT that the deconvolution tests use to
 * rebuild the inverse filter and read spectra. Those feed a synthetic recording through
 * deconvolveSweep and, for distortion, extractHarmonics, whose results are compared with levels
 * worked out by hand. The tests share no state, and their noise comes from fixed seeds.
 */
#include <gtest/gtest.h>

#include "engine/dsp/SweptSine.h"

#include <cmath>
#include <numeric>
#include <random>

using namespace vesperine;

namespace
{

constexpr double pi = 3.14159265358979323846;

// The generator is local and seeded by the caller, so a failing sample or bin comes up again on
// the next run, whatever order the tests run in.
std::vector<float> whiteNoise (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (count);

    for (auto& s : samples)
        s = uniform (random);

    return samples;
}

/** The sweep's formula without its fade. */
double rawSweepSample (const SyncSweep& sweep, int i)
{
    // The derivative of this phase is startHz * exp (t / rateL), so the frequency grows by a
    // factor e in every rateL seconds. Subtracting 1 makes the phase, and so the first sample,
    // zero.
    return sweep.amplitude * std::sin (2.0 * pi * sweep.startHz * sweep.rateL * (std::exp (i / (sweep.sampleRate * sweep.rateL)) - 1.0));
}

double magnitudeDb (std::complex<double> value)
{
    return 20.0 * std::log10 (std::abs (value));
}

// Finds the smallest order, at least 1, whose power of two holds length samples. 312456 samples
// give 19, since 2^18 = 262144 is too short and 2^19 = 524288 is enough.
int orderFor (size_t length)
{
    int order = 1;

    while (((size_t) 1 << order) < length)
        ++order;

    return order;
}

} // namespace

//==============================================================================
TEST (SyncSweepDesign, LengthsAndTimeConstantsAtFortyEightKilohertz)
{
    struct Case
    {
        double startHz;
        double endHz;
        double seconds;
        double rateL;
        size_t samples;
        const char* name;
    };

    // The requested seconds are only approximate, because rateL is fitted to make startHz * rateL
    // whole: 4 * 0.75 = 3 and 15 * 0.4 = 6. The length follows as rateL * ln (endHz / startHz), so
    // the last case lasts 0.4 * ln (1568) = 2.943 s, or 141266 samples rounded up, instead of 2.7
    // s.
    const Case cases[] = {
        { 4.0, 0.49 * 48000.0, 6.5, 0.75, 312456, "Hammerstein sweep" },
        { 4.0, 30000.0, 6.5, 0.75, 312456, "end above the cap" },
        { 15.0, 0.49 * 48000.0, 2.7, 0.4, 141266, "impulse-response sweep" },
    };

    for (auto& c : cases)
    {
        auto sweep = makeSyncSweep (48000.0, c.startHz, c.endHz, c.seconds, 0.5f);
        // 23520 Hz is 0.49 of the sample rate; the second case asks for 30000 Hz and must be
        // brought down to the same end, which is why its length equals the first one's.
        EXPECT_EQ (sweep.endHz, 23520.0) << c.name;
        EXPECT_DOUBLE_EQ (sweep.rateL, c.rateL) << c.name;
        EXPECT_EQ (sweep.samples.size(), c.samples) << c.name;
        EXPECT_EQ (sweep.samples.front(), 0.0f) << c.name;
        EXPECT_EQ (sweep.samples.back(), 0.0f) << c.name;

        // f1 x L is whole, so the phase is whole cycles at every L ln m.
        EXPECT_DOUBLE_EQ (sweep.startHz * sweep.rateL, std::round (sweep.startHz * sweep.rateL)) << c.name;

        float peak = 0.0f;

        for (auto s : sweep.samples)
            peak = std::max (peak, std::abs (s));

        // The two bounds together show that the fade and the rounding to float neither exceed the
        // requested amplitude nor keep the sweep from reaching it.
        EXPECT_LE (peak, 0.5f) << c.name;
        EXPECT_GT (peak, 0.499f) << c.name;
    }
}

TEST (SyncSweepDesign, FadesOnlyItsEnd)
{
    struct Case
    {
        double sampleRate;
        double startHz;
        double endHz;
        double seconds;
        size_t samples;
        int fade;
    };

    // N = 7 has no fade, N = 70 fades over 70 / 8 = 8 samples, a long one over 256.
    const Case cases[] = {
        { 100.0, 10.0, 20.0, 0.07, 7, 0 },
        { 1000.0, 10.0, 20.0, 0.07, 70, 8 },
        { 48000.0, 15.0, 24000.0, 2.7, 141266, 256 },
    };

    for (auto& c : cases)
    {
        auto sweep = makeSyncSweep (c.sampleRate, c.startHz, c.endHz, c.seconds, 1.0f);
        ASSERT_EQ (sweep.samples.size(), c.samples);
        auto n = (int) c.samples;

        for (int i = 0; i < n; ++i)
        {
            // j counts back from the last sample, where the weight is 0. With a fade of 8, j = 4
            // gives 0.5 and j = 8 is already at full weight. With a fade of 0 the condition is
            // never true, so the division by c.fade is not reached.
            auto j = n - 1 - i;
            auto weight = j < c.fade ? 0.5 - 0.5 * std::cos (pi * j / c.fade) : 1.0;
            ASSERT_NEAR (sweep.samples[(size_t) i], rawSweepSample (sweep, i) * weight, 1e-6) << "N " << n << " i " << i;
        }
    }
}

TEST (SyncSweepDesign, ArgumentsThatDescribeNoSweepGiveAnEmptyOne)
{
    EXPECT_TRUE (makeSyncSweep (48000.0, 0.0, 20000.0, 1.0, 1.0f).samples.empty());
    // The start lies below the requested end here, but above the 23520 Hz to which the end is
    // capped, so no rising sweep is left.
    EXPECT_TRUE (makeSyncSweep (48000.0, 30000.0, 40000.0, 1.0, 1.0f).samples.empty());
    EXPECT_TRUE (makeSyncSweep (0.0, 20.0, 20000.0, 1.0, 1.0f).samples.empty());
    EXPECT_TRUE (makeSyncSweep (48000.0, 20.0, 20000.0, 0.0, 1.0f).samples.empty());
}

//==============================================================================
TEST (RadixTwoFft, RealTransformRoundTripsAtEveryScale)
{
    for (int order : { 1, 2, 5, 13, 14, 15, 17 })
    {
        auto size = (size_t) 1 << order;
        auto signal = whiteNoise (size, 17u + (unsigned) order);
        auto bins = realFft (signal, order);
        // A real signal's upper bins mirror the lower ones as conjugates, so only bins 0 to N/2
        // are kept; order 1 gives two of them.
        ASSERT_EQ (bins.size(), size / 2 + 1);

        auto back = inverseRealFft (bins, order);
        ASSERT_EQ (back.size(), size);

        for (size_t i = 0; i < size; ++i)
            ASSERT_NEAR (back[i], signal[i], 1e-5f) << "order " << order << " sample " << i;
    }
}

TEST (RadixTwoFft, RealTransformMatchesADirectSum)
{
    // Order 15 runs the stages beyond the 8192-value chunks too.
    for (int order : { 3, 6, 15 })
    {
        auto size = (size_t) 1 << order;
        auto signal = whiteNoise (size - 3, 99u); // zero-padded by three
        auto bins = realFft (signal, order);

        // These cover both real-valued ends, their neighbours and one bin in between. At order 3
        // the middle choice, 8 / 8 + 3 = 4, coincides with the last bin, which is harmless.
        for (size_t k : { (size_t) 0, (size_t) 1, size / 8 + 3, size / 2 - 1, size / 2 })
        {
            std::complex<double> sum;

            // Reducing k * i modulo the size drops whole turns before the angle is formed. At
            // order 15 the angle would otherwise reach about 100000 radians and lose digits the
            // comparison needs.
            for (size_t i = 0; i < signal.size(); ++i)
                sum += (double) signal[i] * std::polar (1.0, -2.0 * pi * (double) ((k * i) % size) / (double) size);

            EXPECT_NEAR (bins[k].real(), sum.real(), 1e-9 * (double) size) << "order " << order << " bin " << k;
            EXPECT_NEAR (bins[k].imag(), sum.imag(), 1e-9 * (double) size) << "order " << order << " bin " << k;
        }
    }
}

TEST (RadixTwoFft, LongerSignalsAreCutAndBadOrdersGiveNothing)
{
    auto signal = whiteNoise (100, 5u);
    auto firstSixtyFour = std::vector<float> (signal.begin(), signal.begin() + 64);
    // Exact equality is fair because both calls transform the same 64 values; samples past 2^order
    // must not influence the result at all.
    EXPECT_EQ (realFft (signal, 6), realFft (firstSixtyFour, 6));

    EXPECT_TRUE (realFft (signal, 0).empty());
    EXPECT_TRUE (realFft (signal, 31).empty());
    EXPECT_TRUE (inverseRealFft (realFft (signal, 6), 0).empty());
}

TEST (RadixTwoFft, ComplexTransformRoundTripsAndLeavesTinyRangesAlone)
{
    std::vector<std::complex<double>> single { { 3.0, -2.0 } };
    // A transform of length one is the identity, and the empty span below must be accepted as
    // well, so callers need no special case for either.
    complexFftInPlace (single, false);
    EXPECT_EQ (single[0], std::complex<double> (3.0, -2.0));
    complexFftInPlace (std::span<std::complex<double>>(), true);

    auto noise = whiteNoise (2 * 32768, 7u);
    std::vector<std::complex<double>> data (32768);

    for (size_t i = 0; i < data.size(); ++i)
        data[i] = { noise[2 * i], noise[2 * i + 1] };

    auto original = data;
    complexFftInPlace (data, false);
    // The inverse has to include the division by the length, since the comparison below applies no
    // scaling of its own.
    complexFftInPlace (data, true);

    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_LT (std::abs (data[i] - original[i]), 1e-12) << i;

    // This compares the returned handles, not the table contents, so a repeated request for a size
    // must give the same table. A size of 1 still gives a usable handle, with no cosines behind
    // it.
    EXPECT_EQ (fftTableCache (4096), fftTableCache (4096));
    EXPECT_TRUE (fftTableCache (1)->cosines.empty());
}

TEST (RadixTwoFft, TheFastTransformsAgreeWithTheRadixTwoReference)
{
    // Within 1e-9 of the largest value; the float samples of the inverse
    // within their own rounding on top of that.
    const auto largestOf = [] (const auto& values) {
        double largest = 0.0;
        for (const auto& v : values)
            largest = std::max (largest, (double) std::abs (v));
        return largest;
    };

    for (int order : { 1, 2, 3, 10, 15, 20, 21, 22 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const auto size = (size_t) 1 << order;
        // At order 1 the integer division size / 4 is 0, so that case runs without padding.
        const auto signal = whiteNoise (size - size / 4, (unsigned) order); // zero-padded by a quarter

        const auto fast = realFft (signal, order);
        const auto reference = referenceRealFft (signal, order);
        ASSERT_EQ (fast.size(), reference.size());
        // The tolerance is tied to the largest bin because rounding error spreads over the whole
        // spectrum; a bin near zero could not meet a limit relative to itself.
        const auto tolerance = 1e-9 * largestOf (reference);

        for (size_t k = 0; k < fast.size(); ++k)
            ASSERT_LE (std::abs (fast[k] - reference[k]), tolerance) << "bin " << k;

        // A spectrum that is not of this signal (any real signal's has real
        // bins 0 and N/2), so the inverse is not merely undoing the forward.
        auto bins = reference;
        // The bounds leave the first and last bins untouched, so they stay real as an inverse real
        // transform requires. The other bins turn by 0.37 k radians and shrink, for example to
        // half at k = 1000.
        for (size_t k = 1; k + 1 < bins.size(); ++k)
            bins[k] *= std::polar (1.0 / (1.0 + 0.001 * (double) k), 0.37 * (double) k);

        const auto samples = inverseRealFft (bins, order);
        const auto expected = referenceInverseRealFft (bins, order);
        ASSERT_EQ (samples.size(), expected.size());
        const auto sampleTolerance = 1e-9 * largestOf (expected);

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_LE (std::abs (samples[i] - expected[i]), sampleTolerance + std::abs (expected[i]) * 1.2e-7) << "sample " << i;
    }

    for (size_t n : { (size_t) 2, (size_t) 4, (size_t) 1024, (size_t) 65536 })
    {
        const auto noise = whiteNoise (2 * n, (unsigned) n);
        std::vector<std::complex<double>> data (n);
        for (size_t i = 0; i < n; ++i)
            data[i] = { noise[2 * i], noise[2 * i + 1] };

        for (bool inverse : { false, true })
        {
            // Both directions start from fresh copies of the noise, so the inverse is compared on
            // its own and doesn't inherit the forward transform's errors.
            auto fast = data, reference = data;
            complexFftInPlace (fast, inverse);
            referenceComplexFftInPlace (reference, inverse);
            const auto tolerance = 1e-9 * largestOf (reference);

            for (size_t i = 0; i < n; ++i)
                ASSERT_LE (std::abs (fast[i] - reference[i]), tolerance) << "size " << n << (inverse ? " inverse" : "") << " at " << i;
        }
    }
}

//==============================================================================
TEST (SweepDeconvolution, InverseFilterIsZeroOutsideTheBandAndExactInside)
{
    auto sweep = makeSyncSweep (48000.0, 15.0, 24000.0, 2.7, 0.5f);
    const int order = 18;
    auto inverse = inverseSweepSpectrum (sweep, order);
    auto spectrum = realFft (sweep.samples, order);

    double largest = 0.0;

    // The strongest bin's power sets the scale of the small term added to the denominator below,
    // which keeps weak bins from being divided by almost nothing.
    for (auto& x : spectrum)
        largest = std::max (largest, std::norm (x));

    auto binHz = 48000.0 / (double) (1 << order);
    EXPECT_EQ (inverse[0], std::complex<double>());

    for (size_t k = 0; k < inverse.size(); ++k)
    {
        auto f = (double) k * binHz;

        if (f > sweep.endHz)
        {
            // The requested 24000 Hz end was capped to 23520 Hz, so there are bins above the sweep
            // in which the filter must be exactly zero.
            ASSERT_EQ (inverse[k], std::complex<double>()) << k;
        }
        else if (f >= std::sqrt (2.0) * 15.0 && f <= 0.97 * sweep.endHz)
        {
            // Multiplied by the sweep's own spectrum this gives |X|^2 / (|X|^2 + term), just under
            // 1. Exact equality holds only while the filter is computed with this same expression
            // from the same transform, so rearranging the arithmetic there can fail this check.
            ASSERT_EQ (inverse[k], std::conj (spectrum[k]) / (std::norm (spectrum[k]) + 1e-7 * largest)) << k;
        }
    }
}

TEST (SweepDeconvolution, PureGainComesBackAsThatGainAtIndexZero)
{
    auto sweep = makeSyncSweep (48000.0, 15.0, 24000.0, 2.7, 0.5f);
    const float gain = 0.25f;
    std::vector<float> recorded (sweep.samples);

    for (auto& s : recorded)
        s *= gain;

    const int order = 19;
    auto response = deconvolveSweep (sweep, recorded, order);
    ASSERT_EQ (response.size(), (size_t) 1 << order);

    auto peak = std::max_element (response.begin(), response.end(),
                                  [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // The recording has no delay, so the impulse must sit at the very first index. Its height is
    // the average of the spectrum over all bins: the band fills about 98 % of the range up to
    // 24000 Hz and the filter stays just below unity, hence a peak a little under the gain.
    EXPECT_EQ (peak - response.begin(), 0);
    EXPECT_GT (*peak, 0.9f * gain);
    EXPECT_LE (*peak, gain);

    auto spectrum = realFft (response, order);
    auto binHz = 48000.0 / (double) (1 << order);

    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        auto f = (double) k * binHz;

        if (f >= std::sqrt (2.0) * 15.0 && f <= 0.97 * sweep.endHz)
        {
            ASSERT_NEAR (magnitudeDb (spectrum[k]), magnitudeDb (gain), 0.01) << f << " Hz";
        }
    }
}

TEST (SweepDeconvolution, HarmonicsOfAPolynomialHaveTheirExpectedLevels)
{
    // y = x + a x^2 + b x^3 with x = A sin (phi): the fundamental reads
    // 1 + 3/4 b A^2, the second harmonic a A / 2 at -90 degrees and the third
    // b A^2 / 4 at 180 degrees, each relative to the sweep.
    const double a = 0.2, b = 0.3, amplitude = 0.5;
    auto sweep = makeSyncSweep (48000.0, 4.0, 24000.0, 6.5, (float) amplitude);

    std::vector<float> recorded (sweep.samples.size());

    for (size_t i = 0; i < recorded.size(); ++i)
    {
        double x = sweep.samples[i];
        recorded[i] = (float) (x + a * x * x + b * x * x * x);
    }

    const int order = orderFor (sweep.samples.size());
    auto response = deconvolveSweep (sweep, recorded, order);
    // The harmonics' impulse responses lie ahead of the linear one by rateL * ln (m): 36000 * ln
    // (2), about 24953 samples, for the second. With the linear response at index 0 they wrap
    // round to the end of the buffer.
    auto harmonics = extractHarmonics (48000.0, sweep.rateL, response, 0.0, 3);
    ASSERT_EQ (harmonics.size(), 3u);

    struct Expected
    {
        double level;
        double phaseDeg;
    };
    // With these numbers the levels are 1.05625, 0.05 and 0.01875, or about 0.48, -26.0 and -34.5
    // dB. They follow from sin^2 = (1 - cos 2 phi) / 2 and sin^3 = (3 sin phi - sin 3 phi) / 4.
    const Expected expected[] = {
        { 1.0 + 0.75 * b * amplitude * amplitude, 0.0 },
        { a * amplitude / 2.0, -90.0 },
        { b * amplitude * amplitude / 4.0, 180.0 },
    };

    // The harmonic spectra come from 32768-sample windows, hence the 16385 bins, so the bin width
    // depends on that length and not on the order used for deconvolving.
    auto binHz = 48000.0 / 32768.0;

    for (size_t m = 0; m < 3; ++m)
    {
        ASSERT_EQ (harmonics[m].size(), 16385u);

        for (double f : { 200.0, 1000.0, 3000.0, 6000.0 })
        {
            auto bin = harmonics[m][(size_t) std::lround (f / binHz)];
            EXPECT_NEAR (magnitudeDb (bin), magnitudeDb (expected[m].level), 0.01) << "harmonic " << m + 1 << " at " << f;

            // The remainder folds the difference into -180 to 180 degrees. Without it a third
            // harmonic read as -179.9 degrees would look 359.9 degrees away from the expected 180,
            // not 0.1.
            auto phaseError = std::remainder (std::arg (bin) * 180.0 / pi - expected[m].phaseDeg, 360.0);
            EXPECT_NEAR (phaseError, 0.0, 0.5) << "harmonic " << m + 1 << " at " << f;
        }
    }
}

TEST (SweepDeconvolution, HarmonicWindowOfTheLinearResponse)
{
    // With P = 36000 the linear response keeps 8192 samples before its peak
    // (at the end of the response) and 24575 after it.
    std::vector<float> response ((size_t) 1 << 19, 1.0f);
    auto harmonics = extractHarmonics (48000.0, 0.75, response, 0.0, 1);
    ASSERT_EQ (harmonics.size(), 1u);

    // Because the response is all ones, transforming back shows the window's own shape. The part
    // before the peak wraps to the end, starting at 32768 - 8192 = 24576.
    auto window = inverseRealFft (harmonics[0], 15);
    ASSERT_EQ (window.size(), 32768u);

    EXPECT_NEAR (window[0], 1.0f, 1e-5f);
    EXPECT_NEAR (window[18000], 1.0f, 1e-5f);
    EXPECT_NEAR (window[24574], 0.0f, 1e-3f);
    EXPECT_NEAR (window[24575], 0.0f, 1e-5f); // neither window reaches here
    EXPECT_NEAR (window[24576], 0.0f, 1e-5f); // the rising taper starts at 0
    EXPECT_NEAR (window[24576 + 2048], 0.5f, 1e-3f);
    EXPECT_NEAR (window[32767], 1.0f, 1e-5f);

    std::vector<float> empty;
    // An empty response still gives the requested number of harmonics, filled with zero bins, so a
    // caller can index them without checking first.
    auto nothing = extractHarmonics (48000.0, 0.75, empty, 0.0, 2);
    ASSERT_EQ (nothing.size(), 2u);
    EXPECT_EQ (std::abs (nothing[1][100]), 0.0);
}

//==============================================================================
TEST (SchroederDecay, StartsAtZeroAndNeverRises)
{
    std::mt19937 random (3);
    std::normal_distribution<double> normal;
    std::vector<double> energy (48000);

    for (size_t i = 0; i < energy.size(); ++i)
    {
        // The envelope falls to exp (-6.9), about 0.001, after 24000 samples, which is the 60 dB
        // used for the expected value at the end.
        auto sample = normal (random) * std::exp (-6.9 * (double) i / 24000.0);
        energy[i] = sample * sample;
    }

    // The end is exclusive, giving 40000 - 1000 values. Stopping there hardly bends the curve at
    // the point checked below: the 16000 samples still to be summed span another 40 dB of decay.
    auto decay = schroederDecayDb (energy, 1000, 40000);
    ASSERT_EQ (decay.size(), 39000u);
    EXPECT_EQ (decay[0], 0.0f);

    for (size_t i = 1; i < decay.size(); ++i)
        ASSERT_LE (decay[i], decay[i - 1]) << i;

    // The level falls 60 dB in 24000 samples, and so does its backward
    // integral: 23000 samples after the start it lies about 57.5 dB down.
    EXPECT_NEAR (decay[23000], -57.5, 2.0);
}

// Silence has no total energy to be measured against, so the whole curve reads the -200 dB floor,
// its first value included, instead of starting at 0 dB.
TEST (SchroederDecay, SilenceAndEmptyRanges)
{
    std::vector<double> silence (100, 0.0);
    auto decay = schroederDecayDb (silence, 10, 60);
    ASSERT_EQ (decay.size(), 50u);

    for (auto value : decay)
        EXPECT_EQ (value, -200.0f);

    EXPECT_TRUE (schroederDecayDb (silence, 60, 60).empty());
    EXPECT_TRUE (schroederDecayDb (silence, 60, 10).empty());
    // An end beyond the 100 available values gives an empty result; the range isn't shortened to
    // fit.
    EXPECT_TRUE (schroederDecayDb (silence, 50, 101).empty());
}
