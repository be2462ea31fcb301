#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesperine
{

//==============================================================================
/**
    The test signal that replaces a processor's input: a sine, or pink noise
    scaled to unit RMS before the level is applied.

    The sine phase belongs to the caller (role A and Solo keep one each); the
    noise source and the pink filter's state are shared and run on across
    blocks. [audio thread, apart from construction]
*/
class ProbeGenerator final
{
public:
    /** Seeds the noise at random and measures the pink filter's level on a
        fixed noise run, so that pink noise plays at its nominal RMS.
    */
    ProbeGenerator();

    /** Replaces every channel of the buffer with the probe of the given kind
        (ProbeKind) at levelDb dBFS. A sine plays at toneHz, held to 20 Hz ..
        0.45 x sampleRate; the frequency played is returned (0 for noise or
        when the probe is off, which leaves the buffer untouched).
    */
    float generate (juce::AudioBuffer<float>& buffer,
                    int kind,
                    float levelDb,
                    float toneHz,
                    double& phase,
                    double sampleRate) noexcept;

    /** The scale that brings the pink filter's output to unit RMS. */
    double getPinkNormalise() const noexcept { return pinkNormalise; }

    /** One step of the economy pink filter on white noise w. */
    static double pinkStep (double (&state)[3], double white) noexcept
    {
        state[0] = 0.99765 * state[0] + 0.099046 * white;
        state[1] = 0.963 * state[1] + 0.2965164 * white;
        state[2] = 0.57 * state[2] + 1.0526913 * white;
        return state[0] + state[1] + state[2] + 0.1848 * white;
    }

private:
    juce::Random noise;
    double pinkState[3] {};
    double pinkNormalise = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProbeGenerator)
};

} // namespace vesperine
