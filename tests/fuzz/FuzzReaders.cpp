#include "fuzz/FuzzReaders.h"

#include "bench_host/BenchDispatch.h"
#include "bench_host/BenchPluginLoader.h"
#include "engine/record/BenchResults.h"
#include "hosting/BenchLink.h"
#include "hosting/BenchRemote.h"
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/FixtureFormat.h"
#include "hosting/HostedLayout.h"
#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"
#include "hosting/PluginCatalogue.h"
#include "hosting/Vst2Instance.h"
#include "platform/ChildLinkCoordinator.h"
#include "platform/LinkPipe.h"
#include "processor/VesperineProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesperine::fuzz
{

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "Fuzz check failed: %s\n", what);
        std::abort();
    }
}

namespace
{

constexpr double fuzzRate = 48000.0;

/** Byte for byte (the framework's comparison of two empty blocks hands null to memcmp). */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
constexpr int fuzzBlock = 64;

//==============================================================================
// The in-process plug-ins that every description and state may ask for.

class AmountFixture final : public fixtures::FixtureInstance
{
public:
    AmountFixture() : FixtureInstance ("Amount") { addHostedParameter (std::make_unique<test::TestParameter> ("Amount")); }
};

juce::AudioPluginFormat* makeFixtureFormat()
{
    auto* format = new test::FixtureFormat();
    format->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); });
    format->add ("Amount", [] { return std::make_unique<AmountFixture>(); });
    return format;
}

juce::AudioPluginFormatManager& fixtureFormats()
{
    static juce::AudioPluginFormatManager formats;
    static const bool added = [] {
        formats.addFormat (makeFixtureFormat());
        return true;
    }();
    juce::ignoreUnused (added);
    return formats;
}

juce::PluginDescription describeFixture (const juce::String& name)
{
    juce::PluginDescription d;
    fixtures::GainFixture().fillInPluginDescription (d);
    d.name = d.descriptiveName = name;
    d.fileOrIdentifier = "fixture:" + name;
    return d;
}

std::unique_ptr<ChainInstance> makeFixtureChain()
{
    auto chain = std::make_unique<ChainInstance> (&fixtureFormats());
    chain->addSlot (std::make_unique<fixtures::GainFixture> (0.5f), {});
    chain->addSlot (std::make_unique<AmountFixture>(), {});
    chain->prepareToPlay (fuzzRate, fuzzBlock);
    return chain;
}

/** Runs one block of noise through a plug-in prepared at the fuzzing rate. */
void processOneBlock (juce::AudioProcessor& plugin)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     fuzzBlock);
    juce::Random random (1);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

//==============================================================================
// Bytes as the framework's links carry them.

/** Reads a byte range front to back, as a pipe would hand it over. */
struct ByteCursor
{
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;

    bool read (void* destination, size_t n)
    {
        if (n > size - position)
            return false;

        std::memcpy (destination, data + position, n);
        position += n;
        return true;
    }
};

void appendLinkFrame (juce::MemoryBlock& stream, const juce::MemoryBlock& message)
{
    const auto frame = platform::makeLinkFrame (platform::childLinkMagic, message);
    stream.append (frame.getData(), frame.getSize());
}

/** The frames of one message as one end sends it (chunked when long). */
std::vector<juce::MemoryBlock> framesOf (const juce::MemoryBlock& message)
{
    std::vector<juce::MemoryBlock> frames;
    BenchLinkSender sender ([&frames] (const juce::MemoryBlock& frame) {
        frames.push_back (frame);
        return true;
    });
    sender.setConnected (true);
    sender.send (message);
    return frames;
}

/** The worker's frames as the fuzzer writes them: a 16-bit little-endian
    length before each (the framework has read the sizes already), the last
    frame taking whatever is left.
*/
std::vector<juce::MemoryBlock> splitWorkerFrames (const std::uint8_t* data, size_t size)
{
    std::vector<juce::MemoryBlock> frames;
    size_t position = 0;

    while (position < size)
    {
        size_t length = size - position;

        if (length >= 2)
        {
            length = juce::jmin ((size_t) (data[position] | (data[position + 1] << 8)), length - 2);
            position += 2;
        }

        frames.emplace_back (data + position, length);
        position += length;
    }

    return frames;
}

void appendWorkerFrames (juce::MemoryBlock& stream, const juce::MemoryBlock& message)
{
    for (auto& frame : framesOf (message))
    {
        const std::uint8_t length[2] { (std::uint8_t) (frame.getSize() & 0xff), (std::uint8_t) (frame.getSize() >> 8) };
        stream.append (length, 2);
        stream.append (frame.getData(), frame.getSize());
    }
}

//==============================================================================
// The bench record.

bool readRecord (const std::uint8_t* data, size_t size)
{
    static const auto record = std::make_unique<BenchResults>();

    if (! readBenchResults (data, size, *record))
        return false;

    // What was accepted has been made safe: written again, it reads back the same.
    const auto written = writeBenchResults (*record);
    const auto again = std::make_unique<BenchResults>();
    check (readBenchResults (written.getData(), written.getSize(), *again), "an accepted record, written again, is refused");
    check (sameBytes (writeBenchResults (*again), written), "an accepted record changes when written again");
    return true;
}

std::vector<juce::MemoryBlock> recordSeeds()
{
    const auto record = std::make_unique<BenchResults>();
    std::vector<juce::MemoryBlock> seeds { writeBenchResults (*record) };

    record->measured = 1;
    record->levelChangeDb = -3.5f;
    record->settingSweep.parameterName = "Drive";
    seeds.push_back (writeBenchResults (*record));
    return seeds;
}

//==============================================================================
// The plug-in side's end of the bench link: the pipe's framing, the chunks and
// what the bench program sends back.

bool readFromBench (const std::uint8_t* data, size_t size)
{
    Bench::Remote remote (Bench::defaultLimitSeconds);
    BenchMessageAssembler assembler (maxMessageFromBench);
    ByteCursor cursor { data, size };
    auto messages = 0;

    platform::readLinkFrames (
        platform::childLinkMagic,
        (size_t) maxMessageFromBench,
        [&cursor] (void* destination, size_t n) { return cursor.read (destination, n); },
        [&] (const juce::MemoryBlock& frame) {
        juce::MemoryBlock message;

        if (assembler.add (frame, message) == BenchMessageAssembler::Outcome::whole)
        {
            remote.handleBenchMessage (message);
            ++messages;
        }

        return true;
        });

    const auto record = std::make_unique<BenchResults>();
    remote.copyResults (*record);
    check (remote.getStatusText().length() >= 0 && remote.getProblemText().length() >= 0, "unreadable texts");
    return messages > 0 && cursor.position == size;
}

std::vector<juce::MemoryBlock> fromBenchSeeds()
{
    const auto record = std::make_unique<BenchResults>();
    record->measured = 1;
    const auto results = encodeBenchResults (true, 42, writeBenchResults (*record));

    juce::MemoryBlock everything;

    for (auto& message : { encodeBenchProcessId (4242), encodeBenchStatus ("Measuring the response"), results,
                           encodeBenchLoadError ("no such plugin") })
        for (auto& frame : framesOf (message))
            appendLinkFrame (everything, frame);

    juce::MemoryBlock status;
    appendLinkFrame (status, encodeBenchStatus ("Idle"));
    return { everything, status };
}

//==============================================================================
// The bench program's end: the chunks and every command, with plug-ins made
// only by the fixture format.

class FixtureCommands final : public BenchCommands
{
public:
    bool load (const BenchLoad& load, juce::String& error) override
    {
        auto made = makeBenchPlugin (load, maker, error);

        if (made == nullptr)
            return false;

        plugin = std::move (made);
        plugin->prepareToPlay (fuzzRate, fuzzBlock);
        processOneBlock (*plugin);
        ++loaded;
        return true;
    }

    void unload (double, int) override { plugin.reset(); }

    void setParameterValues (const std::vector<float>& values) override
    {
        if (plugin != nullptr)
            for (size_t i = 0; i < values.size() && i < (size_t) plugin->getParameters().size(); ++i)
                if (std::isfinite (values[i]))
                    plugin->getParameters()[(int) i]->setValue (juce::jlimit (0.0f, 1.0f, values[i]));
    }

    void setState (const juce::MemoryBlock& state) override
    {
        if (plugin != nullptr)
            plugin->setStateInformation (state.getData(), (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max()));
    }

    void setTestSignal (float, float) override {}
    void setSettingSweep (int, int) override {}
    void setProgramFile (const juce::File& file) override { check (file.getFullPathName().length() >= 0, "unreadable path"); }
    void setSampleRate (double, int) override {}
    void setViews (int, float) override {}

private:
    BenchPluginMaker maker { fixtureFormats(),
                             [] (const juce::MemoryBlock& description, double rate, int block, juce::String& error) {
        return std::unique_ptr<juce::AudioPluginInstance> (
            buildRigFromDescription (description, &fixtureFormats(), rate, block, error));
                            },
                             [] (juce::AudioPluginInstance& instance) { configureHostedLayout (instance); } };
    std::unique_ptr<juce::AudioPluginInstance> plugin;

public:
    int loaded = 0;
};

bool readToBench (const std::uint8_t* data, size_t size)
{
    FixtureCommands commands;
    auto replies = 0;
    BenchDispatcher dispatcher (&commands, [&replies] (const juce::MemoryBlock&) {
        ++replies;
        return true;
    });
    BenchMessageAssembler assembler (maxMessageToBench);

    for (auto& frame : splitWorkerFrames (data, size))
    {
        juce::MemoryBlock message;

        switch (assembler.add (frame, message))
        {
            case BenchMessageAssembler::Outcome::whole: dispatcher.dispatch (message); break;
            case BenchMessageAssembler::Outcome::tooLarge: dispatcher.dispatchTooLarge (message); break;
            case BenchMessageAssembler::Outcome::pending: break;
        }
    }

    return commands.loaded > 0;
}

juce::MemoryBlock chainDescription()
{
    juce::MemoryBlock state;
    makeFixtureChain()->getStateInformation (state);
    return state;
}

juce::MemoryBlock differenceDescription()
{
    DifferenceInstance difference (makeFixtureChain(), makeFixtureChain());
    juce::MemoryBlock state;
    difference.getStateInformation (state);
    return state;
}

std::vector<juce::MemoryBlock> toBenchSeeds()
{
    juce::PluginDescription chainAsPlugin;
    makeFixtureChain()->fillInPluginDescription (chainAsPlugin);

    const auto fixtureLoad = encodeBenchLoad ({ describeFixture ("Amount").createXml()->toString(), { "x", 1 }, fuzzRate, fuzzBlock });
    const auto chainLoad = encodeBenchLoad ({ chainAsPlugin.createXml()->toString(), chainDescription(), fuzzRate, fuzzBlock });

    juce::MemoryBlock session;

    for (auto& message : { encodeBenchSampleRate ({ 44100.0, 128 }), fixtureLoad, encodeBenchParameterValues ({ 0.25f }),
                           encodeBenchState ({ "settings", 8 }), encodeBenchTestSignal ({ 1000.0f, -12.0f }),
                           encodeBenchSettingSweep ({ 0, 9 }), encodeBenchProgramFile ("/tmp/music.wav"),
                           encodeBenchViews ({ 7, -6.0f }), encodeBenchUnload() })
        appendWorkerFrames (session, message);

    juce::MemoryBlock chain;
    appendWorkerFrames (chain, chainLoad);
    return { session, chain };
}

//==============================================================================
// Chain descriptions: rebuilt as the bench program does, and restored as a
// host's saved state into a chain and a difference that hold plug-ins.

bool readChainDescription (const std::uint8_t* data, size_t size)
{
    juce::String error;
    auto built = false;

    if (auto rig = buildRigFromDescription ({ data, size }, &fixtureFormats(), fuzzRate, fuzzBlock, error))
    {
        processOneBlock (*rig);
        juce::MemoryBlock saved;
        rig->getStateInformation (saved);
        built = true;
    }
    else
    {
        check (error.isNotEmpty(), "a description refused without a reason");
    }

    // Bytes that are not a description leave a rig as it was (as the rig's
    // own tests show); only the others are worth building rigs for.
    if (parseOutsideXmlBinary (data, (int) size) == nullptr)
        return built;

    const auto restoreAndSave = [data, size] (juce::AudioPluginInstance& instance) {
        instance.setStateInformation (data, (int) size);
        processOneBlock (instance);
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        check (parseOutsideXmlBinary (saved.getData(), (int) saved.getSize()) != nullptr, "a restored rig saves a state it cannot read");
    };

    restoreAndSave (*makeFixtureChain());

    DifferenceInstance difference (makeFixtureChain(), makeFixtureChain());
    difference.prepareToPlay (fuzzRate, fuzzBlock);
    restoreAndSave (difference);
    return built;
}

std::vector<juce::MemoryBlock> chainDescriptionSeeds()
{
    return { chainDescription(), differenceDescription() };
}

//==============================================================================
// The processor's state, with the chains rebuilt as the timer rebuilds them.

struct FuzzProcessor
{
    FuzzProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VesperineProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        processor->analyzer.stopThread (3000);
        processor->prepareToPlay (fuzzRate, fuzzBlock);
        processor->formatManager.addFormat (makeFixtureFormat());
    }

    std::unique_ptr<VesperineProcessor> processor;
};

bool readProcessorState (const std::uint8_t* data, size_t size)
{
    static FuzzProcessor fuzzProcessor;
    auto& processor = *fuzzProcessor.processor;

    processor.setStateInformation (data, (int) size);
    processor.applyPendingChains();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    check (parseOutsideXmlBinary (saved.getData(), (int) saved.getSize()) != nullptr, "a restored processor saves a state it cannot read");
    return ! processor.chains.empty() && ! processor.chains.front()->slots.empty();
}

juce::MemoryBlock savedProcessorState()
{
    FuzzProcessor fuzzProcessor;
    auto& processor = *fuzzProcessor.processor;
    juce::String error;
    processor.addPluginToChain (0, describeFixture ("Gain"), error);
    processor.addPluginToChain (0, describeFixture ("Amount"), error);

    StoredCurve curve;
    curve.name = "Before";
    curve.colour = juce::Colours::orange;
    curve.magnitudeDb.fill (-1.5f);
    curve.pointValid.fill (1);
    processor.storedCurves.push_back (curve);

    juce::MemoryBlock plain;
    processor.getStateInformation (plain);
    return plain;
}

std::vector<juce::MemoryBlock> processorStateSeeds()
{
    return { savedProcessorState() };
}

std::vector<juce::MemoryBlock> damagedProcessorStates()
{
    const auto plain = savedProcessorState();

    // The same state with byte counts that no text of its length can hold:
    // negative, larger than the characters after the ".", and past 32 bits.
    const auto damaged = [&plain] (const juce::String& count) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize());

        for (auto* element : { xml->getChildByName ("CURVES"), xml->getChildByName ("CHAINS") })
        {
            if (element == nullptr)
                continue;

            for (auto* child : element->getChildIterator())
            {
                for (auto* attribute : { "magnitude", "phase", "valid" })
                    if (child->hasAttribute (attribute))
                        child->setAttribute (attribute, count + child->getStringAttribute (attribute).fromFirstOccurrenceOf (".", true, false));

                for (auto* slot : child->getChildWithTagNameIterator ("SLOT"))
                    slot->setAttribute ("state", count + ".eC5Z");
            }
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };

    return { damaged ("-1"), damaged ("-2147483648"), damaged ("4000000"), damaged ("4294967300"),
             damaged ("99999999999999999999") };
}

//==============================================================================
// A VST2 plug-in's state in Vesperine's "VS2D" form, read into an in-process
// stand-in for a VST2 effect (chunk form and parameter form).

class StandInEffect
{
public:
    explicit StandInEffect (bool chunkForm)
    {
        effect.magic = vst2::effectMagic;
        effect.dispatcher = dispatch;
        effect.setParameter = [] (vst2::Effect* e, std::int32_t index, float value) {
            if (juce::isPositiveAndBelow (index, numParams))
                self (e).parameters[(size_t) index] = value;
        };
        effect.getParameter = [] (vst2::Effect* e, std::int32_t index) {
            return juce::isPositiveAndBelow (index, numParams) ? self (e).parameters[(size_t) index] : 0.0f;
        };
        effect.processReplacing = [] (vst2::Effect*, float**, float**, std::int32_t) {};
        effect.numPrograms = 4;
        effect.numParams = numParams;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = vst2::effFlagsCanReplacing | (chunkForm ? vst2::effFlagsProgramChunks : 0);
        effect.object = this;

        juce::PluginDescription d;
        d.name = chunkForm ? "Chunked" : "Parameters";
        d.pluginFormatName = "VST2";
        instance = std::make_unique<Vst2Instance> (nullptr, &effect, d);
    }

    ~StandInEffect() { instance.reset(); }

    juce::AudioPluginInstance& getInstance() { return *instance; }

private:
    static constexpr int numParams = 3;

    vst2::Effect effect {};
    std::vector<char> chunk;
    std::array<float, numParams> parameters {};
    std::intptr_t program = 0;
    std::unique_ptr<Vst2Instance> instance;

    static StandInEffect& self (vst2::Effect* e) { return *static_cast<StandInEffect*> (e->object); }

    static std::intptr_t dispatch (vst2::Effect* e, std::int32_t opcode, std::int32_t, std::intptr_t value, void* ptr, float)
    {
        auto& s = self (e);

        switch (opcode)
        {
            case vst2::effGetChunk:
                *static_cast<void**> (ptr) = s.chunk.data();
                return (std::intptr_t) s.chunk.size();

            case vst2::effSetChunk:
                // Every byte the host vouches for is read, as a plug-in would.
                s.chunk.assign (static_cast<const char*> (ptr), static_cast<const char*> (ptr) + value);
                return 1;

            case vst2::effSetProgram: s.program = value; return 0;
            case vst2::effGetProgram: return s.program;
            default: return 0;
        }
    }
};

bool readVst2State (const std::uint8_t* data, size_t size)
{
    static StandInEffect chunked (true), parameters (false);
    auto takenWhole = false;

    for (auto* effect : { &chunked, &parameters })
    {
        auto& instance = effect->getInstance();
        instance.setStateInformation (data, (int) size);

        // Whatever was taken in is given back in a form that is taken in unchanged.
        juce::MemoryBlock first, second;
        instance.getStateInformation (first);
        instance.setStateInformation (first.getData(), (int) first.getSize());
        instance.getStateInformation (second);
        check (sameBytes (first, second), "a VST2 state changes on a round trip");
        takenWhole = takenWhole || sameBytes (first, juce::MemoryBlock (data, size));
    }

    return takenWhole;
}

std::vector<juce::MemoryBlock> vst2StateSeeds()
{
    std::vector<juce::MemoryBlock> seeds;

    for (auto chunkForm : { true, false })
    {
        StandInEffect effect (chunkForm);
        auto& instance = effect.getInstance();

        if (chunkForm)
        {
            juce::MemoryOutputStream state;
            state.write ("VS2D", 4);
            state.writeInt (1);
            state.writeByte (1);
            state.writeInt64 (5);
            state.write ("chunk", 5);
            state.writeInt (2);
            instance.setStateInformation (state.getData(), (int) state.getDataSize());
        }
        else
        {
            instance.getParameters()[1]->setValue (0.75f);
        }

        juce::MemoryBlock block;
        instance.getStateInformation (block);
        seeds.push_back (block);
    }

    return seeds;
}

//==============================================================================
// The catalogue's files in its data folder, read as a new catalogue reads them.

/** The fuzzer's input holds the three files in this order, split by this line. */
constexpr const char* catalogueFileSeparator = "\n====\n";

/** A data folder for the catalogue target, removed at exit; in memory when it can be. */
struct CatalogueFolder
{
    CatalogueFolder()
    {
        const juce::File shm ("/dev/shm");
        folder = (shm.isDirectory() && shm.hasWriteAccess() ? shm.getNonexistentChildFile ("vesperine-fuzz", {}, false)
                                                            : juce::File::createTempFile ("vesperine-fuzz"));
        folder.createDirectory();
    }

    ~CatalogueFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

bool readCatalogueFiles (const std::uint8_t* data, size_t size)
{
    static const CatalogueFolder dataFolder;
    const auto& folder = dataFolder.folder;
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto* end = bytes + size;
    const auto separatorLength = std::strlen (catalogueFileSeparator);

    for (auto* name : { "plugins.xml", "scanning.txt", "recent.txt" })
    {
        const auto* split = std::search (bytes, end, catalogueFileSeparator, catalogueFileSeparator + separatorLength);
        folder.getChildFile (name).replaceWithData (bytes, (size_t) (split - bytes));
        bytes = split == end ? end : split + separatorLength;
    }

    PluginCatalogue catalogue (folder, [] (juce::AudioPluginFormat&) { return juce::FileSearchPath(); });

    // What a scan does first with the file of a plug-in whose scan crashed.
    juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (catalogue.knownList, catalogue.getPedalFile());

    catalogue.getRecent();
    const auto gain = describeFixture ("Gain");
    catalogue.addRecent (gain);
    check (catalogue.getRecent()[0] == gain.createIdentifierString(), "the plug-in just used is not first in the recent list");

    if (const auto xml = catalogue.knownList.createXml())
        check (parseOutsideXml (xml->toString()) != nullptr, "the catalogue writes a list it cannot read");

    return catalogue.knownList.getNumTypes() > 0;
}

std::vector<juce::MemoryBlock> catalogueSeeds()
{
    juce::KnownPluginList list;
    list.addType (describeFixture ("Gain"));
    list.addType (describeFixture ("Amount"));
    list.addToBlacklist ("/usr/lib/vst3/Broken.vst3");

    const juce::String files = list.createXml()->toString() + catalogueFileSeparator + "/usr/lib/vst/Crashes.so\n"
                             + catalogueFileSeparator + describeFixture ("Amount").createIdentifierString() + "\r\n"
                             + describeFixture ("Gain").createIdentifierString();
    return { { files.toRawUTF8(), files.getNumBytesAsUTF8() } };
}

//==============================================================================
// The framework's memory-block text, as saved states hold plug-in states and curves.

bool readMemoryBlockText (const std::uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (const auto block = decodeMemoryBlockText (text))
    {
        const auto again = decodeMemoryBlockText (block->toBase64Encoding());
        check (again.has_value() && sameBytes (*again, *block), "a decoded block does not survive a round trip");
        return true;
    }

    return false;
}

std::vector<juce::MemoryBlock> memoryBlockTextSeeds()
{
    std::vector<juce::MemoryBlock> seeds;

    for (auto& text : { juce::MemoryBlock ("Vesperine", 9).toBase64Encoding(), juce::String ("0.") })
        seeds.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());

    return seeds;
}

/** Counts that are negative, or larger than the characters after the "." can hold. */
std::vector<juce::MemoryBlock> damagedMemoryBlockTexts()
{
    std::vector<juce::MemoryBlock> texts;

    for (auto* text : { "-1.AAAA", "-2147483648.AAAA", "13.AAAA", "4294967296.AAAA", "99999999999999999999.AAAA" })
        texts.emplace_back (text, std::strlen (text));

    return texts;
}

} // namespace

//==============================================================================
const std::vector<Target>& getTargets()
{
    static const std::vector<Target> targets {
        { "bench_results", readRecord, recordSeeds, nullptr, {} },
        { "link_from_bench", readFromBench, fromBenchSeeds, nullptr, {} },
        { "link_to_bench", readToBench, toBenchSeeds, nullptr, {} },
        { "chain_description",
          readChainDescription,
          chainDescriptionSeeds,
          nullptr,
          { "hosting/regressions/chain-state-invalid-utf8.bin", "hosting/regressions/chain-state-slot-state-invalid-utf8.bin",
            "hosting/regressions/difference-state-mixed-content.bin" } },
        { "processor_state", readProcessorState, processorStateSeeds, damagedProcessorStates, {} },
        { "vst2_state", readVst2State, vst2StateSeeds, nullptr, {} },
        { "catalogue_files",
          readCatalogueFiles,
          catalogueSeeds,
          nullptr,
          { "hosting/regressions/plugins-xml-overread.xml", "hosting/regressions/plugins-xml-parser-runaway.xml" } },
        { "memory_block_text",
          readMemoryBlockText,
          memoryBlockTextSeeds,
          damagedMemoryBlockTexts,
          { "hosting/regressions/memory-block-text-invalid-utf8.txt" } },
    };

    return targets;
}

const Target* findTarget (const juce::String& name)
{
    for (auto& target : getTargets())
        if (name == target.name)
            return &target;

    return nullptr;
}

juce::Array<juce::File> findRegressionInputs (const Target& target, const juce::File& testsFolder)
{
    auto files = testsFolder.getChildFile ("fuzz/regressions").getChildFile (target.name).findChildFiles (juce::File::findFiles, false);

    for (auto* path : target.sharedRegressions)
        files.add (testsFolder.getChildFile (path));

    return files;
}

} // namespace vesperine::fuzz
