#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

//==============================================================================
/** The parts of an audio processor that Vesperine's own processors do not use:
    no editor, no MIDI, no tail, one nameless program, nothing to prepare or
    release and an empty state. The plug-in's processor, the rigs and the test
    plug-ins derive from this (over juce::AudioProcessor or
    juce::AudioPluginInstance) and override only what they are about.
*/
template <typename Base = juce::AudioProcessor>
class ProcessorDefaults : public Base
{
public:
    using Base::Base;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace vesperine
