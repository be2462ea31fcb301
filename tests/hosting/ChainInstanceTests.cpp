/*
 * Runs a chain the way a host would: slots are added, the chain is prepared, a block of noise goes
 * through processBlock, and the output is compared with the input times a known factor. The
 * fixtures have simple, predictable effects, so a wrong channel, a skipped slot or a doubled pass
 * shows up in the samples. Other tests cover what the chain derives from its slots, namely
 * latency, forwarded parameters, copies and whether it can be rebuilt elsewhere. They change the
 * public slots directly, and call updateLatency after a bypass change where the latency sum
 * matters.
 */
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"
#include "hosting/FixtureFormat.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesperine
{
namespace
{

using Set = juce::AudioChannelSet;

// Changes both directions in a copy of the layout and sets them together. The plug-in needs at
// least one input and one output bus. The helper returns void because ASSERT_TRUE leaves the
// function with a plain return, which ends the helper and not the calling test.
void makeMono (juce::AudioPluginInstance& plugin)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = Set::mono();
    layout.outputBuses.getReference (0) = Set::mono();
    ASSERT_TRUE (plugin.setBusesLayout (layout));
}

// Only the hosted kind of parameter carries an ID, so this is meant for processors whose
// parameters are all of that kind.
juce::StringArray parameterIds (juce::AudioProcessor& p)
{
    juce::StringArray ids;

    for (auto* parameter : p.getParameters())
        ids.add (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter)->getParameterID());

    return ids;
}

juce::StringArray parameterNames (juce::AudioProcessor& p)
{
    juce::StringArray names;

    // The argument is a maximum length, and 100 is well above the names used here, so nothing is
    // cut.
    for (auto* parameter : p.getParameters())
        names.add (parameter->getName (100));

    return names;
}

// Counts only the notifications that report a latency change. It must be removed from the
// processor before it is destroyed, since the processor keeps a plain pointer to it.
struct LatencyCounter final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++changes;
    }

    int changes = 0;
};

//==============================================================================
TEST (ChainInstance, AnEmptyChainPassesAudioThrough)
{
    // A chain without formats can still process audio; they are needed only to create plug-ins
    // from descriptions.
    ChainInstance chain (nullptr);
    chain.prepareToPlay (48000.0, 256);

    const auto input = test::noiseBuffer (2, 256);
    auto buffer = input;
    juce::MidiBuffer midi;
    chain.processBlock (buffer, midi);

    EXPECT_EQ (test::maxDifference (buffer, 0, input, 0), 0.0f);
    EXPECT_EQ (test::maxDifference (buffer, 1, input, 1), 0.0f);
    EXPECT_EQ (chain.getLatencySamples(), 0);
    EXPECT_TRUE (chain.canRecreate());
    EXPECT_EQ (chain.getName(), "Chain");
}

// The audio thread must not wait for the chain's lock. One thread holds the lock while this one
// processes, and the block has to come back unchanged.
TEST (ChainInstance, ABusyChainLockPassesTheBlockThrough)
{
    ChainInstance chain (nullptr);
    // A polarity flip makes the difference visible: had the slot run, the samples would have come
    // back negated.
    chain.addSlot (std::make_unique<fixtures::PolarityFixture>(), {});
    chain.prepareToPlay (48000.0, 256);

    juce::WaitableEvent held, release;
    std::thread holder ([&] {
        const juce::ScopedLock guard (chain.lock);
        held.signal();
        release.wait();
    });
    // Waits until the other thread really owns the lock; without this the block could be processed
    // before it is taken.
    held.wait();

    const auto input = test::noiseBuffer (2, 256);
    auto buffer = input;
    juce::MidiBuffer midi;
    // The lock is released only after this call returns, so a processBlock that waited for it
    // would hang the test instead of failing it.
    chain.processBlock (buffer, midi);

    release.signal();
    holder.join();

    EXPECT_EQ (test::maxDifference (buffer, 0, input, 0), 0.0f);

    // Once the lock is free the polarity applies again.
    chain.processBlock (buffer, midi);
    // The first pass left the buffer as it was, so exactly one flip has been applied by now.
    EXPECT_EQ (test::maxDifference (buffer, 0, input, 0, -1.0f), 0.0f);
}

TEST (ChainInstance, MapsHostChannelsOntoEachSlotsBuses)
{
    // Four channels, so that the two beyond the stereo pair can show whether the chain touches
    // them.
    const auto input = test::noiseBuffer (4, 128);
    // The expected mono feed is half of each side: samples of 0.4 and 0.2 give 0.3.
    const auto mid = [&] (int i) { return 0.5f * input.getSample (0, i) + 0.5f * input.getSample (1, i); };

    {
        SCOPED_TRACE ("stereo host, stereo slot: each side its own, channels 3 and up untouched");
        ChainInstance chain (nullptr);
        auto recorder = std::make_unique<test::RecorderFixture>();
        // Taken before the move below. Moving the unique_ptr does not move the recorder itself, so
        // the pointer stays valid as long as the chain keeps the slot.
        auto* seen = &recorder->seen;
        chain.addSlot (std::move (recorder), {});
        // Placed after the recorder, so the recorder sees the plain input while the output is
        // negated, which also proves the slots run in order.
        chain.addSlot (std::make_unique<fixtures::PolarityFixture>(), {});
        chain.prepareToPlay (48000.0, 128);

        auto buffer = input;
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        EXPECT_EQ (test::maxDifference (*seen, 0, input, 0), 0.0f);
        EXPECT_EQ (test::maxDifference (*seen, 1, input, 1), 0.0f);
        EXPECT_EQ (test::maxDifference (buffer, 0, input, 0, -1.0f), 0.0f);
        EXPECT_EQ (test::maxDifference (buffer, 1, input, 1, -1.0f), 0.0f);
        EXPECT_EQ (test::maxDifference (buffer, 2, input, 2), 0.0f);
        EXPECT_EQ (test::maxDifference (buffer, 3, input, 3), 0.0f);
    }

    {
        SCOPED_TRACE ("mono host: its channel feeds every input channel of the slot");
        ChainInstance chain (nullptr);
        auto recorder = std::make_unique<test::RecorderFixture>();
        auto* seen = &recorder->seen;
        chain.addSlot (std::move (recorder), {});
        chain.prepareToPlay (48000.0, 128);

        juce::AudioBuffer<float> buffer (1, 128);
        buffer.copyFrom (0, 0, input, 0, 0, 128);
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        // The slot keeps its stereo layout although the host buffer has one channel, so both of
        // its inputs must be filled from that channel.
        ASSERT_EQ (seen->getNumChannels(), 2);
        EXPECT_EQ (test::maxDifference (*seen, 0, input, 0), 0.0f);
        EXPECT_EQ (test::maxDifference (*seen, 1, input, 0), 0.0f);
        EXPECT_EQ (test::maxDifference (buffer, 0, input, 0), 0.0f);
    }

    {
        SCOPED_TRACE ("stereo host into a mono slot: the mid sum in, the mono result to both sides");
        ChainInstance chain (nullptr);
        auto recorder = std::make_unique<test::RecorderFixture>();
        // The layout is changed while the test still owns the plug-in, before the chain takes it
        // over and prepares it.
        makeMono (*recorder);
        auto* seen = &recorder->seen;
        chain.addSlot (std::move (recorder), {});
        chain.prepareToPlay (48000.0, 128);

        auto buffer = input;
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        ASSERT_EQ (seen->getNumChannels(), 1);

        for (int i = 0; i < 128; ++i)
        {
            // The mid is computed in floating point on both sides, so the comparison allows a
            // rounding difference of a few units in the last place.
            ASSERT_FLOAT_EQ (seen->getSample (0, i), mid (i));
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), mid (i));
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), mid (i));
        }

        EXPECT_EQ (test::maxDifference (buffer, 2, input, 2), 0.0f);
    }

    {
        SCOPED_TRACE ("stereo host into mono in, stereo out: both output sides come back");
        using Buses = test::LayoutFixture::Buses;
        ChainInstance chain (nullptr);
        // The callback accepts every layout, so the fixture keeps its uneven mono-in, stereo-out
        // buses.
        chain.addSlot (std::make_unique<test::LayoutFixture> (Buses().withInput ("In", Set::mono(), true).withOutput ("Out", Set::stereo(), true),
                                                              [] (const auto&) { return true; }),
                       {});
        chain.prepareToPlay (48000.0, 128);

        auto buffer = input;
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        for (int i = 0; i < 128; ++i)
        {
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), mid (i));
            // The right side is the negated mid, so a chain that copied the left output to both
            // sides would fail here.
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), -mid (i));
        }
    }
}

TEST (ChainInstance, BypassSkipsASlotAndLeavesTheLatencySum)
{
    ChainInstance chain (nullptr);
    chain.addSlot (std::make_unique<fixtures::DelayFixture> (64.0, true), {});
    chain.addSlot (std::make_unique<fixtures::PolarityFixture>(), {});
    chain.addSlot (std::make_unique<fixtures::DelayFixture> (32.0, true), {});
    chain.prepareToPlay (48000.0, 256);
    // The two delays add up to 64 + 32 = 96; the polarity slot between them contributes nothing.
    EXPECT_EQ (chain.getLatencySamples(), 96);

    LatencyCounter counter;
    chain.addListener (&counter);

    chain.slots[0]->bypassed = true;
    chain.updateLatency();
    // Bypassing the first delay takes its 64 samples out of the sum and leaves 32.
    EXPECT_EQ (chain.getLatencySamples(), 32);
    EXPECT_EQ (counter.changes, 1);

    chain.slots[0]->bypassed = false;
    chain.updateLatency();
    // The second call finds the same sum, so it must not notify the host again; the count goes
    // from 1 to 2 and not to 3.
    chain.updateLatency();
    EXPECT_EQ (chain.getLatencySamples(), 96);
    EXPECT_EQ (counter.changes, 2);

    chain.removeListener (&counter);

    // A bypassed polarity leaves the signal as it is.
    chain.slots[0]->bypassed = true;
    chain.slots[1]->bypassed = true;
    chain.slots[2]->bypassed = true;
    const auto input = test::noiseBuffer (2, 256);
    auto buffer = input;
    juce::MidiBuffer midi;
    chain.processBlock (buffer, midi);
    EXPECT_EQ (test::maxDifference (buffer, 0, input, 0), 0.0f);
}

TEST (ChainInstance, ForwardsParametersWithSlotPrefixes)
{
    ChainInstance chain (nullptr);
    chain.addSlot (std::make_unique<test::ParameterFixture> ("Two", 2), {});
    chain.addSlot (std::make_unique<test::ParameterFixture> ("Three", 3), {});

    // An ID is built from the slot index and the parameter's index within that slot, and the
    // parameters are listed slot by slot.
    EXPECT_EQ (parameterIds (chain), juce::StringArray ({ "s0p0", "s0p1", "s1p0", "s1p1", "s1p2" }));
    EXPECT_EQ (parameterNames (chain), juce::StringArray ({ "Two: P0", "Two: P1", "Three: P0", "Three: P1", "Three: P2" }));

    // Values reach the hosted plug-in.
    chain.getParameters()[3]->setValue (0.25f);
    EXPECT_EQ (chain.slots[1]->instance->getParameters()[1]->getValue(), 0.25f);
    EXPECT_EQ (chain.getParameters()[3]->getValue(), 0.25f);

    // The length limit applies to the whole name with its prefix: "Three: P0" cut to 5 characters
    // is "Three", and cut to 0 it is empty.
    EXPECT_EQ (chain.getParameters()[2]->getName (0), "");
    EXPECT_EQ (chain.getParameters()[2]->getName (5), "Three");

    // Ownership of the plug-in passes to the caller. The remaining slot moves down to index 0 and
    // its IDs change with it, and a lone slot drops the plug-in name from its parameters' names.
    auto taken = chain.takeSlot (0);
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->getName(), "Two");
    EXPECT_EQ (parameterIds (chain), juce::StringArray ({ "s0p0", "s0p1", "s0p2" }));
    EXPECT_EQ (parameterNames (chain), juce::StringArray ({ "P0", "P1", "P2" }));
}

TEST (ChainInstance, MovesAndTakesSlotsOnlyAtValidIndexes)
{
    ChainInstance chain (nullptr);
    chain.addSlot (std::make_unique<test::ParameterFixture> ("Two", 2), {});
    chain.addSlot (std::make_unique<test::ParameterFixture> ("Three", 3), {});

    const auto order = [&] {
        juce::StringArray names;
        for (auto& slot : chain.slots)
            names.add (slot->instance->getName());
        return names;
    };

    chain.moveSlot (0, 1);
    EXPECT_EQ (order(), juce::StringArray ({ "Three", "Two" }));
    // The forwarded parameters are rebuilt in the new order as well.
    EXPECT_EQ (parameterNames (chain)[0], "Three: P0");

    // With two slots only 0 and 1 are valid. A negative start, a target past the end and a start
    // past the end must each leave the order alone.
    for (auto [from, to] : { std::pair { -1, 0 }, std::pair { 0, 2 }, std::pair { 2, 0 } })
        chain.moveSlot (from, to);

    EXPECT_EQ (order(), juce::StringArray ({ "Three", "Two" }));
    EXPECT_EQ (chain.takeSlot (2), nullptr);
    EXPECT_EQ (chain.takeSlot (-1), nullptr);
    EXPECT_EQ (chain.slots.size(), 2u);
}

TEST (ChainInstance, DuplicateIsAnIndependentCopyWithTheSameState)
{
    test::FixtureHost host;
    ChainInstance chain (&host.formats);
    chain.name = "Drums";
    chain.autoName = false;
    chain.addSlot (host.make ("Gain"), {});
    chain.addSlot (host.make ("Polarity"), {});
    dynamic_cast<fixtures::FixtureInstance&> (*chain.slots[0]->instance).stateText = "gain settings";
    chain.slots[1]->bypassed = true;
    chain.updateLatency();

    // The copy takes its own rate and block size, which need not match those of the original.
    auto copy = chain.duplicate (44100.0, 128);
    ASSERT_NE (copy, nullptr);
    // Equal XML covers the name, the flags, the plug-ins and their states at once, while the
    // pointers below prove that the instances are not shared.
    EXPECT_EQ (copy->createXml()->toString(), chain.createXml()->toString());
    EXPECT_NE (copy->slots[0]->instance.get(), chain.slots[0]->instance.get());

    copy->prepareToPlay (44100.0, 128);
    const auto input = test::noiseBuffer (2, 128);
    auto buffer = input;
    juce::MidiBuffer midi;
    copy->processBlock (buffer, midi);
    // The gain fixture doubles the signal and the polarity slot is bypassed in the copy too, so
    // the factor is +2 rather than -2.
    EXPECT_EQ (test::maxDifference (buffer, 0, input, 0, 2.0f), 0.0f);

    // Independent: changing the original leaves the copy alone.
    dynamic_cast<fixtures::FixtureInstance&> (*chain.slots[0]->instance).stateText = "changed";
    chain.slots[1]->bypassed = false;
    EXPECT_EQ (dynamic_cast<fixtures::FixtureInstance&> (*copy->slots[0]->instance).stateText, "gain settings");
    EXPECT_TRUE (copy->slots[1]->bypassed.load());
}

TEST (ChainInstance, DuplicateFailsWhenASlotCannotBeMadeAgain)
{
    test::FixtureHost host;
    ChainInstance chain (&host.formats);
    chain.addSlot (host.make ("Gain"), {});
    chain.addSlot (host.make ("Polarity"), {});

    // The chain's own instance lives on, but the format can no longer make another one. The copy
    // then fails as a whole and does not come back one slot short.
    host.fixtures->remove ("Polarity");
    EXPECT_EQ (chain.duplicate (48000.0, 512), nullptr);

    // With neither formats nor a factory there is nothing to make the second instance with.
    ChainInstance withoutFormats (nullptr);
    withoutFormats.addSlot (std::make_unique<fixtures::GainFixture>(), {});
    EXPECT_EQ (withoutFormats.duplicate (48000.0, 512), nullptr);

    // A factory makes the copies instead, and keeps the chain in this process.
    int made = 0;
    // The counter is declared before the chain, whose slot keeps a factory that refers to it.
    ChainInstance withFactory (nullptr);
    withFactory.addSlot (std::make_unique<fixtures::GainFixture>(), [&made] {
        ++made;
        return std::make_unique<fixtures::GainFixture>();
    });
    EXPECT_NE (withFactory.duplicate (48000.0, 512), nullptr);
    EXPECT_EQ (made, 1);
    // A factory is code in this process and cannot be written into a description, so such a chain
    // cannot be rebuilt elsewhere.
    EXPECT_FALSE (withFactory.canRecreate());
}

TEST (ChainInstance, RefusesLayoutsOtherThanMatchingMonoOrStereo)
{
    ChainInstance chain (nullptr);
    // With withInput false the input bus list stays empty, which is different from having one
    // disabled input bus.
    const auto layout = [] (Set in, Set out, bool withInput = true) {
        juce::AudioProcessor::BusesLayout l;
        if (withInput)
            l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (chain.isBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (chain.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    // Mono and stereo are each accepted on their own, but the two sides have to match.
    EXPECT_FALSE (chain.isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (chain.isBusesLayoutSupported (layout (Set::quadraphonic(), Set::quadraphonic())));
    EXPECT_FALSE (chain.isBusesLayoutSupported (layout ({}, Set::stereo(), false)));

    juce::PluginDescription d;
    chain.fillInPluginDescription (d);
    EXPECT_EQ (d.pluginFormatName, "Vesperine chain");
    EXPECT_EQ (d.category, "Chain");
}

//==============================================================================
/** A fixture that claims to be a plug-in of another format at a given path. */
class DescribedFixture final : public fixtures::FixtureInstance
{
public:
    DescribedFixture (juce::String format, juce::String path)
        : FixtureInstance ("Described"), formatName (std::move (format)), file (std::move (path)) {}

    // The base class fills in everything first; the two fields under test are then overwritten, so
    // the order matters.
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        FixtureInstance::fillInPluginDescription (d);
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = file;
    }

    juce::String formatName, file;
};

TEST (ChainInstance, DescribesVst3PluginsByTheirBundleAndKnowsWhatCanBeRebuilt)
{
    // Only supplies an unused path. Creating the module file below turns it into a folder, which
    // is why the test removes the tree itself at the end.
    const juce::TemporaryFile temp;
    const auto root = temp.getFile();
    const auto bundle = root.getChildFile ("Thing.vst3");
    const auto module = bundle.getChildFile ("Contents/x86_64-linux/Thing.so");
    const auto vst2 = root.getChildFile ("Other.so");
    // File::create also makes the missing parent folders, so the whole bundle exists after this.
    ASSERT_TRUE (module.create().wasOk());
    ASSERT_TRUE (vst2.create().wasOk());

    // A path to the module inside a bundle is traced back to the enclosing .vst3 folder. A path
    // that already names the bundle stays as it is, and so does a file that lies in no bundle.
    EXPECT_EQ (describeForBench (DescribedFixture ("VST3", module.getFullPathName())).fileOrIdentifier,
               bundle.getFullPathName());
    EXPECT_EQ (describeForBench (DescribedFixture ("VST3", bundle.getFullPathName())).fileOrIdentifier,
               bundle.getFullPathName());
    EXPECT_EQ (describeForBench (DescribedFixture ("VST3", vst2.getFullPathName())).fileOrIdentifier,
               vst2.getFullPathName());

    // VST3 and VST2 need a path to something that exists: a missing bundle, an empty path and a
    // relative one are refused. AudioUnit passes with no path, and a format outside these three
    // fails even though its file exists.
    const struct
    {
        const char* format;
        juce::String path;
        bool rebuildable;
    } cases[] {
        { "VST3", module.getFullPathName(), true },
        { "VST3", root.getChildFile ("Gone.vst3").getFullPathName(), false },
        { "VST3", "", false },
        { "VST2", vst2.getFullPathName(), true },
        { "VST2", "relative/Other.so", false },
        { "AudioUnit", "", true },
        { "Fixture", vst2.getFullPathName(), false },
    };

    for (const auto& c : cases)
    {
        ChainInstance chain (nullptr);
        // This first slot can be rebuilt, so the result depends on the second alone: one slot that
        // cannot be rebuilt is enough to rule out the chain.
        chain.addSlot (std::make_unique<DescribedFixture> ("VST3", bundle.getFullPathName()), {});
        chain.addSlot (std::make_unique<DescribedFixture> (c.format, c.path), {});
        EXPECT_EQ (chain.canRecreate(), c.rebuildable) << c.format << " " << c.path;
    }

    root.deleteRecursively();
}

TEST (ChainInstance, HostsTheVst3Fixture)
{
    test::FixtureHost host;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);
    ASSERT_FALSE (types.isEmpty());

    juce::String error;
    // The scan above used its own format object, while the instance comes from the host's format
    // manager, the same one the chain later uses for its copies.
    auto plugin = host.formats.createPluginInstance (*types[0], 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    ChainInstance chain (&host.formats);
    chain.addSlot (std::move (plugin), {});
    chain.prepareToPlay (48000.0, 256);

    EXPECT_EQ (parameterIds (chain).size(), chain.slots[0]->instance->getParameters().size());
    EXPECT_TRUE (chain.canRecreate());
    EXPECT_EQ (describeForBench (*chain.slots[0]->instance).fileOrIdentifier,
               juce::File (VESPERINE_FIXTURE_VST3).getFullPathName());

    const auto input = test::noiseBuffer (2, 256);
    auto buffer = input;
    juce::MidiBuffer midi;
    chain.processBlock (buffer, midi);
    // This plug-in halves the signal; the small tolerance leaves room for rounding in its
    // processing.
    EXPECT_LT (test::maxDifference (buffer, 0, input, 0, 0.5f), 1.0e-6f);

    // The description carries the time it was made, which may differ by a tick.
    const auto withoutTimes = [] (ChainInstance& c) {
        // Works on freshly written XML, so removing the attribute does not alter the chain.
        auto xml = c.createXml();
        for (auto* slot : xml->getChildIterator())
            slot->getChildByName ("PLUGIN")->removeAttribute ("infoUpdateTime");
        return xml->toString();
    };

    auto copy = chain.duplicate (48000.0, 256);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (withoutTimes (*copy), withoutTimes (chain));

    // Rebuilt from its description, as the bench program does.
    juce::MemoryBlock description;
    chain.getStateInformation (description);
    auto rebuilt = buildRigFromDescription (description, &host.formats, 48000.0, 256, error);
    ASSERT_NE (rebuilt, nullptr) << error;
    // The buffer still holds the halved output of the first pass, and running that again would
    // give a quarter.
    buffer = input;
    // No prepareToPlay is needed, because buildRigFromDescription was given the rate and block
    // size and returns a prepared rig.
    rebuilt->processBlock (buffer, midi);
    EXPECT_LT (test::maxDifference (buffer, 1, input, 1, 0.5f), 1.0e-6f);
}

} // namespace
} // namespace vesperine
