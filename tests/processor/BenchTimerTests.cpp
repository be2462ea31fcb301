/*
 * Runs the processor's timer through the message loop and checks what reaches its chains and
 * benches as a result. The tests write parameters, settings or a saved state directly, then wait
 * until a condition holds or a time limit passes, because the effect comes on a later tick and not
 * in the call that made the change. A spy on the bench from getBench() records the messages sent
 * there, while benches of further chains are read through the processor's internals.
 */
#include "ChainTestKit.h"
#include "ProcessorTestRig.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

TEST (BenchTimer, APendingRestoreCompletesOnTheNextTick)
{
    ChainRig saved;
    saved.add (0, "Gain");
    saved->addChain();
    saved.add (1, "Amount");
    saved->setPlayedChain (1);
    const auto xml = saved.saveXml();

    // A second processor takes the state, so nothing checked below can be left over from the one
    // that saved it.
    ChainRig rig;
    rig.restore (*xml);
    EXPECT_EQ (rig->getChains().size(), 1u); // nothing is created in the host's state call
    EXPECT_TRUE (rig->getChains()[0]->slots.empty());

    // Stops the test if the restore never completes: slot() indexes the chains without a bounds
    // check, so the lines below need both chains to exist.
    ASSERT_TRUE (rig.tickUntilRestored());
    ASSERT_EQ (rig->getChains().size(), 2u);
    EXPECT_EQ (rig.slot (0, 0).getName(), "Gain");
    EXPECT_EQ (rig.slot (1, 0).getName(), "Amount");
    EXPECT_EQ (rig->playedIndex(), 1);
    EXPECT_EQ (rig->getMeasured(), &rig.slot (1, 0));
    // Chain 1 is played and measured, yet chain 0 must get a bench of its own once its plug-in is
    // restored.
    EXPECT_NE (inside (*rig).chainBenches()[0].bench, nullptr);
}

TEST (BenchTimer, RestoredChainsTakeTheirPlacesNamesAndColours)
{
    ChainRig rig;
    // Both indices lie beyond the three chains. The played one comes out as the last chain, 2. The
    // against one stays stored as 7, and againstIndex() resolves it to chain 0.
    rig.restore (*juce::parseXML (R"(<VESPERINE><CHAINS played="5" against="7">
                                        <CHAIN/><CHAIN colour="ff112233"/><CHAIN/></CHAINS></VESPERINE>)"));
    ASSERT_TRUE (rig.tickUntilRestored());

    ASSERT_EQ (rig->getChains().size(), 3u);
    EXPECT_EQ (rig->playedIndex(), 2);
    EXPECT_EQ (inside (*rig).againstChain(), 7);
    EXPECT_EQ (rig->againstIndex(), 0);
    EXPECT_EQ (inside (*rig).chainsCreated(), 3);
    EXPECT_EQ (rig->getChains()[2]->name, "Chain 3");
    EXPECT_EQ (rig->getChainColours()[1].getARGB(), 0xff112233u);
    // A chain without a colour attribute takes the palette colour of its place, here the third.
    // The colour given for chain 1 doesn't shift the ones after it.
    EXPECT_EQ (rig->getChainColours()[2].getARGB(), 0xffd95926u);

    // An empty list still leaves one chain. Its name and colour start from the beginning again,
    // although three chains were made before.
    rig.restore (*juce::parseXML ("<VESPERINE><CHAINS/></VESPERINE>"));
    ASSERT_TRUE (rig.tickUntilRestored());
    ASSERT_EQ (rig->getChains().size(), 1u);
    EXPECT_EQ (rig->getChains()[0]->name, "Chain 1");
    EXPECT_EQ (rig->getChainColours()[0].getARGB(), 0xff3987e5u);
}

TEST (BenchTimer, MirrorsParametersStateAndSettingsToTheBench)
{
    ChainRig rig;
    BenchSpy spy (rig->getBench());
    juce::String error;
    ASSERT_TRUE (rig->hostInstance (makeLookalike(), error, {})) << error;
    auto& plugin = rig.slot (0, 0);

    // Parameters on every tick.
    plugin.getParameters()[0]->setValue (0.875f);
    // The pointer is tested first because no message of this kind may have been sent yet when the
    // loop first asks.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* m = spy.last (BenchMessageKind::parameterValues);
        return m != nullptr && readBenchParameterValues (*m) == std::vector<float> { 0.875f };
    },
                                      3000));

    // The setting sweep only while the index still names the chosen parameter.
    rig->getEditorSettings().sweepParameter = 0;
    rig->getEditorSettings().sweepParameterName = "Amount";
    rig->getEditorSettings().sweepSteps = 5;
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* m = spy.last (BenchMessageKind::settingSweep);
        return m != nullptr && readBenchSettingSweep (*m).parameterIndex == 0 && readBenchSettingSweep (*m).steps == 5;
    },
                                      3000));

    // Index 0 still exists but its parameter is called "Amount", so the sweep goes out with index
    // -1 while the 5 steps are kept.
    rig->getEditorSettings().sweepParameterName = "Cutoff";
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* m = spy.last (BenchMessageKind::settingSweep);
        return readBenchSettingSweep (*m).parameterIndex == -1 && readBenchSettingSweep (*m).steps == 5;
    },
                                      3000));

    // The audio file only for the source "Audio file".
    rig->setProgramFile ("/tmp/song.wav");
    setParameter (*rig, ParameterIds::source, 2.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* m = spy.last (BenchMessageKind::programFile);
        return m != nullptr && readBenchProgramFile (*m) == "/tmp/song.wav";
    },
                                      3000));

    // The chosen file stays set in the processor; only the source changes, and the bench must then
    // be sent an empty path.
    setParameter (*rig, ParameterIds::source, 1.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return readBenchProgramFile (*spy.last (BenchMessageKind::programFile)).isEmpty(); }, 3000));

    // The test signal and the views the editor needs.
    setParameter (*rig, ParameterIds::toneHz, 440.0f);
    rig->setBenchViews (2);
    rig->getEditorSettings().hammersteinLevel = -6.0f;
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* tone = spy.last (BenchMessageKind::testSignal);
        auto* views = spy.last (BenchMessageKind::views);
        return tone != nullptr && std::abs (readBenchTestSignal (*tone).frequencyHz - 440.0f) < 0.01f
            && views != nullptr && readBenchViews (*views).viewBits == 2 && readBenchViews (*views).hammersteinLevelDbfs == -6.0f;
    },
                                      3000));

    // The state about once a second, when it changed.
    dynamic_cast<fixtures::FixtureInstance&> (plugin).stateText = "after";
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        auto* m = spy.last (BenchMessageKind::state);
        return m != nullptr && readBenchState (*m).toString() == "after";
    },
                                      4000));
    EXPECT_GE (inside (*rig).timerTicks(), 30);
}

TEST (BenchTimer, WithNothingPlayedOnlyTheOtherChainsBenchesAreFed)
{
    ChainRig rig;
    BenchSpy spy (rig->getBench());
    rig->addChain();
    rig.add (1, "Amount");
    ASSERT_NE (inside (*rig).chainBenches()[1].bench, nullptr);

    // Read before the parameter is written, so that the wait below needs a later generation.
    const auto generation = inside (*rig).chainBenches()[1].bench->getInspector().getGeneration();
    rig.slot (1, 0).getParameters()[0]->setValue (0.25f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return inside (*rig).chainBenches()[1].bench->getInspector().getGeneration() > generation; }, 3000));
    // Checked after the wait, when the timer has already fed chain 1. Chain 0 is played but empty,
    // so its bench must have been sent nothing.
    EXPECT_TRUE (spy.sent.empty());
}

TEST (BenchTimer, TheReportedLatencyFollowsAHostedPlugInsOwnChange)
{
    ChainRig rig;
    rig->addChain();
    auto delay = std::make_unique<fixtures::DelayFixture> (100.0, true);
    // hostInstance() takes over the instance, so a plain pointer is kept for changing its latency
    // later.
    auto* plugin = delay.get();
    juce::String error;
    ASSERT_TRUE (rig->hostInstance (std::move (delay), error, {})) << error;
    rig.add (0, "Gain");
    // 64 samples of the processor's own plus the plug-in's 100; "Gain" adds none.
    ASSERT_EQ (rig->getLatencySamples(), 164);

    plugin->setLatencySamples (200);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig->getLatencySamples() == 264; }, 2000));
    // The chain counts its plug-ins alone: 200 here, against 264 for the whole processor.
    EXPECT_EQ (rig->getChains()[0]->getLatencySamples(), 200);
}
