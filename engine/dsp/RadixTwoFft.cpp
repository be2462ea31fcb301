/*
 * Computes discrete Fourier transforms in double precision, both on complex arrays in place and on
 * real signals. A real signal is packed into a complex array of half its length, put through the
 * complex transform, and then separated into its bins; the inverse takes the same steps backwards.
 * Both directions read their twiddle factors from tables that are built once per size and shared
 * between threads under a lock. The forward direction is unscaled and the inverse divides by the
 * length, so one undoes the other up to rounding.
 */
#include "engine/dsp/RadixTwoFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace vesperine
{

namespace
{
constexpr auto pi = juce::MathConstants<double>::pi;
constexpr int minOrder = fftMinOrder;
constexpr int maxOrder = fftMaxOrder;

/** Runs the butterflies of the stages with spans firstSpan .. lastSpan
    over one stretch of the array, taking twiddles from the table of the
    whole transform size n.
*/
void runStages (std::complex<double>* data, size_t length, size_t n,
                size_t firstSpan, size_t lastSpan, const TwiddleTable& table, bool inverse)
{
    // The table holds the forward factors, cos - i sin; flipping the sine's sign gives the
    // conjugates that the inverse needs.
    auto sineSign = inverse ? -1.0 : 1.0;

    for (auto span = firstSpan; span <= lastSpan; span *= 2)
    {
        auto half = span / 2;
        // One table serves all spans by skipping entries: with n = 16 and span = 4 the stride is
        // 4, so k = 1 reads entry 4, a quarter turn, and w is -i going forward.
        auto stride = n / span;

        for (size_t start = 0; start < length; start += span)
        {
            for (size_t k = 0; k < half; ++k)
            {
                std::complex<double> w (table.cosines[k * stride], sineSign * table.negativeSines[k * stride]);
                auto& a = data[start + k];
                auto& b = data[start + k + half];
                auto t = w * b;
                // b is written first because both results need the old a.
                b = a - t;
                a = a + t;
            }
        }
    }
}
} // namespace

//==============================================================================
const TwiddleTable* fftTableCache (std::uint64_t n)
{
    // Built on first use (thread-safe static initialisation) and kept until
    // the process ends, so handed-out pointers never dangle.
    static std::mutex mutex;
    static std::map<std::uint64_t, std::unique_ptr<TwiddleTable>> tables;

    std::lock_guard<std::mutex> lock (mutex);
    // The lock is held while a table is filled, so no other thread can get a half-built one. Once
    // returned, a table is only read, which needs no lock.
    auto& entry = tables[n];

    if (entry == nullptr)
    {
        entry = std::make_unique<TwiddleTable>();

        if (n > 1)
        {
            entry->cosines.resize (n / 2);
            entry->negativeSines.resize (n / 2);

            for (std::uint64_t k = 0; k < n / 2; ++k)
            {
                auto angle = 2.0 * pi * (double) k / (double) n;
                entry->cosines[k] = std::cos (angle);
                entry->negativeSines[k] = -std::sin (angle);
            }
        }
    }

    return entry.get();
}

//==============================================================================
void referenceComplexFftInPlace (std::span<std::complex<double>> data, bool inverse)
{
    auto n = data.size();

    // The length must be a power of two, as the bit reversal and the doubling spans both rely on
    // it. One value is its own transform.
    if (n < 2)
        return;

    // Bit-reversal permutation with an incrementally reversed counter.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Adds one to j from the top bit down: leading ones are cleared and the next zero is set.
        // For n = 8, j runs 4, 2, 6, 1 as i runs 1 to 4.
        auto bit = n >> 1;

        while ((j & bit) != 0)
        {
            j ^= bit;
            bit >>= 1;
        }

        j |= bit;

        // Swapping only when i is below j exchanges a pair once; a second swap would undo it.
        if (i < j)
            std::swap (data[i], data[j]);
    }

    const auto& table = *fftTableCache (n);

    // The early stages run within chunks of 8192 values (128 KiB) that stay in
    // cache; only the later stages sweep the whole array.
    auto chunk = std::min<size_t> (n, 8192);

    for (size_t start = 0; start < n; start += chunk)
        runStages (data.data() + start, chunk, n, 2, chunk, table, inverse);

    // Up to 8192 values the first span here already exceeds n and nothing runs; for 65536 the
    // spans 16384, 32768 and 65536 remain.
    runStages (data.data(), n, n, chunk * 2, n, table, inverse);

    if (inverse)
    {
        auto scale = 1.0 / (double) n;

        for (auto& value : data)
            value *= scale;
    }
}

//==============================================================================
std::vector<std::complex<double>> referenceRealFft (std::span<const float> signal, int order)
{
    if (order < minOrder || order > maxOrder)
        return {};

    auto size = (size_t) 1 << order;
    auto half = size / 2;

    // Even samples as real parts, odd samples as imaginary parts.
    std::vector<std::complex<double>> packed (half);
    // A shorter signal is padded with zeros, and samples past the transform size are ignored.
    auto used = std::min (signal.size(), size);

    for (size_t i = 0; i < used; ++i)
    {
        if ((i & 1) == 0)
            packed[i / 2].real (signal[i]);
        else
            packed[i / 2].imag (signal[i]);
    }

    referenceComplexFftInPlace (packed, false);

    const auto& table = *fftTableCache (size);
    std::vector<std::complex<double>> bins (half + 1);
    const std::complex<double> minusI (0.0, -1.0);

    for (size_t k = 0; k <= half; ++k)
    {
        // The modulo lets k = 0 and k = half both read packed[0], whose real and imaginary parts
        // are the sums of the even and odd samples: 4 + 6i gives 10 in the first bin and -2 in the
        // last.
        auto z = packed[k % half];
        auto mirror = std::conj (packed[(half - k) % half]);
        auto even = (z + mirror) * 0.5;
        auto odd = minusI * (z - mirror) * 0.5;
        // The table ends at half - 1, so the half-turn factor, -1, is written out.
        auto twiddle = k < half ? std::complex<double> (table.cosines[k], table.negativeSines[k])
                                : std::complex<double> (-1.0, 0.0);
        bins[k] = even + twiddle * odd;
    }

    return bins;
}

std::vector<float> referenceInverseRealFft (std::span<const std::complex<double>> bins, int order)
{
    if (order < minOrder || order > maxOrder)
        return {};

    auto size = (size_t) 1 << order;
    auto half = size / 2;
    // Bins that the caller leaves out count as zero.
    auto bin = [&] (size_t k) { return k < bins.size() ? bins[k] : std::complex<double>(); };

    const auto& table = *fftTableCache (size);
    std::vector<std::complex<double>> packed (half);
    const std::complex<double> plusI (0.0, 1.0);

    // X[k] = E[k] + W^k O[k] and conj (X[N/2 - k]) = E[k] - W^k O[k].
    for (size_t k = 0; k < half; ++k)
    {
        auto x = bin (k);
        auto mirror = std::conj (bin (half - k));
        auto even = (x + mirror) * 0.5;
        auto twiddledOdd = (x - mirror) * 0.5;
        // The conjugate twiddle cancels the forward one, as its magnitude is one.
        auto odd = std::complex<double> (table.cosines[k], -table.negativeSines[k]) * twiddledOdd;
        packed[k] = even + plusI * odd;
    }

    referenceComplexFftInPlace (packed, true);

    std::vector<float> samples (size);

    for (size_t i = 0; i < half; ++i)
    {
        samples[2 * i] = (float) packed[i].real();
        samples[2 * i + 1] = (float) packed[i].imag();
    }

    return samples;
}

} // namespace vesperine
