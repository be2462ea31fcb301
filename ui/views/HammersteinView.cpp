#include "ViewPainters.h"

namespace vesperine
{

// Until the hammerstein view is drawn: nothing.
void paintHammersteinView (CardPaint&)
{
}

} // namespace vesperine
