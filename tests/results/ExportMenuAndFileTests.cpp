// The export menu's ids, the suggested files and the writing of the chosen
// file: checked writes that leave an existing file alone when they fail, and
// the PNG image.

#include "ExportTestSupport.h"

#include "results/CurveExports.h"
#include "results/ExportRunner.h"
#include "results/ViewCsvExports.h"

#include <optional>

namespace vesperine::test
{
namespace
{

using Kind = ExportCommand::Kind;

// Ids from 100 on carry a curve index, so 103 means curve 3. The mapping does not know how many
// curves exist; a missing curve is only turned away later, when the dialog is made or the file is
// written.
TEST (ExportMenu, IdsMapToTheirCommands)
{
    struct Case
    {
        int id;
        Kind kind;
        int curveIndex;
    };

    // Commands that concern no single curve carry index -1, and so do unknown ids such as 99, just
    // below the first curve id. Id 0 is what a JUCE popup menu returns when it is dismissed.
    const Case cases[] = {
        { 0, Kind::none, -1 },
        { 1, Kind::curvesCsv, -1 },
        { 2, Kind::measurementsJson, -1 },
        { 3, Kind::image, -1 },
        { 4, Kind::none, -1 },
        { 5, Kind::view, -1 },
        { 99, Kind::none, -1 },
        { 100, Kind::frd, 0 },
        { 103, Kind::frd, 3 },
        { -1, Kind::none, -1 },
    };

    for (const auto& c : cases)
    {
        const auto command = exportCommandForId (c.id);
        EXPECT_EQ (command.kind, c.kind) << "id " << c.id;
        EXPECT_EQ (command.curveIndex, c.curveIndex) << "id " << c.id;
    }
}

TEST (ExportMenu, ItemsInOrderWithTheViewItemOnlyForBenchViews)
{
    auto snapshot = std::make_unique<AnalysisSnapshot>();
    const std::vector<StoredCurve> chain { rampCurve ("Chain A", 1), rampCurve ("Chain B", 1) };
    const std::vector<StoredCurve> stored { rampCurve ("Kept", 1) };
    // The order is the current curve, then the chain, then the stored ones. Menu ids, dialogs and
    // FRD writing all address a curve by its position in this list.
    const auto curves = collectCurves (*snapshot, chain, stored);
    // Decoded explicitly, because the juce::String constructor for plain char pointers expects
    // ASCII only.
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    // Eight items are the image, the curves, the measurements and the view, then one FRD item for
    // each of the four curves. The image comes first although its id is 3, so position and id must
    // not be confused.
    const auto items = exportMenuItems (true, MeasurementView::reverb, true, curves);
    ASSERT_EQ (items.size(), 8u);
    EXPECT_EQ (items[0].id, 3);
    EXPECT_EQ (items[0].text, "Image as PNG" + ellipsis);
    EXPECT_EQ (items[0].subtitle, "to share");
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].subtitle, "for spreadsheets");
    EXPECT_EQ (items[2].id, 2);
    EXPECT_EQ (items[2].text, "Everything as JSON" + ellipsis);
    EXPECT_EQ (items[3].id, 5);
    EXPECT_EQ (items[3].text, "The impulse response as CSV" + ellipsis);
    EXPECT_EQ (items[3].subtitle, "this view");

    for (const auto& item : items)
        EXPECT_TRUE (item.enabled) << item.id;

    // Without a valid result for the open view, its item is there but disabled.
    const auto withoutResult = exportMenuItems (true, MeasurementView::reverb, false, curves);
    ASSERT_EQ (withoutResult.size(), items.size());

    for (const auto& item : withoutResult)
        EXPECT_EQ (item.enabled, item.id != 5) << item.id;

    const char* names[] = { "Current", "Chain A", "Chain B", "Kept" };

    for (int i = 0; i < 4; ++i)
    {
        // The id gives the curve index back through exportCommandForId: the item at position 6 has
        // id 102 and stands for curve 2, "Chain B".
        EXPECT_EQ (items[(size_t) i + 4].id, 100 + i);
        EXPECT_EQ (items[(size_t) i + 4].text, names[i] + ellipsis);
        EXPECT_TRUE (items[(size_t) i + 4].inFrdSubmenu);
    }

    EXPECT_EQ (exportMenuItems (true, MeasurementView::hammerstein, true, curves)[3].text, "The Hammerstein model as CSV" + ellipsis);
    EXPECT_EQ (exportMenuItems (true, MeasurementView::performance, true, curves)[3].text, "The timings as CSV" + ellipsis);

    // An FRD id in fourth place proves that no view item was put in. Views 7 and 6 get one on the
    // bench, but not outside it.
    for (auto [bench, view] : { std::pair { true, 0 }, { true, 5 }, { true, 9 }, { false, 7 }, { false, 6 } })
        EXPECT_EQ (exportMenuItems (bench, (MeasurementView) view, true, curves)[3].id, 100) << bench << " view " << view;
}

TEST (ExportMenu, EverythingSaysWhichLongMeasurementsItDoesNotHold)
{
    // Each is measured only while its view is open; one that ran and found
    // nothing (a reverb stage that heard no decay) is held all the same.
    struct Case
    {
        const char* name;
        std::function<void (BenchResults&)> change;
        juce::StringArray notHeld;
        juce::String note, subtitle; // empty: no note
    };

    // The note follows the number of names: one stands alone with "its view", two are joined by
    // "and", and three take a comma first, with "their views" for more than one.
    const Case cases[] = {
        { "none measured", [] (BenchResults&) {}, { "the Hammerstein model", "the reverb", "the timings" }, "Not in it yet: the Hammerstein model, the reverb and the timings", "open their views" },
        { "the reverb alone missing", [] (BenchResults& r) { r.hammerstein.valid = r.performance.valid = 1; }, { "the reverb" }, "Not in it yet: the reverb", "open its view" },
        { "two missing", [] (BenchResults& r) { r.reverb.measured = 1; }, { "the Hammerstein model", "the timings" }, "Not in it yet: the Hammerstein model and the timings", "open their views" },
        { "all held, the reverb without a decay", [] (BenchResults& r) {
             r.hammerstein.valid = r.performance.valid = 1;
             // The reverb's valid flag stays 0 here, so being measured is enough to count as held.
             // For the other two measurements the cases set valid instead.
             r.reverb.measured = 1;
         },
          {},
          {},
          {} },
    };

    auto snapshot = std::make_unique<AnalysisSnapshot>();
    // With no chain and no stored curves, only the current curve is left, which gives a single FRD
    // item.
    const auto curves = collectCurves (*snapshot, {}, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = std::make_unique<BenchResults>();
        c.change (*record);
        const auto notHeld = measurementsNotHeld (*record);
        EXPECT_EQ (notHeld, c.notHeld);

        const auto items = exportMenuItems (true, MeasurementView::dynamics, true, curves, notHeld);
        // Dynamics has no view item, so the menu holds three fixed items and one FRD item; the
        // note adds a fifth, right after the measurements.
        ASSERT_EQ (items.size(), c.note.isEmpty() ? 4u : 5u);
        EXPECT_EQ (items[2].id, exportMenuIds::measurementsJson);

        if (c.note.isNotEmpty())
        {
            EXPECT_EQ (items[3].id, exportMenuIds::notInEverything);
            EXPECT_EQ (items[3].text, c.note);
            EXPECT_EQ (items[3].subtitle, c.subtitle);
            EXPECT_FALSE (items[3].enabled);
        }
    }

    // The note is disabled, and even if its id came back from the menu it would start nothing.
    EXPECT_EQ (exportCommandForId (exportMenuIds::notInEverything).kind, ExportCommand::Kind::none);
}

TEST (ExportMenu, SuggestedFilesAndDialogs)
{
    auto snapshot = std::make_unique<AnalysisSnapshot>();
    const std::vector<StoredCurve> stored { rampCurve ("Tape: 15 ips", 1) };
    const auto curves = collectCurves (*snapshot, {}, stored);
    // The expected paths lie in this folder as given. The fallback for a missing folder belongs to
    // ExportRunner and has its own test below.
    const juce::File docs ("/home/someone/Documents");

    // Runs the same chain of steps for every row: the id becomes a command, the plugin name
    // becomes a base name for files, and both go into the dialog together with the view and the
    // curves.
    auto dialog = [&] (int id, const juce::String& rig, int view = 0) {
        return exportDialogFor (exportCommandForId (id), exportBaseName (rig), (MeasurementView) view, curves, docs);
    };

    struct Case
    {
        int id;
        const char* rig;
        int view;
        const char* file;
        const char* title;
        const char* pattern;
    };

    // An empty plugin name falls back to "Vesperine". Colons and slashes are dropped from file
    // names, so "A/B: test" becomes "AB test", while the dialog title keeps the curve's name
    // unchanged. The current curve is named after the plugin, any other after itself. View 2 shows
    // that a view without a name of its own gets the timings' name.
    const Case cases[] = {
        { 1, "", 0, "Vesperine curves.csv", "Export curves", "*.csv" },
        { 2, "", 0, "Vesperine measurements.json", "Export measurements", "*.json" },
        { 3, "", 0, "Vesperine - Vesperine.png", "Save the image", "*.png" },
        { 100, "", 0, "Vesperine response.frd", "Export Current as FRD", "*.frd" },
        { 101, "Drive", 0, "Tape 15 ips.frd", "Export Tape: 15 ips as FRD", "*.frd" },
        { 1, "A/B: test", 0, "AB test curves.csv", "Export curves", "*.csv" },
        { 5, "Drive", 7, "Drive impulse response.csv", "Export this view", "*.csv" },
        { 5, "Drive", 6, "Drive Hammerstein.csv", "Export this view", "*.csv" },
        { 5, "Drive", 8, "Drive timings.csv", "Export this view", "*.csv" },
        { 5, "Drive", 2, "Drive timings.csv", "Export this view", "*.csv" },
    };

    for (const auto& c : cases)
    {
        const auto d = dialog (c.id, c.rig, c.view);
        ASSERT_TRUE (d.has_value()) << c.file;
        EXPECT_EQ (d->initialFile, docs.getChildFile (c.file));
        EXPECT_EQ (d->title, c.title);
        EXPECT_EQ (d->pattern, c.pattern);
    }

    EXPECT_EQ (ExportDialog::flags, 134);
    // There are two curves here, with indices 0 and 1, so id 102 points past the end and no dialog
    // is made. Ids 0 and 4 carry no command at all.
    EXPECT_FALSE (dialog (102, "").has_value());
    EXPECT_FALSE (dialog (0, "").has_value());
    EXPECT_FALSE (dialog (4, "").has_value());

    // The name is cut to 124 characters of "x" plus the four of ".csv". The word "curves" is lost
    // in the cut, the extension is not.
    const auto longName = dialog (1, juce::String::repeatedString ("x", 200))->initialFile.getFileName();
    EXPECT_EQ (longName.length(), 128);
    EXPECT_TRUE (longName.endsWith ("xxx.csv")) << "the extension survives the cut";

    // The first flag wins: on the bench the source is the test bench even when the second flag is
    // set too.
    EXPECT_EQ (exportSourceWord (true, true), "test bench");
    EXPECT_EQ (exportSourceWord (false, true), "audio file");
    EXPECT_EQ (exportSourceWord (false, false), "live");
}

//==============================================================================
struct WriterCase
{
    WriterCase()
    {
        record->reverb.valid = 1;
        record->performance.valid = 1;
        // Valid alone would not be enough for the timings: without a timed block size they count
        // as having no result, as a later test shows.
        record->performance.count = 1;
        // Gives the current curve at index 0 and "Chain" at index 1, the two indices the FRD tests
        // rely on.
        curves = collectCurves (*snapshot, chain, {});
    }

    ExportInputs inputs() const
    {
        ExportInputs in { *snapshot, *record };
        // Hands over the list collected in the constructor. A later change to the chain does not
        // show here, which is why RunnerCase collects the curves again.
        in.curves = curves;
        in.showingBench = true;
        in.sampleRate = 48000.0;
        return in;
    }

    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    std::vector<StoredCurve> chain { rampCurve ("Chain", 2) };
    std::vector<CurveRef> curves;
    ScratchFolder scratch;
};

TEST (ExportWrite, WritersPutTheirTextIntoTheChosenFile)
{
    WriterCase c;
    const auto in = c.inputs();
    const auto file = c.scratch.file ("out.txt");

    // The flag picks the format: false writes the curves as CSV, true the measurements as JSON.
    // All writes in this test go to the same file, so each check of the opening text also shows
    // that the earlier content was replaced.
    auto outcome = writeDataExport (file, false, "Drive", in);
    EXPECT_EQ (outcome.status, ExportOutcome::Status::written);
    EXPECT_EQ (bytesOf (file), written (curvesCsvText (in.curves)));

    ASSERT_EQ (writeFrdExport (file, 0, "Drive", in).status, ExportOutcome::Status::written);
    // Curve 0 is headed with the plugin's name, while curve 1 below is headed with its own.
    EXPECT_TRUE (bytesOf (file).startsWith ("* Vesperine: Drive (test bench)\r\n"));

    ASSERT_EQ (writeFrdExport (file, 1, "Drive", in).status, ExportOutcome::Status::written);
    EXPECT_TRUE (bytesOf (file).startsWith ("* Vesperine: Chain (test bench)\r\n"));

    ASSERT_EQ (writeViewExport (file, MeasurementView::reverb, in).status, ExportOutcome::Status::written);
    EXPECT_EQ (linesOf (bytesOf (file)).size(), 614);

    ASSERT_EQ (writeDataExport (file, true, "Drive", in).status, ExportOutcome::Status::written);
    EXPECT_TRUE (bytesOf (file).startsWith ("{\r\n  \"generator\": \"Vesperine\",\r\n  \"plugin\": \"Drive\",\r\n"
                                            "  \"source\": \"test bench\",\r\n  \"sample_rate\": 48000.0,\r\n"));
    EXPECT_TRUE (bytesOf (file).contains ("\"readings\""));

    auto live = c.inputs();
    // The record still holds its results, so this flag alone changes the source to "live" and
    // leaves out the readings.
    live.showingBench = false;
    ASSERT_EQ (writeDataExport (file, true, "Drive", live).status, ExportOutcome::Status::written);
    EXPECT_TRUE (bytesOf (file).contains ("\"source\": \"live\""));
    EXPECT_FALSE (bytesOf (file).contains ("\"readings\""));

    EXPECT_EQ (c.scratch.numEntries(), 1) << "no temporary file is left behind";
}

TEST (ExportWrite, NothingHappensWhenCancelledOrTheCurveIsGone)
{
    WriterCase c;
    const auto in = c.inputs();
    const auto file = c.scratch.file ("out.frd");

    // Only indices 0 and 1 exist. A curve that is gone gives the status "nothing" rather than a
    // failure, so the user is shown no error.
    EXPECT_EQ (writeFrdExport (file, 2, "Drive", in).status, ExportOutcome::Status::nothing);
    EXPECT_EQ (writeFrdExport (file, -1, "Drive", in).status, ExportOutcome::Status::nothing);
    // An empty file is what a cancelled JUCE file chooser hands back.
    EXPECT_EQ (writeFrdExport ({}, 0, "Drive", in).status, ExportOutcome::Status::nothing);
    EXPECT_EQ (writeDataExport ({}, false, "Drive", in).status, ExportOutcome::Status::nothing);
    EXPECT_EQ (writeViewExport ({}, MeasurementView::reverb, in).status, ExportOutcome::Status::nothing);
    // The image itself is valid, so the empty file is the only reason for writing nothing.
    EXPECT_EQ (writeImageExport ({}, juce::Image (juce::Image::ARGB, 4, 4, true)).status,
               ExportOutcome::Status::nothing);
    EXPECT_EQ (c.scratch.numEntries(), 0);
}

TEST (ExportWrite, AViewWithoutAValidResultWritesNoRows)
{
    // What a silent plug-in leaves: every stage ran, nothing valid was found.
    WriterCase c;
    // Clears the valid flag that WriterCase set. A reverb that was measured but is not valid
    // counts as held in the JSON export, yet has no rows for a CSV.
    c.record->reverb = ReverbResult();
    c.record->reverb.measured = 1;
    c.record->performance = PerformanceResult();
    c.record->performance.valid = 1; // valid, yet no block size timed
    const auto in = c.inputs();
    const auto file = c.scratch.file ("view.csv");

    for (const auto view : { 7, 6, 8, 3 }) // 3: any other view is the timings'
    {
        EXPECT_FALSE (viewCsvHasResult ((MeasurementView) view, *c.record)) << view;
        EXPECT_EQ (writeViewExport (file, (MeasurementView) view, in).status, ExportOutcome::Status::nothing) << view;
        // The result is checked before the file is touched, so not even an empty file appears.
        EXPECT_FALSE (file.exists()) << view;
    }

    // The Hammerstein model needs only its valid flag, with no count as the timings do.
    c.record->hammerstein.valid = 1;
    EXPECT_TRUE (viewCsvHasResult (MeasurementView::hammerstein, *c.record));
}

TEST (ExportWrite, AFailedWriteIsReportedAndKeepsTheEarlierFile)
{
    WriterCase c;
    const auto in = c.inputs();
    const auto file = c.scratch.file ("kept.csv");
    ASSERT_TRUE (file.replaceWithText ("earlier"));

    // Counts the bytes exactly as they go to disk, so that size - 1 fails on the very last byte.
    const auto size = exportTextBytes (curvesCsvText (in.curves)).getSize();

    // Covers a failure before the first byte, one part way and one at the very end. In each case
    // the earlier file must survive, which rules out writing straight into it.
    for (size_t bytesBeforeFailing : { (size_t) 0, (size_t) 100, size - 1 })
    {
        const auto outcome = writeDataExport (file, false, "Drive", in, failingAfter (bytesBeforeFailing));
        EXPECT_TRUE (outcome.failed()) << bytesBeforeFailing;
        EXPECT_EQ (outcome.failureTitle, "Couldn't export");
        EXPECT_EQ (outcome.file.getFullPathName(), file.getFullPathName());
        EXPECT_EQ (bytesOf (file), "earlier") << bytesBeforeFailing;
        EXPECT_EQ (c.scratch.numEntries(), 1) << "the temporary file is removed";
    }

    // A null stream stands for a file that could not be opened, and it is reported like a write
    // that broke off. The timings are valid in WriterCase, so the writer does get as far as
    // opening.
    EXPECT_TRUE (writeViewExport (file, MeasurementView::performance, in, [] (const juce::File&) { return nullptr; }).failed());
    EXPECT_EQ (bytesOf (file), "earlier");
}

TEST (ExportWrite, FilesThatCannotBeWrittenAreReported)
{
    WriterCase c;
    const auto in = c.inputs();
    // A plain file used as a parent folder: nothing can be created beneath it.
    const auto notAFolder = c.scratch.file ("plain file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    const auto inside = notAFolder.getChildFile ("curves.csv");
    const auto outcome = writeDataExport (inside, false, "Drive", in);
    EXPECT_TRUE (outcome.failed());
    EXPECT_EQ (outcome.file.getFullPathName(), inside.getFullPathName());

    const auto folder = c.scratch.file ("a folder");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_TRUE (writeFrdExport (folder, 0, "Drive", in).failed());
    // The failed write must not delete the folder or put a file in its place.
    EXPECT_TRUE (folder.isDirectory());

    // Each failure says why, in the system's words where it gave them.
    struct Case
    {
        juce::File target;
        juce::String reason;
    };

    // The first two targets have no usable parent, once because it is a plain file and once
    // because it is missing, and the reason names that parent rather than the target. In the last
    // row the parent exists, so the attempt goes ahead and the system's own wording comes back;
    // this row relies on Linux.
    const Case cases[] = {
        { inside, "There is no folder " + notAFolder.getFullPathName() + "." },
        { c.scratch.file ("gone/curves.csv"), "There is no folder " + c.scratch.file ("gone").getFullPathName() + "." },
        { folder, "That is a folder, not a file." },
        { juce::File ("/proc/vesp.json"), "No such file or directory." }, // the kernel's folder takes no new files
    };

    for (const auto& row : cases)
        EXPECT_EQ (writeDataExport (row.target, true, "Drive", in).reason, row.reason) << row.target.getFullPathName();

    // Here the file opens but the write stops early, and the system gives no words of its own, so
    // a general sentence is used.
    const auto stopped = writeDataExport (c.scratch.file ("stopped.csv"), false, "Drive", in, failingAfter (100));
    EXPECT_EQ (stopped.reason, "The file could not be written whole.");
    // The target could be written, but a null image has nothing to encode, so the reason speaks of
    // the picture and not of the file.
    EXPECT_EQ (writeImageExport (c.scratch.file ("none.png"), juce::Image()).reason, "The picture could not be made.");
}

//==============================================================================
TEST (ExportImage, TwiceTheEditorSizeSavedAsPng)
{
    ScratchFolder scratch;

    juce::Component editor;
    // Doubling gives 268 by 172, the size expected both of the snapshot and of the PNG read back
    // from disk.
    editor.setBounds (0, 0, 134, 86);
    const auto snapshot = takeExportSnapshot (editor);
    EXPECT_EQ (snapshot.getWidth(), 268);
    EXPECT_EQ (snapshot.getHeight(), 172);

    const auto png = scratch.file ("shot.png");
    ASSERT_TRUE (png.replaceWithText ("an older picture"));

    // The chosen extension is replaced by .png before writing. The outcome names the file really
    // written, and the older picture under that name is overwritten.
    const auto outcome = writeImageExport (scratch.file ("shot.jpg"), snapshot);
    EXPECT_EQ (outcome.status, ExportOutcome::Status::written);
    EXPECT_EQ (outcome.file, png);
    EXPECT_FALSE (scratch.file ("shot.jpg").exists());

    const auto loaded = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (loaded.getWidth(), 268);
    EXPECT_EQ (loaded.getHeight(), 172);

    // Whatever follows the last dot counts as an extension, so "mix 1.2" loses its ".2". A name
    // without a dot simply gains .png.
    EXPECT_EQ (writeImageExport (scratch.file ("mix 1.2"), snapshot).file, scratch.file ("mix 1.png"));
    EXPECT_EQ (writeImageExport (scratch.file ("plain"), snapshot).file, scratch.file ("plain.png"));
}

TEST (ExportImage, AFailedSaveIsReportedAndKeepsTheEarlierFile)
{
    ScratchFolder scratch;
    const auto png = scratch.file ("shot.png");
    ASSERT_TRUE (png.replaceWithText ("an older picture"));

    const juce::Image image (juce::Image::ARGB, 40, 30, true);
    // The earlier picture bears the PNG name, not the chosen one, so it must be kept although the
    // user typed .jpg.
    const auto outcome = writeImageExport (scratch.file ("shot.jpg"), image, failingAfter (10));
    EXPECT_TRUE (outcome.failed());
    EXPECT_EQ (outcome.failureTitle, "Couldn't save the image");
    EXPECT_EQ (outcome.file.getFullPathName(), png.getFullPathName());
    EXPECT_EQ (bytesOf (png), "an older picture");
    // A single entry means that neither a temporary file nor a .jpg stayed behind.
    EXPECT_EQ (scratch.numEntries(), 1);

    // A missing folder and a null image both count as failures, unlike the empty file of a
    // cancelled dialog.
    EXPECT_TRUE (writeImageExport (scratch.file ("nowhere/shot.png"), image).failed());
    EXPECT_TRUE (writeImageExport (scratch.file ("empty.png"), juce::Image()).failed());
}

//==============================================================================
/** An editor stand-in and a chooser that records each dialog and hands over
    whatever file the test chooses.
*/
struct RunnerCase : WriterCase
{
    // The callbacks capture this, so a case must stay where it was built. The base class is
    // complete by now, so its scratch folder can serve as the default suggestion.
    explicit RunnerCase (std::optional<juce::File> suggestedFolder = {})
    {
        view.setSize (50, 40);
        // The callbacks read the members at the moment of each call. The curves are collected anew
        // every time, so a chain changed while a dialog is open is seen at the next call.
        runner = std::make_unique<ExportRunner> (
            ExportRunner::Editor { [this] { return rigName; }, [this] { return currentView; },
                                   [this] { auto in = inputs(); in.curves = collectCurves (*snapshot, chain, {}); return in; },
                                   [this] { return takeExportSnapshot (view); } },
            [this] (const ExportDialog& dialog, std::function<void (const juce::File&)> onChosen) {
            // The dialog is only recorded and stays unanswered until the test calls choose(). That
            // gap lets a test change the view, the size or the chain while the dialog counts as
            // open.
            dialogs.push_back (dialog);
            pending = std::move (onChosen);
            },
            [this] (const ExportOutcome& outcome) { failures.push_back (outcome); },
            suggestedFolder.value_or (scratch.folder));
    }

    void choose (const juce::File& file)
    {
        ASSERT_TRUE (pending != nullptr);
        // Empties the slot before the call, so each dialog is answered once and a dialog opened
        // from inside the callback would not be wiped out.
        auto callback = std::exchange (pending, nullptr);
        callback (file);
    }

    juce::String rigName;
    MeasurementView currentView = MeasurementView::reverb;
    juce::Component view;
    std::vector<ExportDialog> dialogs;
    std::function<void (const juce::File&)> pending;
    std::vector<ExportOutcome> failures;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<ExportRunner> runner;
};

TEST (ExportRunner, OffersTheHomeFolderWhenTheSuggestedOneIsMissing)
{
    const juce::File missing ("/nonexistent-vesperine-folder/Documents");
    RunnerCase c (missing);
    c.rigName = "Drive";

    // Only the dialog is asked for and no file is chosen, so nothing is written to the real home
    // folder.
    c.runner->handleExportMenuResult (3);
    ASSERT_EQ (c.dialogs.size(), 1u);
    EXPECT_EQ (c.dialogs[0].initialFile.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (c.dialogs[0].initialFile.getFileName(), "Drive - Vesperine.png");
}

TEST (ExportRunner, FromTheMenuIdToTheWrittenFile)
{
    RunnerCase c;
    c.rigName = "Drive";

    c.runner->handleExportMenuResult (0);
    // The curves here are the current one and "Chain", so id 102 asks for an index 2 that does not
    // exist.
    c.runner->handleExportMenuResult (102);
    EXPECT_TRUE (c.dialogs.empty()) << "a dismissed menu and a missing curve open no dialog";

    c.runner->handleExportMenuResult (5);
    ASSERT_EQ (c.dialogs.size(), 1u);
    EXPECT_EQ (c.dialogs[0].initialFile, c.scratch.file ("Drive impulse response.csv"));
    c.currentView = MeasurementView::performance; // the view kept is the one open when the item was chosen
    c.choose (c.dialogs[0].initialFile);
    // The same line count as the reverb export in the writer test, although the timings view is
    // open by now.
    EXPECT_EQ (linesOf (bytesOf (c.dialogs[0].initialFile)).size(), 614);

    c.runner->handleExportMenuResult (101);
    ASSERT_EQ (c.dialogs.size(), 2u);
    EXPECT_EQ (c.dialogs[1].title, "Export Chain as FRD");
    // The user's choice wins over the suggested name.
    c.choose (c.scratch.file ("chain.frd"));
    EXPECT_TRUE (bytesOf (c.scratch.file ("chain.frd")).startsWith ("* Vesperine: Chain (test bench)\r\n"));

    c.runner->handleExportMenuResult (3);
    c.view.setSize (10, 10); // the picture was taken when the item was chosen
    c.choose (c.scratch.file ("shot.jpg"));
    // The component was 50 wide when the item was chosen, and the picture is twice that. A picture
    // taken after the resize would be 20 wide.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (c.scratch.file ("shot.png")).getWidth(), 100);

    c.runner->handleExportMenuResult (1);
    c.choose ({});
    EXPECT_FALSE (c.scratch.file ("Drive curves.csv").exists()) << "cancelled";

    c.runner->handleExportMenuResult (101);
    // The title and suggested name are already fixed, but the curves are looked up again for the
    // write. Index 1 is then past the end, so nothing is written.
    c.chain.clear();
    c.choose (c.scratch.file ("gone.frd"));
    EXPECT_FALSE (c.scratch.file ("gone.frd").exists()) << "the curve went while the dialog was open";

    // Neither the cancelled dialog nor the vanished curve may reach the failure callback.
    EXPECT_TRUE (c.failures.empty());
}

TEST (ExportRunner, AFailedWriteIsReportedWithTheFullPath)
{
    RunnerCase c;

    c.runner->handleExportMenuResult (2);
    ASSERT_EQ (c.dialogs.size(), 1u);
    EXPECT_EQ (c.dialogs[0].initialFile.getFileName(), "Vesperine measurements.json");

    // The parent folder is never created, so the write fails after the dialog was answered
    // normally. The runner must then report exactly one failure, with the path the user chose.
    const auto target = c.scratch.file ("missing folder/out.json");
    c.choose (target);
    ASSERT_EQ (c.failures.size(), 1u);
    EXPECT_EQ (c.failures[0].failureTitle, "Couldn't export");
    EXPECT_EQ (c.failures[0].file.getFullPathName(), target.getFullPathName());
}

} // namespace
} // namespace vesperine::test
