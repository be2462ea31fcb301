/*
 * Checks the rules for editing chains: how many a wrapper type allows, which plug-ins are
 * accepted, and what happens to indices, names and colours when chains come and go. Edits are made
 * on a ChainRig's processor and read back at once, without running the message loop. The played
 * and against choices are positions in the chain list, so a removal has to move them along with
 * their chains. Tests read the stored values through inside() and the resolved ones through
 * playedIndex() and againstIndex(), which can differ.
 */
#include "ChainTestKit.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** A fixture that says it is made by someone else. */
class ForeignFixture final : public fixtures::FixtureInstance
{
public:
    explicit ForeignFixture (juce::String n) : FixtureInstance (std::move (n)) {}

    // The base class fills in everything first, so only the maker differs from an ordinary fixture
    // of the same name.
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        FixtureInstance::fillInPluginDescription (d);
        d.manufacturerName = "Other Audio";
    }
};

// Makes a plug-in with a stereo bus on each side asked for. It agrees to every layout, so a
// refusal can only come from a missing bus.
std::unique_ptr<juce::AudioPluginInstance> withBuses (bool input, bool output)
{
    auto buses = LayoutFixture::Buses();

    if (input)
        buses = buses.withInput ("In", juce::AudioChannelSet::stereo(), true);

    if (output)
        buses = buses.withOutput ("Out", juce::AudioChannelSet::stereo(), true);

    return std::make_unique<LayoutFixture> (buses, [] (const auto&) { return true; });
}

std::vector<juce::String> chainNames (const VesperineProcessor& p)
{
    std::vector<juce::String> names;

    for (auto& chain : p.getChains())
        names.push_back (chain->name);

    return names;
}

} // namespace

//==============================================================================
TEST (Chains, TheVst3PluginHasOneChainWhoseContentEachLoadReplaces)
{
    ChainRig rig (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE (rig->multiChain());

    // Has no effect under this wrapper type: the count stays at one.
    rig->addChain();
    EXPECT_EQ (rig->getChains().size(), 1u);

    // Index 5 doesn't exist, yet the call is accepted because the single chain takes every load.
    // "Amount" then replaces "Gain" instead of joining it.
    rig.add (5, "Gain");
    rig.add (0, "Amount");

    ASSERT_EQ (rig->getChains()[0]->slots.size(), 1u);
    EXPECT_EQ (rig.slot (0, 0).getName(), "Amount");

    juce::String error;
    EXPECT_TRUE (rig->hostPlugin (ChainRig::describe ("Drive"), error)) << error;
    ASSERT_EQ (rig->getChains()[0]->slots.size(), 1u);
    EXPECT_EQ (rig.slot (0, 0).getName(), "Drive");
    EXPECT_EQ (rig->playedIndex(), 0);
    // With one chain there is no partner to compare against, which is reported as -1.
    EXPECT_EQ (rig->againstIndex(), -1);
}

TEST (Chains, TheStandaloneProgramAndUnnamedWrappersOfferSeveralChains)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined })
    {
        ChainRig rig (type);
        EXPECT_TRUE (rig->multiChain()) << (int) type;

        rig->addChain();
        rig->addChain();
        // With several chains allowed, the second plug-in is appended after the first, so chain 1
        // ends with two slots.
        rig.add (1, "Gain");
        rig.add (1, "Amount");

        EXPECT_EQ (chainNames (*rig), (std::vector<juce::String> { "Chain 1", "Chain 2", "Chain 3" }));
        EXPECT_EQ (rig->getChains()[0]->slots.size(), 0u);
        EXPECT_EQ (rig->getChains()[1]->slots.size(), 2u);

        juce::String error;
        // The three chains have indices 0 to 2, so 3 is just past the end. Here a wrong index is
        // refused, unlike in the single-chain plug-in.
        EXPECT_FALSE (rig->addPluginToChain (3, ChainRig::describe ("Gain"), error));
        EXPECT_EQ (error, "That chain has gone.");
    }
}

TEST (Chains, RefusesWhatCannotBeMeasuredWithASentenceAndChangesNothing)
{
    // Holds a factory and not an instance, since each run hands its plug-in over to the processor.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::AudioPluginInstance>()> make;
        const char* error; // empty: accepted
    };

    // The processor knows itself by name and maker together, and the case of the name counts:
    // "vesperine" is accepted, and so is "Vesperine" from "Other Audio".
    const Case cases[] = {
        { "itself", [] { return std::make_unique<fixtures::FixtureInstance> ("Vesperine"); }, "Vesperine can't host itself." },
        { "itself, by its long name", [] { return std::make_unique<fixtures::FixtureInstance> ("Wendmoor Vesperine"); }, "Vesperine can't host itself." },
        { "a lower-case name", [] { return std::make_unique<fixtures::FixtureInstance> ("vesperine"); }, "" },
        { "another maker's Vesperine", [] { return std::make_unique<ForeignFixture> ("Vesperine"); }, "" },
        { "no input, no output", [] { return withBuses (false, false); },
          "Layout is an instrument or generator: it takes no audio in, so there's nothing for Vesperine to send through it." },
        { "no output", [] { return withBuses (true, false); }, "Layout has no audio output to measure." },
    };

    for (const auto& c : cases)
    {
        ChainRig rig;
        rig.add (0, "Gain");
        // Taken with "Gain" in place, so a refusal that had already emptied or swapped the slot
        // would show as a changed signature.
        const auto before = rig->getMeasuredSignature();

        juce::String error;
        const auto accepted = rig->hostInstance (c.make(), error, {});

        EXPECT_EQ (accepted, juce::String (c.error).isEmpty()) << c.what;
        EXPECT_EQ (error, c.error) << c.what;

        if (! accepted)
        {
            EXPECT_EQ (rig->getMeasuredSignature(), before) << c.what;
            EXPECT_EQ (rig.slot (0, 0).getName(), "Gain") << c.what;
        }
    }

    // From here on no instance is ever made, so the failure arises before the checks on name and
    // buses. The format's own error text is passed on unchanged.
    ChainRig rig;
    juce::String error;
    EXPECT_FALSE (rig->hostPlugin (ChainRig::describe ("Missing"), error));
    EXPECT_EQ (error, "there is no fixture called Missing");

    // The fixture exists, but no format has this name. Only the presence of an error is required,
    // not its wording.
    auto unknownFormat = ChainRig::describe ("Gain");
    unknownFormat.pluginFormatName = "Nothing";
    error.clear();
    EXPECT_FALSE (rig->hostPlugin (unknownFormat, error));
    EXPECT_FALSE (error.isEmpty());

    // A format that makes nothing and says nothing: the error still names the
    // plug-in, for hosting and for adding to a chain alike.
    rig.fixtures->add ("Mute", [] { return std::unique_ptr<juce::AudioPluginInstance>(); });
    error.clear();
    EXPECT_FALSE (rig->hostPlugin (ChainRig::describe ("Mute"), error));
    EXPECT_EQ (error, "Mute didn't start.");
    error.clear();
    EXPECT_FALSE (rig->addPluginToChain (0, ChainRig::describe ("Mute"), error));
    EXPECT_EQ (error, "Mute didn't start.");
    // Neither failed attempt may leave an empty slot behind.
    EXPECT_TRUE (rig->getChains()[0]->slots.empty());
}

TEST (Chains, RemovingAChainKeepsThePlayedAndAgainstIndicesOnTheirChains)
{
    ChainRig rig;

    for (int i = 0; i < 4; ++i)
        rig->addChain(); // five chains

    // With autoName off, this name must survive the renumbering that removals cause.
    rig->getChains()[4]->name = "Mine";
    rig->getChains()[4]->autoName = false;

    // Played last, against above the removed one.
    rig->setPlayedChain (4);
    rig->setAgainstChain (3);
    // Both indices lie above 1 and drop by one: played 4 becomes 3, against 3 becomes 2. The
    // automatic names close the gap, so the former "Chain 3" is now "Chain 2".
    rig->removeChain (1);
    EXPECT_EQ (inside (*rig).playedChain(), 3);
    EXPECT_EQ (inside (*rig).againstChain(), 2);
    EXPECT_EQ (chainNames (*rig), (std::vector<juce::String> { "Chain 1", "Chain 2", "Chain 3", "Mine" }));

    // Removing the played chain when it is the last moves play to the new last.
    rig->removeChain (3);
    EXPECT_EQ (inside (*rig).playedChain(), 2);
    EXPECT_EQ (inside (*rig).againstChain(), 2);
    EXPECT_EQ (rig->getChains().size(), 3u);

    // From the middle, the index stays and now names the next chain.
    rig->setPlayedChain (1);
    // Kept by address, because automatic names change on removal and can't identify the chain.
    auto* next = rig->getChains()[2].get();
    rig->removeChain (1);
    EXPECT_EQ (inside (*rig).playedChain(), 1);
    EXPECT_EQ (rig->getChains()[1].get(), next);

    // The against chain itself removed: none chosen.
    rig->setAgainstChain (0);
    // Chain 1 was played and moves down to 0, while the against choice is cleared to -1 and not
    // passed to the neighbour.
    rig->removeChain (0);
    EXPECT_EQ (inside (*rig).againstChain(), -1);
    EXPECT_EQ (inside (*rig).playedChain(), 0);
    EXPECT_EQ (rig->getChains().size(), 1u);

    // The only chain is emptied, keeping its name and colour.
    rig.add (0, "Gain");
    const auto colour = rig->getChainColours()[0];
    std::vector<juce::AudioPluginInstance*> removing;
    rig->onPluginRemoving = [&] (juce::AudioPluginInstance* p) { removing.push_back (p); };
    // Fetched before the removal; afterwards only the address is compared, never the plug-in used.
    auto* gain = &rig.slot (0, 0);
    rig->removeChain (0);
    ASSERT_EQ (rig->getChains().size(), 1u);
    EXPECT_TRUE (rig->getChains()[0]->slots.empty());
    EXPECT_EQ (rig->getChainColours()[0], colour);
    EXPECT_EQ (removing, std::vector<juce::AudioPluginInstance*> { gain });
    EXPECT_EQ (rig->getMeasured(), nullptr);
}

TEST (Chains, ColoursFollowThePaletteAndComeRoundAgainAfterFive)
{
    ChainRig rig;

    for (int i = 0; i < 5; ++i)
        rig->addChain();

    // Six chains for five colours: the sixth entry repeats the first.
    const juce::uint32 expected[] = { 0xff3987e5, 0xff199e70, 0xffd95926, 0xff6fbd5e, 0xffef6f9c, 0xff3987e5 };
    ASSERT_EQ (rig->getChainColours().size(), 6u);

    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (rig->getChainColours()[i].getARGB(), expected[i]) << i;

    // Removing chains does not make the next colour repeat one just given.
    rig->removeChain (5);
    rig->removeChain (4);
    // The colour follows the number of chains ever created, not the number present. This is the
    // seventh, so its zero-based number 6 wraps round to palette entry 1. Counting the four chains
    // left would have given entry 4, the pink just removed.
    rig->addChain();
    EXPECT_EQ (inside (*rig).chainsCreated(), 7);
    EXPECT_EQ (rig->getChainColours().back().getARGB(), 0xff199e70u);
}

TEST (Chains, PlayingTheSubtractedChainSwapsTheTwo)
{
    ChainRig rig;
    rig->addChain();
    ASSERT_EQ (rig->againstIndex(), 1); // the default partner

    // Chain 1 was the one being subtracted. Playing it makes the formerly played chain 0 the
    // stored against choice, so the two never coincide.
    rig->setPlayedChain (1);
    EXPECT_EQ (rig->playedIndex(), 1);
    EXPECT_EQ (inside (*rig).againstChain(), 0);

    // An against choice equal to the played chain falls back to the partner.
    rig->setAgainstChain (1);
    EXPECT_EQ (rig->againstIndex(), 0);
}

TEST (Chains, BypassChangesOnlyWhatExists)
{
    ChainRig rig;
    rig.add (0, "Gain");
    // Counts calls to onChainsChanged so far, including any from adding "Gain", so that only later
    // ones matter.
    const auto refreshes = rig.refreshes;

    // A missing slot, a missing chain and a value already set: none of the three may announce a
    // change.
    rig->setSlotBypassed (0, 7, false);
    rig->setSlotBypassed (3, 0, true);
    rig->setSlotBypassed (0, 0, false);
    EXPECT_EQ (rig.refreshes, refreshes);

    rig->setSlotBypassed (0, 0, true);
    EXPECT_TRUE (rig->getChains()[0]->slots[0]->bypassed.load());
    EXPECT_EQ (rig.refreshes, refreshes + 1);
}
