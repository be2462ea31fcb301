/*
 * Words a failed export for the user and shows it in a warning box.
 */
#include "ui/editor/ExportFailureBox.h"

namespace vesperine
{

juce::String exportFailureMessage (const ExportOutcome& outcome)
{
    const auto path = outcome.file.getFullPathName();
    // Without a reason the path stands alone, with no blank line after it.
    return outcome.reason.isEmpty() ? path : path + "\n\n" + outcome.reason;
}

void showExportFailure (const ExportOutcome& outcome)
{
    if (outcome.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, outcome.failureTitle,
                                                exportFailureMessage (outcome));
}

} // namespace vesperine
