#pragma once

#include "engine/dsp/EqFit.h"
#include "engine/record/BenchResults.h"
#include "results/CurveRef.h"
#include "results/ExportFile.h"
#include "results/ExportMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    What the export writers read of the editor when the user has chosen a
    file. The editor fills it from its own copies on the message thread; the
    references and the curve list are used within the one call.
*/
struct ExportInputs
{
    ExportInputs (const AnalysisSnapshot& displayed, const BenchResults& results) noexcept
        : displayedSnapshot (displayed), benchResults (results)
    {
    }

    const AnalysisSnapshot& displayedSnapshot; ///< the snapshot the views show
    const BenchResults& benchResults;          ///< the editor's copy of the bench record
    const EqFit* eqFit = nullptr;              ///< the editor's EQ fit, or null
    std::vector<CurveRef> curves;              ///< collectCurves, taken now
    bool showingBench = false;
    bool showingAudioFile = false;
    double sampleRate = 0.0;   ///< the processor's current rate
    int hammersteinOrders = 2; ///< the processor's model order setting

    /** What the editor tells of a measurement that went wrong (problemText);
        empty while all is well. The document carries it.
    */
    juce::String problem;
    juce::String summary; ///< the paragraph the editor shows of these results, whole
};

/** How one export ended. */
struct ExportOutcome
{
    enum class Status
    {
        nothing, ///< cancelled, or the curve is gone: nothing written, nothing to say
        written,
        failed
    };

    Status status = Status::nothing;
    juce::File file;           ///< the file written, or the one that could not be
    juce::String failureTitle; ///< the warning box's title when failed
    juce::String reason;       ///< why it failed, as a sentence (the system's words where it gave them)

    bool failed() const noexcept { return status == Status::failed; }
};

//==============================================================================
/** The curves CSV (asJson false) or the measurements document (true) into the
    chosen file. The document passes the bench record only on the test bench
    and with an audio file.
*/
ExportOutcome writeDataExport (const juce::File& chosen, bool asJson, const juce::String& baseName,
                               const ExportInputs& inputs, const ExportStreamOpener& openStream = {});

/** Curve curveIndex of the inputs' curves as an FRD file; entry 0 ("Current")
    is labelled with the base name. Writes nothing when the index is no longer
    below the number of curves.
*/
ExportOutcome writeFrdExport (const juce::File& chosen, int curveIndex, const juce::String& baseName,
                              const ExportInputs& inputs, const ExportStreamOpener& openStream = {});

/** The CSV of the view that was open when the item was chosen; nothing is
    written while that view has no valid result (viewCsvHasResult).
*/
ExportOutcome writeViewExport (const juce::File& chosen, MeasurementView view, const ExportInputs& inputs,
                               const ExportStreamOpener& openStream = {});

/** The editor's picture at twice its size, as the snapshot to save. */
juce::Image takeExportSnapshot (juce::Component& editor);

/** The snapshot as a PNG file. The chosen name's extension becomes ".png"
    (shot.jpg is saved as shot.png, replacing one that exists). The image is
    encoded first and then written like the text files, so a failed save
    leaves an existing file as it was.
*/
ExportOutcome writeImageExport (const juce::File& chosen, const juce::Image& snapshot,
                                const ExportStreamOpener& openStream = {});

//==============================================================================
/** Opens a save dialog and later calls onChosen with the chosen file, or with
    an empty file when the dialog was cancelled. The editor passes its own
    file dialog; tests pass a function that hands over a file.
*/
using ExportFileChooser = std::function<void (const ExportDialog& dialog,
                                              std::function<void (const juce::File&)> onChosen)>;

} // namespace vesperine
