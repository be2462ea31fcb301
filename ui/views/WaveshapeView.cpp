#include "ViewPainters.h"

namespace vesperine
{

// Until the waveshape view is drawn: nothing.
void paintWaveshapeView (CardPaint&)
{
}

} // namespace vesperine
