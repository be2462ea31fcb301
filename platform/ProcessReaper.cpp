/*
 * Callers queue a child and the first one starts the thread, which takes the children one at a
 * time, waits out the grace, then kills and reaps. One lock guards the queue, the count and the
 * quitting flag. It is released while a child is being ended, so handing over another does not
 * wait for that.
 */
#include "platform/ProcessReaper.h"

#include "platform/AlternateSignalStack.h"
#include "platform/PrivateFolder.h"

#include <cmath>

namespace vesperine::platform
{

namespace
{
// How often a child in its grace is checked for the reaper being destroyed.
constexpr int graceSliceMs = 20;
} // namespace

ProcessReaper::~ProcessReaper()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        quitting = true;
    }

    changed.notify_all();

    if (thread.joinable())
        thread.join();
}

ProcessReaper& ProcessReaper::shared()
{
    static ProcessReaper reaper;
    return reaper;
}

void ProcessReaper::add (SpawnedProcess&& process, int graceMs, const juce::File& folderToRemove)
{
    // The deadline is fixed at hand-over, so time in the queue uses up the grace: 500 ms given and
    // 300 ms spent queued leave 200 ms.
    Ending ending { std::move (process), juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, graceMs), folderToRemove };

    {
        const std::lock_guard<std::mutex> held (lock);
        endings.push_back (std::move (ending));
        ++unfinished;

        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
    }

    changed.notify_all();
}

bool ProcessReaper::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> held (lock);
    return changed.wait_for (held, std::chrono::milliseconds (timeoutMs), [this] { return unfinished == 0; });
}

void ProcessReaper::run()
{
    ensureAlternateSignalStack();

    std::unique_lock<std::mutex> held (lock);

    for (;;)
    {
        changed.wait (held, [this] { return quitting || ! endings.empty(); });

        // Quitting alone does not stop the loop; children still queued are ended first.
        if (endings.empty())
            return;

        {
            auto ending = std::move (endings.front());
            endings.pop_front();

            held.unlock();
            end (ending);
        }

        held.lock();

        // Lowered only after the reaping, since a child being ended has already left the queue.
        --unfinished;
        changed.notify_all();
    }
}

void ProcessReaper::end (Ending& ending)
{
    auto& process = ending.process;

    for (;;)
    {
        const auto left = ending.deadlineMs - juce::Time::getMillisecondCounterHiRes();

        // Rounding up makes 0.4 ms left a wait of 1 ms, where truncation would give 0.
        if (left <= 0.0 || process.waitForEnd (juce::jmin (graceSliceMs, (int) std::ceil (left))))
            break;

        const std::lock_guard<std::mutex> held (lock);

        if (quitting)
            break;
    }

    process.endAndReap (0);
    removePrivateFolder (ending.folder);
}

} // namespace vesperine::platform
