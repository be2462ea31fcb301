/*
 * Checks makeBenchPlugin, which turns a bench load (a plug-in description, a state, a sample rate
 * and a block size) into a plug-in instance or into null with an error text. A test builds a
 * Maker, hands its maker to the call, and then examines the instance, the error and the count of
 * layout calls. Chains are rebuilt from the XML held in the state, while a VST3 is created from
 * its description and then given the state. Unusable text, half-arrived states and oversized
 * blocks are covered as well.
 */
#include <gtest/gtest.h>

#include "bench_host/BenchPluginLoader.h"
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"

using namespace vesperine;

namespace
{
// Wraps XML text in the binary form that plug-in states use. The parse result is dereferenced
// unchecked, so the text must be well-formed XML.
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

/** The bench program's own maker (real rig builder), counting layout choices. */
struct Maker
{
    // Declared before maker, whose initialiser takes it; members are built in the order of their
    // declaration.
    juce::AudioPluginFormatManager formats;
    int layouts = 0;
    // Both lambdas hold this, so a Maker has to stay where it was built.
    BenchPluginMaker maker { formats,
                             [this] (const juce::MemoryBlock& description, double rate, int block, juce::String& error)
                                 -> std::unique_ptr<juce::AudioPluginInstance> {
                                 return buildRigFromDescription (description, &formats, rate, block, error);
                             },
                             [this] (juce::AudioPluginInstance&) { ++layouts; } };

    // The formats are added after maker was built. That is early enough, because the rig lambda
    // uses them when it is called, not when it is made.
    Maker() { formats.addDefaultFormats(); }
};
} // namespace

TEST (BenchPluginLoader, FailuresCarryThePlainTextOfTheirCause)
{
    struct Case
    {
        juce::String description;
        juce::MemoryBlock state;
        // The exact error text; an empty one means that the load fails without giving a reason.
        juce::String expected;
    };

    juce::PluginDescription missing;
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nonexistent/Nothing.vst3";
    missing.name = "Nothing";

    // The four-byte state is shorter than the eight-byte header of the binary form, so no XML can
    // be read from it. The same missing VST3 appears twice: inside a chain's slot its error gains
    // the plug-in's name in front, loaded directly it does not.
    const std::vector<Case> cases {
        { "this is not XML", {}, {} },
        { "<SOMETHING/>", {}, {} },
        { chainDescription(), {}, "The chain's description didn't arrive whole." },
        { chainDescription(), juce::MemoryBlock ("\x21\x43\x01\x00", 4), "The chain's description didn't arrive whole." },
        { chainDescription(), binaryXml ("<OTHER/>"), "The chain's description wasn't one Vesperine knows." },
        { chainDescription(), binaryXml ("<DIFFERENCE><CHAIN/></DIFFERENCE>"), "The chain's description wasn't one Vesperine knows." },
        { chainDescription(), binaryXml ("<CHAIN><SLOT>" + missing.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()) + "</SLOT></CHAIN>"),
          "Nothing didn't start: No compatible plug-in format exists for this plug-in" },
        { missing.createXml()->toString(), {}, "No compatible plug-in format exists for this plug-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description + " / " + c.expected);
        // A new Maker and an empty error for each case keep one case's text from passing for the
        // next one's.
        Maker m;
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
    ASSERT_NE (dynamic_cast<ChainInstance*> (rig.get()), nullptr);
    EXPECT_EQ (rig->getName(), "Empty");
    EXPECT_EQ (rig->getSampleRate(), 44100.0);
    EXPECT_EQ (rig->getBlockSize(), 256);
    // The layout step is not run for a chain; the VST3 test below expects it once.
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
        // The state is taken before source goes out of scope, so the plug-in made below can have
        // the chosen behaviour only from these bytes.
        source->getStateInformation (state);
    }

    juce::String error;
    auto plugin = makeBenchPlugin ({ types[0]->createXml()->toString(), state, 48000.0, 512 }, m.maker, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (m.layouts, 1);

    // The latency is read after preparation; 64 samples show that the state's behaviour was taken
    // over.
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 64);
    plugin->releaseResources();
}

TEST (BenchPluginLoader, ADescriptionThatIsNotUtf8IsRefusedBeforeAnyParse)
{
    // Text that once kept the framework's XML parser busy for good, as the
    // link's reader hands on its bytes unchecked.
    juce::MemoryBlock bytes;
    const auto file = juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("hosting").getChildFile ("regressions/plugins-xml-parser-runaway.xml");
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Appends the literal's terminating zero, since CharPointer_UTF8 reads up to a zero and the
    // file's bytes bring none of their own.
    bytes.append ("", 1);

    Maker m;
    juce::String error;
    EXPECT_EQ (makeBenchPlugin ({ juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData()))), {}, 48000.0, 512 },
                                m.maker, error),
               nullptr);
    // The refusal gives no reason, like the text that is not XML in the table of failures.
    EXPECT_TRUE (error.isEmpty());
}

TEST (BenchPluginLoader, ABlockSizeBeyondAnyHostsIsHeldToTheInspectorsLargest)
{
    Maker m;
    juce::String error;
    auto rig = makeBenchPlugin ({ chainDescription(), binaryXml ("<CHAIN name=\"Empty\"/>"), 44100.0, 1000000000 }, m.maker, error);

    ASSERT_NE (rig, nullptr) << error;
    // A request of 1000000000 samples comes out as 1048576.
    EXPECT_EQ (rig->getBlockSize(), 1 << 20);
}
