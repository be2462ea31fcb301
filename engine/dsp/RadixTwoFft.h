#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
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

class Twiddles;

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

private:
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
