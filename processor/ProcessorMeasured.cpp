/*
 * Reduces the chains to the one pointer that the audio thread runs: a single plug-in, a whole
 * chain or the difference of two. refreshMeasured writes a signature for the result and compares
 * it with the last one to decide whether the analyser, the comparison and the main bench start
 * again. The other chains get a bench each, with signatures of their own. Benches receive
 * factories from benchCopyOf to make copies with, and trouble in a copy is traced back to its slot
 * by the plug-in's name.
 */
#include "processor/VesperineProcessor.h"

#include "hosting/PluginFault.h"
#include "platform/ThreadRules.h"

#include <algorithm>

// What is measured: derived from the chain list after every change, swapped in
// under chainLock, and handed to the benches only when it really changed.

namespace vesperine
{

namespace
{
// Identifies an object by its address, so two instances of the same plug-in count as different.
juce::String addressText (const void* pointer)
{
    return juce::String::toHexString ((juce::pointer_sized_int) pointer);
}
} // namespace

// A chain at 1f0 with slots at 2a0 and 3c0, the second bypassed, gives 1f0/2a0/3c0b. Replacing,
// moving or bypassing a slot therefore shows up, while a plug-in's own settings and the chain's
// name don't.
juce::String VesperineProcessor::chainSignature (const std::vector<std::unique_ptr<ChainInstance>>& chainList, int index)
{
    if (! juce::isPositiveAndBelow (index, (int) chainList.size()))
        return {};

    const auto& chain = *chainList[(size_t) index];
    auto signature = addressText (&chain);

    for (auto& slot : chain.slots)
    {
        signature << "/" << addressText (slot->instance.get());

        if (slot->bypassed.load())
            signature << "b";
    }

    return signature;
}

juce::AudioPluginInstance* VesperineProcessor::measuredOfChain (ChainInstance& chain) noexcept
{
    if (chain.slots.empty())
        return nullptr;

    // The plug-in is run directly here, which would ignore its slot's bypass flag; a single
    // bypassed slot therefore goes through the chain.
    if (chain.slots.size() == 1 && ! chain.slots.front()->bypassed.load())
        return chain.slots.front()->instance.get();

    return &chain;
}

// While a difference is measured, both of its chains belong to the main bench. The result is null
// for a chain that no bench measures, such as an empty one.
const Bench* VesperineProcessor::benchOfChain (int chainIndex) const
{
    const auto measuredByMainBench = measured != nullptr
                                  && (chainIndex == playedIndex() || (difference != nullptr && chainIndex == againstIndex()));

    if (measuredByMainBench)
        return &bench;

    if (juce::isPositiveAndBelow (chainIndex, (int) chainBenches.size()))
        return chainBenches[(size_t) chainIndex].bench.get();

    return nullptr;
}

juce::String VesperineProcessor::faultedCopyOfChain (int chainIndex) const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto* chainBench = benchOfChain (chainIndex);
    return chainBench != nullptr ? chainBench->getFaultedPluginName() : juce::String();
}

const juce::AudioPluginInstance* VesperineProcessor::slotInstance (int chainIndex, int slotIndex) const
{
    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return nullptr;

    const auto& slots = chains[(size_t) chainIndex]->slots;

    if (! juce::isPositiveAndBelow (slotIndex, (int) slots.size()))
        return nullptr;

    return slots[(size_t) slotIndex]->instance.get();
}

bool VesperineProcessor::isSlotFaulted (int chainIndex, int slotIndex) const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto* instance = slotInstance (chainIndex, slotIndex);

    if (instance == nullptr)
        return false;

    // The slot's own instance is asked first. The bench's copy is another object, so a fault there
    // can only be matched by name.
    if (findFaultedPlugin (*instance) != nullptr)
        return true;

    // A copy names its plug-in as the slot's own instance does.
    const auto copyName = faultedCopyOfChain (chainIndex);
    // Without the first test, a plug-in with an empty name would match a bench that reports no
    // fault.
    return copyName.isNotEmpty() && instance->getName() == copyName;
}

juce::String VesperineProcessor::slotStallText (int chainIndex, int slotIndex) const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto* instance = slotInstance (chainIndex, slotIndex);
    const auto* chainBench = benchOfChain (chainIndex);

    if (instance == nullptr || chainBench == nullptr)
        return {};

    // Found by name, as a faulted copy's slot is.
    const auto stalled = chainBench->getStalledPluginName();
    return stalled.isNotEmpty() && instance->getName() == stalled ? chainBench->getProblemText() : juce::String();
}

//==============================================================================
SlotFactory VesperineProcessor::benchCopyOf (int chainIndex, juce::AudioPluginInstance* processor)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Read once and captured by value, so that a factory called later still builds its copies with
    // the figures of this call.
    const auto rate = sampleRate.load();
    const auto block = blockSize.load();

    // The factories hold what they copy from, never the DifferenceInstance,
    // which every refresh replaces. The chains they point to outlive them: a
    // chain leaves the list only after the benches have been given new ones.
    if (auto* diff = dynamic_cast<DifferenceInstance*> (processor))
    {
        auto* a = &diff->getChainA();
        auto* b = &diff->getChainB();
        auto name = diff->name;

        return [a, b, name, rate, block]() -> std::unique_ptr<juce::AudioPluginInstance> {
            auto copyA = a->duplicate (rate, block);
            auto copyB = b->duplicate (rate, block);

            // A difference needs both sides, so one chain that can't be copied makes the whole
            // copy fail.
            if (copyA == nullptr || copyB == nullptr)
                return {};

            auto copy = std::make_unique<DifferenceInstance> (std::move (copyA), std::move (copyB));
            copy->name = name;
            return copy;
        };
    }

    if (auto* chain = dynamic_cast<ChainInstance*> (processor))
        return [chain, rate, block]() -> std::unique_ptr<juce::AudioPluginInstance> { return chain->duplicate (rate, block); };

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return {};

    // What remains is the lone plug-in that measuredOfChain returns for a chain with one active
    // slot. The factory looks the slot up when it is called, and gives null if the chain has been
    // emptied by then.
    auto* chain = chains[(size_t) chainIndex].get();

    return [chain, rate, block]() -> std::unique_ptr<juce::AudioPluginInstance> {
        if (chain->slots.empty())
            return {};

        auto& slot = *chain->slots.front();
        return recreateSlotInstance (*slot.instance, slot.factory, chain->formatManager, rate, block);
    };
}

bool VesperineProcessor::measuredIsBypassed() const noexcept
{
    // The cast gives null when nothing is measured or when a lone active plug-in is. The test for
    // empty slots is needed because all_of is true for an empty range.
    const auto* chain = dynamic_cast<const ChainInstance*> (measured);

    return chain != nullptr && ! chain->slots.empty()
        && std::all_of (chain->slots.begin(), chain->slots.end(), [] (const auto& slot) { return slot->bypassed.load(); });
}

//==============================================================================
void VesperineProcessor::refreshMeasured()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto p = playedIndex();
    const auto a = chainMode == ChainMode::difference ? againstIndex() : -1;
    auto signature = chainSignature (chains, p);

    std::unique_ptr<DifferenceInstance> newDifference;
    juce::AudioPluginInstance* newMeasured = nullptr;

    // Both chains need at least one plug-in; otherwise the played chain is measured alone, even in
    // difference mode.
    if (a >= 0 && ! chains[(size_t) p]->slots.empty() && ! chains[(size_t) a]->slots.empty())
    {
        // This difference borrows its chains, which the list goes on owning, whereas the copies
        // made in benchCopyOf own theirs. It is prepared before chainLock is taken, because
        // processSolo runs no plug-in in a block that finds the lock busy.
        newDifference = std::make_unique<DifferenceInstance> (chains[(size_t) p].get(), chains[(size_t) a].get());
        newDifference->setRateAndBufferSizeDetails (sampleRate, blockSize);
        newDifference->prepareToPlay (sampleRate, blockSize);
        signature << " minus " << chainSignature (chains, a);
        newMeasured = newDifference.get();
    }
    else
    {
        newMeasured = measuredOfChain (*chains[(size_t) p]);

        // Clearing the text makes all empty chains alike, so switching from one to another
        // restarts nothing.
        if (newMeasured == nullptr)
            signature.clear();
    }

    // Carries the old difference out of the locked block, so that destroying it doesn't keep
    // chainLock held.
    std::unique_ptr<DifferenceInstance> oldDifference;

    {
        // Waits for a block that is running the old plug-in to finish. Once the lock is released,
        // the audio thread can only pick up the new pointer.
        const juce::ScopedLock guard (chainLock);
        oldDifference = std::move (difference);
        difference = std::move (newDifference);
        measured = newMeasured;

        if (measured != nullptr)
        {
            const auto channels = juce::jmax (2, measured->getTotalNumInputChannels(), measured->getTotalNumOutputChannels());
            // Sized under the lock because runMeasured works in this buffer. With a block size of
            // 512 it holds 4096 samples, so a block up to that length needs no allocation there.
            scratch.setSize (channels, juce::jmax (4096, blockSize.load()), true, true, true);
        }
    }

    const auto changed = signature != measuredSignature;
    measuredSignature = signature;

    if (changed)
    {
        // Both are requests and not calls, because the comparison is run by the audio thread,
        // which resets it at the start of its next block in processRoles.
        analyzer.restartRequest.store (true);
        comparisonResetRequest.store (true);
    }

    updateReportedLatency();

    // A pending reload loads the main bench again even though the signature is the same.
    if (changed || benchReloadPending)
    {
        benchReloadPending = false;

        if (measured != nullptr)
            bench.setPluginUnderTest (*measured, benchCopyOf (p, measured), sampleRate, blockSize);
        else
            bench.unload();
    }

    // One bench for every other chain, so that each chain's response can be
    // shown in its colour; not in subtract mode, where only the difference counts.
    chainBenches.resize (chains.size());
    const auto perChain = multiChain() && ! (chainMode == ChainMode::difference && chains.size() >= 2);

    for (size_t i = 0; i < chains.size(); ++i)
    {
        auto& entry = chainBenches[i];
        // The played chain gets no entry of its own, since the main bench has it.
        auto* chainMeasured = perChain && (int) i != p ? measuredOfChain (*chains[i]) : nullptr;

        if (chainMeasured == nullptr)
        {
            entry.bench.reset();
            entry.signature.clear();
            continue;
        }

        const auto chainSig = chainSignature (chains, (int) i);

        // An unchanged chain keeps its bench, so adding or editing one chain doesn't restart the
        // others.
        if (entry.bench != nullptr && entry.signature == chainSig)
            continue;

        entry.signature = chainSig;
        entry.bench = std::make_unique<Bench>();
        // Set before the plug-in is handed over, so that the bench has the current tone and level
        // from the start.
        entry.bench->setTestSignal (ParameterValues::read (values.toneHz), ParameterValues::read (values.probeLevel));
        entry.bench->setPluginUnderTest (*chainMeasured, benchCopyOf ((int) i, chainMeasured), sampleRate, blockSize);
    }

    if (onChainsChanged != nullptr)
        onChainsChanged();

    // Left until the listener has run, which gives it the chance to let go of the old difference
    // first.
    oldDifference.reset();
}

} // namespace vesperine
