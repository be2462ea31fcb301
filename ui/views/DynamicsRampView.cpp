#include "ViewPainters.h"

namespace vesperine
{

// Until the level ramp is drawn: nothing.
void paintDynamicsRampView (CardPaint&)
{
}

} // namespace vesperine
