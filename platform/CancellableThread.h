#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vesperine::platform
{

/** A thread for work that calls into hosted plug-ins, which may never return,
    with the calls of juce::Thread that such work uses.

    Stopping it asks run() to return and waits; a thread still running when
    the wait ends (stuck in a plug-in) is cancelled. A cancelled thread ends at
    its next sleep, poll or wait, unwinding its stack: the locks it holds are
    released and the plug-in call under the fault guard is abandoned.

    juce::Thread cancels a stuck thread too, but its own entry catches every
    exception, and the unwinding of a cancellation must never be caught for
    good: the C library aborts the whole process when it is. Nothing between
    this thread's start and run() catches anything.

    A thread that cannot be cancelled (spinning without ever waiting) is left
    running: stopThread() then returns false, and the caller must not free
    what that thread still uses.
*/
class CancellableThread
{
public:
    explicit CancellableThread (const juce::String& threadName);

    /** The thread must have been stopped (the derived class's destructor
        calls stopThread(), as run() belongs to it).
    */
    virtual ~CancellableThread();

    /** Starts the thread running run(); false when it runs already. */
    bool startThread();

    /** Asks run() to return, waits up to timeoutMs for it, and cancels the
        thread when it has not. True when the thread has ended (or never ran).
    */
    bool stopThread (int timeoutMs);

    /** Waits up to timeoutMs for the thread to end, asking and cancelling
        nothing. True when it has ended (or never ran).
    */
    bool waitForEnd (int timeoutMs);

    /** Lets go of a thread that has not ended, without waiting for it again:
        cancels it first when cancel is true (it ends at its next sleep, poll or
        wait), then detaches it. What it uses must stay until hasEnded().
    */
    void letGo (bool cancel);

    /** True once the thread's function has ended (or when it never ran); also
        for a thread let go. Any thread.
    */
    bool hasEnded() const noexcept;

    /** hasEnded() as a function that outlives this object. */
    std::function<bool()> endWatch() const;

    /** Sets the flag that threadShouldExit() reports and wakes wait(). */
    void signalThreadShouldExit();

    bool threadShouldExit() const noexcept { return shouldExit.load(); }
    bool isThreadRunning() const noexcept;

    /** Waits for notify() or the time (-1: for ever); true when notified. [the thread] */
    bool wait (double timeoutMs);

    /** Wakes a wait(). Any thread. */
    void notify();

protected:
    /** The thread's work; returns when threadShouldExit() is true. */
    virtual void run() = 0;

private:
    struct Ending;

    const juce::String name;
    std::thread thread;
    std::atomic<bool> shouldExit { false };
    std::shared_ptr<Ending> ending;
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CancellableThread)
};

} // namespace vesperine::platform
