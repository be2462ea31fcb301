#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace vesperine
{

/** What the results report reads of the measuring thread. */
class BenchResultsSource
{
public:
    virtual ~BenchResultsSource() = default;

    /** Copies the measuring thread's latest record into the caller's own
        copy, which the other calls then read [message thread].
    */
    virtual void copyLatestResults() = 0;

    /** The copied record's progress: its count of published passes, the
        distortion-sweep frequencies, level-map bands and setting-sweep steps
        measured so far, and its count of audio-file analyses.
    */
    virtual std::array<juce::int64, 5> getProgressValues() const = 0;

    /** True while a measuring pass runs. */
    virtual bool isBusy() const = 0;

    /** The measuring thread's count of processing calls on the plug-in. */
    virtual juce::int64 getBlocksProcessed() const = 0;

    /** The copied record in its wire form. */
    virtual juce::MemoryBlock writeResults() const = 0;

    /** The name of the measured plug-in that faulted and was silenced; empty
        while it is sound.
    */
    virtual juce::String getFaultedPluginName() const { return {}; }

    /** The name of the measured plug-in inside its processing call now (the
        slot of a chain that is processing); empty when none is known.
    */
    virtual juce::String getPluginInProcess() const { return {}; }
};

/** Sends the results message from the bench program's 30 ms timer: on the
    first tick, on every tick after the progress changed (a pass starting or
    ending included), and otherwise on every 30th tick, so that a quiet bench
    is still heard from about every 900 ms. A fault of the measured plug-in is
    sent once, before the record that follows it. While a pass runs and no
    block has been processed for stuckTicks ticks, the name of the plug-in
    inside its processing call is sent once, so that the other end can name
    the plug-in should it declare a stall; an empty name follows once blocks
    are processed again.
*/
class BenchResultsReporter final
{
public:
    BenchResultsReporter() = default;

    /** One timer tick [message thread]. A failed send is not retried: the
        record goes out again on the next change or the 30th tick.
    */
    void tick (BenchResultsSource& source, const std::function<bool (const juce::MemoryBlock&)>& send);

    /** Makes the next tick send whatever the progress [message thread]. Used
        when the link has just been made: a first tick that came before it
        could not be heard.
    */
    void sendOnNextTick();

    /** The six progress values, busy last, as decimal integers joined by "/". */
    static juce::String makeProgressKey (const std::array<juce::int64, 5>& values, bool busy);

    /** About 900 ms without a processed block. */
    static constexpr int stuckTicks = 30;

private:
    juce::String lastProgressKey;
    int repeatCount = 0;
    bool faultSent = false;
    juce::int64 lastBlocks = -1;
    int quietTicks = 0;
    bool stuckSent = false;

    void tellStuck (BenchResultsSource& source, bool busy, const std::function<bool (const juce::MemoryBlock&)>& send);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchResultsReporter)
};

} // namespace vesperine
