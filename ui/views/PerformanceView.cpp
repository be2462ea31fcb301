#include "ViewPainters.h"

namespace vesperine
{

// Until the performance view is drawn: nothing.
void paintPerformanceView (CardPaint&)
{
}

} // namespace vesperine
