// A hosted plug-in that faults when its window opens: the user is told, the
// rack marks its slot, and neither the bench nor the session takes the zeros
// of the silenced plug-in for its settings. A bench's copy that faults is told
// and marked the same way, and nothing measured of it is shown.

#include "EditorActionKit.h"
#include "FaultedSlotKit.h"

#include "hosting/FakeBenchExecutable.h"
#include "hosting/vst2/Vst2Format.h"
#include "hosting/vst2/Vst2Instance.h"
#include "results/StatusLine.h"
#include "support/MessageLoop.h"
#include "ui/controls/Palette.h"
#include "ui/panels/ChainRack.h"
#include "ui/views/MeasurementCard.h"
#include "support/ProcessorTestAccess.h"
#include "support/TempFolder.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

TEST (FaultedPlugin, IsToldMarkedAndNeverMeasuredOrSavedAsZeros)
{
    EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .role = Role::solo });
    auto& p = *rig.processor;
    auto& editor = *rig.editor;
    BenchSpy bench (p.getBench());

    const auto description = vst2Fixture ("crash_editor");
    ASSERT_EQ (description.name, "Fixture Effect");
    juce::String error;
    ASSERT_TRUE (p.hostPlugin (description, error)) << error;
    ASSERT_TRUE (p.getBench().isMeasuringInBenchExecutable());
    auto* const plugin = p.getChains()[0]->slots[0]->instance.get();

    // The user's setting, mirrored to the bench with the state that holds it.
    plugin->getParameters()[0]->setValue (0.8f);
    juce::MemoryBlock soundState;
    plugin->getStateInformation (soundState);
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        const auto* values = bench.last (BenchMessageKind::parameterValues);
        const auto* state = bench.last (BenchMessageKind::state);
        return values != nullptr && readBenchParameterValues (*values) == std::vector<float> { 0.8f }
            && state != nullptr && readBenchState (*state) == soundState;
    },
                                      5000));
    EXPECT_EQ (slotRowColour (*inside (editor).chainRack, 0, 0), palette::raised);
    EXPECT_TRUE (editor.readoutInputs().pluginProblem.isEmpty());

    // Its window opens, and the plug-in faults inside it.
    editor.openCurrentPluginWindow();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dynamic_cast<Vst2Instance&> (*plugin).hasFaulted(); }, 5000));
    const auto sentBeforeFault = bench.sent.size();

    // Past the next state tick, the problem is shown and the bench has heard nothing new.
    const auto ticks = inside (p).timerTicks();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (p).timerTicks() > ticks + 31; }, 5000));

    const juce::String problem ("Fixture Effect crashed inside Vesperine and was silenced. Remove it and load it again.");
    EXPECT_EQ (editor.readoutInputs().pluginProblem, problem);
    EXPECT_EQ (statusText (editor.readoutInputs()), problem);

    // In every view's subtitle, the bench views' own summaries among them.
    editor.prepareViewState();

    for (auto view : { MeasurementView::response, MeasurementView::reverb, MeasurementView::performance })
    {
        inside (editor).viewState.view = view;
        EXPECT_EQ (cardSubtitle (inside (editor).viewState, 4000.0f), problem) << (int) view;
    }

    auto& rack = *inside (editor).chainRack;
    EXPECT_EQ (slotRowColour (rack, 0, 0), palette::badTint);
    saveScreenshot (editor, "editor-faulted-plugin.png");
    EXPECT_EQ (rack.content->tooltipAt (slotRow (rack, 0, 0).bounds.getCentre()), "Crashed\n" + problem);

    // The measurements document says so too.
    {
        CapturedDialogs captured (editor);
        const auto folder = uniqueTempFolder ("vesperine-faulted");
        folder.createDirectory();
        editor.handleExportMenuResult (2);
        ASSERT_EQ (captured.dialogs.size(), 1u);
        captured.dialogs[0].onChosen (folder.getChildFile ("everything.json"));
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("everything.json").loadFileAsString())["problem"].toString(), problem);
        folder.deleteRecursively();
        inside (editor).fileDialog = nullptr;
        inside (editor).menuShower = nullptr;
    }

    for (auto i = sentBeforeFault; i < bench.sent.size(); ++i)
    {
        const auto kind = readBenchMessageKind (bench.sent[i]);
        EXPECT_NE (kind, (int) BenchMessageKind::parameterValues);
        EXPECT_NE (kind, (int) BenchMessageKind::state);
    }

    EXPECT_EQ (readBenchParameterValues (*bench.last (BenchMessageKind::parameterValues)), std::vector<float> { 0.8f });
    EXPECT_EQ (readBenchState (*bench.last (BenchMessageKind::state)), soundState);

    // The saved session gives the setting back to a fresh plug-in.
    juce::MemoryBlock session;
    p.getStateInformation (session);
    p.setStateInformation (session.getData(), (int) session.getSize());
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        const juce::ScopedLock guard (inside (p).chainLock());
        return inside (p).pendingChains() == nullptr;
    },
                                      5000));
    ASSERT_EQ (p.getChains()[0]->slots.size(), 1u);
    auto& restored = *p.getChains()[0]->slots[0]->instance;
    EXPECT_FALSE (dynamic_cast<Vst2Instance&> (restored).hasFaulted());
    EXPECT_FLOAT_EQ (restored.getParameters()[0]->getValue(), 0.8f);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.readoutInputs().pluginProblem.isEmpty(); }, 5000))
        << "a sound plug-in in its place clears the problem";
    EXPECT_EQ (slotRowColour (*inside (editor).chainRack, 0, 0), palette::raised);
}

TEST (FaultedPlugin, ACopyThatFaultsOnTheBenchIsToldAndMarkedAsThePlayedOneAndNothingOfItIsShown)
{
    const struct
    {
        const char* name;
        bool inBenchProgram;
        const char* screenshot;
    } cases[] = { { "in the bench program", true, "editor-faulted-copy.png" },
                  { "in this process", false, "editor-faulted-copy-in-process.png" } };

    const juce::String problem ("Fixture Effect crashed inside Vesperine and was silenced. Remove it and load it again.");

    for (const auto& c : cases)
    {
        EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .role = Role::solo });
        auto& p = *rig.processor;
        auto& editor = *rig.editor;
        p.getBench().setBenchExecutableLocator ([&] { return c.inBenchProgram ? juce::File (VESPERINE_BENCH_EXECUTABLE) : juce::File(); });

        // No audio device: the played instance never processes, the bench's copy
        // faults after its first 200 blocks.
        juce::String error;
        ASSERT_TRUE (p.hostPlugin (vst2Fixture ("crash_later"), error)) << error;
        ASSERT_EQ (p.getBench().isMeasuringInBenchExecutable(), c.inBenchProgram) << c.name;
        auto* const plugin = p.getChains()[0]->slots[0]->instance.get();

        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.readoutInputs().pluginProblem == problem; }, 30000)) << c.name;
        EXPECT_FALSE (dynamic_cast<Vst2Instance&> (*plugin).hasFaulted()) << c.name;
        EXPECT_EQ (statusText (editor.readoutInputs()), problem) << c.name;

        // Past a few more ticks: no measurement, no summary, and no Retry, as
        // for a played plug-in that faulted.
        const auto ticks = inside (p).timerTicks();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (p).timerTicks() > ticks + 10; }, 5000));
        EXPECT_EQ (inside (editor).shownResults.measured, 0) << c.name;
        EXPECT_FALSE (inside (editor).hasData) << c.name;
        EXPECT_TRUE (inside (editor).summaryText.isEmpty()) << c.name << ": " << inside (editor).summaryText;
        EXPECT_FALSE (inside (editor).retryButton.isVisible()) << c.name;

        editor.prepareViewState();

        for (auto view : { MeasurementView::response, MeasurementView::dynamics, MeasurementView::reverb })
        {
            inside (editor).viewState.view = view;
            EXPECT_EQ (cardSubtitle (inside (editor).viewState, 4000.0f), problem) << c.name << " " << (int) view;
        }

        auto& rack = *inside (editor).chainRack;
        EXPECT_EQ (slotRowColour (rack, 0, 0), palette::badTint) << c.name;
        EXPECT_EQ (rack.content->tooltipAt (slotRow (rack, 0, 0).bounds.getCentre()), "Crashed\n" + problem) << c.name;
        saveScreenshot (editor, c.screenshot);
    }
}
