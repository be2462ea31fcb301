#pragma once

#include "processor/VesperineProcessor.h"
#include "support/ProcessorTestAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vesperine::test
{

//==============================================================================
/** Sets a parameter of a processor to a plain (not normalised) value, as a host would. */
inline void setParameter (VesperineProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float getParameter (VesperineProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

/** Hands a processor a saved state, as a host restoring a session does. */
inline void restoreState (VesperineProcessor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Every parameter's value is a finite number within its parameter's range. */
inline void expectParametersInRange (VesperineProcessor& processor, const juce::String& context)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto raw = processor.getValueTreeState().getRawParameterValue (ranged.paramID)->load();
        const auto& range = ranged.getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end)
            << context << ": " << ranged.paramID << " = " << raw;
    }
}

/** The first sample of a buffer that is not finite, as "channel:index", or empty when all are. */
inline juce::String firstNonFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return juce::String (ch) + ":" + juce::String (i);

    return {};
}

//==============================================================================
/**
    A processor prepared for direct processBlock calls. Its analyser thread is
    stopped, so that a test sets the lag and polarity the comparison reads
    (liveLatency, liveLatencyFound, liveInverted) itself and nothing changes
    them behind its back.
*/
struct ProcessorRig
{
    explicit ProcessorRig (Role role = Role::solo, int link = 0, double rate = 48000.0, int blockSize = 64)
        : processor (std::make_unique<VesperineProcessor>()), sampleRate (rate), block (blockSize)
    {
        processor->getAnalyzer().stopThread (3000);
        setParameter (*processor, ParameterIds::link, (float) link);
        setParameter (*processor, ParameterIds::role, (float) role);
        processor->prepareToPlay (rate, blockSize);
    }

    ~ProcessorRig()
    {
        if (processor != nullptr)
            setMeasured (nullptr);
    }

    VesperineProcessor& operator*() const { return *processor; }
    VesperineProcessor* operator->() const { return processor.get(); }

    /** Puts a plug-in (prepared at the rig's rate) in place of what Solo runs. */
    void setMeasured (juce::AudioPluginInstance* plugin)
    {
        if (plugin != nullptr)
        {
            plugin->setRateAndBufferSizeDetails (sampleRate, block);
            plugin->prepareToPlay (sampleRate, block);
        }

        const juce::ScopedLock guard (inside (*processor).chainLock());
        inside (*processor).setMeasured (plugin);
    }

    /** Fixes the lag and polarity the comparison aligns with. */
    void setAnalyzerLag (float lag, bool inverted = false)
    {
        processor->getAnalyzer().liveLatency = lag;
        processor->getAnalyzer().liveLatencyFound = true;
        processor->getAnalyzer().liveInverted = inverted;
    }

    /** Processes one block whose samples come from signal (channel, stream position). */
    juce::AudioBuffer<float> process (int numChannels, const std::function<float (int, std::int64_t)>& signal)
    {
        juce::AudioBuffer<float> buffer (numChannels, block);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, signal (ch, position + i));

        position += block;
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return buffer;
    }

    std::unique_ptr<VesperineProcessor> processor;
    double sampleRate;
    int block;
    std::int64_t position = 0;
};

//==============================================================================
/** A repeatable broadband test signal: white noise from a fixed seed, at about -15 dBFS RMS. */
inline float noiseSample (int channel, std::int64_t position)
{
    // A small integer hash, so any sample can be recomputed from its position.
    auto x = (std::uint64_t) position * 0x9E3779B97F4A7C15ull + (std::uint64_t) channel * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return (float) ((double) (x >> 11) / (double) (1ull << 53) * 2.0 - 1.0) * 0.3f;
}

/** noiseSample where the position is not negative, else the silence before the signal began. */
inline float delayedNoise (int channel, std::int64_t position)
{
    return position < 0 ? 0.0f : noiseSample (channel, position);
}

inline float sineSample (double frequency, double rate, std::int64_t position, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate);
}

} // namespace vesperine::test
