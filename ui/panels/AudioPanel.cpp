/*
 * Mirrors the audio device manager in combo boxes and buttons, and turns the user's choices into
 * device changes. A handler changes the manager or the shell, then refresh() reads the state back,
 * so the controls show what took effect rather than what was clicked. The name, rate and size
 * lists kept by refresh() give the box IDs their meaning, so boxes and lists must be rebuilt
 * together. Bypass stands apart: it follows a parameter through an attachment. getContentHeight()
 * and resized() count the same pixels and must change together.
 */
#include "ui/panels/AudioPanel.h"

#include "engine/record/NumberText.h"
#include "platform/ThreadRules.h"
#include "ui/controls/ComponentKinds.h"
#include "ui/controls/Palette.h"

#include <cmath>

namespace vesperine
{

namespace
{
/** One decimal below 10 ms, whole milliseconds from 10 on. */
juce::String latencyText (double milliseconds)
{
    // 256 samples at 48 kHz last 5.33 ms and read "5.3 ms"; 512 last 10.67 ms and read "11 ms".
    if (milliseconds < 10.0)
        return juce::String (milliseconds, 1) + " ms";

    return juce::String (juce::roundToInt (milliseconds)) + " ms";
}

/** Fills a box with "None" (ID 1) and the non-empty names (position + 2),
    selecting the chosen name's ID, else "None".
*/
void fillDeviceBox (juce::ComboBox& box, const juce::StringArray& names, const juce::String& chosen)
{
    // Silent, here and at the selection below: a notification would run the box's onChange, which
    // applies a setup and refreshes, and so fills the box again.
    box.clear (juce::dontSendNotification);
    box.addItem ("None", 1);

    // A skipped empty name still uses up its ID, so that ID - 2 remains the position in names,
    // which chosenName() relies on.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 2);

    // An empty choice is never looked up, since it could match an empty name that has no item. A
    // chosen device that is no longer listed gives -1 and shows as "None"; the setup itself stays
    // as it was.
    const auto index = chosen.isNotEmpty() ? names.indexOf (chosen) : -1;
    box.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);
}

/** The device name a device box's selection stands for; empty for "None"
    or an ID outside the list.
*/
juce::String chosenName (const juce::ComboBox& box, const juce::StringArray& names)
{
    // The ID is 0 when nothing is selected and 1 for "None". ID 3 gives names[1]; past the end,
    // StringArray's operator[] returns an empty string, so no upper check is needed.
    const auto id = box.getSelectedId();
    return id < 2 ? juce::String() : names[id - 2];
}

const char* const playThroughTip =
    "Play through\nOff, the output stays silent, so a microphone can't feed back into itself. On, the "
    "speakers carry what Vesperine passes on: in Live, the plugin's output.";

const char* const bypassTip = "Bypass\nThe input as it came in, unprocessed and in time with the plugin's "
                              "output, to hear what the plugin does. The same as Listen's Reference.";
} // namespace

//==============================================================================
AudioPanel::AudioPanel (AppShell& s, juce::RangedAudioParameter* monitor)
    : shell (s), deviceManager (s.getDeviceManager()), fonts (VesperineFonts::shared())
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    setKind (playThroughButton, "toggle");
    setKind (bypassButton, "toggle");
    setKind (driverPanelButton, "secondary");

    // The button flips before onClick runs, so the handlers below read the new state.
    playThroughButton.setClickingTogglesState (true);
    bypassButton.setClickingTogglesState (true);
    playThroughButton.setTooltip (playThroughTip);
    bypassButton.setTooltip (bypassTip);

    typeBox.onChange = [this] { chooseDriverType(); };
    inputBox.onChange = [this] { chooseDevice (true); };
    outputBox.onChange = [this] { chooseDevice (false); };

    rateBox.onChange = [this] {
        // IDs are list positions + 1, so an empty selection (ID 0) becomes -1 and is dropped by
        // the range check.
        const auto index = rateBox.getSelectedId() - 1;

        if (juce::isPositiveAndBelow (index, sampleRates.size()))
            applySetup ([rate = sampleRates[index]] (auto& setup) { setup.sampleRate = rate; });
    };

    bufferBox.onChange = [this] {
        const auto index = bufferBox.getSelectedId() - 1;

        if (juce::isPositiveAndBelow (index, bufferSizes.size()))
            applySetup ([size = bufferSizes[index]] (auto& setup) { setup.bufferSize = size; });
    };

    playThroughButton.onClick = [this] {
        shell.setPlayThrough (playThroughButton.getToggleState());
        // Sets the button from the shell's answer and repaints the note, which depends on
        // play-through.
        refresh();
    };

    driverPanelButton.onClick = [this] { openDriverPanel(); };

    if (monitor != nullptr)
    {
        // The parameter's own range: 0 Processed, 1 Reference, 2 Delta. Only
        // Reference is the unprocessed input, so Delta shows Bypass off.
        monitorAttachment = std::make_unique<juce::ParameterAttachment> (
            *monitor,
            [this] (float value) {
            // Set without notification, or the click handler would write the value straight back
            // to the parameter.
            bypassButton.setToggleState (juce::roundToInt (value) == 1, juce::dontSendNotification);
            // The note's wording depends on the Bypass state, and it is painted by the panel, not
            // by the button.
            repaint();
            },
            nullptr);

        // Switching off writes 0, Processed, whatever was heard before: from Delta, one click
        // gives Reference and the next Processed. The complete gesture lets a host record the
        // click as one change.
        bypassButton.onClick = [this] { monitorAttachment->setValueAsCompleteGesture (bypassButton.getToggleState() ? 1.0f : 0.0f); };

        // The attachment reports only later changes, so the button has to be given the present
        // value once.
        monitorAttachment->sendInitialUpdate();
    }

    for (auto* box : { &typeBox, &inputBox, &outputBox, &rateBox, &bufferBox })
        addAndMakeVisible (*box);

    addAndMakeVisible (playThroughButton);
    // Added without being shown: the monitor parameter decides whether this button appears, and
    // refresh() decides for the driver panel button.
    addChildComponent (bypassButton);
    bypassButton.setVisible (monitor != nullptr);
    addChildComponent (driverPanelButton);

    deviceManager.addChangeListener (this);
    refresh();
}

AudioPanel::~AudioPanel()
{
    deviceManager.removeChangeListener (this);
}

void AudioPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager's message arrives asynchronously, so a change made from this panel may refresh
    // it a second time. That does no harm, as refresh() rebuilds everything from scratch.
    refresh();
}

//==============================================================================
void AudioPanel::refresh()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto& types = deviceManager.getAvailableDeviceTypes();
    juce::AudioIODeviceType* currentType = nullptr;
    int currentTypeIndex = -1;

    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            currentType = types[currentTypeIndex = i];

    // With no match for the manager's type, the first one is shown and its devices listed; the
    // manager's own type is not changed by this.
    if (currentType == nullptr && ! types.isEmpty())
        currentType = types[currentTypeIndex = 0];

    typeBox.clear (juce::dontSendNotification);

    // IDs are the positions in types + 1, which chooseDriverType() undoes, so skipping a nameless
    // type must not renumber the rest.
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName().isNotEmpty())
            typeBox.addItem (types[i]->getTypeName(), i + 1);

    // With no types at all the index is still -1, and ID 0 selects nothing.
    typeBox.setSelectedId (currentTypeIndex + 1, juce::dontSendNotification);
    // A single type leaves nothing to choose, so its row disappears from the layout and the
    // height.
    typeBox.setVisible (types.size() >= 2);

    if (currentType != nullptr)
    {
        separateInputsAndOutputs = currentType->hasSeparateInputsAndOutputs();
        // JUCE requires a scan before a type is asked for its device names.
        currentType->scanForDevices();
        inputNames = currentType->getDeviceNames (true);
        outputNames = currentType->getDeviceNames (false);
    }
    else
    {
        separateInputsAndOutputs = true;
        inputNames.clear();
        outputNames.clear();
    }

    const auto setup = deviceManager.getAudioDeviceSetup();
    fillDeviceBox (inputBox, inputNames, setup.inputDeviceName);
    // A type with one list for both directions is chosen in the output box alone, which resized()
    // then labels "Device".
    inputBox.setVisible (separateInputsAndOutputs);
    fillDeviceBox (outputBox, outputNames, setup.outputDeviceName);

    auto* device = deviceManager.getCurrentAudioDevice();
    // Without an open device both lists are empty and the boxes disabled. The copies are kept as
    // members because the boxes' handlers look their IDs up in them.
    sampleRates = device != nullptr ? device->getAvailableSampleRates() : juce::Array<double>();
    bufferSizes = device != nullptr ? device->getAvailableBufferSizes() : juce::Array<int>();
    rateBox.clear (juce::dontSendNotification);
    bufferBox.clear (juce::dontSendNotification);

    const auto currentRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto currentSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;

    for (int i = 0; i < sampleRates.size(); ++i)
    {
        rateBox.addItem (sampleRateText (sampleRates[i]), i + 1);

        // Rates are floating-point, so half a hertz of difference still counts as equal: 44099.8
        // selects 44100. If none matches, the box stays blank.
        if (std::abs (sampleRates[i] - currentRate) < 0.5)
            rateBox.setSelectedId (i + 1, juce::dontSendNotification);
    }

    for (int i = 0; i < bufferSizes.size(); ++i)
    {
        auto text = juce::String (bufferSizes[i]) + " samples";

        // Guards the division, as a device may report no rate. The time is the length of one
        // buffer, without any latency the driver adds.
        if (currentRate > 0.0)
            text << "  (" << latencyText (bufferSizes[i] * 1000.0 / currentRate) << ")";

        bufferBox.addItem (text, i + 1);

        if (bufferSizes[i] == currentSize)
            bufferBox.setSelectedId (i + 1, juce::dontSendNotification);
    }

    rateBox.setEnabled (device != nullptr);
    bufferBox.setEnabled (device != nullptr);
    driverPanelButton.setVisible (device != nullptr && device->hasControlPanel());

    if (device != nullptr)
        summaryText = sampleRateText (currentRate) + palette::separator + juce::String (currentSize)
                    + palette::separator + latencyText (currentSize * 1000.0 / juce::jmax (currentRate, 1.0));
    else if (currentType != nullptr && currentType->getTypeName() == "JACK" && inputNames.isEmpty()
             && outputNames.isEmpty())
        // JACK's devices are the running server's clients: none at all means
        // there was no server to ask.
        summaryText = "No JACK server running";
    else
        summaryText = "No device";

    playThroughButton.setToggleState (shell.isPlayThroughOn(), juce::dontSendNotification);

    // The layout below must be called by hand: JUCE calls resized() only when the size changes,
    // yet rows can swap or a label change while the height stays the same.
    if (onContentChanged)
        onContentChanged();

    resized();
    repaint();
}

void AudioPanel::applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    // Starting from the current setup keeps every field that change does not touch, such as the
    // buffer size when only the rate is chosen.
    auto setup = deviceManager.getAudioDeviceSetup();
    change (setup);
    // The true marks the setup as the user's own choice, which the manager keeps for its saved
    // state. The result is empty on success, which also clears an older error.
    errorText = deviceManager.setAudioDeviceSetup (setup, true);
    refresh();
}

void AudioPanel::chooseDriverType()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    const auto index = typeBox.getSelectedId() - 1;

    if (juce::isPositiveAndBelow (index, types.size()))
    {
        // This call returns no error text, so only an error left from an earlier change is
        // cleared.
        deviceManager.setCurrentAudioDeviceType (types[index]->getTypeName(), true);
        errorText.clear();
    }

    refresh();
}

void AudioPanel::chooseDevice (bool input)
{
    const auto name = input ? chosenName (inputBox, inputNames) : chosenName (outputBox, outputNames);

    // Capturing by reference is sound because applySetup() runs the lambda before it returns. An
    // empty name, from "None", switches that direction off. The default channels are asked for
    // again because a channel selection made for the old device need not fit the new one.
    applySetup (
        [&] (auto& setup) {
        // A type with one list of devices uses the same device both ways.
        if (input || ! separateInputsAndOutputs)
        {
            setup.inputDeviceName = name;
            setup.useDefaultInputChannels = true;
        }

        if (! input)
        {
            setup.outputDeviceName = name;
            setup.useDefaultOutputChannels = true;
        }
    });
}

void AudioPanel::openDriverPanel()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        if (device->hasControlPanel() && device->showControlPanel())
        {
            // The driver's settings changed under the open device: open it afresh.
            deviceManager.closeAudioDevice();
            // Restarting does nothing while a device is open, hence the close first. Closing
            // destroys the device, so the pointer must not be used from here on.
            deviceManager.restartLastAudioDevice();
        }
    }

    refresh();
}

//==============================================================================
int AudioPanel::getContentHeight() const
{
    // The fixed parts of resized(): margins 28, title and gap 28, divider with its gaps 15,
    // buttons and gap 36, note 32. A row is 28 plus a gap of 8, so four visible rows make 139 +
    // 144 = 283.
    auto height = 139;

    for (const auto* row : std::initializer_list<const juce::Component*> { &typeBox, &inputBox, &outputBox, &rateBox,
                                                                           &bufferBox, &driverPanelButton })
        if (row->isVisible())
            height += 36;

    return errorText.isNotEmpty() ? height + 32 : height;
}

juce::String AudioPanel::getNoteText() const
{
    // Tested before Bypass, because with a silent output it makes no difference which signal is
    // selected.
    if (! shell.isPlayThroughOn())
        return "The output is silent, so a microphone can't feed back into itself. Turn it on to hear the plugin.";

    if (bypassButton.isVisible() && bypassButton.getToggleState())
        return "The speakers carry the input as it came in, unprocessed. Mind the feedback with a microphone near "
               "them.";

    return "The speakers carry only what Vesperine passes on: in Live, the plugin's output. Mind the feedback with "
           "a microphone near them.";
}

void AudioPanel::resized()
{
    // Strips are cut from the top in the order they appear, and a hidden row takes neither space
    // nor an entry in rows. At 380 px the area is 348 wide: 92 for a label, 256 for its box.
    auto area = getLocalBounds().reduced (16, 14);

    titleArea = area.removeFromTop (18);
    area.removeFromTop (10);

    rows.clear();

    const std::pair<juce::ComboBox*, juce::String> boxes[] = {
        { &typeBox, "Driver" },
        { &inputBox, "Input" },
        { &outputBox, separateInputsAndOutputs ? "Output" : "Device" },
        { &rateBox, "Sample rate" },
        { &bufferBox, "Buffer" },
    };

    for (const auto& [box, label] : boxes)
    {
        if (! box->isVisible())
            continue;

        auto row = area.removeFromTop (28);
        rows.push_back ({ label, row.removeFromLeft (92) });
        box->setBounds (row);
        area.removeFromTop (8);
    }

    if (driverPanelButton.isVisible())
    {
        const auto row = area.removeFromTop (28);
        // Keeps the button at the right edge, 128 px wide or as wide as the row if that is
        // narrower.
        driverPanelButton.setBounds (row.withLeft (row.getRight() - juce::jmin (128, row.getWidth())));
        area.removeFromTop (8);
    }

    errorArea = errorText.isNotEmpty() ? area.removeFromTop (32) : juce::Rectangle<int>();

    area.removeFromTop (2);
    dividerArea = area.removeFromTop (1);
    area.removeFromTop (12);

    auto buttons = area.removeFromTop (28);
    playThroughButton.setBounds (buttons.removeFromLeft (112));
    buttons.removeFromLeft (8);
    bypassButton.setBounds (buttons.removeFromLeft (84));

    area.removeFromTop (8);
    noteArea = area.removeFromTop (32);
}

void AudioPanel::paint (juce::Graphics& g)
{
    // Half a pixel in, so that the one-pixel outline falls on whole pixels and is not cut at the
    // edge.
    const auto card = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (palette::raised);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (card, 8.0f, 1.0f);

    g.setFont (fonts->font (13.0f, 600));
    g.setColour (palette::text);
    g.drawText ("Audio", titleArea, juce::Justification::centredLeft, true);

    g.setFont (fonts->font (11.0f, 500));
    g.setColour (palette::textDim);
    g.drawText (summaryText, titleArea, juce::Justification::centredRight, true);

    g.setFont (fonts->font (12.0f, 400));
    g.setColour (palette::textSoft);

    for (const auto& row : rows)
        g.drawText (row.label, row.area, juce::Justification::centredLeft, true);

    g.setFont (fonts->font (11.5f, 400));

    if (errorText.isNotEmpty())
    {
        g.setColour (palette::bad);
        // At most two lines, and the scale of 1.0 forbids squeezing the letters to fit more in.
        g.drawFittedText (errorText, errorArea, juce::Justification::topLeft, 2, 1.0f);
    }

    g.setColour (palette::grid);
    g.fillRect (dividerArea);

    g.setColour (palette::textMuted);
    g.drawFittedText (getNoteText(), noteArea, juce::Justification::topLeft, 2, 1.0f);
}

} // namespace vesperine
