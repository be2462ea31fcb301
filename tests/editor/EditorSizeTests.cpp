/*
 * Checks how large the editor opens, how far it can be resized and which sizes it stores. The
 * first test feeds made-up displays, pointer positions and saved sizes to the static
 * restoredSize(), so it needs no editor and no real screen. The other two open real editors
 * through EditorRig and look at the constrainer and at the size kept in the processor's editor
 * settings.
 */
#include "EditorRig.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

namespace
{
using Display = VesperineEditor::SizeInputs::Display;

/** A display at x whose usable area is the whole width and the height less 40. */
Display display (int x, int width, int usableHeight)
{
    // The full area comes first and the usable area second: display (0, 1366, 728) is 768 high
    // with 728 usable.
    return { { x, 0, width, usableHeight + 40 }, { x, 0, width, usableHeight } };
}
} // namespace

TEST (EditorSize, RestoredSizeKeepsTheSavedSizeWithinTheLimitsAndTheDisplay)
{
    struct Case
    {
        const char* name;
        std::vector<Display> displays;
        juce::Point<int> pointer;
        int savedWidth, savedHeight;
        bool rack;
        int width, height;
    };

    // A saved 0 means that nothing was saved, which gives 1080 by 863. The minimum wins over the
    // display: 728 usable rows still give a height of 783, and a display 1000 wide still gives
    // 1080. In the tie, x = 1500 is 500 away from both displays, and the later one's 728 rows lead
    // to 783.
    const Case cases[] = {
        { "nothing saved", { display (0, 1920, 1040) }, { 10, 10 }, 0, 0, false, 1080, 863 },
        { "small display", { display (0, 1366, 728) }, { 10, 10 }, 0, 0, false, 1080, 783 },
        { "rack minimum", { display (0, 1920, 1040) }, { 10, 10 }, 1200, 900, true, 1340, 900 },
        { "large display", { display (0, 3840, 2100) }, { 10, 10 }, 3000, 2000, false, 2560, 1600 },
        { "width over the display", { display (0, 1400, 1040) }, { 10, 10 }, 1500, 0, false, 1400, 863 },
        { "display below the minimum", { display (0, 1000, 1040) }, { 10, 10 }, 1500, 0, false, 1080, 863 },
        { "below the minimum height", { display (0, 1920, 1040) }, { 10, 10 }, 500, 500, false, 1080, 783 },
        { "no display", {}, { 10, 10 }, 3000, 2000, false, 2560, 1600 },
        { "under the pointer", { display (0, 1920, 1040), display (1920, 1366, 728) }, { 2000, 10 }, 0, 0, false, 1080, 783 },
        { "nearest to the pointer", { display (0, 1920, 1040), display (1920, 1366, 728) }, { 9000, 400 }, 0, 0, false, 1080, 783 },
        { "a tie goes to the later display",
          { { { 0, 0, 1000, 1080 }, { 0, 0, 1000, 1040 } }, { { 2000, 0, 1000, 1080 }, { 2000, 0, 1000, 728 } } },
          { 1500, 5000 },
          0,
          0,
          false,
          1080,
          783 },
    };

    for (const auto& c : cases)
    {
        VesperineEditor::SizeInputs inputs;
        inputs.displays = c.displays;
        inputs.pointer = c.pointer;
        inputs.savedWidth = c.savedWidth;
        inputs.savedHeight = c.savedHeight;
        inputs.hasRack = c.rack;
        EXPECT_EQ (VesperineEditor::restoredSize (inputs), juce::Point<int> (c.width, c.height)) << c.name;
    }
}

TEST (EditorSize, ResizeLimitsLetTheUserDragUpTo2560By1600)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        // Just the wrapper is given, so there is no shell even for the standalone case, and the
        // wider minimum of 1340 has to come from the wrapper type.
        EditorRig rig ({ wrapper });
        const auto* constrainer = rig.editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        const auto minimum = wrapper == juce::AudioProcessor::wrapperType_VST3 ? 1080 : 1340;
        EXPECT_EQ (constrainer->getMinimumWidth(), minimum);
        EXPECT_EQ (constrainer->getMinimumHeight(), 783);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1600);
        EXPECT_TRUE (rig.editor->isResizable());
        // With nothing saved the editor opens at its minimum width. The height is left out because
        // it depends on the display of the machine running the test.
        EXPECT_EQ (rig.editor->getWidth(), minimum);
    }
}

TEST (EditorSize, OnlyTheUsersResizeIsRemembered)
{
    EditorRig rig ({ .openEditor = false });
    // The saved size has to be in place before openEditor(), as the editor picks its opening size
    // when it is made.
    rig.processor->getEditorSettings().editorWidth = 1200;
    rig.processor->getEditorSettings().editorHeight = 800;
    rig.openEditor();
    EXPECT_EQ (rig.editor->getWidth(), 1200);
    EXPECT_EQ (rig.editor->getHeight(), 800);

    // No layout can produce -1, so a write to the settings would show, even one of the same 1200
    // by 800.
    rig.processor->getEditorSettings().editorWidth = rig.processor->getEditorSettings().editorHeight = -1;
    rig.editor->resized();
    EXPECT_EQ (rig.processor->getEditorSettings().editorWidth, -1) << "laying out at the restored size writes nothing";

    rig.editor->setSize (1500, 900);
    EXPECT_EQ (rig.processor->getEditorSettings().editorWidth, 1500);
    EXPECT_EQ (rig.processor->getEditorSettings().editorHeight, 900);

    // Comparing with the opening size is therefore not enough to tell a user's resize: after 1500
    // by 900, a return to 1200 by 800 must still be stored.
    rig.editor->setSize (1200, 800);
    EXPECT_EQ (rig.processor->getEditorSettings().editorWidth, 1200) << "back at the opening size is still the user's size";
}

} // namespace vesperine::test
