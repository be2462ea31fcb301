// Empty bodies of the editor's operations that are still to be written. Each
// one moves out of this file into its own once it is built.

#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

//==============================================================================
// Timer and readings.
void VesperineEditor::timerCallback() {}
// Returns a default Reading whatever Rd is passed, so a caller still gets a defined object to work
// with.
Reading VesperineEditor::readingFor (Rd) const { return {}; }

//==============================================================================
// Painting, navigation and tooltips.
void VesperineEditor::paint (juce::Graphics&) {}
// The parameters of this and the next two stay unnamed, which keeps the signatures as declared
// without a warning about unused arguments.
void VesperineEditor::paintResponse (juce::Graphics&, juce::Rectangle<int>) {}
void VesperineEditor::paintDynamicsCard (juce::Graphics&, juce::Rectangle<int>, int) {}
void VesperineEditor::paintHarmonicsCard (juce::Graphics&, juce::Rectangle<int>) {}

juce::Rectangle<float> VesperineEditor::drawCard (juce::Graphics&, juce::Rectangle<int>, const juce::String&,
                                                  const juce::String&)
{
    // A zero-sized rectangle at the origin, so a caller that fits its plot into the result has no
    // area to draw in.
    return {};
}

// The same empty area comes back for every point, and an empty rectangle contains none, so a hit
// test against it fails.
juce::Rectangle<float> VesperineEditor::plotAreaAt (juce::Point<float>) const { return {}; }
void VesperineEditor::mouseDown (const juce::MouseEvent&) {}
void VesperineEditor::mouseDrag (const juce::MouseEvent&) {}
void VesperineEditor::mouseUp (const juce::MouseEvent&) {}
void VesperineEditor::mouseDoubleClick (const juce::MouseEvent&) {}
// JUCE's own version hands the wheel on to the parent component; this empty override ends it here.
void VesperineEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
// JUCE shows no tooltip for an empty string.
juce::String VesperineEditor::getTooltip() { return {}; }
// Zero reads as no deviation, not as a missing value: followResults copies it into the readings as
// it is.
float VesperineEditor::responseDeviation() const { return 0.0f; }
// followResults takes an empty summary as one still to be written, so it asks again at each tick
// that has data.
juce::String VesperineEditor::benchSummary() const { return {}; }
juce::String VesperineEditor::liveSummary (const LiveReadings&) const { return {}; }

//==============================================================================
// Actions and the texts of the controls.
void VesperineEditor::setRole (int) {}
void VesperineEditor::setSource (int) {}
void VesperineEditor::setMonitor (int) {}
void VesperineEditor::selectView (int) {}
void VesperineEditor::setDynamicsMode (int) {}
void VesperineEditor::setHammersteinOrder() {}
void VesperineEditor::setSweepLevel() {}
void VesperineEditor::setSweepParameter() {}
void VesperineEditor::setSweepSteps() {}
void VesperineEditor::storeCurve() {}
void VesperineEditor::setEqFit() {}
void VesperineEditor::removeChainPlugins() {}
void VesperineEditor::retryBench() {}
void VesperineEditor::requestRemeasure() {}
void VesperineEditor::openCurrentPluginWindow() {}
void VesperineEditor::onRigChanged() {}
// The pointer is not dereferenced, so null or an instance already deleted makes no difference
// here.
void VesperineEditor::closePluginWindow (juce::AudioPluginInstance*) {}
bool VesperineEditor::isBackgroundAt (juce::Point<int>) { return false; }
void VesperineEditor::browseSlot (int, juce::Rectangle<int>) {}
// This and the other three formatters drop their number, so a text built from them has a blank
// where the value belongs.
juce::String VesperineEditor::formatSeconds (float) { return {}; }
juce::String VesperineEditor::formatDb (float) { return {}; }
juce::String VesperineEditor::formatFrequency (float) { return {}; }
juce::String VesperineEditor::formatDbfs (float) { return {}; }
juce::String VesperineEditor::alignmentText() const { return {}; }
juce::String VesperineEditor::testSignalRouteText() const { return {}; }
juce::String VesperineEditor::filePlaybackText() const { return {}; }
// Hands the caller's text back unchanged, whatever the index, so the control keeps its plain
// choice name.
juce::String VesperineEditor::matchModeText (int, const juce::String& choiceText) { return choiceText; }

//==============================================================================
// Exports and the audio-file chooser.
std::vector<CurveRef> VesperineEditor::collectCurves() const { return {}; }
void VesperineEditor::showExportMenu() {}
void VesperineEditor::handleExportMenuResult (int) {}
void VesperineEditor::chooseProgramFile() {}

//==============================================================================
// Pop-ups and plug-in windows.
void VesperineEditor::toggleAudioPanel() {}
void VesperineEditor::toggleBrowser (int, juce::Rectangle<int>) {}
void VesperineEditor::browseForPluginFile() {}
// loadIntoBrowserChain ends with this call and may pass null when the chain lookup finds no
// plug-in; neither case has an effect here.
void VesperineEditor::showPluginWindow (juce::AudioPluginInstance*) {}

// No hosted window is made yet, so there is none to delete.
void HostedWindowDeleter::operator() (HostedWindow*) const noexcept {}

} // namespace vesperine
