#include "ViewPainters.h"

namespace vesperine
{

// Until the reverb view is drawn: nothing.
void paintReverbView (CardPaint&)
{
}

} // namespace vesperine
