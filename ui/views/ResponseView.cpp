#include "ViewPainters.h"

namespace vesperine
{

// Until the response view is drawn: its frame and caption alone.
juce::Rectangle<float> paintResponsePlot (CardPaint& card, juce::Rectangle<float> outer)
{
    return card.plotFrame (outer, card.benchView (MeasurementView::phase) ? "Phase, degrees" : "Response", true);
}

// Until the hover read-out is drawn: nothing.
void paintHoverReadout (CardPaint&)
{
}

} // namespace vesperine
