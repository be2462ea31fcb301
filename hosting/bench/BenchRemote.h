#pragma once

#include "hosting/bench/Bench.h"
#include "hosting/bench/BenchLinkCoordinator.h"

#include <atomic>
#include <memory>

namespace vesperine
{

//==============================================================================
/**
    The plug-in side's end of the bench link while the bench program runs.

    It receives the program's messages on the link's thread (results, status
    texts, a load error, its process id), keeps the latest accepted record and
    the texts, and runs a watchdog every 500 ms on the message thread: when the
    program has ended, or has sent no bench message (pings do not count) or
    made no progress while busy for the limit, it is stopped and a problem
    text is left for the editor's Retry. Its record is dropped then: nothing
    the program measured before is shown as the plug-in's.

    The program is watched and ended through the pidfd of our own spawn. The
    process id that the program reports is only checked against it; a process
    is never opened or signalled by an id that came from the other side.
*/
class Bench::Remote final : public BenchLinkCoordinator,
                            private juce::Timer
{
public:
    /** A remote that has launched nothing yet; its watchdog runs from now. */
    explicit Remote (double limitSeconds);

    /** Ends the link (the program quits on its own, and is ended if it does
        not within a second), without a report. Returns without waiting for
        the program: its end and reaping happen on the module's reaper thread.
    */
    ~Remote() override;

    /** Starts the program on a private link and returns as soon as it runs;
        what is sent before it has opened the link goes out once it has.
        False when it did not start. When it ends or times out before opening
        the link, the remote stops with hasLinkFailed(). [message thread]
    */
    bool launch (const juce::File& benchExecutable);

    /** Sends an encoded message, as chunks when long; nothing once stopped. Any thread. */
    void send (const juce::MemoryBlock& message);

    //==============================================================================
    /** Acts on one whole message from the program. [the link's thread] */
    void handleBenchMessage (const juce::MemoryBlock& message);

    /** Records a crash, once; nothing while closing. */
    void reportCrash();

    /** The watchdog's check; the timer calls it every 500 ms. [message thread] */
    void checkWatchdog();

    //==============================================================================
    void copyResults (BenchResults& destination) const;
    juce::String getProblemText() const;
    juce::String getStatusText() const;

    /** The name the program gave of the measured plug-in that faulted and was
        silenced; empty while it is sound. Records that come after it are not taken.
    */
    juce::String getFaultedPluginName() const;

    /** The name of the measured plug-in that the program last said was inside
        its processing call for a while, once the program was stopped for not
        responding; empty otherwise (and when the program named none).
    */
    juce::String getStalledPluginName() const;

    bool isBusy() const noexcept { return busy; }
    bool isStopped() const noexcept { return stopped; }
    bool hasLoadFailed() const noexcept { return loadFailed; }

    /** True when the program never opened its link (it is stopped then). */
    bool hasLinkFailed() const noexcept { return linkFailed; }

    /** True once the program has reported the process id of our own spawn. */
    bool isProcessConfirmed() const noexcept { return processConfirmed; }

    static constexpr int watchdogIntervalMs = 500;
    static constexpr int linkTimeoutMs = 30000;

    static juce::String crashText (const juce::String& status);
    static juce::String stallText (const juce::String& status);
    static inline const juce::String loadErrorPrefix { "The bench couldn't load the plugin: " };
    static inline const juce::String linkFailedText { "Vesperine couldn't start the bench, so nothing is being measured. "
                                                      "Retry tries once more." };

private:
    //==============================================================================
    mutable juce::SpinLock lock; // guards latest and the texts
    std::unique_ptr<BenchResults> latest { std::make_unique<BenchResults>() };
    juce::String statusText, problemText, faultedPluginName, stuckPluginName, stalledPluginName;

    std::atomic<bool> busy { false }, stopped { false }, loadFailed { false }, linkFailed { false }, closing { false };
    std::atomic<bool> launched { false }; // a program of our own spawn is held, its link made
    std::atomic<bool> processConfirmed { false };
    std::atomic<double> launchMs, busyMarkMs;
    juce::int64 progress = -1; // link thread only
    const double limitSeconds;

    void handleResults (const juce::MemoryBlock& message);
    void handleLinkMade() override;
    void handleLinkFailed() override;
    void stopAfterStall();
    void timerCallback() override { checkWatchdog(); }

    /** On the clock of the link's own stamp of the last message. */
    double nowMs() const { return clock(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Remote)
};

} // namespace vesperine
