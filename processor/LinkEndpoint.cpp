/*
 * Shares probe settings and audio between plug-in instances through process-wide slots. Membership
 * changes go through moveTo, which keeps the slot counts under two locks and clears the settings
 * of an emptied slot. Settings travel by a generation number: one instance stores its values and
 * raises the number, and the other applies them when the number differs from the one it last saw.
 * Audio travels through rings with a write position and block counters, which the writer and
 * reader update without a lock.
 */
#include "processor/LinkEndpoint.h"

#include "platform/ThreadRules.h"
#include "processor/ParameterRanges.h"
#include "processor/ProcessorParameters.h"

#include <cmath>
#include <limits>

namespace vesperine
{

namespace
{
// The value in the parameter's own units rather than the host's 0..1 form, which is what the slots
// store and compare.
float rawValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

LinkEndpoint::LinkEndpoint (juce::RangedAudioParameter& probeParameter,
                            juce::RangedAudioParameter& probeLevelParameter,
                            juce::RangedAudioParameter& toneHzParameter)
    : probe (probeParameter), probeLevel (probeLevelParameter), toneHz (toneHzParameter)
{
}

//==============================================================================
void LinkEndpoint::updateMembership (Role role, int link)
{
    const juce::SpinLock::ScopedLockType own (membershipLock);
    const auto linked = usesLink (role);
    moveTo (linked ? (int) role : -1, linked ? link : -1);
}

// A repeated call does nothing, since moveTo returns early when the place is already -1, -1.
void LinkEndpoint::leave()
{
    const juce::SpinLock::ScopedLockType own (membershipLock);
    moveTo (-1, -1);
}

// The caller holds membershipLock, which guards slotRole and slotLink. The old place is given up
// before the new one is taken, so a lone A that becomes B on the same link empties the slot for a
// moment and its published settings are forgotten.
void LinkEndpoint::moveTo (int role, int link)
{
    // Without this return, a repeated call would wipe the settings of a slot whose only member is
    // this instance.
    if (role == slotRole && link == slotLink)
        return;

    linkSlotTable();

    {
        // One hold covers both the decrement and the test for an empty slot, so a member joining
        // through here cannot slip in between and have its slot cleared.
        const juce::SpinLock::ScopedLockType global (linkMembershipLock());

        if (slotRole >= 0 && slotLink >= 0)
        {
            auto& slot = linkSlotFor (slotLink);
            (slotRole == (int) Role::a ? slot.countA : slot.countB) -= 1;

            if (slot.countA.load() <= 0 && slot.countB.load() <= 0)
            {
                // Nobody left: the next member seeds the slot with its own settings.
                slot.probeKind = 0;
                slot.generation = 0;
            }
        }

        if (role >= 0 && link >= 0)
        {
            auto& slot = linkSlotFor (link);
            (role == (int) Role::a ? slot.countA : slot.countB) += 1;
        }
    }

    slotRole = role;
    slotLink = link;
}

// Reads the counts without the membership lock, so the answer is a snapshot that may be outdated
// once it returns.
int LinkEndpoint::findWaitingA() noexcept
{
    for (int i = 0; i < numLinkSlots; ++i)
    {
        const auto& slot = linkSlotFor (i);

        if (slot.countA.load() >= 1 && slot.countB.load() == 0)
            return i;
    }

    return -1;
}

//==============================================================================
void LinkEndpoint::publishProbeSettings (int link)
{
    auto& slot = linkSlotFor (link);
    slot.probeKind = juce::roundToInt (rawValueOf (probe));
    slot.probeLevel = rawValueOf (probeLevel);
    slot.toneHz = rawValueOf (toneHz);
    // The generation rises after the three values are stored, so a reader that sees the new number
    // also finds these values or later ones. Keeping the number here stops followLinkSettings from
    // treating this instance's own publication as news.
    linkGeneration = ++slot.generation;
}

void LinkEndpoint::followLinkSettings (bool isLinked, int link)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! isLinked)
    {
        followedLink = -1;
        return;
    }

    auto& slot = linkSlotFor (link);

    if (followedLink != link)
    {
        followedLink = link;

        if (slot.generation.load() == 0)
        {
            publishProbeSettings (link);
            return;
        }

        // Generations count per slot, so two links may both stand at 3. Zero differs from any
        // published number and forces the new link's settings to be applied.
        linkGeneration = 0;
    }

    // Read before the values: if the partner publishes meanwhile, the older number is recorded and
    // the next call applies the settings again.
    const auto generation = slot.generation.load();

    if (generation == linkGeneration.load())
        return;

    // What the partner published is held to this instance's parameter ranges
    // before it becomes a parameter value.
    applyingLinkSettings = true;
    setIfDifferent (probe, (float) juce::jlimit ((int) probeOff, (int) probePink, (int) slot.probeKind.load()));
    setIfDifferent (probeLevel, probeLevelRange.check (slot.probeLevel.load()));
    setIfDifferent (toneHz, toneHzRange.check (slot.toneHz.load()));
    applyingLinkSettings = false;
    linkGeneration = generation;
}

void LinkEndpoint::setIfDifferent (juce::RangedAudioParameter& parameter, float value)
{
    // The comparison is in the parameter's own units; the tolerance keeps rounding in the 0..1
    // conversion from notifying the host of a change that is none.
    if (std::abs (rawValueOf (parameter) - value) > 0.0001f)
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

//==============================================================================
double LinkEndpoint::writeTap (const juce::AudioBuffer<float>& buffer, int link, float sineFrequency) noexcept
{
    auto& slot = linkSlotFor (link);
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // Relaxed is enough, because the A that writes the rings is also the only one to move this
    // position.
    const auto start = slot.writePos.load (std::memory_order_relaxed);
    double sumSquares = 0.0;

    if (numChannels > 0 && numSamples > 0)
    {
        for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
        {
            const auto* source = buffer.getReadPointer (ch);
            auto* ring = slot.ring[ch];

            for (int i = 0; i < numSamples; ++i)
            {
                // B mixes the reference into its output: a sample that is not
                // finite is handed over as silence, so it never reaches B's bus.
                const auto x = std::isfinite (source[i]) ? source[i] : 0.0f;
                ring[(start + i) & LinkSlot::ringMask] = x;
                sumSquares += (double) x * (double) x;
            }
        }
    }

    slot.channels.store (juce::jmin (numChannels, 2));
    slot.sineFrequency.store (sineFrequency);
    // Release makes the samples, channel count and sine frequency stored above visible to a reader
    // that acquires this position.
    slot.writePos.store (start + numSamples, std::memory_order_release);
    slot.aBlocks.fetch_add (1);

    const auto bBlocks = slot.bBlocks.load();
    // In role A, lastTapBlock holds B's block count; in role B, readTap uses the same field for
    // A's count.
    bListening.store (bBlocks != lastTapBlock);
    lastTapBlock = bBlocks;
    linkCountA.store (slot.countA.load());
    linkCountB.store (slot.countB.load());
    return sumSquares;
}

TapView LinkEndpoint::readTap (int link, int numSamples) noexcept
{
    auto& slot = linkSlotFor (link);
    slot.bBlocks.fetch_add (1);

    bool fresh = false;
    const auto aBlocks = slot.aBlocks.load();

    if (aBlocks != lastTapBlock)
    {
        lastTapBlock = aBlocks;
        staleBlocks = 0;
        fresh = true;
    }
    else if (staleBlocks < 1000)
    {
        // After A's last block, staleBlocks runs 0 to 6 for seven more fresh blocks; the eighth
        // finds 7 and is stale. Counting stops at 1000, which is also the starting value, so a new
        // reader is not fresh until A's count moves.
        fresh = staleBlocks < freshBlocksAfterA;
        ++staleBlocks;
    }

    const auto writePos = slot.writePos.load (std::memory_order_acquire);
    // With no earlier position to compare, the first read counts as in sync. Later, blocks of 512
    // need the position to have advanced by exactly 512.
    linkInSync.store (lastWritePos < 0 || writePos - lastWritePos == numSamples);
    lastWritePos = writePos;

    linkFresh.store (fresh);
    linkCountA.store (slot.countA.load());
    linkCountB.store (slot.countB.load());

    TapView view;
    view.channel0 = slot.ring[0];
    view.channel1 = slot.ring[1];
    view.channels = juce::jlimit (0, 2, (int) slot.channels.load());
    view.writePos = writePos;
    view.fresh = fresh;
    view.sineFrequency = finiteIn (slot.sineFrequency.load(), 0.0f, std::numeric_limits<float>::max(), 0.0f);
    return view;
}

} // namespace vesperine
