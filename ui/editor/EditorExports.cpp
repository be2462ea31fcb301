/*
 * Opens the editor's file dialogs and menus and acts on their results. Dialogs pass through
 * openFileDialog and the export menu through showPopupMenu; each hands over to a replacement
 * function if one is set and otherwise uses an asynchronous dialog or menu, so a result can arrive
 * long after the caller has returned. The callbacks that end in editor methods therefore test a
 * SafePointer first. An export runs from the menu to a runner made on first use, which comes back
 * to openFileDialog for its own dialog.
 */
#include "results/ExportRunner.h"
#include "results/StatusLine.h"
#include "results/ViewCsvExports.h"
#include "ui/controls/Icons.h"
#include "ui/editor/ExportFailureBox.h"
#include "ui/editor/ParameterGesture.h"
#include "ui/editor/VesperineEditor.h"

namespace vesperine
{

//==============================================================================
void VesperineEditor::openFileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                      int flags, std::function<void (const juce::File&)> onChosen)
{
    // A replacement takes over the whole request, including the duty to call onChosen; the dialogs
    // held here are left as they are.
    if (fileDialog)
    {
        fileDialog (title, start, patterns, flags, std::move (onChosen));
        return;
    }

    // Replacing the held chooser destroys the earlier one with its callback, so
    // an earlier dialog can never deliver a result.
    fileChooser.reset();
    // A bundle dialog makes its callback last and from local copies, so that callback may open
    // another dialog and destroy the one it came from here.
    bundleDialog.reset();

    constexpr auto filesAndFolders = juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::canSelectDirectories;

    // Both bits must be set. chooseProgramFile passes only canSelectFiles, so its request goes on
    // to the chooser below.
    if ((flags & filesAndFolders) == filesAndFolders)
    {
        bundleDialog = std::make_unique<BundleFileDialog> (title, start, patterns, std::move (onChosen));
        return;
    }

    // Held as a member because launchAsync returns at once and the chooser must live until the
    // user answers. The final argument asks for the platform's own dialog.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, patterns, true);
    fileChooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser) {
        // A cancelled dialog gives an empty file, so every onChosen has to accept one.
        onChosen (chooser.getResult());
    });
}

void VesperineEditor::showPopupMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                     std::function<void (int)> onResult)
{
    if (menuShower)
        menuShower (menu, options, std::move (onResult));
    else
        menu.showMenuAsync (options, std::move (onResult));
}

//==============================================================================
std::vector<CurveRef> VesperineEditor::collectCurves() const
{
    // The qualified name selects the free function; a plain call would find this method and not
    // compile with arguments.
    return vesperine::collectCurves (shownSnapshot, chainCurves, processorRef.getStoredCurves());
}

void VesperineEditor::showExportMenu()
{
    juce::PopupMenu menu, frdMenu;
    menu.setLookAndFeel (&menuLook);
    frdMenu.setLookAndFeel (&menuLook);

    // Only a bench result can have measurements to report as not held; otherwise the list stays
    // empty.
    const auto notHeld = fromBench && shownResults.measured != 0 ? measurementsNotHeld (shownResults) : juce::StringArray();

    for (const auto& item : exportMenuItems (fromBench, currentView, viewCsvHasResult (currentView, shownResults),
                                             collectCurves(), notHeld))
    {
        // FRD items are gathered in their own menu. The notInEverything line is added disabled,
        // whatever its item says, so it can be read but not picked.
        if (item.inFrdSubmenu)
            frdMenu.addItem (item.id, item.text, item.enabled, false);
        else if (item.id == exportMenuIds::notInEverything)
            addMenuItem (menu, item.id, item.text, nullptr, item.subtitle, false);
        else
            addMenuItem (menu, item.id, item.text,
                         makeIconDrawable (item.id == exportMenuIds::measurementsJson ? bracesIcon() : tableIcon()),
                         item.subtitle, item.enabled);
    }

    // Added after the loop because the submenu is copied in at this point; items added to frdMenu
    // later wouldn't appear.
    menu.addSubMenu (frdSubmenuName, frdMenu, true);

    // The menu is dismissed with 0 when the editor goes; the safe pointer keeps
    // that late call away from a deleted editor.
    showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&exportButton),
                   [safe = juce::Component::SafePointer<VesperineEditor> (this)] (int result) {
        if (safe != nullptr)
            safe->handleExportMenuResult (result);
    });
}

void VesperineEditor::handleExportMenuResult (int result)
{
    // Created once and then kept. It is given callbacks and not values, so each export reads the
    // editor's state as it is at that moment.
    if (exports == nullptr)
    {
        ExportRunner::Editor reads {
            [this] { return processorRef.getMeasured() != nullptr ? processorRef.getMeasured()->getName() : juce::String(); },
            [this] { return currentView; },
            [this] {
            ExportInputs inputs (shownSnapshot, shownResults);
            // A pointer to the editor's own member, so the inputs must not outlive the editor.
            inputs.eqFit = &eqFit;
            inputs.curves = collectCurves();
            inputs.showingBench = fromBench;
            inputs.showingAudioFile = fromFile;
            inputs.sampleRate = processorRef.getPreparedSampleRate();
            inputs.hammersteinOrders = processorRef.getEditorSettings().hammersteinOrders;
            inputs.problem = problemText (readoutInputs());
            inputs.summary = summaryText;
            return inputs;
            },
            [this] { return takeExportSnapshot (*this); },
            };

        exports = std::make_unique<ExportRunner> (
            std::move (reads), [this] (const ExportDialog& dialog, std::function<void (const juce::File&)> onChosen) {
                openFileDialog (dialog.title, dialog.initialFile, dialog.pattern, ExportDialog::flags,
                                std::move (onChosen));
            },
            showExportFailure);
    }

    // Dismissing the menu arrives here too, as 0, and is passed on like any choice.
    exports->handleExportMenuResult (result);
}

//==============================================================================
void VesperineEditor::chooseProgramFile()
{
    openFileDialog ("Audio file to play through the plugin", existingProgramFile(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [safe = juce::Component::SafePointer<VesperineEditor> (this)] (const juce::File& chosen) {
        // The editor is tested first because the other steps use it. An empty path means the user
        // cancelled, and then file and source stay unchanged.
        if (safe == nullptr || chosen.getFullPathName().isEmpty() || ! chosen.existsAsFile())
            return;

        // The file is set before the source, so that it is in place when the source changes. The
        // parameter is written directly, as setSource could open this dialog again.
        safe->processorRef.setProgramFile (chosen.getFullPathName());
        setChoiceAsGesture (safe->processorRef.getValueTreeState(), ParameterIds::source, (int) Source::audioFile);
        safe->refreshControls();
    });
}

} // namespace vesperine
