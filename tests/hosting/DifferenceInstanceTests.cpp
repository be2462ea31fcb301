/*
 * These tests join two chains in a DifferenceInstance and check that it puts out chain A minus
 * chain B, with the side of less latency delayed to match the other. The audio tests build chains,
 * call prepareToPlay, send a signal through in blocks with run, and compare the result with a
 * scaled or shifted copy of the input, or with silence. The last three tests leave audio aside:
 * they check that parameters reach the plug-ins behind them, and that a saved state can be applied
 * back, both to the same plug-ins and to different ones.
 */
#include "hosting/DifferenceInstance.h"
#include "hosting/FixtureFormat.h"

#include <gtest/gtest.h>

namespace vesperine
{
namespace
{

// Slots follow the order of the vector, whose pointers are moved out. The plug-ins come ready
// made, so the chain is given no format manager.
std::unique_ptr<ChainInstance> chainOf (const juce::String& chainName,
                                        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins)
{
    auto chain = std::make_unique<ChainInstance> (nullptr);
    chain->name = chainName;

    for (auto& p : plugins)
        chain->addSlot (std::move (p), {});

    return chain;
}

// Lets a test list fixtures of different types. Each unique_ptr is pushed singly, because an
// initializer list cannot hold move-only values. The final call passes a vector, which cannot
// match a pack of unique_ptrs, so it goes to the overload above and does not recurse.
template <typename... Plugins>
std::unique_ptr<ChainInstance> chainOf (const juce::String& chainName, std::unique_ptr<Plugins>... plugins)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> list;
    (list.push_back (std::move (plugins)), ...);
    return chainOf (chainName, std::move (list));
}

/** Runs a long signal through the rig block by block and returns the output. */
juce::AudioBuffer<float> run (juce::AudioProcessor& rig, const juce::AudioBuffer<float>& input, int blockSize)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 end with one of 232.
        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        // This buffer refers to the samples of output from start onwards and copies nothing, so
        // the rig writes its result straight into output.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        rig.processBlock (block, midi);
    }

    return output;
}

// The floor of -300 matters for silence: with the framework's default of -100 dB, an all-zero
// buffer would read -100 and fail a check for less than -120. Samples before from are left out of
// the peak.
float peakDb (const juce::AudioBuffer<float>& buffer, int channel, int from = 0)
{
    return juce::Decibels::gainToDecibels (buffer.getMagnitude (channel, from, buffer.getNumSamples() - from), -300.0f);
}

//==============================================================================
TEST (DifferenceInstance, TheSamePluginOnBothSidesGivesSilence)
{
    DifferenceInstance difference (chainOf ("Chain 1", std::make_unique<fixtures::TanhClipperFixture>()),
                                   chainOf ("Chain 2", std::make_unique<fixtures::TanhClipperFixture>()));
    difference.prepareToPlay (48000.0, 512);

    const auto input = test::noiseBuffer (2, 8192);
    const auto output = run (difference, input, 512);

    EXPECT_LT (peakDb (output, 0), -120.0f);
    EXPECT_LT (peakDb (output, 1), -120.0f);
    // The character between the names is not ASCII, so it is written as UTF-8 bytes and wrapped in
    // CharPointer_UTF8; a plain char literal given to juce::String is expected to be ASCII.
    EXPECT_EQ (difference.getName(), juce::String (juce::CharPointer_UTF8 ("Chain 1 \xe2\x88\x92 Chain 2")));
}

TEST (DifferenceInstance, TheVst3FixtureOnBothSidesGivesSilence)
{
    test::FixtureHost host;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, VESPERINE_FIXTURE_VST3);
    // An assertion rather than an expectation, because types[0] is dereferenced below.
    ASSERT_FALSE (types.isEmpty());

    juce::String error;
    auto a = std::make_unique<ChainInstance> (&host.formats);
    auto b = std::make_unique<ChainInstance> (&host.formats);
    a->addSlot (host.formats.createPluginInstance (*types[0], 48000.0, 512, error), {});
    b->addSlot (host.formats.createPluginInstance (*types[0], 48000.0, 512, error), {});
    // Creating a plug-in can fail, so both slots are counted before any audio runs, and the error
    // text is printed if one is absent.
    ASSERT_EQ (a->slots.size() + b->slots.size(), 2u) << error;

    DifferenceInstance difference (std::move (a), std::move (b));
    difference.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (difference.canRecreate());

    const auto output = run (difference, test::noiseBuffer (2, 4096), 512);
    EXPECT_LT (peakDb (output, 0), -120.0f);
}

TEST (DifferenceInstance, DelaysTheSideWithLessLatency)
{
    const auto input = test::noiseBuffer (2, 4096);

    for (const auto aFirst : { true, false })
    {
        SCOPED_TRACE (aFirst ? "A has the latency" : "B has the latency");

        // The delayed side reports 64 samples; the other halves the signal at once.
        auto delayed = chainOf ("Delayed", std::make_unique<fixtures::DelayFixture> (64.0, true));
        auto halved = chainOf ("Halved", std::make_unique<fixtures::GainFixture> (0.5f));
        // Each conditional moves only the chain it selects, and the two select opposite ones, so
        // each chain is moved exactly once whichever argument is evaluated first.
        DifferenceInstance difference (aFirst ? std::move (delayed) : std::move (halved),
                                       aFirst ? std::move (halved) : std::move (delayed));
        difference.prepareToPlay (48000.0, 256);
        // The whole reports the larger of the two latencies, here 64 against 0.
        EXPECT_EQ (difference.getLatencySamples(), 64);

        const auto output = run (difference, input, 256);
        // With both sides lined up, A minus B is 1 - 0.5 = 0.5 of the input when the delayed chain
        // is A, and 0.5 - 1 = -0.5 when it is B.
        const auto expectedGain = aFirst ? 0.5f : -0.5f;

        for (int i = 64; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (0, i), expectedGain * input.getSample (0, i - 64), 1.0e-6f) << i;

        // Until the delay has passed, neither side has anything to put out, so these samples are
        // exactly zero.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (output.getSample (1, i), 0.0f) << i;
    }
}

TEST (DifferenceInstance, ALatencyChangeClearsBothDelayRings)
{
    // Chain A reports latency but sends nothing out, so the output is chain
    // B's signal, delayed to line up with A, inverted. When A's latency
    // shrinks, the shorter delay would reach back into what the rings hold of
    // the old alignment: after the change, silence in must stay silence out,
    // in both channels.
    auto silent = std::make_unique<fixtures::GainFixture> (0.0f);
    // The chain takes ownership of the fixture, but the test must still change its latency later,
    // so it keeps a plain pointer, valid as long as the chain holds the plug-in.
    auto* reporter = silent.get();
    reporter->setLatencySamples (64);

    DifferenceInstance difference (chainOf ("Late", std::move (silent)),
                                   chainOf ("Plain", std::make_unique<fixtures::GainFixture> (1.0f)));
    difference.prepareToPlay (48000.0, 256);
    ASSERT_EQ (difference.getLatencySamples(), 64);

    const auto noise = run (difference, test::noiseBuffer (2, 1024), 256);
    // Measured from sample 64, where B's delayed signal begins. The noise peaks near -12 dB, so a
    // level above -20 shows that the rings really were filled; without that, the silence checked
    // below would prove nothing.
    ASSERT_GT (peakDb (noise, 0, 64), -20.0f); // B's noise came through the rings

    reporter->setLatencySamples (32);
    difference.updateLatency();
    ASSERT_EQ (difference.getLatencySamples(), 32);

    // If the rings were not cleared, the new delay of 32 would make samples 0 to 31 of this block
    // repeat the last 32 samples of noise.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    const auto output = run (difference, silence, 256);

    EXPECT_EQ (output.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 0, 256), 0.0f);
}

TEST (DifferenceInstance, ClampsTheDelayToTheRing)
{
    constexpr int blockSize = 512;
    // The longest delay that still leaves room for one block: 65535 - 512 = 65023 samples.
    constexpr int room = 65535 - blockSize;

    DifferenceInstance difference (chainOf ("Far", std::make_unique<fixtures::DelayFixture> (70000.0, true)),
                                   chainOf ("Near", std::make_unique<fixtures::GainFixture> (1.0f)));
    difference.prepareToPlay (48000.0, blockSize);
    // The reported latency is not clamped; only the delay applied to chain B is.
    EXPECT_EQ (difference.getLatencySamples(), 70000);

    // An impulse: chain B's copy comes back (inverted) after the clamped delay;
    // chain A's is still inside its own delay line.
    juce::AudioBuffer<float> input (1, 66560);
    input.clear();
    input.setSample (0, 0, 1.0f);
    const auto output = run (difference, input, blockSize);

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), i == room ? -1.0f : 0.0f) << i;
}

TEST (DifferenceInstance, ComparesTheFirstTwoChannelsOnly)
{
    {
        SCOPED_TRACE ("mono");
        DifferenceInstance difference (chainOf ("A", std::make_unique<fixtures::GainFixture> (3.0f)),
                                       chainOf ("B", std::make_unique<fixtures::GainFixture> (1.0f)));
        difference.prepareToPlay (48000.0, 256);

        const auto input = test::noiseBuffer (1, 1024);
        const auto output = run (difference, input, 256);
        // Gains of 3 and 1 leave 3x - x = 2x, hence the factor of 2. The tolerance covers rounding
        // in the subtraction.
        EXPECT_LT (test::maxDifference (output, 0, input, 0, 2.0f), 1.0e-6f);
    }

    {
        SCOPED_TRACE ("four channels");
        DifferenceInstance difference (chainOf ("A", std::make_unique<fixtures::GainFixture> (3.0f)),
                                       chainOf ("B", std::make_unique<fixtures::GainFixture> (1.0f)));
        difference.prepareToPlay (48000.0, 256);

        const auto input = test::noiseBuffer (4, 1024);
        const auto output = run (difference, input, 256);
        EXPECT_LT (test::maxDifference (output, 0, input, 0, 2.0f), 1.0e-6f);
        EXPECT_LT (test::maxDifference (output, 1, input, 1, 2.0f), 1.0e-6f);
        // Channels past the second must come out as they went in, neither subtracted nor scaled by
        // a chain, so the comparison has a gain of 1 and no tolerance.
        EXPECT_EQ (test::maxDifference (output, 2, input, 2), 0.0f);
        EXPECT_EQ (test::maxDifference (output, 3, input, 3), 0.0f);
    }
}

TEST (DifferenceInstance, ForwardsBothChainsParameters)
{
    DifferenceInstance difference (chainOf ("Chain 1", std::make_unique<test::ParameterFixture> ("Two", 2),
                                            std::make_unique<test::ParameterFixture> ("Three", 3)),
                                   chainOf ("Chain 2", std::make_unique<test::ParameterFixture> ("Two", 2)));

    juce::StringArray ids, names;

    for (auto* p : difference.getParameters())
    {
        // getParameterID belongs to the hosted parameter class and not to the base class that
        // getParameters returns, hence the cast.
        ids.add (dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID());
        names.add (p->getName (100));
    }

    // The IDs are the side's letter and a count that runs on across the chain's plug-ins: a0 and
    // a1 are from "Two", a2 to a4 from "Three". The fixtures' own IDs start again at "P0" in each
    // plug-in and would collide.
    EXPECT_EQ (ids, juce::StringArray ({ "a0", "a1", "a2", "a3", "a4", "b0", "b1" }));
    EXPECT_EQ (names[0], "Chain 1: Two: P0");
    EXPECT_EQ (names[4], "Chain 1: Three: P2");
    // With a single plug-in in the chain, its name is left out; chain 1 has two, so there it is
    // included.
    EXPECT_EQ (names[6], "Chain 2: P1");

    // Index 6 is past chain A's five parameters, so it is the second one of chain B's only
    // plug-in. Reading it there shows that the value was passed on and not just stored in the
    // forwarding parameter.
    difference.getParameters()[6]->setValue (0.75f);
    EXPECT_EQ (difference.getChainB().slots[0]->instance->getParameters()[1]->getValue(), 0.75f);
}

TEST (DifferenceInstance, StateHoldsBothChains)
{
    test::FixtureHost host;
    auto a = std::make_unique<ChainInstance> (&host.formats);
    auto b = std::make_unique<ChainInstance> (&host.formats);
    a->name = "Chain 1";
    b->name = "Chain 2";
    a->addSlot (host.make ("Gain"), {});
    b->addSlot (host.make ("Polarity"), {});
    DifferenceInstance difference (std::move (a), std::move (b));

    juce::MemoryBlock state;
    difference.getStateInformation (state);
    const auto element = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_TRUE (element->hasTagName ("DIFFERENCE"));
    EXPECT_EQ (element->getStringAttribute ("name"), difference.name);
    ASSERT_EQ (element->getNumChildElements(), 2);
    EXPECT_EQ (element->getChildElement (1)->getStringAttribute ("name"), "Chain 2");

    // Applied back: a bypass flag and a plug-in state reach chain B in place.
    auto* slot = element->getChildElement (1)->getChildElement (0);
    slot->setAttribute ("bypass", 1);
    // A slot keeps its plug-in's state as the framework's own base64 text. The block is exactly
    // four bytes, without the terminating zero.
    slot->setAttribute ("state", juce::MemoryBlock ("flip", 4).toBase64Encoding());
    auto* instanceBefore = difference.getChainB().slots[0]->instance.get();
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*element, changed);
    difference.setStateInformation (changed.getData(), (int) changed.getSize());

    // An unchanged address shows that the state went into the existing plug-in and that no new one
    // was made, which is what the description "in place" relies on.
    EXPECT_EQ (difference.getChainB().slots[0]->instance.get(), instanceBefore);
    EXPECT_TRUE (difference.getChainB().slots[0]->bypassed.load());
    EXPECT_EQ (dynamic_cast<fixtures::FixtureInstance&> (*instanceBefore).stateText, "flip");
}


TEST (DifferenceInstance, AStateWithOtherPluginsForwardsTheNewParameters)
{
    test::FixtureHost host;
    auto a = std::make_unique<ChainInstance> (&host.formats);
    auto b = std::make_unique<ChainInstance> (&host.formats);
    a->name = "Chain 1";
    b->name = "Chain 2";
    a->addSlot (host.make ("Two"), {});
    b->addSlot (host.make ("Two"), {});
    DifferenceInstance difference (std::move (a), std::move (b));
    // Two parameters from each chain.
    ASSERT_EQ (difference.getParameters().size(), 4);

    // Chain A's "Two" becomes a "Three": the chain is rebuilt with new parameters,
    // and the old ones, which the difference forwarded, are gone.
    auto three = std::make_unique<ChainInstance> (&host.formats);
    three->name = "Chain 1";
    three->addSlot (host.make ("Three"), {});
    juce::XmlElement element ("DIFFERENCE");
    // The parent element takes ownership of a raw pointer, hence release(). The order counts: the
    // first child is applied to chain A and the second to chain B, whose own current state is used
    // here so that it does not change.
    element.addChildElement (three->createXml().release());
    element.addChildElement (difference.getChainB().createXml().release());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (element, state);
    difference.setStateInformation (state.getData(), (int) state.getSize());

    // Fetched after the state is applied, because parameter pointers taken earlier would refer to
    // the removed ones.
    const auto& parameters = difference.getParameters();
    ASSERT_EQ (parameters.size(), 5);
    EXPECT_EQ (parameters[2]->getName (100), "Chain 1: P2");
    // Chain A now has three parameters, so chain B's first moves from index 2 to index 3 while its
    // ID stays "b0".
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[3])->getParameterID(), "b0");

    // Writing through the new parameter must reach the plug-in that is in the chain now.
    parameters[2]->setValue (0.25f);
    EXPECT_EQ (difference.getChainA().slots[0]->instance->getParameters()[2]->getValue(), 0.25f);
}

} // namespace
} // namespace vesperine
