#include "app/AudioHost.h"

#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"
#include "platform/JackLibrary.h"
#include "platform/ThreadRules.h"
#include "processor/VesperineProcessor.h"

#include <climits>

namespace vesperine
{

AudioHost::AudioHost (juce::PropertySet& userSettings)
    : settings (userSettings)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // The wrapper type decides what the processor offers (several chains in
    // the standalone program); it applies to the next processor made only.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<VesperineProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    playThrough = settings.getBoolValue (playThroughKey, false);
}

AudioHost::~AudioHost()
{
    saveState();
    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);
    deviceManager.closeAudioDevice();
}

VesperineProcessor& AudioHost::getProcessor() noexcept
{
    return static_cast<VesperineProcessor&> (*processor);
}

//==============================================================================
void AudioHost::start()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    deviceManager.addAudioCallback (this);

    // Anything but a "DEVICESETUP" document (nothing saved yet, damaged text)
    // opens the default device.
    const auto saved = parseOutsideXml (settings.getValue (audioSetupKey));
    const auto* setup = saved != nullptr && saved->hasTagName ("DEVICESETUP") ? saved.get() : nullptr;

    // The scan below looks for a JACK server too, whatever type is chosen.
    platform::quietJackLibrary();

    // The error is not ours to show: with no device at all the audio panel
    // shows the device manager's state, and the processor still runs its bench.
    deviceManager.initialise (processor->getMainBusNumInputChannels(),
                              processor->getMainBusNumOutputChannels(),
                              setup, true, {}, nullptr);
    started = true;
}

void AudioHost::restoreSession()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // A damaged or foreign value is skipped: the processor keeps its defaults
    // and the next save writes the state it has.
    if (const auto state = decodeMemoryBlockText (settings.getValue (filterStateKey));
        state.has_value() && state->getSize() > 0 && state->getSize() <= (size_t) INT_MAX)
        processor->setStateInformation (state->getData(), (int) state->getSize());

    restored = true;
    player.setProcessor (processor.get());
}

void AudioHost::saveState()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (restored)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        settings.setValue (filterStateKey, state.toBase64Encoding());
    }

    if (started)
    {
        const auto xml = deviceManager.createStateXml();
        settings.setValue (audioSetupKey, xml != nullptr ? writeXmlText (*xml) : juce::String());
    }

    settings.setValue (playThroughKey, playThrough.load());
}

//==============================================================================
void AudioHost::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                  int numInputChannels,
                                                  float* const* outputChannelData,
                                                  int numOutputChannels,
                                                  int numSamples,
                                                  const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);

    // The processor has run either way, so its meters and analyser saw the input.
    if (! playThrough.load())
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (auto* output = outputChannelData[channel])
                juce::FloatVectorOperations::clear (output, numSamples);
}

void AudioHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
}

void AudioHost::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

} // namespace vesperine
