/*
 * Carries out one export once a file has been chosen and tells how it ended. Each writer first
 * returns a default outcome, whose status is nothing, when there is no file or no data to write.
 * Otherwise it builds the complete content in memory and passes it to the checked replacement, so
 * an encoding problem comes to light before the disk is touched. outcomeOf turns the result into
 * the status, title and reason that the caller reports.
 */
#include "results/ExportWriters.h"

#include "results/CurveExports.h"
#include "results/MeasurementsJson.h"
#include "results/ViewCsvExports.h"

namespace vesperine
{

namespace
{
const char* const textFailureTitle = "Couldn't export";
const char* const imageFailureTitle = "Couldn't save the image";

ExportOutcome outcomeOf (const juce::Result& written, const juce::File& file, const char* failureTitle)
{
    if (written.wasOk())
        return { ExportOutcome::Status::written, file, {}, {} };

    // The title says which kind of export failed and the reason says why. Both stay empty on
    // success.
    return { ExportOutcome::Status::failed, file, failureTitle, written.getErrorMessage() };
}

ExportOutcome writeText (const juce::File& chosen, const juce::String& text, const ExportStreamOpener& openStream)
{
    return outcomeOf (replaceFileWithText (chosen, text, openStream), chosen, textFailureTitle);
}
} // namespace

ExportOutcome writeDataExport (const juce::File& chosen, bool asJson, const juce::String& baseName,
                               const ExportInputs& inputs, const ExportStreamOpener& openStream)
{
    if (chosen == juce::File())
        return {};

    if (! asJson)
        return writeText (chosen, curvesCsvText (inputs.curves), openStream);

    const auto* record = inputs.showingBench || inputs.showingAudioFile ? &inputs.benchResults : nullptr;
    // The curves are passed as a first and a past-the-end pointer. An empty list gives two equal
    // pointers and so an empty range.
    const auto* curves = inputs.curves.data();
    const auto json = measurementsToJson (baseName, exportSourceWord (inputs.showingBench, inputs.showingAudioFile),
                                          inputs.sampleRate, inputs.displayedSnapshot, record,
                                          curves, curves + inputs.curves.size(), inputs.eqFit, inputs.problem,
                                          inputs.summary);
    return writeText (chosen, json, openStream);
}

ExportOutcome writeFrdExport (const juce::File& chosen, int curveIndex, const juce::String& baseName,
                              const ExportInputs& inputs, const ExportStreamOpener& openStream)
{
    // The index was fixed when the menu item was chosen, but the curves are collected after the
    // dialog closes, so the list may be shorter by now: index 3 with three curves left writes
    // nothing.
    if (chosen == juce::File() || curveIndex < 0 || (size_t) curveIndex >= inputs.curves.size())
        return {};

    const auto& curve = inputs.curves[(size_t) curveIndex];
    const auto label = curveIndex == 0 ? baseName : curve.name;
    const auto source = exportSourceWord (inputs.showingBench, inputs.showingAudioFile);
    return writeText (chosen, frdText (curve, label, source), openStream);
}

ExportOutcome writeViewExport (const juce::File& chosen, MeasurementView view, const ExportInputs& inputs,
                               const ExportStreamOpener& openStream)
{
    // A result that went away while the dialog was open: no made-up rows.
    if (chosen == juce::File() || ! viewCsvHasResult (view, inputs.benchResults))
        return {};

    return writeText (chosen, viewCsvText (view, inputs.benchResults, inputs.hammersteinOrders), openStream);
}

juce::Image takeExportSnapshot (juce::Component& editor)
{
    // The snapshot is clipped to the editor's bounds and scaled by 2, so an editor of 800 by 500
    // gives an image of 1600 by 1000 pixels.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
}

ExportOutcome writeImageExport (const juce::File& chosen, const juce::Image& snapshot,
                                const ExportStreamOpener& openStream)
{
    if (chosen == juce::File())
        return {};

    // From here on target stands in for chosen, in the outcome as well, so a report names the file
    // that was really addressed.
    const auto target = chosen.withFileExtension ("png");

    // The PNG writer does not notice a failed stream write: encode into
    // memory, then write the bytes through the checked replacement.
    juce::MemoryOutputStream encoded;

    // Validity is tested first so that the encoder is not handed an empty image. A failure here
    // leaves the disk untouched.
    if (! snapshot.isValid() || ! juce::PNGImageFormat().writeImageToStream (snapshot, encoded))
        return outcomeOf (juce::Result::fail ("The picture could not be made."), target, imageFailureTitle);

    // getDataSize counts the bytes written to the stream, not the memory it has reserved, so no
    // padding ends up in the file.
    return outcomeOf (replaceFileContent (target, encoded.getData(), encoded.getDataSize(), openStream), target,
                      imageFailureTitle);
}

} // namespace vesperine
