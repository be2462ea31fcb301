/*
 * Overwrites a buffer with a sine or filtered noise, working out one value per sample and writing
 * it to every channel. The constructor measures the filter once with the same pinkStep that
 * playback uses, so generate needs only one factor to reach the asked level. The sine goes on from
 * the caller's phase and the noise from pinkState, so consecutive blocks join without a break.
 */
#include "processor/ProbeGenerator.h"

#include "processor/ProcessorParameters.h"

#include <cmath>

namespace vesperine
{

ProbeGenerator::ProbeGenerator()
{
    noise.setSeedRandomly();

    // A fixed seed and a separate filter state give each generator the same scale and leave
    // pinkState at zero for playback.
    constexpr int length = 131072;
    juce::Random seeded (1);
    double state[3] {};
    double sumSquares = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto pink = pinkStep (state, 2.0 * (double) seeded.nextFloat() - 1.0);
        sumSquares += pink * pink;
    }

    pinkNormalise = 1.0 / std::sqrt (sumSquares / length);
}

float ProbeGenerator::generate (juce::AudioBuffer<float>& buffer,
                                int kind,
                                float levelDb,
                                float toneHz,
                                double& phase,
                                double sampleRate) noexcept
{
    if (kind <= probeOff)
        return 0.0f;

    const auto gain = levelDb > -100.0f ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (kind == probeSine)
    {
        // At 44100 Hz the upper bound is 19845 Hz, so a toneHz of 20000 plays, and is returned, as
        // 19845.
        auto frequency = toneHz;

        if (toneHz < 20.0f)
            frequency = 20.0f;
        else if (toneHz > 0.45f * (float) sampleRate)
            frequency = 0.45f * (float) sampleRate;

        const auto increment = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = (float) (std::sin (phase) * gain);
            phase += increment;

            if (phase > juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] = value;
        }

        return frequency;
    }

    const auto scale = pinkNormalise * gain;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto pink = pinkStep (pinkState, 2.0 * (double) noise.nextFloat() - 1.0);
        const auto value = (float) (pink * scale);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = value;
    }

    return 0.0f;
}

} // namespace vesperine
