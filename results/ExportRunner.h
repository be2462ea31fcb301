#pragma once

#include "results/ExportWriters.h"

#include <functional>

namespace vesperine
{

//==============================================================================
/**
    The road of one export, from the menu's chosen id to the written file: it
    picks the command, suggests the file, opens the save dialog through the
    chooser it was given and, once a file is chosen, runs the writer and
    reports a failure.

    What the dialog's callback keeps is fixed when the item is chosen (the
    base name, the open view, the curve index and the image); everything else
    is read from the editor when the file has been chosen.

    The editor owns the runner and the file dialog that the chooser opens, so
    no callback outlives it. The dialogs themselves (the save dialog, the
    warning box of a failed export) are the interface's: the runner is given
    them as functions. Message thread only.

    @code
    exports = std::make_unique<ExportRunner> (ExportRunner::Editor {
        [this] { return measuredRigName(); },
        [this] { return currentView; },
        [this] { return exportInputs(); },
        [this] { return takeExportSnapshot (*this); } },
        [this] (const ExportDialog& dialog, auto onChosen) {
            openFileDialog (dialog.title, dialog.initialFile, dialog.pattern, ExportDialog::flags,
                            std::move (onChosen));
        },
        showExportFailure);
    exportMenu.showMenuAsync (options, [this] (int id) { exports->handleExportMenuResult (id); });
    @endcode
*/
class ExportRunner final
{
public:
    /** What the runner reads of the editor, each at the moment it needs it. */
    struct Editor
    {
        std::function<juce::String()> measuredRigName; ///< empty when nothing is measured
        std::function<int()> currentView;
        std::function<ExportInputs()> inputs;
        std::function<juce::Image()> snapshot;
    };

    using Report = std::function<void (const ExportOutcome&)>;

    /** report is called with each failed export; empty: a failure is not shown. */
    ExportRunner (Editor editor, ExportFileChooser chooser, Report report,
                  juce::File folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    /** Runs the item with this id: 1 and 2 the curves CSV and the document,
        3 the image, 5 the open view's CSV, 100 + i the FRD file of curve i;
        any other id does nothing.
    */
    void handleExportMenuResult (int itemId);

private:
    void finish (const ExportOutcome& outcome) const;

    Editor editor;
    ExportFileChooser chooser;
    juce::File folder;
    Report report;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportRunner)
};

} // namespace vesperine
