#include "engine/dsp/LatencyFinder.h"

#include "engine/dsp/Phase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include <fftw3.h>

namespace vesperine
{

namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

double meanOf (const float* samples, int count) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += samples[i];

    return sum / count;
}

/** The two transforms every workspace runs, out of place on aligned memory.
    FFTW's planner is not thread-safe, and the framework's FFT plans under a
    lock of its own that this code cannot take, so the plans are made once,
    while the program (or the plug-in's library) starts and nothing else runs,
    and shared: executing a plan on other arrays of the same alignment is safe
    from any thread.
*/
struct Plans
{
    Plans()
    {
        constexpr int n = SpectrumWorkspace::size;
        float* real = fftwf_alloc_real ((size_t) n);
        fftwf_complex* complex = fftwf_alloc_complex ((size_t) (n / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d (n, real, complex, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (n, complex, real, FFTW_ESTIMATE);
        fftwf_free (real);
        fftwf_free (complex);
    }

    ~Plans()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    fftwf_plan forward, inverse;
};

const Plans& plans()
{
    static const Plans shared;
    return shared;
}

[[maybe_unused]] const Plans& plansMadeAtStart = plans();

void forwardTransform (const float* frame, std::complex<float>* spectrum) noexcept
{
    // An out-of-place real forward transform leaves its input as it was.
    fftwf_execute_dft_r2c (plans().forward, const_cast<float*> (frame), reinterpret_cast<fftwf_complex*> (spectrum));
}

void inverseTransform (std::complex<float>* spectrum, float* samples) noexcept
{
    // Unscaled (N times the inverse), and it overwrites the spectrum.
    fftwf_execute_dft_c2r (plans().inverse, reinterpret_cast<fftwf_complex*> (spectrum), samples);
}
} // namespace

//==============================================================================
template <typename T>
SpectrumWorkspace::AlignedArray<T>::AlignedArray (size_t count)
    : data (static_cast<T*> (fftwf_malloc (sizeof (T) * count)))
{
    std::fill (data, data + count, T());
}

template <typename T>
SpectrumWorkspace::AlignedArray<T>::~AlignedArray()
{
    fftwf_free (data);
}

template struct SpectrumWorkspace::AlignedArray<float>;
template struct SpectrumWorkspace::AlignedArray<std::complex<float>>;

SpectrumWorkspace::SpectrumWorkspace()
    : frameA ((size_t) size),
      frameB ((size_t) size),
      spectrumA ((size_t) (size / 2 + 1)),
      spectrumB ((size_t) (size / 2 + 1)),
      crossSpectrum ((size_t) (size / 2 + 1)),
      correlation ((size_t) size),
      window ((size_t) stretch)
{
    for (int j = 0; j < stretch; ++j)
        window.data[j] = (float) (0.5 - 0.5 * std::cos (twoPi * (j + 0.5) / stretch));
}

double SpectrumWorkspace::fillStretch (float* frame, const float* samples, double mean, const float* windowToUse) noexcept
{
    double sumOfSquares = 0.0;

    for (int j = 0; j < stretch; ++j)
    {
        const double value = samples[j] - mean;
        sumOfSquares += value * value;
        frame[j] = (float) (windowToUse != nullptr ? value * windowToUse[j] : value);
    }

    return sumOfSquares / stretch;
}

//==============================================================================
void SpectrumWorkspace::findLatency (LatencyResult& result,
                                     const float* reference,
                                     const float* processed,
                                     int count,
                                     int largestLag) noexcept
{
    result = LatencyResult();
    peakRatio = 0.0;

    if (reference == nullptr || processed == nullptr || count < stretch)
        return;

    // The last n samples of each stream, without their means.
    const int start = count - stretch;
    const double referenceMean = meanOf (reference + start, stretch);
    const double processedMean = meanOf (processed + start, stretch);

    if (fillStretch (frameA.data, reference + start, referenceMean, nullptr) < 1e-7
        || fillStretch (frameB.data, processed + start, processedMean, nullptr) < 1e-7)
        return;

    forwardTransform (frameA.data, spectrumA.data);
    forwardTransform (frameB.data, spectrumB.data);

    // A partial phase transform: each bin keeps the quarter power of its
    // magnitude, which sharpens the peak without letting empty bins' noise
    // count as much as full ones.
    for (int k = 0; k <= size / 2; ++k)
    {
        const auto a = spectrumA.data[k], b = spectrumB.data[k];
        const std::complex<double> c (std::conj (std::complex<double> (a)) * std::complex<double> (b));
        const double magnitude = std::sqrt (std::norm (c));
        const double rootOfRoot = std::sqrt (std::sqrt (magnitude));

        // magnitude^0.75 as square roots, which cost far less than pow
        crossSpectrum.data[k] = magnitude > 1e-20 ? Complex (c / (rootOfRoot * rootOfRoot * rootOfRoot)) : Complex();
    }

    inverseTransform (crossSpectrum.data, correlation.data);

    // r[L] is the weighted correlation with the processed signal L samples
    // behind the reference. Negative lags are not searched.
    const int lastLag = std::max (0, std::min (size / 4, largestLag));
    int peakLag = 0;
    double peak = -1.0, sum = 0.0, sumOfSquares = 0.0;

    for (int lag = 0; lag <= lastLag; ++lag)
    {
        const double value = std::abs ((double) correlation.data[lag]);
        sum += value;
        sumOfSquares += value * value;

        if (value > peak)
        {
            peak = value;
            peakLag = lag;
        }
    }

    const double numLags = lastLag + 1;
    const double mean = sum / numLags;
    const double variance = sumOfSquares / numLags - mean * mean;
    const double confidence = (peak - mean) / std::sqrt (std::max (variance, 1e-30));
    result.confidence = (float) confidence;

    double nextPeak = 0.0;

    for (int lag = 0; lag <= lastLag; ++lag)
        if (std::abs (lag - peakLag) > peakNeighbourhood)
            nextPeak = std::max (nextPeak, std::abs ((double) correlation.data[lag]));

    peakRatio = nextPeak > 0.0 ? peak / nextPeak : 1.0e30;

    if (! (confidence >= detectionThreshold))
        return;

    result.polarityInverted = correlation.data[peakLag] < 0.0f;
    const double sign = result.polarityInverted ? -1.0 : 1.0;
    double lag = peakLag;

    // The shifted reference stretch needs peakLag samples of history.
    if (count - stretch - peakLag >= 0)
        lag = std::max (peakLag + phaseSlopeCorrection (reference + (count - stretch - peakLag), processed + start, referenceMean, processedMean, sign),
                        0.0);

    const double whole = std::round (lag);

    if (std::abs (lag - whole) <= 0.02)
        lag = whole;

    result.lagSamples = (float) lag;
    result.found = true;
}

//==============================================================================
double SpectrumWorkspace::phaseSlopeCorrection (const float* referenceStart, const float* processedStart,
                                                double referenceMean, double processedMean, double sign) noexcept
{
    fillStretch (frameA.data, referenceStart, referenceMean, window.data);
    fillStretch (frameB.data, processedStart, processedMean, window.data);
    forwardTransform (frameA.data, spectrumA.data);
    forwardTransform (frameB.data, spectrumB.data);

    const auto crossAt = [this, sign] (int k) {
        return sign * std::conj (std::complex<double> (spectrumA.data[k])) * std::complex<double> (spectrumB.data[k]);
    };

    double largest = 0.0;

    // Compared as squared magnitudes: the same order without a square root per bin.
    for (int k = 1; k <= size / 2 - 1; ++k)
        largest = std::max (largest, std::norm (crossAt (k)));

    const double threshold = 1e-10 * std::sqrt (largest);
    const double squaredThreshold = threshold * threshold;

    // The bins up to 0.4 x the sample rate fall in 64 groups. A line fitted to
    // each group's phase gives, at the group's centre, the phase over the
    // centre's angular frequency: the delay that group sees.
    constexpr int numGroups = 64;
    constexpr int usedBins = (int) (0.4 * size);
    constexpr int groupBins = (usedBins - 1) / numGroups;
    constexpr int centreOffset = (usedBins - 1) / 128;

    struct Estimate
    {
        double delay, weight;
    };

    std::array<Estimate, numGroups> estimates {};
    int numEstimates = 0;

    for (int g = 0; g < numGroups; ++g)
    {
        const int first = 1 + groupBins * g;
        const int last = groupBins * (g + 1);
        const int centre = first + centreOffset;
        double k = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;

        const auto add = [&] (int bin, std::complex<double> c, double y) {
            if (std::norm (c) < squaredThreshold)
                return;

            const double x = (bin - centre) * twoPi / size;
            k += 1.0;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
        };

        // The phases two bins at a time (the sums still run bin by bin, in order).
        int bin = first;

        for (; bin + 1 <= last; bin += 2)
        {
            const auto c0 = crossAt (bin), c1 = crossAt (bin + 1);
            const auto y = phasesOf (c0.real(), c0.imag(), c1.real(), c1.imag());
            add (bin, c0, y[0]);
            add (bin + 1, c1, y[1]);
        }

        if (bin <= last)
        {
            const auto c = crossAt (bin);
            add (bin, c, phaseOf (c.real(), c.imag()));
        }

        const double spread = k * sxx - sx * sx;

        if (k < 0.05 * groupBins || ! (spread > 0.0))
            continue;

        const double slope = (k * sxy - sx * sy) / spread;
        const double intercept = (sy - slope * sx) / k;
        const double squaredError = syy + k * intercept * intercept + slope * slope * sxx
                                  - 2.0 * intercept * sy - 2.0 * slope * sxy + 2.0 * intercept * slope * sx;
        const double variance = std::max (squaredError, 0.0) / k + 1e-4;
        const double centreFrequency = centre * twoPi / size;

        estimates[(size_t) numEstimates++] = { -intercept / centreFrequency,
                                               k * centreFrequency * centreFrequency / variance };
    }

    if (numEstimates < 3)
        return 0.0;

    // A weighted median resists groups thrown off by a notch or by noise; the
    // estimates close to it are then averaged for the last hundredths.
    const auto end = estimates.begin() + numEstimates;
    std::sort (estimates.begin(), end, [] (const Estimate& a, const Estimate& b) { return a.delay < b.delay; });

    double totalWeight = 0.0;

    for (auto it = estimates.begin(); it != end; ++it)
        totalWeight += it->weight;

    double median = 0.0, runningWeight = 0.0;

    for (auto it = estimates.begin(); it != end; ++it)
    {
        runningWeight += it->weight;

        if (runningWeight >= 0.5 * totalWeight)
        {
            median = it->delay;
            break;
        }
    }

    double nearWeight = 0.0, nearSum = 0.0;

    for (auto it = estimates.begin(); it != end; ++it)
    {
        if (std::abs (it->delay - median) <= 0.05)
        {
            nearWeight += it->weight;
            nearSum += it->weight * it->delay;
        }
    }

    return nearWeight > 0.0 ? nearSum / nearWeight : median;
}

} // namespace vesperine
