/*
 * Builds, prepares and dismantles the processor, and keeps link membership and reported latency in
 * step with its settings. A role or link change updates the membership at once and leaves the
 * latency to handleAsyncUpdate; other probe changes go out through the link slot. prepareToPlay
 * readies the audio side on the calling thread, reports the latency, then hands the benches their
 * rate through callOnMessageThread. That function and handleAsyncUpdate drain the same job queue.
 */
#include "processor/VesperineProcessor.h"

#include "hosting/vst2/Vst2Format.h"
#include "hosting/OutsideText.h"
#include "platform/ThreadRules.h"

namespace vesperine
{

VesperineProcessor::VesperineProcessor()
    : ProcessorDefaults (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VESPERINE", createParameterLayout()),
      linkEndpoint (*parameters.getParameter (ParameterIds::probe),
                    *parameters.getParameter (ParameterIds::probeLevel),
                    *parameters.getParameter (ParameterIds::toneHz)),
      values (parameters)
{
    // The framework builds the tree in the order of the IDs; hosts and saved
    // states read the parameters in the layout's order.
    const auto& order = getParameters();

    // Pass i puts parameter i's child at index i, behind those already placed: with children link,
    // probe, role and a layout of role, link, probe, pass 0 moves role from 2 to 0 and the others
    // then stay put.
    for (int i = 0; i < order.size(); ++i)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (order[i]))
            if (const auto child = parameters.state.getChildWithProperty ("id", parameter->getParameterID()); child.isValid())
                parameters.state.moveChild (parameters.state.indexOf (child), i, nullptr);

    analyzer.startThread();

    linkSlotTable();
    // Runs before the listeners are registered, so setting role and link here does not reach
    // parameterChanged; the membership is taken explicitly further down.
    chooseAutomaticRole();

    // Allocated at full length here, so that the audio thread need not grow them.
    for (auto& ring : soloReference)
        ring.assign ((size_t) soloRingSize, 0.0f);

    formatManager.addFormat (new juce::VST3PluginFormat());
    formatManager.addFormat (new Vst2Format());

    // The list must never be empty, and a chain's colour sits at the chain's own index, so both
    // are appended together.
    chains.push_back (makeChain (1));
    chainColours.push_back (chainPaletteColour (chainsCreated++));

    for (auto* id : listenedIds)
        parameters.addParameterListener (id, this);

    updateLinkMembership();
    startTimer (33);
}

VesperineProcessor::~VesperineProcessor()
{
    // Callbacks stop first, since a tick or an update could reach members already torn down. Jobs
    // still queued are dropped.
    stopTimer();
    cancelPendingUpdate();
    chainBenches.clear();
    bench.unload();

    {
        // `measured` owns nothing and may point at `difference` or into a chain, so it is cleared
        // before either is destroyed.
        const juce::ScopedLock guard (chainLock);
        measured = nullptr;
        difference.reset();
    }

    {
        const juce::ScopedLock listGuard (chainListLock);
        chains.clear();
    }

    // Done before leaving the link: a later role or link change would call updateMembership for an
    // instance that has left.
    for (auto* id : listenedIds)
        parameters.removeParameterListener (id, this);

    linkEndpoint.leave();
}

void VesperineProcessor::chooseAutomaticRole()
{
    // An instance added where an A waits alone becomes that A's B; otherwise Solo.
    const auto waitingLink = LinkEndpoint::findWaitingA();
    auto* role = parameters.getParameter (ParameterIds::role);
    auto* link = parameters.getParameter (ParameterIds::link);

    // The setter takes a value from 0 to 1, hence the conversion. A waiting A on link 3 gives B
    // and 3; a negative result gives Solo and link 0.
    role->setValueNotifyingHost (role->convertTo0to1 ((float) (waitingLink >= 0 ? Role::b : Role::solo)));
    link->setValueNotifyingHost (link->convertTo0to1 ((float) juce::jmax (0, waitingLink)));
}

//==============================================================================
bool VesperineProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void VesperineProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const auto capacity = juce::jmax (4096, maximumBlockSize);

    comparison.prepare (newSampleRate, maximumBlockSize);
    // A rate of zero or less becomes 48000 for the analyser; the restart is requested after the
    // rate is stored.
    analyzer.sampleRate.store (newSampleRate > 0.0 ? newSampleRate : 48000.0);
    analyzer.restartRequest.store (true);

    linkEndpoint.resetReader();
    soloProbePhase = tapProbePhase = 0.0;
    // -1 matches no role or link, so the next block counts as a change of both.
    lastRole = lastLink = -1;
    blockSize = maximumBlockSize;

    {
        // The list lock first: the message thread may be changing the chain list.
        const juce::ScopedLock listGuard (chainListLock);
        const juce::ScopedLock guard (chainLock);
        auto channels = 2;

        for (auto& chain : chains)
            chain->prepareToPlay (newSampleRate, maximumBlockSize);

        if (difference != nullptr)
            difference->prepareToPlay (newSampleRate, maximumBlockSize);

        if (measured != nullptr)
            channels = juce::jmax (2, measured->getTotalNumInputChannels(), measured->getTotalNumOutputChannels());

        // The contents are not kept and the old allocation is reused where it suffices, so the
        // buffer must be cleared.
        scratch.setSize (channels, capacity, false, false, true);
        scratch.clear();
    }

    // Called with chainLock released, because latencyLock must be taken before it, and before the
    // bypass delay is sized from the result: at 48000 Hz that gets 96000 samples unless the
    // latency is longer.
    updateReportedLatency();

    // Room for the latency reported now and for what a plug-in added later
    // usually brings; a longer one is held to it while bypassed.
    bypassDelay.prepare (2, juce::jmax (reportedLatency.load(), (int) (bypassRoomSeconds * sampleRate.load())));
    bypassedBlock.setSize (2, maximumBlockSize);

    // The benches are the message thread's, whichever thread the host prepares on.
    callOnMessageThread ([this, newSampleRate, maximumBlockSize] { setBenchSampleRates (newSampleRate, maximumBlockSize); });
}

void VesperineProcessor::setBenchSampleRates (double rate, int block)
{
    bench.setSampleRate (rate, block);

    // Entries of played or empty chains hold no bench.
    for (auto& entry : chainBenches)
        if (entry.bench != nullptr)
            entry.bench->setSampleRate (rate, block);
}

void VesperineProcessor::updateReportedLatency()
{
    // The host's prepareToPlay and the message thread's updates each read and
    // set the framework's latency: one at a time.
    const juce::ScopedLock latencyGuard (latencyLock);
    int measuredLatency = MonitorAndMatch::processedDelaySamples;

    {
        const juce::ScopedLock guard (chainLock);

        // Under chainLock, so that `measured` cannot be replaced between the test and the call. A
        // plug-in with 256 samples makes 320 in Solo.
        if (measured != nullptr)
            measuredLatency += measured->getLatencySamples();
    }

    const auto role = values.currentRole();
    const auto latency = role == Role::a ? 0 : role == Role::b ? MonitorAndMatch::processedDelaySamples
                                                               : measuredLatency;

    reportedLatency.store (latency);

    // The host is told only of a change, and after chainLock is released, so its response cannot
    // make the audio thread's try fail.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

Role VesperineProcessor::getRole() const noexcept
{
    return values.currentRole();
}

//==============================================================================
void VesperineProcessor::updateLinkMembership()
{
    linkEndpoint.updateMembership (values.currentRole(), ParameterValues::nearest (values.link));
}

void VesperineProcessor::followLinkSettings()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    linkEndpoint.followLinkSettings (usesLink (values.currentRole()), ParameterValues::nearest (values.link));
}

void VesperineProcessor::parameterChanged (const juce::String& parameterId, float)
{
    if (parameterId == ParameterIds::role || parameterId == ParameterIds::link)
    {
        // This may run on whichever thread set the parameter, so only the membership is updated
        // here; the latency waits for the message thread.
        updateLinkMembership();
        triggerAsyncUpdate();
        return;
    }

    // The flag is set while settings from the link are being applied; publishing those again would
    // echo them between instances.
    if (usesLink (values.currentRole()) && ! linkEndpoint.applyingLinkSettings.load())
        linkEndpoint.publishProbeSettings (ParameterValues::nearest (values.link));
}

void VesperineProcessor::handleAsyncUpdate()
{
    // Jobs go first, as a restored state can change the role and chains the latency is computed
    // from. Several triggers may merge into one call, so the whole queue is run.
    runHandedOverJobs();
    updateReportedLatency();
}

//==============================================================================
void VesperineProcessor::callOnMessageThread (std::function<void()> job)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        // What was handed over earlier goes first.
        runHandedOverJobs();
        job();
        return;
    }

    {
        const juce::ScopedLock guard (handOverLock);
        // Queued before the trigger, so that the update it causes finds the job.
        handedOver.push_back (std::move (job));
    }

    triggerAsyncUpdate();
}

void VesperineProcessor::runHandedOverJobs()
{
    // Swapping the queue out lets jobs run without handOverLock: other threads can go on queueing,
    // and a job that hands over more work does not alter the vector being walked.
    std::vector<std::function<void()>> jobs;

    {
        const juce::ScopedLock guard (handOverLock);
        jobs.swap (handedOver);
    }

    for (auto& job : jobs)
        job();
}

} // namespace vesperine
