#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/live/AnalyzerFifo.h"
#include "engine/dsp/LatencyFinder.h"
#include "engine/live/LiveCurveHold.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    The live dual-channel analyser: a thread that compares what goes into the
    chain under test (the reference) with what comes out (the processed signal)
    while the host plays.

    The audio thread pushes four synchronous streams into fifo (raw reference,
    raw processed, aligned reference, aligned processed). About every 15 ms the
    thread drains them and
    - measures latency and polarity on the raw streams (read back by the audio
      thread through liveLatency, liveLatencyFound and liveInverted, to align
      the reference);
    - averages cross spectra of the aligned streams into a transfer function
      with coherence and residual, restarting the averages when the response
      changes for good;
    - keeps a waveform stretch, amplitude bins, a level history and its slope;
    - analyses the harmonics of a test tone, or of the music when no chain ran;
    and every 40 ms publishes all of it as one AnalysisSnapshot.

    Readers take the publication with copyPublished(). Everything else is owned
    by the analyser thread.
*/
class Analyzer final : public juce::Thread
{
public:
    /** Builds every buffer, window and transform; the thread is not started. */
    Analyzer();

    /** Stops the thread, waiting up to 3 s. */
    ~Analyzer() override;

    //==============================================================================
    // Results read by the audio thread once per block.
    std::atomic<float> liveLatency { 0.0f }; // samples the processed signal lags the reference
    std::atomic<bool> liveLatencyFound { false };
    std::atomic<bool> liveInverted { false };

    /** The four streams. [audio thread: push] [analyser thread: drain] */
    AnalyzerFifo fifo;

    //==============================================================================
    // Controls written by other threads, read by the analyser thread.
    std::atomic<double> sampleRate { 48000.0 };   // [message thread] with restartRequest
    std::atomic<float> probeHz { 0.0f };          // [audio thread] 0 = no test tone
    std::atomic<bool> noChain { false };          // [audio thread] no processor ran in the last block
    std::atomic<bool> lockRequest { false };      // [audio thread] alignment locked: no latency search
    std::atomic<bool> remeasureRequest { false }; // [message thread] adopt the next latency found at once
    std::atomic<bool> restartRequest { true };    // [message thread] drop all history

    //==============================================================================
    /** [any thread] Copies the latest publication whole. */
    AnalysisSnapshot copyPublished() const;

    /** [any thread] Copies the latest publication whole into destination. */
    void copyPublished (AnalysisSnapshot& destination) const noexcept;

    /** [any thread] How many publications have been made: a reader can tell
        whether anything new arrived since its last copy.
    */
    std::uint32_t getPublicationCount() const noexcept { return publicationCount.load(); }

    /** Replaces the millisecond clock that paces the latency searches, the
        publications and the display hold (by default the framework's
        high-resolution millisecond counter). Call only while the thread is stopped.
    */
    void setClock (std::function<double()> newClock);

    //==============================================================================
    /** The thread's body: one pass about every 15 ms until asked to exit. */
    void run() override;

private:
    //==============================================================================
    static constexpr int ringSize = 65536;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int frameSize = 16384;
    static constexpr int frameHop = 4096;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int searchLength = 49152;
    static constexpr int leastSearchSamples = 32768;
    static constexpr int largestLag = 16384;
    static constexpr int waveRingSize = AnalysisSnapshot::numWaveSamples;
    static constexpr int levelRingSize = AnalysisSnapshot::numLevelEntries;
    static constexpr int numAmplitudeBins = AnalysisSnapshot::numShapeBins;

    void pass();
    void restart() noexcept;
    void reset() noexcept;
    void analyseSamples (double fs) noexcept;
    void analyseFrames (double fs) noexcept;
    void detectChange (double binWidth) noexcept;
    void searchLatency (double fs) noexcept;
    void publish (double fs, double nowMs);
    void buildShortCurves (double binWidth, double norm) noexcept;
    void publishWaveAndLevels() noexcept;
    void analyseTone (double fs);

    float ringAt (int stream, std::int64_t position) const noexcept
    {
        return rings[stream][(size_t) (position & ringMask)];
    }

    //==============================================================================
    StreamSet rings { ringSize };

    // Absolute sample numbers since construction.
    std::int64_t drained = 0;     // samples drained so far
    std::int64_t restartMark = 0; // nothing before it is analysed
    std::int64_t scanned = 0;     // the per-sample analysis has reached here
    std::int64_t framePos = 0;    // start of the next transfer frame
    std::int64_t holdOff = 0;     // frames and per-sample analysis wait until here after a new lag

    //==============================================================================
    // Latency tracking.
    SpectrumWorkspace latencyWorkspace;
    std::vector<float> searchReference, searchProcessed;
    float trackedLag = 0.0f;
    bool haveEstimate = false;
    float candidateLag = -1.0f;
    int candidateHits = 0;
    bool trackedInverted = false;
    int polarityFlips = 0;
    float lastConfidence = 0.0f;
    double lastSearchMs = 0.0;
    double lastPublishMs = 0.0;

    //==============================================================================
    // Transfer analysis.
    juce::dsp::FFT fft { 14 };
    WindowVector window;
    std::vector<float> frameRef, frameOut;
    double windowSum = 0.0;

    std::vector<double> longXX, longYY;
    std::vector<std::complex<double>> longXY;
    int longCount = 0;

    std::vector<double> shortXX, shortYY, shortResidual;
    std::vector<std::complex<double>> shortXY;
    int shortCount = 0;

    // Change detector.
    double changeBaseline = 0.0;
    int changeHits = 0;
    int framesSinceRestart = 0;
    int restartCountdown = 0;

    // Display state per grid point.
    LiveCurveHold curveHold;
    float shortOutputCurve[AnalysisSnapshot::numCurvePoints] {};
    float shortResidualCurve[AnalysisSnapshot::numCurvePoints] {};

    //==============================================================================
    // Waveform, amplitude bins and level history.
    float waveRingIn[waveRingSize] {};
    float waveRingOut[waveRingSize] {};
    int waveWrite = 0, waveCount = 0;

    float levelRingIn[levelRingSize] {};
    float levelRingOut[levelRingSize] {};
    int levelWrite = 0, levelCount = 0;

    float peak = 0.1f;
    float scale = 0.1f;

    double binCount[numAmplitudeBins] {};
    double binSumIn[numAmplitudeBins] {};
    double binSumOut[numAmplitudeBins] {};
    double levelSumIn = 0.0, levelSumOut = 0.0;
    int levelSamples = 0;

    // Slope regression of output dB against input dB.
    double slopeN = 0.0, slopeSumX = 0.0, slopeSumY = 0.0, slopeSumXX = 0.0, slopeSumXY = 0.0;

    //==============================================================================
    // Harmonic analysis.
    juce::dsp::FFT toneFft { 14 };
    WindowVector toneWindow;
    std::vector<float> toneFrame;
    std::vector<double> toneSpectrum;
    std::vector<double> toneMedianScratch;
    double toneWindowSum = 0.0;
    float lastProbeHz = 0.0f;
    int toneCount = 0;

    //==============================================================================
    AnalysisSnapshot working;
    AnalysisSnapshot published;
    mutable juce::SpinLock publishLock;
    std::atomic<std::uint32_t> publicationCount { 0 };

    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyzer)
};

} // namespace vesperine
