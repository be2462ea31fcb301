#include "results/ExportRunner.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

ExportRunner::ExportRunner (Editor editorToRead, ExportFileChooser chooserToUse, Report reportToUse,
                            juce::File folderToSuggest)
    : editor (std::move (editorToRead)),
      chooser (std::move (chooserToUse)),
      folder (std::move (folderToSuggest)),
      report (std::move (reportToUse))
{
}

void ExportRunner::finish (const ExportOutcome& outcome) const
{
    if (outcome.failed() && report)
        report (outcome);
}

void ExportRunner::handleExportMenuResult (int itemId)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    using Kind = ExportCommand::Kind;

    const auto command = exportCommandForId (itemId);

    if (command.kind == Kind::none)
        return;

    const auto baseName = exportBaseName (editor.measuredRigName());
    const auto view = editor.currentView();

    // The image shows the editor as it is now, before the dialog covers it.
    juce::Image snapshot;

    if (command.kind == Kind::image)
        snapshot = editor.snapshot();

    // A folder that is not there (a fresh account has no Documents folder)
    // would make the suggested name fail to save: the home folder is offered.
    const auto start = folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dialog = exportDialogFor (command, baseName, view, editor.inputs().curves, start);

    if (! dialog.has_value())
        return;

    chooser (*dialog, [this, command, baseName, view, snapshot] (const juce::File& chosen) {
        if (chosen == juce::File())
            return;

        switch (command.kind)
        {
            case Kind::curvesCsv: finish (writeDataExport (chosen, false, baseName, editor.inputs())); break;
            case Kind::measurementsJson: finish (writeDataExport (chosen, true, baseName, editor.inputs())); break;
            case Kind::view: finish (writeViewExport (chosen, view, editor.inputs())); break;
            case Kind::frd: finish (writeFrdExport (chosen, command.curveIndex, baseName, editor.inputs())); break;
            case Kind::image: finish (writeImageExport (chosen, snapshot)); break;
            case Kind::none: break;
        }
    });
}

} // namespace vesperine
