#include "ViewPainters.h"

namespace vesperine
{

// Until the dynamics view is drawn: nothing.
void paintDynamicsView (CardPaint&, juce::Rectangle<float>, juce::Rectangle<float>, float)
{
}

} // namespace vesperine
