#pragma once

#include "hosting/ChainInstance.h"

namespace vesperine
{

/** A rig that plays one chain minus another: the same input goes through chain A
    and chain B, the side that reports less latency is delayed by the difference
    (at most 65535 samples less the block), and the output is A - B.

    Channels 1 and 2 are compared; further channels are processed by chain A
    only. Parameters forward chain A's as "a0", "a1", ... and chain B's as
    "b0", "b1", ..., named after their chain.

    Threads: processBlock on the audio (or measuring) thread, never waiting;
    everything else on the owner's thread. The difference does not follow
    changes of its chains' slot lists: its owner builds a new one.
*/
class DifferenceInstance final : public Rig
{
public:
    /** A difference of two chains that belong to someone else and outlive it. */
    DifferenceInstance (ChainInstance* a, ChainInstance* b);

    /** A difference that owns its two chains (and prepares them). */
    DifferenceInstance (std::unique_ptr<ChainInstance> a, std::unique_ptr<ChainInstance> b);

    ~DifferenceInstance() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Rig::processBlock;

    /** Sizes the working buffers for the stored block size and clears the rings. */
    void prepareScratch();

    /** Brings both chains' latencies up to date and reports the larger one. */
    void updateLatency();

    bool canRecreate() const override;

    /** Names the difference after its chains as they are now called: A, " − ", B. */
    void updateName();

    /** The "DIFFERENCE" element (name, then both chains) in binary XML form. [any thread] */
    void getStateInformation (juce::MemoryBlock&) override;

    /** Hands the first two "CHAIN" children of a "DIFFERENCE" element to the chains. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    ChainInstance& getChainA() const noexcept { return *chainA; }
    ChainInstance& getChainB() const noexcept { return *chainB; }

    static constexpr int ringLength = 65536;

private:
    /** Forwards the chains' present parameters, replacing the rig's whole tree. */
    void buildParameters();

    void delay (float* samples, int numSamples, std::vector<float>& ring, int delaySamples) noexcept;

    std::unique_ptr<ChainInstance> ownedA, ownedB;
    ChainInstance* chainA;
    ChainInstance* chainB;
    juce::AudioBuffer<float> scratch;
    std::vector<float> ringLeft, ringRight;
    int writePosition = 0;
    int delayA = 0, delayB = 0;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int blockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DifferenceInstance)
};

} // namespace vesperine
