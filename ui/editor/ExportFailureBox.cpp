#include "ui/editor/ExportFailureBox.h"

namespace vesperine
{

void showExportFailure (const ExportOutcome& outcome)
{
    if (outcome.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, outcome.failureTitle,
                                                outcome.file.getFullPathName());
}

} // namespace vesperine
