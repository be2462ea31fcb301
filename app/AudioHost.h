#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace vesperine
{

class VesperineProcessor;

//==============================================================================
/**
    Plays the standalone program's own VesperineProcessor through an audio
    device, and keeps three standalone settings: "filterState" (the
    processor's state), "audioSetup" (the device set-up) and "playThrough".

    The processor always runs, so the analyser, the bench and the meters see
    the input; the device's outputs stay silent until play-through is on.

    Start-up runs in three steps: the constructor builds the processor (no
    device, nothing in the callback), start() opens the saved or the default
    device, restoreSession() restores the processor's state and hands it to
    the player. A value is written back only once it has been read, so
    quitting part-way through start-up never overwrites the stored state or
    device set-up with defaults.

    Threads: the device callback runs on the device's thread and touches only
    the player and the atomic play-through flag; everything else runs on the
    message thread.

    @code
    auto host = std::make_unique<AudioHost> (settings);
    host->start();
    host->restoreSession();
    ...
    host->saveState();   // also done by the destructor
    @endcode
*/
class AudioHost final : public juce::AudioIODeviceCallback
{
public:
    /** Builds the processor as the standalone wrapper type (several chains),
        disables its non-main buses, sets it to 48000 Hz and 512 samples and
        reads "playThrough" (off when absent). The settings must outlive the host.
    */
    explicit AudioHost (juce::PropertySet& userSettings);

    /** Saves the settings, unregisters from the device manager, takes the
        processor from the player and closes the device.
    */
    ~AudioHost() override;

    /** Registers as the device's callback and opens the device from
        "audioSetup", or the default device when that is absent, unreadable
        or fails to open. Opening no device at all is not an error here: the
        audio panel shows the device manager's state.
    */
    void start();

    /** Restores the processor from "filterState" (skipped when it does not
        decode to at least one byte) and hands the processor to the player,
        which runs it in the callback from then on.
    */
    void restoreSession();

    /** Writes "filterState" (once restored), "audioSetup" (once started) and
        "playThrough" (always).
    */
    void saveState();

    //==============================================================================
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }

    /** The processor, for as long as the host lives. */
    VesperineProcessor& getProcessor() noexcept;

    bool isPlayThroughOn() const noexcept { return playThrough.load(); }

    /** Switches play-through; a device block sees the old or the new value
        whole. Does not save.
    */
    void setPlayThrough (bool on) noexcept { playThrough.store (on); }

    //==============================================================================
    // juce::AudioIODeviceCallback [audio device thread]
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    static constexpr const char* filterStateKey = "filterState";
    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* playThroughKey = "playThrough";

private:
    juce::AudioDeviceManager deviceManager;
    std::atomic<bool> playThrough { false };
    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    bool started = false;
    bool restored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioHost)
};

} // namespace vesperine
