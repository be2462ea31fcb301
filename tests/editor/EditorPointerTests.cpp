/*
 * Feeds hand-made mouse events straight into the editor's handlers and checks the zoom, pan and
 * tooltips that result. The plot rectangles the gestures aim at are recorded by painting, so a
 * test paints first and then reads them from viewState, which inside() exposes. Switching role or
 * view leaves old rectangles behind, and several tests check what the editor does with them. The
 * last test instead puts the editor on the desktop and moves the main mouse source, because hover
 * depends on where the pointer really is.
 */
#include "EditorRig.h"
#include "support/MessageLoop.h"
#include "ui_views/DynamicsFixtures.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

namespace vesperine::test
{
namespace
{

/** Paints the editor once, so that the views record their plots. */
void paintOnce (VesperineEditor& editor)
{
    // The picture itself is thrown away; only what the views record while drawing into it matters.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
}

// The same position serves as the current point and as the mouse-down point, so a drag event made
// here reports no distance of its own. The editor has to measure a drag from what it saw in
// mouseDown, which is why the tests send that first.
juce::MouseEvent eventAt (VesperineEditor& editor, juce::Point<float> position, juce::ModifierKeys mods = {},
                          int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &editor,
             &editor,
             now,
             position,
             now,
             clicks,
             false };
}

juce::MouseWheelDetails wheelBy (float deltaY)
{
    // The braces zero the remaining fields, so the wheel has no sideways movement and isn't
    // reversed.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    return wheel;
}

EditorRig::Options asRole (Role role)
{
    EditorRig::Options options;
    options.role = role;
    return options;
}

// Runs the same gestures first over the header, where they must change nothing, and then over the
// plot. The later steps build on the zoom left by the earlier ones.
TEST (EditorPointer, WheelDragAndDoubleClickActOnlyOverThePlots)
{
    EditorRig rig (asRole (Role::b));
    auto& e = *rig.editor;
    paintOnce (e);
    const auto plot = inside (e).viewState.responsePlotArea;
    ASSERT_FALSE (plot.isEmpty());
    const auto header = juce::Point<float> (20.0f, 20.0f);

    e.mouseWheelMove (eventAt (e, header), wheelBy (1.0f));
    e.mouseDoubleClick (eventAt (e, header));
    e.mouseDown (eventAt (e, header));
    e.mouseDrag (eventAt (e, header + juce::Point<float> (200.0f, 0.0f)));
    e.mouseUp (eventAt (e, header));
    // 20 and 20000 are the bounds of the untouched frequency range; the double-click below returns
    // to the same lower bound.
    EXPECT_EQ (inside (e).viewState.fLow, 20.0);
    EXPECT_EQ (inside (e).viewState.fHigh, 20000.0);

    e.mouseWheelMove (eventAt (e, plot.getCentre()), wheelBy (1.0f));
    EXPECT_GT (inside (e).viewState.fLow, 20.0);
    // Shift sends the wheel to the level axis. The drag below needs this step: with dbSpan still
    // 0, its expected offset would be 0 too and would prove nothing.
    e.mouseWheelMove (eventAt (e, plot.getCentre(), juce::ModifierKeys::shiftModifier), wheelBy (-1.0f));
    EXPECT_GT (inside (e).viewState.dbSpan, 0.0f);

    e.mouseDown (eventAt (e, plot.getCentre()));
    // Half the plot's height downwards is worth one whole dbSpan. In a plot 200 pixels high with a
    // span of 12, 100 pixels give an offset of 12.
    e.mouseDrag (eventAt (e, plot.getCentre() + juce::Point<float> (0.0f, plot.getHeight() / 2.0f)));
    // The release is back at the centre, not at the drag's end, so the check below also shows that
    // letting go doesn't move the offset.
    e.mouseUp (eventAt (e, plot.getCentre()));
    EXPECT_EQ (inside (e).viewState.dbOffset, inside (e).viewState.dbSpan);

    e.mouseDoubleClick (eventAt (e, plot.getCentre(), {}, 2));
    EXPECT_EQ (inside (e).viewState.fLow, 20.0);
    EXPECT_EQ (inside (e).viewState.dbSpan, 0.0f);
    EXPECT_EQ (inside (e).viewState.dbOffset, 0.0f);
}

// Role A shows a setup panel in place of the graph, so rectangles left from an earlier role must
// no longer catch gestures. Both roles that draw plots are tried as the starting point.
TEST (EditorPointer, InRoleAThePlotsThatWereDrawnTakeNoGesture)
{
    for (const auto from : { Role::b, Role::solo })
    {
        SCOPED_TRACE ((int) from);
        EditorRig rig (asRole (from));
        auto& e = *rig.editor;
        paintOnce (e);
        // Falls back to the spectrum plot when the starting role drew no response plot.
        const auto plot = inside (e).viewState.responsePlotArea.isEmpty() ? inside (e).viewState.spectrumPlotArea
                                                                          : inside (e).viewState.responsePlotArea;
        ASSERT_FALSE (plot.isEmpty());

        // Over the setup panel, where the graph was: at once after the
        // switch, and after A's own paint.
        rig.setParameter (ParameterIds::role, (float) Role::a);
        // Called by hand so that the editor takes up the new role now, without a running message
        // loop.
        e.timerCallback();

        // The first pass meets the editor before A has painted, when the old plot rectangles could
        // still be in place; the second comes after A's own paint.
        for (const auto painted : { false, true })
        {
            if (painted)
                paintOnce (e);

            e.mouseWheelMove (eventAt (e, plot.getCentre()), wheelBy (1.0f));
            e.mouseWheelMove (eventAt (e, plot.getCentre(), juce::ModifierKeys::shiftModifier), wheelBy (1.0f));
            e.mouseDown (eventAt (e, plot.getCentre()));
            e.mouseDrag (eventAt (e, plot.getCentre() + juce::Point<float> (100.0f, 60.0f)));
            e.mouseUp (eventAt (e, plot.getCentre()));
            EXPECT_EQ (inside (e).viewState.fLow, 20.0) << "painted " << painted;
            EXPECT_EQ (inside (e).viewState.fHigh, 20000.0);
            EXPECT_EQ (inside (e).viewState.dbSpan, 0.0f);
            EXPECT_EQ (inside (e).viewState.dbOffset, 0.0f);
        }

        // Back to the graph: it draws its plots again and they answer.
        rig.setParameter (ParameterIds::role, (float) from);
        e.timerCallback();
        paintOnce (e);
        EXPECT_EQ (e.plotAreaAt (plot.getCentre()), plot);
    }
}

// Phase has no level axis to move: a vertical drag and a Shift wheel must leave dbOffset and
// dbSpan at 0.
TEST (EditorPointer, BenchPhaseViewKeepsItsLevel)
{
    EditorRig rig (asRole (Role::solo));
    auto& e = *rig.editor;
    inside (e).inputOnly = false;
    inside (e).fromBench = true;
    inside (e).currentView = MeasurementView::phase;
    // The view was switched by writing the fields directly, so the layout has to be redone before
    // painting.
    e.resized();
    paintOnce (e);
    const auto plot = inside (e).viewState.responsePlotArea;
    ASSERT_FALSE (plot.isEmpty());

    e.mouseDown (eventAt (e, plot.getCentre()));
    e.mouseDrag (eventAt (e, plot.getCentre() + juce::Point<float> (0.0f, 50.0f)));
    e.mouseWheelMove (eventAt (e, plot.getCentre(), juce::ModifierKeys::shiftModifier), wheelBy (1.0f));
    EXPECT_EQ (inside (e).viewState.dbOffset, 0.0f);
    EXPECT_EQ (inside (e).viewState.dbSpan, 0.0f);
    // The drag was purely vertical, so this change comes from the wheel: in this view it zooms the
    // frequency axis even with Shift held.
    EXPECT_GT (inside (e).viewState.fLow, 20.0);
}

TEST (EditorPointer, TooltipReadsTheLayoutAndTheRole)
{
    {
        EditorRig rig (asRole (Role::b));
        auto& e = *rig.editor;
        paintOnce (e);
        const auto card = inside (e).graphArea;
        // Four pixels in from the corner is on the card but outside its plot, so the card's own
        // help answers. Over the plot's centre, checked below, there is no tooltip.
        EXPECT_EQ (e.tooltipAt ({ card.getX() + 4, card.getY() + 4 }),
                   "Verdict\nWaiting for instance A on this link.");
        EXPECT_TRUE (e.tooltipAt (inside (e).sideCards[1].getCentre()).startsWith ("Dynamic curve\n"));
        EXPECT_EQ (e.tooltipAt (inside (e).viewState.responsePlotArea.getCentre().toInt()), "");
    }

    EditorRig rig (asRole (Role::a));
    paintOnce (*rig.editor);
    // The same header point and the middle of the editor both stay silent in role A, even after a
    // paint.
    for (const auto p : { juce::Point<int> { 20, 20 }, rig.editor->getLocalBounds().getCentre() })
        EXPECT_EQ (rig.editor->tooltipAt (p), "") << p.toString();
}

TEST (EditorPointer, BenchReadoutFollowsWhatTheLevelsViewDrew)
{
    EditorRig rig (asRole (Role::solo));
    auto& e = *rig.editor;
    inside (e).inputOnly = false;
    inside (e).fromBench = true;
    inside (e).hasData = true;
    inside (e).currentView = MeasurementView::levels;
    inside (e).shownResults.measured = 1;
    inside (e).shownResults.preliminary = 0;
    view_test::fillLevelMap (inside (e).shownResults.levelMap, 24);
    e.resized();
    // This paint fills levelMapChangeArea and levelMapBandX, which the read-out is checked
    // against.
    paintOnce (e);

    const auto area = inside (e).viewState.levelMapChangeArea;
    ASSERT_FALSE (area.isEmpty());

    // The 1 kHz column, where the view drew it.
    const auto x = juce::roundToInt (inside (e).viewState.levelMapBandX[17]);
    const auto tip = e.tooltipAt ({ x, juce::roundToInt (area.getCentreY()) });
    // Only the start and the end of the text are pinned; the level figure between them comes from
    // the fixture's data.
    EXPECT_TRUE (tip.startsWith ("1.00 kHz\nA sine at 0 dBFS comes out ")) << tip;
    EXPECT_TRUE (tip.endsWith ("Its gain doesn't move with level here.")) << tip;

    // Beside the plots, the card gives the view's help.
    EXPECT_TRUE (e.tooltipAt ({ inside (e).graphArea.getX() + 4, inside (e).graphArea.getBottom() - 4 }).startsWith ("Levels\n"));
}

} // namespace
//==============================================================================
TEST (EditorPointer, OneReadoutAtATimeAndNoneOnceThePointerHasLeft)
{
    EditorRig rig (asRole (Role::b));
    auto& e = *rig.editor;
    // Leaves room above and to the left, so that the point 30 pixels outside the window, used at
    // the end, is still on the screen at (10, 10).
    e.setTopLeftPosition (40, 40);
    e.addToDesktop (0);
    e.setVisible (true);
    paintOnce (e);
    const auto plot = inside (e).viewState.responsePlotArea;
    ASSERT_FALSE (plot.isEmpty());

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto overPlot = e.localPointToGlobal (plot.getCentre());
    mouse.setScreenPosition (overPlot);
    // The move reaches the editor through the message loop, so the test waits up to five seconds
    // for it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return e.isMouseOver (true); }, 5000));

    /** Whether the views were told to draw their hover read-outs in a fresh paint. */
    const auto hoverDrawn = [&] {
        // pointerOverEditor is read after a new paint, so the value belongs to the present state
        // and not to an earlier one.
        paintOnce (e);
        return inside (e).viewState.pointerOverEditor;
    };

    EXPECT_TRUE (hoverDrawn()) << "the pointer rests on the plot";

    inside (e).tooltipWindow.displayTip (overPlot.roundToInt(), "Help\nA help text over the plot.");
    EXPECT_FALSE (hoverDrawn()) << "a tooltip shows";
    inside (e).tooltipWindow.hideTip();
    EXPECT_TRUE (hoverDrawn());

    e.showFeedback();
    ASSERT_NE (inside (e).feedbackOverlay, nullptr);
    EXPECT_FALSE (hoverDrawn()) << "the feedback panel is open";
    // The second call closes the panel that the first one opened.
    e.showFeedback();
    ASSERT_EQ (inside (e).feedbackOverlay, nullptr);
    EXPECT_TRUE (hoverDrawn());

    {
        juce::Component dialog;
        dialog.enterModalState (false);
        EXPECT_FALSE (hoverDrawn()) << "a modal dialog is up";
        // Ends the modal state before the dialog goes out of scope, so that the next check starts
        // without one.
        dialog.exitModalState (0);
    }
    EXPECT_TRUE (hoverDrawn());

    // Another of the program's windows (a plug-in's) put over the plot under
    // the pointer, with no event handled since: the editor is not told.
    {
        juce::Component cover;
        cover.setBounds (juce::Rectangle<int> (120, 120).withCentre (overPlot.roundToInt()));
        cover.addToDesktop (0);
        cover.setVisible (true);
        EXPECT_FALSE (hoverDrawn()) << "another window lies under the pointer";
        cover.removeFromDesktop();
    }
    EXPECT_TRUE (hoverDrawn());

    mouse.setScreenPosition (e.localPointToGlobal (juce::Point<float> (-30.0f, -30.0f)));
    EXPECT_FALSE (hoverDrawn()) << "the pointer left the window";

    e.removeFromDesktop();
}

} // namespace vesperine::test
