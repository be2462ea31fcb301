#include "engine/dsp/HarmonicAnalysis.h"

#include "engine/dsp/SpectralMaths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesperine
{

namespace
{
constexpr int peakSearchHalfWidth = 3; // the peak is looked for in e - 3 .. e + 3
constexpr int toneHalfWidth = 8;       // a tone is the 17 bins p - 8 .. p + 8
constexpr int toneBandBins = 2 * toneHalfWidth + 1;

/** The bin nearest frequencyHz, rounded half away from zero, or -1 when the
    frequency or the bin width cannot give one.
*/
long long expectedBin (double frequencyHz, double binWidthHz) noexcept
{
    const double bin = std::round (frequencyHz / binWidthHz);

    if (! (binWidthHz > 0.0) || ! std::isfinite (bin) || bin < 0.0 || bin > 1.0e9)
        return -1;

    return (long long) bin;
}

/** The power of the tone at frequencyHz, or 0 when its expected bin lies
    outside lowestBin .. highestBin.
*/
double tonePower (std::span<const double> spectrum, double frequencyHz, double binWidthHz,
                  long long lowestBin, long long highestBin) noexcept
{
    const long long e = expectedBin (frequencyHz, binWidthHz);
    const auto numBins = (long long) spectrum.size();

    if (e < 0 || e < lowestBin || e > highestBin || e >= numBins)
        return 0.0;

    // Strictly larger wins, scanning upwards from the expected bin's value:
    // a tie keeps the expected bin, and among other equals the lowest.
    long long peak = e;

    for (long long b = std::max (e - peakSearchHalfWidth, 0LL); b <= std::min (e + peakSearchHalfWidth, numBins - 1); ++b)
        if (spectrum[(size_t) b] > spectrum[(size_t) peak])
            peak = b;

    // The callers' ranges keep the band inside the spectrum, except near
    // the bottom of the harmonic analysis' range, where a peak found at
    // bin 6 or 7 would reach below bin 0; those bins count as empty.
    double sum = 0.0;

    for (long long b = std::max (peak - toneHalfWidth, 0LL); b <= std::min (peak + toneHalfWidth, numBins - 1); ++b)
        sum += spectrum[(size_t) b];

    return sum;
}

/** The two-tone and THD+N readings count a tone only 12 bins or more inside the spectrum. */
double innerTonePower (std::span<const double> spectrum, double frequencyHz, double binWidthHz) noexcept
{
    return tonePower (spectrum, frequencyHz, binWidthHz, 12, (long long) spectrum.size() - 12);
}

float ratioDb (double ratio, float floorDb) noexcept
{
    return ratio > 0.0 ? (float) std::max (10.0 * std::log10 (ratio), (double) floorDb) : floorDb;
}

int binAbove (double frequencyHz, double binWidthHz) noexcept
{
    return (int) std::min (std::max (std::ceil (frequencyHz / binWidthHz), 0.0), 1.0e9);
}

/** The top of the analysed band: 20 kHz, or 0.45 x sampleRate when lower. */
int topAnalysedBin (double sampleRate, double binWidthHz) noexcept
{
    return binBelow (std::min (0.45 * sampleRate, 20000.0), binWidthHz);
}
} // namespace

//==============================================================================
bool measureHarmonics (std::span<const double> spectrum,
                       double binWidthHz,
                       double sampleRate,
                       float fundamentalHz,
                       double norm,
                       AnalysisSnapshot& snapshot,
                       float* curve) noexcept
{
    constexpr int numHarmonics = AnalysisSnapshot::numHarmonics;
    const auto numBins = (long long) spectrum.size();
    const double f0 = fundamentalHz;
    double harmonicPower[numHarmonics] {};

    for (int k = 1; k <= numHarmonics; ++k)
    {
        const double frequency = k * f0;

        if (frequency <= 0.45 * sampleRate)
            harmonicPower[k - 1] = tonePower (spectrum, frequency, binWidthHz, 9, numBins - 18);
    }

    if (curve != nullptr)
        toLogCurve (spectrum, binWidthHz, norm, curve);

    const double fundamentalPower = harmonicPower[0];

    if (! (fundamentalPower > 0.0))
        return false;

    // The noise: bins of the audible band more than 12 bins from every multiple
    // of the fundamental (0 included). Their median stands for the noise in one
    // bin; bins well above it are spurious tones (aliases, hum, intermodulation).
    static thread_local std::vector<double> noise;
    noise.clear();

    const int firstNoiseBin = firstAudibleBin (binWidthHz);
    const long long lastNoiseBin = std::min ((long long) topAnalysedBin (sampleRate, binWidthHz), numBins - 10);

    for (long long j = firstNoiseBin; j <= lastNoiseBin; ++j)
    {
        const double frequency = (double) j * binWidthHz;
        const double nearestMultiple = std::round (frequency / f0) * f0;

        if (std::abs (frequency - nearestMultiple) > 12.0 * binWidthHz)
            noise.push_back (spectrum[(size_t) j]);
    }

    double noiseBand = 0.0;
    double spurious = 0.0;
    snapshot.noiseFloorDb = -160.0f;

    if (! noise.empty())
    {
        const auto middle = noise.begin() + (std::ptrdiff_t) (noise.size() / 2);
        std::nth_element (noise.begin(), middle, noise.end());
        const double median = *middle;

        for (double power : noise)
            if (power > 4.0 * median)
                spurious += power - median;

        noiseBand = toneBandBins * median;
        snapshot.noiseFloorDb = ratioDb (noiseBand / fundamentalPower, -160.0f);
    }

    // A harmonic counts above twice the noise in its band, less that noise.
    double total = 0.0, even = 0.0, odd = 0.0;

    for (int k = 2; k <= numHarmonics; ++k)
    {
        const double power = harmonicPower[k - 1];

        if (power > 2.0 * noiseBand)
        {
            const double contribution = power - noiseBand;
            total += contribution;
            (k % 2 == 0 ? even : odd) += contribution;
        }
    }

    for (int k = 1; k <= numHarmonics; ++k)
        snapshot.harmonicDb[k - 1] = ratioDb (harmonicPower[k - 1] / fundamentalPower, -160.0f);

    snapshot.aliasingDb = ratioDb (spurious / fundamentalPower, -160.0f);
    snapshot.thdPercent = (float) (100.0 * std::sqrt (total / fundamentalPower));
    snapshot.evenDb = ratioDb (even / fundamentalPower, -160.0f);
    snapshot.oddDb = ratioDb (odd / fundamentalPower, -160.0f);
    snapshot.harmonicsValid = 1;
    snapshot.fundamentalHz = fundamentalHz;
    return true;
}

//==============================================================================
void levelHistogramStats (std::span<const double, 64> counts,
                          std::span<const double, 64> referenceSums,
                          std::span<const double, 64> processedSums,
                          double leastTotalCount,
                          AnalysisSnapshot& snapshot) noexcept
{
    snapshot.evenOddValid = 0;

    // The linear gain through the origin, by least squares over the bin means.
    double cross = 0.0, reference = 0.0, total = 0.0;

    for (size_t b = 0; b < 64; ++b)
    {
        if (counts[b] >= 4.0)
        {
            cross += referenceSums[b] * (processedSums[b] / counts[b]);
            reference += referenceSums[b] * (referenceSums[b] / counts[b]);
            total += counts[b];
        }
    }

    if (total <= leastTotalCount || reference <= 0.0)
        return;

    const double gain = cross / reference;

    // Bins k and 63 - k mirror each other about zero amplitude: the residual's
    // part that is alike on both sides is even order, the part that flips odd.
    double evenPart[32], oddPart[32], weight[32];
    double weightSum = 0.0, weightedEven = 0.0;

    for (size_t k = 0; k < 32; ++k)
    {
        const size_t mirror = 63 - k;
        weight[k] = 0.0;

        if (std::min (counts[k], counts[mirror]) >= 4.0)
        {
            const double rk = (processedSums[k] - gain * referenceSums[k]) / counts[k];
            const double rj = (processedSums[mirror] - gain * referenceSums[mirror]) / counts[mirror];
            evenPart[k] = (rk + rj) / 2.0;
            oddPart[k] = (rj - rk) / 2.0;
            weight[k] = 2.0 * std::min (counts[k], counts[mirror]);
            weightSum += weight[k];
            weightedEven += weight[k] * evenPart[k];
        }
    }

    if (weightSum <= 0.0 || gain * gain * reference <= 0.0)
        return;

    // The even part's mean is a DC offset, not distortion.
    const double evenMean = weightedEven / weightSum;
    double evenEnergy = 0.0, oddEnergy = 0.0;

    for (size_t k = 0; k < 32; ++k)
    {
        if (weight[k] > 0.0)
        {
            evenEnergy += weight[k] * (evenPart[k] - evenMean) * (evenPart[k] - evenMean);
            oddEnergy += weight[k] * oddPart[k] * oddPart[k];
        }
    }

    const double residualDb = snapshot.nonlinearDb;
    const double energy = evenEnergy + oddEnergy;

    if (! (residualDb > -119.0) || ! (energy > 0.0))
        return;

    snapshot.evenDb = (float) (10.0 * std::log10 (std::max (evenEnergy / energy, 1e-12)) + residualDb);
    snapshot.oddDb = (float) (10.0 * std::log10 (std::max (oddEnergy / energy, 1e-12)) + residualDb);
    snapshot.evenOddValid = 1;
}

//==============================================================================
float thdPlusNoiseFromSpectrum (std::span<const double> spectrum,
                                double binWidthHz,
                                double sampleRate,
                                float fundamentalHz) noexcept
{
    const auto numBins = (long long) spectrum.size();
    const long long e = expectedBin (fundamentalHz, binWidthHz);

    if (e < 12 || e > numBins - 12)
        return 0.0f;

    const double signal = innerTonePower (spectrum, fundamentalHz, binWidthHz);

    if (! (signal > 0.0))
        return 0.0f;

    // Everything else in the band, counted from the expected bin, not the peak.
    const long long first = std::max (9, binAbove (20.0, binWidthHz));
    const long long last = std::min ((long long) topAnalysedBin (sampleRate, binWidthHz), numBins - 1);
    double rest = 0.0;

    for (long long j = first; j <= last; ++j)
        if (std::abs (j - e) >= 12)
            rest += spectrum[(size_t) j];

    return ratioDb (rest / signal, -160.0f);
}

float smpteImdFromSpectrum (std::span<const double> spectrum, double binWidthHz) noexcept
{
    const double carrier = innerTonePower (spectrum, 7000.0, binWidthHz);

    if (! (carrier > 0.0))
        return 0.0f;

    double sidebands = 0.0;

    for (int n = 1; n <= 4; ++n)
        sidebands += innerTonePower (spectrum, 7000.0 - 60.0 * n, binWidthHz)
                   + innerTonePower (spectrum, 7000.0 + 60.0 * n, binWidthHz);

    return ratioDb (sidebands / carrier, -160.0f);
}

float twinToneImdFromSpectrum (std::span<const double> spectrum, double binWidthHz) noexcept
{
    const double tones = innerTonePower (spectrum, 19000.0, binWidthHz)
                       + innerTonePower (spectrum, 20000.0, binWidthHz);

    if (! (tones > 0.0))
        return 0.0f;

    const double products = innerTonePower (spectrum, 1000.0, binWidthHz)
                          + innerTonePower (spectrum, 18000.0, binWidthHz)
                          + innerTonePower (spectrum, 21000.0, binWidthHz);

    return ratioDb (products / tones, -160.0f);
}

float toneLevelDb (std::span<const double> spectrum, double frequencyHz, double binWidthHz, double norm) noexcept
{
    const long long e = expectedBin (frequencyHz, binWidthHz);
    const auto numBins = (long long) spectrum.size();
    double peak = 0.0;

    if (e >= 0 && e < numBins)
        for (long long b = std::max (e - peakSearchHalfWidth, 0LL); b <= std::min (e + peakSearchHalfWidth, numBins - 1); ++b)
            peak = std::max (peak, spectrum[(size_t) b]);

    return ratioDb (peak * norm, -200.0f);
}

//==============================================================================
int amplitudeBinOf (float sample, float waveScale) noexcept
{
    constexpr int numBins = AnalysisSnapshot::numShapeBins;
    const float position = (sample / waveScale * 0.5f + 0.5f) * (float) numBins;

    // Checked before the conversion (which truncates toward zero, so a
    // position just below 0 lands in bin 0): a NaN or a value past int's
    // range has no int to become.
    return position > -1.0f && position < (float) numBins ? (int) position : -1;
}

AmplitudeBins binAmplitudes (const float* input, const float* output, int first, int end, float waveScale) noexcept
{
    AmplitudeBins bins;

    for (int i = first; i < end; ++i)
    {
        const float a = input[i];
        const int b = amplitudeBinOf (a, waveScale);

        if (b >= 0)
        {
            bins.count[(size_t) b] += 1.0;
            bins.sumIn[(size_t) b] += a;
            bins.sumOut[(size_t) b] += output[i];
        }
    }

    return bins;
}

void writeWaveshape (const AmplitudeBins& bins, double leastCount, AnalysisSnapshot& snapshot) noexcept
{
    for (size_t b = 0; b < bins.count.size(); ++b)
    {
        const bool valid = bins.count[b] > leastCount;
        snapshot.shapeValid[b] = valid ? 1 : 0;
        snapshot.shapeIn[b] = valid ? (float) (bins.sumIn[b] / bins.count[b]) : 0.0f;
        snapshot.shapeOut[b] = valid ? (float) (bins.sumOut[b] / bins.count[b]) : 0.0f;
    }
}

} // namespace vesperine
