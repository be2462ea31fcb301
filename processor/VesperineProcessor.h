#pragma once

#include "engine/live/Analyzer.h"
#include "hosting/bench/Bench.h"
#include "hosting/ProcessorDefaults.h"
#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "processor/BypassDelay.h"
#include "processor/ChainMode.h"
#include "processor/InputMeter.h"
#include "processor/LinkEndpoint.h"
#include "processor/MonitorAndMatch.h"
#include "processor/ProbeGenerator.h"
#include "processor/ProcessorParameters.h"
#include "services/FeedbackSender.h"
#include "services/Updater.h"
#include "processor/StoredCurve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vesperine
{

//==============================================================================
/**
    The audio processor of the VST3 plug-in, the CLAP plug-in and the standalone
    program.

    In role Solo it runs the plug-in under test (`measured`) with a probe as its
    input when one is chosen, keeps its own copy of the pre-chain signal, and
    compares the two. In role A it hands its input (or probe) to the B on its
    link through a process-wide link slot; in role B it compares its input
    with what A handed over. B and Solo delay their output by 64 samples and
    report it.

    The plug-ins under test live in chains (several in the standalone program
    and the CLAP plug-in, one in the VST3 plug-in); one is played, and in
    subtract mode another is subtracted from it. What the chains amount to is
    `measured`, rebuilt by refreshMeasured after every change.

    Threads: processBlock on the host's audio thread, which never waits (it only
    tries chainLock), allocates nothing beyond a block larger than prepared,
    and never logs; construction, destruction and prepareToPlay on the host's
    calling thread; the chain operations, the benches, the 33 ms timer and the
    asynchronous latency update on the message thread; the state calls on any
    thread. What a call from another thread must change of the message
    thread's (a restored state, the benches' rate) is handed to the message
    thread, and the call returns without waiting for it.

    Locks, in the order they may be nested: the message manager's lock (taken
    by a state save off the message thread), chainListLock, latencyLock,
    chainLock, the parameter tree's lock.
*/
class VesperineProcessor final : public ProcessorDefaults<juce::AudioProcessor>,
                                 private juce::AudioProcessorValueTreeState::Listener,
                                 public juce::AsyncUpdater,
                                 private juce::Timer
{
public:
    VesperineProcessor();
    ~VesperineProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Vesperine"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input, delayed by the latency reported to the
        host, so that the track keeps its time bypassed. [audio thread]
    */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    /** The editor, VesperineEditor: defined beside it (ui/editor), so that the
        processor's own code needs nothing of the interface.
    */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The main output mono or stereo, and the main input the same. */
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The twelve parameters, in the host's index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        return ::vesperine::createParameterLayout();
    }

    //==============================================================================
    /** Sets the latency reported to the host: 0 for A, 64 for B, and for Solo
        64 plus the latency of what is measured. [message thread, and the
        host's thread in prepareToPlay, which must report it at once]
    */
    void updateReportedLatency();

    /** Counts this instance in the link slot of its role and link. */
    void updateLinkMembership();

    /** Applies probe settings a linked instance published, or seeds its slot.
        Run by the timer on every tick. [message thread]
    */
    void followLinkSettings();

    /** The current role, read from the parameter as the audio path reads it. */
    Role getRole() const noexcept;

    /** The parameters' raw values, cached for the audio thread. */
    const ParameterValues& getValues() const noexcept { return values; }

    //==============================================================================
    /** The parameters, for the editor's attachments and a host's gestures. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

    /** The live analyser, fed by the comparison; its thread runs while the
        processor lives.
    */
    Analyzer& getAnalyzer() noexcept { return analyzer; }
    const Analyzer& getAnalyzer() const noexcept { return analyzer; }

    /** The process-wide update checker, which the processor holds for its
        whole life. The editor uses this one.
    */
    const std::shared_ptr<wendmoor::Updater>& getUpdater() const noexcept { return updater; }

    /** Creates the plug-ins of the chains: the VST3 format, then Vesperine's
        own VST2 host.
    */
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }

    //==============================================================================
    // Editor hooks (the editor sets them while it exists). [message thread]

    /** Called whenever what is measured has been rebuilt. */
    std::function<void()> onChainsChanged;

    /** Called with a hosted instance just before it leaves its chain. */
    std::function<void (juce::AudioPluginInstance*)> onPluginRemoving;

    //==============================================================================
    // Chains. [message thread]

    /** True where several chains are offered: the standalone program and any
        wrapper the framework does not name (the CLAP plug-in).
    */
    bool multiChain() const noexcept;

    /** The chain that is played and measured: always 0 in the VST3 plug-in. */
    int playedIndex() const noexcept;

    /** The chain subtracted in subtract mode: the chosen one while it is valid
        and not the played one, else chain 1 when chain 0 is played and chain 0
        otherwise; -1 with fewer than two chains or without multiChain().
    */
    int againstIndex() const noexcept;

    /** Creates a plug-in and puts it in place of the played chain's content. */
    bool hostPlugin (const juce::PluginDescription& description, juce::String& error);

    /** Puts an instance in place of the played chain's content; the factory,
        when set, makes its copies. The instance is destroyed on failure.
    */
    bool hostInstance (std::unique_ptr<juce::AudioPluginInstance> instance, juce::String& error, SlotFactory factory);

    /** False, with the sentence to show in `error`, for a plug-in that cannot be
        measured (Vesperine itself, no audio in, no audio out); configures the
        buses of one that can.
    */
    bool checkHostable (juce::AudioPluginInstance& instance, juce::String& error);

    /** Appends a new plug-in to a chain (without multiChain(): replaces chain 0's content). */
    bool addPluginToChain (int chainIndex, const juce::PluginDescription& description, juce::String& error);

    void removeSlot (int chainIndex, int slotIndex);

    /** Moves a slot within its chain, and rebuilds what is measured. */
    void moveSlot (int chainIndex, int from, int to);
    void setSlotBypassed (int chainIndex, int slotIndex, bool bypassed);

    /** Appends an empty chain (only with multiChain()). */
    void addChain();

    /** Removes a chain; the last remaining chain is emptied instead. */
    void removeChain (int chainIndex);

    /** Plays a chain; choosing the chain being subtracted swaps the two. */
    void setPlayedChain (int chainIndex);
    void setAgainstChain (int chainIndex);

    /** Names every automatically named chain "Chain <position>". */
    void renumberChains();

    /** Rebuilds what is measured from the chains, swaps it in under chainLock,
        and reloads the benches whose signature changed.
    */
    void refreshMeasured();

    /** Makes fresh copies of what a bench measures (a difference's copy owns
        copies of both chains; empty when either cannot be made). [message thread]
    */
    SlotFactory benchCopyOf (int chainIndex, juce::AudioPluginInstance* processor);

    /** Identifies chain `index`, its plug-ins, their order and bypass states
        within this process run (never saved).
    */
    static juce::String chainSignature (const std::vector<std::unique_ptr<ChainInstance>>& chainList, int index);

    /** The plug-in that stands for a chain on its own: none for an empty chain,
        the plug-in of a one-slot chain that is not bypassed, else the chain.
    */
    static juce::AudioPluginInstance* measuredOfChain (ChainInstance& chain) noexcept;

    /** The name of the plug-in whose copy faulted and was silenced in a bench
        that measures the chain (the main bench for the played chain, and for
        the against chain while `difference` is measured; the chain's own bench
        otherwise); empty while every copy is sound. [message thread]
    */
    juce::String faultedCopyOfChain (int chainIndex) const;

    /** True when the slot's plug-in faulted and was silenced, itself or in a
        bench's copy of its chain: it is told and marked the same way either
        way. [message thread]
    */
    bool isSlotFaulted (int chainIndex, int slotIndex) const;

    /** What the bench that measures the chain says of its stop when the
        slot's plug-in is the one its copy was stuck in (the bench's problem
        text); empty otherwise. [message thread]
    */
    juce::String slotStallText (int chainIndex, int slotIndex) const;

    /** The five chain colours, used in turn. */
    static juce::Colour chainPaletteColour (int index) noexcept;

    /** The chain list; never empty. Changed on the message thread under
        chainListLock; the audio thread never touches it.
    */
    using ChainList = std::vector<std::unique_ptr<ChainInstance>>;
    const ChainList& getChains() const noexcept { return chains; }

    /** The colour of chain i at index i. */
    const std::vector<juce::Colour>& getChainColours() const noexcept { return chainColours; }

    /** ChainMode::difference in subtract mode (played minus against). */
    ChainMode getChainMode() const noexcept { return chainMode; }

    /** Enters or leaves subtract mode, and rebuilds what is measured when the
        mode changes.
    */
    void setChainMode (ChainMode mode);

    /** Names a chain: a name left empty makes it automatically named again,
        "Chain <position>". Renames the difference measured from it, and calls
        onChainsChanged.
    */
    void renameChain (int chainIndex, const juce::String& name);

    /** What Solo runs and the bench measures: a chain, a plug-in inside one, or
        the difference of two chains; null while nothing is measured.
    */
    juce::AudioPluginInstance* getMeasured() const noexcept { return measured; }

    /** What getMeasured() stands for: its chainSignature, with " minus " and the
        other chain's in subtract mode.
    */
    const juce::String& getMeasuredSignature() const noexcept { return measuredSignature; }

    /** True while the played chain minus the against chain is measured. */
    bool measuresDifference() const noexcept { return difference != nullptr; }

    /** True while what is measured is a chain whose every plug-in is bypassed. [message thread] */
    bool measuredIsBypassed() const noexcept;

    /** The bench that measures chain `index` on its own, while that chain is
        neither played nor empty; else null.
    */
    Bench* getChainBench (int index) const noexcept;

    //==============================================================================
    // The test signal, the views wanted and the latest record. [message thread]

    /** The bench, which measures a copy of what is measured away from the
        audio thread and keeps its latest record.
    */
    Bench& getBench() noexcept { return bench; }
    const Bench& getBench() const noexcept { return bench; }

    /** The audio file the bench plays while the source is an audio file: a
        full path, or empty.
    */
    const juce::String& getProgramFile() const noexcept { return programFile; }
    void setProgramFile (const juce::String& path) { programFile = path; }

    /** The long measurements the open view needs (ViewBits), which the timer
        hands the bench; 0 for none.
    */
    int getBenchViews() const noexcept { return benchViews.load(); }
    void setBenchViews (int bits) noexcept { benchViews.store (bits); }

    //==============================================================================
    /** The editor's settings, kept with the processor and saved with its
        state. [message thread]
    */
    struct EditorSettings
    {
        int editorWidth = 0, editorHeight = 0; ///< 0: never resized
        int sweepParameter = -1, sweepSteps = 9;
        juce::String sweepParameterName; ///< what sweepParameter named when chosen
        bool showEqFit = true;
        int hammersteinOrders = 6; ///< the Hammerstein view's order setting, 2 to 7
        float hammersteinLevel = 0.0f;
        std::vector<int> readoutsLive { 0, 2, 3, 4, 5, 6, 7, 8 };
        std::vector<int> readoutsBench { 0, 2, 3, 4, 9, 20, 21, 11 };
        std::vector<int> readoutsSignal { 12, 13, 14, 15, 16, 17, 18, 9 };
    };

    EditorSettings& getEditorSettings() noexcept { return editorSettings; }
    const EditorSettings& getEditorSettings() const noexcept { return editorSettings; }

    /** The stored comparison curves; the editor appends to them and edits them. [message thread] */
    std::vector<StoredCurve>& getStoredCurves() noexcept { return storedCurves; }
    const std::vector<StoredCurve>& getStoredCurves() const noexcept { return storedCurves; }

    /** Replaces `list` by the distinct readout indices (0 .. 29) of the
        attribute's comma-separated text, in order; leaves it alone when the
        element lacks the attribute.
    */
    static void readIntListAttribute (const juce::XmlElement&, const juce::String& attribute, std::vector<int>& list);

    /** Decimal integers joined by "," without spaces. */
    template <typename Iterator>
    static juce::String joinIntList (Iterator begin, Iterator end)
    {
        juce::StringArray texts;

        for (auto it = begin; it != end; ++it)
            texts.add (juce::String (*it));

        return texts.joinIntoString (",");
    }

    //==============================================================================
    // What the audio thread publishes for the editor.

    /** Solo's input meters, scope and history. */
    const InputMeter& getInputMeter() const noexcept { return meters; }

    /** Role A's input level, dBFS (300 ms average). */
    float getInputLevelDb() const noexcept { return inputLevelDb.load(); }

    /** The link badge's values, membership and probe-settings protocol. */
    const LinkEndpoint& getLinkEndpoint() const noexcept { return linkEndpoint; }

    /** The comparison of B and Solo, with its readouts (alignment lag,
        loudness, null depth).
    */
    const MonitorAndMatch& getComparison() const noexcept { return comparison; }

    //==============================================================================
    /** Rebuilds the chains from the element that setStateInformation left
        pending, if any; the timer does this at its next tick. [message thread]
    */
    void applyPendingChains();

    /** Tells the host, once, when what a save would write outside the
        parameters (the chains and their plug-ins, bypass, order, names, the
        stored curves, the editor's settings) differs from the last time it
        looked; a restore sets the new starting point without a word. The
        timer runs it every tick. [message thread]
    */
    void noticeStateChanges();

    /** As given by the host's last prepareToPlay. */
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return blockSize.load(); }

    /** The length of Solo's reference rings. */
    static constexpr int soloRingSize = 131072;

    /** The latency that bypassing keeps at least, in seconds (beyond what is
        reported when preparing).
    */
    static constexpr double bypassRoomSeconds = 2.0;

private:
    //==============================================================================
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void chooseAutomaticRole();

    /** The bench that measures the chain: the main bench for the played chain
        (and the against chain while `difference` is measured), else the
        chain's own; null when none does.
    */
    const Bench* benchOfChain (int chainIndex) const;

    /** The slot's own instance; null for an index that is not there. */
    const juce::AudioPluginInstance* slotInstance (int chainIndex, int slotIndex) const;

    /** Runs the job at once on the message thread (or where no message thread
        exists, or while it is paused for this thread); from any other thread,
        queues it for handleAsyncUpdate and returns.
    */
    void callOnMessageThread (std::function<void()> job);

    /** Runs the jobs handed to the message thread, oldest first. [message thread] */
    void runHandedOverJobs();

    /** Restores a parsed state (null, or not ours: nothing but the link
        membership and the latency). [message thread]
    */
    void applyState (juce::XmlElement* xml);

    /** Gives every bench the host's rate and block size. [message thread] */
    void setBenchSampleRates (double rate, int block);
    void resetComparison() noexcept;
    MonitorAndMatch::Settings readSettings() const noexcept;

    void clearUnusedOutputs (juce::AudioBuffer<float>&) const noexcept;

    /** The block through the role's path: A's tap, B's return or Solo's run. */
    void processRoles (juce::AudioBuffer<float>&) noexcept;

    void processTap (juce::AudioBuffer<float>&, int link) noexcept;
    void processReturn (juce::AudioBuffer<float>&, int link) noexcept;
    void processSolo (juce::AudioBuffer<float>&) noexcept;

    /** Rebuilds the chain list from a restored "CHAINS" element. [message thread] */
    void restoreChains (const juce::XmlElement& chainsElement);

    /** A digest of everything a save writes beside the parameters. [message thread] */
    juce::uint64 stateFingerprint() const;

    /** Marks a restore: while it runs, and until its chains are rebuilt, a
        change of state is the host's own, not the user's.
    */
    struct StateRestoreMark
    {
        explicit StateRestoreMark (VesperineProcessor& p) : processor (p) { ++processor.stateRestoresRunning; }
        ~StateRestoreMark()
        {
            processor.stateRestored = true;
            --processor.stateRestoresRunning;
        }
        VesperineProcessor& processor;
    };

    /** A new plug-in from the format manager; empty, with the reason in `error`, when none starts. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription&, juce::String& error);

    /** A new chain prepared at the processor's rate, named "Chain <n>". */
    std::unique_ptr<ChainInstance> makeChain (int number);

    /** Builds the "CHAINS" element of the chains as they are now. [any thread] */
    std::unique_ptr<juce::XmlElement> createChainsXml();
    void runMeasured (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer) noexcept;

    static constexpr const char* listenedIds[] = { ParameterIds::role, ParameterIds::link, ParameterIds::probe,
                                                   ParameterIds::probeLevel, ParameterIds::toneHz };

    //==============================================================================
    friend struct ProcessorTestAccess; // the tests' way in, defined beside them

    juce::CriticalSection latencyLock;
    juce::AudioProcessorValueTreeState parameters;
    Analyzer analyzer;

    /** The process-wide update checker, held for the processor's whole life:
        in a host, closing the last editor must not end a download under way.
    */
    std::shared_ptr<wendmoor::Updater> updater = wendmoor::Updater::instance();

    /** The process-wide feedback sender, held for the processor's whole life. */
    std::shared_ptr<wendmoor::feedback::Sender> feedbackSender = wendmoor::feedback::Sender::instance();

    /** Measures a copy of what is measured, away from the audio thread. */
    Bench bench;

    //==============================================================================
    // Chains. [message thread]

    ChainList chains;                       // see getChains()
    std::vector<juce::Colour> chainColours; // see getChainColours()

    int playedChain = 0;                       // as stored; read through playedIndex()
    int againstChain = -1;                     // as stored, -1 = none chosen; read through againstIndex()
    int chainsCreated = 0;                     // picks the next palette colour
    ChainMode chainMode = ChainMode::parallel; // see getChainMode()

    /** Held on the message thread while the chain list changes and by a state
        save while it reads the list, so that a save from another thread never
        sees the list change under it.
    */
    juce::CriticalSection chainListLock;

    //==============================================================================
    // Kept for the editor. [message thread]
    EditorSettings editorSettings;         // saved with the state
    std::atomic<int> benchViews { 0 };     // the ViewBits of the open view's long measurement, 0 for none; not saved: the open editor sets it
    juce::String programFile;              // saved with the state
    std::vector<StoredCurve> storedCurves; // saved with the state

    //==============================================================================
    // What the audio thread publishes for the editor (see the getters).
    InputMeter meters;
    std::atomic<float> inputLevelDb { -120.0f };
    LinkEndpoint linkEndpoint;
    MonitorAndMatch comparison;

    //==============================================================================
    // The plug-in under test, guarded by chainLock, which the audio thread only tries.
    juce::AudioPluginFormatManager formatManager;

    /** What Solo runs and the bench measures: a chain, a plug-in inside one, or
        `difference`; not owned. Replaced only under chainLock.
    */
    juce::AudioPluginInstance* measured = nullptr;

    /** The played chain minus the against chain, while subtract mode applies. */
    std::unique_ptr<DifferenceInstance> difference;

    /** What `measured` stands for (chainSignature, " minus ", the other). */
    juce::String measuredSignature;

    /** Makes the next refreshMeasured reload the bench even when nothing changed. */
    bool benchReloadPending = false;

    /** The bench of a chain that is neither played nor empty (several chains only). */
    struct ChainBench
    {
        std::unique_ptr<Bench> bench;
        juce::String signature; // what the bench was loaded with
    };

    /** One entry per chain, in chain order. [message thread] */
    std::vector<ChainBench> chainBenches;

    juce::CriticalSection chainLock;

    /** A "CHAINS" element that setStateInformation left for the timer. Guarded by chainLock. */
    std::unique_ptr<juce::XmlElement> pendingChains;

    /** The hosted plug-in's working buffer; resized only under chainLock. */
    juce::AudioBuffer<float> scratch;

    /** True when the last Solo block ran a plug-in. */
    std::atomic<bool> chainRunning { false };

    /** Counts the timer's ticks. [message thread] */
    int timerTicks = 0;

    //==============================================================================
    ParameterValues values;

    // Written by prepareToPlay on the host's thread, read on the message and
    // audio threads.
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> blockSize { 512 };

    /** The latency last reported to the host, for the audio thread's bypass. */
    std::atomic<int> reportedLatency { 0 };

    juce::CriticalSection handOverLock;            // guards handedOver
    std::vector<std::function<void()>> handedOver; // see callOnMessageThread

    // [audio thread]
    BypassDelay bypassDelay;                // sized by prepareToPlay
    juce::AudioBuffer<float> bypassedBlock; // what bypassed processing runs on, sized by prepareToPlay
    int lastRole = -1, lastLink = -1;
    double tapProbePhase = 0.0, soloProbePhase = 0.0;
    ProbeGenerator probes;
    float inputMeanSquare = 0.0f;
    std::vector<float> soloReference[2];
    std::int64_t soloWritePos = 0;
    juce::MidiBuffer midi;

    /** Set when what is measured changed; the audio thread then restarts its
        comparison (alignment, match, delay lines) before the next block, once
        even when the role or link changed too.
    */
    std::atomic<bool> comparisonResetRequest { false };

    // What noticeStateChanges compares against.
    juce::uint64 knownStateFingerprint = 0;
    std::atomic<int> stateRestoresRunning { 0 };
    std::atomic<bool> stateRestored { true }; // the first look sets the starting point

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineProcessor)
};

} // namespace vesperine
