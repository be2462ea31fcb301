/*
 * Opens at 480 by 240 pixels and centres one line of white text on a dark ground, joined afresh
 * from the product configuration at each repaint.
 */
#include "processor/PlaceholderEditor.h"

#include "processor/ProductConfig.h"

namespace vesperine
{

PlaceholderEditor::PlaceholderEditor (juce::AudioProcessor& processor)
    : AudioProcessorEditor (processor)
{
    setSize (480, 240);
}

void PlaceholderEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d21));
    g.setColour (juce::Colours::white);
    g.setFont (18.0f);
    g.drawText (productConfig().name + " " + productConfig().version, getLocalBounds(), juce::Justification::centred);
}

} // namespace vesperine
