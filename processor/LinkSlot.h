#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesperine
{

//==============================================================================
/**
    One of the eight process-wide blocks through which an "A - Pre (tap)"
    instance hands its input to the "B - Post (return)" instance on the same
    link number, and through which the two share one set of probe settings.

    Exactly one writer of the rings is assumed (the A); any number of readers.
    writePos is published with release semantics after the samples it covers,
    and read with acquire semantics before the rings are read.
*/
struct LinkSlot
{
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;

    std::atomic<std::int32_t> countA { 0 };     // instances counted as A here
    std::atomic<std::int32_t> countB { 0 };     // instances counted as B here
    std::atomic<std::int64_t> writePos { 0 };   // samples A has written so far
    std::atomic<std::int32_t> channels { 0 };   // channels A wrote in its last block (0..2)
    std::atomic<std::int32_t> aBlocks { 0 };    // one per A block
    std::atomic<std::int32_t> bBlocks { 0 };    // one per B block
    std::atomic<float> sineFrequency { 0.0f };  // the sine A played in its last block; 0 = none
    std::atomic<std::int32_t> probeKind { 0 };  // shared probe kind (ProbeKind)
    std::atomic<float> probeLevel { -12.0f };   // shared probe level, dBFS
    std::atomic<float> toneHz { 1000.0f };      // shared sine frequency, Hz
    std::atomic<std::int32_t> generation { 0 }; // probe publications; 0 = never published

    float ring[2][ringSize]; // A's channels 0 and 1, sample k at k & ringMask
};

static_assert (std::atomic<std::int64_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                   && std::atomic<std::int32_t>::is_always_lock_free,
               "the audio thread shares these fields without locks");
static_assert (offsetof (LinkSlot, ring) == 48, "a 48-byte header before the rings");

/** The number of link slots (the `link` parameter's choices). */
inline constexpr int numLinkSlots = 8;

/** The slot for a link index, clamped to 0..7. The table is created, zeroed
    but for the probe level and tone, on the first call from any thread, and
    freed at process exit.
*/
LinkSlot& linkSlotFor (int linkIndex) noexcept;

/** Makes sure the table exists (a cheap call after the first). */
void linkSlotTable() noexcept;

/** The process-wide lock held for membership counting. An instance takes its
    own membership lock first, then this one.
*/
juce::SpinLock& linkMembershipLock() noexcept;

//==============================================================================
/**
    The view of one block of the reference stream handed to the comparison:
    A's rings for a B, Solo's own rings for Solo.
*/
struct TapView
{
    const float* channel0 = nullptr;
    const float* channel1 = nullptr;
    int channels = 0;           // 0..2
    std::int64_t writePos = 0;  // one past the last reference sample of this block
    bool fresh = false;         // the reference is alive
    float sineFrequency = 0.0f; // Hz; 0 when no sine probe produced it

    const float* ringFor (int channel) const noexcept
    {
        return juce::jmin (channel, channels - 1) <= 0 ? channel0 : channel1;
    }
};

} // namespace vesperine
