#include "engine/measurements/ImpulseResponse.h"

#include "engine/dsp/RadixTwoFft.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
/** Where a decay has sunk into the noise: the first k from the onset at which
    the mean energy of the last window falls below 3.16 times the noise floor
    (the mean of the last tenth). The whole length when there is no noise or
    the decay never gets there.
*/
int truncationPoint (std::span<const double> energy, int onset, int window)
{
    const auto n = (int) energy.size();
    const auto tailCount = std::max (n / 10, 1);
    double noise = 0.0;

    for (int k = n - tailCount; k < n; ++k)
        noise += energy[(size_t) k];

    noise /= tailCount;

    if (noise < 1.0e-24)
        return n;

    double sum = 0.0;

    for (int k = onset; k < n; ++k)
    {
        sum += energy[(size_t) k];

        if (k >= onset + window)
            sum -= energy[(size_t) (k - window)];

        if (sum / window < 3.16 * noise)
            return k;
    }

    return n;
}

/** A decay time read from a Schroeder curve between two levels by a straight
    line: -60 / slope, or the range's length scaled by degenerateScale when the
    points have no spread. Nothing when the curve does not reach both levels
    in order or does not fall.
*/
std::optional<double> decayTime (const SchroederCurve& decay, float fromDb, float toDb, double sampleRate,
                                 double degenerateScale)
{
    const auto begin = decay.firstAtOrBelow (fromDb);
    const auto end = decay.firstAtOrBelow (toDb);

    if (begin >= end || end >= decay.size())
        return std::nullopt;

    const auto length = end - begin;
    const auto step = std::max (length / 4000, 1);
    double sumT = 0.0, sumY = 0.0;
    int count = 0;

    for (int i = begin; i <= end; i += step)
    {
        sumT += i / sampleRate;
        sumY += decay.levelDb (i);
        ++count;
    }

    const auto meanT = sumT / std::max (count, 1);
    const auto meanY = sumY / std::max (count, 1);
    double sxy = 0.0, sxx = 0.0;

    for (int i = begin; i <= end; i += step)
    {
        auto t = i / sampleRate - meanT;
        sxy += t * (decay.levelDb (i) - meanY);
        sxx += t * t;
    }

    if (count < 2 || sxx <= 0.0)
        return length / sampleRate * degenerateScale;

    auto slope = sxy / sxx;

    if (slope >= 0.0)
        return std::nullopt;

    return -60.0 / slope;
}

} // namespace

std::optional<double> reverberationTime (const SchroederCurve& decayDb, double sampleRate)
{
    // T30 where the decay reaches -35 dB, else T20.
    if (auto t30 = decayTime (decayDb, -5.0f, -35.0f, sampleRate, 2.0))
        return t30;

    return decayTime (decayDb, -5.0f, -25.0f, sampleRate, 3.0);
}

namespace
{
std::optional<double> earlyDecayTime (const SchroederCurve& decayDb, double sampleRate)
{
    return decayTime (decayDb, -0.01f, -10.0f, sampleRate, 6.006006143610182);
}

double mean (const std::vector<double>& values)
{
    double sum = 0.0;

    for (auto v : values)
        sum += v;

    return values.empty() ? 0.0 : sum / (double) values.size();
}

void fillTimeCurves (std::span<const double> energy, const SchroederCurve& decay, int onset, double sampleRate,
                     ReverbResult& result)
{
    const auto n = (int) energy.size();

    // Energy smoothed over 1 ms, so that one point of a sparse response is not
    // lost between the 600 points of the curve.
    const auto w1 = std::max ((int) (0.001 * sampleRate), 1);
    std::vector<double> smoothed ((size_t) n);
    double running = 0.0, largest = 1.0e-30;

    for (int k = 0; k < n; ++k)
    {
        running += energy[(size_t) k];

        if (k >= w1)
            running -= energy[(size_t) (k - w1)];

        smoothed[(size_t) k] = std::max (running / w1, 0.0);
        largest = std::max (largest, smoothed[(size_t) k]);
    }

    const auto span = (double) result.spanSeconds;

    for (int k = 0; k < ReverbResult::numTimePoints; ++k)
    {
        auto i0 = (int) (k * span * sampleRate / ReverbResult::numTimePoints);
        auto i1 = onset + (int) ((k + 1) * span * sampleRate / ReverbResult::numTimePoints);
        i1 = std::min (std::max (i1, onset + i0 + 1), n);

        double peak = 0.0;

        for (int j = onset + i0; j < i1; ++j)
            peak = std::max (peak, smoothed[(size_t) j]);

        result.energyDb[k] = (float) std::max (10.0 * std::log10 (peak / largest + 1.0e-30), -150.0);
        result.decayDb[k] = i0 < decay.size() ? decay.levelDb (i0) : -200.0f;
    }
}
} // namespace

//==============================================================================
void analyseReverb (std::span<const float> ir, double sampleRate, ReverbResult& result)
{
    result = ReverbResult();
    result.measured = 1;

    const auto n = (int) ir.size();
    float peak = 0.0f;

    for (auto x : ir)
        peak = std::max (peak, std::abs (x));

    if (n <= 15 || ! (peak > 0.0f) || sampleRate <= 0.0)
        return;

    auto onset = n;

    for (int i = 0; i < n; ++i)
    {
        if (std::abs (ir[(size_t) i]) >= 0.1f * peak)
        {
            onset = i;
            break;
        }
    }

    result.preDelayMs = (float) (onset / sampleRate * 1000.0);

    std::vector<double> energy ((size_t) n);

    for (int i = 0; i < n; ++i)
        energy[(size_t) i] = (double) ir[(size_t) i] * (double) ir[(size_t) i];

    const auto window = std::max ((int) (0.01 * sampleRate), 1);
    const auto end = std::min (truncationPoint (energy, onset, window), n);
    SchroederCurve decay;
    decay.assign (energy, onset, end);

    result.c80Db = 60.0f;

    if (onset < end)
    {
        const auto split = onset + (int) (0.08 * sampleRate);
        double early = 0.0, late = 0.0;

        for (int k = onset; k < std::min (split, n); ++k)
            early += energy[(size_t) k];

        for (int k = split; k < end; ++k)
            late += energy[(size_t) k];

        if (late > 0.0)
            result.c80Db = (float) (10.0 * std::log10 (early / late));
    }

    auto seventyIndex = (double) decay.firstAtOrBelow (-70.0f);
    result.spanSeconds = (float) std::clamp (seventyIndex / sampleRate * 1.15, 0.1, 20.0);

    fillTimeCurves (energy, decay, onset, sampleRate, result);

    // Octave bands: zero-phase band-pass filters applied in one transform of
    // the response up to 100 ms past its truncation point.
    const auto analysed = std::min (end + (int) (0.1 * sampleRate), n);
    const auto order = smallestOrderFor (2LL * analysed);
    const auto binWidth = sampleRate / (double) (1LL << order);
    const auto spectrum = realFft (ir.first ((size_t) analysed), order);
    InverseRealFftBuffer inverse (order);
    const auto numBins = spectrum.size();
    const auto scale = 1.0 / (double) inverse.size();

    // 1 / k for every bin, so that each band's gains need no division but one.
    std::vector<double> reciprocalBins (numBins, 0.0);

    for (size_t k = 1; k < numBins; ++k)
        reciprocalBins[k] = 1.0 / (double) k;

    std::vector<double> rt60Mid, edtMid;
    std::vector<double> bandEnergy ((size_t) analysed);
    SchroederCurve bandDecay;

    for (int band = 0; band < ReverbResult::numBands; ++band)
    {
        const auto fc = 31.5 * std::pow (2.0, band);
        result.octaveHz[band] = (float) fc;

        if (fc > 0.4 * sampleRate)
            continue;

        // Gain 1 / sqrt (1 + s^6) with s = 1.414 (f / fc - fc / f) and
        // f = k x binWidth; bin 0 stands at 0.001 Hz.
        const auto binOverCentre = binWidth / fc;
        const auto centreOverBin = fc / binWidth;
        const auto gainAt = [&] (size_t k) {
            const auto shape = k == 0 ? 1.414 * (0.001 / fc - fc / 0.001)
                                      : 1.414 * ((double) k * binOverCentre - centreOverBin * reciprocalBins[k]);
            const auto squared = shape * shape;
            return 1.0 / std::sqrt (1.0 + squared * squared * squared);
        };

        // Each sample rounded to float on the way, as the band's response
        // always was.
        const auto y = inverse.performScaled (spectrum, gainAt, (size_t) analysed);

        for (int j = 0; j < analysed; ++j)
        {
            const auto value = (double) (float) (y[(size_t) j] * scale);
            bandEnergy[(size_t) j] = value * value;
        }

        const auto bandEnd = std::min (truncationPoint (bandEnergy, onset, window), analysed);
        bandDecay.assign (bandEnergy, onset, bandEnd);
        const auto shortest = 8.0 / fc; // eight periods of the band centre
        const auto isMid = band == ReverbResult::midBands[0] || band == ReverbResult::midBands[1];

        if (auto rt60 = reverberationTime (bandDecay, sampleRate); rt60 && *rt60 > shortest)
        {
            result.rt60Seconds[band] = (float) *rt60;
            result.rt60Valid[band] = 1;

            if (isMid)
                rt60Mid.push_back (*rt60);
        }

        if (auto edt = earlyDecayTime (bandDecay, sampleRate); edt && *edt > shortest)
        {
            result.edtSeconds[band] = (float) *edt;
            result.edtValid[band] = 1;

            if (isMid)
                edtMid.push_back (*edt);
        }
    }

    result.midValid = (std::uint8_t) (rt60Mid.empty() ? 0 : 1);
    result.rt60MidSeconds = (float) mean (rt60Mid);
    result.edtMidSeconds = (float) mean (edtMid);

    auto tailSeconds = rt60Mid.empty() ? earlyDecayTime (decay, sampleRate).value_or (0.0) : mean (rt60Mid);
    result.hasTail = (std::uint8_t) (tailSeconds > 0.05 ? 1 : 0);
    result.valid = 1;
}

//==============================================================================
bool ImpulseResponse::measure (double sampleRate, float testLevelDbfs, int reportedLatencySamples,
                               const SweepRenderer& render, ReverbResult& result)
{
    auto amplitude = testLevelDbfs > -100.0f ? (float) std::pow (10.0, testLevelDbfs / 20.0) : 0.0f;

    // A latency no plug-in really has (it reports whatever it likes) would make
    // the stimulus and its transform larger than memory: nothing is measured.
    const bool latencyPlausible = (double) reportedLatencySamples <= longestLatencySeconds * sampleRate;

    if (amplitude <= 0.0f || sampleRate <= 0.0 || ! latencyPlausible)
    {
        // A silent sweep measures nothing, and has run.
        result = ReverbResult();
        result.measured = 1;
        return true;
    }

    if (! sweep || sweep->sampleRate != sampleRate || std::abs (sweep->amplitude - amplitude) > 1.0e-6f)
        sweep = makeSyncSweep (sampleRate, 15.0, 0.49 * sampleRate, 2.7, amplitude);

    const auto latency = std::max (reportedLatencySamples, 0);
    const auto tail = (int) (12.0 * sampleRate);
    const auto length = (long long) sweep->samples.size() + latency + tail;

    // Room before time zero for the harmonic responses, which the sweep puts
    // there, so that they do not wrap into the end of the tail.
    const auto guard = (long long) (sampleRate * sweep->rateL * std::log (2.0) * 1.2);
    const auto order = smallestOrderFor (length + guard);
    const auto size = 1LL << order;

    stimulus.assign ((size_t) length, 0.0f);
    std::copy (sweep->samples.begin(), sweep->samples.end(), stimulus.begin());

    if (! render (stimulus, output))
        return false;

    const auto response = deconvolveSweep (*sweep, output, order);
    const auto kept = (size_t) std::max (0LL, std::min (size - latency - guard, (long long) tail));
    std::vector<float> ir (kept);

    for (size_t i = 0; i < kept; ++i)
        ir[i] = response[(size_t) (((long long) i + latency) % size)];

    analyseReverb (ir, sampleRate, result);
    return true;
}

} // namespace vesperine
