/*
 * Checks the pixel geometry the editor gives its header, body, control strip and plug-in browser.
 * Each test opens an editor through a rig with a chosen wrapper, role or shell, reads its layout
 * members through inside(), and compares them with fixed numbers or with the bounds of their
 * neighbours. Where a test writes to a member directly, a resized() or a setSize() to a new size
 * must follow, since the layout is worked out in that pass. Many numbers build on each other, so
 * moving one item in a row shifts the expectations beside it.
 */
#include "EditorRig.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{

TEST (EditorLayout, HeaderInADawAt1080)
{
    EditorRig rig ({ .role = Role::b });
    auto& e = *rig.editor;
    // The numbers below hold at this width alone: items at the right are placed from the right
    // edge and would move with it.
    ASSERT_EQ (e.getWidth(), 1080);

    // 1036 + 28 ends at 1064, which leaves 16 px to the window's edge, the same margin brandX
    // keeps at the left.
    EXPECT_EQ (inside (e).settingsButton.getBounds(), juce::Rectangle<int> (1036, 12, 28, 28));
    EXPECT_EQ (inside (e).feedbackButton.getX(), 1000);
    EXPECT_EQ (inside (e).headerToolsX, 992);
    // 770 + 222 is 992, so this area ends exactly at headerToolsX. The retry button ends at 692 +
    // 64 = 756, 14 px before it.
    EXPECT_EQ (inside (e).sourceArea, juce::Rectangle<int> (770, 12, 222, 28));
    EXPECT_EQ (inside (e).retryButton.getBounds(), juce::Rectangle<int> (692, 12, 64, 28));
    EXPECT_EQ (inside (e).roleArea, juce::Rectangle<int> (184, 12, 240, 28));
    // The role area ends at 184 + 240 = 424; the link box and the picker share the place 8 px
    // after it.
    EXPECT_EQ (inside (e).linkBox.getX(), 432);
    EXPECT_EQ (inside (e).pluginPicker.getX(), 432);
    EXPECT_EQ (inside (e).brandX, 16);

    // The segments share their width inside a 2 px frame, the last taking the rest.
    EXPECT_EQ (inside (e).soloButton.getBounds(), juce::Rectangle<int> (186, 14, 78, 24));
    EXPECT_EQ (inside (e).postButton.getRight(), inside (e).roleArea.getRight() - 2);
    EXPECT_EQ (inside (e).benchButton.getBounds(), juce::Rectangle<int> (772, 14, 94, 24));
    EXPECT_EQ (inside (e).liveButton.getRight(), inside (e).sourceArea.getRight() - 2);
    // The audio button is not just hidden here, it has no parent at all. Under a shell it takes a
    // place in the header row.
    EXPECT_EQ (inside (e).audioButton.getParentComponent(), nullptr);
}

TEST (EditorLayout, ShellKeepsRoomForTheWindowButtons)
{
    EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .withShell = true });
    auto& e = *rig.editor;
    const auto W = e.getWidth();
    ASSERT_EQ (W, 1340);

    // For a button 28 px wide this puts the right end at W - 143 instead of the usual W - 16; the
    // difference is the room kept for the window buttons.
    EXPECT_EQ (inside (e).settingsButton.getX(), W - 171);
    EXPECT_EQ (inside (e).audioButton.getX(), inside (e).feedbackButton.getX() - 36);
    EXPECT_EQ (inside (e).headerToolsX, inside (e).audioButton.getX() - 8);
    EXPECT_TRUE (inside (e).roleArea.isEmpty());
    EXPECT_EQ (inside (e).pickerArea.getX(), 16 + 151);

    rig.shell->rightInset = 0;
    rig.shell->leftInset = 40;
    // Writing the insets lays nothing out and the size stays the same, so the layout is run by
    // hand. The brand then starts at 40 + 16 = 56.
    e.resized();
    EXPECT_EQ (inside (e).settingsButton.getRight(), W - 16) << "without window buttons the usual margin";
    EXPECT_EQ (inside (e).brandX, 56);
}

TEST (EditorLayout, SoloWithoutAPluginHasNoControlStrip)
{
    EditorRig rig ({ .role = Role::solo });
    auto& e = *rig.editor;
    ASSERT_TRUE (inside (e).inputOnly);

    EXPECT_TRUE (inside (e).controlStripArea.isEmpty());
    EXPECT_TRUE (inside (e).groupDividers.empty());
    // Without a strip the graph takes over its height and stops at the 12 px bottom margin.
    EXPECT_EQ (inside (e).graphArea.getBottom(), e.getHeight() - 12);
    EXPECT_EQ (inside (e).readoutArea, juce::Rectangle<int> (12, 64, 1056, 71));
    EXPECT_EQ (inside (e).graphArea.getY(), 64 + 71 + 12);
    EXPECT_TRUE (inside (e).readoutStrip.rightAligned);
}

TEST (EditorLayout, PickerWidthFollowsThePluginAndTheRack)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool plugin;
        int width;
        // Expected width in px. For the narrow plug-in case, take the header positions of the
        // first test: 770 - 178 - 432 leaves 160. At 2000 px there is more room than that, and the
        // width stops at 214.
        int pickerWidth;
    };

    const Case cases[] = {
        { "no plug-in", juce::AudioProcessor::wrapperType_VST3, false, 1080, 168 },
        { "no plug-in, wide", juce::AudioProcessor::wrapperType_VST3, false, 2000, 168 },
        { "plug-in, narrow: up to 178 px before the source", juce::AudioProcessor::wrapperType_VST3, true, 1080, 160 },
        { "plug-in, wide", juce::AudioProcessor::wrapperType_VST3, true, 2000, 214 },
        { "plug-in in the rack", juce::AudioProcessor::wrapperType_Standalone, true, 2000, 168 },
    };

    for (const auto& c : cases)
    {
        EditorRig rig ({ .wrapper = c.wrapper, .openEditor = false, .role = Role::solo });

        // Loaded before the editor opens, so that its first layout already finds the plug-in.
        if (c.plugin)
            rig.load ("Fixture");

        rig.openEditor();
        auto& e = *rig.editor;
        e.setSize (c.width, e.getHeight());

        EXPECT_EQ (inside (e).pluginPicker.getWidth(), c.pickerWidth) << c.name;
        EXPECT_LE (inside (e).pluginPicker.getWidth(), c.plugin && inside (e).chainRack == nullptr ? 214 : 168) << c.name;

        if (c.plugin && inside (e).chainRack == nullptr)
        {
            EXPECT_LE (inside (e).pluginPicker.getRight(), inside (e).sourceArea.getX() - 178) << c.name;
            // The area is 68 px wider than the picker, for example 160 + 68 = 228, and the remove
            // button closes it at the right.
            EXPECT_EQ (inside (e).pickerArea.getWidth(), c.pickerWidth + 68) << c.name;
            EXPECT_EQ (inside (e).removeButton.getRight(), inside (e).pickerArea.getRight()) << c.name;
        }
    }
}

TEST (EditorLayout, BodyMakesRoomForTheRackAndTheLiveCards)
{
    EditorRig rig ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .openEditor = false, .role = Role::solo });
    rig.load ("Fixture");
    rig.openEditor();
    auto& e = *rig.editor;

    ASSERT_NE (inside (e).chainRack, nullptr);
    // From the height go the 52 px header, the 76 px control strip and a 12 px gap above and below
    // the rack; the top is 52 + 12 = 64.
    EXPECT_EQ (inside (e).chainRack->getBounds(), juce::Rectangle<int> (12, 64, 248, e.getHeight() - 52 - 76 - 24));
    EXPECT_EQ (inside (e).graphArea.getX(), 12 + 248 + 12);

    inside (e).fromBench = true;
    e.resized();
    // Kept as the baseline: the live layout below must be narrower by exactly the card column.
    const auto benchWidth = inside (e).graphArea.getWidth();
    EXPECT_EQ (inside (e).graphArea.getRight(), e.getWidth() - 12);
    EXPECT_TRUE (inside (e).sideCards[0].isEmpty());

    inside (e).fromBench = false;
    e.resized();
    // The cards take 200 px plus a 12 px gap from the graph. Starting at the width less 212, they
    // still leave 12 px at the right edge.
    EXPECT_EQ (inside (e).graphArea.getWidth(), benchWidth - 212);
    EXPECT_EQ (inside (e).sideCards[0], juce::Rectangle<int> (e.getWidth() - 212, inside (e).graphArea.getY(), 200, 200));
    EXPECT_EQ (inside (e).sideCards[2].getBottom(), inside (e).graphArea.getBottom());

    // The toolbar sits 10 px above the card's bottom; export at its right end.
    EXPECT_EQ (inside (e).toolbarArea.getBottom(), inside (e).graphArea.getBottom() - 10);
    EXPECT_EQ (inside (e).exportButton.getRight(), inside (e).toolbarArea.getRight());
    EXPECT_EQ (inside (e).curveChips.getRight(), inside (e).exportButton.getX() - 10);

    // The tabs in their own order: Hammerstein fourth, Performance last.
    EXPECT_LT (inside (e).viewTabs[2].getX(), inside (e).viewTabs[6].getX());
    // An index into viewTabs is not a position on screen: 6 stands between 2 and 9, and 8 ends the
    // row.
    EXPECT_LT (inside (e).viewTabs[6].getX(), inside (e).viewTabs[9].getX());
    EXPECT_EQ (inside (e).viewTabs[8].getRight(), inside (e).tabsArea.getRight() - 2);
}

TEST (EditorLayout, ControlStripGroupsAreCentredWithDividersBetweenThem)
{
    for (auto role : { Role::a, Role::b })
    {
        EditorRig rig ({ .role = role });
        auto& e = *rig.editor;
        const auto strip = inside (e).controlStripArea;
        EXPECT_EQ (strip, juce::Rectangle<int> (0, e.getHeight() - 76, e.getWidth(), 76));

        // The leftmost group depends on the role, so the centring is measured from a different row
        // in each pass.
        const auto first = role == Role::a ? inside (e).testSignalRow.getBounds() : inside (e).listenRow.getBounds();
        const auto last = inside (e).levelRow.getBounds();
        EXPECT_EQ (first.getY(), strip.getY() + 8);
        // Whole-pixel division can drop half a pixel on either side, hence the tolerance of 1.
        EXPECT_NEAR ((first.getX() + last.getRight()) / 2, strip.getCentreX(), 1);
        EXPECT_EQ (inside (e).frequencyRow.getX(), inside (e).testSignalRow.getRight() + 20);
        EXPECT_EQ (inside (e).groupDividers.size(), role == Role::a ? 0u : 3u);

        if (role == Role::b)
        {
            // The divider's own pixel makes this 21 rather than 20: a listen row ending at 300
            // gives a divider at 320 and the gain match row at 341.
            EXPECT_EQ (inside (e).gainMatchRow.getX(), inside (e).groupDividers[0] + 21);
            EXPECT_EQ (inside (e).groupDividers[0], inside (e).listenRow.getRight() + 20);
        }
        else
        {
            EXPECT_EQ (inside (e).setupArea.getWidth(), 720);
            EXPECT_EQ (inside (e).setupArea.getCentreX(), e.getWidth() / 2);
        }
    }
}

TEST (EditorLayout, HeaderBrowserHangsUnderThePickerWithinTheWindow)
{
    EditorRig rig ({ .role = Role::solo });
    auto& e = *rig.editor;
    inside (e).browser = std::make_unique<PluginBrowser> (*inside (e).catalogue, juce::String());
    // With -1 the layout places the browser under the header's picker; with a chain index, as set
    // at the end, it leaves the position alone.
    inside (e).browserChain = -1;
    e.addAndMakeVisible (*inside (e).browser);
    auto contentChanges = 0;
    inside (e).browser->onContentChanged = [&contentChanges] { ++contentChanges; };

    // The limit is the height less 68, so 900 gives 832. At 200 that would be 132, but the limit
    // stays at 200.
    for (auto [height, maxHeight] : { std::pair { 900, 832 }, std::pair { 200, 200 } })
    {
        contentChanges = 0;
        e.setSize (1200, height);
        EXPECT_EQ (inside (e).browser->maxHeight, maxHeight) << height;
        EXPECT_EQ (inside (e).browser->getPosition(), juce::Point<int> (inside (e).pluginPicker.getX(), 48)) << height;
        EXPECT_EQ (contentChanges, 1) << "the owner resizes the browser for the new limit";
    }

    // A browser opened for a chain of the rack is placed by its opener.
    inside (e).browserChain = 0;
    inside (e).browser->setTopLeftPosition (5, 5);
    // JUCE calls resized() only when the size really changes, so a new size is needed to prove
    // that the layout ran and left the browser in place.
    e.setSize (1300, 900);
    EXPECT_EQ (inside (e).browser->getPosition(), juce::Point<int> (5, 5));
}

} // namespace vesperine::test
