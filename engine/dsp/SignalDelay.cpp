#include "engine/dsp/SignalDelay.h"

#include "engine/dsp/RadixTwoFft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesperine
{

namespace
{
using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// A bin is trusted where the output follows the input and stands well clear
// of what the analysis window leaks into it from the loudest bins.
constexpr double trustedCoherence = 0.95;
constexpr double trustedRange = 1.0e-4; // 80 dB below the loudest bin
constexpr double highestUsed = 0.45;    // of the sample rate: the aligning interpolator rolls off above
constexpr int fewestTrusted = 32;

// The RMS of the phase's sine over the trusted bins below which the aligned
// transfer has no phase of its own: about 3 degrees.
constexpr double zeroPhaseSine = 0.05;

struct Line
{
    double meanX = 0.0, meanY = 0.0, slope = 0.0;
};

Line lineThrough (const std::vector<double>& xs, const std::vector<double>& ys)
{
    const auto n = xs.size();
    Line line;

    if (n < 2)
    {
        if (n == 1)
        {
            line.meanX = xs[0];
            line.meanY = ys[0];
        }

        return line;
    }

    double meanX = 0.0, meanY = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        meanX += xs[i];
        meanY += ys[i];
    }

    meanX /= (double) n;
    meanY /= (double) n;
    double sxx = 0.0, sxy = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        sxx += (xs[i] - meanX) * (xs[i] - meanX);
        sxy += (xs[i] - meanX) * (ys[i] - meanY);
    }

    line.meanX = meanX;
    line.meanY = meanY;
    line.slope = sxx > 0.0 ? sxy / sxx : 0.0;
    return line;
}

/** The phase of the minimum-phase response whose log magnitude is given on
    bins 0 .. N / 2: the folded real cepstrum. Returned in place of the input.
*/
void minimumPhase (std::vector<double>& logMagnitude)
{
    const auto half = logMagnitude.size() - 1;
    const auto size = 2 * half;
    std::vector<Complex> cepstrum (size);

    for (size_t k = 0; k <= half; ++k)
        cepstrum[k] = logMagnitude[k];

    for (size_t k = 1; k < half; ++k)
        cepstrum[size - k] = logMagnitude[k];

    complexFftInPlace (cepstrum, true);

    for (size_t n = 1; n < half; ++n)
        cepstrum[n] *= 2.0;

    for (size_t n = half + 1; n < size; ++n)
        cepstrum[n] = 0.0;

    complexFftInPlace (cepstrum, false);

    for (size_t k = 0; k <= half; ++k)
        logMagnitude[k] = cepstrum[k].imag();
}

/** The first delay at which the running weight reaches half the total. */
double weightedMedian (std::vector<std::pair<double, double>>& estimates)
{
    std::sort (estimates.begin(), estimates.end());
    double total = 0.0;

    for (const auto& e : estimates)
        total += e.second;

    double running = 0.0;

    for (const auto& e : estimates)
    {
        running += e.second;

        if (running >= 0.5 * total)
            return e.first;
    }

    return 0.0;
}
} // namespace

double wholeSignalDelay (const std::vector<double>& gxx,
                         const std::vector<double>& gyy,
                         const std::vector<std::complex<double>>& gxy,
                         double alignmentSamples,
                         bool inverted)
{
    const auto fallback = std::isfinite (alignmentSamples) ? std::max (0.0, alignmentSamples) : 0.0;
    const int half = (int) gxy.size() - 1;
    const int size = 2 * half;

    if (half < 16 || (half & (half - 1)) != 0 || (int) gxx.size() != half + 1 || (int) gyy.size() != half + 1)
        return fallback;

    // The transfer as the aligned input met it, upright.
    const double sign = inverted ? -1.0 : 1.0;
    const int lastUsed = std::min (half - 1, (int) (highestUsed * size));
    std::vector<Complex> h ((size_t) half + 1);
    double loudest = 0.0;

    for (int k = 1; k <= lastUsed; ++k)
    {
        if (gxx[(size_t) k] > 0.0 && gyy[(size_t) k] > 0.0)
        {
            h[(size_t) k] = sign * gxy[(size_t) k] / gxx[(size_t) k];

            if (std::isfinite (std::abs (h[(size_t) k])))
                loudest = std::max (loudest, std::abs (h[(size_t) k]));
        }
    }

    std::vector<int> trusted;

    for (int k = 1; k <= lastUsed; ++k)
    {
        const auto i = (size_t) k;

        if (! (gxx[i] > 0.0 && gyy[i] > 0.0))
            continue;

        const double coherence = std::norm (gxy[i]) / (gxx[i] * gyy[i]);
        const double magnitude = std::abs (h[i]);

        if (coherence >= trustedCoherence && magnitude > 0.0 && magnitude >= trustedRange * loudest && std::isfinite (magnitude))
            trusted.push_back (k);
    }

    if ((int) trusted.size() < fewestTrusted)
        return fallback;

    // A pure delay, or a linear-phase filter centred on the alignment, leaves
    // no phase (but a sign) once aligned: the alignment is its delay.
    double sines = 0.0;

    for (const int k : trusted)
    {
        const double s = h[(size_t) k].imag() / std::abs (h[(size_t) k]);
        sines += s * s;
    }

    if (std::sqrt (sines / (double) trusted.size()) < zeroPhaseSine)
        return fallback;

    // The log magnitude over the whole band: measured where trusted, bridged
    // straight across gaps, and beyond the trusted band its slope carried on
    // along the frequency axis as a bilinear design warps it (on which the
    // usual filters' slopes stay straight to DC and to half the sample rate).
    std::vector<double> logMagnitude ((size_t) half + 1, 0.0);

    for (const int k : trusted)
        logMagnitude[(size_t) k] = std::log (std::abs (h[(size_t) k]));

    for (size_t i = 1; i < trusted.size(); ++i)
    {
        const int from = trusted[i - 1], to = trusted[i];

        for (int k = from + 1; k < to; ++k)
            logMagnitude[(size_t) k] = logMagnitude[(size_t) from]
                                     + (double) (k - from) / (double) (to - from)
                                           * (logMagnitude[(size_t) to] - logMagnitude[(size_t) from]);
    }

    const auto warped = [size] (int k) { return std::log (std::tan (pi * (double) k / (double) size)); };

    const auto lineBetween = [&] (int from, int to) {
        std::vector<double> xs, ys;

        for (const int k : trusted)
        {
            if (k >= from && k <= to)
            {
                xs.push_back (warped (k));
                ys.push_back (logMagnitude[(size_t) k]);
            }
        }

        return lineThrough (xs, ys);
    };

    // Falling away from the band on either side (a rise there would be a
    // guess), from the line through the octave at each edge rather than from
    // its last bin alone.
    const int first = trusted.front(), last = trusted.back();
    const auto low = lineBetween (first, 2 * first), high = lineBetween (last / 2, last);
    const double lowSlope = std::max (0.0, low.slope), highSlope = std::min (0.0, high.slope);
    const double lowStart = low.meanY + low.slope * (warped (first) - low.meanX);
    const double highStart = high.meanY + high.slope * (warped (last) - high.meanX);

    for (int k = 1; k < first; ++k)
        logMagnitude[(size_t) k] = lowStart + lowSlope * (warped (k) - warped (first));

    for (int k = last + 1; k < half; ++k)
        logMagnitude[(size_t) k] = highStart + highSlope * (warped (k) - warped (last));

    logMagnitude[0] = logMagnitude[1];
    logMagnitude[(size_t) half] = logMagnitude[(size_t) half - 1];

    auto phase = std::move (logMagnitude);
    minimumPhase (phase);

    // What the minimum phase leaves: an all-pass, whose impulse response peaks
    // at the delay it holds (to a whole sample), then the phase left around
    // that delay, bin by bin, to the fraction.
    std::vector<double> excess ((size_t) half + 1, 0.0);
    std::vector<Complex> allPass ((size_t) size);

    for (const int k : trusted)
    {
        excess[(size_t) k] = std::arg (h[(size_t) k] * std::polar (1.0, -phase[(size_t) k]));
        allPass[(size_t) k] = std::polar (1.0, excess[(size_t) k]);
    }

    complexFftInPlace (allPass, true);

    int peak = 0;

    for (int n = 1; n < size; ++n)
        if (std::abs (allPass[(size_t) n]) > std::abs (allPass[(size_t) peak]))
            peak = n;

    // The sign is the excess phase's own: a filter's turns of phase may make the
    // correlation's peak negative without the signal being inverted. Whichever
    // of upright and inverted leaves the phase straighter around the delay holds.
    const int coarse = peak <= half ? peak : peak - size;
    double best = 0.0, bestSpread = -1.0;

    for (const double turn : { 0.0, pi })
    {
        std::vector<std::pair<double, double>> estimates;
        estimates.reserve (trusted.size());

        for (const int k : trusted)
        {
            const double w = 2.0 * pi * (double) k / (double) size;
            const double left = std::remainder (excess[(size_t) k] + turn + w * (double) coarse, 2.0 * pi);
            estimates.emplace_back ((double) coarse - left / w, w * w);
        }

        const double median = weightedMedian (estimates);
        double spread = 0.0;

        for (const int k : trusted)
        {
            const double w = 2.0 * pi * (double) k / (double) size;
            const double left = std::remainder (excess[(size_t) k] + turn + w * median, 2.0 * pi);
            spread += left * left;
        }

        if (bestSpread < 0.0 || spread < bestSpread)
        {
            best = median;
            bestSpread = spread;
        }
    }

    const double delay = alignmentSamples + best;
    return std::isfinite (delay) ? std::max (0.0, std::round (delay)) : fallback;
}

} // namespace vesperine
