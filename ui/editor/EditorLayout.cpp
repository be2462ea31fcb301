#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

juce::Point<int> VesperineEditor::restoredSize (const SizeInputs& inputs)
{
    return { minimumWidth (inputs.hasRack), defaultHeight };
}

void VesperineEditor::applyRestoredSize()
{
    const auto m = minimumWidth (chainRack != nullptr);
    setResizable (true, true);
    setResizeLimits (m, minimumHeight, maximumWidth, maximumHeight);
    setSize (m, defaultHeight);
}

void VesperineEditor::resized() {}

} // namespace vesperine
