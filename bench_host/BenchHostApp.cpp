#include "bench_host/BenchHostApp.h"

#include "bench_host/BenchMeasuring.h"
#include "platform/AlternateSignalStack.h"

#include "platform/ParentWatch.h"

#include <thread>
#include <unistd.h>

namespace vesperine
{

BenchHostApp::~BenchHostApp()
{
    worker.reset();
}

void BenchHostApp::initialise (const juce::String& commandLine)
{
    worker = std::make_unique<BenchWorker> (createBenchCommands());

    worker->onConnectionLost = [] {
        killAfterConnectionLost();
        juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
    };

    // The parent is watched before the link opens: the process id goes out as
    // soon as the link is made, and whoever reads it may rely on the bench
    // ending with its parent from then on.
    platform::endWhenParentEnds();

    if (! worker->initialiseFromCommandLine (commandLine, benchLinkId, benchLinkTimeoutMs))
        quit();
}

void BenchHostApp::shutdown()
{
    worker.reset();
}

void killAfterConnectionLost()
{
    std::thread ([] {
        platform::ensureAlternateSignalStack();
        std::this_thread::sleep_for (std::chrono::seconds (3));
        ::_exit (0);
    }).detach();
}

std::unique_ptr<BenchCommands> createBenchCommands()
{
    return std::make_unique<BenchMeasuring>();
}

} // namespace vesperine
