#include "engine/dsp/RadixTwoFft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace vesperine
{

// The swept-sine stages transform up to 2^20 points several times a run; FFTW
// does that many times faster than the radix-2 reference. Plans are made once
// per size and kind (FFTW_ESTIMATE: quick to make, the same plan on every run)
// and kept for the life of the process. Making a plan is not thread-safe in
// FFTW, so it happens under one mutex; executing a plan on other arrays is,
// so every call works on buffers of its own, from fftw_malloc so that their
// alignment matches the plan's.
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
    const auto used = std::min (signal.size(), size);
    FftwBuffer<fftw_complex> spectrum (size / 2 + 1);
    auto* samples = reinterpret_cast<double*> (spectrum.data);

    std::copy (signal.begin(), signal.begin() + (std::ptrdiff_t) used, samples);
    std::fill (samples + used, samples + size, 0.0);
    fftw_execute_dft_r2c (planFor (Kind::realForward, size), samples, spectrum.data);

    const auto* bins = reinterpret_cast<const std::complex<double>*> (spectrum.data);
    return std::vector<std::complex<double>> (bins, bins + size / 2 + 1);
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
    plan = planFor (Kind::realInverse, samples);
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

std::span<const double> InverseRealFftBuffer::perform() noexcept
{
    if (samples == 0)
        return {};

    fftw_execute_dft_c2r (static_cast<fftw_plan> (plan), reinterpret_cast<fftw_complex*> (memory), output);
    return { output, samples };
}

} // namespace vesperine
