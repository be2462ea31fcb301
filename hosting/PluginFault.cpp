/*
 * Finds which hosted plug-in has faulted or is processing now, and words what the user is told
 * about it. Both searches test the processor's dynamic type and recurse through chains and
 * differences until they reach a single plug-in. The fault search walks the slot lists without a
 * lock, so it belongs on the thread that changes them, while the other search tries the chain's
 * lock and can run beside that thread.
 */
#include "hosting/PluginFault.h"

#include "hosting/DifferenceInstance.h"
#include "hosting/vst2/Vst2Instance.h"

namespace vesperine
{

const juce::AudioPluginInstance* findFaultedPlugin (const juce::AudioProcessor& processor)
{
    if (auto* vst2 = dynamic_cast<const Vst2Instance*> (&processor))
        return vst2->hasFaulted() ? vst2 : nullptr;

    if (auto* chain = dynamic_cast<const ChainInstance*> (&processor))
    {
        // Slots without an instance are skipped. The recursion also reaches a rig that sits in a
        // slot, and the first fault in slot order wins.
        for (const auto& slot : chain->slots)
            if (slot->instance != nullptr)
                if (auto* faulted = findFaultedPlugin (*slot->instance))
                    return faulted;

        return nullptr;
    }

    if (auto* difference = dynamic_cast<const DifferenceInstance*> (&processor))
    {
        if (auto* faulted = findFaultedPlugin (difference->getChainA()))
            return faulted;

        return findFaultedPlugin (difference->getChainB());
    }

    return nullptr;
}

juce::String faultedPluginName (const juce::AudioProcessor& processor)
{
    const auto* faulted = findFaultedPlugin (processor);
    return faulted != nullptr ? faulted->getName() : juce::String();
}

juce::String pluginInProcessName (const juce::AudioProcessor& processor)
{
    if (auto* chain = dynamic_cast<const ChainInstance*> (&processor))
    {
        // Never waits: a save holding the list may itself wait for the message thread.
        const juce::ScopedTryLock listGuard (chain->listLock);
        const auto index = chain->getSlotInProcess();

        // Both tests come before the slot is touched: without the lock the list may be changing,
        // and the index may lie outside it. With three slots, only 0, 1 and 2 pass.
        if (! listGuard.isLocked() || ! juce::isPositiveAndBelow (index, (int) chain->slots.size()))
            return {};

        const auto& slot = *chain->slots[(size_t) index];
        return slot.instance != nullptr ? pluginInProcessName (*slot.instance) : juce::String();
    }

    if (auto* difference = dynamic_cast<const DifferenceInstance*> (&processor))
    {
        // An empty name from the first chain means nothing was found in process there, so the
        // second is asked.
        if (auto name = pluginInProcessName (difference->getChainA()); name.isNotEmpty())
            return name;

        return pluginInProcessName (difference->getChainB());
    }

    // Nothing here checks that a single plug-in is really inside its call; the caller must already
    // know that the processor is running.
    return processor.getName();
}

juce::String pluginFaultText (const juce::String& pluginName)
{
    return pluginName + " crashed inside Vesperine and was silenced. Remove it and load it again.";
}

namespace
{
// Shared by both stuck texts, so that they give the same advice.
const char* const measureAgainText = "Measuring it again needs the bench program (Vesperine Bench) or a restart of the host.";
} // namespace

juce::String pluginStuckText (const juce::String& activity)
{
    return "The plugin stopped responding" + (activity.isNotEmpty() ? " while " + activity : juce::String())
         + ". It keeps running inside Vesperine until the host restarts; your session is fine. " + measureAgainText;
}

juce::String pluginStillStuckText()
{
    return juce::String ("The plugin is still stuck inside Vesperine, so Retry started no other copy of it: that copy "
                         "would stay stuck too. ")
         + measureAgainText;
}

} // namespace vesperine
