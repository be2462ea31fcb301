#include "processor/VesperineProcessor.h"

#include "platform/ThreadRules.h"

// Telling the host that the session changed. The parameters reach the host on
// their own; everything else a save writes (the chains, the stored curves, the
// editor's settings) is changed in many places, on the message thread, so the
// timer compares a digest of it with the one it saw last and tells the host
// once per change. Without this the host would quit without asking to save,
// and a chain built since the last save would be lost.

namespace vesperine
{

namespace
{
/** FNV-1a over the bytes it is given. */
struct Digest
{
    void bytes (const void* data, size_t size) noexcept
    {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const juce::uint8*> (data)[i]) * 0x100000001b3ull;
    }

    template <typename T>
    void add (const T& v) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>);
        bytes (&v, sizeof (v));
    }

    void add (const juce::String& text) noexcept
    {
        add (text.getNumBytesAsUTF8());
        bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void add (const std::vector<int>& list) noexcept
    {
        add (list.size());
        bytes (list.data(), list.size() * sizeof (int));
    }

    juce::uint64 value = 0xcbf29ce484222325ull;
};
} // namespace

juce::uint64 VesperineProcessor::stateFingerprint() const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    Digest d;

    // The chains: which plug-in instances, in which order, bypassed or not
    // (the signature), and what the chain rack shows of each chain.
    d.add (chains.size());

    for (size_t i = 0; i < chains.size(); ++i)
    {
        d.add (chainSignature (chains, (int) i));
        d.add (chains[i]->name);
        d.add (chains[i]->autoName);
        d.add (i < chainColours.size() ? chainColours[i].getARGB() : 0u);
    }

    d.add (playedChain);
    d.add (againstChain);
    d.add (chainMode);

    d.add (editorSettings.editorWidth);
    d.add (editorSettings.editorHeight);
    d.add (editorSettings.sweepParameter);
    d.add (editorSettings.sweepParameterName);
    d.add (editorSettings.sweepSteps);
    d.add (editorSettings.showEqFit);
    d.add (editorSettings.hammersteinOrders);
    d.add (editorSettings.hammersteinLevel);
    d.add (programFile);
    d.add (editorSettings.readoutsLive);
    d.add (editorSettings.readoutsBench);
    d.add (editorSettings.readoutsSignal);

    d.add (storedCurves.size());

    for (auto& curve : storedCurves)
    {
        d.add (curve.name);
        d.add (curve.colour.getARGB());
        d.add (curve.visible);
        d.add (curve.opacity);
        d.add (curve.magnitudeDb);
        d.add (curve.phaseDeg);
        d.add (curve.pointValid);
    }

    return d.value;
}

void VesperineProcessor::noticeStateChanges()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (stateRestoresRunning.load() > 0)
        return;

    if (stateRestored.load())
    {
        // A restore's chains are rebuilt by the timer: the new starting point
        // is set once they are in place.
        {
            const juce::ScopedLock guard (chainLock);

            if (pendingChains != nullptr)
                return;
        }

        stateRestored = false;
        knownStateFingerprint = stateFingerprint();
        return;
    }

    const auto now = stateFingerprint();

    if (now == knownStateFingerprint)
        return;

    knownStateFingerprint = now;
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

} // namespace vesperine
