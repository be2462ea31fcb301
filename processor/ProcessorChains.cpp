/*
 * Edits the chains of plug-in slots and the two choices made among them: the chain played and the
 * chain it is set against. A plug-in is created and checked before a slot is touched, so one that
 * fails leaves the chain as it was. Adding, removing and choosing chains happens under
 * chainListLock, which is released before the costlier refresh. The stored choices may be unset or
 * out of date; playedIndex and againstIndex turn them into usable indices.
 */
#include "processor/VesperineProcessor.h"

#include "hosting/HostedLayout.h"
#include "hosting/OwnProduct.h"
#include "platform/ThreadRules.h"

// The chain list: the operations through which the editor, the chain rack and
// the plug-in browser change it, and the checks on a plug-in before it is
// hosted. Everything here runs on the message thread. Each operation that
// changes what is measured ends with refreshMeasured, and whatever leaves a
// chain is destroyed only after that, once the audio thread can no longer be
// running it.

namespace vesperine
{

namespace
{
constexpr juce::uint32 chainPalette[] = { 0xff3987e5, 0xff199e70, 0xffd95926, 0xff6fbd5e, 0xffef6f9c };
}

// Wraps in both directions. With five colours, index 6 gives entry 1 and index -1 gives (-1 + 5) %
// 5 = 4; the second remainder is needed because the first keeps the sign of a negative index.
juce::Colour VesperineProcessor::chainPaletteColour (int index) noexcept
{
    const auto count = (int) std::size (chainPalette);
    return juce::Colour (chainPalette[((index % count) + count) % count]);
}

// True for the standalone program and for a processor made without a wrapper. Inside a plug-in
// host only chain 0 is played and nothing is set against it.
bool VesperineProcessor::multiChain() const noexcept
{
    return wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined;
}

// Clamps an outdated choice: with three chains, a playedChain of 5 gives 2. An empty list would
// give 0 as well, and callers index with the result unchecked, so the list must hold at least one
// chain.
int VesperineProcessor::playedIndex() const noexcept
{
    if (! multiChain())
        return 0;

    return juce::jlimit (0, juce::jmax ((int) chains.size() - 1, 0), playedChain);
}

// Gives -1 when there is nothing to set against, otherwise an index that differs from playedIndex.
// A choice that is unset, out of range or equal to the played chain falls back to chain 0, or to
// chain 1 while 0 is played.
int VesperineProcessor::againstIndex() const noexcept
{
    const auto count = (int) chains.size();

    if (! multiChain() || count < 2)
        return -1;

    const auto played = playedIndex();

    if (juce::isPositiveAndBelow (againstChain, count) && againstChain != played)
        return againstChain;

    return played == 0 ? 1 : 0;
}

// The number is the one shown, counted from 1. The chain is prepared while only this call can
// reach it, before it enters the list.
std::unique_ptr<ChainInstance> VesperineProcessor::makeChain (int number)
{
    auto chain = std::make_unique<ChainInstance> (&formatManager);
    chain->name = "Chain " + juce::String (number);
    chain->setRateAndBufferSizeDetails (sampleRate, blockSize);
    chain->prepareToPlay (sampleRate, blockSize);
    return chain;
}

//==============================================================================
bool VesperineProcessor::checkHostable (juce::AudioPluginInstance& instance, juce::String& error)
{
    juce::PluginDescription description;
    instance.fillInPluginDescription (description);

    if (isOwnProduct (description))
    {
        error = "Vesperine can't host itself.";
        return false;
    }

    // Has to come before the channels are counted, so that the verdict is about the layout the
    // plug-in will run in.
    configureHostedLayout (instance);

    const auto ins = instance.getTotalNumInputChannels();
    const auto outs = instance.getTotalNumOutputChannels();

    if (ins > 0 && outs > 0)
        return true;

    // A plug-in with neither inputs nor outputs gets the first message.
    error = instance.getName()
          + (ins == 0 ? " is an instrument or generator: it takes no audio in, so there's nothing for Vesperine to send through it."
                      : " has no audio output to measure.");
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> VesperineProcessor::createInstance (const juce::PluginDescription& description,
                                                                               juce::String& error)
{
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);

    // A failure that comes without a reason is given one, so callers can show the error as it is.
    if (instance == nullptr && error.isEmpty())
        error = description.name + " didn't start.";

    return instance;
}

bool VesperineProcessor::hostPlugin (const juce::PluginDescription& description, juce::String& error)
{
    auto instance = createInstance (description, error);
    return instance != nullptr && hostInstance (std::move (instance), error, {});
}

// Replaces the whole content of the played chain with this one plug-in.
bool VesperineProcessor::hostInstance (std::unique_ptr<juce::AudioPluginInstance> instance, juce::String& error,
                                       SlotFactory factory)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // A null instance returns false with error unchanged, so whoever made it has to have filled
    // that in.
    if (instance == nullptr || ! checkHostable (*instance, error))
        return false;

    auto& target = *chains[(size_t) playedIndex()];
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> taken;

    while (! target.slots.empty())
    {
        // The listener is called while the slot still owns the plug-in, so the pointer it receives
        // is valid.
        if (onPluginRemoving != nullptr)
            onPluginRemoving (target.slots.front()->instance.get());

        taken.push_back (target.takeSlot (0));
    }

    target.addSlot (std::move (instance), std::move (factory));
    refreshMeasured();
    return true;
}

// Appends to the chain, except inside a plug-in host: there chainIndex is ignored and hostInstance
// replaces what the single chain holds.
bool VesperineProcessor::addPluginToChain (int chainIndex, const juce::PluginDescription& description, juce::String& error)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto instance = createInstance (description, error);

    if (instance == nullptr)
        return false;

    if (! multiChain())
        return hostInstance (std::move (instance), error, {});

    // Checked after the plug-in has been created, so the index is judged by the list as it stands
    // just before the slot is added.
    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
    {
        error = "That chain has gone.";
        return false;
    }

    if (! checkHostable (*instance, error))
        return false;

    chains[(size_t) chainIndex]->addSlot (std::move (instance), {});
    refreshMeasured();
    return true;
}

//==============================================================================
void VesperineProcessor::removeSlot (int chainIndex, int slotIndex)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return;

    auto& chain = *chains[(size_t) chainIndex];

    if (! juce::isPositiveAndBelow (slotIndex, (int) chain.slots.size()))
        return;

    if (onPluginRemoving != nullptr)
        onPluginRemoving (chain.slots[(size_t) slotIndex]->instance.get());

    // Has to be held in a variable although nothing reads it: a discarded result would destroy the
    // plug-in on this line, ahead of the refresh.
    auto taken = chain.takeSlot (slotIndex);
    refreshMeasured();
}

void VesperineProcessor::setSlotBypassed (int chainIndex, int slotIndex, bool bypassed)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return;

    auto& chain = *chains[(size_t) chainIndex];
    const auto inside = juce::isPositiveAndBelow (slotIndex, (int) chain.slots.size());
    const auto current = inside && chain.slots[(size_t) slotIndex]->bypassed.load();

    if (current == bypassed)
        return;

    if (inside)
    {
        // The flag goes in first because refreshMeasured reads it: a bypassed slot changes the
        // chain's signature, and may change whether the plug-in or its chain is measured.
        chain.slots[(size_t) slotIndex]->bypassed.store (bypassed);
        chain.updateLatency();
    }

    refreshMeasured();
}

//==============================================================================
void VesperineProcessor::addChain()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! multiChain())
        return;

    // Made before the lock is taken, so that preparing it keeps nobody waiting for the list.
    auto chain = makeChain ((int) chains.size() + 1);

    {
        const juce::ScopedLock listGuard (chainListLock);
        // The colour follows a running count and not the position: after a removal the remaining
        // chains keep their colours and the next new one takes the next palette entry.
        // chainColours and chains must stay the same length and order.
        chainColours.push_back (chainPaletteColour (chainsCreated++));
        chains.push_back (std::move (chain));
    }

    renumberChains();
    refreshMeasured();
}

void VesperineProcessor::removeChain (int chainIndex)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return;

    auto& chain = *chains[(size_t) chainIndex];

    if (onPluginRemoving != nullptr)
        for (auto& slot : chain.slots)
            onPluginRemoving (slot->instance.get());

    // The last chain is emptied but stays in the list, which playedIndex and its callers rely on.
    if (chains.size() == 1)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> taken;

        while (! chain.slots.empty())
            taken.push_back (chain.takeSlot (0));

        refreshMeasured();
        return;
    }

    std::unique_ptr<ChainInstance> removed;

    {
        const juce::ScopedLock listGuard (chainListLock);
        removed = std::move (chains[(size_t) chainIndex]);
        chains.erase (chains.begin() + chainIndex);
        chainColours.erase (chainColours.begin() + chainIndex);

        // Keeps the same chain played where it can: with 2 played, removing 0 gives 1. Removing
        // the played chain itself moves on to the one that takes its place, or to the one before
        // it at the end of the list.
        if (playedChain > chainIndex || ! juce::isPositiveAndBelow (playedChain, (int) chains.size()))
            playedChain = juce::jmax (playedChain - 1, 0);

        // With -1 there is no choice, and againstIndex picks a chain by itself.
        if (againstChain == chainIndex)
            againstChain = -1;
        else if (againstChain > chainIndex)
            --againstChain;
    }

    // The benches are matched to chains by position. Dropping this entry keeps each later bench
    // beside its own chain, so the refresh finds its signature unchanged and doesn't build it
    // again.
    if (juce::isPositiveAndBelow (chainIndex, (int) chainBenches.size()))
        chainBenches.erase (chainBenches.begin() + chainIndex);

    renumberChains();
    refreshMeasured();
}

void VesperineProcessor::setPlayedChain (int chainIndex)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()) || chainIndex == playedIndex())
        return;

    {
        const juce::ScopedLock listGuard (chainListLock);

        // Playing the chain that was set against swaps the two: 0 against 1 becomes 1 against 0.
        // This must happen before playedChain changes, while playedIndex still gives the old
        // chain.
        if (chainIndex == againstIndex())
            againstChain = playedIndex();

        playedChain = chainIndex;
    }

    refreshMeasured();
}

// Compares with the stored choice and not with againstIndex, so that picking the chain that is
// already the fallback makes it a lasting choice.
void VesperineProcessor::setAgainstChain (int chainIndex)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()) || chainIndex == againstChain)
        return;

    {
        const juce::ScopedLock listGuard (chainListLock);
        againstChain = chainIndex;
    }

    refreshMeasured();
}

// The slots' order is part of the chain's signature, so the refresh takes a new order in the
// played chain as a change and restarts the comparison.
void VesperineProcessor::moveSlot (int chainIndex, int from, int to)
{
    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return;

    chains[(size_t) chainIndex]->moveSlot (from, to);
    refreshMeasured();
}

void VesperineProcessor::setChainMode (ChainMode mode)
{
    if (mode == chainMode)
        return;

    chainMode = mode;
    refreshMeasured();
}

// An empty name returns the chain to automatic naming: index 2 becomes Chain 3 and follows its
// position from then on. Names aren't part of a signature, so no refresh is needed and the
// listener is called directly.
void VesperineProcessor::renameChain (int chainIndex, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (chainIndex, (int) chains.size()))
        return;

    auto& chain = *chains[(size_t) chainIndex];
    chain.autoName = name.isEmpty();
    chain.name = name.isEmpty() ? "Chain " + juce::String (chainIndex + 1) : name;

    // The measured difference is named after the played and the subtracted chain.
    if (difference != nullptr)
        difference->updateName();

    if (onChainsChanged != nullptr)
        onChainsChanged();
}

// Null is also normal for an index in range: the played chain is on the main bench, and an empty
// chain has none.
Bench* VesperineProcessor::getChainBench (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) chainBenches.size()) ? chainBenches[(size_t) index].bench.get()
                                                                       : nullptr;
}

// With Chain 1, Chain 2 and Chain 3, removing the second turns the third into Chain 2, while names
// set by hand stay.
void VesperineProcessor::renumberChains()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const juce::ScopedLock listGuard (chainListLock);

    for (size_t i = 0; i < chains.size(); ++i)
        if (chains[i]->autoName)
            chains[i]->name = "Chain " + juce::String ((int) i + 1);
}

} // namespace vesperine
