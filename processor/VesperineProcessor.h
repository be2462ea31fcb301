#pragma once

#include "engine/live/Analyzer.h"
#include "hosting/Bench.h"
#include "hosting/ProcessorDefaults.h"
#include "processor/InputMeter.h"
#include "processor/LinkEndpoint.h"
#include "processor/MonitorAndMatch.h"
#include "processor/ProbeGenerator.h"
#include "processor/ProcessorParameters.h"
#include "services/FeedbackSender.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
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

    Threads: processBlock on the host's audio thread, which never waits (it only
    tries chainLock), allocates nothing beyond a block larger than prepared,
    and never logs; construction, destruction and prepareToPlay on the host's
    calling thread; the 33 ms timer and the asynchronous latency update on the
    message thread.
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
        64 plus the latency of what is measured. [message thread]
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
    const ParameterValues& getValues() const noexcept    { return values; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    /** The live analyser, fed by the comparison; its thread runs while the
        processor lives.
    */
    Analyzer analyzer;

    /** The process-wide feedback sender, held for the processor's whole life. */
    std::shared_ptr<wendmoor::feedback::Sender> feedbackSender = wendmoor::feedback::Sender::instance();

    /** Measures a copy of what is measured, away from the audio thread. */
    Bench bench;

    //==============================================================================
    // Editor hooks (the editor sets them while it exists). [message thread]

    /** Called whenever what is measured has been rebuilt. */
    std::function<void()> onChainsChanged;

    /** Called with a hosted instance just before it leaves its chain. */
    std::function<void (juce::AudioPluginInstance*)> onPluginRemoving;

    //==============================================================================
    // Editor settings kept with the processor (saved with its state).
    int editorWidth = 0, editorHeight = 0;
    int sweepParameter = -1, sweepSteps = 9;
    juce::String sweepParameterName;
    bool showEqFit = true;
    int hammersteinOrders = 6;
    float hammersteinLevel = 0.0f;
    std::atomic<int> benchViews { 0 };
    juce::String programFile;
    std::vector<int> readoutsLive { 0, 2, 3, 4, 5, 6, 7, 8 };
    std::vector<int> readoutsBench { 0, 2, 3, 4, 9, 20, 21, 11 };
    std::vector<int> readoutsSignal { 12, 13, 14, 15, 16, 17, 18, 9 };

    //==============================================================================
    // What the audio thread publishes for the editor.

    /** Solo's input meters, scope and history. */
    InputMeter meters;

    /** Role A's input level, dBFS (300 ms average). */
    std::atomic<float> inputLevelDb { -120.0f };

    /** The link badge's values, membership and probe-settings protocol. */
    LinkEndpoint linkEndpoint;

    /** The comparison of B and Solo, with its readouts (alignment lag,
        loudness, null depth).
    */
    MonitorAndMatch comparison;

    //==============================================================================
    // The plug-in under test, guarded by chainLock, which the audio thread only tries.

    /** What Solo runs: not owned. Replaced only under chainLock. */
    juce::AudioPluginInstance* measured = nullptr;

    juce::CriticalSection chainLock;

    /** The hosted plug-in's working buffer; resized only under chainLock. */
    juce::AudioBuffer<float> scratch;

    /** True when the last Solo block ran a plug-in. */
    std::atomic<bool> chainRunning { false };

    /** Counts the timer's ticks. [message thread] */
    int timerTicks = 0;

    /** As given by the host's last prepareToPlay. */
    double getPreparedSampleRate() const noexcept   { return sampleRate; }
    int getPreparedBlockSize() const noexcept       { return blockSize; }

    /** The length of Solo's reference rings. */
    static constexpr int soloRingSize = 131072;

private:
    //==============================================================================
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void chooseAutomaticRole();
    void resetComparison() noexcept;
    MonitorAndMatch::Settings readSettings() const noexcept;

    void processTap (juce::AudioBuffer<float>&, int link) noexcept;
    void processReturn (juce::AudioBuffer<float>&, int link) noexcept;
    void processSolo (juce::AudioBuffer<float>&) noexcept;
    void runMeasured (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer) noexcept;

    static constexpr const char* listenedIds[] = { ParameterIds::role, ParameterIds::link, ParameterIds::probe,
                                                   ParameterIds::probeLevel, ParameterIds::toneHz };

    //==============================================================================
    ParameterValues values;
    double sampleRate = 48000.0;
    int blockSize = 512;

    // [audio thread]
    int lastRole = -1, lastLink = -1;
    double tapProbePhase = 0.0, soloProbePhase = 0.0;
    ProbeGenerator probes;
    float inputMeanSquare = 0.0f;
    std::vector<float> soloReference[2];
    std::int64_t soloWritePos = 0;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineProcessor)
};

} // namespace vesperine
