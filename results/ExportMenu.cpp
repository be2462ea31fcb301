/*
 * Decides what the export menu offers, what a chosen id means and which save dialog follows,
 * without showing anything itself. The id is all that comes back from the menu, so exportMenuItems
 * and exportCommandForId must agree on the numbers. exportDialogFor then turns the command into a
 * title, a pattern and a suggested file. It looks the curve up by index again, so the list it gets
 * must be in the order the menu was built from.
 */
#include "results/ExportMenu.h"

namespace vesperine
{

ExportCommand exportCommandForId (int itemId) noexcept
{
    using Kind = ExportCommand::Kind;

    switch (itemId)
    {
        // These cases set just the kind; curveIndex keeps its default of -1, which no curve can
        // have.
        case exportMenuIds::curvesCsv: return { Kind::curvesCsv };
        case exportMenuIds::measurementsJson: return { Kind::measurementsJson };
        case exportMenuIds::imagePng: return { Kind::image };
        case exportMenuIds::viewCsv: return { Kind::view };
        default: break;
    }

    // The number of curves is not known here: 100 gives index 0 and 107 gives index 7 whether or
    // not that curve exists. exportDialogFor does the range check.
    if (itemId >= exportMenuIds::firstFrd)
        return { Kind::frd, itemId - exportMenuIds::firstFrd };

    return {};
}

juce::String exportViewTitle (MeasurementView view)
{
    // An empty title tells exportMenuItems to add no item for the view. Without this test the
    // default case below would call any other view "The timings".
    if (! hasLongMeasurement (view))
        return {};

    switch (view)
    {
        case MeasurementView::hammerstein: return "The Hammerstein model";
        case MeasurementView::reverb: return "The impulse response";
        default: return "The timings";
    }
}

juce::StringArray measurementsNotHeld (const BenchResults& record)
{
    // The names begin in lower case with their article because they are read mid-sentence, after
    // "Not in it yet: ".
    juce::StringArray names;

    if (record.hammerstein.valid == 0)
        names.add ("the Hammerstein model");

    if (record.reverb.measured == 0)
        names.add ("the reverb");

    if (record.performance.valid == 0)
        names.add ("the timings");

    return names;
}

std::vector<ExportMenuItem> exportMenuItems (bool showingBench, MeasurementView currentView, bool viewHasResult,
                                             std::span<const CurveRef> curves, const juce::StringArray& notHeld)
{
    // juce::String's plain char constructor expects ASCII, so these bytes have to go through
    // fromUTF8.
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    std::vector<ExportMenuItem> items {
        { exportMenuIds::imagePng, "Image as PNG" + ellipsis, "to share" },
        { exportMenuIds::curvesCsv, "Curves as CSV" + ellipsis, "for spreadsheets" },
        { exportMenuIds::measurementsJson, "Everything as JSON" + ellipsis, "for code" },
    };

    // These are measured only while their views are open: "Everything" says
    // what it does not hold rather than leave the user to find it missing.
    if (! notHeld.isEmpty())
    {
        auto list = notHeld[0];

        // The last name is joined with "and", those before it with commas. With three names, i = 1
        // adds ", " (2 < 3) and i = 2 adds " and " (3 < 3 is false): "the Hammerstein model, the
        // reverb and the timings".
        for (int i = 1; i < notHeld.size(); ++i)
            list << (i + 1 < notHeld.size() ? ", " : " and ") << notHeld[i];

        items.push_back ({ exportMenuIds::notInEverything, "Not in it yet: " + list,
                           notHeld.size() > 1 ? "open their views" : "open its view", false, false });
    }

    if (showingBench && exportViewTitle (currentView).isNotEmpty())
        items.push_back ({ exportMenuIds::viewCsv, exportViewTitle (currentView) + " as CSV" + ellipsis, "this view",
                           false, viewHasResult });

    for (size_t i = 0; i < curves.size(); ++i)
        items.push_back ({ exportMenuIds::firstFrd + (int) i, curves[i].name + ellipsis, {}, true });

    return items;
}

juce::String exportBaseName (const juce::String& measuredRigName)
{
    return measuredRigName.isEmpty() ? juce::String ("Vesperine") : measuredRigName;
}

juce::String exportSourceWord (bool showingBench, bool showingAudioFile)
{
    if (showingBench)
        return "test bench";

    return showingAudioFile ? "audio file" : "live";
}

std::optional<ExportDialog> exportDialogFor (const ExportCommand& command,
                                             const juce::String& baseName,
                                             MeasurementView currentView,
                                             std::span<const CurveRef> curves,
                                             const juce::File& folder)
{
    using Kind = ExportCommand::Kind;

    // createLegalFileName is applied to the bare name before it is joined to the folder, so a
    // slash in a rig's or curve's name cannot turn into a path. Capturing folder by reference is
    // fine as long as the lambda stays within this call.
    auto make = [&folder] (juce::String title, const juce::String& fileName, juce::String pattern) {
        return ExportDialog { std::move (title), folder.getChildFile (juce::File::createLegalFileName (fileName)),
                              std::move (pattern) };
    };

    switch (command.kind)
    {
        case Kind::curvesCsv:
            return make ("Export curves", baseName + " curves.csv", "*.csv");

        case Kind::measurementsJson:
            return make ("Export measurements", baseName + " measurements.json", "*.json");

        case Kind::image:
            return make ("Save the image", baseName + " - Vesperine.png", "*.png");

        case Kind::view:
        {
            const auto suffix = currentView == MeasurementView::reverb      ? " impulse response.csv"
                              : currentView == MeasurementView::hammerstein ? " Hammerstein.csv"
                                                                            : " timings.csv";
            return make ("Export this view", baseName + suffix, "*.csv");
        }

        case Kind::frd:
        {
            // The negative test comes first so that the cast to size_t cannot turn -1 into a huge
            // index. An empty result means that no dialog opens.
            if (command.curveIndex < 0 || (size_t) command.curveIndex >= curves.size())
                return std::nullopt;

            const auto& name = curves[(size_t) command.curveIndex].name;
            // Curve 0 takes its file name from the rig: base name "Amp" suggests "Amp
            // response.frd", whereas a later curve named "Band 2" suggests "Band 2.frd". The
            // dialog's title uses the curve's own name in both cases.
            const auto fileName = command.curveIndex == 0 ? baseName + " response.frd" : name + ".frd";
            return make ("Export " + name + " as FRD", fileName, "*.frd");
        }

        case Kind::none:
            break;
    }

    return std::nullopt;
}

} // namespace vesperine
