#pragma once

#include "engine/record/MeasurementView.h"

namespace vesperine
{

/** The long measurements that an open view asks the Inspector for, as the bits
    of Inspector::setViews (and of the bench link's views message). Each runs
    only while its bit is set.
*/
struct ViewBits
{
    static constexpr int hammersteinModel = viewBit (MeasurementView::hammerstein);
    static constexpr int impulseResponse = viewBit (MeasurementView::reverb);
    static constexpr int processingTime = viewBit (MeasurementView::performance);
    static constexpr int all = hammersteinModel | impulseResponse | processingTime;
};

} // namespace vesperine
