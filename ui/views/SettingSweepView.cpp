#include "ViewPainters.h"

namespace vesperine
{

// Until the setting sweep view is drawn: the upper frame, recorded for the zoom.
void paintSettingSweepView (CardPaint& card, juce::Rectangle<float> upper, juce::Rectangle<float> lower)
{
    card.state.settingSweepPlotArea = card.plotFrame (upper, "Response at each step", true);
    card.state.settingSweepLowerPlotArea = card.plotFrame (lower, "THD and level change at each step", false);
}

} // namespace vesperine
