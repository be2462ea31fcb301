/*
 * Brings the editor's controls in line with its mode flags, the stored settings and the loaded
 * plug-in. refreshControls() is the full pass: it sets visibility and texts, points the read-out
 * strip at the list of readings for the current source, calls updateViewControls() for the boxes
 * of single bench views and finally lays everything out. The settings belong to the processor, and
 * the strip works on them through a pointer, so a change to its choice is a change to the stored
 * state.
 */
#include "ui/editor/VesperineEditor.h"

#include "ui/controls/Palette.h"

#include <algorithm>

namespace vesperine
{

namespace
{
// Leaves a button alone when its text already matches, so a refresh can call this every time.
void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}
} // namespace

// Gives the stored program file, or an empty juce::File when the path is empty, relative, missing
// or a directory. Callers compare the result with juce::File().
juce::File VesperineEditor::existingProgramFile() const
{
    const auto& path = processorRef.getProgramFile();

    // The path is checked for being absolute before a juce::File is built from it, because that
    // constructor expects an absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return {};

    return juce::File (path);
}

void VesperineEditor::refreshControls()
{
    // Two conditions recur below: rows needs measurements on show, rig needs the solo mode with a
    // plug-in loaded.
    const auto rows = showsMeasurements && ! inputOnly;
    const auto rig = solo && processorRef.getMeasured() != nullptr;

    for (auto* row : { &listenRow, &gainMatchRow, &matchTimeRow, &deltaTrimRow, &alignmentRow })
        row->setVisible (rows);

    readoutStrip.setVisible (showsMeasurements);

    // The strip's readings: what the source offers, the stored choice trimmed
    // to it in place so that the state saves the trimmed choice.
    readoutStrip.sourceIndex = fromBench ? ReadoutSource::testBench
                             : inputOnly ? ReadoutSource::input
                             : fromFile  ? ReadoutSource::audioFile
                                         : ReadoutSource::live;
    // The bench wins over the input-only mode, as in the source choice above. Live and audio file
    // share one list, so a choice trimmed under one of them stays trimmed under the other.
    readoutStrip.chosen = fromBench ? &processorRef.getEditorSettings().readoutsBench
                                    : (inputOnly ? &processorRef.getEditorSettings().readoutsSignal : &processorRef.getEditorSettings().readoutsLive);
    readoutStrip.available = offeredReadings (readoutStrip.sourceIndex);
    {
        auto& chosen = *readoutStrip.chosen;
        const auto& offered = readoutStrip.available;
        // Keeps the order of what remains: a choice of 1, 4, 7 with 1 and 7 on offer becomes 1, 7.
        // The available list has to be set before this runs.
        chosen.erase (std::remove_if (chosen.begin(), chosen.end(),
                                      [&offered] (int id) { return std::find (offered.begin(), offered.end(), id) == offered.end(); }),
                      chosen.end());
    }

    for (auto* row : { &testSignalRow, &frequencyRow, &levelRow })
        row->setVisible (! fromFile && ! inputOnly);

    audioFileRow.setVisible (fromFile);

    const auto programFile = existingProgramFile();
    setTextIfChanged (audioFileButton, programFile != juce::File() ? programFile.getFileName()
                                                                   : "Choose a file" + palette::ellipsis);

    testSignalRow.setCaption (fromBench ? "Live test signal" : "Test signal");
    linkBox.setVisible (! solo);

    for (auto* button : { &benchButton, &fileButton, &liveButton })
        button->setVisible (rig);

    for (auto& tab : viewTabs)
        tab.setVisible (fromBench);

    // The element type is spelled out so that pointers to different component classes fit in one
    // list.
    for (auto* tool : std::initializer_list<juce::Component*> { &storeButton, &normaliseButton, &eqFitButton,
                                                                &exportButton, &curveChips })
        tool->setVisible (rows);

    // A chain rack takes the place of the single plug-in's picker, remove and window buttons, so
    // these show only without one.
    pluginPicker.setVisible (solo && chainRack == nullptr);
    removeButton.setVisible (rig && chainRack == nullptr);
    pluginWindowButton.setVisible (rig && chainRack == nullptr);

    if (chainRack != nullptr)
        chainRack->setVisible (solo);

    const auto rigName = processorRef.getMeasured() != nullptr ? processorRef.getMeasured()->getName() : juce::String();
    setTextIfChanged (pluginPicker, rigName.isNotEmpty() ? rigName : "Load plugin" + palette::ellipsis);

    // Setting the flag does not redraw the picker, so it is repainted here, and just when the flag
    // flips.
    if (pluginPicker.hasValue != rigName.isNotEmpty())
    {
        pluginPicker.hasValue = rigName.isNotEmpty();
        pluginPicker.repaint();
    }

    // The layout runs last, once all visibilities and texts are settled.
    updateViewControls();
    resized();
}

void VesperineEditor::updateViewControls()
{
    sweepParameterBox.setVisible (fromBench && currentView == MeasurementView::settingSweep);
    sweepStepsBox.setVisible (fromBench && currentView == MeasurementView::settingSweep);
    orderBox.setVisible (fromBench && currentView == MeasurementView::hammerstein);
    sweepLevelBox.setVisible (fromBench && currentView == MeasurementView::hammerstein);
    dynamicsModeBox.setVisible (fromBench && currentView == MeasurementView::dynamics);

    // The setting list follows the measured chain, not each visit to the view,
    // so a choice stays selected while the same plug-ins stay loaded. Its ids
    // are positions in the full parameter list plus one.
    if (processorRef.getMeasuredSignature() != sweepListSignature)
    {
        // Remembered before the refill, so the list is built once per signature even when no
        // plug-in is loaded and it stays empty. Clearing sends no notification, so it does not
        // pass for a user's choice.
        sweepListSignature = processorRef.getMeasuredSignature();
        sweepParameterBox.clear (juce::dontSendNotification);

        if (auto* rig = processorRef.getMeasured())
        {
            const auto& parameters = rig->getParameters();

            for (int i = 0; i < parameters.size(); ++i)
            {
                auto* parameter = parameters[i];

                // Skipped parameters leave gaps in the ids but do not shift them: if the second of
                // three is not automatable, the items get ids 1 and 3. Id 0 means no selection in
                // a juce::ComboBox, hence the plus one.
                if (! parameter->isAutomatable())
                    continue;

                const auto name = parameter->getName (48);

                if (name.isNotEmpty())
                    sweepParameterBox.addItem (name, i + 1);
            }
        }
    }

    // Position and name must both match, since another plug-in can have a different parameter at
    // the same position. A stored 4 looks for id 5 and selects it only if that item bears the
    // stored name; otherwise nothing is selected and the setting keeps its value.
    const auto storedId = processorRef.getEditorSettings().sweepParameter + 1;
    const auto index = processorRef.getEditorSettings().sweepParameter >= 0 ? sweepParameterBox.indexOfItemId (storedId) : -1;
    const auto matches = index >= 0 && sweepParameterBox.getItemText (index) == processorRef.getEditorSettings().sweepParameterName;
    sweepParameterBox.setSelectedId (matches ? storedId : 0, juce::dontSendNotification);

    sweepStepsBox.setSelectedId (processorRef.getEditorSettings().sweepSteps, juce::dontSendNotification);
}

} // namespace vesperine
