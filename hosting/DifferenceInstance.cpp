/*
 * Runs one input through two chains and leaves the first chain's output minus the second's in the
 * host's buffer. processBlock gives chain B a copy in scratch, lets chain A work in the buffer
 * itself, lines the two up through a pair of rings and then subtracts. The rings and the write
 * position carry over from block to block, and prepareScratch sets them up before processing
 * starts. The forwarded parameters refer to the chains' own, so they are rebuilt when a restored
 * state changes those and dropped before the chains go.
 */
#include "hosting/DifferenceInstance.h"

#include "hosting/HostedLayout.h"
#include "hosting/OutsideText.h"

namespace vesperine
{

namespace
{
// Masking wraps an index only because ringLength is a power of two; it also brings a negative
// index back into range, so -3 becomes 65533.
constexpr int ringMask = DifferenceInstance::ringLength - 1;
}

DifferenceInstance::DifferenceInstance (ChainInstance* a, ChainInstance* b)
    : chainA (a), chainB (b)
{
    jassert (chainA != nullptr && chainB != nullptr);

    updateName();
    buildParameters();
    prepareScratch();
    updateLatency();
}

// The raw pointers are taken before the moves, and moving a unique_ptr leaves the chain at the
// same address, so chainA and chainB stay valid.
DifferenceInstance::DifferenceInstance (std::unique_ptr<ChainInstance> a, std::unique_ptr<ChainInstance> b)
    : DifferenceInstance (a.get(), b.get())
{
    ownedA = std::move (a);
    ownedB = std::move (b);
}

void DifferenceInstance::updateName()
{
    name = chainA->name + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + " " + chainB->name;
}

void DifferenceInstance::buildParameters()
{
    juce::AudioProcessorParameterGroup group;

    // The letter keeps the IDs of the two chains apart: the fourth parameter of each becomes "a3"
    // and "b3". An ID follows the parameter's position in its chain.
    for (auto [chain, letter] : { std::pair { chainA, "a" }, std::pair { chainB, "b" } })
    {
        const auto& parameters = chain->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            group.addChild (makeForwardedParameter (*parameters[i], letter + juce::String (i), chain->name + ": "));
    }

    setHostedParameterTree (std::move (group));
}

DifferenceInstance::~DifferenceInstance()
{
    // The forwarded parameters point into the chains: drop them first.
    setHostedParameterTree ({});
    ownedB.reset();
    ownedA.reset();
}

//==============================================================================
void DifferenceInstance::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = hostedBlockSize (newBlockSize);

    // Only owned chains are prepared here; borrowed ones keep the preparation they have.
    if (ownedA != nullptr && ownedB != nullptr)
    {
        chainA->prepareToPlay (sampleRate, blockSize);
        chainB->prepareToPlay (sampleRate, blockSize);
    }

    // Needs the block size stored above. The latency comes last, as preparing a plug-in can change
    // what it reports.
    prepareScratch();
    updateLatency();
}

void DifferenceInstance::releaseResources()
{
    chainA->releaseResources();
    chainB->releaseResources();
}

void DifferenceInstance::reset()
{
    chainA->reset();
    chainB->reset();
    // The write position can stay where it is: in a ring of zeros every place is the same.
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill (ringRight.begin(), ringRight.end(), 0.0f);
}

void DifferenceInstance::prepareScratch()
{
    // Sized ahead so that processBlock can shrink and regrow it without allocating, for blocks up
    // to the larger of 4096 and the prepared size.
    scratch.setSize (2, juce::jmax (4096, blockSize));
    ringLeft.assign (ringLength, 0.0f);
    ringRight.assign (ringLength, 0.0f);
    writePosition = 0;
}

void DifferenceInstance::updateLatency()
{
    chainA->updateLatency();
    chainB->updateLatency();

    // The quicker side waits for the slower one: chains of 64 and 256 samples give a difference
    // that is 256 samples late.
    const auto latency = juce::jmax (chainA->getLatencySamples(), chainB->getLatencySamples());

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

bool DifferenceInstance::canRecreate() const
{
    return chainA->canRecreate() && chainB->canRecreate();
}

//==============================================================================
void DifferenceInstance::delay (float* samples, int numSamples, std::vector<float>& ring, int delaySamples) noexcept
{
    // Each sample is stored before the delayed one is read, so a delay of 0 returns the input
    // unchanged. The write position is not advanced here, because both channels must start from
    // the same place.
    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) ((writePosition + i) & ringMask)] = samples[i];
        samples[i] = ring[(size_t) ((writePosition + i - delaySamples) & ringMask)];
    }
}

void DifferenceInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiIn)
{
    const auto hostChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto compared = juce::jmin (hostChannels, 2);

    // The last argument keeps the memory already allocated when it is large enough. The old
    // contents are not needed.
    scratch.setSize (compared, numSamples, false, false, true);

    if (hostChannels > 0 && numSamples > 0)
    {
        // The copy has to come before chain A runs, since chain A overwrites the buffer with its
        // output.
        scratch.copyFrom (0, 0, buffer, 0, 0, numSamples);

        if (hostChannels != 1)
            scratch.copyFrom (1, 0, buffer, 1, 0, numSamples);
    }

    chainA->processBlock (buffer, midiIn);
    // Plug-ins may leave events in the buffer they are given; clearing keeps them out of the next
    // block.
    midi.clear();
    chainB->processBlock (scratch, midi);

    // Offline the chains follow their plug-ins' reports here, as a chain does
    // (ChainInstance::processBlock); the two sides are aligned from this block on.
    if (isNonRealtime())
        updateLatency();

    // Read from the chains' own record of their latency: the framework's value
    // is a plain field that the owner's thread writes.
    const auto latencyA = chainA->getCurrentLatency();
    const auto latencyB = chainB->getCurrentLatency();
    // A block of 512 samples leaves room for a delay of 65023; one of 65535 or more leaves none,
    // and the sides are then not aligned.
    const auto room = juce::jmax (0, ringMask - numSamples);
    // At most one of the two delays is above 0: with latencies of 64 for A and 256 for B, dA is
    // 192 and dB, limited from -192, is 0.
    const auto dA = juce::jlimit (0, room, latencyB - latencyA);
    const auto dB = juce::jlimit (0, room, latencyA - latencyB);

    // The rings hold the past of one side only, and a new delay may switch sides, so old audio is
    // wiped. The delayed side then starts with silence for the length of its delay.
    if (dA != delayA || dB != delayB)
    {
        delayA = dA;
        delayB = dB;
        std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
        std::fill (ringRight.begin(), ringRight.end(), 0.0f);
    }

    if (hostChannels > 0 && numSamples > 0)
    {
        // With equal latencies chain B's output still passes through the rings, at a delay of 0.
        auto& delayed = dA > 0 ? buffer : scratch;
        const auto d = juce::jmax (dA, dB);

        delay (delayed.getWritePointer (0), numSamples, ringLeft, d);

        if (hostChannels != 1)
            delay (delayed.getWritePointer (1), numSamples, ringRight, d);
    }

    // Advanced once per block, after both channels have used it.
    writePosition = (writePosition + numSamples) & ringMask;

    // A scratch buffer still marked as cleared is silent, so there is nothing to subtract.
    if (! scratch.hasBeenCleared())
        for (int c = 0; c < compared; ++c)
            buffer.addFrom (c, 0, scratch, c, 0, numSamples, -1.0f);
}

//==============================================================================
void DifferenceInstance::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element ("DIFFERENCE");
    element.setAttribute ("name", name);
    // Chain A goes first because setStateInformation assigns the elements by order alone.
    // addChildElement takes ownership of the released pointer.
    element.addChildElement (chainA->createXml().release());
    element.addChildElement (chainB->createXml().release());
    writeXmlBinary (element, destination);
}

void DifferenceInstance::setStateInformation (const void* data, int sizeInBytes)
{
    const auto element = parseOutsideXmlBinary (data, sizeInBytes);

    if (element == nullptr || ! element->hasTagName ("DIFFERENCE"))
        return;

    ChainInstance* targets[] { chainA, chainB };
    auto next = 0;

    // A chain given other plug-ins rebuilds its parameters, and ours point into them.
    const auto parametersBefore = std::pair { chainA->getParameters(), chainB->getParameters() };

    // Each chain takes its element as read: writing it out again for the chain's
    // own reader would go through the framework's single-line writer, which
    // fails on an element holding text.
    for (auto* chainElement : element->getChildWithTagNameIterator ("CHAIN"))
    {
        // With fewer than two chain elements, the chains left over keep their state.
        targets[next]->applyStateXml (*chainElement);

        if (++next == 2)
            break;
    }

    // This compares the parameter objects, not their names or values: if both chains kept theirs,
    // the forwarded ones still point to the right place.
    if (parametersBefore != std::pair { chainA->getParameters(), chainB->getParameters() })
        buildParameters();

    updateLatency();
}

} // namespace vesperine
