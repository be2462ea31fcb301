#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

namespace vesperine
{

//==============================================================================
/** The twiddle factors of one complex transform size n: cos (2 pi k / n) and
    -sin (2 pi k / n) for k = 0 .. n/2 - 1. Nothing is filled for n <= 1.
*/
struct TwiddleTable
{
    std::vector<double> cosines;
    std::vector<double> negativeSines;
};

/** Returns the twiddle table of size n, building it on first request.

    Tables live in one process-wide cache under a mutex and are never removed
    or changed once filled, so the pointer stays valid for the life of the
    process and may be read from any thread without a lock.
*/
const TwiddleTable* fftTableCache (std::uint64_t n);

constexpr int fftMinOrder = 1;
constexpr int fftMaxOrder = 30;

//==============================================================================
/** Transforms a range of complex values in place. The length must be a power
    of two; nothing happens below 2.

    The forward transform is unscaled; the inverse divides by the length, so
    that one followed by the other returns the input.
*/
void complexFftInPlace (std::span<std::complex<double>> data, bool inverse);

/** Returns the N/2 + 1 bins (N = 2^order, order 1 .. 30) of the first N samples
    of a signal, zero-padded when it is shorter; unscaled. Bin k lies at
    k x sampleRate / N. An order out of range gives an empty vector.
*/
std::vector<std::complex<double>> realFft (std::span<const float> signal, int order);

/** The exact inverse of realFft(): returns the N samples (N = 2^order) whose
    spectrum the N/2 + 1 bins are. Missing bins count as zero, extra ones are
    ignored, and the imaginary parts of bins 0 and N/2 (zero for any real
    signal) are not used. An order out of range gives an empty vector.
*/
std::vector<float> inverseRealFft (std::span<const std::complex<double>> bins, int order);

//==============================================================================
/** e^(sign 2 pi i k / size) for k = 0 .. size / 2, from two tables of 1024
    factors (their product is good to a few units in the last place), so that
    no transform of a million points needs a million sines and cosines.
*/
class Twiddles
{
public:
    Twiddles (size_t transformSize, double sign)
    {
        const auto step = sign * 2.0 * std::numbers::pi / (double) transformSize;

        for (size_t i = 0; i < fine.size(); ++i)
            fine[i] = std::polar (1.0, step * (double) i);

        coarse.resize (transformSize / 2 / fine.size() + 1);

        for (size_t i = 0; i < coarse.size(); ++i)
            coarse[i] = std::polar (1.0, step * (double) (i * fine.size()));
    }

    std::complex<double> operator[] (size_t k) const noexcept { return coarse[k / fine.size()] * fine[k % fine.size()]; }

private:
    std::array<std::complex<double>, 1024> fine;
    std::vector<std::complex<double>> coarse;
};

/** inverseRealFft() done again and again in one buffer of its own: fill bins(),
    call perform(), read the N samples it returns (N times those of
    inverseRealFft(), which scales them). Nothing is allocated after
    construction. An order out of range gives a transform of size 0.
*/
class InverseRealFftBuffer
{
public:
    explicit InverseRealFftBuffer (int order);
    ~InverseRealFftBuffer();

    InverseRealFftBuffer (const InverseRealFftBuffer&) = delete;
    InverseRealFftBuffer& operator= (const InverseRealFftBuffer&) = delete;

    size_t size() const noexcept { return samples; }

    /** The N/2 + 1 bins to transform. */
    std::span<std::complex<double>> bins() noexcept;

    /** Transforms the bins (which it overwrites) and returns the first
        firstSamples (all N by default) of the unscaled samples.
    */
    std::span<const double> perform (size_t firstSamples = std::numeric_limits<size_t>::max()) noexcept;

    /** perform() on the N/2 + 1 bins of spectrum, each multiplied by the real
        factor gain (k), read as they are needed instead of written into bins()
        first (which saves a pass over them for a filter applied again and
        again). Missing bins count as zero.
    */
    template <typename Gain>
    std::span<const double> performScaled (std::span<const std::complex<double>> spectrum, Gain&& gain,
                                           size_t firstSamples = std::numeric_limits<size_t>::max()) noexcept
    {
        if (samples == 0)
            return {};

        const auto half = samples / 2;
        const auto at = [&] (size_t k) { return k < spectrum.size() ? spectrum[k] * gain (k) : std::complex<double>(); };

        if (plan != nullptr)
        {
            for (size_t k = 0; k <= half; ++k)
                memory[k] = at (k);

            return executeDirect (firstSamples);
        }

        // The even samples are the half-size inverse of Y[k] + Y[k + N/2], the
        // odd ones that of (Y[k] - Y[k + N/2]) e^(2 pi i k / N); Y[k + N/2] is
        // conj (Y[N/2 - k]) for the bins k = 0 .. N/4 that a half-size inverse reads.
        auto evenBins = even->bins(), oddBins = odd->bins();

        for (size_t k = 0; k <= half / 2; ++k)
        {
            const auto lower = at (k), upper = std::conj (at (half - k));
            evenBins[k] = lower + upper;
            oddBins[k] = (lower - upper) * (*twiddles)[k];
        }

        return combineHalves (firstSamples);
    }

private:
    std::span<const double> executeDirect (size_t firstSamples) noexcept;
    std::span<const double> combineHalves (size_t firstSamples) noexcept;

    size_t samples = 0;
    std::complex<double>* memory = nullptr;
    double* output = nullptr;
    void* plan = nullptr;

    // Above a size where FFTW's plans slow down: the two half-size inverses
    // that the transform is made of, and its twiddles.
    std::unique_ptr<InverseRealFftBuffer> even, odd;
    std::unique_ptr<Twiddles> twiddles;
};

//==============================================================================
/*  The three transforms above run on FFTW. These are the same transforms done
    by the kit's own iterative radix-2 code (a real transform of size N packed
    into a complex one of size N/2, twiddles from fftTableCache): slower, but
    plain enough to check by eye, and kept so that tests can hold the fast
    ones to them.
*/
void referenceComplexFftInPlace (std::span<std::complex<double>> data, bool inverse);
std::vector<std::complex<double>> referenceRealFft (std::span<const float> signal, int order);
std::vector<float> referenceInverseRealFft (std::span<const std::complex<double>> bins, int order);

} // namespace vesperine
