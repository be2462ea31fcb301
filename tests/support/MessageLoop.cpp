/*
 * Runs the JUCE message loop in short slices until a condition holds, and builds the wait for
 * posted messages on that by posting a marker that sets a flag.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vesperine::test
{

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    // Tested before the clock, so a condition that already holds succeeds even with a timeout of
    // 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool runPostedMessages (int timeoutMilliseconds)
{
    // Shared: a marker delivered after a time-out must not touch a gone flag.
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { *arrived = true; });
    return runMessageLoopUntil ([&arrived] { return arrived->load(); }, timeoutMilliseconds);
}

} // namespace vesperine::test
