#pragma once

#include "processor/VesperineProcessor.h"

namespace vesperine
{

//==============================================================================
/**
    The tests' way into a processor's private state: what they set up beyond
    the named interface (a plug-in dropped in place of what is measured, a
    stored index out of range) and what they check behind it (the locks, the
    pending restore, the working buffer, the benches of the chains).
*/
struct ProcessorTestAccess
{
    VesperineProcessor& processor;

    /** The chain list itself, which the processor never leaves empty. */
    VesperineProcessor::ChainList& chains() const noexcept { return processor.chains; }

    juce::CriticalSection& chainLock() const noexcept { return processor.chainLock; }
    std::unique_ptr<juce::XmlElement>& pendingChains() const noexcept { return processor.pendingChains; }
    const juce::AudioBuffer<float>& scratch() const noexcept { return processor.scratch; }
    bool chainRunning() const noexcept { return processor.chainRunning.load(); }
    int timerTicks() const noexcept { return processor.timerTicks; }

    /** Replaces what Solo runs; the caller holds chainLock. */
    void setMeasured (juce::AudioPluginInstance* plugin) const noexcept { processor.measured = plugin; }

    int& playedChain() const noexcept { return processor.playedChain; }
    int& againstChain() const noexcept { return processor.againstChain; }
    int chainsCreated() const noexcept { return processor.chainsCreated; }

    /** The stored mode, set without rebuilding what is measured. */
    ChainMode& chainMode() const noexcept { return processor.chainMode; }

    bool& benchReloadPending() const noexcept { return processor.benchReloadPending; }
    DifferenceInstance* difference() const noexcept { return processor.difference.get(); }
    auto& chainBenches() const noexcept { return processor.chainBenches; }

    std::atomic<float>& inputLevelDb() const noexcept { return processor.inputLevelDb; }
    InputMeter& meters() const noexcept { return processor.meters; }
    LinkEndpoint& linkEndpoint() const noexcept { return processor.linkEndpoint; }
    MonitorAndMatch& comparison() const noexcept { return processor.comparison; }
};

/** The private side of a processor, for a test. */
inline ProcessorTestAccess inside (VesperineProcessor& processor) noexcept
{
    return { processor };
}

} // namespace vesperine
