#pragma once

#include "engine/record/BenchResults.h"
#include "engine/inspector/Inspector.h"
#include "hosting/Rig.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

/** The file name of the bench executable. */
inline constexpr const char* benchExecutableName = "Vesperine Bench";

/** Where the bench program is, for code living in moduleFile: "Vesperine Bench"
    beside the module, then in the folder "Resources" beside the module's
    folder (in a VST3 bundle: Contents/x86_64-linux/, then Contents/Resources/).
    Only an executable file counts. An empty file when neither holds one.
*/
juce::File findBenchExecutable (const juce::File& moduleFile);

/** findBenchExecutable for the module that holds this code. */
juce::File findBenchExecutable();

//==============================================================================
/**
    Measures a copy of the plug-in under test away from the audio thread and
    keeps the latest BenchResults for the editor.

    When the plug-in can be created again in another process and the bench
    program is installed, the bench program measures it (bench mode): a
    Bench::Remote starts the program, hands it the plug-in's description and
    state and mirrors every later setting; a plug-in that crashes or hangs then
    takes down only that program. Otherwise, and whenever the program cannot be
    started or cannot load the plug-in, the bench's own Inspector measures a
    fresh copy made by the owner's factory. A copy that hangs there is given up
    as the program would be: its Inspector, with the copy and the thread stuck
    inside it, is left behind, a fresh one takes its place, and the message
    thread never waits on the hung plug-in for long: loading the next plug-in
    or deleting the bench waits at most Inspector::stuckLimitMs for a copy that
    processes nothing, and nothing at all once the copy is known to hang. A
    copy that is slow in a call that is not processing (a state taking seconds
    to load) is not taken for hung. Unlike the program, a stuck thread cannot
    be stopped: Retry starts no other copy while it runs.

    A measured copy that faults (a VST2 plug-in silenced by the fault guard,
    in this process or in the program) is measured no more; the bench names it
    (getFaultedPluginName) and shows no record.

    Every call is made on the message thread, but for unload() and the
    destructor: the processor that owns the bench runs both from its own
    destructor, on whatever thread the host destroys it.
*/
class Bench final : private juce::Timer
{
public:
    class Remote;

    Bench();
    ~Bench() override;

    //==============================================================================
    /** Starts measuring a plug-in (not owned; only read here). makeCopy makes the
        fresh copies that in-process measuring uses.
    */
    void setPluginUnderTest (juce::AudioPluginInstance& plugin, SlotFactory makeCopy, double sampleRate, int blockSize);

    /** Stops measuring anything; a running bench program is ended. */
    void unload();

    void setSampleRate (double sampleRate, int blockSize);
    double getSampleRate() const noexcept { return sampleRate; }
    void mirrorParameters (juce::AudioProcessor& plugin);
    void mirrorState (juce::AudioProcessor& plugin);
    void setTestSignal (float frequencyHz, float levelDbfs);
    void setSettingSweep (int parameterIndex, int steps);
    /** The user's audio file ("program" as in programme material: the music
        played through the plug-in). */
    void setProgramFile (const juce::File& file);
    void setViews (int viewBits, float hammersteinLevelDbfs);

    /** The latest record: the bench program's in remote mode, else the Inspector's. */
    void copyResults (BenchResults& destination) const;

    //==============================================================================
    /** The editor's Retry: in bench mode, starts the bench program again; in
        this process after a stall, measures a fresh copy once the stuck one
        has ended (else it starts none, and the problem text says that it takes
        the bench program or a restart of the host).

        When the program cannot be started the bench keeps the stopped remote
        (its record dropped at the stop), and a problem text says that the bench could not
        be started; the plug-in is not moved into this process, since it has
        just crashed or hung the bench. Returns true when the program started.
    */
    bool retry();

    /** True while the bench executable measures the plug-in (bench mode, a
        remote held, stopped or not); false while this process measures it.
    */
    bool isMeasuringInBenchExecutable() const noexcept { return benchMode && remote != nullptr; }
    bool hasRemote() const noexcept { return remote != nullptr; }

    /** The sentence to show with Retry; empty while all is well. */
    juce::String getProblemText() const;

    /** What the bench program is doing now; empty in-process. */
    juce::String getStatusText() const;

    /** True while something is being measured: the bench program busy and not
        stopped in remote mode, else the Inspector busy.
    */
    bool isMeasuring() const;

    /** True when the bench program was stopped after a crash or a hang, or
        the copy measured in this process hung.
    */
    bool isStopped() const;

    /** The name of the measured copy's plug-in that faulted and was silenced
        (in the bench program or in this process); empty while it is sound.
    */
    juce::String getFaultedPluginName() const;

    /** The name of the measured copy's plug-in that was inside its processing
        call when the bench stopped it for not responding (in the bench program
        or in this process); empty while the bench is not stopped so, or when
        no plug-in of the copy was processing.
    */
    juce::String getStalledPluginName() const;

    /** The watchdog limit given to every new remote and to the in-process
        measuring (45 s by default).
    */
    void setWatchdogLimit (double seconds) noexcept;

    /** Replaces the lookup of the bench executable (tests and special installs). */
    void setBenchExecutableLocator (std::function<juce::File()> locator);

    /** Called with every message handed to the bench program's link. */
    std::function<void (const juce::MemoryBlock&)> onSend;

    /** The remote while there is one, for its owner's checks; null otherwise. */
    Remote* getRemote() const noexcept { return remote.get(); }

    /** The in-process measuring thread. */
    const Inspector& getInspector() const noexcept { return *inspector; }

    static constexpr int loadCheckIntervalMs = 250;
    static constexpr double defaultLimitSeconds = 45.0;

private:
    //==============================================================================
    std::unique_ptr<Inspector> inspector;
    std::unique_ptr<Remote> remote;
    double limitSeconds = defaultLimitSeconds;

    juce::String descriptionXml;
    juce::MemoryBlock state;
    std::vector<float> parameterValues;
    double sampleRate = 48000.0;
    int blockSize = 512;
    float testFrequencyHz = 1000.0f;
    float testLevelDbfs = -12.0f;
    int sweepParameter = -1;
    int sweepSteps = 9;
    juce::File programFile;
    int viewBits = 0;
    float hammersteinLevelDbfs = 0.0f;
    bool benchMode = false;
    SlotFactory makeCopy;

    std::function<juce::File()> locateBenchExecutable;
    juce::String retryProblem;    // set when a Retry could not start the program
    bool remoteFromRetry = false; // the remote held was started by Retry

    // The in-process watchdog: the stall of the copy measured here.
    juce::String stallProblem, stalledPluginName;
    std::int64_t watchedProgress = -1;
    double watchedSinceMs = 0.0;
    std::function<bool()> stuckCopyEnded; // the stalled copy's thread has ended; empty when none

    /** A fresh Inspector, with the fault test and the call limit. */
    std::unique_ptr<Inspector> makeInspector();

    /** Leaves the hung Inspector behind and puts a fresh one in its place;
        returns a watch of the hung thread's end.
    */
    std::function<bool()> replaceHungInspector();

    /** setProcessor, on a fresh Inspector when the current one hangs. */
    void handOver (std::unique_ptr<juce::AudioProcessor> copy);

    void applySettingsInProcess();

    /** Shows the stall of the copy measured here and leaves it behind. */
    void stallInProcess();
    void checkInProcessWatchdog();

    bool startRemote();
    void send (const juce::MemoryBlock& message);
    void measureInProcess();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bench)
};

} // namespace vesperine
