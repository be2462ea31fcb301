#include "processor/VesperineProcessor.h"

#include "engine/record/SafeValues.h"
#include "hosting/PluginFault.h"
#include "platform/ThreadRules.h"

// The processor's message-thread half, run every 33 ms: it finishes a chain
// restore that setStateInformation left pending, keeps the measured chain's
// latency current, mirrors parameters and state to the benches and hands them
// the settings, and follows a linked instance's probe settings.

namespace vesperine
{

void VesperineProcessor::applyPendingChains()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    std::unique_ptr<juce::XmlElement> taken;

    {
        const juce::ScopedLock guard (chainLock);
        taken = std::move (pendingChains);
    }

    if (taken != nullptr)
        restoreChains (*taken);
}

void VesperineProcessor::timerCallback()
{
    applyPendingChains();

    ++timerTicks;
    const auto stateTick = timerTicks % 30 == 0;
    const auto toneHz = ParameterValues::read (values.toneHz);
    const auto probeLevel = ParameterValues::read (values.probeLevel);

    if (measured != nullptr)
    {
        if (auto* chain = dynamic_cast<ChainInstance*> (measured))
            chain->updateLatency();

        if (difference != nullptr)
            difference->updateLatency();

        // A hosted plug-in may change its latency at any time (a look-ahead
        // setting, say): the host hears of it within a tick.
        updateReportedLatency();

        // A plug-in that faulted is silenced and reads nothing more: the bench
        // keeps measuring the settings it last had while it was sound.
        if (findFaultedPlugin (*measured) == nullptr)
        {
            bench.mirrorParameters (*measured);

            if (stateTick)
                bench.mirrorState (*measured);
        }

        bench.setTestSignal (toneHz, probeLevel);

        // The index holds only while it still names the parameter the user chose.
        auto sweepIndex = -1;

        if (juce::isPositiveAndBelow (editorSettings.sweepParameter, measured->getParameters().size())
            && measured->getParameters()[editorSettings.sweepParameter]->getName (48) == editorSettings.sweepParameterName)
            sweepIndex = editorSettings.sweepParameter;

        bench.setSettingSweep (sweepIndex, editorSettings.sweepSteps);
        bench.setProgramFile (values.currentSource() == Source::audioFile ? juce::File (programFile) : juce::File());
        bench.setViews (benchViews.load(), editorSettings.hammersteinLevel);
    }

    for (size_t i = 0; i < chainBenches.size() && i < chains.size(); ++i)
    {
        auto* chainBench = chainBenches[i].bench.get();
        auto* chainMeasured = chainBench != nullptr ? measuredOfChain (*chains[i]) : nullptr;

        if (chainMeasured == nullptr)
            continue;

        if (findFaultedPlugin (*chainMeasured) == nullptr)
        {
            chainBench->mirrorParameters (*chainMeasured);

            if (stateTick)
                chainBench->mirrorState (*chainMeasured);
        }

        chainBench->setTestSignal (toneHz, probeLevel);
    }

    followLinkSettings();
    noticeStateChanges();
}

//==============================================================================
void VesperineProcessor::restoreChains (const juce::XmlElement& element)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    chainBenches.clear();

    if (onPluginRemoving != nullptr)
        for (auto& chain : chains)
            for (auto& slot : chain->slots)
                onPluginRemoving (slot->instance.get());

    {
        const juce::ScopedLock guard (chainLock);
        measured = nullptr;
        difference.reset();
    }

    benchReloadPending = true;

    // The old chains stay alive until the new measured processor is in place.
    std::vector<std::unique_ptr<ChainInstance>> oldChains;
    std::vector<std::unique_ptr<ChainInstance>> newChains;
    std::vector<juce::Colour> newColours;
    auto created = 0;

    for (auto* chainElement : element.getChildWithTagNameIterator ("CHAIN"))
    {
        auto chain = makeChain ((int) newChains.size() + 1);
        juce::String error;

        if (! chain->restoreFromXml (*chainElement, sampleRate, blockSize, error))
            juce::Logger::outputDebugString ("Vesperine: " + error);

        ++created;

        // Absent or not hexadecimal ("not a colour" would read as a transparent
        // colour that hides the chain): the palette colour of its place.
        const auto colour = parseArgbText (chainElement->getStringAttribute ("colour"));
        newColours.push_back (colour.has_value() ? juce::Colour (*colour) : chainPaletteColour ((int) newChains.size()));
        newChains.push_back (std::move (chain));
    }

    if (newChains.empty())
    {
        newChains.push_back (makeChain (1));
        newColours.push_back (chainPaletteColour (0));
        created = 1;
    }

    {
        const juce::ScopedLock listGuard (chainListLock);
        oldChains.swap (chains);
        chains = std::move (newChains);
        chainColours = std::move (newColours);
        chainsCreated = created;
        playedChain = juce::jlimit (0, (int) chains.size() - 1, element.getIntAttribute ("played", 0));
        againstChain = element.getIntAttribute ("against", -1);
        chainMode = element.getIntAttribute ("mode", 0) == (int) ChainMode::difference ? ChainMode::difference : ChainMode::parallel;
    }

    renumberChains();
    refreshMeasured();
    oldChains.clear();
}

} // namespace vesperine
