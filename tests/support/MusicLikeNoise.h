#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace vesperine::test
{

//==============================================================================
/**
    A stand-in for music: pink noise (Paul Kellet's filter) whose level wanders
    smoothly between about -35 and -10 dBFS, a new target every 50 ms, so that
    levels spread and every band from 20 Hz to 20 kHz carries power.
    Deterministic for a seed.
*/
class MusicLikeNoise final
{
public:
    explicit MusicLikeNoise (int seed = 1, double sampleRate = 48000.0)
        : random (seed),
          stepLength (juce::jmax (1, (int) (0.05 * sampleRate))),
          smoothing ((float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate))))
    {
    }

    float next() noexcept
    {
        if (--untilNextTarget <= 0)
        {
            untilNextTarget = stepLength;
            targetGain = std::pow (10.0f, (-35.0f + 25.0f * random.nextFloat()) / 20.0f);
        }

        gain += smoothing * (targetGain - gain);

        const auto white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 + white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
        b6 = white * 0.115926f;

        // Kellet's pink peaks near +-4; bring it to about unit peak.
        return gain * pink * 0.25f;
    }

private:
    juce::Random random;
    int stepLength;
    int untilNextTarget = 0;
    float smoothing;
    float gain = 0.05f, targetGain = 0.05f;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

} // namespace vesperine::test
