/*
 * Designs a sine sweep with exponentially rising frequency, inverts its spectrum, and uses that
 * inverse to turn a recording into a response. From the response it cuts one window per harmonic
 * order, and it also integrates an energy array backwards into a decay curve. The rate, band and
 * time constant stored in the sweep are what the inversion and the harmonic positions are worked
 * out from, so both must use the values of the sweep that was played. Filter and recording meet
 * bin by bin, which requires one transform order for both. A decay curve has to be assigned before
 * its levels are read.
 */
#include "engine/dsp/SweptSine.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesperine
{

namespace
{
constexpr auto pi = juce::MathConstants<double>::pi;
constexpr int harmonicOrder = 15;
constexpr int harmonicLength = 1 << harmonicOrder;
} // namespace

//==============================================================================
SyncSweep makeSyncSweep (double sampleRate, double startHz, double endHz, double seconds, float amplitude)
{
    SyncSweep sweep;
    sweep.sampleRate = sampleRate;
    sweep.startHz = startHz;
    sweep.endHz = std::min (0.49 * sampleRate, endHz);
    sweep.amplitude = amplitude;

    auto f1 = sweep.startHz;
    auto f2 = sweep.endHz;

    // Stated as a negated conjunction so that a NaN argument is refused too. The returned sweep
    // keeps its rate and band but has no samples and a rateL of 0.
    if (! (sampleRate > 0.0 && f1 > 0.0 && f2 > f1 && seconds > 0.0))
        return sweep;

    // A natural logarithm, not a count of octaves: 20 Hz to 20 kHz gives 6.908.
    auto octaves = std::log (f2 / f1);

    // Rounding f1 x L to a whole number makes the phase a whole number of
    // cycles at every time L x ln m.
    auto rateL = std::round (seconds * f1 / octaves) / f1;
    // Asking for 10 s from 20 Hz to 20 kHz gives 200 / 6.908 = 28.95, rounded to 29 cycles, so L =
    // 1.45 s and the sweep lasts 10.016 s.
    sweep.rateL = rateL;

    auto length = std::ceil (rateL * octaves * sampleRate);

    // A very short duration can round L to 0, which gives a length of 0 and ends here, as does a
    // length an int cannot hold.
    if (! (length >= 1.0 && length <= (double) std::numeric_limits<int>::max()))
        return sweep;

    auto n = (int) length;
    sweep.samples.resize ((size_t) n);

    // The phase's derivative is f1 x exp (t / L), so the frequency starts at f1 and reaches f2 at
    // t = L x ln (f2 / f1).
    for (int i = 0; i < n; ++i)
        sweep.samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * f1 * rateL * (std::exp (i / (sampleRate * rateL)) - 1.0)));

    if (n >= 8)
    {
        // The fade takes an eighth of a short sweep (125 of 1000 samples) and 256 samples of a
        // long one; j = 0 is the last sample, which becomes 0.
        auto fade = n < 2048 ? n / 8 : 256;

        for (int j = 0; j < fade; ++j)
            sweep.samples[(size_t) (n - 1 - j)] *= (float) (0.5 - 0.5 * std::cos (pi * j / fade));
    }

    return sweep;
}

//==============================================================================
Spectrum inverseSweepSpectrum (const SyncSweep& sweep, int order)
{
    auto spectrum = realFft (sweep.samples, order);

    if (spectrum.empty())
        return spectrum;

    double largest = 0.0;

    for (auto& x : spectrum)
        largest = std::max (largest, std::norm (x));

    // Bounds the division for bins 70 dB or more below the strongest one, which would otherwise be
    // boosted without limit.
    auto eps = 1e-7 * largest;
    auto size = (double) ((size_t) 1 << order);
    auto f1 = sweep.startHz;
    auto f2 = sweep.endHz;

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        auto f = (double) k * sweep.sampleRate / size;
        auto& x = spectrum[k];

        if (f < f1 || f > f2)
        {
            x = {};
            continue;
        }

        // Half-cosine edges keep the filter from ringing at the band limits. ln (2) / 2 is the
        // logarithm of sqrt (2), so the lower edge rises from 0 at f1 to 1 at sqrt (2) x f1.
        auto weight = 1.0;

        if (f < std::sqrt (2.0) * f1)
            weight = 0.5 - 0.5 * std::cos (pi * std::log (f / f1) / (std::log (2.0) / 2.0));
        else if (f > 0.97 * f2)
            weight = 0.5 + 0.5 * std::cos (pi * (f - 0.97 * f2) / (0.03 * f2));

        auto power = std::norm (x) + eps;

        // A silent sweep has nothing to invert.
        x = power > 0.0 ? weight * std::conj (x) / power : std::complex<double>();
    }

    return spectrum;
}

std::vector<float> deconvolveWithSpectrum (const Spectrum& filter, std::span<const float> signal, int order)
{
    // Bins are paired by index, not by frequency, so a filter made with another order would be
    // applied at the wrong frequencies.
    auto spectrum = realFft (signal, order);

    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] *= k < filter.size() ? filter[k] : std::complex<double>();

    return inverseRealFft (spectrum, order);
}

std::vector<float> deconvolveSweep (const SyncSweep& sweep, std::span<const float> recorded, int order)
{
    // Inverts the sweep again on each call; for many recordings of one sweep, the filter can be
    // made once and passed to deconvolveWithSpectrum().
    return deconvolveWithSpectrum (inverseSweepSpectrum (sweep, order), recorded, order);
}

//==============================================================================
std::vector<Spectrum> extractHarmonics (double sampleRate, double rateL, std::span<const float> response,
                                        double peakOffset, int count)
{
    std::vector<Spectrum> result;
    auto p = sampleRate * rateL;
    auto length = (long long) response.size();

    for (int m = 1; m <= count; ++m)
    {
        // The m-th harmonic's response lies P ln m samples before the linear one.
        auto position = -p * std::log ((double) m) + peakOffset;
        // floor, not truncation, keeps fraction in 0 .. 1 for the negative positions of the higher
        // harmonics. With P = 69600 the second one lies 48243 samples before the first.
        auto whole = std::floor (position);
        auto fraction = position - whole;

        // Each window keeps 0.4 of the gap to the next higher harmonic and 0.75
        // of the gap to the next lower one.
        auto pre = (int) std::min (0.4 * p * std::log ((m + 1.0) / m), 8192.0);
        auto post0 = m == 1 ? 24576.0 : 0.75 * p * std::log ((double) m / (m - 1.0));
        // Keeps pre + post below the buffer length, so that the window's two ends cannot overlap
        // when it is wrapped around index 0.
        auto post = (int) std::min (post0, (double) (harmonicLength - 1 - pre));

        std::vector<float> buffer ((size_t) harmonicLength, 0.0f);

        if (pre + post > 0 && length > 0)
        {
            // The window rises over the first half of pre, stays at 1 across the peak, and falls
            // over the last quarter of post.
            auto q = (3 * post) / 4;
            auto first = (long long) whole - pre;

            for (int i = 0; i < pre + post; ++i)
            {
                auto j = i - pre;
                auto weight = 1.0;

                if (j < -(pre / 2))
                    weight = 0.5 - 0.5 * std::cos (pi * i / std::max (1.0, 0.5 * pre));
                else if (j > q)
                    weight = 0.5 + 0.5 * std::cos (pi * (j - q) / std::max (1.0, 0.25 * post));

                // The remainder of a negative number is negative in C++, hence the second
                // addition: index -5 in a response of 100 becomes 95.
                auto source = ((first + i) % length + length) % length;
                buffer[(size_t) ((j + harmonicLength) % harmonicLength)] = (float) (weight * response[(size_t) source]);
            }
        }

        auto spectrum = realFft (buffer, harmonicOrder);

        // Move the peak from whole + fraction to exactly 0.
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= std::polar (1.0, 2.0 * pi * (double) k * fraction / harmonicLength);

        result.push_back (std::move (spectrum));
    }

    return result;
}

//==============================================================================
std::vector<float> schroederDecayDb (std::span<const double> energy, int begin, int end)
{
    SchroederCurve curve;
    curve.assign (energy, begin, end);

    std::vector<float> decay ((size_t) curve.size());

    for (int i = 0; i < curve.size(); ++i)
        decay[(size_t) i] = curve.levelDb (i);

    return decay;
}

void SchroederCurve::assign (std::span<const double> energy, int begin, int end)
{
    // Cleared before the range is checked, so a refused range leaves an empty curve instead of the
    // previous one.
    remaining.clear();
    total = 0.0;

    if (end <= begin || begin < 0 || (size_t) end > energy.size())
        return;

    remaining.resize ((size_t) (end - begin));
    double sum = 0.0;

    for (auto i = end - 1; i >= begin; --i)
    {
        sum += energy[(size_t) i];
        remaining[(size_t) (i - begin)] = (float) sum;
    }

    // Taken from the rounded float rather than from sum, so that point 0 divides to exactly 1 and
    // reads 0 dB.
    total = remaining[0];
}

int SchroederCurve::firstAtOrBelow (float levelDbToFind) const noexcept
{
    // The remaining energy never grows along the curve, so neither does its
    // level, and the first point at or below a level is found by halving.
    int low = 0, high = size();

    // Points before low are above the level and points from high on are at or below it; the search
    // ends when the two meet.
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;

        if (levelDb (middle) <= levelDbToFind)
            high = middle;
        else
            low = middle + 1;
    }

    return low;
}

} // namespace vesperine
