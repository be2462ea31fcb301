#include <gtest/gtest.h>

#include "bench_host/BenchPluginLoader.h"
#include "fixtures/FixtureProcessors.h"

using namespace vesperine;

namespace
{
    juce::MemoryBlock binaryXml (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }

    juce::String chainDescription()
    {
        juce::PluginDescription d;
        d.name = "Empty";
        d.pluginFormatName = vesperineChainFormatName;
        d.fileOrIdentifier = "Empty";
        return d.createXml()->toString();
    }

    /** A rig stand-in that remembers how it was prepared. */
    struct PreparedRig final : public fixtures::FixtureInstance
    {
        PreparedRig() : FixtureInstance ("Rig") {}
        float processSample (int, float x) override { return x; }
        void prepareToPlay (double rate, int block) override { preparedRate = rate; preparedBlock = block; }
        double preparedRate = 0.0;
        int preparedBlock = 0;
    };

    struct Maker
    {
        juce::AudioPluginFormatManager formats;
        juce::StringArray rigRoots;
        juce::String rigError;
        bool rigBuilds = true;
        int layouts = 0;
        BenchPluginMaker maker { formats,
                                 [this] (const juce::XmlElement& root, double rate, int block, juce::String& error)
                                     -> std::unique_ptr<juce::AudioPluginInstance>
                                 {
                                     rigRoots.add (root.getTagName() + " " + juce::String (rate) + " " + juce::String (block));
                                     error = rigError;
                                     if (! rigBuilds)
                                         return {};
                                     return std::make_unique<PreparedRig>();
                                 },
                                 [this] (juce::AudioPluginInstance&) { ++layouts; } };

        Maker()     { formats.addDefaultFormats(); }
    };
}

TEST (BenchPluginLoader, FailuresCarryThePlainTextOfTheirCause)
{
    // rigError set: the rig builder fails with that text; "-": it fails without one.
    struct Case { juce::String description; juce::MemoryBlock state; juce::String rigError; juce::String expected; };

    juce::PluginDescription missing;
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nonexistent/Nothing.vst3";
    missing.name = "Nothing";

    const std::vector<Case> cases {
        { "this is not XML", {}, {}, {} },
        { "<SOMETHING/>", {}, {}, {} },
        { chainDescription(), {}, {}, "The chain's description didn't arrive whole." },
        { chainDescription(), juce::MemoryBlock ("\x21\x43\x01\x00", 4), {}, "The chain's description didn't arrive whole." },
        { chainDescription(), binaryXml ("<OTHER/>"), {}, "The chain's description wasn't one Vesperine knows." },
        { chainDescription(), binaryXml ("<DIFFERENCE><CHAIN/></DIFFERENCE>"), "-", "The chain's description wasn't one Vesperine knows." },
        { chainDescription(), binaryXml ("<CHAIN/>"), "Fixture didn't start.", "Fixture didn't start." },
        { missing.createXml()->toString(), {}, {}, "No compatible plug-in format exists for this plug-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description + " / " + c.expected);
        Maker m;
        m.rigBuilds = c.rigError.isEmpty();
        m.rigError = c.rigError == "-" ? juce::String() : c.rigError;
        juce::String error;

        EXPECT_EQ (makeBenchPlugin ({ c.description, c.state, 48000.0, 512 }, m.maker, error), nullptr);
        EXPECT_EQ (error, c.expected);
    }
}

TEST (BenchPluginLoader, RigsAreRebuiltFromTheirDescriptionAndPrepared)
{
    Maker m;
    juce::String error;
    auto rig = makeBenchPlugin ({ chainDescription(), binaryXml ("<CHAIN name=\"Empty\"/>"), 44100.0, 256 }, m.maker, error);

    ASSERT_NE (rig, nullptr);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (m.rigRoots, juce::StringArray ("CHAIN 44100 256"));
    auto* prepared = dynamic_cast<PreparedRig*> (rig.get());
    ASSERT_NE (prepared, nullptr);
    EXPECT_EQ (prepared->preparedRate, 44100.0);
    EXPECT_EQ (prepared->preparedBlock, 256);
    EXPECT_EQ (m.layouts, 0);
}

TEST (BenchPluginLoader, AVst3IsCreatedGivenItsLayoutAndItsState)
{
    Maker m;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    // The state of the fixture with its delay behaviour chosen.
    juce::MemoryBlock state;
    {
        juce::String error;
        auto source = m.formats.createPluginInstance (*types[0], 48000.0, 512, error);
        ASSERT_NE (source, nullptr) << error;
        for (auto* p : source->getParameters())
            if (p->getName (64) == "Behaviour")
                p->setValueNotifyingHost (1.0f / 6.0f);
        source->getStateInformation (state);
    }

    juce::String error;
    auto plugin = makeBenchPlugin ({ types[0]->createXml()->toString(), state, 48000.0, 512 }, m.maker, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (m.layouts, 1);

    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 64);
    plugin->releaseResources();
}
