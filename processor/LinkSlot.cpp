#include "processor/LinkSlot.h"

#include <array>
#include <memory>

namespace vesperine
{

namespace
{
/** The eight blocks, made on first use and freed, last to first, when the
    process (or the plug-in's module) ends.
*/
struct LinkSlotTable
{
    LinkSlotTable()
    {
        // Value-initialised: every field and both rings start at zero, then
        // the probe level and tone take their defaults from the members.
        for (auto& slot : slots)
            slot.reset (new LinkSlot {});
    }

    ~LinkSlotTable()
    {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            it->reset();
    }

    std::array<std::unique_ptr<LinkSlot>, numLinkSlots> slots;
    juce::SpinLock membership;
};

LinkSlotTable& table() noexcept
{
    static LinkSlotTable instance;
    return instance;
}
} // namespace

LinkSlot& linkSlotFor (int linkIndex) noexcept
{
    return *table().slots[(size_t) juce::jlimit (0, numLinkSlots - 1, linkIndex)];
}

void linkSlotTable() noexcept
{
    table();
}

juce::SpinLock& linkMembershipLock() noexcept
{
    return table().membership;
}

} // namespace vesperine
