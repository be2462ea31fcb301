#include "app/QuitRequest.h"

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

} // namespace vesperine
