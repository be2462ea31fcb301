#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

void VesperineEditor::refreshControls() {}
void VesperineEditor::updateViewControls() {}

} // namespace vesperine
