#pragma once

namespace vesperine
{

/** The long measurements that an open view asks the Inspector for, as the bits
    of Inspector::setViews (and of the bench link's views message). Each runs
    only while its bit is set.
*/
struct ViewBits
{
    static constexpr int hammersteinModel = 1;
    static constexpr int impulseResponse = 2;
    static constexpr int processingTime = 4;
    static constexpr int all = hammersteinModel | impulseResponse | processingTime;
};

} // namespace vesperine
