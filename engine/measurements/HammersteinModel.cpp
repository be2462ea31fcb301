/*
 * Models a plug-in as a sum of kernels, one per power of the input, from its response to a single
 * sweep. Calibration passes powers of the sweep itself through the same deconvolution and harmonic
 * extraction as the rendered output, which gives each bin a linear system linking powers to
 * harmonics. Solving those systems fills a table of squared kernel magnitudes, which is then
 * averaged over narrow bands onto the logarithmic frequency grid of the result. The sweep,
 * transform order, inverse filter and calibration belong together: prepare makes them as one set,
 * and a measurement uses them only after that.
 */
#include "engine/measurements/HammersteinModel.h"

#include "engine/dsp/SpectralMaths.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
constexpr int harmonicBins = 16385; // of a 32768-point transform
constexpr int harmonicTransform = 32768;
constexpr int maxPowers = HammersteinCalibration::maxPowers;

/** Bins lo .. hi of the band that bandPower averages; hi < lo asks for the
    two-bin interpolation instead.
*/
struct BandBins
{
    int lo = 1, hi = 0;
};

// The band reaches 1/48 octave either side of the frequency. With bins 1.465 Hz wide (48 kHz),
// 1000 Hz gives bins 673 to 692.
BandBins bandBinsAround (double frequencyHz, double binWidthHz)
{
    constexpr double r = 1.0145453349375237; // 2^(1/48)
    constexpr int nb = harmonicBins;

    BandBins band;
    band.lo = (int) std::clamp (std::ceil (frequencyHz / r / binWidthHz), 1.0, (double) (nb - 1));
    band.hi = (int) std::clamp (std::floor (frequencyHz * r / binWidthHz), 1.0, (double) (nb - 1));

    // Low frequencies span too few bins for a steady mean, so a narrow band is replaced by the
    // nearest bin and two on either side. At 48 kHz, 100 Hz gives 68 to 69 at first, then 66 to
    // 70. The lower end stays at 1 or above, which keeps the DC bin out.
    if (band.hi - band.lo <= 3)
    {
        // nearbyint rounds ties to even in the default rounding mode.
        auto c = (long long) std::nearbyint (std::clamp (frequencyHz / binWidthHz, -1.0e9, 1.0e9));
        band.lo = c < 3 ? 1 : (int) std::min (c - 2, (long long) nb - 1);
        band.hi = c < -1 ? 1 : (int) std::min (c + 2, (long long) nb - 1);
    }

    return band;
}

/** The two bins either side of a frequency and the fraction between them. */
struct NearestBins
{
    int below = 0;
    double fraction = 0.0;
};

NearestBins nearestBins (double frequencyHz, double binWidthHz)
{
    auto position = frequencyHz / binWidthHz;
    NearestBins n;
    // Stopping one short of the last bin lets callers read below + 1 without a check.
    n.below = (int) std::clamp (std::floor (position), 0.0, (double) (harmonicBins - 2));
    n.fraction = std::clamp (position - n.below, 0.0, 1.0);
    return n;
}

/** |G_k|^2 per bin, model order and kernel; -1 where that system was not solved. */
class KernelTable
{
public:
    // A squared magnitude can't be negative, so -1 is free to mark an entry that was not solved.
    KernelTable() : values ((size_t) harmonicBins * maxPowers * maxPowers, -1.0) {}

    double& at (int bin, int modelOrder, int kernel)
    {
        // Bins count from 0, but model orders and kernels count from 1, hence the two
        // subtractions.
        return values[((size_t) bin * maxPowers + (size_t) (modelOrder - 1)) * maxPowers + (size_t) (kernel - 1)];
    }

private:
    std::vector<double> values;
};

using Complex = std::complex<double>;

/** Solves a x = rhs in place by Gaussian elimination with partial pivoting.
    Returns false when a pivot is (nearly) zero.
*/
bool solveInPlace (Complex (&a)[maxPowers][maxPowers], Complex (&rhs)[maxPowers], int size)
{
    // The solution ends up in rhs and the matrix is overwritten. After a false return both may be
    // partly reduced and hold nothing usable.
    for (int column = 0; column < size; ++column)
    {
        auto pivot = column;

        for (int row = column + 1; row < size; ++row)
            if (std::abs (a[row][column]) > std::abs (a[pivot][column]))
                pivot = row;

        if (std::abs (a[pivot][column]) < 1.0e-15)
            return false;

        if (pivot != column)
        {
            std::swap (a[pivot], a[column]);
            std::swap (rhs[pivot], rhs[column]);
        }

        for (int row = column + 1; row < size; ++row)
        {
            auto factor = a[row][column] / a[column][column];

            for (int c = column; c < size; ++c)
                a[row][c] -= factor * a[column][c];

            rhs[row] -= factor * rhs[column];
        }
    }

    // Back substitution runs upwards from the last row, because each row needs the unknowns after
    // it, which by then have replaced their right-hand sides in rhs.
    for (int row = size - 1; row >= 0; --row)
    {
        auto sum = rhs[row];

        for (int c = row + 1; c < size; ++c)
            sum -= a[row][c] * rhs[c];

        rhs[row] = sum / a[row][row];
    }

    return true;
}

// Solves each bin once per model order, since adding a higher power changes the lower kernels too.
// Rows are harmonics and columns are input powers.
void solveAllBins (const std::vector<Spectrum>& measured, const HammersteinCalibration& calibration, KernelTable& table)
{
    const auto powers = std::min (calibration.powerCount, maxPowers);

    for (int bin = 0; bin < harmonicBins; ++bin)
    {
        // Only harmonics whose own power is clearly present in this bin are
        // solved for: elsewhere the diagonal of the system is too small to trust.
        int selected[maxPowers];
        int selectedCount = 0;

        for (int i = 1; i <= powers; ++i)
        {
            auto gain = calibration.diagonalGain (i);

            // The threshold is relative to the mean diagonal magnitude found in calibration, so it
            // follows the sweep's amplitude. A power whose gain is zero is never selected.
            if (gain > 0.0 && std::abs (calibration.at (i, i)[(size_t) bin]) > 0.3 * gain)
                selected[selectedCount++] = i;
        }

        for (int modelOrder = 2; modelOrder <= powers; ++modelOrder)
        {
            int size = 0;

            // The selected powers ascend, so those within the model order form a prefix. With 1, 3
            // and 4 selected, order 2 solves for power 1 alone and order 3 for powers 1 and 3.
            while (size < selectedCount && selected[size] <= modelOrder)
                ++size;

            if (size == 0)
                continue;

            // Both are filled afresh for every order because the solver destroys its inputs.
            Complex a[maxPowers][maxPowers];
            Complex g[maxPowers];

            for (int r = 0; r < size; ++r)
            {
                for (int c = 0; c < size; ++c)
                    a[r][c] = calibration.at (selected[r], selected[c])[(size_t) bin];

                g[r] = measured[(size_t) (selected[r] - 1)][(size_t) bin];
            }

            // A singular system leaves its entries at -1, so the averaging passes over them.
            if (! solveInPlace (a, g, size))
                continue;

            for (int c = 0; c < size; ++c)
                table.at (bin, modelOrder, selected[c]) = std::norm (g[c]);
        }
    }
}

/** Mean of the solved |G_k|^2 over a band; false when none of its bins was solved. */
bool averageKernel (KernelTable& table, int modelOrder, int kernel, double frequencyHz, double binWidthHz, double& average)
{
    auto band = bandBinsAround (frequencyHz, binWidthHz);

    if (band.hi < band.lo)
    {
        auto near = nearestBins (frequencyHz, binWidthHz);
        auto a = table.at (near.below, modelOrder, kernel);
        auto b = table.at (near.below + 1, modelOrder, kernel);

        if (a < 0.0 || b < 0.0)
            return false;

        average = a + near.fraction * (b - a);
        return true;
    }

    double sum = 0.0;
    int counted = 0;

    // Unsolved bins are left out of the divisor as well as the sum: values 4, -1 and 2 average to
    // 3, not 2.
    for (int k = band.lo; k <= band.hi; ++k)
    {
        auto value = table.at (k, modelOrder, kernel);

        if (value >= 0.0)
        {
            sum += value;
            ++counted;
        }
    }

    if (counted == 0)
        return false;

    average = sum / counted;
    return true;
}

float levelDb (double power, float floorDb)
{
    // The tiny offset keeps the logarithm finite at zero power, and the floor then takes over. A
    // power of 0.25 reads about -6 dB.
    return (float) std::max (20.0 * std::log10 (std::sqrt (power) + 1.0e-30), (double) floorDb);
}
} // namespace

//==============================================================================
double bandPower (const Spectrum& spectrum, double frequencyHz, double binWidthHz)
{
    // The band is clamped to harmonicBins, not to the spectrum's own size, so a shorter spectrum
    // must be turned away before any bin is read.
    if ((int) spectrum.size() < harmonicBins || binWidthHz <= 0.0)
        return 0.0;

    auto band = bandBinsAround (frequencyHz, binWidthHz);

    if (band.hi < band.lo)
    {
        auto near = nearestBins (frequencyHz, binWidthHz);
        auto a = spectrum[(size_t) near.below];
        auto b = spectrum[(size_t) near.below + 1];
        return std::norm (a + near.fraction * (b - a));
    }

    double sum = 0.0;

    for (int k = band.lo; k <= band.hi; ++k)
        sum += std::norm (spectrum[(size_t) k]);

    return sum / (band.hi - band.lo + 1);
}

HammersteinCalibration calibrateHammerstein (const SyncSweep& sweep, int powerCount, int order)
{
    HammersteinCalibration calibration;
    calibration.powerCount = std::clamp (powerCount, 0, maxPowers);

    auto inverse = inverseSweepSpectrum (sweep, order);
    auto df = sweep.sampleRate / harmonicTransform;
    std::vector<float> powered (sweep.samples.size());

    for (int d = 1; d <= calibration.powerCount; ++d)
    {
        // The sweep's amplitude is raised to the power as well, so a calibration only fits
        // responses to a sweep of the same amplitude.
        for (size_t i = 0; i < powered.size(); ++i)
            powered[i] = (float) std::pow ((double) sweep.samples[i], (double) d);

        auto response = deconvolveWithSpectrum (inverse, powered, order);
        // The powers are computed directly from the sweep and pass through no plug-in, so the
        // latency is zero.
        auto spectra = extractHarmonics (sweep.sampleRate, sweep.rateL, response, 0.0, calibration.powerCount);

        for (int i = 1; i <= (int) spectra.size(); ++i)
            calibration.harmonics[(size_t) (i - 1)].forPower (d) = std::move (spectra[(size_t) (i - 1)]);

        // The mean diagonal gain is taken well inside the sweep's range. At 48 kHz, with the sweep
        // running from 4 to 23520 Hz, the limits are 200 Hz and 19200 Hz, or bins 137 to 13107, as
        // long as 2 * d * startHz stays below 200.
        auto t = (int) std::ceil (std::max (200.0, 2.0 * d * sweep.startHz) / df);
        auto u = (int) (std::min (0.4 * sweep.sampleRate, 0.9 * sweep.endHz) / df);
        const auto& diagonal = calibration.at (d, d);
        u = std::min (u, (int) diagonal.size() - 1);

        if (u >= t && t >= 0)
        {
            double sum = 0.0;

            for (int k = t; k <= u; ++k)
                sum += std::abs (diagonal[(size_t) k]);

            calibration.diagonalGains[(size_t) (d - 1)] = sum / (u - t + 1);
        }
    }

    return calibration;
}

void solveHammersteinKernels (const SyncSweep& sweep, std::span<const float> response, double latencySamples,
                              const HammersteinCalibration& calibration, HammersteinResult& result)
{
    const auto fs = sweep.sampleRate;
    const auto df = fs / harmonicTransform;
    const auto measured = extractHarmonics (fs, sweep.rateL, response, latencySamples, maxPowers);

    // Order and level are filled in before the early return below, which leaves the valid flag
    // untouched.
    result.order = maxPowers;
    result.sweepLevelDbfs = sweep.amplitude > 0.0f
                              ? (float) std::max (20.0 * std::log10 ((double) sweep.amplitude), -100.0)
                              : -100.0f;

    if ((int) measured.size() < maxPowers)
        return;

    KernelTable table;
    solveAllBins (measured, calibration, table);

    const auto low = 1.5 * sweep.startHz;
    const auto high = std::min (0.45 * fs, 0.95 * sweep.endHz);

    for (int a = 0; a < HammersteinResult::numPoints; ++a)
    {
        const auto f = logGridFrequency (a);
        const auto p1 = bandPower (measured[0], f, df);

        result.curveDb[0][a] = levelDb (p1, -160.0f);
        result.curveValid[0][a] = (std::uint8_t) (f >= low && f <= high ? 1 : 0);

        for (int j = 2; j <= maxPowers; ++j)
        {
            // Harmonic j of f lies at j * f, and that is what must stay below the upper limit.
            // With a limit of 21600 Hz, the third harmonic is shown for f up to 7200 Hz.
            auto inBand = f >= low && j * f <= high;
            auto heard = p1 > 1.0e-18;
            result.curveValid[j - 1][a] = (std::uint8_t) (inBand && heard ? 1 : 0);
            // Harmonics are given relative to the fundamental's power at f, so p1 must be clearly
            // above zero before it divides.
            result.curveDb[j - 1][a] = inBand && heard
                                         ? levelDb (bandPower (measured[(size_t) (j - 1)], j * f, df) / p1, -160.0f)
                                         : -160.0f;
        }

        for (int modelOrder = 2; modelOrder <= maxPowers; ++modelOrder)
        {
            for (int k = 1; k <= modelOrder; ++k)
            {
                double average = 0.0;
                auto solved = averageKernel (table, modelOrder, k, f, df, average);
                auto& value = result.kernelDb[modelOrder - 1][k - 1][a];
                auto& valid = result.kernelValid[modelOrder - 1][k - 1][a];

                // The lower limit rises with the kernel's power but never falls below 20 Hz: with
                // low at 6 Hz, kernel 3 starts at 20 Hz and kernel 4 at 24 Hz.
                if (solved && f >= std::max (k * low, 20.0))
                {
                    valid = (std::uint8_t) (f <= high ? 1 : 0);
                    value = f <= high ? levelDb (average, -200.0f) : -200.0f;
                }
                else
                {
                    valid = 0;
                    value = -200.0f;
                }
            }
        }
    }

    // Set last, so that only a fully filled block counts as valid.
    result.valid = 1;
}

//==============================================================================
void HammersteinModel::prepare (double sampleRate, float amplitude)
{
    // The costly set is kept while the rate is identical and the amplitude is within 1e-6. A
    // change in either rebuilds all of it, as every part depends on the sweep.
    if (sweep && sweep->sampleRate == sampleRate && std::abs (sweep->amplitude - amplitude) <= 1.0e-6f)
        return;

    sweep = makeSyncSweep (sampleRate, 4.0, 0.49 * sampleRate, 6.5, amplitude);

    // Half a second of room after the sweep for the plug-in's latency and tail.
    order = smallestOrderFor ((long long) (0.5 * sampleRate) + (long long) sweep->samples.size());
    inverseFilter = inverseSweepSpectrum (*sweep, order);
    calibration = calibrateHammerstein (*sweep, maxPowers, order);
}

bool HammersteinModel::measure (double sampleRate, float levelDbfs, double latencySamples,
                                const SweepRenderer& render, HammersteinResult& result)
{
    // A level of -20 dBFS gives an amplitude of 0.1; -100 dBFS and below count as silence.
    auto amplitude = levelDbfs > -100.0f ? (float) std::pow (10.0, levelDbfs / 20.0) : 0.0f;

    if (amplitude <= 0.0f || sampleRate <= 0.0)
    {
        // A silent sweep measures nothing: say so with an invalid block rather
        // than a model made of divisions of zero by zero.
        result = HammersteinResult();
        result.sweepLevelDbfs = -100.0f;
        return true;
    }

    prepare (sampleRate, amplitude);

    // The stimulus fills the whole transform length, with zeros after the sweep, so the render
    // also captures the delayed end of the response.
    stimulus.assign ((size_t) 1 << order, 0.0f);
    std::copy (sweep->samples.begin(), sweep->samples.end(), stimulus.begin());

    // A stopped render returns before result is touched, so the caller keeps the earlier model.
    if (! render (stimulus, output))
        return false;

    auto response = deconvolveWithSpectrum (inverseFilter, output, order);

    result = HammersteinResult();
    solveHammersteinKernels (*sweep, response, latencySamples, calibration, result);
    return true;
}

} // namespace vesperine
