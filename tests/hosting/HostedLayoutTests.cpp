/*
 * Checks which bus layout configureHostedLayout leaves on a plug-in, and which block size a
 * plug-in is held to however it is prepared. The layout tests start from a plug-in with given
 * buses and a rule for the layouts it accepts, call configureHostedLayout once and read the buses
 * back. The block size test takes one requested size through creation, a chain and a rig rebuilt
 * from that chain's state; each step uses the result of the one before, so their order matters.
 */
#include "hosting/HostedLayout.h"
#include "hosting/ChainDescription.h"
#include "hosting/ChainInstance.h"
#include "hosting/FixtureFormat.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

namespace vesperine
{
namespace
{

using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;
using Buses = test::LayoutFixture::Buses;

/** Main buses as given (a plug-in starts in a layout it accepts), plus a sidechain. */
Buses withSidechain (Set in, Set out)
{
    // The sidechain is input bus 1 and starts enabled, so finding it disabled later shows that
    // configureHostedLayout switched it off.
    return Buses().withInput ("Input", in, true).withOutput ("Output", out, true).withInput ("Sidechain", Set::stereo(), true);
}

struct LayoutCase
{
    const char* what;
    Buses buses;
    test::LayoutFixture::Accepts accepts;
    Set expectedIn, expectedOut;
};

TEST (HostedLayout, GivesTheWidestPlainLayoutThePluginAccepts)
{
    // The rule looks at the main buses only, so it accepts its pair with the sidechain on or off.
    const auto mainPair = [] (Set in, Set out) {
        return [in, out] (const Layout& l) { return l.getMainInputChannelSet() == in && l.getMainOutputChannelSet() == out; };
    };

    // The first row accepts any equal pair, mono included, so its stereo result shows the wider
    // layout winning.
    const LayoutCase cases[] {
        { "stereo with sidechain", withSidechain (Set::stereo(), Set::stereo()),
          [] (const Layout& l) { return l.getMainInputChannelSet() == l.getMainOutputChannelSet(); },
          Set::stereo(), Set::stereo() },
        { "mono only", withSidechain (Set::mono(), Set::mono()), mainPair (Set::mono(), Set::mono()), Set::mono(), Set::mono() },
        { "mono in, stereo out", withSidechain (Set::mono(), Set::stereo()), mainPair (Set::mono(), Set::stereo()),
          Set::mono(), Set::stereo() },
        // None of the three accepted: the layout with the other buses switched off stays.
        { "quadraphonic only", withSidechain (Set::quadraphonic(), Set::quadraphonic()),
          mainPair (Set::quadraphonic(), Set::quadraphonic()), Set::quadraphonic(), Set::quadraphonic() },
    };

    for (const auto& c : cases)
    {
        test::LayoutFixture plugin (c.buses, c.accepts);
        configureHostedLayout (plugin);

        EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 0), c.expectedIn) << c.what;
        EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), c.expectedOut) << c.what;
        EXPECT_FALSE (plugin.getBus (true, 1)->isEnabled()) << c.what;
    }
}

TEST (HostedLayout, StereoIsChosenEvenWhenThePluginWasMono)
{
    fixtures::KeyedCompressorFixture plugin;
    auto mono = plugin.getBusesLayout();
    mono.inputBuses.getReference (0) = Set::mono();
    mono.outputBuses.getReference (0) = Set::mono();
    // The plug-in must really be in mono here, or finding stereo below would not show a change.
    ASSERT_TRUE (plugin.setBusesLayout (mono));

    configureHostedLayout (plugin);

    EXPECT_EQ (plugin.getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), Set::stereo());
    EXPECT_FALSE (plugin.getBus (true, 1)->isEnabled());
}

TEST (HostedLayout, AnInstrumentOnlyLosesItsOtherBuses)
{
    // The rule accepts everything, so the result is configureHostedLayout's own choice and not a
    // refusal by the plug-in.
    test::LayoutFixture plugin (Buses().withOutput ("Output", Set::stereo(), true).withOutput ("Aux", Set::stereo(), true),
                                [] (const Layout&) { return true; });
    configureHostedLayout (plugin);

    EXPECT_EQ (plugin.getBusCount (true), 0);
    EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), Set::stereo());
    EXPECT_FALSE (plugin.getBus (false, 1)->isEnabled());
}

//==============================================================================
TEST (HostedBlockSize, EveryHostedPluginIsPreparedWithin32To1048576)
{
    // A block size from the host or the bench link is held before anything is
    // sized by it: a billion would have each plug-in and rig allocate gigabytes.
    const std::pair<int, int> cases[] = { { 8, 32 }, { 512, 512 }, { 1 << 21, 1 << 20 }, { 1000000000, 1 << 20 } };

    // 8 is raised to 32, 512 passes unchanged, and both 2097152 and a billion come down to
    // 1048576.
    for (const auto& [asked, held] : cases)
    {
        juce::String error;
        auto plugin = test::createVst2 (test::vst2Fixture ("gain"), error, 48000.0, asked);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_EQ (plugin->getBlockSize(), held) << asked;

        // The asked size is passed again, not the held one, so the limit has to apply here as well
        // as at creation. The fixture's log shows what reached the plug-in itself.
        plugin->prepareToPlay (48000.0, asked);
        EXPECT_EQ (test::fixtureLog (*plugin).lastValues[vst2::effSetBlockSize], held) << asked;

        ChainInstance chain (nullptr);
        // The chain owns the plug-in from here on and plugin is null, so the instance is reached
        // through slots[0].
        chain.addSlot (std::move (plugin), {});
        chain.prepareToPlay (48000.0, asked);
        EXPECT_EQ (chain.slots[0]->instance->getBlockSize(), held) << asked;

        // A rig rebuilt from its description for the bench.
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new Vst2Format());
        juce::MemoryBlock description;
        chain.getStateInformation (description);
        auto rig = buildRigFromDescription (description, &formats, 48000.0, asked, error);
        ASSERT_NE (rig, nullptr) << error;
        EXPECT_EQ (rig->getBlockSize(), held) << asked;
        // The reference cast throws if the rig is not a ChainInstance.
        EXPECT_EQ (dynamic_cast<ChainInstance&> (*rig).slots[0]->instance->getBlockSize(), held) << asked;
    }
}

} // namespace
} // namespace vesperine
