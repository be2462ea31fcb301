#include "processor/VesperineProcessor.h"

#include "processor/ParameterRanges.h"

#include <cmath>

// The audio thread's half of the processor: the dispatch on the role, role A's
// tap, role B's return and Solo's run of the plug-in under test. Nothing here
// waits, logs or (for blocks no larger than prepared) allocates.

namespace vesperine
{

void VesperineProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    clearUnusedOutputs (buffer);

    // Kept for the host's bypass, which then plays on from where this left off.
    bypassDelay.record (buffer);
    processRoles (buffer);
}

void VesperineProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    clearUnusedOutputs (buffer);

    // The processing runs on unheard, so that its delay lines, its comparison
    // and the plug-ins under test are where they would have been when bypass
    // ends: toggling bypass either way leaves the track in time.
    bypassedBlock.makeCopyOf (buffer, true);
    processRoles (bypassedBlock);

    // The host goes on compensating the reported latency: bypassed output
    // that came earlier would play the track early.
    bypassDelay.play (buffer, reportedLatency.load());
}

void VesperineProcessor::clearUnusedOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    for (auto ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void VesperineProcessor::processRoles (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const auto role = values.currentRole();
    const auto link = ParameterValues::nearest (values.link);

    // A reset asked for in the same block as a change of role or link is
    // taken with it, not one block later: the comparison settles once.
    const auto resetRequested = comparisonResetRequest.exchange (false);

    if (resetRequested || (int) role != lastRole || link != lastLink)
    {
        lastRole = (int) role;
        lastLink = link;
        resetComparison();
    }

    switch (role)
    {
        case Role::a: processTap (buffer, link); break;
        case Role::b: processReturn (buffer, link); break;
        case Role::solo: processSolo (buffer); break;
    }
}

void VesperineProcessor::resetComparison() noexcept
{
    comparison.reset();
    linkEndpoint.resetReader();
    analyzer.restartRequest.store (true);
}

MonitorAndMatch::Settings VesperineProcessor::readSettings() const noexcept
{
    MonitorAndMatch::Settings settings;
    settings.match = ParameterValues::nearest (values.match);
    settings.monitor = ParameterValues::nearest (values.monitor);
    // Held to their ranges here too: a NaN match time would spoil the match statistics
    // for good, an infinite trim turns the silent delta mix into NaN.
    settings.matchTime = matchTimeRange.check (ParameterValues::read (values.matchTime));
    settings.deltaTrim = deltaTrimRange.check (ParameterValues::read (values.deltaTrim));
    settings.lock = ParameterValues::read (values.lock) > 0.5f;
    return settings;
}

//==============================================================================
void VesperineProcessor::processTap (juce::AudioBuffer<float>& buffer, int link) noexcept
{
    // A plays the probe settings shared on its slot, which its own parameters
    // follow; whoever published them, they are held to the parameters' ranges.
    const auto& slot = linkSlotFor (link);
    const auto frequency = probes.generate (buffer,
                                            juce::jlimit ((int) probeOff, (int) probePink, (int) slot.probeKind.load()),
                                            probeLevelRange.check (slot.probeLevel.load()),
                                            toneHzRange.check (slot.toneHz.load()),
                                            tapProbePhase,
                                            sampleRate);

    const auto sumSquares = linkEndpoint.writeTap (buffer, link, frequency);

    const auto n = buffer.getNumSamples();
    const auto meanSquare = (float) (sumSquares / juce::jmax (1, n * juce::jmin (buffer.getNumChannels(), 2)));
    const auto a = std::exp ((float) n / ((float) sampleRate * -0.3f));
    inputMeanSquare = a * inputMeanSquare + (1.0f - a) * meanSquare;

    const auto root = std::sqrt (inputMeanSquare);
    inputLevelDb.store (root > 0.0f ? juce::jmax (-120.0f, 20.0f * std::log10 (root)) : -120.0f);
}

void VesperineProcessor::processReturn (juce::AudioBuffer<float>& buffer, int link) noexcept
{
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;

    const auto tap = linkEndpoint.readTap (link, buffer.getNumSamples());
    analyzer.noChain.store (false);
    comparison.process (buffer, tap, analyzer, readSettings());
}

void VesperineProcessor::processSolo (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (numChannels < 1 || n < 1)
        return;

    meters.measure (buffer, sampleRate, comparison.referenceLoudness.load());

    // A busy lock counts as no plug-in for this block: nothing waits.
    const juce::ScopedTryLock guard (chainLock);
    auto* plugin = guard.isLocked() ? measured : nullptr;
    chainRunning.store (plugin != nullptr);

    float frequency = 0.0f;

    if (plugin != nullptr)
        frequency = probes.generate (buffer,
                                     ParameterValues::nearest (values.probe),
                                     probeLevelRange.check (ParameterValues::read (values.probeLevel)),
                                     toneHzRange.check (ParameterValues::read (values.toneHz)),
                                     soloProbePhase,
                                     sampleRate);

    // The reference: the probe when one played, else the input.
    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        const auto* source = buffer.getReadPointer (ch);
        auto* ring = soloReference[ch].data();

        for (int i = 0; i < n; ++i)
            ring[(soloWritePos + i) & (soloRingSize - 1)] = source[i];
    }

    soloWritePos += n;

    if (plugin != nullptr)
        runMeasured (*plugin, buffer);

    TapView tap;
    tap.channel0 = soloReference[0].data();
    tap.channel1 = soloReference[1].data();
    tap.channels = juce::jmin (numChannels, 2);
    tap.writePos = soloWritePos;
    tap.fresh = true;
    tap.sineFrequency = frequency;

    linkEndpoint.linkFresh.store (true);
    linkEndpoint.linkInSync.store (true);
    linkEndpoint.linkCountA.store (0);
    linkEndpoint.linkCountB.store (0);
    analyzer.noChain.store (plugin == nullptr);

    comparison.process (buffer, tap, analyzer, readSettings());
}

void VesperineProcessor::runMeasured (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto scratchChannels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    // Grows only for a block larger than prepared.
    scratch.setSize (scratchChannels, n, false, false, true);
    scratch.clear();

    const auto k = juce::jmin (buffer.getNumChannels(), 2);
    const auto mainIn = plugin.getBusCount (true) > 0 ? plugin.getChannelCountOfBus (true, 0) : 0;

    if (k >= 2 && mainIn <= 1)
    {
        // A mono plug-in fed from stereo hears the mid signal.
        scratch.copyFrom (0, 0, buffer.getReadPointer (0), n, 0.5f);
        scratch.addFrom (0, 0, buffer, 1, 0, n, 0.5f);
    }
    else
    {
        for (int j = 0; j < juce::jmin (juce::jmax (1, mainIn), scratchChannels); ++j)
            scratch.copyFrom (j, 0, buffer, juce::jmin (j, k - 1), 0, n);
    }

    midi.clear();
    plugin.processBlock (scratch, midi);

    buffer.copyFrom (0, 0, scratch, 0, 0, n);

    if (k >= 2)
    {
        const auto mainOut = plugin.getBusCount (false) > 0 ? plugin.getChannelCountOfBus (false, 0) : 0;
        buffer.copyFrom (1, 0, scratch, mainOut >= 2 ? 1 : 0, 0, n);
    }
}

} // namespace vesperine
