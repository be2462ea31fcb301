#pragma once

#include "ui/shell/AppShell.h"
#include "ui/controls/VesperineFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The standalone program's audio-device pop-up: a card 380 px wide in which
    the user chooses the driver type, the input and output device, the sample
    rate and the buffer size, switches play-through, and can listen to the
    unprocessed input ("Bypass", the monitor parameter's Reference). A note
    under the buttons says what the speakers carry and warns of feedback.

    It changes the device through the shell's juce::AudioDeviceManager, listens
    to that manager's change broadcasts, and keeps its own size rule
    (getContentHeight()); the opener only places it, re-placing it whenever
    onContentChanged is called.

    Message thread only.
*/
class AudioPanel final : public juce::Component,
                         private juce::ChangeListener
{
public:
    /** Builds the panel for the shell's device manager. monitor is the
        processor's "monitor" parameter (0 Processed, 1 Reference, 2 Delta);
        without it the Bypass button is hidden.
    */
    AudioPanel (AppShell& shell, juce::RangedAudioParameter* monitor);

    /** Stops listening to the device manager before anything else goes. */
    ~AudioPanel() override;

    /** Called near the end of every refresh(), before the layout, so that the
        opener can resize and re-place the panel. Empty until set.
    */
    std::function<void()> onContentChanged;

    /** Rebuilds every list, selection, visibility and text from the device
        manager and the shell, then calls onContentChanged, lays out and repaints.
    */
    void refresh();

    /** The panel's width, which never changes. */
    static constexpr int width = 380;

    /** The height that the layout fills exactly: 139, plus 36 for each
        visible row (the five boxes and "Driver panel"), plus 32 while an
        error shows.
    */
    int getContentHeight() const;

    /** The monitoring note painted under the buttons. */
    juce::String getNoteText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A visible device row's label and where it is painted. */
    struct Row
    {
        juce::String label;
        juce::Rectangle<int> area;
    };

    //==============================================================================
    // The controls: the opener reads their visibility to size the panel.

    juce::ComboBox typeBox, inputBox, outputBox, rateBox, bufferBox;
    juce::TextButton playThroughButton { "Play through" };
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton driverPanelButton { "Driver panel" };

    //==============================================================================
    // What refresh() and resized() leave for painting; read-only outside.

    juce::String errorText;   ///< the last device change's error; empty after a success
    juce::String summaryText; ///< shown right of the title: rate, buffer and latency, "No device" or why not
    bool separateInputsAndOutputs = true;
    std::vector<Row> rows;
    juce::Rectangle<int> titleArea, dividerArea, noteArea, errorArea;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Lets change modify the current device setup, applies it, keeps the
        error it returns and refreshes.
    */
    void applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);

    void chooseDriverType();
    void chooseDevice (bool input);
    void openDriverPanel();

    AppShell& shell;
    juce::AudioDeviceManager& deviceManager;
    std::shared_ptr<VesperineFonts> fonts;

    // Declared after the button it binds, so that it goes first.
    std::unique_ptr<juce::ParameterAttachment> monitorAttachment;

    juce::StringArray inputNames, outputNames;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPanel)
};

} // namespace vesperine
