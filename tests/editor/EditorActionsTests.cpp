/*
 * Calls the editor's actions directly, as its buttons and menus would, and checks what reaches the
 * processor: parameters, stored settings, curves and chains. Each test builds its own rig of a
 * processor and an editor, so no state passes from one to the next. Private members are reached
 * through inside(), both to set up a situation and to read the result. Where a test changes the
 * processor's state that way, it calls onRigChanged itself before looking at the editor.
 */
#include "editor/EditorActionKit.h"
#include "support/ProcessorTestAccess.h"
#include "support/VesperineEditorTestAccess.h"

namespace vesperine::test
{
namespace
{
// Solo by default, as the standalone app's editor changes any other role to solo when it opens.
EditorRig::Options standalone (Role role = Role::solo)
{
    EditorRig::Options options;
    options.wrapper = juce::AudioProcessor::wrapperType_Standalone;
    options.role = role;
    return options;
}

// Storing a curve needs at least one valid point. Point 100 is an arbitrary one with a level that
// can be recognised later in the stored copy.
void markOnePointValid (VesperineEditor& editor)
{
    inside (editor).shownSnapshot.pointValid[100] = 1;
    inside (editor).shownSnapshot.magnitudeDb[100] = -3.0f;
}
} // namespace

TEST (EditorActions, EachChoiceIsOneGestureToTheRightChoice)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;

    // The monitor buttons and the parameter's choices are numbered differently: button 0 is choice
    // 1, button 1 is choice 0, and only button 2 keeps its number.
    struct Case
    {
        std::function<void()> act;
        const char* id;
        int choice;
    } cases[] = {
        { [&] { editor.setMonitor (0); }, ParameterIds::monitor, 1 }, // Reference
        { [&] { editor.setMonitor (1); }, ParameterIds::monitor, 0 }, // Processed
        { [&] { editor.setMonitor (2); }, ParameterIds::monitor, 2 }, // Delta
        { [&] { editor.setRole (Role::a); }, ParameterIds::role, 0 },
        { [&] { editor.setRole (Role::solo); }, ParameterIds::role, 2 },
        { [&] { editor.setSource (Source::live); }, ParameterIds::source, 1 },
        { [&] { editor.setSource (Source::testBench); }, ParameterIds::source, 0 },
    };

    for (const auto& c : cases)
    {
        // A new log for each case holds that action's gestures alone. Comparing the whole vectors
        // then also fails on a second gesture or on one for another parameter.
        GestureLog log (processor);
        c.act();
        const auto index = parameterIndex (processor, c.id);
        EXPECT_EQ (choiceOf (processor, c.id), c.choice) << c.id;
        EXPECT_EQ (log.begun, std::vector<int> { index }) << c.id;
        EXPECT_EQ (log.ended, std::vector<int> { index }) << c.id;
    }
}

TEST (EditorActions, OptionBoxesStoreTheirValuesWithinRange)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;

    // A combo box reports 0 for an id it has no item for, so a missing one is added first to get
    // out-of-range ids through to the editor. Id 0 can't be an item, as it means that nothing is
    // selected. Without notification, the action runs only where the test calls it.
    auto select = [] (juce::ComboBox& box, int id) {
        if (id > 0 && box.indexOfItemId (id) < 0)
            box.addItem ("item " + juce::String (id), id);
        box.setSelectedId (id, juce::dontSendNotification);
    };

    // Orders are held between 2 and 7: no selection and 1 both give 2, and 9 gives 7.
    for (auto [id, stored] : { std::pair { 0, 2 }, { 1, 2 }, { 2, 2 }, { 5, 5 }, { 7, 7 }, { 9, 7 } })
    {
        select (inside (editor).orderBox, id);
        editor.setHammersteinOrder();
        EXPECT_EQ (processor.getEditorSettings().hammersteinOrders, stored) << "order id " << id;
    }

    // No selection falls back to 2 steps; the other ids are stored as they are.
    for (auto [id, stored] : { std::pair { 0, 2 }, { 5, 5 }, { 9, 9 }, { 17, 17 } })
    {
        select (inside (editor).sweepStepsBox, id);
        editor.setSweepSteps();
        EXPECT_EQ (processor.getEditorSettings().sweepSteps, stored) << "steps id " << id;
    }

    // The level is coded in the item's id as 100 minus the level in dB, because ids can't be
    // negative: 100 - 118 = -18.
    select (inside (editor).sweepLevelBox, 118);
    editor.setSweepLevel();
    EXPECT_FLOAT_EQ (processor.getEditorSettings().hammersteinLevel, -18.0f);

    // Item ids are one above the parameter's index, since 0 is taken for no selection: id 4 stores
    // 3. Without a selection the index becomes -1 and the name is emptied too.
    inside (editor).sweepParameterBox.clear (juce::dontSendNotification);
    inside (editor).sweepParameterBox.addItem ("Drive", 4);
    inside (editor).sweepParameterBox.setSelectedId (4, juce::dontSendNotification);
    editor.setSweepParameter();
    EXPECT_EQ (processor.getEditorSettings().sweepParameter, 3);
    EXPECT_EQ (processor.getEditorSettings().sweepParameterName, "Drive");
    inside (editor).sweepParameterBox.setSelectedId (0, juce::dontSendNotification);
    editor.setSweepParameter();
    EXPECT_EQ (processor.getEditorSettings().sweepParameter, -1);
    EXPECT_EQ (processor.getEditorSettings().sweepParameterName, "");
}

TEST (EditorActions, StoredCurvesAreNamedAfterThePluginAndColouredInTurn)
{
    EditorRig rig (standalone());
    auto& processor = *rig.processor;
    auto& editor = *rig.editor;

    // Called before any point is marked valid, so the curves stored below start from an empty
    // list.
    editor.storeCurve();
    EXPECT_TRUE (processor.getStoredCurves().empty()) << "no valid point stores nothing";

    Fixtures fixtures (processor);
    juce::String error;
    ASSERT_TRUE (processor.hostPlugin (fixtures.add ("Comp"), error)) << error;

    markOnePointValid (editor);

    // Seven curves go once round the colours: the seventh is blue again, like the first, while its
    // number keeps counting.
    for (int i = 0; i < 7; ++i)
        editor.storeCurve();

    ASSERT_EQ (processor.getStoredCurves().size(), 7u);
    const juce::uint32 blue = 0xff3987e5, lavender = 0xffa395ff, aqua = 0xff199e70;
    const std::pair<const char*, juce::uint32> expected[] = { { "Comp 1", blue },
                                                              { "Comp 2", lavender },
                                                              { "Comp 3", aqua } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (processor.getStoredCurves()[i].name, expected[i].first);
        EXPECT_EQ (processor.getStoredCurves()[i].colour.getARGB(), expected[i].second);
    }

    const auto& seventh = processor.getStoredCurves()[6];
    EXPECT_EQ (seventh.name, "Comp 7");
    EXPECT_EQ (seventh.colour.getARGB(), blue);
    EXPECT_TRUE (seventh.visible);
    EXPECT_FLOAT_EQ (seventh.opacity, 1.0f);
    EXPECT_EQ (seventh.pointValid[100], 1);
    EXPECT_FLOAT_EQ (seventh.magnitudeDb[100], -3.0f);
}

TEST (EditorActions, InRoleBTheFirstCurveIsAChainEvenWithAPlugin)
{
    EditorRig rig (EditorRig::Options { juce::AudioProcessor::wrapperType_VST3, false, true, Role::b });
    Fixtures fixtures (*rig.processor);
    juce::String error;
    ASSERT_TRUE (rig.processor->hostPlugin (fixtures.add ("Comp"), error)) << error;

    markOnePointValid (*rig.editor);
    rig.editor->storeCurve();
    ASSERT_EQ (rig.processor->getStoredCurves().size(), 1u);
    // In the solo role the same plug-in gives "Comp 1"; role b names the curve after the chain
    // instead.
    EXPECT_EQ (rig.processor->getStoredCurves()[0].name, "Chain 1");
}

TEST (EditorActions, ValueTextsOfTheDials)
{
    // The texts use the true minus sign, U+2212, which a comparison with a plain hyphen would
    // fail.
    const auto minus = juce::String::charToString (0x2212);

    // The inputs sit near the points where the text changes. 999.4 still rounds to 999 Hz, and kHz
    // begins at 1000 with three significant digits. 0.04 rounds to zero and so has no sign, while
    // 0.06 becomes +0.1. Match mode 2 shows the text passed in, modes 1 and 3 ignore it.
    const std::pair<juce::String, juce::String> cases[] = {
        { VesperineEditor::formatFrequency (999.4f), "999 Hz" },
        { VesperineEditor::formatFrequency (1000.0f), "1.00 kHz" },
        { VesperineEditor::formatFrequency (12500.0f), "12.5 kHz" },
        { VesperineEditor::formatDb (0.04f), "0.0 dB" },
        { VesperineEditor::formatDb (0.06f), "+0.1 dB" },
        { VesperineEditor::formatDb (-3.0f), minus + "3.0 dB" },
        { VesperineEditor::formatDbfs (-12.0f), minus + "12 dBFS" },
        { VesperineEditor::formatSeconds (2.26f), "2.3 s" },
        { VesperineEditor::matchModeText (3, "x"), "Best null" },
        { VesperineEditor::matchModeText (1, "x"), "Loudness" },
        { VesperineEditor::matchModeText (2, "RMS"), "RMS" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);
}

TEST (EditorActions, TheBareHeaderStripIsBackground)
{
    EditorRig rig;
    auto& editor = *rig.editor;

    // Row 50 is the strip's last. The editor's width is already one column past its right edge, so
    // it lies outside just as -1 does.
    EXPECT_TRUE (editor.isBackgroundAt ({ 10, 50 }));
    EXPECT_FALSE (editor.isBackgroundAt ({ 10, 51 }));
    EXPECT_FALSE (editor.isBackgroundAt ({ -1, 10 }));
    EXPECT_FALSE (editor.isBackgroundAt ({ editor.getWidth(), 10 }));

    const auto centre = inside (editor).settingsButton.getBounds().getCentre();
    ASSERT_TRUE (inside (editor).settingsButton.isVisible());
    EXPECT_FALSE (editor.isBackgroundAt (centre));
    // The same point counts as background once nothing visible covers it.
    inside (editor).settingsButton.setVisible (false);
    EXPECT_TRUE (editor.isBackgroundAt (centre));
}

TEST (EditorActions, RemoveEmptiesThePlayedChainAndDeletesThePluginsLast)
{
    // Both vectors are declared before the rig so that they outlive it: the fixtures left in the
    // rig still call the hook, which reads them, when it is destroyed.
    std::vector<juce::String> log;
    std::vector<const juce::AudioPluginInstance*> watched;
    EditorRig rig (standalone());
    auto& processor = *rig.processor;
    auto& editor = *rig.editor;
    Fixtures fixtures (processor, [&] (const juce::AudioPluginInstance& p) {
        // The bench makes and drops copies of its own; only the chain's plug-ins count.
        if (std::find (watched.begin(), watched.end(), &p) != watched.end())
            log.push_back ("deleted " + p.getName());
    });

    processor.addChain();
    processor.addChain();
    ASSERT_EQ (processor.getChains().size(), 3u);
    fixtures.add ("First");
    fixtures.add ("Second");
    juce::String error;
    ASSERT_TRUE (processor.addPluginToChain (2, Fixtures::describe ("First"), error)) << error;
    ASSERT_TRUE (processor.addPluginToChain (2, Fixtures::describe ("Second"), error)) << error;
    ASSERT_TRUE (processor.addPluginToChain (0, Fixtures::describe ("First"), error)) << error;
    // Index 5 is past the last of three chains; the removal is expected to act on the last one,
    // index 2.
    inside (processor).playedChain() = 5;

    // Filled only after loading, when the chain's own instances exist. The addresses serve just to
    // tell them from other copies.
    for (const auto& slot : processor.getChains()[2]->slots)
        watched.push_back (slot->instance.get());

    processor.onPluginRemoving = [&] (juce::AudioPluginInstance* p) {
        log.push_back ("removing " + p->getName());
        editor.closePluginWindow (p);
    };
    processor.onChainsChanged = [&] {
        log.push_back ("refreshed");
        editor.onRigChanged();
    };

    editor.removeChainPlugins();

    EXPECT_TRUE (processor.getChains()[2]->slots.empty());
    EXPECT_EQ (processor.getChains()[0]->slots.size(), 1u);
    // The order matters: windows are closed and the editor refreshed while the plug-ins still
    // exist, so that nothing on screen refers to a deleted one.
    EXPECT_EQ (log, (std::vector<juce::String> { "removing First", "removing Second", "refreshed", "deleted First",
                                                 "deleted Second" }));
}

TEST (EditorActions, DifferenceLightsOnlyWhenOneChainIsComparedWithAnother)
{
    EditorRig rig (standalone());
    auto& processor = *rig.processor;
    auto& editor = *rig.editor;
    ASSERT_NE (inside (editor).chainRack, nullptr);

    // Chains are only ever added in the loop below, so the cases have to stay in rising order of
    // their count.
    struct Case
    {
        int chains;
        ChainMode mode;
        bool difference;
    } cases[] = { { 1, ChainMode::difference, false },
                  { 2, ChainMode::parallel, false },
                  { 2, ChainMode::difference, true },
                  { 3, ChainMode::difference, true } };

    for (const auto& c : cases)
    {
        while ((int) processor.getChains().size() < c.chains)
            processor.addChain();

        // Writing the mode through the accessor tells nobody, so the editor is refreshed by hand.
        inside (processor).chainMode() = c.mode;
        editor.onRigChanged();
        EXPECT_EQ (inside (editor).chainRack->differenceButton.getToggleState(), c.difference) << c.chains << " " << (int) c.mode;
        EXPECT_EQ (inside (editor).chainRack->parallelButton.getToggleState(), ! c.difference) << c.chains << " " << (int) c.mode;
    }
}

TEST (EditorActions, RetryAlwaysHidesItsButton)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    inside (editor).retryShown = true;
    inside (editor).retryButton.setVisible (true);

    editor.retryBench(); // not measuring in the bench program: nothing to start

    EXPECT_FALSE (inside (editor).retryShown);
    EXPECT_FALSE (inside (editor).retryButton.isVisible());
}

TEST (EditorActions, RemeasureRaisesTheAnalysersRequest)
{
    EditorRig rig;
    // Lowered first, so that a request already raised can't make the test pass.
    rig.processor->getAnalyzer().remeasureRequest = false;
    rig.editor->requestRemeasure();
    EXPECT_TRUE (rig.processor->getAnalyzer().remeasureRequest.load());
}

} // namespace vesperine::test
