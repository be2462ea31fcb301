/*
 * Carries out what the editor's controls ask for. Role, source and monitor choices are written to
 * the parameter tree as gestures; view options go to the processor's editor settings or to the
 * editor's own members, followed by a repaint. Removing a chain's plug-ins keeps a fixed order:
 * their windows close, the instances leave the chain, the measured reference is refreshed, and
 * only then are they destroyed. The text methods at the end turn values and current state into the
 * strings the controls show.
 */
#include "engine/record/NumberText.h"
#include "ui/editor/ParameterGesture.h"
#include "ui/editor/PluginWindows.h"
#include "ui/editor/VesperineEditor.h"

#include <array>

namespace vesperine
{

namespace
{
/** Stored curves take the curve menu's colours in turn, all but the last
    (Chalk): Blue, Lavender, Aqua, Orange, Green, Rose.
*/
constexpr size_t storedCurveColourCount = std::tuple_size_v<decltype (CurveChips::colours)> - 1;
} // namespace

//==============================================================================
void VesperineEditor::setRole (Role role)
{
    setChoiceAsGesture (processorRef.getValueTreeState(), ParameterIds::role, (int) role);
}

void VesperineEditor::setSource (Source source)
{
    setChoiceAsGesture (processorRef.getValueTreeState(), ParameterIds::source, (int) source);

    // The audio file source is the one that needs something more than the parameter: a file to
    // play.
    if (source != Source::audioFile)
        return;

    // The parameter has already changed by now, so cancelling the dialog leaves this source
    // selected without a file.
    if (existingProgramFile() == juce::File())
        chooseProgramFile();
}

void VesperineEditor::setMonitor (int index)
{
    // The buttons read Reference, Processed, Delta; the choices are Processed 0, Reference 1, Delta 2.
    static constexpr std::array<int, 3> choiceOfButton { 1, 0, 2 };

    // An index outside 0 to 2 is ignored, which keeps the table lookup in range. Button 0
    // (Reference) writes choice 1.
    if (juce::isPositiveAndBelow (index, (int) choiceOfButton.size()))
        setChoiceAsGesture (processorRef.getValueTreeState(), ParameterIds::monitor, choiceOfButton[(size_t) index]);
}

void VesperineEditor::selectView (MeasurementView view)
{
    currentView = view;

    // The view's number is also its tab's index, so one tab lights and the rest go dark. Sending
    // no notification keeps this from acting as a click.
    for (size_t i = 0; i < viewTabs.size(); ++i)
        viewTabs[i].setToggleState ((int) i == (int) view, juce::dontSendNotification);

    updateViewControls();
    repaint();
}

// Mode 0 is attack/release and mode 1 the ramp. Both buttons are set from the same number, so they
// can't both be lit.
void VesperineEditor::setDynamicsMode (int mode)
{
    dynamicsRamp = mode == 1;
    attackReleaseButton.setToggleState (mode == 0, juce::dontSendNotification);
    rampButton.setToggleState (mode == 1, juce::dontSendNotification);
    repaint();
}

void VesperineEditor::setHammersteinOrder()
{
    // The ids are the orders themselves. With nothing selected the id is 0, which the limit raises
    // to 2.
    processorRef.getEditorSettings().hammersteinOrders = juce::jlimit (2, 7, orderBox.getSelectedId());
    repaint();
}

void VesperineEditor::setSweepLevel()
{
    // The items' ids are 100 minus their level in dBFS.
    processorRef.getEditorSettings().hammersteinLevel = (float) (100 - sweepLevelBox.getSelectedId());
    repaint();
}

void VesperineEditor::setSweepParameter()
{
    const auto id = sweepParameterBox.getSelectedId();
    // Item ids start at 1 because a ComboBox uses 0 for no selection. Id 1 stores index 0; no
    // selection stores -1 and an empty name.
    processorRef.getEditorSettings().sweepParameter = id - 1;
    processorRef.getEditorSettings().sweepParameterName = id > 0 ? sweepParameterBox.getText() : juce::String();
    repaint();
}

void VesperineEditor::setSweepSteps()
{
    const auto id = sweepStepsBox.getSelectedId();
    // The id is the step count, so 5, 9 and 17 pass unchanged; no selection (0) and other ids
    // below 3 become 2.
    processorRef.getEditorSettings().sweepSteps = id < 3 ? 2 : id;
    repaint();
}

void VesperineEditor::setEqFit()
{
    processorRef.getEditorSettings().showEqFit = eqFitButton.getToggleState();
    repaint();
}

void VesperineEditor::requestRemeasure()
{
    // Raises a flag for the analyzer and measures nothing here. Asking again while the flag is
    // still up changes nothing.
    processorRef.getAnalyzer().remeasureRequest.exchange (true);
}

void VesperineEditor::storeCurve()
{
    const auto& valid = shownSnapshot.pointValid;

    // Without a single valid point there is no curve to keep.
    if (std::none_of (std::begin (valid), std::end (valid), [] (auto v) { return v != 0; }))
        return;

    juce::String base ("Chain");

    // Only a solo instance with a named plug-in lends its name; in the other cases the curve is
    // called "Chain" and a number.
    if (processorRef.getRole() == Role::solo && processorRef.getMeasured() != nullptr
        && processorRef.getMeasured()->getName().isNotEmpty())
        base = processorRef.getMeasured()->getName();

    auto& curves = processorRef.getStoredCurves();
    // Counted before the push, so one number gives both name and colour: with two curves stored,
    // the next is number 3 and takes colour 2. With six stored, 6 % 6 brings it back to colour 0.
    const auto n = curves.size();

    curves.push_back (curveOfSnapshot (shownSnapshot, base + " " + juce::String ((int) n + 1),
                                       juce::Colour (CurveChips::colours[n % storedCurveColourCount].argb)));

    curveChips.repaint();
    repaint();
}

//==============================================================================
void VesperineEditor::openCurrentPluginWindow()
{
    showPluginWindow (firstPluginOf (processorRef.getChains(), processorRef.playedIndex()));
}

void VesperineEditor::removeChainPlugins()
{
    // A plug-in's window must go before its instance, because a plug-in editor refers to the
    // processor behind it.
    hostedWindows.clear();

    auto& chain = *processorRef.getChains()[(size_t) processorRef.playedIndex()];
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> taken;

    while (! chain.slots.empty())
    {
        // Announced while the chain still owns the instance, so the pointer is valid during the
        // call.
        if (processorRef.onPluginRemoving)
            processorRef.onPluginRemoving (chain.slots.front()->instance.get());

        // Ownership moves to the local list, which keeps the instance alive after the chain has
        // let go of it.
        taken.push_back (chain.takeSlot (0));
    }

    processorRef.refreshMeasured();

    // Only now, with nothing measured referring to them any more, the plug-ins go.
    for (auto& plugin : taken)
        plugin.reset();
}

void VesperineEditor::retryBench()
{
    processorRef.getBench().retry();
    retryShown = false;
    retryButton.setVisible (false);
    repaint();
}

void VesperineEditor::onRigChanged()
{
    if (chainRack != nullptr)
        chainRack->update();

    refreshControls();
}

void VesperineEditor::closePluginWindow (juce::AudioPluginInstance* instance)
{
    eraseHostedWindow (hostedWindows, instance);
}

void VesperineEditor::browseSlot (int chain, juce::Rectangle<int> anchor)
{
    // The rectangle arrives in the rack's coordinates and is converted to the editor's, which the
    // browser is placed by.
    if (chainRack != nullptr)
        anchor = getLocalArea (chainRack.get(), anchor);

    toggleBrowser (chain, anchor);
}

bool VesperineEditor::isBackgroundAt (juce::Point<int> point)
{
    // Only the top strip counts, rows 0 to 50 across the editor's full width.
    if (point.x < 0 || point.y < 0 || point.y >= 51 || point.x >= getWidth())
        return false;

    // The point is converted to each child's own space. A hidden child, or one whose hit test lets
    // the point through, returns null and doesn't block it.
    for (auto* child : getChildren())
        if (child->getComponentAt (child->getLocalPoint (this, point)) != nullptr)
            return false;

    return true;
}

//==============================================================================
juce::String VesperineEditor::formatSeconds (float value)
{
    return formatNumber (value, 1, false) + " s";
}

juce::String VesperineEditor::formatDb (float value)
{
    // The flag turns on only above 0.05, about where one decimal starts to read 0.1 instead of
    // 0.0.
    return formatNumber (value, 1, value > 0.05f) + " dB";
}

juce::String VesperineEditor::formatFrequency (float value)
{
    return readoutFrequencyText (value);
}

juce::String VesperineEditor::formatDbfs (float value)
{
    return formatNumber (value, 0, false) + " dBFS";
}

juce::String VesperineEditor::alignmentText() const
{
    return lockButton.getToggleState() ? "held" : "following";
}

juce::String VesperineEditor::testSignalRouteText() const
{
    return processorRef.getRole() == Role::solo ? "into the plugin" : "played at A";
}

juce::String VesperineEditor::filePlaybackText() const
{
    const auto& file = shownResults.audioFile;

    // Without a valid result, the result's own message takes the place of the duration.
    if (file.valid != 0)
        return formatNumber (file.seconds, 1, false) + " s played through";

    return file.message;
}

juce::String VesperineEditor::matchModeText (int index, const juce::String& choiceText)
{
    // Chosen by index and not by text, so these numbers must follow the order of the parameter's
    // choices.
    if (index == 3)
        return "Best null";

    if (index == 1)
        return "Loudness";

    return choiceText;
}

} // namespace vesperine
