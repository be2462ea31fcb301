#include "plugin/clap/ClapMessageLoop.h"

#include "platform/AlternateSignalStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace juce
{
// The framework's Linux message queue: dispatches one pending message, or
// returns false at once when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesperine::clap
{

namespace
{
// A plain std::thread rather than a juce::Thread: the framework is
// initialised and shut down on it, so it must not be one of its objects.
struct LoopState
{
    std::mutex lock;
    std::condition_variable ready;
    std::thread thread;
    std::atomic<bool> running { false };
    std::atomic<bool> stopRequested { false };
    bool started = false;
    bool onHostThread = false;
};

LoopState& state()
{
    static LoopState s;
    return s;
}

void runLoop()
{
    platform::ensureAlternateSignalStack();
    auto& s = state();
    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    {
        const std::lock_guard<std::mutex> guard (s.lock);
        s.running = true;
    }
    s.ready.notify_all();

    while (! s.stopRequested.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Messages still queued are dropped with the framework's queue.
    s.running = false;
    juce::shutdownJuce_GUI();
}
} // namespace

void MessageLoop::start()
{
    auto& s = state();
    std::unique_lock<std::mutex> guard (s.lock);

    if (s.started)
        return;

    s.stopRequested = false;
    s.thread = std::thread (runLoop);
    s.started = true;
    s.ready.wait (guard, [&s] { return s.running.load(); });
}

bool MessageLoop::startOnHostThread()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (s.started)
        return s.onHostThread;

    juce::initialiseJuce_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    s.onHostThread = true;
    s.started = true;
    s.running = true;
    return true;
}

bool MessageLoop::isOnHostThread()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.started && s.onHostThread;
}

void MessageLoop::dispatchPending()
{
    if (! isRunning() || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    // Bounded, so that a message that posts another cannot hold the host.
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void MessageLoop::stop()
{
    auto& s = state();
    const std::lock_guard<std::mutex> guard (s.lock);

    if (! s.started)
        return;

    if (s.onHostThread)
    {
        s.running = false;
        juce::shutdownJuce_GUI();
    }
    else
    {
        s.stopRequested = true;
        s.thread.join();
    }

    s.started = false;
    s.onHostThread = false;
}

bool MessageLoop::isRunning()
{
    return state().running.load();
}

void MessageLoop::call (const std::function<void()>& fn)
{
    if (! isRunning())
        return;

    auto* manager = juce::MessageManager::getInstance();

    if (manager->isThisTheMessageThread())
    {
        fn();
        return;
    }

    manager->callFunctionOnMessageThread ([] (void* data) -> void* {
        (*static_cast<const std::function<void()>*> (data))();
        return nullptr;
    },
                                          const_cast<std::function<void()>*> (&fn));
}

} // namespace vesperine::clap
