#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <cstddef>

namespace vesperine
{

//==============================================================================
/** How far a processed signal lags its reference. The first 16 bytes of an
    AnalysisSnapshot carry the same four values.
*/
struct LatencyResult
{
    bool found = false;
    float lagSamples = 0.0f; // the processed signal's delay behind the reference, >= 0
    bool polarityInverted = false;
    float confidence = 0.0f; // z-score of the correlation peak; 9 or more is a detection
};

//==============================================================================
/**
    SpectrumWorkspace: the FFT buffers that every transfer analysis works in
    (the name says where they live, not what they find).

    The reusable state of the latency finder: a 65536-point transform and its
    buffers, all allocated here once so that a search allocates nothing of its own.

    Each user (the live analyser, every bench thread) owns one; a workspace is
    not shared between threads.
*/
class SpectrumWorkspace final
{
public:
    /** The vector registers a workspace's loops run in: the widest the
        processor has (AVX2 where it has them), or the SSE2 ones that every
        x86-64 processor has. Both give the same results to the last bit.
    */
    enum class Registers
    {
        widest,
        baseline
    };

    explicit SpectrumWorkspace (Registers registersToUse = Registers::widest);

    /** Measures how far processed lags reference, to a fraction of a sample.

        The two streams are synchronous (sample i of each taken at the same time)
        and count samples long; only their last 32768 samples are compared, so
        fewer than that find nothing. Lags 0 .. min (16384, largestLag) are
        searched: an integer lag from the peak of a phase-transform-weighted
        cross-correlation, then a fractional correction from the slope of the
        cross-spectrum's phase.

        The result is cleared first; confidence is written whenever the
        correlation was computed, found only on success.
    */
    void findLatency (LatencyResult& result,
                      const float* reference,
                      const float* processed,
                      int count,
                      int largestLag) noexcept;

    /** The least z-score of the correlation peak that counts as a detection.

        The peak of two unrelated noises already reaches 6 in about 30 % of
        searches (the largest of 16385 values), and the live analyser adopts
        the first find at once. At 9 such false finds fall to about 1 in 2000
        (benchmarks/LatencyDecisionSurvey), while the weakest real case
        surveyed, a delayed signal under noise 10 dB above it, scores above 70.
    */
    static constexpr double detectionThreshold = 9.0;

    /** The correlation peak over the highest value more than peakNeighbourhood
        lags away from it, from the last call; 0 when no correlation was
        computed. Not part of the decision (an echo as loud as the direct
        signal rightly gives 1); the decision survey compares rules with it.
    */
    double lastPeakRatio() const noexcept { return peakRatio; }

    static constexpr int peakNeighbourhood = 16;

    static constexpr int order = 16;
    static constexpr int size = 1 << order;  // transform size N
    static constexpr int stretch = size / 2; // samples compared, n = N / 2

private:
    /** Writes n samples minus mean (times the window when one is given) to the
        start of frame and returns the mean square of the unwindowed values.
        The rest of the frame is zero from construction on and stays so.
    */
    double fillStretch (float* frame, const float* samples, double mean, const float* windowToUse) noexcept;

    /** The delay left after aligning the streams by the peak lag, from the slope
        of the cross-spectrum's phase; 0 when too few frequency groups agree.
        The processed stretch is the one of the last search, whose spectrum
        spectrumB still holds; referenceStart starts the reference's, the peak
        lag earlier.
    */
    double phaseSlopeCorrection (const float* referenceStart, double referenceMean, double sign) noexcept;

    /** Memory from FFTW's allocator: aligned as its vector code needs, which
        lets the transforms use it (the framework's FFT plans for any
        alignment and pays for it).
    */
    template <typename T>
    struct AlignedArray
    {
        explicit AlignedArray (size_t count);
        ~AlignedArray();
        AlignedArray (const AlignedArray&) = delete;
        AlignedArray& operator= (const AlignedArray&) = delete;

        T* data;
    };

    using Complex = std::complex<float>;

public:
    struct Kernels; // the loops, side by side in vector registers

private:
    const Kernels& kernels;

    AlignedArray<float> frameA, frameB;         // reference and processed frames, N samples
    AlignedArray<Complex> spectrumA, spectrumB; // their N / 2 + 1 bins
    AlignedArray<Complex> crossSpectrum;        // the weighted cross-spectrum, N / 2 + 1 bins; then the windowed spectrumB
    AlignedArray<float> correlation;            // its inverse transform, N samples
    AlignedArray<float> window;                 // Hann, N / 2 points
    double peakRatio = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumWorkspace)
};

} // namespace vesperine
