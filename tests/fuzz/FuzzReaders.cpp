/*
 * Feeds arbitrary bytes to the readers that take in outside data: bench records and link messages,
 * saved states, settings, catalogue files, service texts, crash reports, VST2 answers and audio
 * files. getTargets pairs a name with a reader and its seeds, and findTarget looks a pair up. A
 * reader passes the bytes along the program's own path, aborts through check when a promise about
 * the result is broken, and returns whether the input was taken in. Seeds come largely from the
 * program's own writers, so they follow its formats. Several readers keep a folder, record,
 * processor or effect in a static between inputs, so what one input leaves there can meet the
 * next.
 */
#include "fuzz/FuzzReaders.h"

#include "app/AudioHost.h"
#include "app/CrashReport.h"
#include "app/CrashHandler.h"
#include "app/StandaloneSettings.h"
#include "app/WindowState.h"
#include "engine/measurements/AudioFileMeasurement.h"
#include "services/CrashConsent.h"
#include "services/UpdateFiles.h"
#include "ui/settings/WhatsNew.h"
#include "support/ToneMp3.h"
#include "bench_host/BenchDispatch.h"
#include "bench_host/BenchPluginLoader.h"
#include "engine/record/BenchResults.h"
#include "hosting/bench/BenchLink.h"
#include "hosting/bench/BenchRemote.h"
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"
#include "hosting/DifferenceInstance.h"
#include "hosting/FixtureFormat.h"
#include "hosting/HostedLayout.h"
#include "hosting/MemoryBlockText.h"
#include "hosting/OutsideText.h"
#include "hosting/PluginCatalogue.h"
#include "hosting/vst2/Vst2Instance.h"
#include "platform/ChildLinkCoordinator.h"
#include "platform/LinkPipe.h"
#include "processor/VesperineProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesperine::fuzz
{

// Aborts instead of asserting, so it also works in builds without assertions, and the fuzzer sees
// a crash and keeps the input.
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

// Shared by everything that prepares a plug-in here, so that processOneBlock can run on it without
// preparing it again.
constexpr double fuzzRate = 48000.0;

/** Byte for byte (the framework's comparison of two empty blocks hands null to memcmp). */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // The sizes are compared first, so memcmp stays within both blocks.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
// Both the length plug-ins are prepared for and the length processOneBlock sends; a longer block
// would break the promise made in prepareToPlay.
constexpr int fuzzBlock = 64;

//==============================================================================
// The in-process plug-ins that every description and state may ask for.

class AmountFixture final : public fixtures::FixtureInstance
{
public:
    // Has one hosted parameter, which gives parameter commands an index 0 to act on.
    AmountFixture() : FixtureInstance ("Amount") { addHostedParameter (std::make_unique<test::TestParameter> ("Amount")); }
};

// Returns a plain pointer because addFormat takes ownership of it. Each format manager therefore
// needs a format of its own. The names added here are the ones describeFixture has to be given.
juce::AudioPluginFormat* makeFixtureFormat()
{
    auto* format = new test::FixtureFormat();
    format->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); });
    format->add ("Amount", [] { return std::make_unique<AmountFixture>(); });
    return format;
}

juce::AudioPluginFormatManager& fixtureFormats()
{
    // The manager is declared before the flag whose initialiser fills it. That initialiser runs
    // once; adding the format on each call would pile up copies.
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
    // Borrows the gain fixture's own description for every name and then replaces the names and
    // the identifier: "Amount" becomes "fixture:Amount", with the other fields still those of the
    // gain fixture.
    juce::PluginDescription d;
    fixtures::GainFixture().fillInPluginDescription (d);
    d.name = d.descriptiveName = name;
    d.fileOrIdentifier = "fixture:" + name;
    return d;
}

// Two slots in a fixed order, prepared and ready for processOneBlock. Callers get a new chain each
// time, so a state restored into one cannot leak into the next.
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
    // One buffer serves as input and output, so it needs the larger of the two channel counts. A
    // plug-in that reports no channels still gets two.
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     fuzzBlock);
    // The fixed seed gives the same noise in every run, so an input that fails once fails again.
    juce::Random random (1);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    // Nobody looks at the output: the block is there to make a plug-in use whatever a description
    // or state has just put into it.
    plugin.processBlock (buffer, midi);
}

/** A folder of a target's own, removed at exit; in memory when it can be. */
struct FuzzFolder
{
    FuzzFolder()
    {
        // Some targets rewrite a file for every input, so a folder in memory saves the disk a
        // great deal of work.
        const juce::File shm ("/dev/shm");
        // The name is one not yet taken, so the folders of several targets, or of several
        // processes, stay apart.
        folder = (shm.isDirectory() && shm.hasWriteAccess() ? shm.getNonexistentChildFile ("vesperine-fuzz", {}, false)
                                                            : juce::File::createTempFile ("vesperine-fuzz"));
        folder.createDirectory();
    }

    ~FuzzFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

//==============================================================================
// Bytes as the framework's links carry them.

/** Reads a byte range front to back, as a pipe would hand it over. */
struct ByteCursor
{
    // Only refers to the bytes, which must outlive the cursor.
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;

    bool read (void* destination, size_t n)
    {
        // Written as a subtraction because position never exceeds size, whereas position + n could
        // overflow. A short read takes nothing: with 10 bytes, 8 of them read, a request for 4
        // fails and position stays at 8.
        if (n > size - position)
            return false;

        std::memcpy (destination, data + position, n);
        position += n;
        return true;
    }
};

void appendLinkFrame (juce::MemoryBlock& stream, const juce::MemoryBlock& message)
{
    // This is the outer of two layers. The sender in framesOf may first split a message into
    // chunks, and each chunk then gets a link frame with the magic number both ends expect.
    const auto frame = platform::makeLinkFrame (platform::childLinkMagic, message);
    stream.append (frame.getData(), frame.getSize());
}

/** The frames of one message as one end sends it (chunked when long). */
std::vector<juce::MemoryBlock> framesOf (const juce::MemoryBlock& message)
{
    std::vector<juce::MemoryBlock> frames;
    // The frames are returned right after send, so this relies on the sender calling back before
    // send returns.
    BenchLinkSender sender ([&frames] (const juce::MemoryBlock& frame) {
        frames.push_back (frame);
        return true;
    });
    sender.setConnected (true);
    sender.send (message);
    return frames;
}

// Puts a message through both layers, chunks first and link frames second, as readToBench takes
// them apart again.
void appendWorkerFrames (juce::MemoryBlock& stream, const juce::MemoryBlock& message)
{
    for (auto& frame : framesOf (message))
        appendLinkFrame (stream, frame);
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
    // A fresh record, not the static one: a field that reading fails to restore then shows up as a
    // difference instead of hiding behind the value already there.
    const auto again = std::make_unique<BenchResults>();
    check (readBenchResults (written.getData(), written.getSize(), *again), "an accepted record, written again, is refused");
    // Compares the written bytes, not the records, so any field that writing covers is checked
    // without being named here.
    check (sameBytes (writeBenchResults (*again), written), "an accepted record changes when written again");
    return true;
}

// Gives the reason for a refusal as text, or null when the bytes are accepted. Only the
// bench_results target supplies such a function.
const char* recordRefusedBy (const std::uint8_t* data, size_t size)
{
    const auto record = std::make_unique<BenchResults>();
    const auto refusal = readBenchResultsChecked (data, size, *record);
    return refusal == RecordRefusal::none ? nullptr : describeRecordRefusal (refusal);
}

std::vector<juce::MemoryBlock> recordSeeds()
{
    const auto record = std::make_unique<BenchResults>();
    // An untouched record, followed by one with a flag, a number and a text set, so that mutation
    // starts from filled fields as well as from defaults.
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
    // Holds the chunks of a message until it is complete, and is given the largest message the
    // plug-in side takes.
    BenchMessageAssembler assembler (maxMessageFromBench);
    ByteCursor cursor { data, size };
    auto messages = 0;

    platform::readLinkFrames (
        platform::childLinkMagic,
        (size_t) maxMessageFromBench,
        [&cursor] (void* destination, size_t n) { return cursor.read (destination, n); },
        [&] (const juce::MemoryBlock& frame) {
        juce::MemoryBlock message;

        // Only complete messages go to the remote. Pending and oversized ones are dropped here,
        // unlike in readToBench, where an oversized one is dispatched too.
        if (assembler.add (frame, message) == BenchMessageAssembler::Outcome::whole)
        {
            remote.handleBenchMessage (message);
            ++messages;
        }

        return true;
        });

    // Reads out what the messages left behind, after the last of them, so that damage done while
    // decoding shows up here.
    const auto record = std::make_unique<BenchResults>();
    remote.copyResults (*record);
    // The comparisons hold for any text. What matters is that length() walks the whole UTF-8
    // string, so every byte of it is read.
    check (remote.getStatusText().length() >= 0 && remote.getProblemText().length() >= 0
               && remote.getFaultedPluginName().length() >= 0,
           "unreadable texts");
    // Taken in means at least one whole message and no bytes left over. A frame cut short leaves
    // the cursor before the end, because a failed read does not move it.
    return messages > 0 && cursor.position == size;
}

std::vector<juce::MemoryBlock> fromBenchSeeds()
{
    const auto record = std::make_unique<BenchResults>();
    record->measured = 1;
    const auto results = encodeBenchResults (true, 42, writeBenchResults (*record));

    // One stream with a message of each of five kinds, so that a single seed reaches the decoders
    // for all of them.
    juce::MemoryBlock everything;

    for (auto& message : { encodeBenchProcessId (4242), encodeBenchStatus ("Measuring the response"), results,
                           encodeBenchLoadError ("no such plugin"), encodeBenchPluginFault ("Fixture Effect") })
        for (auto& frame : framesOf (message))
            appendLinkFrame (everything, frame);

    // This message goes straight into a link frame without passing the sender, so the assembler
    // also meets a frame that was not made by it.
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
        // Built into a local first: when a load fails, the plug-in already there stays and later
        // commands still reach it.
        auto made = makeBenchPlugin (load, maker, error);

        if (made == nullptr)
            return false;

        plugin = std::move (made);
        plugin->prepareToPlay (fuzzRate, fuzzBlock);
        // Running a block at once lets a state that was accepted but is unusable fail at the load
        // that brought it.
        processOneBlock (*plugin);
        ++loaded;
        return true;
    }

    void unload (double, int) override { plugin.reset(); }

    void setParameterValues (const std::vector<float>& values) override
    {
        // The values come off the wire, so their number is held to the parameters there are,
        // numbers that are not finite are skipped and the rest are clamped. On a plug-in with
        // three parameters, { 0.25, NaN, 7 } sets the first to 0.25, leaves the second and sets
        // the third to 1.
        if (plugin != nullptr)
            for (size_t i = 0; i < values.size() && i < (size_t) plugin->getParameters().size(); ++i)
                if (std::isfinite (values[i]))
                    plugin->getParameters()[(int) i]->setValue (juce::jlimit (0.0f, 1.0f, values[i]));
    }

    void setState (const juce::MemoryBlock& state) override
    {
        // The size is capped before the cast because setStateInformation takes an int; a larger
        // one would turn negative.
        if (plugin != nullptr)
            plugin->setStateInformation (state.getData(), (int) juce::jmin (state.getSize(), (size_t) std::numeric_limits<int>::max()));
    }

    // The commands with empty bodies still have their arguments decoded on the way here, and that
    // decoding is what is being tested.
    void setTestSignal (float, float) override {}
    void setSettingSweep (int, int) override {}
    void setProgramFile (const juce::File& file) override { check (file.getFullPathName().length() >= 0, "unreadable path"); }
    void setSampleRate (double, int) override {}
    void setViews (int, float) override {}

private:
    // Wires the bench's own plug-in maker to the fixture formats, both for single plug-ins and for
    // rigs rebuilt from a description, so that no plug-in file on the machine is opened.
    BenchPluginMaker maker { fixtureFormats(),
                             [] (const juce::MemoryBlock& description, double rate, int block, juce::String& error) {
        return std::unique_ptr<juce::AudioPluginInstance> (
            buildRigFromDescription (description, &fixtureFormats(), rate, block, error));
                            },
                             [] (juce::AudioPluginInstance& instance) { configureHostedLayout (instance); } };
    // Declared after the maker and so destroyed before it.
    std::unique_ptr<juce::AudioPluginInstance> plugin;

public:
    // Counts successful loads only; readToBench reports its input as taken in when this is above
    // zero.
    int loaded = 0;
};

bool readToBench (const std::uint8_t* data, size_t size)
{
    // Declared before the dispatcher that points to it, so it outlives the dispatcher.
    FixtureCommands commands;
    auto replies = 0;
    // Replies are accepted and dropped. Returning true tells the dispatcher that they were sent.
    BenchDispatcher dispatcher (&commands, [&replies] (const juce::MemoryBlock&) {
        ++replies;
        return true;
    });
    BenchMessageAssembler assembler (maxMessageToBench);
    ByteCursor cursor { data, size };

    // As the bench program's link reads its pipe: frames above the cap are read past.
    platform::readLinkFrames (
        platform::childLinkMagic,
        (size_t) maxBenchFrame,
        [&cursor] (void* destination, size_t n) { return cursor.read (destination, n); },
        [&] (const juce::MemoryBlock& frame) {
        juce::MemoryBlock message;

        // A message above the cap is still dispatched, by a path of its own; a pending one waits
        // for its next chunk.
        switch (assembler.add (frame, message))
        {
            case BenchMessageAssembler::Outcome::whole: dispatcher.dispatch (message); break;
            case BenchMessageAssembler::Outcome::tooLarge: dispatcher.dispatchTooLarge (message); break;
            case BenchMessageAssembler::Outcome::pending: break;
        }

        return true;
        });

    return commands.loaded > 0;
}

juce::MemoryBlock chainDescription()
{
    juce::MemoryBlock state;
    // The chain is a temporary that lasts to the end of this statement, long enough to write its
    // state into the block.
    makeFixtureChain()->getStateInformation (state);
    return state;
}

juce::MemoryBlock differenceDescription()
{
    // Takes over two separate chains; one chain could not serve as both sides.
    DifferenceInstance difference (makeFixtureChain(), makeFixtureChain());
    juce::MemoryBlock state;
    difference.getStateInformation (state);
    return state;
}

std::vector<juce::MemoryBlock> toBenchSeeds()
{
    juce::PluginDescription chainAsPlugin;
    // The chain describes itself here as a plug-in would, and that description goes into the load
    // command below.
    makeFixtureChain()->fillInPluginDescription (chainAsPlugin);

    // Two kinds of load: a single fixture with a one-byte state, and a whole chain whose state is
    // its description, so that the rig builder is reached as well.
    const auto fixtureLoad = encodeBenchLoad ({ describeFixture ("Amount").createXml()->toString(), { "x", 1 }, fuzzRate, fuzzBlock });
    const auto chainLoad = encodeBenchLoad ({ chainAsPlugin.createXml()->toString(), chainDescription(), fuzzRate, fuzzBlock });

    juce::MemoryBlock session;

    // The load comes before the values and the state, because FixtureCommands ignores both while
    // no plug-in is loaded. The unload comes last for the same reason.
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

    // First the bench program's way: the bytes alone must yield a complete rig, or a reason why
    // not.
    if (auto rig = buildRigFromDescription ({ data, size }, &fixtureFormats(), fuzzRate, fuzzBlock, error))
    {
        processOneBlock (*rig);
        juce::MemoryBlock saved;
        // The saved state is not compared with anything; writing it checks that a rig built from
        // odd input can still be saved.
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

    // Restoring, running and saving in this order tests the state in use, and the saved form must
    // be readable whatever was restored.
    const auto restoreAndSave = [data, size] (juce::AudioPluginInstance& instance) {
        instance.setStateInformation (data, (int) size);
        processOneBlock (instance);
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        check (parseOutsideXmlBinary (saved.getData(), (int) saved.getSize()) != nullptr, "a restored rig saves a state it cannot read");
    };

    // The temporary chain lives until the call has returned, so passing a reference to it is
    // sound.
    restoreAndSave (*makeFixtureChain());

    DifferenceInstance difference (makeFixtureChain(), makeFixtureChain());
    // The chains arrive prepared, but the difference around them is not, and restoreAndSave runs a
    // block.
    difference.prepareToPlay (fuzzRate, fuzzBlock);
    restoreAndSave (difference);
    // Reports only whether the first way built a rig; what the two restores made of the bytes does
    // not count.
    return built;
}

std::vector<juce::MemoryBlock> chainDescriptionSeeds()
{
    // A description of either kind of rig, since both kinds are rebuilt from the same sort of
    // bytes.
    return { chainDescription(), differenceDescription() };
}

//==============================================================================
// The processor's state, with the chains rebuilt as the timer rebuilds them.

struct FuzzProcessor
{
    FuzzProcessor()
    {
        // The framework reads this setting while a processor is being constructed, so it has to be
        // set before. It is put back afterwards so that plug-ins made later are not taken for
        // standalone ones.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VesperineProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // Stops the analysis thread, waiting up to three seconds, so that a run depends on its
        // input and not on timing between threads.
        processor->getAnalyzer().stopThread (3000);
        processor->prepareToPlay (fuzzRate, fuzzBlock);
        // Lets the "fixture:" identifiers in a saved state be turned into plug-ins when the chains
        // are rebuilt.
        processor->getFormatManager().addFormat (makeFixtureFormat());
    }

    std::unique_ptr<VesperineProcessor> processor;
};

bool readProcessorState (const std::uint8_t* data, size_t size)
{
    // Built once, since making a processor for each input would be slow. Every restore therefore
    // meets what earlier inputs left, as when a host loads one preset after another.
    static FuzzProcessor fuzzProcessor;
    auto& processor = *fuzzProcessor.processor;

    processor.setStateInformation (data, (int) size);

    // A host saves right after a restore, before the timer has built the chains, and after.
    for (auto applied : { false, true })
    {
        if (applied)
            processor.applyPendingChains();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        check (parseOutsideXmlBinary (saved.getData(), (int) saved.getSize()) != nullptr, "a restored processor saves a state it cannot read");
    }
    // Taken in means that the first chain ended up with at least one plug-in.
    return ! processor.getChains().empty() && ! processor.getChains().front()->slots.empty();
}

juce::MemoryBlock savedProcessorState()
{
    // Uses a processor of its own, so that the seed does not depend on what the reader's static
    // one has been through.
    FuzzProcessor fuzzProcessor;
    auto& processor = *fuzzProcessor.processor;
    juce::String error;
    // Two plug-ins and a stored curve, so that the state contains every attribute
    // damagedProcessorStates goes on to change.
    processor.addPluginToChain (0, describeFixture ("Gain"), error);
    processor.addPluginToChain (0, describeFixture ("Amount"), error);

    StoredCurve curve;
    curve.name = "Before";
    curve.colour = juce::Colours::orange;
    curve.magnitudeDb.fill (-1.5f);
    curve.pointValid.fill (1);
    processor.getStoredCurves().push_back (curve);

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
        // Parsed anew for each count, so one damaged state does not carry the damage of the one
        // before.
        auto xml = juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize());

        for (auto* element : { xml->getChildByName ("CURVES"), xml->getChildByName ("CHAINS") })
        {
            if (element == nullptr)
                continue;

            for (auto* child : element->getChildIterator())
            {
                // The saved text is a byte count, a "." and the encoded bytes. Only the count is
                // replaced and the rest kept from the "." on, so "8.ABCD" with the count -1
                // becomes "-1.ABCD".
                for (auto* attribute : { "magnitude", "phase", "valid" })
                    if (child->hasAttribute (attribute))
                        child->setAttribute (attribute, count + child->getStringAttribute (attribute).fromFirstOccurrenceOf (".", true, false));

                // Slots get a short made-up text instead of their own state, so the count is the
                // only thing that varies between the results.
                for (auto* slot : child->getChildWithTagNameIterator ("SLOT"))
                    slot->setAttribute ("state", count + ".eC5Z");
            }
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };

    // 4294967300 is 2 to the 32nd plus 4: cut down to 32 bits it would pass for a harmless 4. The
    // last one does not fit 64 bits either.
    return { damaged ("-1"), damaged ("-2147483648"), damaged ("4000000"), damaged ("4294967300"),
             damaged ("99999999999999999999") };
}

//==============================================================================
// A VST2 plug-in's state in Vesperine's "VS2D" form, read into an in-process
// stand-in for a VST2 effect (chunk form and parameter form).

class StandInEffect
{
public:
    // Fills in the whole effect before Vst2Instance is made around it on the last line, because
    // the instance may call these functions from its constructor.
    explicit StandInEffect (bool chunkForm)
    {
        effect.magic = vst2::effectMagic;
        effect.dispatcher = dispatch;
        effect.setParameter = [] (vst2::Effect* e, std::int32_t index, float value) {
            // An index outside the three parameters is ignored here and answered with 0 below, so
            // the array is never left.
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
        // The callbacks are plain functions without captures and find their object through this
        // pointer. It must stay at one address, so an effect must not be copied or moved.
        effect.object = this;

        juce::PluginDescription d;
        d.name = chunkForm ? "Chunked" : "Parameters";
        d.pluginFormatName = "VST2";
        instance = std::make_unique<Vst2Instance> (nullptr, &effect, d);
    }

    // The instance goes first, while the effect and its chunk still exist, because closing it may
    // call dispatch.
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
            // Hands out a pointer into the chunk itself, which is good only until the next
            // effSetChunk replaces the contents.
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
        // The first save may differ from the input, since it is written in the instance's own
        // form. From then on nothing may change, so the second save is compared with the first and
        // not with the input.
        instance.getStateInformation (first);
        instance.setStateInformation (first.getData(), (int) first.getSize());
        instance.getStateInformation (second);
        check (sameBytes (first, second), "a VST2 state changes on a round trip");
        // An input counts as taken in when either form gives back exactly the bytes it was given.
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
            // Written by hand in the layout the reader expects. The 64-bit 5 is the length of the
            // five bytes that follow it, and the whole comes to 4 + 4 + 1 + 8 + 5 + 4 = 26 bytes.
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
            // The parameter form has no chunk, so one changed value marks its state instead.
            instance.getParameters()[1]->setValue (0.75f);
        }

        juce::MemoryBlock block;
        // The seed is what the instance writes, not what was put in, so it starts out in a form
        // that comes back unchanged.
        instance.getStateInformation (block);
        seeds.push_back (block);
    }

    return seeds;
}

//==============================================================================
// The catalogue's files in its data folder, read as a new catalogue reads them.

/** The fuzzer's input holds the three files in this order, split by this line. */
constexpr const char* catalogueFileSeparator = "\n====\n";

bool readCatalogueFiles (const std::uint8_t* data, size_t size)
{
    static const FuzzFolder dataFolder;
    const auto& folder = dataFolder.folder;
    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto* end = bytes + size;
    const auto separatorLength = std::strlen (catalogueFileSeparator);

    // Each file is rewritten for every input, even when its part is empty, so nothing stays from
    // the input before.
    for (auto* name : { "plugins.xml", "scanning.txt", "recent.txt" })
    {
        // Without a separator the search gives end, so this file takes all that is left and the
        // next ones are empty. "A", a separator and "B" give plugins.xml "A", scanning.txt "B" and
        // an empty recent.txt. Anything after a third separator is dropped.
        const auto* split = std::search (bytes, end, catalogueFileSeparator, catalogueFileSeparator + separatorLength);
        folder.getChildFile (name).replaceWithData (bytes, (size_t) (split - bytes));
        bytes = split == end ? end : split + separatorLength;
    }

    // The search path is empty for every format, so the catalogue is not pointed at the machine's
    // own plug-in folders.
    PluginCatalogue catalogue (folder, [] (juce::AudioPluginFormat&) { return juce::FileSearchPath(); });

    // What a scan does first with the file of a plug-in whose scan crashed.
    juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (catalogue.knownList, catalogue.getPedalFile());

    // Called once before anything is added, so that the list is also read exactly as the file left
    // it.
    catalogue.getRecent();
    const auto gain = describeFixture ("Gain");
    catalogue.addRecent (gain);
    // Must hold whatever recent.txt contained, including a list that already names this plug-in.
    check (catalogue.getRecent()[0] == gain.createIdentifierString(), "the plug-in just used is not first in the recent list");

    // The list holds texts from the fuzzer's plugins.xml, and writing must escape them so that
    // they can be read again.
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

    // The lines of recent.txt are joined with CR LF and the one in scanning.txt ends in LF, so
    // both line endings are among the seeds.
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
        // The round trip starts from the decoded block, not from the text, since different texts
        // may decode to the same bytes.
        const auto again = decodeMemoryBlockText (block->toBase64Encoding());
        check (again.has_value() && sameBytes (*again, *block), "a decoded block does not survive a round trip");
        return true;
    }

    return false;
}

std::vector<juce::MemoryBlock> memoryBlockTextSeeds()
{
    std::vector<juce::MemoryBlock> seeds;

    // Besides an ordinary block, "0." is the text of an empty one: a count of zero with nothing
    // after the point.
    for (auto& text : { juce::MemoryBlock ("Vesperine", 9).toBase64Encoding(), juce::String ("0.") })
        seeds.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8());

    return seeds;
}

/** Counts that are negative, or larger than the characters after the "." can hold. */
std::vector<juce::MemoryBlock> damagedMemoryBlockTexts()
{
    std::vector<juce::MemoryBlock> texts;

    // Four characters of 6 bits carry 24 bits, or 3 bytes, so a count of 13 promises more than
    // there is. 4294967296 is 2 to the 32nd and would become 0 in 32 bits.
    for (auto* text : { "-1.AAAA", "-2147483648.AAAA", "13.AAAA", "4294967296.AAAA", "99999999999999999999.AAAA" })
        texts.emplace_back (text, std::strlen (text));

    return texts;
}

//==============================================================================
// The standalone program's settings file, opened as the program opens it at
// start, and the values it reads from it.

bool readSettingsFile (const std::uint8_t* data, size_t size)
{
    static const FuzzFolder files;
    const auto user = files.folder.getChildFile ("Vesperine.settings");
    user.replaceWithData (data, size);
    auto takenWhole = false;

    {
        // The inner scope ends the life of the settings object before the file is examined, so
        // nothing can write to it any more.
        StandaloneSettings settings (user, files.folder.getChildFile ("common.settings"));
        auto& values = settings.getUserSettings();
        // A notice means that something was wrong with the file. An empty set of values is not
        // counted either, so the result marks inputs that really delivered settings.
        takenWhole = settings.getNotice().isEmpty() && values.getAllProperties().size() > 0;

        // The values are themselves texts with a format of their own. They are parsed as the
        // program parses them, and the results are dropped: the parsing is the test.
        parseOutsideXml (values.getValue (AudioHost::audioSetupKey));
        decodeMemoryBlockText (values.getValue (AudioHost::filterStateKey));
        parseWindowState (values.getValue ("windowState"));

        // What was taken in is saved as the framework saves it, and reads back as sound.
        values.setValue ("playThrough", true);
        // Saved explicitly, because a failure while the object is being destroyed would go
        // unnoticed.
        check (values.save(), "a settings file that was read cannot be saved");
    }

    check (StandaloneSettings::isSoundSettingsFile (user), "a saved settings file does not read back as sound");

    // The folder lasts for the whole run, so copies set aside for damaged inputs would otherwise
    // pile up in it.
    for (auto& aside : files.folder.findChildFiles (juce::File::findFiles, false, "*.damaged"))
        aside.deleteFile();

    return takenWhole;
}

std::vector<juce::MemoryBlock> settingsFileSeeds()
{
    static const FuzzFolder files;
    const auto file = files.folder.getChildFile ("seed.settings");
    // The folder is static, so a file from an earlier call would otherwise be loaded and its
    // values mixed in.
    file.deleteFile();

    {
        juce::PropertiesFile settings (file, StandaloneSettings::options());
        // The values are those readSettingsFile parses, each in its proper form, so that mutation
        // starts inside the inner formats too.
        settings.setValue (AudioHost::audioSetupKey, "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Built-in\"/>");
        settings.setValue (AudioHost::filterStateKey, juce::MemoryBlock ("state", 5).toBase64Encoding());
        settings.setValue ("windowState", formatWindowState ({ false, { 10, 20, 1340, 860 } }));
        settings.setValue (AudioHost::playThroughKey, false);
        settings.save();
    }

    juce::MemoryBlock bytes;
    // Takes the bytes from the file, not from the object, so the seed includes the framework's own
    // wrapping around the values.
    file.loadFileAsData (bytes);
    return { bytes };
}

//==============================================================================
// What the update service and the data folder hand the services: the feed,
// the release notes, "updates.json" and "privacy.json". One text is read as
// each of them.

bool readServiceJson (const std::uint8_t* data, size_t size)
{
    static const FuzzFolder files;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    // The feed, as the updater reads it.
    const auto feed = parseOutsideJson (text);
    const auto isObject = wendmoor::isJsonObject (feed);
    const auto fileName = wendmoor::installerFileName (feed["file"].toString());
    // The name comes from the feed and is later joined to a folder, so no separator and neither of
    // the two dot names may come through.
    check (! fileName.containsAnyOf ("/\\") && fileName != "." && fileName != "..", "an installer name leaves its folder");
    // These conversions have no promise to check; they are called so that fields of any type, or
    // missing ones, pass through them.
    juce::ignoreUnused (feed["version"].toString(), feed["sha256"].toString(), wendmoor::installerSize (feed["size"]));

    settings::WhatsNew::readChangelog (text);
    readCrashConsent (text);

    const auto stateFile = files.folder.getChildFile (wendmoor::updateFiles::stateFileName);
    // The state file gets the raw bytes, while the readers above had the text already converted
    // from UTF-8, so the file reader meets invalid sequences itself.
    stateFile.replaceWithData (data, size);
    const auto state = wendmoor::loadUpdateState (stateFile);
    // A number that is not finite would make every later comparison of times fail, so it must not
    // come out of an object.
    check (std::isfinite (state.lastCheck) || ! isObject, "a last check that is no number");

    return isObject;
}

std::vector<juce::MemoryBlock> serviceJsonSeeds()
{
    std::vector<juce::MemoryBlock> seeds;

    // One text in the shape each of the four readers expects. Each also goes to the other three,
    // which must cope with an object of the wrong kind.
    for (auto* text : { R"({"version":"1.4.0","file":"Vesperine-1.4.0.deb","sha256":"00ff","size":1234})",
                        R"({"versions":[{"version":"1.4.0","date":"2026-11-02","notes":[{"type":"feature","title":"A","body":"B"}]}]})",
                        R"({"automatic":false,"lastCheck":1.7e12,"latest":"1.3.9"})", R"({"crashReports":false})" })
        seeds.emplace_back (text, std::strlen (text));

    return seeds;
}

/** Nesting deeper than any stack, and texts that are not UTF-8. */
std::vector<juce::MemoryBlock> damagedServiceJson()
{
    // Arrays and objects are parsed by different code, so each gets a nested text: 200000
    // brackets, and 100000 objects of five characters each, 500000 bytes in all. None of them is
    // closed.
    const auto deep = std::string (200000, '[');
    const auto deepObjects = [] {
        std::string text;

        for (int i = 0; i < 100000; ++i)
            text += "{\"a\":";

        return text;
    }();

    std::vector<juce::MemoryBlock> texts { { deep.data(), deep.size() }, { deepObjects.data(), deepObjects.size() } };

    // A two-byte sequence without its second byte, an overlong form of the zero character, and an
    // escape for half a surrogate pair. None contains a real zero byte, so strlen gives the full
    // length.
    for (auto* text : { "{\"file\":\"\xc3\"}", "{\"versions\":[{\"notes\":[{\"title\":\"\xc0\x80\"}]}]}", "[\"\\ud800\"]" })
        texts.emplace_back (text, std::strlen (text));

    return texts;
}

//==============================================================================
// A crash report left by an earlier run, read at the next start.

bool readCrashReport (const std::uint8_t* data, size_t size)
{
    static const FuzzFolder files;
    const auto file = files.folder.getChildFile ("report.txt");
    file.replaceWithData (data, size);

    crash::CrashContext context;
    // The file is read up to 16 MB, and the identifier is constant so that the same bytes always
    // give the same event.
    const auto event = crash::eventFromReport (readOutsideTextFile (file, 16 * 1024 * 1024), "0123456789abcdef0123456789abcdef", context);

    if (event.isVoid())
        return false;

    // The context is filled while the event is made, so an accepted report must have set the
    // signal in it.
    check (context.signal > 0, "a report taken without its signal");
    // The event is parsed back from its own text, since control characters or broken UTF-8 from
    // the report could spoil what is written.
    check (juce::JSON::parse (juce::JSON::toString (event, true)).isObject(), "an event that does not write as JSON");
    return true;
}

std::vector<juce::MemoryBlock> crashReportSeeds()
{
    // Begins with the magic text from the code itself, so the seed keeps matching if that text
    // changes.
    const juce::String report = juce::String (crash::reportMagic) + "\nrelease vesperine@1.4.0\nenvironment production\n"
                                                                    "time-ms 1760000000000\nsignal 11\ncode 1\naddress 0x10\nframe 0x55d0c0de\nframe 0x55d0beef\n"
                                                                    "maps\n55d0c0000000-55d0c0100000 r-xp 00000000 08:01 1234 /opt/Vesperine/Vesperine\n"
                                                                    "7f0000000000-7f0000010000 r--p 00000000 08:01 99 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
    return { { report.toRawUTF8(), report.getNumBytesAsUTF8() } };
}

//==============================================================================
// What a VST2 plug-in returns to its host: texts, its chunk, and the host
// callback's arguments, from an in-process plug-in that returns what the
// fuzzer gives it.

/** A stand-in VST2 plug-in whose every answer comes from the fuzzer's bytes. */
class HostileEffect
{
public:
    // Copies the bytes, then deals them out in the order the host asks. What a byte means
    // therefore depends on the calls before it, and a change in the host's calls shifts the
    // meaning of stored inputs.
    HostileEffect (const std::uint8_t* bytes, size_t count) : input (bytes, count)
    {
        effect.magic = vst2::effectMagic;
        effect.dispatcher = dispatch;
        effect.setParameter = [] (vst2::Effect*, std::int32_t, float) {};
        // Any bit pattern can come back as a value, including infinities and numbers that are not
        // numbers.
        effect.getParameter = [] (vst2::Effect* e, std::int32_t) { return self (e).nextFloat(); };
        effect.processReplacing = [] (vst2::Effect*, float**, float**, std::int32_t) {};
        effect.numPrograms = 2;
        effect.numParams = 3;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;
        effect.object = this;
    }

    vst2::Effect effect {};

    /** Calls the host back with arguments from the bytes, as a plug-in may at any time. */
    void callHost()
    {
        // The callback needs the host's own pointer in the effect; until that is set there is no
        // instance to call.
        if (effect.user == nullptr)
            return;

        char text[256] {};
        // Each argument is read in a statement of its own because the order of evaluation within a
        // call is not fixed. One callback takes 1 + 4 + 4 + 4 + 1 = 14 bytes.
        const auto opcode = (std::int32_t) (nextByte() % 48);
        const auto index = (std::int32_t) nextInt();
        const auto value = (std::intptr_t) nextInt();
        const auto opt = nextFloat();
        // A plug-in hands a buffer of at least the size the interface promises (64 bytes).
        vst2::hostCallback (&effect, opcode, index, value, nextByte() % 2 == 0 ? text : nullptr, opt);
    }

    bool exhausted() const { return position >= input.getSize(); }

private:
    juce::MemoryBlock input;
    size_t position = 0;
    std::vector<char> chunk;

    // Past the end every answer is 0, so a host that keeps asking gets defined values and the run
    // still ends.
    std::uint8_t nextByte() { return position < input.getSize() ? static_cast<const std::uint8_t*> (input.getData())[position++] : 0; }

    std::int32_t nextInt()
    {
        std::uint32_t v = 0;

        // Lowest byte first, so 1, 2, 0, 0 gives 513. The sum is kept unsigned because the last
        // byte can reach the sign bit.
        for (int i = 0; i < 4; ++i)
            v |= (std::uint32_t) nextByte() << (8 * i);

        return (std::int32_t) v;
    }

    float nextFloat()
    {
        const auto bits = (std::uint32_t) nextInt();
        float f;
        // Copying the bits is the defined way to read them as a float: 0, 0, 0x80, 0x3f become
        // 1.0.
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    static HostileEffect& self (vst2::Effect* e) { return *static_cast<HostileEffect*> (e->object); }

    static std::intptr_t dispatch (vst2::Effect* e, std::int32_t opcode, std::int32_t, std::intptr_t, void* ptr, float)
    {
        auto& s = self (e);

        switch (opcode)
        {
            case vst2::effGetParamName:
            case vst2::effGetParamLabel:
            case vst2::effGetParamDisplay:
            case vst2::effGetProgramName:
            case vst2::effGetEffectName:
            case vst2::effGetVendorString:
            case vst2::effGetProductString:
            {
                // Up to the whole buffer the host gave (512 bytes), terminated or not.
                const auto length = (size_t) s.nextByte() * 2;
                // No terminator is added, so the host must not count on one. A length byte of 3
                // gives six characters, and whatever the buffer held after them stays.
                auto* text = static_cast<char*> (ptr);

                for (size_t i = 0; i < length && i < 512; ++i)
                    text[i] = (char) s.nextByte();

                return 0;
            }

            case vst2::effGetChunk:
            {
                // A real buffer, and a size that is the plug-in's word: at most
                // its buffer, or far beyond it with no buffer at all.
                s.chunk.assign ((size_t) s.nextByte() * 16, 'c');
                // The claim is read before the choice between honest and huge, so both cases use
                // up the same number of bytes.
                const auto claim = s.nextInt();
                const auto huge = s.nextByte() % 4 == 0;
                *static_cast<void**> (ptr) = huge ? nullptr : s.chunk.data();
                // A huge claim comes with a null pointer, in a quarter of the byte values.
                // Otherwise the claim is read as unsigned and clamped to the buffer: with a size
                // byte of 2 the buffer has 32 bytes, and a claim of 100, or of -1, becomes 32.
                return huge ? (std::intptr_t) claim * 65536 : (std::intptr_t) juce::jlimit<size_t> (0, s.chunk.size(), (size_t) (std::uint32_t) claim);
            }

            case vst2::effGetProgram:
            case vst2::effGetVendorVersion:
            case vst2::effGetTailSize:
            case vst2::effGetPlugCategory:
            case vst2::effCanDo:
                // Keeps the sign, so the host also gets negative program numbers, versions and
                // tail lengths.
                return (std::intptr_t) s.nextInt();

            default: return 0;
        }
    }
};

bool readVst2Returns (const std::uint8_t* data, size_t size)
{
    // Declared before the instance, so it is still there when the instance is destroyed and closes
    // the effect.
    HostileEffect hostile (data, size);
    juce::PluginDescription d;
    d.name = "Hostile";
    d.pluginFormatName = "VST2";
    auto instance = std::make_unique<Vst2Instance> (nullptr, &hostile.effect, d);
    instance->prepareToPlay (fuzzRate, fuzzBlock);

    // Four rounds at most, and none once the bytes are used up, since from then on every answer
    // would be the same 0.
    for (int round = 0; round < 4 && ! hostile.exhausted(); ++round)
    {
        hostile.callHost();

        for (auto* parameter : instance->getParameters())
        {
            check (parameter->getName (64).length() <= 512, "a parameter name longer than its buffer");
            // Asks for the text of the value the plug-in itself reports, which may be no number at
            // all.
            parameter->getText (parameter->getValue(), 64);
            parameter->getLabel();
        }

        instance->getProgramName (0);
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        // The largest real buffer is 255 x 16 = 4080 bytes, so an honest state stays far below
        // this limit, while every huge claim above zero is at least 65536 and would break it.
        check (state.getSize() < 64 * 1024, "a chunk kept beyond the plug-in's buffer");
    }

    // Posted by the callback (an editor resize): handed out before the instance goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    instance->releaseResources();
    // There is nothing to refuse here: any bytes are a possible behaviour of a plug-in.
    return true;
}

std::vector<juce::MemoryBlock> vst2ReturnSeeds()
{
    juce::MemoryBlock seed;

    for (int i = 0; i < 64; ++i)
    {
        // A group of 20 bytes: 14 for one callback (opcode, index 1, value 7, 1.0 and the choice
        // of the text buffer), then a length byte of 5 and the letters of a name. With 64 groups
        // each of the 48 opcodes occurs, the first 16 twice.
        const std::uint8_t bytes[] { (std::uint8_t) (i % 48), 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 5, 'N', 'a', 'm', 'e', 0 };
        seed.append (bytes, sizeof (bytes));
    }

    return { seed };
}

//==============================================================================
// Audio files given to the audio-file measurement: the first byte picks the
// format (by the extension a user's file would have), the rest is the file.

const char* const audioExtensions[] = { ".wav", ".flac", ".ogg", ".mp3", ".aiff" };

bool readAudioFile (const std::uint8_t* data, size_t size)
{
    // An empty input has no first byte to pick a format with.
    if (size == 0)
        return false;

    // The remainder makes every byte value valid: 7 gives 7 % 5 = 2, which is ".ogg".
    const auto extension = audioExtensions[data[0] % std::size (audioExtensions)];
    const juce::MemoryBlock bytes (data + 1, size - 1);
    // The path is never opened, and only its extension counts; the stream made by the callback
    // supplies the contents. It refers to bytes without copying them, so bytes has to outlive the
    // decoding.
    const auto samples = decodeAudioFile (juce::File ("/fuzz/input" + juce::String (extension)), fuzzRate,
                                          [&bytes] (const juce::File&) { return std::make_unique<juce::MemoryInputStream> (bytes, false); })
                             .samples;

    // One sample that is not finite would spread through any sum or filter that follows, so none
    // may leave the decoder.
    for (auto s : samples)
        check (std::isfinite (s), "a decoded sample that is no number");

    return ! samples.empty();
}

std::vector<juce::MemoryBlock> audioFileSeeds()
{
    // A short tone in each format the code reads, written by the framework's
    // own writers (and the tests' MP3 frames), short so that runs stay quick.
    std::vector<float> tone (2400);

    // 2400 samples are 50 ms at 48 kHz, or 22 periods of 440 Hz.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / fuzzRate);

    std::vector<juce::MemoryBlock> seeds;

    for (std::uint8_t index = 0; index < std::size (audioExtensions); ++index)
    {
        juce::MemoryBlock file;

        if (juce::String (audioExtensions[index]) == ".mp3")
        {
            // The framework has no MP3 writer, so these frames come from the tests' own generator.
            file = test::toneMp3 (8);
        }
        else
        {
            std::unique_ptr<juce::AudioFormat> format;

            // The case numbers are positions in audioExtensions, so the two must be changed
            // together. Position 3, the MP3, has been dealt with above.
            switch (index)
            {
                case 0: format = std::make_unique<juce::WavAudioFormat>(); break;
                case 1: format = std::make_unique<juce::FlacAudioFormat>(); break;
                case 2: format = std::make_unique<juce::OggVorbisAudioFormat>(); break;
                default: format = std::make_unique<juce::AiffAudioFormat>(); break;
            }

            // A plain pointer because ownership depends on the outcome: a writer takes the stream
            // over, but when none is made it stays ours and is deleted below.
            auto* stream = new juce::MemoryOutputStream (file, false);
            // One channel at 16 bits. The quality index is set only for Ogg Vorbis, where it
            // selects a bit rate.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, fuzzRate, 1, 16, {}, index == 2 ? 3 : 0));

            if (writer == nullptr)
            {
                delete stream;
                continue;
            }

            const float* channels[] { tone.data() };
            // The writer is destroyed at the end of this branch, which finishes the header and
            // flushes the stream, so file is complete before it is copied into the seed.
            writer->writeFromFloatArrays (channels, 1, (int) tone.size());
        }

        // The index goes in front as the format byte, which readAudioFile turns back into the same
        // extension.
        juce::MemoryBlock seed (&index, 1);
        seed.append (file.getData(), file.getSize());
        seeds.push_back (seed);

        // Two channels in joint stereo too: the MP3 decoder takes other paths for them.
        if (juce::String (audioExtensions[index]) == ".mp3")
        {
            // Cuts the seed back to its format byte, so the second file follows the same choice of
            // format.
            seed.setSize (1);
            const auto joint = test::toneMp3 (8, 0, test::Mp3Channels::midSide);
            seed.append (joint.getData(), joint.getSize());
            seeds.push_back (seed);
        }
    }

    return seeds;
}

} // namespace

//==============================================================================
const std::vector<Target>& getTargets()
{
    // The fields are the name, the reader, its seeds, its damaged inputs, regression files shared
    // with other tests and, for the first target, a function that names the refusal. Null means
    // that a target has none. The name also selects the target at start and its folder of
    // regression inputs, so renaming one means renaming that folder.
    static const std::vector<Target> targets {
        { "bench_results", readRecord, recordSeeds, nullptr, {}, recordRefusedBy },
        { "link_from_bench", readFromBench, fromBenchSeeds, nullptr, {} },
        { "link_to_bench", readToBench, toBenchSeeds, nullptr, {} },
        { "chain_description",
          readChainDescription,
          chainDescriptionSeeds,
          nullptr,
          { "hosting/regressions/chain-state-invalid-utf8.bin", "hosting/regressions/chain-state-slot-state-invalid-utf8.bin",
            "hosting/regressions/difference-state-mixed-content.bin" } },
        { "processor_state",
          readProcessorState,
          processorStateSeeds,
          damagedProcessorStates,
          { "hosting/regressions/pending-chains-mixed-content.bin" } },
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
        { "settings_file",
          readSettingsFile,
          settingsFileSeeds,
          nullptr,
          { "app/regressions/settings-value-mixed-content.settings", "app/regressions/settings-audiosetup-instruction.settings",
            "app/regressions/settings-value-parses-to-mixed-content.settings" } },
        { "service_json", readServiceJson, serviceJsonSeeds, damagedServiceJson, {} },
        { "crash_report", readCrashReport, crashReportSeeds, nullptr, {} },
        { "vst2_returns", readVst2Returns, vst2ReturnSeeds, nullptr, {} },
        { "audio_file", readAudioFile, audioFileSeeds, nullptr, {} },
    };

    return targets;
}

const Target* findTarget (const juce::String& name)
{
    // The pointer stays good for the whole run because the list is static. An unknown name gives
    // null, which the caller has to handle.
    for (auto& target : getTargets())
        if (name == target.name)
            return &target;

    return nullptr;
}

juce::Array<juce::File> findRegressionInputs (const Target& target, const juce::File& testsFolder)
{
    // First the files in the target's own folder, then the shared ones, whose paths are relative
    // to the tests folder. The shared ones are added without a look at whether they exist, so a
    // wrong path surfaces only where the file is read.
    auto files = testsFolder.getChildFile ("fuzz/regressions").getChildFile (target.name).findChildFiles (juce::File::findFiles, false);

    for (auto* path : target.sharedRegressions)
        files.add (testsFolder.getChildFile (path));

    return files;
}

} // namespace vesperine::fuzz
