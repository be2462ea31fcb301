#include "engine/dsp/LatencyFinder.h"

#include "engine/dsp/FftwPlanning.h"
#include "engine/dsp/Phase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include <fftw3.h>

// The four-lane loops need gcc: clang refuses a wide vector passed between the
// shared loop templates and the AVX2 helpers before it inlines them, so a clang
// build (the sanitizer tree) runs the two-lane loops, which a test holds to the
// four-lane ones bit for bit.
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#define VESPERINE_WIDE_LANES 1
#else
#define VESPERINE_WIDE_LANES 0
#endif

// Vector types pass by value only between functions that are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vesperine
{

namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

/** The two transforms every workspace runs, out of place on aligned memory.
    Made once, while the program (or the plug-in's library) starts, and
    shared: executing a plan on other arrays of the same alignment is safe
    from any thread.
*/
struct Plans
{
    Plans()
    {
        makeFftwPlanningThreadSafe();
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

//==============================================================================
using Complex = std::complex<float>;

/** W doubles side by side in the vector unit; W = 1 is plain scalar code,
    which finishes what does not fill a whole block. Every lane does the
    same operations in the same order as a scalar would, so a value is the
    same to the last bit whatever the width that computed it.
*/
template <int W>
struct Lanes;

template <>
struct Lanes<1>
{
    using Doubles = double;

    static Doubles root (Doubles v) noexcept { return std::sqrt (v); }
    static Doubles load (const float* samples) noexcept { return *samples; }

    static void store (float* samples, Doubles v) noexcept { *samples = (float) v; }

    static void split (const Complex* bins, Doubles& re, Doubles& im) noexcept
    {
        re = bins->real();
        im = bins->imag();
    }

    static void join (Complex* bins, Doubles re, Doubles im) noexcept { *bins = Complex ((float) re, (float) im); }

    static void storeDoubles (double* values, Doubles v) noexcept { *values = v; }

    using Bins = Complex;

    static Bins loadBins (const Complex* bins) noexcept { return *bins; }
    static void storeBins (Complex* bins, Bins v) noexcept { *bins = v; }
    static Bins timesI (Bins v) noexcept { return { -v.imag(), v.real() }; }
};

template <>
struct Lanes<2>
{
    using Doubles = double __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (8)));
    using FloatPairs = float __attribute__ ((vector_size (16)));

    static Doubles root (Doubles v) noexcept
    {
#if defined(__x86_64__)
        return (Doubles) _mm_sqrt_pd ((__m128d) v);
#else
        return Doubles { std::sqrt (v[0]), std::sqrt (v[1]) };
#endif
    }

    static Doubles load (const float* samples) noexcept
    {
        Floats f;
        std::memcpy (&f, samples, sizeof (f));
        return __builtin_convertvector(f, Doubles);
    }

    static void store (float* samples, Doubles v) noexcept
    {
        const auto f = __builtin_convertvector(v, Floats);
        std::memcpy (samples, &f, sizeof (f));
    }

    static void split (const Complex* bins, Doubles& re, Doubles& im) noexcept
    {
        FloatPairs f;
        std::memcpy (&f, bins, sizeof (f));
        re = __builtin_convertvector(__builtin_shufflevector (f, f, 0, 2), Doubles);
        im = __builtin_convertvector(__builtin_shufflevector (f, f, 1, 3), Doubles);
    }

    static void join (Complex* bins, Doubles re, Doubles im) noexcept
    {
        const auto r = __builtin_convertvector(re, Floats), i = __builtin_convertvector(im, Floats);
        const FloatPairs f = __builtin_shufflevector (r, i, 0, 2, 1, 3);
        std::memcpy (static_cast<void*> (bins), &f, sizeof (f));
    }

    static void storeDoubles (double* values, Doubles v) noexcept { std::memcpy (values, &v, sizeof (v)); }

    using Bins = FloatPairs; // re, im, re, im ...

    static Bins loadBins (const Complex* bins) noexcept
    {
        Bins v;
        std::memcpy (&v, bins, sizeof (v));
        return v;
    }

    static void storeBins (Complex* bins, Bins v) noexcept { std::memcpy (static_cast<void*> (bins), &v, sizeof (v)); }
    static Bins timesI (Bins v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2) * Bins { -1.0f, 1.0f, -1.0f, 1.0f }; }
};

#if VESPERINE_WIDE_LANES
template <>
struct Lanes<4>
{
    using Doubles = double __attribute__ ((vector_size (32)));
    using Bins = float __attribute__ ((vector_size (32))); // re, im, re, im ...

    // Only ever inlined into the AVX2 entry points below, which is also where
    // these intrinsics may be used.
#define VESPERINE_AVX2 __attribute__ ((target ("avx2"))) static

    VESPERINE_AVX2 Doubles root (Doubles v) noexcept
    {
        return (Doubles) _mm256_sqrt_pd ((__m256d) v);
    }
    VESPERINE_AVX2 Doubles load (const float* samples) noexcept { return (Doubles) _mm256_cvtps_pd (_mm_loadu_ps (samples)); }
    VESPERINE_AVX2 void store (float* samples, Doubles v) noexcept { _mm_storeu_ps (samples, _mm256_cvtpd_ps ((__m256d) v)); }

    VESPERINE_AVX2 void split (const Complex* bins, Doubles& re, Doubles& im) noexcept
    {
        // r0 i0 r1 i1 r2 i2 r3 i3 -> r0 r1 r2 r3 i0 i1 i2 i3
        const auto f = _mm256_permutevar8x32_ps (_mm256_loadu_ps (reinterpret_cast<const float*> (bins)),
                                                 _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7));
        re = (Doubles) _mm256_cvtps_pd (_mm256_castps256_ps128 (f));
        im = (Doubles) _mm256_cvtps_pd (_mm256_extractf128_ps (f, 1));
    }

    VESPERINE_AVX2 void join (Complex* bins, Doubles re, Doubles im) noexcept
    {
        const auto r = _mm256_cvtpd_ps ((__m256d) re), i = _mm256_cvtpd_ps ((__m256d) im);
        auto* out = reinterpret_cast<float*> (bins);
        _mm_storeu_ps (out, _mm_unpacklo_ps (r, i));
        _mm_storeu_ps (out + 4, _mm_unpackhi_ps (r, i));
    }

    VESPERINE_AVX2 void storeDoubles (double* values, Doubles v) noexcept { _mm256_storeu_pd (values, (__m256d) v); }
    VESPERINE_AVX2 Bins loadBins (const Complex* bins) noexcept { return (Bins) _mm256_loadu_ps (reinterpret_cast<const float*> (bins)); }
    VESPERINE_AVX2 void storeBins (Complex* bins, Bins v) noexcept { _mm256_storeu_ps (reinterpret_cast<float*> (bins), (__m256) v); }

    VESPERINE_AVX2 Bins timesI (Bins v) noexcept
    {
        return __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6) * Bins { -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f };
    }

#undef VESPERINE_AVX2
};
#endif

/** The loops over samples and bins, W lanes at a time. */
template <int W>
struct Blocks
{
    using L = Lanes<W>;
    using V = typename L::Doubles;

    // Sums run in eight strands (sample i in strand i % 8) whatever W is,
    // so that every width gives the same total.
    static constexpr int numStrands = 8;
    static constexpr int vectorsPerStep = numStrands / W;

    [[gnu::always_inline]] static double total (const V (&strands)[vectorsPerStep]) noexcept
    {
        double s[numStrands];

        for (int v = 0; v < vectorsPerStep; ++v)
            Lanes<W>::storeDoubles (s + v * W, strands[v]);

        return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    }

    /** The sum of count samples, count a multiple of 8. */
    [[gnu::always_inline]] static double sum (const float* samples, int count) noexcept
    {
        V strands[vectorsPerStep] {};

        for (int i = 0; i < count; i += numStrands)
            for (int v = 0; v < vectorsPerStep; ++v)
                strands[v] += L::load (samples + i + v * W);

        return total (strands);
    }

    /** frame = (samples - mean) (times window when one is given), count a
        multiple of 8; returns the sum of the unwindowed values' squares.
    */
    [[gnu::always_inline]] static double fill (float* frame, const float* samples, double mean, const float* window, int count) noexcept
    {
        V strands[vectorsPerStep] {};
        const V m = V {} + mean;

        for (int i = 0; i < count; i += numStrands)
        {
            for (int v = 0; v < vectorsPerStep; ++v)
            {
                const int j = i + v * W;
                const V value = L::load (samples + j) - m;
                strands[v] += value * value;
                L::store (frame + j, window != nullptr ? value * L::load (window + j) : value);
            }
        }

        return total (strands);
    }

    /** The cross-spectrum conj (a) b of W bins, in double. */
    [[gnu::always_inline]] static void cross (const Complex* a, const Complex* b, V& re, V& im) noexcept
    {
        V ar, ai, br, bi;
        L::split (a, ar, ai);
        L::split (b, br, bi);
        re = ar * br + ai * bi;
        im = ar * bi - ai * br;
    }

    /** The weighted cross-spectrum of W bins (see findLatency()): each
        divided by its magnitude^0.75, taken as square roots, which cost far
        less than pow.
    */
    [[gnu::always_inline]] static void weighBlock (const Complex* a, const Complex* b, Complex* out) noexcept
    {
        V re, im;
        cross (a, b, re, im);
        const V magnitude = L::root (re * re + im * im);
        const V rootOfRoot = L::root (L::root (magnitude));
        const V divisor = rootOfRoot * rootOfRoot * rootOfRoot;
        const V zero {};
        L::join (out, magnitude > 1e-20 ? re / divisor : zero, magnitude > 1e-20 ? im / divisor : zero);
    }

    /** W bins of the spectrum of a Hann-windowed frame, from the spectrum of
        the frame itself (see hann()), the two neighbours on each side read
        at bins - 2 and bins + 2.
    */
    [[gnu::always_inline]] static void hannBlock (const Complex* bins, Complex* out, float c, float s) noexcept
    {
        // In float, as the transforms are: e^(ia) below + e^(-ia) above = c (below + above) + i s (below - above).
        const auto below = L::loadBins (bins - 2), above = L::loadBins (bins + 2);
        const auto shifted = c * (below + above) + s * L::timesI (below - above);
        L::storeBins (out, 0.5f * L::loadBins (bins) - 0.25f * shifted);
    }

    /** The squared magnitude of W bins' cross-spectrum, folded into largest. */
    [[gnu::always_inline]] static void largestBlock (const Complex* a, const Complex* b, V& largest) noexcept
    {
        V re, im;
        cross (a, b, re, im);
        const V norm = re * re + im * im;
        largest = largest < norm ? norm : largest; // as std::max: a NaN never wins
    }

    /** The phase and squared magnitude of W bins' cross-spectrum times sign. */
    [[gnu::always_inline]] static void phaseBlock (const Complex* a, const Complex* b, double sign, double* phase, double* norm) noexcept
    {
        V re, im, angle;
        cross (a, b, re, im);
        re *= sign;
        im *= sign;
        L::storeDoubles (norm, re * re + im * im);
        phaseDetail::phaseOfLanes (re, im, angle);
        L::storeDoubles (phase, angle);
    }

    // The loops: whole blocks of W bins, then one bin at a time.
    [[gnu::always_inline]] static void weigh (const Complex* a, const Complex* b, Complex* out, int count) noexcept
    {
        int k = 0;

        for (; k + W <= count; k += W)
            weighBlock (a + k, b + k, out + k);

        for (; k < count; ++k)
            Blocks<1>::weighBlock (a + k, b + k, out + k);
    }

    /** The spectrum (count = N / 2 + 1 bins) of an N-point frame whose first
        N / 2 samples are multiplied by the Hann window of SpectrumWorkspace,
        0.5 - 0.5 cos (2 pi (j + 0.5) / (N / 2)), from the frame's own spectrum.
        The cosine, two cycles over N, moves each bin two places with a phase
        of 2 pi / N: out[k] = in[k] / 2 - (e^(i 2 pi / N) in[k - 2] + e^(-i 2 pi / N) in[k + 2]) / 4,
        the bins outside 0 .. N / 2 read as the conjugates of their mirrors.
    */
    [[gnu::always_inline]] static void hann (const Complex* in, Complex* out, int count) noexcept
    {
        const double angle = 2.0 * std::numbers::pi / (2 * (count - 1));
        const auto c = (float) std::cos (angle), s = (float) std::sin (angle);
        int k = 2;

        for (; k + W <= count - 2; k += W)
            hannBlock (in + k, out + k, c, s);

        for (; k < count - 2; ++k)
            Blocks<1>::hannBlock (in + k, out + k, c, s);

        for (const int edge : { 0, 1, count - 2, count - 1 })
        {
            Complex around[5];

            for (int d = -2; d <= 2; ++d)
            {
                const int m = edge + d;
                around[d + 2] = m < 0 ? std::conj (in[-m]) : m >= count ? std::conj (in[2 * (count - 1) - m])
                                                                        : in[m];
            }

            Blocks<1>::hannBlock (around + 2, out + edge, c, s);
        }
    }

    [[gnu::always_inline]] static double largestNorm (const Complex* a, const Complex* b, int count) noexcept
    {
        V largest {};
        int k = 0;

        for (; k + W <= count; k += W)
            largestBlock (a + k, b + k, largest);

        double result = 0.0;

        if constexpr (W == 1)
            result = largest;
        else
            for (int lane = 0; lane < W; ++lane)
                result = std::max (result, largest[lane]);

        for (; k < count; ++k)
            Blocks<1>::largestBlock (a + k, b + k, result);

        return result;
    }

    [[gnu::always_inline]] static void phases (const Complex* a, const Complex* b, double sign, double* phase, double* norm, int count) noexcept
    {
        int k = 0;

        for (; k + W <= count; k += W)
            phaseBlock (a + k, b + k, sign, phase + k, norm + k);

        for (; k < count; ++k)
            Blocks<1>::phaseBlock (a + k, b + k, sign, phase + k, norm + k);
    }
};

} // namespace

/** The loops of a search, in the registers it was asked to use. */
struct SpectrumWorkspace::Kernels
{
    double (*sum) (const float*, int) noexcept;
    double (*fill) (float*, const float*, double, const float*, int) noexcept;
    void (*weigh) (const Complex*, const Complex*, Complex*, int) noexcept;
    void (*hann) (const Complex*, Complex*, int) noexcept;
    double (*largestNorm) (const Complex*, const Complex*, int) noexcept;
    void (*phases) (const Complex*, const Complex*, double, double*, double*, int) noexcept;
};

namespace
{
using Kernels = SpectrumWorkspace::Kernels;

template <int W>
constexpr Kernels kernelsOfWidth() noexcept
{
    return { [] (const float* s, int n) noexcept { return Blocks<W>::sum (s, n); },
             [] (float* f, const float* s, double m, const float* w, int n) noexcept { return Blocks<W>::fill (f, s, m, w, n); },
             [] (const Complex* a, const Complex* b, Complex* o, int n) noexcept { Blocks<W>::weigh (a, b, o, n); },
             [] (const Complex* a, Complex* o, int n) noexcept { Blocks<W>::hann (a, o, n); },
             [] (const Complex* a, const Complex* b, int n) noexcept { return Blocks<W>::largestNorm (a, b, n); },
             [] (const Complex* a, const Complex* b, double s, double* p, double* m, int n) noexcept { Blocks<W>::phases (a, b, s, p, m, n); } };
}

#if VESPERINE_WIDE_LANES
// Four lanes in AVX2 registers. FMA stays off: a fused multiply-add rounds
// once where the narrower code rounds twice, and the results must not depend
// on the processor.
#define VESPERINE_WIDE __attribute__ ((target ("avx2")))

VESPERINE_WIDE double sumWide (const float* s, int n) noexcept
{
    return Blocks<4>::sum (s, n);
}

VESPERINE_WIDE double fillWide (float* f, const float* s, double m, const float* w, int n) noexcept
{
    return Blocks<4>::fill (f, s, m, w, n);
}

VESPERINE_WIDE void weighWide (const Complex* a, const Complex* b, Complex* o, int n) noexcept
{
    Blocks<4>::weigh (a, b, o, n);
}

VESPERINE_WIDE void hannWide (const Complex* a, Complex* o, int n) noexcept
{
    Blocks<4>::hann (a, o, n);
}

VESPERINE_WIDE double largestNormWide (const Complex* a, const Complex* b, int n) noexcept
{
    return Blocks<4>::largestNorm (a, b, n);
}

VESPERINE_WIDE void phasesWide (const Complex* a, const Complex* b, double s, double* p, double* m, int n) noexcept
{
    Blocks<4>::phases (a, b, s, p, m, n);
}

#undef VESPERINE_WIDE
#endif

const Kernels& kernelsFor (SpectrumWorkspace::Registers registers) noexcept
{
    static const Kernels baseline = kernelsOfWidth<2>();

#if VESPERINE_WIDE_LANES
    // (Initialised first in case a workspace is made by a static constructor.)
    static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2"));
    static const Kernels wide { sumWide, fillWide, weighWide, hannWide, largestNormWide, phasesWide };

    if (registers == SpectrumWorkspace::Registers::widest && hasAvx2)
        return wide;
#endif

    return baseline;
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

SpectrumWorkspace::SpectrumWorkspace (Registers registersToUse)
    : kernels (kernelsFor (registersToUse)),
      frameA ((size_t) size),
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
    return kernels.fill (frame, samples, mean, windowToUse, stretch) / stretch;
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
    const double referenceMean = kernels.sum (reference + start, stretch) / stretch;
    const double processedMean = kernels.sum (processed + start, stretch) / stretch;

    if (fillStretch (frameA.data, reference + start, referenceMean, nullptr) < 1e-7
        || fillStretch (frameB.data, processed + start, processedMean, nullptr) < 1e-7)
        return;

    forwardTransform (frameA.data, spectrumA.data);
    forwardTransform (frameB.data, spectrumB.data);

    // A partial phase transform: each bin keeps the quarter power of its
    // magnitude, which sharpens the peak without letting empty bins' noise
    // count as much as full ones.
    kernels.weigh (spectrumA.data, spectrumB.data, crossSpectrum.data, size / 2 + 1);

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
        lag = std::max (peakLag + phaseSlopeCorrection (reference + (count - stretch - peakLag), referenceMean, sign), 0.0);

    const double whole = std::round (lag);

    if (std::abs (lag - whole) <= 0.02)
        lag = whole;

    result.lagSamples = (float) lag;
    result.found = true;
}

//==============================================================================
double SpectrumWorkspace::phaseSlopeCorrection (const float* referenceStart, double referenceMean, double sign) noexcept
{
    // The processed stretch is the one already transformed: its windowed
    // spectrum follows from spectrumB without a transform of its own.
    fillStretch (frameA.data, referenceStart, referenceMean, window.data);
    forwardTransform (frameA.data, spectrumA.data);
    Complex* const windowedB = crossSpectrum.data;
    kernels.hann (spectrumB.data, windowedB, size / 2 + 1);

    // Compared as squared magnitudes: the same order without a square root per bin.
    const double largest = kernels.largestNorm (spectrumA.data + 1, windowedB + 1, size / 2 - 1);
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
    std::array<double, groupBins> phases, norms;
    int numEstimates = 0;

    for (int g = 0; g < numGroups; ++g)
    {
        const int first = 1 + groupBins * g;
        const int centre = first + centreOffset;
        double k = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;

        // The phases side by side, then the sums bin by bin, in order.
        kernels.phases (spectrumA.data + first, windowedB + first, sign, phases.data(), norms.data(), groupBins);

        for (int i = 0; i < groupBins; ++i)
        {
            if (norms[(size_t) i] < squaredThreshold)
                continue;

            const double x = (first + i - centre) * twoPi / size;
            const double y = phases[(size_t) i];
            k += 1.0;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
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
