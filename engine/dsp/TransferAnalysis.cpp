/*
 * Compares a recorded output with the input that caused it. The main analysis finds the delay,
 * aligns the input to the output, averages windowed spectra of both, and derives from them the
 * transfer curves, the loudness and the depth of the null. The second measurement predicts the
 * output from a truncated linear response and overwrites the residual, the low-coherence flags and
 * the nonlinear level in the snapshot. It reads the level flags the main analysis left there, so
 * it has to run afterwards on the same snapshot. Both use the same frames, window and bin width.
 */
#include "engine/dsp/TransferAnalysis.h"

#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/KWeighting.h"
#include "engine/dsp/RadixTwoFft.h"
#include "engine/dsp/SignalDelay.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace vesperine
{

namespace
{
constexpr int frameOrder = 14;
constexpr int frameSize = 1 << frameOrder; // 16384
// A quarter of a frame, so neighbouring frames overlap by 75 %.
constexpr int frameHop = 4096;
constexpr int numBins = frameSize / 2 + 1; // 8193
constexpr int tailGuard = 64;              // the last samples, never aligned or analysed
constexpr int loudnessSettle = 4096;       // samples that only settle the loudness filters
constexpr int largestLag = 16384;

// Takes a ratio of powers, not of amplitudes. The callers below keep 0 out of it by a check or a
// tiny offset, as its logarithm is minus infinity.
double toDb (double powerRatio) noexcept { return 10.0 * std::log10 (powerRatio); }
} // namespace

//==============================================================================
void makePinkNoise (juce::Random& random, std::vector<float>& noise, int length, float rms)
{
    noise.resize ((size_t) std::max (0, length));

    // Three one-pole low-passes with staggered corners, plus a share of the white noise itself,
    // add up to a slope close to -3 dB per octave. They start from rest.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double sumSquares = 0.0;

    for (auto& sample : noise)
    {
        const double u = 2.0 * (double) random.nextFloat() - 1.0;
        b0 = 0.99765 * b0 + 0.099046 * u;
        b1 = 0.963 * b1 + 0.2965164 * u;
        b2 = 0.57 * b2 + 1.0526913 * u;
        sample = (float) (b0 + b1 + b2 + 0.1848 * u);
        sumSquares += (double) sample * (double) sample;
    }

    // The level is set from the finished block, so its RMS comes out at the requested value
    // whatever the random draw. An empty block skips the division by its size.
    const double measured = noise.empty() ? 0.0 : std::sqrt (sumSquares / (double) noise.size());
    const auto scale = measured > 0.0 ? (float) ((double) rms / measured) : 0.0f;

    for (auto& sample : noise)
        sample *= scale;
}

//==============================================================================
void markLowCoherence (AnalysisSnapshot& s) noexcept
{
    constexpr int points = AnalysisSnapshot::numCurvePoints;
    auto* low = s.lowCoherence;

    // Low coherence counts only where the level is sufficient; in a band with hardly any signal it
    // says nothing about the plug-in.
    for (int k = 0; k < points; ++k)
        low[k] = (s.coherence[k] < 0.5f && s.levelOk[k] != 0) ? 1 : 0;

    // Bridge gaps of up to three points, then drop runs of five points or
    // fewer: a few low points are chance.
    bridgeShortGaps (low, points, 3);
    // The order matters: runs at points 10 to 12 and 15 to 17 first join into one of eight and
    // survive, whereas dropping short runs first would remove both.
    clearShortRuns (low, points, 6);

    // Bridged points lose their validity too, although their own coherence was high enough.
    for (int k = 0; k < points; ++k)
        if (low[k] != 0)
            s.pointValid[k] = 0;
}

//==============================================================================
std::optional<float> smoothGainAt (const FineTransfer& transfer, double frequencyHz)
{
    // The main lobe of the four-term Blackman-Harris window reaches four bins
    // either side: what changes within it is smeared into every bin there.
    constexpr int mainLobeBins = 4;
    // The largest spread, in dB, over the bins around the frequency at which a straight line
    // between two of them is still taken as the gain there.
    constexpr float smoothDb = 1.0f;

    const auto count = (int) transfer.gainDb.size();

    // A bin width of 0 is how analyseTransfer() marks a transfer without a single frame, so such a
    // transfer gives no reading.
    if (! (transfer.binWidthHz > 0.0) || ! (frequencyHz > 0.0))
        return std::nullopt;

    const double position = frequencyHz / transfer.binWidthHz;
    const auto below = (int) std::floor (position);

    // Keeps DC and anything past the last bin out of the range. With 8193 bins, below may run from
    // 5 to 8187.
    if (below - mainLobeBins < 1 || below + 1 + mainLobeBins >= count)
        return std::nullopt;

    const auto first = transfer.gainDb.begin() + (below - mainLobeBins);
    // One past the end: the range covers the ten bins from below - 4 to below + 5, the main lobes
    // of both bins used for interpolation.
    const auto last = transfer.gainDb.begin() + (below + 1 + mainLobeBins + 1);
    const auto [lowest, highest] = std::minmax_element (first, last);

    if (*highest - *lowest > smoothDb)
        return std::nullopt;

    // At a bin width of 2.93 Hz, 1000 Hz lies at position 341.33, a third of the way from bin 341
    // to bin 342.
    const auto fraction = (float) (position - below);
    return transfer.gainDb[(size_t) below] + fraction * (transfer.gainDb[(size_t) below + 1] - transfer.gainDb[(size_t) below]);
}

//==============================================================================
void analyseTransfer (SpectrumWorkspace& workspace,
                      double sampleRate,
                      const std::vector<float>& input,
                      const std::vector<float>& output,
                      int leadIn,
                      AnalysisSnapshot& snapshot,
                      TransferReadings& readings,
                      FineTransfer* fine)
{
    const int n = (int) std::min (input.size(), output.size());
    const int p = std::max (0, leadIn);
    // Negative for a record shorter than the guard; the loops up to it then do not run.
    const int end = n - tailGuard; // one past the last analysed sample

    // 1. Latency and polarity.
    LatencyResult latency;
    workspace.findLatency (latency, input.data(), output.data(), n, largestLag);

    snapshot.latencyFound = latency.found ? 1 : 0;
    snapshot.latencySamples = latency.lagSamples;
    snapshot.polarityInverted = latency.polarityInverted ? 1 : 0;
    snapshot.latencyConfidence = latency.confidence;
    // Without a latency that was found, the input is compared unshifted.
    readings.latencySamples = latency.found ? (double) latency.lagSamples : 0.0;

    // 2. The input aligned to the output: a[i] is the input delayed by the latency.
    // The settling of the loudness filters starts 4096 samples before the lead-in,
    // or at the first sample when the lead-in is shorter.
    FractionalDelay design;
    // The guard is added to the delay here and to the read index below, so it cancels out: with a
    // latency of 100, a[1000] reads index 1064 delayed by 164, which is input sample 900.
    designFractionalDelay (design, readings.latencySamples + tailGuard);

    const int first = std::min (std::max (0, p - loudnessSettle), std::max (0, end));
    // The earliest input index the delay will touch. With first = 0 and a whole delay of 164 it is
    // -100, so 100 zeros go in front; a fractional delay reaches tapsBefore samples further back.
    const auto lowestRead = (std::int64_t) first + tailGuard - design.integerDelay
                          - (design.isInteger ? 0 : FractionalDelay::tapsBefore);
    const auto padFront = (int) std::max<std::int64_t> (0, -lowestRead);

    std::vector<float> padded ((size_t) (padFront + n), 0.0f);
    // Offsetting the pointer by padFront keeps input indices unchanged, and negative ones land in
    // the zeros.
    std::copy_n (input.data(), n, padded.data() + padFront);

    // Samples before first and in the tail guard stay 0; the sums and frames below do not reach
    // them.
    std::vector<float> aligned ((size_t) std::max (0, n), 0.0f);
    for (int i = first; i < end; ++i)
        aligned[(size_t) i] = readFractionalDelay (design, padded.data() + padFront, (std::int64_t) i + tailGuard);

    // 3. Averaged auto and cross spectra.
    WindowVector window;
    const double windowSum = blackmanHarris4Window (window, frameSize);

    juce::dsp::FFT fft (frameOrder);
    std::vector<float> frameIn ((size_t) (2 * frameSize)), frameOut ((size_t) (2 * frameSize));
    std::vector<double> gxx ((size_t) numBins, 0.0), gyy ((size_t) numBins, 0.0);
    std::vector<std::complex<double>> gxy ((size_t) numBins);

    int frames = 0;

    // Frames start after the lead-in and must fit completely: 65536 samples without a lead-in
    // leave end = 65472 and give 12 frames.
    for (int start = p; start + frameSize <= end; start += frameHop)
    {
        // The in-place transforms of the previous frame left their bins in both halves.
        std::fill (frameIn.begin(), frameIn.end(), 0.0f);
        std::fill (frameOut.begin(), frameOut.end(), 0.0f);

        for (int j = 0; j < frameSize; ++j)
        {
            // The aligned input is used because a delay between the two frames would make them
            // cover different stretches of noise and lower the coherence.
            frameIn[(size_t) j] = aligned[(size_t) (start + j)] * window[(size_t) j];
            frameOut[(size_t) j] = output[(size_t) (start + j)] * window[(size_t) j];
        }

        fft.performRealOnlyForwardTransform (frameIn.data(), true);
        fft.performRealOnlyForwardTransform (frameOut.data(), true);

        for (int k = 0; k < numBins; ++k)
        {
            const std::complex<double> x (frameIn[(size_t) (2 * k)], frameIn[(size_t) (2 * k + 1)]);
            const std::complex<double> y (frameOut[(size_t) (2 * k)], frameOut[(size_t) (2 * k + 1)]);
            gxx[(size_t) k] += std::norm (x);
            gyy[(size_t) k] += std::norm (y);
            // Summed as complex numbers: what follows the input keeps its phase from frame to
            // frame and adds up, while unrelated output turns at random and averages out.
            gxy[(size_t) k] += std::conj (x) * y;
        }

        ++frames;
    }

    // With no frame the spectra stay at zero, and the curves below come out invalid at their
    // floors.
    if (frames > 0)
    {
        for (int k = 0; k < numBins; ++k)
        {
            gxx[(size_t) k] /= frames;
            gyy[(size_t) k] /= frames;
            gxy[(size_t) k] /= (double) frames;
        }
    }

    // What is named latency is the delay of the whole signal; a filter's group
    // delay, which the correlation above aligns on, is not.
    readings.delaySamples = latency.found && frames > 0 ? wholeSignalDelay (gxx, gyy, gxy, readings.latencySamples,
                                                                            latency.polarityInverted)
                                                        : readings.latencySamples;

    // Replaces the correlation's lag stored in step 1. readings.latencySamples keeps that lag,
    // since it is the one the input was aligned by.
    if (latency.found)
        snapshot.latencySamples = (float) readings.delaySamples;

    // 4 and 5. The curves, and the stretches where they cannot be trusted.
    buildTransferCurves (gxx, gyy, gxy, sampleRate / frameSize, powerNormalisation (windowSum), frames, snapshot);
    markLowCoherence (snapshot);

    if (fine != nullptr)
    {
        fine->binWidthHz = frames > 0 ? sampleRate / frameSize : 0.0;
        // Bins without reference energy keep this floor.
        fine->gainDb.assign ((size_t) numBins, -160.0f);

        // The cross spectrum over the input's own power is an amplitude ratio, hence 20 x log10:
        // an output at half the input's level gives 0.5, or -6.02 dB.
        for (size_t k = 0; k < (size_t) numBins; ++k)
            if (gxx[k] > 0.0)
                fine->gainDb[k] = (float) std::max (20.0 * std::log10 (std::abs (gxy[k]) / gxx[k] + 1.0e-30), -160.0);
    }

    // 6. Loudness of the aligned input and of the output.
    double kIn = 0.0, kOut = 0.0, aIn = 0.0;
    // Stays at 1 when the output is silent, so the residual in step 7 is then the input itself.
    double matchGain = 1.0;
    const int analysed = end - p;

    readings.inputLufs = -120.0f;
    readings.outputLufs = -120.0f;
    readings.levelChangeDb = 0.0f;

    if (first < end && analysed > 0)
    {
        KWeightingFilter inFilter, outFilter;
        inFilter.design (sampleRate);
        outFilter.design (sampleRate);

        for (int i = first; i < end; ++i)
        {
            const auto a = aligned[(size_t) i];
            const auto kin = inFilter.process (a);
            const auto kout = outFilter.process (output[(size_t) i]);

            // The samples before the lead-in only bring the filters to a steady state; counting
            // them would add the filters' start-up to the loudness. Both sums cover the same
            // samples, so their ratio is the level change.
            if (i >= p)
            {
                kIn += (double) kin * (double) kin;
                kOut += (double) kout * (double) kout;
                aIn += (double) a * (double) a;
            }
        }

        // The loudness formula of ITU-R BS.1770, with a plain mean over the whole stretch and no
        // gating.
        if (kIn > 0.0)
            readings.inputLufs = (float) (toDb (kIn / analysed) - 0.691);

        if (kOut > 0.0)
        {
            readings.outputLufs = (float) (toDb (kOut / analysed) - 0.691);
            readings.levelChangeDb = kIn > 0.0 ? (float) toDb (kOut / kIn) : 0.0f;
            // The square root turns a power ratio into a gain: an output with four times the
            // weighted power is scaled by 0.5.
            matchGain = std::sqrt (kIn / kOut);
        }
    }

    // 7. How deep the output, scaled back by the level change, nulls against the input.
    double residual = 0.0;
    // An inverted output nulls by addition, any other by subtraction.
    const double sign = snapshot.polarityInverted != 0 ? 1.0 : -1.0;

    for (int i = p; i < end; ++i)
    {
        const double d = matchGain * (double) output[(size_t) i] + sign * (double) aligned[(size_t) i];
        residual += d * d;
    }

    // Relative to the unweighted energy of the input, so lower is a deeper null: a difference of 1
    // % in amplitude reads -40 dB. The small offset keeps a perfect null finite.
    readings.nullDepthDb = aIn > 0.0 ? (float) toDb ((residual + 1e-30) / aIn) : 0.0f;
}

//==============================================================================
void measureAgainstLinearResponse (double sampleRate,
                                   const std::vector<float>& input,
                                   const std::vector<float>& output,
                                   int leadIn,
                                   int latency,
                                   int memorySamples,
                                   AnalysisSnapshot& snapshot)
{
    const int n = (int) input.size();
    const int total = (int) output.size();

    // The output must cover at least the input; what it has beyond that is the ring-out. Returning
    // here leaves the snapshot as it was.
    if (n <= 0 || total < n)
        return;

    int order = 1;
    // Finds the smallest power of two that holds the output, up to the largest supported order:
    // 100000 samples take order 17, which is 131072 points.
    while ((1 << order) < total && order < fftMaxOrder)
        ++order;

    const auto size = (size_t) 1 << order;
    const auto bins = size / 2 + 1;

    // The response over the whole record: the input is silence after its end,
    // and the output holds the whole ring-out, so the record's circular
    // convolution is the plug-in's own.
    const auto x = realFft (std::span<const float> (input), order);
    const auto y = realFft (std::span<const float> (output.data(), (size_t) total), order);

    double meanPower = 0.0;
    for (const auto& v : x)
        meanPower += std::norm (v);
    meanPower /= (double) bins;

    if (! (meanPower > 0.0))
        return;

    // Keeps the division finite where the noise happens to have almost no
    // energy, far below where it would bend a linear plug-in's response.
    const double regularisation = 1.0e-12 * meanPower;
    std::vector<std::complex<double>> h (bins);

    for (size_t k = 0; k < bins; ++k)
        h[k] = y[k] * std::conj (x[k]) / (std::norm (x[k]) + regularisation);

    auto response = inverseRealFft (h, order);
    // Cutting the response is what separates linear from added: the full response would reproduce
    // the output almost exactly and leave no residual. Distortion and noise spread over the whole
    // length, so most of them fall in the cleared part. At 44.1 kHz, a latency of 100 and a memory
    // of 4096 keep 100 + 4096 + 89 + 64 = 4349 samples.
    const auto kept = (size_t) std::clamp (std::max (0, latency) + std::max (0, memorySamples)
                                               + (int) std::ceil (0.002 * sampleRate) + tailGuard,
                                           1, (int) size);
    std::fill (response.begin() + (std::ptrdiff_t) kept, response.end(), 0.0f);

    const auto kernel = realFft (std::span<const float> (response), order);
    std::vector<std::complex<double>> predicted (bins);

    for (size_t k = 0; k < bins; ++k)
        predicted[k] = kernel[k] * x[k];

    const auto linear = inverseRealFft (predicted, order);

    // The residual and the prediction over the frames of the transfer analysis.
    const int p = std::max (0, leadIn);
    // Counted from the input's length, so the ring-out after it is not analysed.
    const int end = n - tailGuard;

    WindowVector window;
    const double norm = powerNormalisation (blackmanHarris4Window (window, frameSize));
    juce::dsp::FFT fft (frameOrder);
    std::vector<float> frameR ((size_t) (2 * frameSize)), frameP ((size_t) (2 * frameSize));
    std::vector<double> grr ((size_t) numBins, 0.0), gpp ((size_t) numBins, 0.0);
    int frames = 0;

    for (int start = p; start + frameSize <= end; start += frameHop)
    {
        std::fill (frameR.begin(), frameR.end(), 0.0f);
        std::fill (frameP.begin(), frameP.end(), 0.0f);

        for (int j = 0; j < frameSize; ++j)
        {
            const auto i = (size_t) (start + j);
            // No alignment is needed, because the predicted signal already carries the plug-in's
            // latency.
            frameR[(size_t) j] = (output[i] - linear[i]) * window[(size_t) j];
            frameP[(size_t) j] = linear[i] * window[(size_t) j];
        }

        fft.performRealOnlyForwardTransform (frameR.data(), true);
        fft.performRealOnlyForwardTransform (frameP.data(), true);

        for (size_t k = 0; k < (size_t) numBins; ++k)
        {
            grr[k] += (double) frameR[2 * k] * frameR[2 * k] + (double) frameR[2 * k + 1] * frameR[2 * k + 1];
            gpp[k] += (double) frameP[2 * k] * frameP[2 * k] + (double) frameP[2 * k + 1] * frameP[2 * k + 1];
        }

        ++frames;
    }

    // Nothing has been written to the snapshot yet, so a record with too few frames keeps the
    // values of the coherence-based analysis.
    if (frames < 3)
        return;

    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        grr[k] /= frames;
        gpp[k] /= frames;
    }

    const double binWidth = sampleRate / frameSize;
    toLogCurve (grr, binWidth, norm, snapshot.residualDb);

    // Where the output is mostly added, now against the linear response: the
    // band's residual above what that response gives there.
    for (int i = 0; i < logGridPoints; ++i)
    {
        const auto f = logGridFrequency (i);
        // At 48 kHz, f = 1000 Hz covers bins 337 to 346. Around 20 Hz a band is narrower than a
        // bin and the limits cross, 7 and 6; the clamp on b then leaves bin 7 alone.
        const auto a = std::clamp ((int) std::ceil (f / logGridHalfStep / binWidth), 1, numBins - 1);
        const auto b = std::clamp ((int) std::floor (f * logGridHalfStep / binWidth), a, numBins - 1);
        double residual = 0.0, linearPart = 0.0;

        for (int k = a; k <= b; ++k)
        {
            residual += grr[(size_t) k];
            linearPart += gpp[(size_t) k];
        }

        // Written for each point, so the flags derived from coherence are replaced, not added to.
        snapshot.lowCoherence[i] = (residual > linearPart && snapshot.levelOk[i] != 0) ? 1 : 0;
    }

    bridgeShortGaps (snapshot.lowCoherence, logGridPoints, 3);
    clearShortRuns (snapshot.lowCoherence, logGridPoints, 6);

    // Validity is only withdrawn here, so a point that was already invalid stays so even if its
    // flag has just been cleared.
    for (int i = 0; i < logGridPoints; ++i)
        if (snapshot.lowCoherence[i] != 0)
            snapshot.pointValid[i] = 0;

    // Starting at bin 1 or higher keeps DC out, and the upper limit stops at the last bin when the
    // sample rate does not reach 20 kHz.
    const auto firstBin = std::max (1, (int) (20.0 / binWidth));
    const auto lastBin = std::min ((int) (20000.0 / binWidth), numBins - 1);
    double added = 0.0, coherent = 0.0;

    for (int k = firstBin; k <= lastBin; ++k)
    {
        added += grr[(size_t) k];
        coherent += gpp[(size_t) k];
    }

    // A ratio of summed powers, so the loudest bins dominate: added power of 1 % reads -20 dB.
    // When either sum is 0 the result is the floor.
    snapshot.nonlinearDb = coherent > 0.0 && added > 0.0 ? (float) std::max (toDb (added / coherent), -120.0) : -120.0f;
}

} // namespace vesperine
