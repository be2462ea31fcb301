/*
 * Compares a processed signal with its reference and replaces the buffer with the chosen monitor
 * mix. Each block, process aligns the reference to the analyser's lag, takes a gain from
 * statistics gathered in earlier blocks, mixes sample by sample and gathers streams for the
 * analyser. It then folds the block's sums into the statistics and publishes the readouts, so a
 * block's own level affects the gain only from the next block on. A large change of lag restarts
 * most of the statistics, and prepare must set the sample rate and filters before the results mean
 * anything.
 */
#include "processor/MonitorAndMatch.h"

#include "engine/live/Analyzer.h"
#include "engine/record/SafeValues.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vesperine
{

namespace
{
// Leaves a plain zero-sample delay. The delay of -1 marks that nothing has been designed yet, and
// process does not cross-fade from such a design.
void clearAlignment (FractionalDelay& design) noexcept
{
    design.integerDelay = 0;
    design.isInteger = true;
    std::fill (std::begin (design.taps), std::end (design.taps), 0.0f);
    design.delay = -1.0;
}

/** A design applied to a reference ring at stream position s. */
float readAligned (const FractionalDelay& design, const float* ring, std::int64_t s) noexcept
{
    // Masking keeps the index inside the ring even for a negative stream position, as at the start
    // of the stream, where the ring still holds its initial zeros.
    if (design.isInteger)
        return ring[(s - design.integerDelay) & LinkSlot::ringMask];

    const auto first = (s - design.integerDelay - FractionalDelay::tapsBefore) & LinkSlot::ringMask;
    double sum = 0.0;

    if (first + FractionalDelay::numTaps <= LinkSlot::ringSize)
    {
        // The taps do not wrap round the ring: no masking per tap.
        const auto* x = ring + first;

        for (int k = 0; k < FractionalDelay::numTaps; ++k)
            sum += (double) design.taps[k] * (double) x[k];
    }
    else
    {
        for (int k = 0; k < FractionalDelay::numTaps; ++k)
            sum += (double) design.taps[k] * (double) ring[(first + k) & LinkSlot::ringMask];
    }

    return (float) sum;
}

// For ratios of powers, hence 10 rather than 20: a ratio of 4 gives about 6 dB. The ratio must be
// above zero, which the callers check.
float toDbPower (double ratio) noexcept { return (float) (10.0 * std::log10 (ratio)); }
} // namespace

//==============================================================================
void MonitorAndMatch::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // Resizing belongs here, off the audio thread; process only fills the streams and sends them
    // in pieces of this length.
    pendingStreams.resize (juce::jmax (4096, maximumBlockSize));

    for (auto& filter : kFilters)
        filter.design (newSampleRate);

    reset();
}

void MonitorAndMatch::reset() noexcept
{
    for (auto& line : processedDelay)
        std::fill (std::begin (line), std::end (line), 0.0f);

    processedDelayPos = 0;
    clearAlignment (alignment);
    clearAlignment (previousAlignment);
    // With zeroed statistics the loudness, RMS and null modes compute no estimate, so the gain
    // target stays at 1 until enough signal has been folded in.
    std::fill (std::begin (matchStats), std::end (matchStats), 0.0);
    matchGain = matchTarget = 1.0f;
    settleBlocks = 0;

    for (auto& filter : kFilters)
        filter.clearState();
}

//==============================================================================
void MonitorAndMatch::process (juce::AudioBuffer<float>& buffer,
                               const TapView& tap,
                               Analyzer& analyzer,
                               const Settings& settings) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto k = juce::jmin (buffer.getNumChannels(), 2);

    if (n == 0 || k == 0)
        return;

    const auto fresh = tap.fresh;
    const auto fs = sampleRate;

    // 1. What the analyser should know of this block.
    analyzer.probeHz.store (tap.sineFrequency);
    analyzer.lockRequest.store (settings.lock);

    // 2. Alignment to the analyser's lag.
    const auto lag = analyzer.liveLatencyFound.load() ? analyzer.liveLatency.load() : 0.0f;
    // The processed signal is itself delayed by 64 samples, so the reference needs the same on top
    // of the lag: a lag of 10.25 gives 74.25. The extra delay also leaves room for the filter taps
    // that lie later in the stream.
    const auto target = (double) lag + processedDelaySamples;
    bool crossFade = false;

    if (std::abs (target - alignment.delay) > 1e-6)
    {
        // A drift of 0.2 samples only redesigns the delay and cross-fades. A step of more than
        // half a sample also clears entries 0 to 6; entries 7 and 8, the loudness readouts, do not
        // depend on the old alignment and stay.
        if (std::abs (target - alignment.delay) > 0.5)
        {
            // A real jump: the match-time statistics start again, after two blocks.
            std::fill (matchStats, matchStats + 7, 0.0);
            // updateStatistics counts this block as the first of the two, so folding resumes with
            // the third.
            settleBlocks = 2;
        }

        previousAlignment = alignment;
        designFractionalDelay (alignment, target);
        // After a reset there is no earlier design to fade from, so the new one applies at once.
        crossFade = previousAlignment.delay >= 0.0;
    }

    alignmentLag.store (lag);
    // Applied to the delta and the correlation sum only; the reference heard through the monitor
    // keeps its own polarity.
    const auto polarity = analyzer.liveInverted.load() ? -1.0f : 1.0f;

    // 3. The gain the match mode asks for.
    float blockTarget = 1.0f;

    if (fresh)
    {
        const auto* s = matchStats;
        double estimate = 0.0;
        bool computed = false;

        switch (settings.match)
        {
            case 0:
                estimate = 1.0;
                computed = true;
                break;
            case 1:
                if (s[3] > 1e-9 && s[4] > 1e-9)
                {
                    // The root turns a power ratio into an amplitude gain: reference 0.04 against
                    // processed 0.01 gives 2.
                    estimate = std::sqrt (s[3] / s[4]);
                    computed = true;
                }
                break;
            case 2:
                if (s[0] > 1e-9 && s[1] > 1e-9)
                {
                    estimate = std::sqrt (s[0] / s[1]);
                    computed = true;
                }
                break;
            case 3:
                if (s[2] > 1e-9 && s[1] > 1e-9)
                {
                    // The least-squares gain, which minimises the energy of gain x processed minus
                    // the reference with its polarity applied. A correlation that is not positive
                    // gives no estimate, and the earlier target is held.
                    estimate = s[2] / s[1];
                    computed = true;
                }
                break;
            default: break;
        }

        if (computed && estimate > 0.0)
            matchTarget = (float) juce::jlimit (0.0316, 31.6, estimate);

        // Without a new estimate this is the last target, so the gain does not jump when the
        // signal falls silent. The limits above are about -30 and +30 dB.
        blockTarget = matchTarget;
    }

    // 4. and 5. Monitor weights and smoothing.
    const auto targetProcessed = settings.monitor <= 0 ? 1.0f : 0.0f;
    const auto targetReference = settings.monitor == 1 ? 1.0f : 0.0f;
    const auto targetDelta = settings.monitor >= 2 ? 1.0f : 0.0f;
    // One-pole smoothing per sample with time constants of 10 ms for the monitor weights and 50 ms
    // for the match gain, independent of the block size.
    const auto a10 = std::exp (-1.0f / (0.01f * (float) fs));
    const auto a50 = std::exp (-1.0f / (0.05f * (float) fs));
    const auto deltaGain = settings.deltaTrim > -100.0f ? std::pow (10.0f, settings.deltaTrim * 0.05f) : 0.0f;

    const auto haveReference = tap.channels >= 1 && fresh;
    // A mono reference gives ring 0 for both entries, so a stereo buffer is compared with the same
    // channel twice.
    const float* refRings[2] = { tap.ringFor (0), tap.ringFor (1) };
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto capacity = pendingStreams.length();
    auto* pendingRawRef = pendingStreams[StreamSet::rawReference].data();
    auto* pendingRawOut = pendingStreams[StreamSet::rawProcessed].data();
    auto* pendingAlignedRef = pendingStreams[StreamSet::alignedReference].data();
    auto* pendingAlignedOut = pendingStreams[StreamSet::alignedProcessed].data();
    int start = 0;

    double sums[9] {}; // Σr², Σq², Σp·r·q, Σkr², Σkq², Σr², Σd², Σkr², Σkq²

    // 6. Per sample.
    for (int i = 0; i < n; ++i)
    {
        // Rises from 1/n to exactly 1: over 4 samples 0.25, 0.5, 0.75, 1. The block ends wholly on
        // the new alignment, and the next one can drop the old design.
        const auto c = crossFade ? (float) (i + 1) / (float) n : 1.0f;

        matchGain += (blockTarget - matchGain) * (1.0f - a50);
        mixProcessed += (targetProcessed - mixProcessed) * (1.0f - a10);
        mixReference += (targetReference - mixReference) * (1.0f - a10);
        mixDelta += (targetDelta - mixDelta) * (1.0f - a10);

        float sumU = 0.0f, sumX = 0.0f, sumR = 0.0f, sumQ = 0.0f;
        // The block is the last n samples written: with writePos 1000 and n 100, s runs from 900
        // to 999.
        const auto s = tap.writePos - n + i;

        for (int j = 0; j < k; ++j)
        {
            const auto x = channels[j][i];
            processedDelay[j][(processedDelayPos + i) & delayMask] = x;
            // Adding delaySize keeps the index from going negative before the mask. Since each
            // sample is written just before the read 64 behind it, a block may be longer than the
            // delay line.
            const auto q = processedDelay[j][(processedDelayPos + i + delaySize - processedDelaySamples) & delayMask];

            float u = 0.0f, r = 0.0f;

            if (haveReference)
            {
                const auto* ring = refRings[j];
                u = ring[s & LinkSlot::ringMask];
                r = readAligned (alignment, ring, s);

                if (crossFade)
                    r = c * r + (1.0f - c) * readAligned (previousAlignment, ring, s);
            }

            const auto kr = kFilters[j].process (r);
            const auto kq = kFilters[2 + j].process (q);
            const auto gained = matchGain * q;
            const auto d = gained - polarity * r;

            // With a stale reference the monitor choice is ignored and the delayed processed
            // signal passes without match gain, keeping the latency constant. The trim affects
            // only the delta that is heard; the null depth is measured from the untrimmed d.
            channels[j][i] = fresh ? mixReference * r + mixProcessed * gained + mixDelta * d * deltaGain : q;

            sums[0] += (double) r * r;
            sums[1] += (double) q * q;
            sums[2] += (double) polarity * r * q;
            sums[3] += (double) kr * kr;
            sums[6] += (double) d * d;
            sums[4] += (double) kq * kq;
            sumU += u;
            sumX += x;
            sumR += r;
            sumQ += q;
        }

        if (capacity > 0)
        {
            const auto index = i - start;
            const auto scale = 1.0f / (float) k;
            pendingRawRef[index] = sumU * scale;
            pendingRawOut[index] = sumX * scale;
            pendingAlignedRef[index] = sumR * scale;
            pendingAlignedOut[index] = sumQ * scale;

            // A block longer than the capacity goes out in pieces: 10000 samples with 4096 give
            // 4096, 4096 and 1808.
            if (index + 1 == capacity || i == n - 1)
            {
                if (fresh)
                    analyzer.fifo.push (pendingStreams, index + 1);

                // Moves on even when nothing was pushed, so that index stays below the capacity
                // while the reference is stale.
                start = i + 1;
            }
        }
    }

    // 7. and 8.
    processedDelayPos = (processedDelayPos + n) & delayMask;

    // The same sums are averaged twice, over the match time for the gain and over 400 ms for the
    // readouts.
    sums[5] = sums[0];
    sums[7] = sums[3];
    sums[8] = sums[4];
    updateStatistics (n, sums, settings.matchTime, fresh);

    // 9.
    publishReadouts();
}

void MonitorAndMatch::updateStatistics (int numSamples, const double (&sums)[9], float matchTime, bool fresh) noexcept
{
    // The weight follows the block length, so the averaging time does not depend on it: 480
    // samples at 48 kHz and 3 s give exp(-1/300), and the block counts for about 0.33 percent.
    const auto aM = std::exp (-numSamples / (finiteIn ((double) matchTime, 0.4, std::numeric_limits<double>::max(), 3.0) * sampleRate));
    const auto aK = std::exp (-numSamples / (0.4 * sampleRate));

    if (settleBlocks > 0)
    {
        // The filters still ring with the reference from before the jump, so they start empty for
        // the first block that counts.
        if (--settleBlocks == 0)
            for (auto& filter : kFilters)
                filter.clearState();

        return;
    }

    // The statistics freeze while the reference is stale, and the match resumes from them when it
    // returns.
    if (! fresh)
        return;

    // A block that held a number that is not finite (a plug-in under test that
    // blew up) is left out: folded in, it would keep the statistics, and with
    // them the match gain, NaN for good. The K-weighting filters it passed
    // through start again.
    for (auto sum : sums)
    {
        if (! std::isfinite (sum))
        {
            for (auto& filter : kFilters)
                filter.clearState();

            return;
        }
    }

    for (int i = 0; i < 9; ++i)
    {
        const auto a = i < 5 ? aM : aK;
        matchStats[i] = a * matchStats[i] + (1.0 - a) * (sums[i] / numSamples);
    }
}

void MonitorAndMatch::publishReadouts() noexcept
{
    const auto* s = matchStats;
    referenceLoudness.store (s[7] > 1e-12 ? toDbPower (s[7]) - 0.691f : -120.0f);
    processedLoudness.store (s[8] > 1e-12 ? toDbPower (s[8]) - 0.691f : -120.0f);
    // Processed over reference, so a positive value means the processed signal is louder. It uses
    // the match-time averages, unlike the two loudness readouts.
    loudnessDifferenceDb.store (s[3] > 1e-9 && s[4] > 1e-9 ? toDbPower (s[4] / s[3]) : 0.0f);
    // The tiny addend keeps the logarithm finite for a perfect null: a zero delta against a
    // reference power of 0.01 reads -180 dB.
    nullDepthDb.store (s[5] > 1e-12 ? toDbPower ((s[6] + 1e-20) / s[5]) : 0.0f);
}

} // namespace vesperine
