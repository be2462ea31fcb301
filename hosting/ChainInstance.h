#pragma once

#include "hosting/Rig.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vesperine
{

/** One hosted plug-in of a chain. */
struct ChainSlot
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    /** Written on the owner's thread (followed by ChainInstance::updateLatency),
        read by the audio thread.
    */
    std::atomic<bool> bypassed { false };

    /** Empty unless the code that added the plug-in supplied one; when set,
        copies are made with it and the chain cannot be rebuilt elsewhere.
    */
    SlotFactory factory;
};

//==============================================================================
/** A rig that runs its hosted plug-ins one after another.

    Threads: processBlock runs on the audio thread (or a measuring thread) and
    only tries `lock`; a busy lock lets the block pass through unchanged.
    Everything else runs on the owner's thread (the message thread for the
    processor's chains, the measuring thread for a rig it measures), which alone
    changes the slot list. State saving (createXml, getStateInformation) may
    come from any thread: it holds `listLock`, never `lock`, so a save never
    makes the audio pass through and never sees the slot list change under it.
    Off the message thread a save first waits until the message thread is
    between messages (the framework's message manager lock), as hosted VST3
    plug-ins do in their own state calls.

    Lock order: `listLock` before `lock`. Hosted plug-ins are prepared, created
    and destroyed outside both.
*/
class ChainInstance final : public Rig
{
public:
    /** The format manager is not owned and may be null (then nothing can be
        created from a description).
    */
    explicit ChainInstance (juce::AudioPluginFormatManager* formatManager);
    ~ChainInstance() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void reset() override;

    /** [audio thread] Passes the block through the slots that are not bypassed. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Rig::processBlock;

    //==============================================================================
    /** Appends a slot: the instance is prepared at the chain's rate and block size. */
    void addSlot (std::unique_ptr<juce::AudioPluginInstance> instance, SlotFactory factory);

    /** Removes a slot and hands back its instance; empty for an invalid index. */
    std::unique_ptr<juce::AudioPluginInstance> takeSlot (int index);

    /** Moves a slot to another place; invalid indexes change nothing. */
    void moveSlot (int from, int to);

    /** Rebuilds the forwarded parameters from the slots: IDs "s<slot>p<param>",
        names prefixed by the slot plug-in's name and ": " when there are two or
        more slots.
    */
    void rebuildParameters();

    /** Sets the chain's latency to the sum of the slots that are not bypassed,
        notifying listeners when it changes. Processing offline (non-realtime, on
        the owner's thread) calls it after every block.
    */
    void updateLatency();

    /** The latency that updateLatency last set, readable from any thread. */
    int getCurrentLatency() const noexcept { return currentLatency.load(); }

    /** The index of the slot whose plug-in is inside its processing call now,
        -1 between calls: what another thread reads of a chain whose processing
        thread has stopped returning. [any thread]
    */
    int getSlotInProcess() const noexcept { return slotInProcess.load(); }

    /** An independent copy with the same name, slots, bypass flags and plug-in
        states; empty when any slot cannot be copied.
    */
    std::unique_ptr<ChainInstance> duplicate (double sampleRate, int blockSize);

    bool canRecreate() const override;

    //==============================================================================
    /** The "CHAIN" element of the chain as it is now. [any thread] */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Replaces the whole chain by the one the "CHAIN" element describes; false,
        with a sentence for the user in `error`, when a plug-in did not start.
    */
    bool restoreFromXml (const juce::XmlElement& element, double sampleRate, int blockSize, juce::String& error);

    /** createXml in the framework's binary XML form. [any thread] */
    void getStateInformation (juce::MemoryBlock&) override;

    /** Applies a "CHAIN" element: in place when it names the same plug-ins in the
        same order, else by rebuilding the chain.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation for a "CHAIN" element already read; any other element
        changes nothing.
    */
    void applyStateXml (const juce::XmlElement& element);

    //==============================================================================
    /** The name is a generated "Chain <n>" that the owner may renumber. */
    bool autoName = true;

    juce::AudioPluginFormatManager* const formatManager;

    /** In processing order. Read freely on the owner's thread; changed only
        through the operations above.
    */
    std::vector<std::unique_ptr<ChainSlot>> slots;

    /** Held by every change of the slot list and by processing; the audio
        thread only tries it.
    */
    juce::CriticalSection lock;

    /** Held by every change of the slot list and by state saving; the audio
        thread never takes it.
    */
    juce::CriticalSection listLock;

private:
    void sizeScratch();
    /** The rate and block size the chain is prepared at, read under `lock`: a
        host may prepare the chain from its own thread. */
    std::pair<double, int> preparedRateAndBlock() const;

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::atomic<int> currentLatency { 0 };
    std::atomic<int> slotInProcess { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainInstance)
};

} // namespace vesperine
