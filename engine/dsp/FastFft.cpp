#include "engine/dsp/RadixTwoFft.h"

#include "engine/dsp/FftwPlanning.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vesperine
{

// The swept-sine stages transform up to 2^20 points several times a run; FFTW
// does that many times faster than the radix-2 reference. Plans are made once
// per size and kind (FFTW_ESTIMATE: quick to make, the same plan on every run)
// and kept for the life of the process, in a map under one mutex. Executing a
// plan on other arrays is thread-safe, so every call works on buffers of its
// own, from fftw_malloc so that their alignment matches the plan's.
namespace
{
enum class Kind
{
    realForward,
    realInverse, // out of place
    complexForward,
    complexInverse
};

template <typename T>
struct FftwBuffer
{
    explicit FftwBuffer (size_t count) : data (static_cast<T*> (fftw_malloc (sizeof (T) * std::max<size_t> (count, 1)))) {}
    ~FftwBuffer() { fftw_free (data); }
    FftwBuffer (const FftwBuffer&) = delete;
    FftwBuffer& operator= (const FftwBuffer&) = delete;

    T* data;
};

struct PlanDeleter
{
    void operator() (fftw_plan_s* plan) const { fftw_destroy_plan (plan); }
};

fftw_plan planFor (Kind kind, size_t size)
{
    static std::mutex mutex;
    static std::map<std::pair<Kind, size_t>, std::unique_ptr<fftw_plan_s, PlanDeleter>> plans;

    makeFftwPlanningThreadSafe();
    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = plans[{ kind, size }];

    if (entry == nullptr)
    {
        const auto n = (int) size;
        FftwBuffer<fftw_complex> complex (size);
        auto* real = reinterpret_cast<double*> (complex.data);

        // The forward real transform works in place, in N / 2 + 1 complex
        // values, so a call touches half the memory; the inverse writes to
        // a buffer of its own (see InverseRealFftBuffer).
        switch (kind)
        {
            case Kind::realForward: entry.reset (fftw_plan_dft_r2c_1d (n, real, complex.data, FFTW_ESTIMATE)); break;
            case Kind::realInverse:
            {
                FftwBuffer<double> output (size);
                entry.reset (fftw_plan_dft_c2r_1d (n, complex.data, output.data, FFTW_ESTIMATE));
                break;
            }
            case Kind::complexForward: entry.reset (fftw_plan_dft_1d (n, complex.data, complex.data, FFTW_FORWARD, FFTW_ESTIMATE)); break;
            case Kind::complexInverse: entry.reset (fftw_plan_dft_1d (n, complex.data, complex.data, FFTW_BACKWARD, FFTW_ESTIMATE)); break;
        }
    }

    return entry.get();
}

//==============================================================================
// Above 2^20 points FFTW's estimated plans run from main memory and slow down
// by half per point; a real transform of N points is then done as two of N / 2
// (the even and the odd samples) and one pass of twiddles, which also spares
// making plans for the larger size.
constexpr int largestDirectOrder = 20;

/** Every stride-th sample of a float signal from offset on, zero past its end:
    the signal as a half transform of it sees it.
*/
struct Samples
{
    const float* data;
    size_t count, offset, stride;

    Samples even() const noexcept { return { data, count, offset, 2 * stride }; }
    Samples odd() const noexcept { return { data, count, offset + stride, 2 * stride }; }
};

/** The N / 2 + 1 bins (unscaled, as FFTW's r2c) of the first N samples, into bins. */
void forwardReal (const Samples& signal, size_t size, std::complex<double>* bins)
{
    if (size <= ((size_t) 1 << largestDirectOrder))
    {
        // In place in FFTW's aligned memory, as the plan was made.
        FftwBuffer<fftw_complex> spectrum (size / 2 + 1);
        auto* samples = reinterpret_cast<double*> (spectrum.data);

        for (size_t j = 0, index = signal.offset; j < size; ++j, index += signal.stride)
            samples[j] = index < signal.count ? (double) signal.data[index] : 0.0;

        fftw_execute_dft_r2c (planFor (Kind::realForward, size), samples, spectrum.data);

        const auto* result = reinterpret_cast<const std::complex<double>*> (spectrum.data);
        std::copy (result, result + size / 2 + 1, bins);
        return;
    }

    // E, the even samples' bins 0 .. N/4, straight into the first bins; O
    // beside them.
    const auto half = size / 2, quarter = size / 4;
    std::vector<std::complex<double>> odd (quarter + 1);
    forwardReal (signal.even(), half, bins);
    forwardReal (signal.odd(), half, odd.data());

    // X[k] = E[k] + W^k O[k], W = e^(-2 pi i / N); past N / 4 through the
    // half transforms' symmetry: X[N/2 - k] = conj (E[k] - W^k O[k]), which
    // lands beyond the E still to be read (at N / 4 both give the same).
    const Twiddles w (size, -1.0);

    for (size_t k = 0; k <= quarter; ++k)
    {
        const auto e = bins[k];
        const auto t = w[k] * odd[k];
        bins[k] = e + t;
        bins[half - k] = std::conj (e - t);
    }
}
} // namespace

//==============================================================================
void complexFftInPlace (std::span<std::complex<double>> data, bool inverse)
{
    const auto n = data.size();

    if (n < 2)
        return;

    FftwBuffer<fftw_complex> buffer (n);
    std::copy (data.begin(), data.end(), reinterpret_cast<std::complex<double>*> (buffer.data));
    fftw_execute_dft (planFor (inverse ? Kind::complexInverse : Kind::complexForward, n), buffer.data, buffer.data);

    const auto* result = reinterpret_cast<const std::complex<double>*> (buffer.data);
    const auto scale = inverse ? 1.0 / (double) n : 1.0;

    for (size_t i = 0; i < n; ++i)
        data[i] = result[i] * scale;
}

std::vector<std::complex<double>> realFft (std::span<const float> signal, int order)
{
    if (order < fftMinOrder || order > fftMaxOrder)
        return {};

    const auto size = (size_t) 1 << order;
    std::vector<std::complex<double>> bins (size / 2 + 1);
    forwardReal ({ signal.data(), std::min (signal.size(), size), 0, 1 }, size, bins.data());
    return bins;
}

std::vector<float> inverseRealFft (std::span<const std::complex<double>> bins, int order)
{
    InverseRealFftBuffer transform (order);
    const auto size = transform.size();

    if (size == 0)
        return {};

    const auto target = transform.bins();
    const auto given = std::min (bins.size(), target.size());
    std::copy (bins.begin(), bins.begin() + (std::ptrdiff_t) given, target.begin());
    std::fill (target.begin() + (std::ptrdiff_t) given, target.end(), std::complex<double>());

    const auto samples = transform.perform();
    std::vector<float> result (size);
    const auto scale = 1.0 / (double) size;

    for (size_t i = 0; i < size; ++i)
        result[i] = (float) (samples[i] * scale);

    return result;
}

//==============================================================================
InverseRealFftBuffer::InverseRealFftBuffer (int order)
{
    if (order < fftMinOrder || order > fftMaxOrder)
        return;

    // Out of place: FFTW's in-place inverse of large sizes copies the data
    // about in extra passes that cost more than the second buffer.
    samples = (size_t) 1 << order;
    memory = reinterpret_cast<std::complex<double>*> (fftw_malloc (sizeof (fftw_complex) * (samples / 2 + 1)));
    output = static_cast<double*> (fftw_malloc (sizeof (double) * samples));

    if (order <= largestDirectOrder)
    {
        plan = planFor (Kind::realInverse, samples);
        return;
    }

    even = std::make_unique<InverseRealFftBuffer> (order - 1);
    odd = std::make_unique<InverseRealFftBuffer> (order - 1);
    twiddles = std::make_unique<Twiddles> (samples, 1.0);
}

InverseRealFftBuffer::~InverseRealFftBuffer()
{
    fftw_free (memory);
    fftw_free (output);
}

std::span<std::complex<double>> InverseRealFftBuffer::bins() noexcept
{
    return { memory, samples == 0 ? 0 : samples / 2 + 1 };
}

std::span<const double> InverseRealFftBuffer::perform (size_t firstSamples) noexcept
{
    if (plan == nullptr)
        return performScaled (
            bins(), [] (size_t) { return 1.0; }, firstSamples);

    return executeDirect (firstSamples);
}

std::span<const double> InverseRealFftBuffer::executeDirect (size_t firstSamples) noexcept
{
    if (samples == 0)
        return {};

    fftw_execute_dft_c2r (static_cast<fftw_plan> (plan), reinterpret_cast<fftw_complex*> (memory), output);
    return { output, std::min (firstSamples, samples) };
}

std::span<const double> InverseRealFftBuffer::combineHalves (size_t firstSamples) noexcept
{
    const auto wanted = std::min (firstSamples, samples);
    const auto evenSamples = even->perform ((wanted + 1) / 2);
    const auto oddSamples = odd->perform (wanted / 2);

    for (size_t m = 0; m < wanted / 2; ++m)
    {
        output[2 * m] = evenSamples[m];
        output[2 * m + 1] = oddSamples[m];
    }

    if (wanted % 2 != 0)
        output[wanted - 1] = evenSamples[wanted / 2];

    return { output, wanted };
}

} // namespace vesperine
