#pragma once

#include "engine/measurements/AudioFileMeasurement.h"
#include "engine/record/BenchResults.h"
#include "engine/measurements/HammersteinModel.h"
#include "engine/measurements/ImpulseResponse.h"
#include "engine/dsp/LatencyFinder.h"
#include "engine/dsp/TransferAnalysis.h"
#include "engine/inspector/InspectorSchedule.h"
#include "engine/measurements/StageContext.h"
#include "engine/inspector/ViewBits.h"
#include "engine/inspector/PluginRenderer.h"
#include "engine/record/PublishedResults.h"
#include "engine/dsp/TransferAnalysis.h"
#include "platform/CancellableThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    The offline measuring thread. It owns one plug-in under test and measures it
    again and again while its owner feeds it settings: parameter values and
    state, the test signal, the setting to sweep, the audio file and the long
    measurements the open views need.

    Every setter stores its value and wakes the thread; most also advance a
    generation counter. Each new generation gets a short quick pass at once, and
    a full pass once no setter has been called for 150 ms (at once after a new
    plug-in or a new audio file); a full pass gives up within one block when the
    generation moves on. Results are merged into one published BenchResults that
    other threads copy with copyResults.

    The time of the last setter call is shared by every Inspector in the
    process, so a change on one delays the full passes of all.

    Setters may be called from any thread but the Inspector's own.
*/
class Inspector final : private platform::CancellableThread
{
public:
    /** Starts the thread, with no plug-in.

        clockMs replaces the millisecond clock that times the quiet before a
        full pass and the full pass itself (by default the framework's
        high-resolution counter); noiseSeed fixes the random generator of the
        test noise (by default seeded from the time). Both for tests.
    */
    explicit Inspector (std::function<double()> clockMs = {}, std::optional<std::int64_t> noiseSeed = {});

    /** Stops the thread (a running full pass gives up at its next block; waits
        up to 5 s, then cancels a thread still stuck inside the plug-in; a VST2
        plug-in left that way counts as faulted) and deletes the plug-in.

        A thread that spins inside the plug-in cannot be stopped, and the
        destructor then waits for it for good: an owner that must not block
        ends its Inspector with endOrLeaveBehind instead.
    */
    ~Inspector() override;

    /** Ends an Inspector whose thread may be stuck inside its plug-in, waiting
        at most timeoutMs in all: it asks the thread to stop and waits up to
        timeoutMs for it to end (a thread that is measuring stops within one
        block). When it has ended the Inspector is deleted and true returned.

        Otherwise the Inspector, its plug-in and its thread are left behind, as
        a bench program that hangs is given up, and nothing more is waited for:
        a thread inside a call that is not processing (loading a state, say) is
        left to finish it; any other is cancelled, which ends it at its next
        wait, and a thread that spins without one runs on until the process
        ends. A left-behind Inspector whose thread has ended is deleted by the
        next endOrLeaveBehind or freeEndedLeftBehind. Pass 0 once the thread is
        known to be stuck. On the thread that owns the Inspector.
    */
    static bool endOrLeaveBehind (std::unique_ptr<Inspector> inspector, int timeoutMs);

    /** Deletes the left-behind Inspectors whose threads have ended since, and
        returns how many are still left behind, their threads running.
    */
    static int freeEndedLeftBehind();

    /** How long the owner's calls that need the plug-in (setProcessor) wait for
        a pass that processes no block before they take the plug-in as hung.
        Time the thread spends inside a plug-in call that is not processing
        (loading a state, taking parameter values, getting ready to play) does
        not count: a slow plug-in is not a hung one. Such a call is waited for
        up to the call limit (setCallLimit).
    */
    static constexpr int stuckLimitMs = 3000;

    /** How long one plug-in call that is not processing may last before the
        plug-in counts as hung (45 s unless set, the bench program's limit).
        Any thread.
    */
    void setCallLimit (double milliseconds) noexcept { callLimitMs = milliseconds; }

    /** What the thread is doing with the plug-in, in words that follow "while":
        "loading its state", "taking its parameter values", "getting ready to
        play", "processing " and the stage's text, "having its processing time
        measured"; empty before the first stage. Any thread.
    */
    juce::String getActivity() const;

    /** True while the thread is inside a plug-in call that is not processing. Any thread. */
    bool isInsidePluginCall() const noexcept { return pluginCall.load() != PluginCall::none; }

    /** Grows with every block processed and every other plug-in call finished:
        a stamp that stands still only while the plug-in does not return. Any thread.
    */
    std::int64_t getProgress() const noexcept { return renderer.getProcessedBlocks() + finishedCalls.load(); }

    /** A watch of the thread's end that outlives the Inspector: true once the
        thread has ended. For an owner that left it behind.
    */
    std::function<bool()> watchThreadEnd() const;

    //==============================================================================
    /** Names the part of the plug-in under test that faulted and was silenced
        (a hosted VST2 plug-in, say); empty while all of it is sound.
    */
    using FaultTest = std::function<juce::String (const juce::AudioProcessor&)>;

    /** Sets the fault test, called on the Inspector thread after every block it
        has the plug-in process. Once it names a plug-in, nothing measured from
        the silenced output is published: the published record goes back to a
        fresh one and no pass runs again until the next setProcessor. Set it
        before handing over a plug-in.
    */
    void setFaultTest (FaultTest test);

    /** What the fault test named; empty while the plug-in under test is sound. Any thread. */
    juce::String getFaultedPluginName() const;

    //==============================================================================
    using StatusCallback = std::function<void (const juce::String&)>;

    /** Sets the function called on the Inspector thread with the text of each
        stage as it starts ("pink noise", ...). May be empty.

        Safe while a pass runs: a call already under way finishes before this
        returns, and the old function is never called after it. The callback must
        not call back into this Inspector's setters of the callback, nor wait for
        the thread that sets it.
    */
    void setStatusCallback (StatusCallback newCallback);

    //==============================================================================
    /** Hands over the plug-in to measure (or none), prepared at the given rate
        (48000 when not positive, not a number or above 1 MHz) and block size
        (32 .. 1048576). Starts over: the
        published record is fresh until the next quick pass, and the full pass
        follows the quick pass without waiting for quiet. The old plug-in is
        deleted on the calling thread.

        Waits for the thread to let go of the old plug-in. Returns false,
        changing nothing (newPlugin is deleted), when the thread processes no
        block of it for stuckLimitMs, or stays inside one other call of it past
        the call limit: that plug-in hangs, and the owner leaves this Inspector
        behind (endOrLeaveBehind).
    */
    bool setProcessor (std::unique_ptr<juce::AudioProcessor> newPlugin, double newSampleRate, int newBlockSize);

    /** Re-prepares the plug-in at another rate or block size; a rate that
        setProcessor would not take is ignored. Never waits: while the thread
        holds the plug-in (measuring, or loading a state) the thread itself
        re-prepares it before its next pass.
    */
    void setSampleRate (double newSampleRate, int newBlockSize);

    /** The normalised value of every parameter of the played plug-in, in
        parameter order. Values equal bit for bit to the last ones change nothing.
    */
    void setParameterValues (const std::vector<float>& values);

    /** The played plug-in's state; an empty block or the last state again changes nothing. */
    void setState (const juce::MemoryBlock& state);

    /** The test sine's frequency (Hz) and level (dBFS); ignored when both moved by less than 0.001. */
    void setTestSignal (float frequencyHz, float levelDbfs);

    /** The parameter to sweep (-1: none) and the number of steps, clamped to 2..17. */
    void setSettingSweep (int parameterIndex, int steps);

    /** The user's audio file, by its full path (empty: none). "Program" here is
        programme material, the music played through the plug-in, not the bench
        executable.
    */
    void setProgramFile (const juce::String& fullPath);
    void setProgramFile (const juce::File& file) { setProgramFile (file.getFullPathName()); }

    /** The long measurements the open views need (a sum of ViewBits) and the
        Hammerstein sweep's level. Never asks
        for a new pass.
    */
    void setViews (int viewBits, float hammersteinLevelDbfs);

    //==============================================================================
    /** Copies the published record into result, strings included. Any thread. */
    void copyResults (BenchResults& result) const;

    /** True while a pass, or a stage after it, runs. Any thread. */
    bool isBusy() const noexcept { return busy.load(); }

    /** processBlock calls made on the plug-in under test so far; the bench
        program sends it as its progress stamp. Any thread.
    */
    std::int64_t getProcessedBlocks() const noexcept { return renderer.getProcessedBlocks(); }

    /** Samples rendered through the plug-in under test so far. Any thread. */
    std::int64_t getRenderedSamples() const noexcept { return renderer.getRenderedSamples(); }

    /** The plug-in under test, or null. Only for the thread that hands plug-ins
        over (setProcessor), where it stays valid until the next hand-over; the
        Inspector's thread may be inside it meanwhile.
    */
    const juce::AudioProcessor* getPluginUnderTest() const noexcept { return plugin.get(); }

    /** The settings generation: every setter but setViews raises it. Any thread. */
    int getGeneration() const noexcept { return generation.load(); }

    //==============================================================================
    /** Merges a finished quick pass into the published record: it takes the
        snapshot (but not its level history), the four readings, THD+N, the fine
        spectrum, the test signal, the reported latency and passStarted, and marks
        the record measured and preliminary. Everything else stays.
    */
    static void mergeQuickPass (BenchResults& published, const BenchResults& quick);

    /** Prepares a finished full pass for publication: numbers it after the
        published record and carries over the blocks that only the stages after
        the full pass fill (audio file, distortion sweep, level map, Hammerstein
        model, reverb, processing time), and the setting sweep while the same
        parameter is still selected.
    */
    static void mergeFullPass (BenchResults& full, const BenchResults& published, int sweepParameter);

private:
    //==============================================================================
    void run() override;

    /** Moves the settings generation on, overtaking any running full pass. */
    void raiseGeneration() noexcept;
    void stampChange();
    double msSinceLastChange() const;

    void applyPendingSettings();

    /** Re-prepares the plug-in at a rate setSampleRate could not apply at once. [pluginLock held] */
    void applyPendingRate();

    /** A plug-in call that is not processing, for the lock wait and the stall text. */
    enum class PluginCall
    {
        none,
        loadingState,
        takingParameters,
        preparing
    };

    /** Marks the thread inside such a call for as long as it lives. */
    struct InsideCall
    {
        InsideCall (Inspector& owner, PluginCall call);
        ~InsideCall();
        Inspector& inspector;
    };

    /** Takes a latency the plug-in reported between passes into the published
        record, once a pass has published one. [Inspector thread, pluginLock held]
    */
    void followReportedLatency();

    void runQuickPass (int passGen);
    void runFullPass();

    void reportStatus (const juce::String& text);

    /** The stop test of every render and stage: the thread must exit, or, outside
        a quick pass, the generation moved on since the pass began.
    */
    bool shouldStop() const noexcept;

    /** True when a stage may go on: in a quick pass always, else while the
        generation is the pass's.
    */
    bool generationHolds() const noexcept;

    //==============================================================================
    // The measuring stages, listed in order in InspectorStages.cpp. Each
    // announces itself with reportStatus, resets the plug-in before each render
    // and returns false when it was interrupted.

    /** The main pass (quick or full) into a fresh record. */
    bool measure (BenchResults& results, bool quick);

    /** The stages that follow every published full pass, in their order. */
    bool measureAfterFullPass (const BenchResults& full);

    /** The one way every stage sends a mono signal through the plug-in. */
    bool render (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key = nullptr);

    /** The long measurements the views ask for, each once per full-pass generation. */
    bool measureExtras();
    bool measureHammerstein();
    bool measureImpulseResponse();
    bool measureProcessingTime();

    /** Takes pluginLock, waiting while the thread makes progress or is inside a
        call that is not processing; false when it processed no block for
        stuckLimitMs, or one such call outlasted the call limit.
    */
    bool enterPluginLock();

    /** Runs the fault test; on a fault, keeps the name and publishes a fresh
        record. True once the plug-in under test has faulted. [the thread]
    */
    bool noticeFault();

    /** What a stage needs of this thread: the plug-in, render, stop test and status. */
    StageContext makeStageContext();

    /** The published record with its lock, for the stages that publish as they go. */
    PublishedResults publishedResults() { return { *published, resultLock }; }

    /** The audio file's path, copied under its lock. */
    juce::String getProgramFile() const;

    //==============================================================================
    juce::CriticalSection statusLock; // guards statusCallback
    StatusCallback statusCallback;
    mutable juce::SpinLock stageLock; // held for a copy only, never while calling out
    juce::String stage;               // the text of the stage running or last run

    std::atomic<PluginCall> pluginCall { PluginCall::none };
    std::atomic<double> callStartedMs { 0.0 };
    std::atomic<std::int64_t> finishedCalls { 0 };
    std::atomic<double> callLimitMs { 45000.0 };

    bool quickPass = false; // Inspector thread only

    juce::CriticalSection pluginLock; // the plug-in, its preparation and every pass
    std::unique_ptr<juce::AudioProcessor> plugin;
    FaultTest faultTest; // under pluginLock
    std::atomic<bool> faulted { false };
    mutable juce::SpinLock faultLock; // guards faultedName
    juce::String faultedName;

    /** Hears the plug-in say that its latency changed, on whatever thread it
        says so (a VST2 plug-in in its processing, a VST3 plug-in's restart on
        the message thread), and leaves the reading to the Inspector thread.
    */
    struct LatencyWatch final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                changed = true;
        }

        std::atomic<bool> changed { false };
    };

    LatencyWatch latencyWatch;
    std::atomic<double> sampleRate { 48000.0 }; // written under pluginLock, read anywhere
    std::atomic<int> blockSize { 512 };
    PluginRenderer renderer;
    PluginRenderer::StopTest stopTest { [this] { return shouldStop(); } };

    juce::SpinLock pendingLock; // held for copies and comparisons only
    std::vector<float> pendingParameters;
    bool parametersPending = false;
    juce::MemoryBlock lastState, pendingState;
    bool statePending = false;
    std::vector<float> appliedParameters;    // Inspector thread only
    std::atomic<bool> ratePending { false }; // a rate setSampleRate left to the thread, with its block size
    double pendingRate = 0.0;
    int pendingBlockSize = 0;

    std::atomic<float> testFrequencyHz { 1000.0f };
    std::atomic<float> testLevelDbfs { -12.0f };
    std::atomic<int> sweepParameter { -1 };
    std::atomic<int> sweepSteps { 9 };

    mutable juce::SpinLock programFileLock;
    juce::String programFile;
    AudioFileCache fileCache; // Inspector thread only

    std::atomic<int> generation { 1 };
    std::atomic<int> viewBits { 0 };
    std::atomic<float> hammersteinLevelDbfs { 0.0f };
    std::atomic<bool> hammersteinLevelChanged { false };
    // Written by the full pass, cleared by a new plug-in or audio file (from the
    // owner's thread), so that a Hammerstein run never borrows another plug-in's latency.
    std::atomic<double> extrasLatency { 0.0 };
    double passAlignment = 0.0;      // the lag the last pass's pink noise aligned on [measuring thread]
    double hammersteinLatency = 0.0; // the latency the last Hammerstein model used

    std::atomic<int> passGeneration { 0 };
    InspectorSchedule schedule; // Inspector thread only
    std::atomic<bool> busy { false };
    const std::function<double()> clock;

    mutable juce::SpinLock resultLock;
    std::unique_ptr<BenchResults> published { std::make_unique<BenchResults>() };

    SpectrumWorkspace workspace;
    juce::Random random;

    // The full pass's pink-noise transfer in every bin, which the loud sweep
    // is compared with. Inspector thread only.
    FineTransfer noiseTransfer;

    // The blocks the stages after a full pass measure into (each publishes its
    // own as it goes). Inspector thread only.
    std::unique_ptr<BenchResults> stageBlocks { std::make_unique<BenchResults>() };

    // The long measurements' sweeps and calibration, kept while the rate and
    // level stay. Inspector thread only.
    HammersteinModel hammersteinModel;
    ImpulseResponse impulseResponse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Inspector)
};

} // namespace vesperine
