/*
 * Compares a reference with a processed signal in one repeating pass: take requests, drain the
 * fifo into the rings, analyse samples and frames, then search for latency and publish when the
 * clock says so. Positions are absolute sample numbers masked into the rings, and each analysis
 * keeps its own mark of how far it has come. A new lag goes out through the live atomics, clears
 * the averages and sets holdOff, which keeps both aligned analyses off the samples that follow.
 * Readers on other threads see only the published copy, under publishLock.
 */
#include "engine/live/Analyzer.h"

#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/LevelHistory.h"
#include "platform/AlternateSignalStack.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

Analyzer::Analyzer()
    : juce::Thread ("Vesperine analyzer"),
      searchReference ((size_t) searchLength, 0.0f),
      searchProcessed ((size_t) searchLength, 0.0f),
      frameRef ((size_t) (2 * frameSize), 0.0f),
      frameOut ((size_t) (2 * frameSize), 0.0f),
      longXX ((size_t) numBins, 0.0),
      longYY ((size_t) numBins, 0.0),
      longXY ((size_t) numBins),
      shortXX ((size_t) numBins, 0.0),
      shortYY ((size_t) numBins, 0.0),
      shortResidual ((size_t) numBins, 0.0),
      shortXY ((size_t) numBins),
      toneFrame ((size_t) (2 * frameSize), 0.0f),
      toneSpectrum ((size_t) numBins, 0.0),
      clock (&juce::Time::getMillisecondCounterHiRes)
{
    windowSum = blackmanHarris4Window (window, frameSize);
    toneWindowSum = blackmanHarris7Window (toneWindow, frameSize);

    // The music-mode median works on a copy; reserving it now keeps every pass
    // free of allocation.
    toneMedianScratch.reserve ((size_t) numBins);
}

Analyzer::~Analyzer()
{
    stopThread (3000);
}

//==============================================================================
AnalysisSnapshot Analyzer::copyPublished() const
{
    AnalysisSnapshot copy;
    copyPublished (copy);
    return copy;
}

void Analyzer::copyPublished (AnalysisSnapshot& destination) const noexcept
{
    const juce::SpinLock::ScopedLockType lock (publishLock);
    destination = published;
}

// A null clock keeps the current one, but the two times are still cleared, so the pacing starts
// over either way.
void Analyzer::setClock (std::function<double()> newClock)
{
    jassert (! isThreadRunning());

    if (newClock != nullptr)
        clock = std::move (newClock);

    // Times read from an earlier clock mean nothing on the new one.
    lastSearchMs = lastPublishMs = 0.0;
}

//==============================================================================
void Analyzer::run()
{
    platform::ensureAlternateSignalStack();

    // Averages that decay through a long silence must not crawl through denormals.
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        wait (15);

        // Stopping the thread also wakes the wait, so the flag is tested again to avoid one more
        // pass on the way out.
        if (threadShouldExit())
            break;

        pass();
    }
}

void Analyzer::pass()
{
    // The exchange reads and clears the flag in one step, so a request that arrives during the
    // restart is kept for the next pass. Restarting before the drain lets it discard what is still
    // queued.
    if (restartRequest.exchange (false))
        restart();

    if (remeasureRequest.exchange (false))
    {
        // Without an estimate, the next lag found is adopted at once instead of needing a second
        // search to confirm it. The averages and the live values stay in use until then.
        haveEstimate = false;
        candidateLag = -1.0f;
        candidateHits = 0;
    }

    drained += fifo.drainInto (rings, drained);

    auto fs = sampleRate.load();

    // Written as a negated test so that NaN falls back to 48 kHz as well as zero and negative
    // rates.
    if (! (fs > 0.0))
        fs = 48000.0;

    analyseSamples (fs);
    analyseFrames (fs);

    const auto nowMs = clock();

    // Searches come every 200 ms until a lag is known, then once a second.
    if (nowMs - lastSearchMs >= (haveEstimate ? 1000.0 : 200.0))
    {
        // Stamped even when the search is skipped below, so a released lock or an ended test tone
        // waits for the next interval.
        lastSearchMs = nowMs;

        if (! lockRequest.load() && probeHz.load() <= 0.0f && drained - restartMark >= leastSearchSamples)
            searchLatency (fs);
    }

    if (nowMs - lastPublishMs >= 40.0)
    {
        lastPublishMs = nowMs;
        publish (fs, nowMs);
    }
}

void Analyzer::restart() noexcept
{
    fifo.discardAll();
    rings.clear();
    // drained itself never goes back; every mark moves up to it, which puts all older ring content
    // out of reach.
    restartMark = scanned = framePos = holdOff = drained;

    haveEstimate = false;
    candidateLag = -1.0f;
    candidateHits = 0;
    trackedLag = 0.0f;
    trackedInverted = false;
    polarityFlips = 0;
    lastConfidence = 0.0f;

    liveLatency = 0.0f;
    liveLatencyFound = false;
    liveInverted = false;

    reset();
}

// Clears the averages and histories but leaves the lag tracking, the amplitude scale and
// changeBaseline alone. searchLatency relies on this: it calls reset right after adopting a lag
// that must survive.
void Analyzer::reset() noexcept
{
    std::fill (longXX.begin(), longXX.end(), 0.0);
    std::fill (longYY.begin(), longYY.end(), 0.0);
    std::fill (longXY.begin(), longXY.end(), std::complex<double>());
    std::fill (shortXX.begin(), shortXX.end(), 0.0);
    std::fill (shortYY.begin(), shortYY.end(), 0.0);
    std::fill (shortXY.begin(), shortXY.end(), std::complex<double>());
    longCount = shortCount = 0;
    restartCountdown = changeHits = framesSinceRestart = 0;

    curveHold.reset();

    waveWrite = waveCount = 0;
    levelWrite = levelCount = 0;

    slopeN = slopeSumX = slopeSumY = slopeSumXX = slopeSumXY = 0.0;
    std::fill (std::begin (binCount), std::end (binCount), 0.0);
    std::fill (std::begin (binSumIn), std::end (binSumIn), 0.0);
    std::fill (std::begin (binSumOut), std::end (binSumOut), 0.0);
    levelSumIn = levelSumOut = 0.0;
    levelSamples = 0;
}

//==============================================================================
void Analyzer::analyseSamples (double fs) noexcept
{
    // The latest of four limits wins; drained - ringMask keeps the scan within what the ring still
    // holds. scanned moves on even during a hold-off, so held samples are skipped, not analysed
    // later.
    const auto from = std::max ({ restartMark, holdOff, drained - ringMask, scanned });
    const auto to = drained;
    scanned = drained;

    if (from >= to)
        return;

    const auto& x = rings[StreamSet::alignedReference];
    const auto& y = rings[StreamSet::alignedProcessed];

    float largest = 0.0f;

    for (auto n = from; n < to; ++n)
        largest = std::max ({ largest, std::abs (x[(size_t) (n & ringMask)]), std::abs (y[(size_t) (n & ringMask)]) });

    // Rises at once and falls by at most 2% per call, not per sample.
    peak = std::max (0.98f * peak, largest);

    // The gap between the limits keeps the scale from changing constantly. A peak of 0.5 sets it
    // to 0.575, which then holds until the peak passes 0.575 or drops below 0.23.
    if (peak > scale || peak < 0.4f * scale)
    {
        // A new full scale makes the old bins meaningless.
        scale = std::max (1.15f * peak, 0.01f);
        std::fill (std::begin (binCount), std::end (binCount), 0.0);
        std::fill (std::begin (binSumIn), std::end (binSumIn), 0.0);
        std::fill (std::begin (binSumOut), std::end (binSumOut), 0.0);
    }

    const auto blockLength = levelHistory::blockLength (fs);

    for (auto n = from; n < to; ++n)
    {
        const auto xs = x[(size_t) (n & ringMask)];
        const auto ys = y[(size_t) (n & ringMask)];

        waveRingIn[waveWrite] = xs;
        waveRingOut[waveWrite] = ys;
        waveWrite = (waveWrite + 1) % waveRingSize;
        waveCount = std::min (waveCount + 1, waveRingSize);

        const auto b = amplitudeBinOf (xs, scale);

        if (b >= 0)
        {
            binCount[b] += 1.0;
            binSumIn[b] += xs;
            binSumOut[b] += ys;
        }

        levelSumIn += (double) xs * xs;
        levelSumOut += (double) ys * ys;

        // A level block can span several calls, so its sums and sample count carry over until it
        // is full.
        if (++levelSamples < blockLength)
            continue;

        const auto levels = levelHistory::levelsOfBlock (levelSumIn, levelSumOut, levelSamples);
        const auto in = levels.inDb, out = levels.outDb;
        levelSumIn = levelSumOut = 0.0;
        levelSamples = 0;

        if (levels.kept())
        {
            levelRingIn[levelWrite] = (float) in;
            levelRingOut[levelWrite] = (float) out;
            levelWrite = (levelWrite + 1) % levelRingSize;
            levelCount = std::min (levelCount + 1, levelRingSize);

            if (levels.countsForSlope())
            {
                slopeN += 1.0;
                slopeSumX += in;
                slopeSumY += out;
                slopeSumXX += in * in;
                slopeSumXY += in * out;
            }
        }
    }
}

//==============================================================================
void Analyzer::analyseFrames (double fs) noexcept
{
    // Falling more than three frames behind: skip to the newest full frame.
    if (drained - framePos > 3 * frameSize)
        framePos = drained - frameSize;

    const auto binWidth = fs / frameSize;
    // Weight for a time constant of 0.15 s. At 48 kHz a hop lasts about 85 ms, so each frame gets
    // about 0.43.
    const auto shortWeight = 1.0 - std::exp (-frameHop / (fs * 0.15));

    while (drained - framePos >= frameSize)
    {
        // Frames that start too early are stepped over by whole hops; one that merely overlaps the
        // held stretch is dropped too.
        if (framePos < holdOff || framePos < restartMark)
        {
            framePos += frameHop;
            continue;
        }

        for (int j = 0; j < frameSize; ++j)
        {
            frameRef[(size_t) j] = ringAt (StreamSet::alignedReference, framePos + j) * window[(size_t) j];
            frameOut[(size_t) j] = ringAt (StreamSet::alignedProcessed, framePos + j) * window[(size_t) j];
        }

        // The transform works in place on twice the frame length, and the last one left its
        // spectrum here.
        std::fill (frameRef.begin() + frameSize, frameRef.end(), 0.0f);
        std::fill (frameOut.begin() + frameSize, frameOut.end(), 0.0f);
        fft.performRealOnlyForwardTransform (frameRef.data(), true);
        fft.performRealOnlyForwardTransform (frameOut.data(), true);

        // detectChange sets the countdown to 3, so the restart falls on the third frame after it.
        // No arrays are cleared: a zero longCount makes the weight below 1, and this frame
        // replaces the old averages.
        if (restartCountdown > 0 && --restartCountdown == 0)
        {
            // The response changed for good: the long averages start again here.
            longCount = 0;
            framesSinceRestart = 0;
        }

        // A plain mean over the first twelve frames (1, 1/2, 1/3 and so on), then a fixed 1/12, so
        // the weight passes from one to the other without a step.
        const auto a = longCount > 11 ? 1.0 / 12.0 : 1.0 / (longCount + 1);
        const auto s = shortCount > 1 ? shortWeight : 1.0 / (shortCount + 1);
        // Taken before the counts go up, so the detector needs eight long frames already averaged
        // before this one.
        const bool detectorReady = longCount >= 8 && shortCount >= 3;

        for (size_t k = 0; k < (size_t) numBins; ++k)
        {
            const std::complex<double> xk (frameRef[2 * k], frameRef[2 * k + 1]);
            const std::complex<double> yk (frameOut[2 * k], frameOut[2 * k + 1]);
            const auto pxx = std::norm (xk);
            const auto pyy = std::norm (yk);
            // With the reference conjugated, dividing by its power gives the response from
            // reference to processed, phase included.
            const auto cxy = std::conj (xk) * yk;

            longXX[k] += a * (pxx - longXX[k]);
            longYY[k] += a * (pyy - longYY[k]);
            longXY[k] += a * (cxy - longXY[k]);
            shortXX[k] += s * (pxx - shortXX[k]);
            shortYY[k] += s * (pyy - shortYY[k]);
            shortXY[k] += s * (cxy - shortXY[k]);
        }

        ++longCount;
        ++shortCount;
        ++framesSinceRestart;
        framePos += frameHop;

        if (detectorReady)
            detectChange (binWidth);
    }
}

// Compares the short-term response with the long-term one octave by octave and lets the worst
// octave decide. A change must exceed the threshold on two scored frames in a row before a restart
// is scheduled.
void Analyzer::detectChange (double binWidth) noexcept
{
    // At 48 kHz a bin is about 2.93 Hz wide, so the range runs from bin 13 to bin 5461.
    const auto first = std::max ((int) (40.0 / binWidth), 2);
    const auto last = std::min ((int) (16000.0 / binWidth), numBins - 1);

    double loudest = 0.0;

    for (int k = first; k <= last; ++k)
        loudest = std::max (loudest, shortXX[(size_t) k]);

    // These are powers, so the floor lies 50 dB below the loudest bin.
    const auto floor = 1.0e-5 * loudest;
    double score = 0.0;
    bool anyBand = false;

    for (double g = 40.0; g < 16000.0; g *= 2.0)
    {
        const auto lo = std::max ((int) (g / binWidth), first);
        // The minus one keeps octaves from sharing a bin: at 48 kHz the first covers 13 to 26 and
        // the next starts at 27.
        const auto hi = std::min ((int) (2.0 * g / binWidth) - 1, last);
        double deviationSum = 0.0;
        int counted = 0;

        for (int k = lo; k <= hi; ++k)
        {
            const auto bin = (size_t) k;

            // A bin without short-term power has no short-term response to compare.
            if (shortXX[bin] < floor || shortXX[bin] <= 0.0 || longXX[bin] <= 0.0)
                continue;

            const auto longH = longXY[bin] / longXX[bin];
            const auto longPower = std::norm (longH);

            // Dividing by a response this small would turn tiny differences into large deviations.
            if (longPower < 1.0e-8)
                continue;

            const auto shortH = shortXY[bin] / shortXX[bin];
            // The cap stops a single bin from dominating its octave. A gain that drops from 1 to
            // 0.5 scores 0.25.
            deviationSum += std::min (std::norm (shortH - longH) / longPower, 1.0);
            ++counted;
        }

        if (counted > 3)
        {
            score = std::max (score, deviationSum / counted);
            anyBand = true;
        }
    }

    // With too little signal to judge, the hit count and the baseline stay as they were.
    if (! anyBand)
        return;

    // The threshold follows the usual scatter of the material: a baseline of 0.02 asks for more
    // than 0.08, and a very steady one still for more than 0.03.
    if (score > std::max (4.0 * changeBaseline, 0.03))
    {
        if (++changeHits < 2)
            return;

        changeHits = 0;

        // Soon after a restart the averages are still settling: learn the
        // baseline instead of restarting again.
        if (framesSinceRestart <= 23)
            changeBaseline = score;
        else if (restartCountdown == 0)
            restartCountdown = 3;
    }
    else
    {
        changeHits = 0;
        changeBaseline += 0.1 * (score - changeBaseline);
    }
}

//==============================================================================
void Analyzer::searchLatency (double fs) noexcept
{
    // Takes the newest samples since the restart, at most searchLength; pass has already made sure
    // there are at least leastSearchSamples.
    const auto count = (int) std::min (drained - restartMark, (std::int64_t) searchLength);
    const auto start = drained - count;

    for (int i = 0; i < count; ++i)
    {
        // The raw streams are used because the aligned reference is already shifted by an earlier
        // result.
        searchReference[(size_t) i] = ringAt (StreamSet::rawReference, start + i);
        searchProcessed[(size_t) i] = ringAt (StreamSet::rawProcessed, start + i);
    }

    LatencyResult result;
    latencyWorkspace.findLatency (result, searchReference.data(), searchProcessed.data(), count, largestLag);
    lastConfidence = result.confidence;

    // A failed search changes only the confidence: the tracked lag, the live values and a waiting
    // candidate all stay.
    if (! result.found)
        return;

    const auto lag = result.lagSamples;
    bool newLag = false;

    if (! haveEstimate)
    {
        // This also counts as a new lag after a remeasure request, so the averages restart even if
        // the lag turns out the same.
        trackedLag = lag;
        trackedInverted = result.polarityInverted;
        haveEstimate = true;
        newLag = true;
    }
    else if (std::abs (lag - trackedLag) < 0.75f)
    {
        // Small differences are smoothed without a restart: from 100.0, a reading of 100.5 moves
        // the lag to 100.3, and it snaps to the reading once within 0.01.
        trackedLag += 0.6f * (lag - trackedLag);

        if (std::abs (lag - trackedLag) < 0.01f)
            trackedLag = lag;

        candidateLag = -1.0f;
        candidateHits = 0;
    }
    else if (candidateLag >= 0.0f && std::abs (lag - candidateLag) < 0.75f)
    {
        // A jump is taken only when two searches in a row report it.
        if (candidateHits++ >= 1)
        {
            trackedLag = lag;
            candidateLag = -1.0f;
            candidateHits = 0;
            newLag = true;
        }
    }
    else
    {
        // The first sighting counts as one hit, so the next search that agrees within 0.75 samples
        // adopts it. A different lag replaces the candidate and starts again at one.
        candidateLag = lag;
        candidateHits = 1;
    }

    if (result.polarityInverted == trackedInverted)
    {
        // A flip needs two differing results with no agreeing one between them, so a single odd
        // search cannot invert the polarity.
        polarityFlips = 0;
    }
    else if (polarityFlips++ >= 1)
    {
        trackedInverted = result.polarityInverted;
        polarityFlips = 0;
    }

    // The found flag is written last, so a thread that sees it turn true can already read the lag
    // and polarity that belong to it.
    liveLatency = trackedLag;
    liveInverted = trackedInverted;
    liveLatencyFound = true;

    if (newLag)
    {
        // The audio thread realigns to the new lag; what it sends until then
        // is not analysed.
        holdOff = drained + (std::int64_t) (fs * 0.3);
        // The averages were built at the old alignment and would blur the response if mixed with
        // frames at the new one.
        reset();
    }
}

} // namespace vesperine
