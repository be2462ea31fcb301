#pragma once

#include "processor/LinkSlot.h"
#include "processor/ProcessorParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    One processor's side of the link slots: where it is counted (membership),
    the probe settings it shares with the other instance on its link, and the
    audio thread's hand-over of A's signal to B.

    Threads: updateMembership and leave run on whatever thread constructs,
    destroys or changes the role or link of the processor; publishProbeSettings
    on whatever thread changes a probe parameter; followLinkSettings on the
    message thread; writeTap and readTap on the audio thread, which touches
    only the slot's atomics and rings and never a lock.
*/
class LinkEndpoint final
{
public:
    /** The probe parameters are those of the owning processor, which outlives
        this object.
    */
    LinkEndpoint (juce::RangedAudioParameter& probe,
                  juce::RangedAudioParameter& probeLevel,
                  juce::RangedAudioParameter& toneHz);

    //==============================================================================
    /** Counts this instance in the slot for its role (A or B) and link;
        Solo counts nowhere. Leaves the previous place first.
        When the last member leaves a slot, the slot forgets its probe kind and
        generation.
    */
    void updateMembership (Role role, int link);

    /** Leaves the current place for good (the processor's destructor). */
    void leave();

    /** The first slot, in index order, that has an A and no B; -1 when none. */
    static int findWaitingA() noexcept;

    //==============================================================================
    /** Copies this instance's probe settings into the slot of `link` and
        advances its generation.
    */
    void publishProbeSettings (int link);

    /** Applies probe settings that another instance published on the slot of
        `link`, or seeds a slot that never had any. In Solo (isLinked false) it
        only forgets the followed link. [message thread]
    */
    void followLinkSettings (bool isLinked, int link);

    /** True while followLinkSettings changes the probe parameters, so that the
        processor does not publish those changes back.
    */
    std::atomic<bool> applyingLinkSettings { false };

    /** The slot generation this instance last wrote or applied. */
    std::atomic<int> linkGeneration { 0 };

    //==============================================================================
    /** [audio thread, role A] Hands the block to the slot of `link`: channel 0
        (and 1) into the rings, then the channel count, the sine frequency,
        the write position and A's block count. Returns the sum of the squares
        of the samples handed over.
    */
    double writeTap (const juce::AudioBuffer<float>& buffer, int link, float sineFrequency) noexcept;

    /** [audio thread, role B] Reads the slot of `link` for a block of numSamples:
        counts B's block, decides freshness and synchronisation, and returns
        the view of the latest samples A wrote.
    */
    TapView readTap (int link, int numSamples) noexcept;

    /** [audio thread] Forgets what the reader knew (a role or link change). */
    void resetReader() noexcept
    {
        lastWritePos = -1;
        staleBlocks = 1000;
    }

    /** A B block stays fresh for this many blocks after A's last one. */
    static constexpr int freshBlocksAfterA = 7;

    //==============================================================================
    // For the editor's link badge; written by the audio thread.
    std::atomic<bool> linkFresh { false };  // B: A is alive
    std::atomic<bool> linkInSync { true };  // B: A wrote exactly one B block since B's last
    std::atomic<bool> bListening { false }; // A: a B read since A's last block
    std::atomic<int> linkCountA { 0 };
    std::atomic<int> linkCountB { 0 };

private:
    void moveTo (int role, int link);
    static void setIfDifferent (juce::RangedAudioParameter& parameter, float value);

    juce::RangedAudioParameter& probe;
    juce::RangedAudioParameter& probeLevel;
    juce::RangedAudioParameter& toneHz;

    juce::SpinLock membershipLock;
    int slotRole = -1, slotLink = -1; // a Role and a link, or -1: counted nowhere
    int followedLink = -1;            // [message thread]

    // [audio thread]
    int lastTapBlock = 0;
    int staleBlocks = 1000;
    std::int64_t lastWritePos = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkEndpoint)
};

} // namespace vesperine
