#pragma once

#include "engine/record/AnalysisSnapshot.h"
#include "engine/dsp/SpectralMaths.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace vesperine
{

//==============================================================================
/** What the spectrum of one test tone says about the plug-in's distortion. */
struct ToneReading
{
    bool found = false;           // the harmonic analysis found the fundamental
    float thdDb = -160.0f;        // THD, never below the noise floor; -160 when not found
    float noiseFloorDb = -160.0f; // re the fundamental; -160 when not found
    float aliasingDb = -160.0f;   // non-harmonic tones re the fundamental; -160 when not found
    float thdPlusNoiseDb = 0.0f;  // 0 when not found
    float toneDbfs = -200.0f;     // the tone's level, dB re a full-scale sine
    bool stands = false;          // found and clear of the floor: the figures above hold
};

//==============================================================================
/**
    One frame of a plug-in's output to a test tone, windowed with the 7-term
    Blackman-Harris window, transformed and read for its harmonics. The window,
    the transform and the buffers are made once, for one frame size, so that a
    sweep over many tones allocates nothing per tone.

    Used on the measuring thread only.
*/
class ToneSpectrum final
{
public:
    /** For frames of 2^fftOrder samples. */
    explicit ToneSpectrum (int fftOrder);

    int getFrameSize() const noexcept { return frameSize; }

    /** Reads the getFrameSize() samples from frame, analysed at the fundamental
        fundamentalHz (which should lie on a bin of this frame size).
    */
    ToneReading analyse (const float* frame, double sampleRate, double fundamentalHz);

private:
    int frameSize;
    juce::dsp::FFT fft;
    WindowVector window;
    double norm = 1.0;
    std::vector<float> buffer;
    std::vector<double> power;
    std::unique_ptr<AnalysisSnapshot> snapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneSpectrum)
};

/** A frequency moved onto the nearest bin (at least bin 1) of a frameSize-point
    transform at sampleRate, so that the tone's energy stays in its main lobe.
*/
double snapToBin (double frequencyHz, int frameSize, double sampleRate) noexcept;

} // namespace vesperine
