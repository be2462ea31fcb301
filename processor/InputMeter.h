#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    Solo's meters of its input as the host delivered it: peak with a 20 dB/s
    fall, RMS, crest factor, stereo correlation and DC, a 2048-sample scope,
    and a 12 s history of loudness and peak with one entry per 100 ms.

    measure() runs on the audio thread; the editor's timer reads the atomics
    (one value at a time) and copies the scope whole (copyScope).
*/
class InputMeter final
{
public:
    InputMeter() = default;

    /** [audio thread] Meters one block (channel 0, and 1 when present).
        referenceLoudness is the comparison's latest momentary loudness, which
        goes into the loudness history.
    */
    void measure (const juce::AudioBuffer<float>& buffer, double sampleRate, float referenceLoudness) noexcept;

    /** 20 log10 (x), at least -120, and -120 for x <= 0. */
    static float toDb (double x) noexcept;

    //==============================================================================
    static constexpr int scopeSize = 2048;
    static constexpr int historySize = 120;

    /** The scope as a reader holds it: the last 2048 samples of L and R, the
        next one to be written at writePosition (so the oldest is there too).
    */
    struct ScopeCopy
    {
        float left[scopeSize] {};
        float right[scopeSize] {};
        int writePosition = 0;
    };

    /** [not the audio thread] Copies the whole scope with the write position
        that belongs to its samples. A copy the audio thread wrote into while
        it was taken is taken again; when every try met a write (an audio
        thread writing without pause), destination keeps what it held and the
        result is false.
    */
    bool copyScope (ScopeCopy& destination) const noexcept;

    std::atomic<float> inputPeakDb { -120.0f };
    std::atomic<float> inputRmsDb { -120.0f };
    std::atomic<float> inputCrestDb { 0.0f };
    std::atomic<float> inputCorrelation { 1.0f };
    std::atomic<float> inputDcDb { -120.0f };

    std::atomic<float> loudnessHistory[historySize] {};
    std::atomic<float> peakHistory[historySize] {};
    std::atomic<int> historyIndex { 0 }; // the next entry to write
    std::atomic<int> historyCount { 0 }; // entries written, at most 120

private:
    // The scope: one writer (the audio thread) and readers that copy it whole.
    // The writer makes scopeSequence odd while it writes a block and even
    // again after; a copy that saw the same even number before and after
    // holds samples and a position of one moment.
    std::atomic<float> scope[2][scopeSize] {}; // L and R, written at scopePosition
    std::atomic<int> scopePosition { 0 };
    std::atomic<std::uint32_t> scopeSequence { 0 };

    float inputPeakHold = 0.0f;
    double inputStats[5] {}; // mean squares (both, L, R), L x R, mid
    double historyPeak = 0.0;
    int historySamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeter)
};

} // namespace vesperine
