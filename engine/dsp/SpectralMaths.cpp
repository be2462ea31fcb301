/*
 * Turns power and cross spectra into curves on a logarithmic frequency grid, and supplies windows
 * and their scale factors. toLogCurve and buildTransferCurves both ask bandBins which spectrum
 * bins a grid point covers, interpolate or combine those bins, and convert to dB through
 * powerToDb. The sum a window function returns goes into powerNormalisation, which gives a factor
 * of the kind those two take as norm. The grid frequencies sit in one table built on first use.
 * bridgeShortGaps and clearShortRuns edit arrays of flags in place, and the order in which they
 * run changes the result.
 */
#include "engine/dsp/SpectralMaths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace vesperine
{

namespace
{
constexpr double radiansToDegrees = 57.29577951308232;

// Point i lies at 20 x 1000^(i / 239) Hz, so point 0 is 20 Hz, point 239 is 20 kHz and neighbours
// are about 2.9 % apart. The static is initialised once, even when several threads arrive
// together.
const std::array<double, logGridPoints>& gridFrequencies()
{
    static const auto table = [] {
        std::array<double, logGridPoints> f {};

        for (int i = 0; i < logGridPoints; ++i)
            f[(size_t) i] = std::pow (1000.0, i / 239.0) * 20.0;

        return f;
    }();

    return table;
}

double clampToRange (double value, double low, double high) noexcept
{
    return std::min (std::max (value, low), high);
}

/** Where one grid point's band falls in a spectrum of numBins bins. */
struct BandBins
{
    bool narrow = false; // narrower than a bin: interpolate between j and j + 1
    int j = 1;
    double u = 0.0;
    int first = 1; // otherwise bins first .. last
    int last = 1;
};

// Needs at least 3 bins and a positive, finite bin width, which both callers check first: with
// fewer bins the limit numBins - 2 would fall below 1. Bin 0 (DC) is left out of every band.
BandBins bandBins (int pointIndex, double binWidthHz, int numBins) noexcept
{
    const double f = gridFrequencies()[(size_t) pointIndex];
    const double centre = f / binWidthHz;
    const double lo = f / logGridHalfStep / binWidthHz;
    const double hi = f * logGridHalfStep / binWidthHz;
    BandBins band;

    // Clamping in double first keeps a huge quotient from overflowing the int.
    if (hi - lo < 1.0)
    {
        band.narrow = true;
        // A centre of 3.4 bins gives j = 3 and u = 0.4. A centre of 0.4 gives j = 1 and u = 0;
        // past the top, j stops at numBins - 2 so that j + 1 can still be read.
        band.j = (int) clampToRange (std::floor (centre), 1.0, (double) (numBins - 2));
        band.u = clampToRange (centre - band.j, 0.0, 1.0);
    }
    else
    {
        // Edges at 10.2 and 12.7 bins give bins 11 and 12. A band beyond the spectrum collapses
        // onto the last bin, and last is never below first, so there is at least one bin to read.
        band.first = (int) clampToRange (std::ceil (lo), 1.0, (double) (numBins - 1));
        band.last = (int) clampToRange (std::floor (hi), (double) band.first, (double) (numBins - 1));
    }

    return band;
}

float powerToDb (double power, float floorDb) noexcept
{
    // Zero, negative and NaN power all take the floor without reaching the logarithm.
    return power > 0.0 ? (float) std::max (10.0 * std::log10 (power), (double) floorDb) : floorDb;
}

bool usableBinWidth (double binWidthHz) noexcept
{
    return std::isfinite (binWidthHz) && binWidthHz > 0.0;
}

// The alternating signs are already in the coefficients. Dividing by count, not count - 1, makes
// the window periodic, so the cosines cancel over it and the sum is count x a[0] when count is at
// least the number of terms: 0.35875 x 1024 = 367.36 for the four-term window. A count of zero or
// less gives an empty window and a sum of 0.
template <typename Coefficients>
double fillCosineSumWindow (WindowVector& window, int count, const Coefficients& a)
{
    window.assign ((size_t) std::max (count, 0), 0.0f);
    double sum = 0.0;

    for (int j = 0; j < count; ++j)
    {
        const double phase = 2.0 * std::numbers::pi * j / count;
        double w = 0.0;

        for (size_t k = 0; k < a.size(); ++k)
            w += a[k] * std::cos ((double) k * phase);

        window[(size_t) j] = (float) w;
        sum += w;
    }

    return sum;
}

// The residual power of one bin: what the linear transfer does not explain.
double coherentPower (double gxx, std::complex<double> gxy) noexcept
{
    // This is the part of the output power that the linear transfer does explain; callers subtract
    // it from gyy to get the residual. A bin without input explains nothing.
    return gxx > 0.0 ? std::norm (gxy) / gxx : 0.0;
}
} // namespace

//==============================================================================
int binBelow (double frequencyHz, double binWidthHz) noexcept
{
    return (int) clampToRange (frequencyHz / binWidthHz, 0.0, 1.0e9);
}

int firstAudibleBin (double binWidthHz) noexcept
{
    const int bin = binBelow (20.0, binWidthHz);
    // Starts at bin 1 at the lowest, to keep DC out. Bins 5 Hz wide give bin 4, bins 30 Hz wide
    // give bin 1.
    return bin < 2 ? 1 : bin;
}

double logGridFrequency (int pointIndex) noexcept
{
    return gridFrequencies()[(size_t) std::clamp (pointIndex, 0, logGridPoints - 1)];
}

double blackmanHarris4Window (WindowVector& window, int count)
{
    static constexpr std::array<double, 4> a { 0.35875, -0.48829, 0.14128, -0.01168 };
    return fillCosineSumWindow (window, count, a);
}

double blackmanHarris7Window (WindowVector& window, int count)
{
    static constexpr std::array<double, 7> a { 0.27105140069342, -0.43329793923448, 0.21812299954311,
                                               -0.06592544638803, 0.01081174209837, -0.00077658482522,
                                               0.00001388721735 };
    return fillCosineSumWindow (window, count, a);
}

double powerNormalisation (double windowSum) noexcept
{
    // A sine of amplitude A peaks at A x windowSum / 2, so this squared factor brings its power to
    // A^2 and amplitude 1 reads 0 dB.
    const double scale = 2.0 / windowSum;
    return scale * scale;
}

// One Fourier sum at omega radians per sample, not normalised. x must hold at least window.size()
// samples.
double windowedToneMagnitude (const float* x, const std::vector<double>& window, double omega) noexcept
{
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < window.size(); ++i)
    {
        const double t = omega * (double) i;
        const double v = window[i] * (double) x[i];
        re += v * std::cos (t);
        im -= v * std::sin (t);
    }

    return std::sqrt (re * re + im * im);
}

//==============================================================================
void toLogCurve (std::span<const double> power, double binWidthHz, double norm, float* out) noexcept
{
    const int numBins = (int) power.size();

    if (numBins < 3 || ! usableBinWidth (binWidthHz))
    {
        std::fill (out, out + logGridPoints, -160.0f);
        return;
    }

    for (int i = 0; i < logGridPoints; ++i)
    {
        const auto band = bandBins (i, binWidthHz, numBins);
        double value;

        if (band.narrow)
        {
            const double p0 = power[(size_t) band.j];
            value = p0 + (power[(size_t) band.j + 1] - p0) * band.u;
        }
        else
        {
            // The maximum, not the mean, keeps a lone tone at its level however many bins the band
            // spans.
            value = *std::max_element (power.begin() + band.first, power.begin() + band.last + 1);
        }

        out[i] = powerToDb (value * norm, -160.0f);
    }
}

//==============================================================================
void buildTransferCurves (std::span<const double> gxx,
                          std::span<const double> gyy,
                          std::span<const std::complex<double>> gxy,
                          double binWidthHz,
                          double norm,
                          int averages,
                          AnalysisSnapshot& snapshot) noexcept
{
    const int numBins = (int) std::min ({ gxx.size(), gyy.size(), gxy.size() });

    struct BandSums
    {
        // Magnitudes and complex values of gxy are summed separately: two bins of equal size and
        // opposite phase add up in sxyMagnitude but cancel in cross, which serves the phase alone.
        double sxx = 0.0, sxyMagnitude = 0.0, syy = 0.0, residual = 0.0, peak = 0.0;
        std::complex<double> cross;
    };

    std::array<BandSums, logGridPoints> sums {};
    double loudest = 0.0;
    const bool haveBins = numBins >= 3 && usableBinWidth (binWidthHz);

    if (haveBins)
    {
        for (int i = 0; i < logGridPoints; ++i)
        {
            const auto band = bandBins (i, binWidthHz, numBins);
            auto& s = sums[(size_t) i];

            if (band.narrow)
            {
                const auto j = (size_t) band.j;
                const double u = band.u;
                const auto lerp = [u] (auto a, auto b) { return a + (b - a) * u; };

                s.sxx = lerp (gxx[j], gxx[j + 1]);
                s.sxyMagnitude = lerp (std::abs (gxy[j]), std::abs (gxy[j + 1]));
                s.syy = lerp (gyy[j], gyy[j + 1]);
                s.cross = lerp (gxy[j], gxy[j + 1]);
                s.residual = std::max (s.syy - lerp (coherentPower (gxx[j], gxy[j]), coherentPower (gxx[j + 1], gxy[j + 1])),
                                       0.0);
                s.peak = s.syy;
            }
            else
            {
                // The band holds at least one bin, so both infinities are replaced in the loop.
                // The two maxima may come from different bins.
                double largestResidual = -std::numeric_limits<double>::infinity();
                double largestOutput = -std::numeric_limits<double>::infinity();

                for (auto k = (size_t) band.first; k <= (size_t) band.last; ++k)
                {
                    s.sxx += gxx[k];
                    s.sxyMagnitude += std::abs (gxy[k]);
                    s.syy += gyy[k];
                    s.cross += gxy[k];
                    largestOutput = std::max (largestOutput, gyy[k]);
                    largestResidual = std::max (largestResidual, gyy[k] - coherentPower (gxx[k], gxy[k]));
                }

                s.peak = largestOutput;
                s.residual = std::max (largestResidual, 0.0);
            }

            loudest = std::max (loudest, s.sxx);
        }
    }

    // Few averages bias the coherence upwards, so the bar is higher there: 0.5 for 3 averages, 0.3
    // from 5 on.
    const double coherenceThreshold = std::max (1.5 / averages, 0.3);
    const double quietest = loudest * 1e-6;

    for (int i = 0; i < logGridPoints; ++i)
    {
        const auto& s = sums[(size_t) i];
        const double h = (s.syy > 0.0 && s.sxx > 0.0) ? s.sxyMagnitude * s.sxyMagnitude / (s.syy * s.sxx)
                                                      : 0.0;
        // The input must lie within 60 dB of the loudest band and above -110 dB after scaling. The
        // strict comparison also rejects total silence, where both sides are 0.
        const bool levelOk = haveBins && averages >= 3 && quietest < s.sxx && norm * s.sxx > 1e-11;
        const bool valid = levelOk && h > coherenceThreshold;

        snapshot.levelOk[i] = levelOk ? 1 : 0;
        snapshot.pointValid[i] = valid ? 1 : 0;
        snapshot.coherence[i] = (float) clampToRange (h, 0.0, 1.0);
        snapshot.lowCoherence[i] = 0;
        // Cross magnitude over input power is an amplitude ratio, hence 20 log10: a ratio of 0.5
        // gives -6 dB.
        snapshot.magnitudeDb[i] = valid ? (float) (20.0 * std::log10 (s.sxyMagnitude / s.sxx + 1e-12)) : 0.0f;
        snapshot.phaseDeg[i] = valid ? (float) (std::atan2 (s.cross.imag(), s.cross.real()) * radiansToDegrees)
                                     : 0.0f;
        // Output and residual are written even for points that are not valid; without usable bins
        // they sit at the floor.
        snapshot.outputDb[i] = powerToDb (s.peak * norm, -160.0f);
        snapshot.residualDb[i] = powerToDb (s.residual * norm, -160.0f);
    }

    // The residual over the coherent output, 20 Hz .. 20 kHz, as one number.
    snapshot.nonlinearDb = -120.0f;

    // A single average always shows full coherence and so no residual, which is why short
    // measurements keep the -120 dB default.
    if (! haveBins || averages < 3)
        return;

    const int first = firstAudibleBin (binWidthHz);
    const int last = std::min (binBelow (20000.0, binWidthHz), numBins - 1);
    double coherentSum = 0.0;
    double residualSum = 0.0;

    for (int k = first; k <= last; ++k)
    {
        if (gxx[(size_t) k] > 0.0)
        {
            const double coherent = coherentPower (gxx[(size_t) k], gxy[(size_t) k]);
            coherentSum += coherent;
            // Clamped bin by bin, so that a negative difference cannot hide the residual of
            // another bin. The norm is absent because it would cancel in the ratio.
            residualSum += std::max (gyy[(size_t) k] - coherent, 0.0);
        }
    }

    if (coherentSum > 0.0 && residualSum / coherentSum > 0.0)
        snapshot.nonlinearDb = (float) std::max (10.0 * std::log10 (residualSum / coherentSum), -120.0);
}

//==============================================================================
void bridgeShortGaps (std::uint8_t* flags, int count, int maxGap) noexcept
{
    for (int i = 0, previous = -1; i < count; ++i)
    {
        if (flags[i] == 0)
            continue;

        // With maxGap 2, flags 1 0 0 1 become 1 1 1 1, since 3 - 0 <= 3. Zeros before the first
        // set flag or after the last stay.
        if (previous >= 0 && i - previous <= maxGap + 1)
            std::fill (flags + previous + 1, flags + i, (std::uint8_t) 1);

        previous = i;
    }
}

void clearShortRuns (std::uint8_t* flags, int count, int minimumRun) noexcept
{
    for (int i = 0; i < count;)
    {
        if (flags[i] == 0)
        {
            ++i;
            continue;
        }

        int end = i;

        while (end < count && flags[end] != 0)
            ++end;

        // With minimumRun 3, a run of two is cleared and a run of three stays, including at the
        // ends of the array. Flags 1 1 0 1 survive if a gap of one is bridged first, but are all
        // cleared if this runs first.
        if (end - i < minimumRun)
            std::fill (flags + i, flags + end, (std::uint8_t) 0);

        i = end;
    }
}

} // namespace vesperine
