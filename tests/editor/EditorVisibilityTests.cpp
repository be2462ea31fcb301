/*
 * Checks which of the editor's controls show, and what they say, for each role, source and plug-in
 * state. The editorIn() helper builds a processor with its editor, sets the editor's source flags
 * by hand and refreshes once; the tests then read the editor's members through the test access.
 * Because no test here waits for a timer, every change to a flag, a setting or a plug-in has to be
 * followed by refreshControls() or updateViewControls() before its effect is checked. The last two
 * tests cover the list of plug-in settings a sweep can use, which is tied to parameter positions
 * and to the plug-ins loaded.
 */
#include "EditorRig.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

namespace
{
// Spelled as UTF-8 bytes and decoded explicitly, because a juce::String made from a plain char
// literal expects ASCII.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// Both none and live leave the two source flags false; they differ only in that live, like bench
// and file, also loads a plug-in.
enum class Source
{
    none,
    bench,
    live,
    file
};

/** An editor on a processor in the role given, with a plug-in when a source
    is given, and the timer's source flags set as the timer sets them.
*/
std::unique_ptr<EditorRig> editorIn (Role role, Source source, bool rack = false)
{
    // The editor stays closed at first so that the plug-in is in place before it opens. The rack
    // is asked for through the wrapper type: undefined gives it to a Solo editor, VST3 does not.
    auto rig = std::make_unique<EditorRig> (EditorRig::Options {
        .wrapper = rack ? juce::AudioProcessor::wrapperType_Undefined : juce::AudioProcessor::wrapperType_VST3,
        .openEditor = false,
        .role = role });

    if (source != Source::none)
        rig->load ("Fixture");

    // The flags are members of the editor, so they can only be set once it is open, and the
    // refresh must come last because it works out visibility from them.
    rig->openEditor();
    inside (*rig->editor).fromBench = source == Source::bench;
    inside (*rig->editor).fromFile = source == Source::file;
    rig->editor->refreshControls();
    return rig;
}
} // namespace

TEST (EditorVisibility, ControlsShowForTheRoleSourceAndPlugin)
{
    struct Case
    {
        const char* name;
        Role role;
        Source source;
        bool rack;
        // A letter for each control shown, "-" for each hidden: listen and
        // alignment rows (I), strip (S), test-signal rows (T), audio file (F),
        // link (L), source buttons (B), view tabs (V), curve tools (C),
        // picker (P), remove and window buttons (R), rack (K).
        const char* shown;
    };

    // Read by position against the letters: "IST--B-CPR-" for Solo live means no audio file row,
    // no link, no view tabs and no rack. Only the bench brings the tabs, and only a file swaps the
    // test-signal rows for the file row. The rack takes the place of the picker and the remove and
    // window buttons, but role B gets no rack even with the undefined wrapper.
    const Case cases[] = {
        { "role A", Role::a, Source::none, false, "--T-L------" },
        { "role B", Role::b, Source::none, false, "IST-L--C---" },
        { "Solo without a plug-in", Role::solo, Source::none, false, "-S------P--" },
        { "Solo on the test bench", Role::solo, Source::bench, false, "IST--BVCPR-" },
        { "Solo live", Role::solo, Source::live, false, "IST--B-CPR-" },
        { "Solo on an audio file", Role::solo, Source::file, false, "IS-F-B-CPR-" },
        { "Solo without a plug-in, rack", Role::solo, Source::none, true, "-S--------K" },
        { "Solo live, rack", Role::solo, Source::live, true, "IST--B-C--K" },
        { "role B, rack", Role::b, Source::none, true, "IST-L--C---" },
    };

    for (const auto& c : cases)
    {
        auto rig = editorIn (c.role, c.source, c.rack);
        auto& e = *rig->editor;
        // A group counts as shown only when all the members tested are visible, so a half-shown
        // group reads as "-". The entries must stay in the order of the letters below, one for
        // each letter, since the loop indexes both with the same i.
        const bool flags[] = {
            inside (e).listenRow.isVisible() && inside (e).alignmentRow.isVisible(),
            inside (e).readoutStrip.isVisible(),
            inside (e).testSignalRow.isVisible() && inside (e).levelRow.isVisible(),
            inside (e).audioFileRow.isVisible(),
            inside (e).linkBox.isVisible(),
            inside (e).benchButton.isVisible() && inside (e).liveButton.isVisible() && inside (e).fileButton.isVisible(),
            inside (e).viewTabs[0].isVisible() && inside (e).viewTabs[9].isVisible(),
            inside (e).storeButton.isVisible() && inside (e).exportButton.isVisible() && inside (e).curveChips.isVisible(),
            inside (e).pluginPicker.isVisible(),
            inside (e).removeButton.isVisible() && inside (e).pluginWindowButton.isVisible(),
            inside (e).chainRack != nullptr && inside (e).chainRack->isVisible(),
        };

        const juce::String letters ("ISTFLBVCPRK");
        juce::String shown;

        for (int i = 0; i < letters.length(); ++i)
            shown << (flags[i] ? letters.substring (i, i + 1) : juce::String ("-"));

        EXPECT_EQ (shown, juce::String (c.shown)) << c.name;
    }
}

TEST (EditorVisibility, ReadoutStripOffersTheReadingsOfTheSourceAndTrimsTheStoredChoice)
{
    struct Case
    {
        const char* name;
        Role role;
        Source source;
        int tag;
        size_t offered;
        // A pointer to member, so each row can name the stored list its strip should edit.
        std::vector<int> VesperineProcessor::EditorSettings::*chosen;
    };

    // Live and file share one stored list and the same number of readings yet carry different
    // tags, 0 and 3. Role B is treated as live, and Solo without a plug-in has a list of its own.
    const Case cases[] = {
        { "role B", Role::b, Source::none, 0, 12, &VesperineProcessor::EditorSettings::readoutsLive },
        { "input", Role::solo, Source::none, 2, 8, &VesperineProcessor::EditorSettings::readoutsSignal },
        { "test bench", Role::solo, Source::bench, 1, 21, &VesperineProcessor::EditorSettings::readoutsBench },
        { "live", Role::solo, Source::live, 0, 12, &VesperineProcessor::EditorSettings::readoutsLive },
        { "audio file", Role::solo, Source::file, 3, 12, &VesperineProcessor::EditorSettings::readoutsLive },
    };

    for (const auto& c : cases)
    {
        auto rig = editorIn (c.role, c.source);
        const auto& strip = inside (*rig->editor).readoutStrip;
        EXPECT_EQ ((int) strip.sourceIndex, c.tag) << c.name;
        EXPECT_EQ (strip.available.size(), c.offered) << c.name;
        // Compares addresses, not contents: the strip has to work on the processor's own list, so
        // that a choice outlives the editor.
        EXPECT_EQ (strip.chosen, &(rig->processor->getEditorSettings().*c.chosen)) << c.name;
    }

    // Loudness (12) is no test-bench reading: opening the bench drops it and
    // keeps the order of the rest.
    auto rig = editorIn (Role::solo, Source::live);
    rig->processor->getEditorSettings().readoutsBench = { 3, 12, 0, 11 };
    inside (*rig->editor).fromBench = true;
    rig->editor->refreshControls();
    EXPECT_EQ (rig->processor->getEditorSettings().readoutsBench, (std::vector<int> { 3, 0, 11 }));
}

TEST (EditorVisibility, PickerNamesTheRigInTheHeavierWeight)
{
    auto empty = editorIn (Role::solo, Source::none);
    EXPECT_EQ (inside (*empty->editor).pluginPicker.getButtonText(), "Load plugin" + ellipsis);
    EXPECT_FALSE (inside (*empty->editor).pluginPicker.hasValue);

    auto loaded = editorIn (Role::solo, Source::live);
    EXPECT_EQ (inside (*loaded->editor).pluginPicker.getButtonText(), loaded->processor->getMeasured()->getName());
    EXPECT_TRUE (inside (*loaded->editor).pluginPicker.hasValue);
}

TEST (EditorVisibility, TestSignalCaptionAndTabsFollowTheBench)
{
    auto rig = editorIn (Role::solo, Source::bench);
    auto& e = *rig->editor;
    EXPECT_EQ (inside (e).testSignalRow.caption, "Live test signal");

    // Setting the view directly bypasses the tab's click, so the view's controls have to be
    // updated by hand.
    inside (e).currentView = MeasurementView::hammerstein;
    e.updateViewControls();
    EXPECT_TRUE (inside (e).orderBox.isVisible());
    EXPECT_TRUE (inside (e).sweepLevelBox.isVisible());
    EXPECT_FALSE (inside (e).dynamicsModeBox.isVisible());

    // The view is still hammerstein here, so the order box hides because the bench is left, not
    // because the view changed.
    inside (e).fromBench = false;
    e.refreshControls();
    EXPECT_EQ (inside (e).testSignalRow.caption, "Test signal");
    EXPECT_FALSE (inside (e).viewTabs[0].isVisible());
    EXPECT_FALSE (inside (e).orderBox.isVisible());
}

TEST (EditorVisibility, AudioFileButtonNamesAFileThatStillExists)
{
    auto rig = editorIn (Role::solo, Source::file);
    auto& e = *rig->editor;
    EXPECT_EQ (inside (e).audioFileButton.getButtonText(), "Choose a file" + ellipsis);

    // JUCE puts a unique prefix before this suffix and creates no file; the write below does. The
    // text content shows that the button's name depends on the file existing, not on its being
    // readable audio.
    juce::TemporaryFile audio ("drums.wav");
    audio.getFile().replaceWithText ("not really audio");
    rig->processor->setProgramFile (audio.getFile().getFullPathName());
    e.refreshControls();
    EXPECT_EQ (inside (e).audioFileButton.getButtonText(), audio.getFile().getFileName());

    // The processor still holds the path, so the refresh has to look at the disk again.
    audio.getFile().deleteFile();
    e.refreshControls();
    EXPECT_EQ (inside (e).audioFileButton.getButtonText(), "Choose a file" + ellipsis);

    for (const auto* path : { "", "relative/drums.wav" })
    {
        rig->processor->setProgramFile (path);
        e.refreshControls();
        EXPECT_EQ (inside (e).audioFileButton.getButtonText(), "Choose a file" + ellipsis) << path;
    }

    // This path is absolute and exists, so a check for existence alone would wrongly accept it.
    rig->processor->setProgramFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
    e.refreshControls();
    EXPECT_EQ (inside (e).audioFileButton.getButtonText(), "Choose a file" + ellipsis) << "a folder is no file";
}

TEST (EditorVisibility, SettingListHoldsTheAutomatableSettingsByPosition)
{
    EditorRig rig ({ .openEditor = false, .role = Role::solo });
    // Position 3, with its leading "~", and the nameless position 5 are left out of the list.
    rig.load ("Settings", { "Drive", "Tone", "Mix", "~Hidden", "Output", "" });
    rig.processor->getEditorSettings().sweepParameter = 4;
    rig.processor->getEditorSettings().sweepParameterName = "Output";
    rig.processor->getEditorSettings().sweepSteps = 17;
    rig.openEditor();
    auto& box = inside (*rig.editor).sweepParameterBox;

    ASSERT_EQ (box.getNumItems(), 4);
    // An id is the parameter's position plus one, as a ComboBox keeps 0 for no selection. Output
    // at position 4 therefore has id 5, although it is the fourth item.
    const int ids[] = { 1, 2, 3, 5 };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (box.getItemId (i), ids[i]);

    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (inside (*rig.editor).sweepStepsBox.getSelectedId(), 17);

    // A stored name that no longer matches its position selects nothing.
    rig.processor->getEditorSettings().sweepParameterName = "Drive";
    // The step box uses the step count itself as the id; no item has 4, so the selection falls
    // back to 0.
    rig.processor->getEditorSettings().sweepSteps = 4;
    rig.editor->updateViewControls();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Choose a setting");
    EXPECT_EQ (inside (*rig.editor).sweepStepsBox.getSelectedId(), 0);
}

TEST (EditorVisibility, SettingListIsRefilledOnlyWhenThePluginsChange)
{
    EditorRig rig ({ .openEditor = false, .role = Role::solo });
    rig.load ("First", { "Drive" });
    rig.openEditor();
    auto& box = inside (*rig.editor).sweepParameterBox;
    // A marker: refilling the list would remove it, so finding it at index 1, behind "Drive",
    // proves the list was left alone.
    box.addItem ("kept while the plug-ins stay", 99);

    rig.editor->updateViewControls();
    rig.editor->refreshControls();
    EXPECT_EQ (box.indexOfItemId (99), 1);

    // Two items afterwards mean that both "Drive" and the marker are gone, so the list was rebuilt
    // rather than added to.
    rig.load ("Second", { "Tone", "Mix" });
    rig.editor->updateViewControls();
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Tone");
}

} // namespace vesperine::test
