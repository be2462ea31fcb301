#pragma once

#include "bench_host/BenchReporting.h"
#include "hosting/bench/BenchLink.h"

#include <functional>
#include <vector>

namespace vesperine
{

//==============================================================================
/** What the bench program's commands act on: the loading of the plug-in under
    test and the setters of the measuring thread. Called on the message
    thread, one command at a time, in arrival order.
*/
class BenchCommands
{
public:
    virtual ~BenchCommands() = default;

    /** Creates the plug-in (or rebuilds the rig) that the load message names
        and hands it to the measuring thread. On failure returns false and may
        fill error with the reason; the plug-in measured before stays.
    */
    virtual bool load (const BenchLoad& load, juce::String& error) = 0;

    /** The measuring thread gets no plug-in, at this rate and block size. */
    virtual void unload (double sampleRate, int blockSize) = 0;

    virtual void setParameterValues (const std::vector<float>& values) = 0;
    virtual void setState (const juce::MemoryBlock& state) = 0;
    virtual void setTestSignal (float frequencyHz, float levelDbfs) = 0;
    virtual void setSettingSweep (int parameterIndex, int steps) = 0;
    virtual void setProgramFile (const juce::File& file) = 0;
    virtual void setSampleRate (double sampleRate, int blockSize) = 0;
    virtual void setViews (int viewBits, float hammersteinLevelDbfs) = 0;

    /** Where the regular results report reads from; null sends none. */
    virtual BenchResultsSource* getResultsSource() { return nullptr; }

    /** Installs (or, when empty, removes) the function that the measuring
        thread calls with each status text; it may call it from its own thread.
    */
    virtual void setStatusCallback (std::function<void (const juce::String&)>) {}
};

//==============================================================================
/** Reads each whole message that reaches the bench program and calls the
    matching command. Messages of unknown kinds, and malformed ones, do
    nothing beyond what their readable fields say; none ends the program.

    A load that fails, and a load too large to be gathered at all, are
    answered with a load error through the reply function, so the plug-in
    side never waits on nothing.
*/
class BenchDispatcher final
{
public:
    using ReplySender = std::function<bool (const juce::MemoryBlock&)>;

    /** Commands may be null while the program has no measuring thread: every
        load is then answered as failed and the other commands are dropped.
    */
    BenchDispatcher (BenchCommands* commands, ReplySender reply);

    /** Acts on one whole message [message thread]. */
    void dispatch (const juce::MemoryBlock& message);

    /** Answers a message that was dropped for its size, by the kind in its
        first piece [message thread].
    */
    void dispatchTooLarge (const juce::MemoryBlock& firstPiece);

    double getStoredSampleRate() const noexcept { return storedSampleRate; }
    int getStoredBlockSize() const noexcept { return storedBlockSize; }

    static constexpr const char* defaultLoadError = "The plugin didn't start in the bench's process.";
    static constexpr const char* tooLargeLoadError = "The plugin's state is too large to send to the bench's process.";

private:
    BenchCommands* commands;
    ReplySender reply;
    double storedSampleRate = 48000.0;
    int storedBlockSize = 512;

    void load (const BenchLoad&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchDispatcher)
};

} // namespace vesperine
