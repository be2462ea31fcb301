#pragma once

#include "engine/record/BenchResults.h"

#include <juce_core/juce_core.h>

namespace vesperine
{

//==============================================================================
/**
    The record a measuring thread publishes, with the spin lock that guards it.
    The stages that run after a full pass write their blocks into it as they
    go, so that the views can show progress; every write is a short copy under
    the lock, never a measurement.
*/
struct PublishedResults
{
    BenchResults& record;
    juce::SpinLock& lock;

    /** Calls change with the record, under the lock. Keep it to copies. */
    template <typename Change>
    void update (Change&& change) const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        change (record);
    }
};

} // namespace vesperine
