#pragma once

#include "engine/live/AnalyzerFifo.h"
#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/KWeighting.h"
#include "processor/LinkSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace vesperine
{

class Analyzer;

//==============================================================================
/**
    The second half of the audio path of roles B and Solo: compares the chain's
    output with the reference that went into it.

    The processed signal passes a fixed 64-sample delay; the reference is read
    through a 64-tap fractional delay of the analyser's measured lag plus the
    same 64 samples, and inverted when the analyser found the polarity
    inverted. A gain chosen by the match mode (loudness, RMS or least squares)
    is applied smoothly, and the monitor output is the gain-matched processed
    signal, the aligned reference or their difference. Loudness (BS.1770) and
    null-depth readouts are kept for the editor, and the four streams go to the
    analyser's queue.

    Everything but prepare() runs on the audio thread; the readouts are atomics
    for the editor's timer.
*/
class MonitorAndMatch final
{
public:
    /** The parameters the comparison reads, taken once per block. */
    struct Settings
    {
        int match = 1;          // 0 off, 1 loudness, 2 RMS, 3 best null
        int monitor = 0;        // 0 processed, 1 reference, 2 delta
        float matchTime = 3.0f; // seconds
        float deltaTrim = 0.0f; // dB
        bool lock = false;      // alignment frozen
    };

    /** The processed signal's fixed delay, which B and Solo add to their latency. */
    static constexpr int processedDelaySamples = 64;

    MonitorAndMatch() { reset(); }

    /** [not the audio thread] Sizes the gathered streams for max (4096, block
        size), designs the K-weighting filters for the rate and resets the
        comparison.
    */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Resets the comparison (a role or link change): delay lines, alignment,
        statistics and gain. The monitor weights are kept.
    */
    void reset() noexcept;

    /** Overwrites the buffer's first two channels with the monitor output. */
    void process (juce::AudioBuffer<float>& buffer, const TapView& tap, Analyzer& analyzer, const Settings& settings) noexcept;

    /** Samples the gathered streams hold before they go to the analyser. */
    int getPendingCapacity() const noexcept { return pendingStreams.length(); }

    //==============================================================================
    // Readouts for the editor.
    std::atomic<float> alignmentLag { 0.0f };
    std::atomic<float> loudnessDifferenceDb { 0.0f };
    std::atomic<float> referenceLoudness { -120.0f };
    std::atomic<float> processedLoudness { -120.0f };
    std::atomic<float> nullDepthDb { 0.0f };

    //==============================================================================
    // The comparison's state. [audio thread]

    /** S0..S8: means per sample summed over the channels, averaged per block.
        0 aligned reference², 1 delayed processed², 2 polarity x reference x
        processed, 3 and 4 their K-weighted squares (match time); 5 aligned
        reference², 6 delta², 7 and 8 K-weighted reference² and processed²
        (400 ms).
    */
    double matchStats[9] {};
    float matchGain = 1.0f;   // applied, smoothed
    float matchTarget = 1.0f; // what the match mode asks for
    int settleBlocks = 0;     // blocks to wait before statistics resume
    float mixProcessed = 1.0f, mixReference = 0.0f, mixDelta = 0.0f;
    FractionalDelay alignment, previousAlignment;
    KWeightingFilter kFilters[4]; // reference 0, 1; processed 0, 1

private:
    static constexpr int delaySize = 1024;
    static constexpr int delayMask = delaySize - 1;

    void updateStatistics (int numSamples, const double (&sums)[9], float matchTime, bool fresh) noexcept;
    void publishReadouts() noexcept;

    float processedDelay[2][delaySize] {};
    int processedDelayPos = 0;
    StreamSet pendingStreams;
    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorAndMatch)
};

} // namespace vesperine
