#include "app/QuitRequest.h"

#include "app/AudioHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vesperine
{

bool dismissModalComponents()
{
    auto* modals = juce::ModalComponentManager::getInstance();
    const auto count = modals->getNumModalComponents();

    for (int i = 0; i < count; ++i)
        if (auto* top = modals->getModalComponent (0))
            top->exitModalState (0);

    return count > 0;
}

namespace
{
/** Calls the function on the message thread once the time (the high-resolution
    clock's milliseconds) has come. The framework's timer thread may fire a new
    timer early when it has been idle, so an early call waits again.
*/
void callWhenDue (double dueMs, std::function<void()> function)
{
    const auto remaining = juce::jmax (1, (int) std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes()));
    juce::Timer::callAfterDelay (remaining,
                                 [dueMs, function = std::move (function)]() mutable {
        if (juce::Time::getMillisecondCounterHiRes() < dueMs)
            callWhenDue (dueMs, std::move (function));
        else
            function();
    });
}
} // namespace

void handleQuitRequest (AudioHost* host, const std::function<void()>& quit, std::function<void()> retry)
{
    if (host != nullptr)
        host->saveState();

    // A dismissed dialog goes on the next message-loop turns; ask again once
    // it has, rather than ending the loop under it.
    if (dismissModalComponents())
        callWhenDue (juce::Time::getMillisecondCounterHiRes() + quitRetryDelayMs, std::move (retry));
    else
        quit();
}

} // namespace vesperine
