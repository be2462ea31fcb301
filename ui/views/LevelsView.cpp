#include "ViewPainters.h"

namespace vesperine
{

// Until the response-by-level view is drawn: nothing.
void paintLevelsView (CardPaint&, juce::Rectangle<float>, juce::Rectangle<float>)
{
}

} // namespace vesperine
