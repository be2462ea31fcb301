#pragma once

#include "hosting/FakeBenchExecutable.h"
#include "hosting/FixtureFormat.h"
#include "processor/VesperineProcessor.h"
#include "ProcessorTestRig.h"
#include "hosting/bench/BenchLink.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** What the chain, measured-rig, timer and state tests share. */
namespace vesperine::test
{

//==============================================================================
/** Creates processors under a given plug-in wrapper type while it lives. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

/** A fixture with one parameter, "Amount", whose state text tests can set. */
class AmountFixture final : public fixtures::FixtureInstance
{
public:
    explicit AmountFixture (juce::String fixtureName = "Amount") : FixtureInstance (std::move (fixtureName))
    {
        addHostedParameter (std::make_unique<TestParameter> ("Amount"));
    }
};

//==============================================================================
/** A processor (wrapper type chosen at creation) whose format manager also makes
    the fixtures "Gain", "Amount" and "Drive" (both with one parameter, "Amount"),
    so that chains of them can be saved and restored.
*/
struct ChainRig
{
    explicit ChainRig (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
    {
        {
            const ScopedWrapperType wrapper (type);
            processor = std::make_unique<VesperineProcessor>();
        }

        processor->analyzer.stopThread (3000);
        processor->prepareToPlay (48000.0, 64);

        fixtures = new FixtureFormat();
        fixtures->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); });
        fixtures->add ("Amount", [] { return std::make_unique<AmountFixture>(); });
        fixtures->add ("Drive", [] { return std::make_unique<AmountFixture> ("Drive"); });
        processor->formatManager.addFormat (fixtures);
        processor->onChainsChanged = [this] { ++refreshes; };
    }

    VesperineProcessor& operator*() const { return *processor; }
    VesperineProcessor* operator->() const { return processor.get(); }

    static juce::PluginDescription describe (const juce::String& fixtureName)
    {
        juce::PluginDescription d;
        d.name = fixtureName;
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:" + fixtureName;
        return d;
    }

    /** Appends a fixture to a chain, expecting it to be accepted. */
    void add (int chainIndex, const juce::String& fixtureName)
    {
        juce::String error;
        EXPECT_TRUE (processor->addPluginToChain (chainIndex, describe (fixtureName), error)) << error;
    }

    juce::AudioPluginInstance& slot (int chainIndex, int slotIndex) const
    {
        return *processor->chains[(size_t) chainIndex]->slots[(size_t) slotIndex]->instance;
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> saveXml() const
    {
        const auto block = save();
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    void restore (const juce::XmlElement& xml) const { restoreState (*processor, xml); }

    /** Runs the message loop until the processor's timer has applied a pending restore. */
    bool tickUntilRestored() const
    {
        return runMessageLoopUntil ([this] {
            const juce::ScopedLock guard (processor->chainLock);
            return processor->pendingChains == nullptr;
        },
                                    3000);
    }

    std::unique_ptr<VesperineProcessor> processor;
    FixtureFormat* fixtures = nullptr;
    int refreshes = 0;
};

/** A plug-in that the bench takes for a VST3 in the fixture bundle. */
inline std::unique_ptr<juce::AudioPluginInstance> makeLookalike()
{
    return std::make_unique<Vst3Lookalike> (VESPERINE_FIXTURE_VST3);
}

} // namespace vesperine::test
