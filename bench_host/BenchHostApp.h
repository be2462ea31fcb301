#pragma once

#include <juce_events/juce_events.h>

#include "bench_host/BenchWorker.h"

namespace vesperine
{

/** Vesperine Bench: a program without a window that serves one bench link.

    It opens the link named on its command line, or quits at once (exit code
    0) when there is none. It ends at once when its parent process ends, and
    quits when the link is lost, being forced out 3 s later if it has not
    ended by then (a plug-in stuck in the measuring thread would otherwise
    keep it alive).
*/
class BenchHostApp final : public juce::JUCEApplicationBase
{
public:
    BenchHostApp() = default;
    ~BenchHostApp() override;

    const juce::String getApplicationName() override { return "Vesperine Bench"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

private:
    std::unique_ptr<BenchWorker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchHostApp)
};

/** Ends the process (exit code 0) 3 s from now, from a detached thread,
    whatever the other threads are doing then.
*/
void killAfterConnectionLost();

/** The measuring side of the program: its plug-in formats and measuring thread. */
std::unique_ptr<BenchCommands> createBenchCommands();

} // namespace vesperine
