/*
 * Runs hosted plug-ins one after another as a single processor and lets the row change while audio
 * runs. Edits to the slot list hold listLock and then lock, in that order, while preparing,
 * resetting and processing take lock alone. A block passes from slot to slot through the scratch
 * buffer, with the host's buffer carrying the result between them. After an edit the forwarded
 * parameters are rebuilt once both locks are free, since their identifiers depend on slot
 * positions.
 */
#include "hosting/ChainInstance.h"

#include "hosting/HostedLayout.h"

namespace vesperine
{

ChainInstance::ChainInstance (juce::AudioPluginFormatManager* manager)
    : formatManager (manager)
{
    name = "Chain";
}

ChainInstance::~ChainInstance()
{
    const juce::ScopedLock listGuard (listLock);
    const juce::ScopedLock processGuard (lock);

    // Plug-ins go in slot order, and whatever a factory captured is let go while its plug-in still
    // exists.
    for (auto& slot : slots)
    {
        slot->factory = nullptr;
        slot->instance.reset();
    }

    slots.clear();
}

//==============================================================================
void ChainInstance::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Held through the whole preparation: a block that arrives meanwhile fails its try-lock
    // instead of reaching a half-prepared plug-in.
    const juce::ScopedLock processGuard (lock);

    sampleRate = newSampleRate;
    blockSize = hostedBlockSize (newBlockSize);

    for (auto& slot : slots)
    {
        slot->instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        slot->instance->prepareToPlay (sampleRate, blockSize);
    }

    sizeScratch();
    updateLatency();
}

// Reads both values under one lock, so the pair cannot mix the rate of one preparation with the
// block size of another.
std::pair<double, int> ChainInstance::preparedRateAndBlock() const
{
    const juce::ScopedLock processGuard (lock);
    return { sampleRate, blockSize };
}

void ChainInstance::releaseResources()
{
    const juce::ScopedLock processGuard (lock);

    for (auto& slot : slots)
        slot->instance->releaseResources();
}

void ChainInstance::reset()
{
    const juce::ScopedLock processGuard (lock);

    for (auto& slot : slots)
        slot->instance->reset();
}

// Grows scratch to the widest slot, with at least two channels and 4096 samples, so that
// processBlock() can shrink it per slot without allocating. Callers hold lock, as the audio thread
// uses the same buffer.
void ChainInstance::sizeScratch()
{
    auto channels = 2;

    for (auto& slot : slots)
        channels = juce::jmax (channels, slot->instance->getTotalNumInputChannels(),
                               slot->instance->getTotalNumOutputChannels());

    scratch.setSize (channels, juce::jmax (4096, blockSize), true, true, false);
}

void ChainInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The audio thread must not wait for an edit or a preparation. When the lock is taken, the
    // block goes back as it came, unprocessed.
    const juce::ScopedTryLock processGuard (lock);

    if (! processGuard.isLocked())
        return;

    const auto hostChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    for (size_t index = 0; index < slots.size(); ++index)
    {
        auto& slot = slots[index];

        if (slot->bypassed.load())
            continue;

        auto& plugin = *slot->instance;
        // At least one channel, so that the copies below have a channel 0 even for a plug-in that
        // reports none.
        const auto slotChannels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        scratch.setSize (slotChannels, numSamples, false, false, true);
        // Channels that get no input below, such as those of a side-chain bus, must be silent and
        // not hold the previous slot's audio.
        scratch.clear();

        const auto mainIn = plugin.getBusCount (true) > 0 ? plugin.getChannelCountOfBus (true, 0) : 0;

        if (hostChannels > 0 && numSamples > 0)
        {
            // A mono host signal is copied to each main input channel. A stereo one goes left to
            // channel 0 and right to channel 1 and any further main channels.
            if (hostChannels < 2 || mainIn > 1)
            {
                const auto lastSource = hostChannels < 2 ? hostChannels - 1 : 1;

                for (int i = 0; i < juce::jmin (slotChannels, juce::jmax (1, mainIn)); ++i)
                    scratch.copyFrom (i, 0, buffer, juce::jmin (i, lastSource), 0, numSamples);
            }
            else
            {
                // A stereo host signal into a mono input: the mid sum.
                scratch.addFrom (0, 0, buffer, 0, 0, numSamples, 0.5f);
                // Half of each side: left 0.8 and right 0.4 give 0.6, and two equal sides keep
                // their level.
                scratch.addFrom (0, 0, buffer, 1, 0, numSamples, 0.5f);
            }
        }

        // Emptied before each plug-in, so events that one of them emits do not reach the next. The
        // host's own MIDI is not passed on.
        midi.clear();
        // Holds the slot's index just while its plug-in runs; -1 stands for none.
        slotInProcess.store ((int) index);
        plugin.processBlock (scratch, midi);
        slotInProcess.store (-1);

        if (numSamples > 0 && hostChannels > 0)
        {
            buffer.copyFrom (0, 0, scratch, 0, 0, numSamples);

            if (hostChannels != 1)
            {
                // A mono output is written to both host channels. Host channels past the second
                // are left untouched.
                const auto mainOut = plugin.getBusCount (false) > 0 ? plugin.getChannelCountOfBus (false, 0) : 0;
                buffer.copyFrom (1, 0, scratch, mainOut > 1 ? 1 : 0, 0, numSamples);
            }
        }
    }

    // Many plug-ins report their latency only once they have processed (a
    // look-ahead sized in the first block). Measured offline, processing runs
    // on the owner's thread and the chain follows them at once, so the report
    // read after a pass is the one its audio had; in real time the owner
    // calls updateLatency from its own thread.
    if (isNonRealtime())
        updateLatency();
}

//==============================================================================
void ChainInstance::addSlot (std::unique_ptr<juce::AudioPluginInstance> instance, SlotFactory factory)
{
    if (instance == nullptr)
        return;

    // The slow preparation happens before the locks are taken, so audio keeps running through the
    // existing slots meanwhile.
    const auto [rate, block] = preparedRateAndBlock();

    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);

    auto slot = std::make_unique<ChainSlot>();
    slot->instance = std::move (instance);
    slot->factory = std::move (factory);

    {
        const juce::ScopedLock listGuard (listLock);
        const juce::ScopedLock processGuard (lock);

        // Prepared again when the host prepared the chain meanwhile.
        if (rate != sampleRate || block != blockSize)
        {
            slot->instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
            slot->instance->prepareToPlay (sampleRate, blockSize);
        }

        slots.push_back (std::move (slot));
        sizeScratch();
    }

    rebuildParameters();
    updateLatency();
}

std::unique_ptr<juce::AudioPluginInstance> ChainInstance::takeSlot (int index)
{
    std::unique_ptr<ChainSlot> slot;

    {
        const juce::ScopedLock listGuard (listLock);
        const juce::ScopedLock processGuard (lock);

        if (! juce::isPositiveAndBelow (index, (int) slots.size()))
            return {};

        // The move leaves an empty pointer in the list until the erase, so both steps must stay
        // under the same locks.
        slot = std::move (slots[(size_t) index]);
        slots.erase (slots.begin() + index);
    }

    // The forwarded parameters must drop this plug-in before the caller receives it and may
    // destroy it. The slot and its factory end here.
    rebuildParameters();
    updateLatency();
    return std::move (slot->instance);
}

void ChainInstance::moveSlot (int from, int to)
{
    {
        const juce::ScopedLock listGuard (listLock);
        const juce::ScopedLock processGuard (lock);
        const auto count = (int) slots.size();

        if (! juce::isPositiveAndBelow (from, count) || ! juce::isPositiveAndBelow (to, count))
            return;

        // The target is a position in the finished list: moving 0 to 2 in A B C leaves B C after
        // the erase, then gives B C A.
        auto slot = std::move (slots[(size_t) from]);
        slots.erase (slots.begin() + from);
        slots.insert (slots.begin() + to, std::move (slot));
    }

    // Latency is a sum and does not depend on the order, but the parameter identifiers do.
    rebuildParameters();
}

// Identifiers come from positions: the fourth parameter of the second slot is "s1p3". Plug-in
// names are put in front once there are two slots. It reads the list without locking, so it
// belongs on the thread that edits it.
void ChainInstance::rebuildParameters()
{
    juce::AudioProcessorParameterGroup group;
    const auto withPrefix = slots.size() >= 2;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& plugin = *slots[i]->instance;
        const auto prefix = withPrefix ? plugin.getName() + ": " : juce::String();
        const auto& parameters = plugin.getParameters();

        for (int j = 0; j < parameters.size(); ++j)
            group.addChild (makeForwardedParameter (*parameters[j], "s" + juce::String ((int) i) + "p" + juce::String (j), prefix));
    }

    setHostedParameterTree (std::move (group));
}

void ChainInstance::updateLatency()
{
    auto latency = 0;

    // Bypassed slots are skipped in processBlock() and delay nothing: 64, a bypassed 128 and 32
    // add up to 96.
    for (auto& slot : slots)
        if (! slot->bypassed.load())
            latency += slot->instance->getLatencySamples();

    currentLatency = latency;

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
std::unique_ptr<ChainInstance> ChainInstance::duplicate (double newSampleRate, int newBlockSize)
{
    auto copy = std::make_unique<ChainInstance> (formatManager);
    copy->name = name;
    copy->autoName = autoName;
    // Set before any slot is added, because addSlot() prepares its plug-in with the values stored
    // in the copy.
    copy->sampleRate = newSampleRate;
    copy->blockSize = hostedBlockSize (newBlockSize);

    for (auto& slot : slots)
    {
        auto instance = recreateSlotInstance (*slot->instance, slot->factory, formatManager, newSampleRate, copy->blockSize);

        // One plug-in that cannot be recreated gives up the whole copy, so a caller does not get a
        // shorter chain.
        if (instance == nullptr)
            return {};

        copy->addSlot (std::move (instance), slot->factory);
        // addSlot() summed the latency before this flag was set, hence the second sum.
        copy->slots.back()->bypassed = slot->bypassed.load();
        copy->updateLatency();
    }

    return copy;
}

// A slot with a factory rules the chain out, whatever its description says. An empty chain counts
// as recreatable.
bool ChainInstance::canRecreate() const
{
    for (auto& slot : slots)
        if (slot->factory || ! canCreateElsewhere (describeForBench (*slot->instance)))
            return false;

    return true;
}

} // namespace vesperine
