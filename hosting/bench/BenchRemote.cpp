#include "hosting/bench/BenchRemote.h"

#include "platform/ThreadRules.h"

namespace vesperine
{

Bench::Remote::Remote (double limit)
    : limitSeconds (limit)
{
    launchMs = busyMarkMs = nowMs();
    onMessage = [this] (const juce::MemoryBlock& message) { handleBenchMessage (message); };
    onConnectionLost = [this] { reportCrash(); };
    startTimer (watchdogIntervalMs);
}

Bench::Remote::~Remote()
{
    stopTimer();
    closing = true;

    // Before any member goes: no link callback may reach a half-destroyed
    // remote. The program's end is not waited for here: one stuck in a
    // plug-in would hold the message thread for its whole grace.
    release();
}

bool Bench::Remote::launch (const juce::File& benchExecutable)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // A program that never sends a bench message is stalled one limit after its launch.
    launchMs = busyMarkMs = nowMs();

    // Not waiting here for the program to open the link keeps the message
    // thread free while it starts; what is sent meanwhile waits for the link.
    return benchExecutable.existsAsFile() && BenchLinkCoordinator::start (benchExecutable, linkTimeoutMs);
}

void Bench::Remote::handleLinkMade()
{
    launched = true;
}

void Bench::Remote::handleLinkFailed()
{
    if (closing || stopped.exchange (true))
        return;

    busy = false;
    linkFailed = true;

    const juce::SpinLock::ScopedLockType sl (lock);
    problemText = linkFailedText;
}

void Bench::Remote::send (const juce::MemoryBlock& message)
{
    if (! stopped)
        BenchLinkCoordinator::send (message);
}

//==============================================================================
void Bench::Remote::handleBenchMessage (const juce::MemoryBlock& message)
{
    switch (static_cast<BenchMessageKind> (readBenchMessageKind (message)))
    {
        case BenchMessageKind::results:
            handleResults (message);
            break;

        case BenchMessageKind::status:
        {
            const auto text = readBenchText (message);
            const juce::SpinLock::ScopedLockType sl (lock);
            statusText = text;
            break;
        }

        case BenchMessageKind::loadError:
        {
            const auto text = loadErrorPrefix + readBenchText (message);

            {
                const juce::SpinLock::ScopedLockType sl (lock);
                problemText = text;
            }

            loadFailed = true;
            break;
        }

        case BenchMessageKind::pluginFault:
        {
            // The program measures nothing more; what it published before
            // the fault is dropped with it, so no view shows the plug-in as measured.
            const auto name = readBenchText (message);
            auto fresh = std::make_unique<BenchResults>();

            {
                const juce::SpinLock::ScopedLockType sl (lock);
                faultedPluginName = name.isNotEmpty() ? name : juce::String ("The plugin");
                std::swap (latest, fresh);
            }

            busy = false;
            break;
        }

        case BenchMessageKind::pluginStuck:
        {
            const auto name = readBenchText (message);
            const juce::SpinLock::ScopedLockType sl (lock);
            stuckPluginName = name;
            break;
        }

        case BenchMessageKind::processId:
        {
            // The program is watched and ended through the pidfd of our own
            // spawn; its report is only compared with that. An id that came
            // from the other side never leads to a process of its own.
            const auto id = readBenchProcessId (message);

            if (id > 0 && id == getWorkerProcessId())
                processConfirmed = true;

            break;
        }

        case BenchMessageKind::load:
        case BenchMessageKind::unload:
        case BenchMessageKind::parameterValues:
        case BenchMessageKind::state:
        case BenchMessageKind::testSignal:
        case BenchMessageKind::settingSweep:
        case BenchMessageKind::programFile:
        case BenchMessageKind::sampleRate:
        case BenchMessageKind::views:
        case BenchMessageKind::chunk:
        default:
            break;
    }
}

void Bench::Remote::handleResults (const juce::MemoryBlock& message)
{
    const auto header = readBenchResultsMessage (message);

    if (! header.busy || header.progress != progress)
        busyMarkMs = nowMs();

    progress = header.progress;

    // Parsed outside the lock: the editor's copy never waits for a decode.
    auto fresh = std::make_unique<BenchResults>();
    const auto accepted = header.recordWhole
                       && readBenchResults (header.record.getData(), header.record.getSize(), *fresh);

    if (accepted)
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (faultedPluginName.isEmpty() && ! stopped)
            std::swap (latest, fresh);
    }

    busy = header.busy;
    // The record replaced, if any, is freed here, outside the lock.
}

void Bench::Remote::reportCrash()
{
    if (closing || stopped.exchange (true))
        return;

    busy = false;
    auto dropped = std::make_unique<BenchResults>();

    const juce::SpinLock::ScopedLockType sl (lock);
    problemText = crashText (statusText);

    // What the program measured before is not shown as the plug-in's: its
    // record goes as a faulted copy's does.
    std::swap (latest, dropped);
}

//==============================================================================
void Bench::Remote::checkWatchdog()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (stopped)
        return;

    // The pipe never reports a vanished reader (each end holds it open), so a
    // crash is seen here, by the process we spawned having ended. One that
    // ends before its link is made is the link's failure, reported there.
    if (launched && ! isWorkerRunning())
    {
        reportCrash();
        return;
    }

    // Every message counts as life, chunk or whole; the framework's pings do not.
    const auto now = nowMs();
    const auto limitMs = limitSeconds * 1000.0;
    const auto lastMessageMs = juce::jmax (launchMs.load(), getLastMessageTime());

    if (now - lastMessageMs > limitMs || (busy && now - busyMarkMs > limitMs))
        stopAfterStall();
}

void Bench::Remote::stopAfterStall()
{
    juce::String status;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        status = statusText;
    }

    // Closing first: the link loss that ending the program causes is ours, not a crash.
    closing = true;

    if (stopped.exchange (true))
        return;

    busy = false;

    // Only the process we spawned is ever signalled, through its pidfd. It is
    // ended at once: a program stuck in a plug-in would not quit in its grace.
    terminateWorker();
    release();
    launched = false;

    auto dropped = std::make_unique<BenchResults>();

    const juce::SpinLock::ScopedLockType sl (lock);
    problemText = stallText (status);
    stalledPluginName = stuckPluginName;
    std::swap (latest, dropped);
}

//==============================================================================
void Bench::Remote::copyResults (BenchResults& destination) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    destination = *latest;
}

juce::String Bench::Remote::getProblemText() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return problemText;
}

juce::String Bench::Remote::getFaultedPluginName() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return faultedPluginName;
}

juce::String Bench::Remote::getStalledPluginName() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return stalledPluginName;
}

juce::String Bench::Remote::getStatusText() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return statusText;
}

juce::String Bench::Remote::crashText (const juce::String& status)
{
    return "The plugin crashed the bench"
         + (status.isNotEmpty() ? " during " + status : juce::String())
         + ". Vesperine and your session are fine: the bench runs in a process of its own. Retry starts it again.";
}

juce::String Bench::Remote::stallText (const juce::String& status)
{
    return "The plugin stopped responding"
         + (status.isNotEmpty() ? " during " + status : juce::String())
         + ", so Vesperine stopped the bench. Your session is fine. Retry starts it again.";
}

} // namespace vesperine
