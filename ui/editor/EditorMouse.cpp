// The editor's own mouse handling: zooming and panning the plots, and the
// tooltip of what it paints itself. Presses over child controls go to them.

#include "ui/editor/VesperineEditor.h"

#include "ui/editor/EditorTooltips.h"
#include "ui/views/MeasurementCard.h"

namespace vesperine
{

namespace
{
juce::Point<float> positionIn (VesperineEditor& editor, const juce::MouseEvent& e)
{
    return e.getEventRelativeTo (&editor).position;
}
} // namespace

//==============================================================================
bool VesperineEditor::levelGestures() const noexcept
{
    return ! (fromBench && currentView == MeasurementView::phase);
}

juce::Rectangle<float> VesperineEditor::plotAreaAt (juce::Point<float> point) const
{
    return vesperine::plotAreaAt (viewState, point);
}

void VesperineEditor::mouseDown (const juce::MouseEvent& e)
{
    navigation.press (viewState, positionIn (*this, e), levelGestures());
}

void VesperineEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (navigation.drag (viewState, positionIn (*this, e)))
        repaint();
}

void VesperineEditor::mouseUp (const juce::MouseEvent&)
{
    navigation.release();
}

void VesperineEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (PlotNavigation::reset (viewState, positionIn (*this, e)))
        repaint();
}

void VesperineEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (PlotNavigation::wheel (viewState, positionIn (*this, e), wheel.deltaY, e.mods.isShiftDown(),
                               levelGestures()))
        repaint();
}

//==============================================================================
juce::String VesperineEditor::getTooltip()
{
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return tooltipAt (getLocalPoint (nullptr, screen).roundToInt());
}

bool VesperineEditor::hoverReadoutsShown() const
{
    // One read-out at a time: a tooltip on screen hides the hover box, and a
    // panel or dialog that holds the user's attention takes it away.
    if (tooltipWindow.isVisible() || settingsDialog != nullptr || feedbackOverlay != nullptr
        || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    if (! isMouseOver (true))
        return false;

    // The pointer where it is now, not where the last event left it: a window
    // that lost the pointer while a dialog held it never hears that it left.
    auto* peer = getPeer();
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return peer != nullptr && peer->contains (peer->globalToLocal (screen).roundToInt(), true);
}

juce::String VesperineEditor::tooltipAt (juce::Point<int> point) const
{
    TooltipInputs in (viewState);
    in.notRoleA = showsMeasurements;
    in.mainCard = graphArea;
    if (! fromBench)
        in.liveCards = sideCards;
    in.status = viewState.status;
    return editorTooltip (in, point);
}

} // namespace vesperine
