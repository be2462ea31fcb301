/*
 * Decides on each timer tick what the bench reports. tick() refreshes the source's copy, then
 * sends a new fault, a stuck or recovered notice, and last the results record if its progress key
 * changed or enough ticks have passed. What was already sent is remembered between ticks.
 */
#include "bench_host/BenchReporting.h"

#include "hosting/bench/BenchLink.h"
#include "platform/ThreadRules.h"

namespace vesperine
{

juce::String BenchResultsReporter::makeProgressKey (const std::array<juce::int64, 5>& values, bool busy)
{
    juce::StringArray parts;

    for (auto v : values)
        parts.add (juce::String (v));

    parts.add (busy ? "1" : "0");
    return parts.joinIntoString ("/");
}

void BenchResultsReporter::tick (BenchResultsSource& source, const std::function<bool (const juce::MemoryBlock&)>& send)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    source.copyLatestResults();

    // The flag takes the result of the send, so a fault that could not be sent is tried again on
    // the next tick.
    if (! faultSent && send != nullptr)
        if (const auto faulted = source.getFaultedPluginName(); faulted.isNotEmpty())
            faultSent = send (encodeBenchPluginFault (faulted));

    const auto busy = source.isBusy();
    tellStuck (source, busy, send);

    const auto key = makeProgressKey (source.getProgressValues(), busy);

    // Counts only unchanged ticks: after a send the next 29 are skipped, and on the 30th the count
    // is 29, so the record goes out.
    if (key == lastProgressKey && repeatCount++ < 29)
        return;

    lastProgressKey = key;
    repeatCount = 0;

    if (send != nullptr)
        send (encodeBenchResults (busy, source.getBlocksProcessed(), source.writeResults()));
}

void BenchResultsReporter::tellStuck (BenchResultsSource& source, bool busy,
                                      const std::function<bool (const juce::MemoryBlock&)>& send)
{
    const auto blocks = source.getBlocksProcessed();

    if (! busy || blocks != lastBlocks)
    {
        lastBlocks = blocks;
        quietTicks = 0;

        if (stuckSent && send != nullptr)
            stuckSent = ! send (encodeBenchPluginStuck ({}));

        return;
    }

    // Equality, not >=, makes this fire once per quiet spell: the count runs on past 30 until
    // blocks move or the pass ends.
    if (++quietTicks != stuckTicks || send == nullptr)
        return;

    if (const auto name = source.getPluginInProcess(); name.isNotEmpty())
        stuckSent = send (encodeBenchPluginStuck (name));
}

void BenchResultsReporter::sendOnNextTick()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    lastProgressKey.clear();
    repeatCount = 0;
}

} // namespace vesperine
