#include "app/QuitRequest.h"

#include "app/AudioHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

void handleQuitRequest (AudioHost* host, const std::function<void()>& quit, std::function<void()> retry)
{
    if (host != nullptr)
        host->saveState();

    // A dismissed dialog goes on the next message-loop turns; ask again once
    // it has, rather than ending the loop under it.
    if (dismissModalComponents())
        juce::Timer::callAfterDelay (quitRetryDelayMs, std::move (retry));
    else
        quit();
}

} // namespace vesperine
