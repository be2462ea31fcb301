// What the editor shows and exports once its measurement went wrong: a bench's
// copy that faulted, a chain whose copy stopped responding, a bench that could
// not be started again. Nothing of the plug-in passes for measured in any
// view or export, the document says what went wrong, and the slot the bench
// was stuck in is marked as a faulted one is.

#include "editor/EditorActionKit.h"
#include "editor/FaultedSlotKit.h"
#include "results/StatusLine.h"
#include "support/MessageLoop.h"
#include "support/ProcessorTestAccess.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"
#include "support/VesperineEditorTestAccess.h"
#include "ui/controls/Palette.h"
#include "ui/panels/ChainRack.h"
#include "ui/views/MeasurementCard.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

const juce::File threeBandEq ("/usr/lib/vst/3BandEQ-vst.so");

/** A folder of its own for one case's files, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder = uniqueTempFolder ("vesperine-unmeasured");
};

juce::String slotTooltip (ChainRack& rack, int chain, int slot)
{
    return rack.content->tooltipAt (slotRow (rack, chain, slot).bounds.getCentre());
}

/** The whole editor with the given view open, as a screenshot. */
void saveViewScreenshot (VesperineEditor& editor, MeasurementView view, const juce::String& name)
{
    editor.selectView (view);
    saveScreenshot (editor, name);
}

/** Every export the editor offers, run through its menu ids into a folder. */
struct Exported
{
    juce::var document;
    juce::StringArray csvLines, frdLines;
    bool viewCsvWritten = false;
    bool imageWritten = false;
};

Exported exportEverything (VesperineEditor& editor, CapturedDialogs& captured, const juce::File& folder)
{
    const auto run = [&] (int id, const juce::String& name) {
        captured.dialogs.clear();
        editor.handleExportMenuResult (id);

        if (captured.dialogs.empty())
            return juce::File();

        const auto file = folder.getChildFile (name);
        captured.dialogs.back().onChosen (file);
        return file;
    };

    Exported e;
    e.document = juce::JSON::parse (run (2, "everything.json").loadFileAsString());
    e.csvLines = juce::StringArray::fromLines (run (1, "curves.csv").loadFileAsString().trimEnd());
    e.frdLines = juce::StringArray::fromLines (run (100, "current.frd").loadFileAsString().trimEnd());

    for (auto view : { MeasurementView::hammerstein, MeasurementView::reverb, MeasurementView::performance })
    {
        inside (editor).currentView = view;
        e.viewCsvWritten = run (5, "view-" + juce::String ((int) view) + ".csv").existsAsFile() || e.viewCsvWritten;
    }

    inside (editor).currentView = MeasurementView::response;
    e.imageWritten = run (3, "editor.png").existsAsFile();
    return e;
}

/** Nothing of the plug-in in any export, and the document says why. */
void expectNothingMeasuredExported (const Exported& e, const juce::String& problem, const char* name)
{
    const auto& doc = e.document;
    ASSERT_TRUE (doc.isObject()) << name;
    EXPECT_EQ (doc["problem"].toString(), problem) << name;

    const auto readings = doc["readings"];
    ASSERT_TRUE (readings.isObject()) << name;

    for (auto* key : { "level_change_db", "null_depth_db", "input_lufs", "output_lufs", "self_noise_dbfs", "nonlinear_db" })
        EXPECT_TRUE (readings[key].isVoid()) << name << ": " << key << " " << juce::JSON::toString (readings[key]);

    EXPECT_FALSE (readings.getDynamicObject()->hasProperty ("thd_plus_noise_db")) << name;
    EXPECT_TRUE (doc["latency"]["measured_samples"].isVoid()) << name;
    EXPECT_TRUE (doc["latency"]["reported_samples"].isVoid()) << name;
    EXPECT_TRUE (doc["latency"]["polarity_inverted"].isVoid()) << name;

    for (auto* group : { "dynamics_step", "sidechain_key", "level_map", "intermodulation", "distortion_sweep", "harmonics",
                         "level_sweep", "hammerstein", "reverb", "performance", "eq_fit" })
        EXPECT_FALSE (doc.getDynamicObject()->hasProperty (group)) << name << ": " << group;

    ASSERT_GE (doc["curves"].size(), 1) << name;
    EXPECT_EQ (doc["curves"][0]["name"].toString(), "Current") << name;

    for (const auto& point : *doc["curves"][0]["magnitude_db"].getArray())
        EXPECT_TRUE (point.isVoid()) << name;

    // The curves table keeps its rows, with the current curve's cells empty;
    // the current curve's FRD file holds only its two comment lines.
    ASSERT_EQ (e.csvLines.size(), 241) << name;
    EXPECT_TRUE (e.csvLines[1].endsWith (",,")) << name << ": " << e.csvLines[1];
    EXPECT_EQ (e.frdLines.size(), 2) << name << ": " << e.frdLines.joinIntoString ("|");
    EXPECT_FALSE (e.viewCsvWritten) << name;
    EXPECT_TRUE (e.imageWritten) << name;
}

} // namespace

TEST (UnmeasuredExports, AFaultedCopyIsExportedAsNothingMeasuredAndItsDynamicsViewWaitsForNothing)
{
    const struct
    {
        const char* name;
        bool inBenchProgram;
        const char* screenshot;
    } cases[] = { { "in the bench program", true, "editor-faulted-copy-dynamics.png" },
                  { "in this process", false, "editor-faulted-copy-dynamics-in-process.png" } };

    const juce::String problem ("Fixture Effect crashed inside Vesperine and was silenced. Remove it and load it again.");

    for (const auto& c : cases)
    {
        const ScratchFolder scratch;
        EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .role = Role::solo });
        auto& p = *rig.processor;
        auto& editor = *rig.editor;
        CapturedDialogs captured (editor);
        p.getBench().setBenchExecutableLocator ([&] { return c.inBenchProgram ? juce::File (VESPERINE_BENCH_EXECUTABLE) : juce::File(); });

        // No audio device: the played instance never processes, the bench's copy
        // faults after its first 200 blocks.
        juce::String error;
        ASSERT_TRUE (p.hostPlugin (vst2Fixture ("crash_later"), error)) << error;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.readoutInputs().pluginProblem == problem; }, 30000)) << c.name;

        const auto ticks = inside (p).timerTicks();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (p).timerTicks() > ticks + 10; }, 5000));
        expectNothingMeasuredExported (exportEverything (editor, captured, scratch.folder), problem, c.name);

        // The Dynamics view waits for no measurement: none comes until the
        // plug-in is replaced. Its subtitle tells why.
        editor.selectView (MeasurementView::dynamics);
        editor.prepareViewState();
        auto& state = inside (editor).viewState;
        EXPECT_EQ (cardSubtitle (state, 4000.0f), problem) << c.name;
        EXPECT_TRUE (measuringNote (state, "measuring").isEmpty()) << c.name;
        saveViewScreenshot (editor, MeasurementView::dynamics, c.screenshot);
    }
}

TEST (UnmeasuredExports, AChainStoppedForNotRespondingShowsAndExportsNothingOfItAndMarksTheSlotItWasStuckIn)
{
    if (! threeBandEq.existsAsFile())
        GTEST_SKIP() << threeBandEq.getFullPathName() << " is not installed (scripts/setup.sh installs it)";

    const struct
    {
        const char* name;
        bool inBenchProgram;
        const char* screenshot;
    } cases[] = { { "in the bench program", true, "editor-stalled-chain.png" },
                  { "in this process", false, "editor-stalled-chain-in-process.png" } };

    for (const auto& c : cases)
    {
        // A thread cancelled inside the plug-in's wait is outside ThreadSanitizer's model.
        if (underThreadSanitizer && ! c.inBenchProgram)
            continue;

        const ScratchFolder scratch;
        EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .role = Role::solo });
        auto& p = *rig.processor;
        auto& editor = *rig.editor;
        CapturedDialogs captured (editor);
        p.getBench().setWatchdogLimit (3.0);
        p.getBench().setBenchExecutableLocator ([&] { return c.inBenchProgram ? juce::File (VESPERINE_BENCH_EXECUTABLE) : juce::File(); });

        // 3 Band EQ, then a plug-in that stops returning after its first 200 blocks.
        juce::String error;
        ASSERT_TRUE (p.hostPlugin (vst2Description (threeBandEq), error)) << error;
        ASSERT_TRUE (p.addPluginToChain (0, vst2Fixture ("hang_later"), error)) << error;
        ASSERT_EQ (p.getChains()[0]->slots.size(), 2u);
        ASSERT_EQ (p.getBench().isMeasuringInBenchExecutable(), c.inBenchProgram) << c.name;

        // What it measured first is shown, until the bench stops it.
        auto shownBefore = false;
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            shownBefore = shownBefore || inside (editor).hasData;
            return p.getBench().isStopped();
        },
                                          60000))
            << c.name;
        EXPECT_TRUE (shownBefore) << c.name;

        const auto ticks = inside (p).timerTicks();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (p).timerTicks() > ticks + 10; }, 5000));

        const auto problem = p.getBench().getProblemText();
        EXPECT_TRUE (problem.isNotEmpty()) << c.name;
        EXPECT_EQ (statusText (editor.readoutInputs()), problem) << c.name;
        EXPECT_TRUE (inside (editor).retryButton.isVisible()) << c.name;
        EXPECT_EQ (inside (editor).shownResults.measured, 0) << c.name;
        EXPECT_FALSE (inside (editor).hasData) << c.name;
        EXPECT_TRUE (inside (editor).summaryText.isEmpty()) << c.name << ": " << inside (editor).summaryText;

        editor.prepareViewState();

        for (auto view : { MeasurementView::response, MeasurementView::dynamics, MeasurementView::reverb, MeasurementView::performance })
        {
            inside (editor).viewState.view = view;
            EXPECT_EQ (cardSubtitle (inside (editor).viewState, 4000.0f), problem) << c.name << " " << (int) view;
        }

        // The slot it was stuck in is marked with the bench's words; the EQ is not.
        auto& rack = *inside (editor).chainRack;
        EXPECT_EQ (slotRowColour (rack, 0, 1), palette::badTint) << c.name;
        EXPECT_EQ (slotTooltip (rack, 0, 1), "Stopped responding\n" + problem) << c.name;
        EXPECT_EQ (slotRowColour (rack, 0, 0), palette::raised) << c.name;
        EXPECT_FALSE (slotTooltip (rack, 0, 0).startsWith ("Stopped")) << c.name;

        expectNothingMeasuredExported (exportEverything (editor, captured, scratch.folder), problem, c.name);
        saveViewScreenshot (editor, MeasurementView::response, c.screenshot);

        // A Retry that cannot start the bench program again says so, in the
        // editor and in the document.
        if (c.inBenchProgram)
        {
            p.getBench().setBenchExecutableLocator ([] { return juce::File(); });
            EXPECT_FALSE (p.getBench().retry());
            const auto notStarted = p.getBench().getProblemText();
            EXPECT_TRUE (notStarted.startsWith ("Vesperine couldn't start the bench again")) << notStarted;
            ASSERT_TRUE (runMessageLoopUntil ([&] { return statusText (editor.readoutInputs()) == notStarted; }, 5000));
            expectNothingMeasuredExported (exportEverything (editor, captured, scratch.folder), notStarted, c.name);
        }
    }
}
