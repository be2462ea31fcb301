/*
 * Turns the analyser's running sums and rings into one snapshot for display. publish() fills the
 * private working copy step by step, then copies it to published under a spin lock. The order
 * matters: the long-term curves come first, the short-term ones then limit them, the hold steadies
 * the result, and the tone analysis comes last because it may replace the output curve. The
 * amplitude bins and slope sums fade a little on each pass, after they have been read, so older
 * audio gradually loses its weight.
 */
#include "engine/live/Analyzer.h"
#include "engine/dsp/HarmonicAnalysis.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

void Analyzer::publish (double fs, double nowMs)
{
    const auto binWidth = fs / frameSize;
    const auto norm = powerNormalisation (windowSum);

    working.latencyFound = liveLatencyFound.load() ? 1 : 0;
    working.latencySamples = trackedLag;
    working.polarityInverted = trackedInverted ? 1 : 0;
    working.latencyConfidence = lastConfidence;

    buildTransferCurves (longXX, longYY, longXY, binWidth, norm, longCount, working);

    // Must follow buildTransferCurves, since it clamps the curves already in working.
    if (shortCount > 0)
        buildShortCurves (binWidth, norm);

    curveHold.apply (working, nowMs);
    publishWaveAndLevels();

    levelHistogramStats (std::span<const double, numAmplitudeBins> (binCount),
                         std::span<const double, numAmplitudeBins> (binSumIn),
                         std::span<const double, numAmplitudeBins> (binSumOut),
                         2000.0,
                         working);

    // The bins forget with a time constant of about 1.3 s.
    for (int b = 0; b < numAmplitudeBins; ++b)
    {
        // Scaling all three alike leaves each bin's mean (sum divided by count) unchanged and only
        // lowers its weight against new samples.
        binCount[b] *= 0.97;
        binSumIn[b] *= 0.97;
        binSumOut[b] *= 0.97;
    }

    analyseTone (fs);

    {
        // The lock covers just this copy, so a reader never waits for the analysis itself.
        const juce::SpinLock::ScopedLockType lock (publishLock);
        published = working;
    }

    // Raised only after the copy, so a new count means the new snapshot is already in place.
    ++publicationCount;
}

void Analyzer::buildShortCurves (double binWidth, double norm) noexcept
{
    // The short-term output power minus what the long-term linear response predicts.
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        // A bin without input power gets a response of zero, so its whole output counts as
        // residual.
        const auto h = longXX[k] > 0.0 ? longXY[k] / longXX[k] : std::complex<double>();
        // Expands |Y - HX|² without needing the spectra themselves. With H = 2, XX = 1, XY = 2 and
        // YY = 5 this term is -8 + 4 = -4, which leaves a residual of 1. The clamp below catches
        // rounding that would make the power negative.
        const auto predicted = -2.0 * (std::conj (h) * shortXY[k]).real() + std::norm (h) * shortXX[k];
        shortResidual[k] = std::max (shortYY[k] + predicted, 0.0);
    }

    toLogCurve (shortYY, binWidth, norm, shortOutputCurve);
    toLogCurve (shortResidual, binWidth, norm, shortResidualCurve);

    // The slow curves follow fast level changes to within 4 dB.
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        // For example, a slow curve at -20 dB over a short one at -30 dB is pulled down to -26 dB.
        working.outputDb[i] = std::clamp (working.outputDb[i], shortOutputCurve[i] - 4.0f, shortOutputCurve[i] + 4.0f);
        working.residualDb[i] = std::clamp (working.residualDb[i], shortResidualCurve[i] - 4.0f, shortResidualCurve[i] + 4.0f);
    }
}

void Analyzer::publishWaveAndLevels() noexcept
{
    working.waveCount = waveCount;

    for (int i = 0; i < waveCount; ++i)
    {
        // Unrolls the ring, oldest sample first. With size 8, write index 2 and 5 samples it
        // visits 5, 6, 7, 0, 1; adding the size keeps the operand of % from going negative.
        const auto index = (waveWrite - waveCount + i + waveRingSize) % waveRingSize;
        working.waveIn[i] = waveRingIn[index];
        working.waveOut[i] = waveRingOut[index];
    }

    working.levelCount = levelCount;

    for (int i = 0; i < levelCount; ++i)
    {
        const auto index = (levelWrite - levelCount + i + levelRingSize) % levelRingSize;
        working.levelInDb[i] = levelRingIn[index];
        working.levelOutDb[i] = levelRingOut[index];
    }

    working.waveScale = scale;

    double total = 0.0;

    for (auto count : binCount)
        total += count;

    // A bin needs more than 0.2 % of the total weight; below a total of 4000 the floor of 8 takes
    // over.
    const auto threshold = std::max (8.0, 0.002 * total);

    for (int b = 0; b < numAmplitudeBins; ++b)
    {
        const bool enough = binCount[b] > threshold;
        working.shapeValid[b] = enough ? 1 : 0;
        working.shapeIn[b] = enough ? (float) (binSumIn[b] / binCount[b]) : 0.0f;
        working.shapeOut[b] = enough ? (float) (binSumOut[b] / binCount[b]) : 0.0f;
    }

    working.levelSlopeValid = 0;

    if (slopeN > 20.0)
    {
        const auto meanX = slopeSumX / slopeN;
        const auto meanY = slopeSumY / slopeN;
        const auto variance = slopeSumXX / slopeN - meanX * meanX;

        // Without enough spread of input levels the slope means nothing; the last one stays.
        if (variance > 2.0)
        {
            // Least-squares slope, covariance over variance: 0.5 when Y rises by 5 for every 10 of
            // X.
            working.levelSlope = (float) ((slopeSumXY / slopeN - meanX * meanY) / variance);
            working.levelSlopeValid = 1;
        }
    }

    // Equal fading keeps the means, but slopeN itself shrinks: without new pairs, 40 falls below
    // the required 20 after 46 passes, and the slope is then no longer marked valid.
    slopeN *= 0.985;
    slopeSumX *= 0.985;
    slopeSumY *= 0.985;
    slopeSumXX *= 0.985;
    slopeSumXY *= 0.985;
}

//==============================================================================
void Analyzer::analyseTone (double fs)
{
    const auto probe = probeHz.load();
    const bool musicMode = probe <= 0.0f && noChain.load();

    working.probeOn = probe > 0.0f ? 1 : 0;
    working.probeHz = probe;
    // Cleared before the early returns below, so none of them publishes stale harmonics as valid.
    working.harmonicsValid = 0;

    if (probe <= 0.0f && ! musicMode)
    {
        toneCount = 0;
        return;
    }

    // Waits until a whole frame lies after both marks, so the spectrum never mixes in samples from
    // before them.
    if (drained - std::max (restartMark, holdOff) < frameSize)
        return;

    const auto start = drained - frameSize;

    for (int j = 0; j < frameSize; ++j)
        toneFrame[(size_t) j] = ringAt (StreamSet::alignedProcessed, start + j) * toneWindow[(size_t) j];

    // The in-place real transform needs twice the frame length, as its output is interleaved real
    // and imaginary parts.
    std::fill (toneFrame.begin() + frameSize, toneFrame.end(), 0.0f);
    toneFft.performRealOnlyForwardTransform (toneFrame.data(), true);

    if (probe > 0.0f && std::abs (probe - lastProbeHz) > 0.01f)
    {
        toneCount = 0;
        lastProbeHz = probe;
    }
    else if (musicMode && lastProbeHz != 0.0f)
    {
        // Zero stands for music mode, so switching between probe and music restarts the average in
        // either direction.
        lastProbeHz = 0.0f;
        toneCount = 0;
    }

    // A plain mean over the first eight frames, then an exponential one with weight 1/8. The first
    // frame has weight 1 and overwrites the old spectrum, which is why resetting toneCount is
    // enough.
    const auto w = toneCount > 7 ? 0.125 : 1.0 / (toneCount + 1);

    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        const auto power = (double) toneFrame[2 * k] * toneFrame[2 * k] + (double) toneFrame[2 * k + 1] * toneFrame[2 * k + 1];
        toneSpectrum[k] += w * (power - toneSpectrum[k]);
    }

    ++toneCount;

    const auto binWidth = fs / frameSize;
    const auto toneNorm = powerNormalisation (toneWindowSum);

    if (! musicMode)
    {
        measureHarmonics (toneSpectrum, binWidth, fs, probe, toneNorm, working, working.outputDb);
        return;
    }

    // Music: analyse its strongest tone when it stands 50 dB above the median bin.
    const auto first = std::max ((int) (20.0 / binWidth), 2);
    // Both limits leave a neighbour on each side of the peak for the interpolation below.
    const auto last = std::min ((int) (0.45 * fs / binWidth), numBins - 10);

    if (first <= last)
    {
        auto peakBin = first;

        for (int k = first + 1; k <= last; ++k)
            if (toneSpectrum[(size_t) k] > toneSpectrum[(size_t) peakBin])
                peakBin = k;

        // Works on a copy because nth_element reorders its range.
        toneMedianScratch.assign (toneSpectrum.begin() + first, toneSpectrum.begin() + last + 1);
        const auto middle = toneMedianScratch.begin() + (std::ptrdiff_t) (toneMedianScratch.size() / 2);
        std::nth_element (toneMedianScratch.begin(), middle, toneMedianScratch.end());

        const auto peakPower = toneSpectrum[(size_t) peakBin];

        // The test against zero keeps silence, where peak and median are both 0, from passing as a
        // tone.
        if (peakPower > 0.0 && peakPower >= 100000.0 * *middle)
        {
            const auto a = std::log (toneSpectrum[(size_t) peakBin - 1] + 1.0e-30);
            const auto b = std::log (peakPower + 1.0e-30);
            const auto c = std::log (toneSpectrum[(size_t) peakBin + 1] + 1.0e-30);
            const auto q = a - 2.0 * b + c;
            // Vertex of a parabola through the three log powers, in bins from the peak: a = -1, b
            // = 0, c = -0.5 gives 0.5 * -0.5 / -1.5, about 0.17 towards c.
            const auto offset = std::abs (q) > 1.0e-12 ? std::clamp (0.5 * (a - c) / q, -0.5, 0.5) : 0.0;
            const auto fundamental = (float) ((peakBin + offset) * binWidth);

            measureHarmonics (toneSpectrum, binWidth, fs, fundamental, toneNorm, working, working.outputDb);
            return;
        }
    }

    toLogCurve (toneSpectrum, binWidth, toneNorm, working.outputDb);
}

} // namespace vesperine
