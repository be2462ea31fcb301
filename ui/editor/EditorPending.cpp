// Empty bodies of the editor's operations that are still to be written. Each
// one moves out of this file into its own once it is built.

#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

//==============================================================================
// Timer and readings.

//==============================================================================
// Painting, navigation and tooltips.
void VesperineEditor::paint (juce::Graphics&) {}
void VesperineEditor::paintResponse (juce::Graphics&, juce::Rectangle<int>) {}
void VesperineEditor::paintDynamicsCard (juce::Graphics&, juce::Rectangle<int>, int) {}
void VesperineEditor::paintHarmonicsCard (juce::Graphics&, juce::Rectangle<int>) {}

juce::Rectangle<float> VesperineEditor::drawCard (juce::Graphics&, juce::Rectangle<int>, const juce::String&,
                                                  const juce::String&)
{
    return {};
}

juce::Rectangle<float> VesperineEditor::plotAreaAt (juce::Point<float>) const { return {}; }
void VesperineEditor::mouseDown (const juce::MouseEvent&) {}
void VesperineEditor::mouseDrag (const juce::MouseEvent&) {}
void VesperineEditor::mouseUp (const juce::MouseEvent&) {}
void VesperineEditor::mouseDoubleClick (const juce::MouseEvent&) {}
void VesperineEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
juce::String VesperineEditor::getTooltip() { return {}; }

} // namespace vesperine
