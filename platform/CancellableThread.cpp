#include "platform/CancellableThread.h"

#include "platform/AlternateSignalStack.h"
#include <pthread.h>

namespace vesperine::platform
{

namespace
{
// How long a cancelled thread may take to unwind to its end.
constexpr int cancelGraceMs = 2000;
} // namespace

/** Signalled when the thread's function ends, by return or by the unwinding
    of a cancellation; shared so that a thread left running never touches a
    freed one.
*/
struct CancellableThread::Ending
{
    juce::WaitableEvent ended { true };
    std::atomic<bool> hasEnded { false };

    struct Signal
    {
        explicit Signal (std::shared_ptr<Ending> e) : ending (std::move (e)) {}

        ~Signal()
        {
            ending->hasEnded = true;
            ending->ended.signal();
        }

        std::shared_ptr<Ending> ending;
    };
};

CancellableThread::CancellableThread (const juce::String& threadName)
    : name (threadName)
{
}

CancellableThread::~CancellableThread()
{
    // run() belongs to the derived class, which is gone by now.
    jassert (! isThreadRunning());

    if (thread.joinable())
        thread.detach();
}

bool CancellableThread::startThread()
{
    if (thread.joinable())
        return false;

    shouldExit = false;
    ending = std::make_shared<Ending>();

    thread = std::thread ([this, signal = std::make_shared<Ending::Signal> (ending)]() mutable {
        const auto ended = std::move (signal);
        pthread_setname_np (pthread_self(), name.substring (0, 15).toRawUTF8());
        ensureAlternateSignalStack();
        run();
    });

    return true;
}

bool CancellableThread::isThreadRunning() const noexcept
{
    return thread.joinable() && ending != nullptr && ! ending->hasEnded.load();
}

void CancellableThread::signalThreadShouldExit()
{
    shouldExit = true;
    wakeUp.signal();
}

bool CancellableThread::wait (double timeoutMs)
{
    return wakeUp.wait (timeoutMs);
}

void CancellableThread::notify()
{
    wakeUp.signal();
}

bool CancellableThread::hasEnded() const noexcept
{
    return ending == nullptr || ending->hasEnded.load();
}

std::function<bool()> CancellableThread::endWatch() const
{
    if (ending == nullptr)
        return [] { return true; };

    return [e = ending] { return e->hasEnded.load(); };
}

bool CancellableThread::waitForEnd (int timeoutMs)
{
    if (! thread.joinable())
        return hasEnded();

    if (! ending->ended.wait (juce::jmax (0, timeoutMs)))
        return false;

    thread.join();
    return true;
}

void CancellableThread::letGo (bool cancel)
{
    if (! thread.joinable())
        return;

    if (cancel)
        pthread_cancel (thread.native_handle());

    thread.detach();
}

bool CancellableThread::stopThread (int timeoutMs)
{
    if (! thread.joinable())
        return true;

    signalThreadShouldExit();

    if (! ending->ended.wait (juce::jmax (0, timeoutMs)))
    {
        // Stuck, most likely in a plug-in that waits for something that never
        // comes: the cancellation ends the thread at that wait.
        pthread_cancel (thread.native_handle());

        if (! ending->ended.wait (cancelGraceMs))
        {
            thread.detach();
            return false;
        }
    }

    thread.join();
    return true;
}

} // namespace vesperine::platform
