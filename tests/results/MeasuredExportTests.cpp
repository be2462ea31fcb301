// Every export of a record as the measuring thread leaves it: a gain's figures
// stand in each format, a mute's level change and null depth are null, and a
// record that holds no pass (a copy that faulted, a bench that stopped) gives
// no figure anywhere, while the document says what went wrong.

#include "ExportTestSupport.h"

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"
#include "results/ExportRunner.h"
#include "support/InspectorWaits.h"

#include <optional>

namespace vesperine::test
{
namespace
{

/** The record and snapshot the editor would export once the first full pass is in. */
struct Measured
{
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
};

Measured measure (std::unique_ptr<juce::AudioProcessor> plugin)
{
    Measured m;

    if (plugin != nullptr)
    {
        Inspector inspector;
        inspector.setProcessor (std::move (plugin), 48000.0, 512);
        EXPECT_TRUE (waitForResults (inspector, *m.record, [] (const BenchResults& r) {
            return r.measured == 1 && r.preliminary == 0;
        }));
        *m.snapshot = m.record->snapshot;
    }

    return m;
}

/** Runs the JSON, curves CSV, FRD and view exports through the runner, as the editor's menu does. */
struct Exports
{
    Exports (const Measured& m, const juce::String& problemText)
    {
        runner = std::make_unique<ExportRunner> (
            ExportRunner::Editor { [] { return juce::String ("Fixture"); }, [this] { return view; },
                                   [&m, problemText] {
            ExportInputs in { *m.snapshot, *m.record };
            in.curves = collectCurves (*m.snapshot, {}, {});
            in.showingBench = true;
            in.sampleRate = 48000.0;
            in.problem = problemText;
            return in;
                                  },
                                   [] { return juce::Image(); } },
            [this] (const ExportDialog& dialog, std::function<void (const juce::File&)> onChosen) {
            onChosen (dialog.initialFile);
        },
        ExportRunner::Report(), scratch.folder);

        runner->handleExportMenuResult (2);
        runner->handleExportMenuResult (1);
        runner->handleExportMenuResult (100);

        for (auto v : { MeasurementView::hammerstein, MeasurementView::reverb, MeasurementView::performance })
        {
            view = v;
            runner->handleExportMenuResult (5);
        }
    }

    juce::var document() const { return juce::JSON::parse (scratch.file ("Fixture measurements.json").loadFileAsString()); }
    juce::StringArray csv() const { return linesOf (bytesOf (scratch.file ("Fixture curves.csv"))); }
    juce::StringArray frd() const { return linesOf (bytesOf (scratch.file ("Fixture response.frd"))); }

    /** The files in the folder besides the document, the curves and the FRD file. */
    int viewFiles() const { return scratch.numEntries() - 3; }

    ScratchFolder scratch;
    MeasurementView view = MeasurementView::response;
    std::unique_ptr<ExportRunner> runner;
};

} // namespace

TEST (MeasuredExports, EachFormatHoldsWhatWasMeasuredAndNothingElse)
{
    const juce::String stopped ("The plugin stopped responding, so Vesperine stopped the bench. Your session is fine. "
                                "Retry starts it again.");
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        juce::String problem;
        std::optional<double> levelChangeDb; ///< none: null
        bool loudness;                       ///< input and output loudness and the self noise are numbers
        bool response;                       ///< the current curve has points
    } cases[] = {
        { "gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); }, {}, -6.02, true, true },
        { "mute", [] { return std::make_unique<fixtures::MuteFixture>(); }, {}, std::nullopt, true, false },
        { "never measured", [] { return std::unique_ptr<juce::AudioProcessor>(); }, stopped, std::nullopt, false, false },
    };

    for (const auto& c : cases)
    {
        const auto m = measure (c.make());
        const Exports e (m, c.problem);
        const auto doc = e.document();
        ASSERT_TRUE (doc.isObject()) << c.name;
        const auto readings = doc["readings"];

        // The problem the editor shows, only where there is one.
        EXPECT_EQ (doc.getDynamicObject()->hasProperty ("problem"), c.problem.isNotEmpty()) << c.name;
        EXPECT_EQ (doc["problem"].toString(), c.problem) << c.name;

        if (c.levelChangeDb.has_value())
            EXPECT_NEAR ((double) readings["level_change_db"], *c.levelChangeDb, 0.05) << c.name;
        else
            EXPECT_TRUE (readings["level_change_db"].isVoid()) << c.name;

        EXPECT_EQ (readings["null_depth_db"].isVoid(), ! c.levelChangeDb.has_value()) << c.name;

        for (auto* key : { "input_lufs", "output_lufs", "self_noise_dbfs", "nonlinear_db" })
            EXPECT_EQ (readings[key].isVoid(), ! c.loudness) << c.name << ": " << key;

        EXPECT_EQ (doc["latency"]["reported_samples"].isVoid(), ! c.loudness) << c.name;
        EXPECT_EQ (doc["latency"]["polarity_inverted"].isVoid(), ! c.response) << c.name;
        EXPECT_EQ ((double) readings["test_level_dbfs"], -12.0) << c.name << ": the setting, always there";

        // The current curve: its cells, its FRD lines.
        const auto csv = e.csv();
        ASSERT_EQ (csv.size(), 241) << c.name;
        EXPECT_EQ (csv[135].trimEnd().endsWith (",,"), ! c.response) << c.name << ": " << csv[135];
        EXPECT_EQ (e.frd().size() > 2, c.response) << c.name;

        // No view of these records holds a result: no table is written.
        EXPECT_EQ (e.viewFiles(), 0) << c.name;
    }
}

} // namespace vesperine::test
