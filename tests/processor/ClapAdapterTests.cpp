/*
 * Plays the host's part against a CLAP adapter living in the test process and checks what the
 * adapter tells that host. A test changes the processor directly, as an editor would, then reads
 * the result from the events a params flush hands back or from the counters the test host keeps
 * for flush requests, dirty marks and value rescans. Messages and the processor's timer advance
 * only while the test ticks the host, so a wait must tick as well.
 */
#include "ChainTestKit.h"
#include "ClapInProcess.h"
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

TEST (ClapAdapter, AnEditorGestureGoesOutAsBeginValuesEndAndTheHostsChangesDoNot)
{
    InProcessClap clap;
    // The constructor leaves the plug-in null when init fails, and the processor and params
    // lookups dereference it, so the test has to stop here first.
    ASSERT_NE (clap.plugin, nullptr);
    auto& processor = clap.processor();
    const auto level = clap.idOf (ParameterIds::probeLevel);
    const auto tone = clap.idOf (ParameterIds::toneHz);

    // What a dial's attachment does on the message thread, while the host
    // automates another parameter in the same flush.
    auto* dial = processor.getValueTreeState().getParameter (ParameterIds::probeLevel);
    dial->beginChangeGesture();
    dial->setValueNotifyingHost (0.2f);
    dial->setValueNotifyingHost (0.3f);
    dial->setValueNotifyingHost (0.4f);
    dial->endChangeGesture();
    EXPECT_GT (clap.host.flushes.load(), 0) << "an inactive plug-in asks the host to flush";

    InputEvents automation;
    automation.addValue (tone, 2000.0);
    OutputEvents sent;
    clap.params()->flush (clap.plugin, &automation.list, &sent.list);

    // One begin, three values for 0.2, 0.3 and 0.4, one end: five events, all with the dial's id.
    // An echo of the host's own tone change would add a sixth.
    EXPECT_EQ (sent.types, (std::vector<uint16_t> { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE,
                                                    CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END }));
    EXPECT_EQ (sent.ids, std::vector<clap_id> (5, level));
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (ParameterIds::toneHz)->load(), 2000.0f, 1.0f);

    // Sent once: the next flush has nothing.
    sent.clear();
    InputEvents none;
    clap.params()->flush (clap.plugin, &none.list, &sent.list);
    EXPECT_TRUE (sent.types.empty());
}

TEST (ClapAdapter, EachChainEditMarksTheSessionDirtyOnceAndALoadDoesNot)
{
    InProcessClap clap;
    ASSERT_NE (clap.plugin, nullptr);
    auto& processor = clap.processor();
    // The format manager takes ownership, so the raw pointer is not deleted here.
    auto* fixtures = new FixtureFormat();
    fixtures->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); });
    processor.getFormatManager().addFormat (fixtures);

    // The host's request_callback is never answered here: the timer alone
    // carries the news.
    ASSERT_TRUE (clap.tickProcessorTimer (2));
    ASSERT_EQ (clap.host.dirtyMarks.load(), 0) << "a new instance is no change";

    juce::String error;
    ASSERT_TRUE (processor.addPluginToChain (0, ChainRig::describe ("Gain"), error)) << error;
    EXPECT_TRUE (clap.tickUntil ([&] { return clap.host.dirtyMarks.load() > 0; }));
    // The wait above ends at the first mark; three more timer runs give a repeated mark time to
    // appear before the count is compared.
    ASSERT_TRUE (clap.tickProcessorTimer (3));
    EXPECT_EQ (clap.host.dirtyMarks.load(), 1);

    processor.setSlotBypassed (0, 0, true);
    EXPECT_TRUE (clap.tickUntil ([&] { return clap.host.dirtyMarks.load() > 1; }));
    ASSERT_TRUE (clap.tickProcessorTimer (3));
    EXPECT_EQ (clap.host.dirtyMarks.load(), 2);

    // The session saved, changed, and opened again as it was saved: nothing
    // to save, though the chain was rebuilt and the parameters moved.
    const auto* state = static_cast<const clap_plugin_state_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_STATE));
    ByteStreams saved;
    ASSERT_TRUE (state->save (clap.plugin, &saved.out));
    processor.removeSlot (0, 0);
    setParameter (processor, ParameterIds::probeLevel, -30.0f);
    EXPECT_TRUE (clap.tickUntil ([&] { return clap.host.dirtyMarks.load() > 2; }));

    InputEvents none;
    OutputEvents sent;
    // Drains what the probe level change left to send, so that events seen after the load come
    // from the load.
    clap.params()->flush (clap.plugin, &none.list, &sent.list);
    sent.clear();
    const auto marks = clap.host.dirtyMarks.load();

    ASSERT_TRUE (state->load (clap.plugin, &saved.in));
    EXPECT_EQ (clap.host.valueRescans.load(), 0) << "a host takes a rescan of values it did not have as an edit";
    // The chain is rebuilt while the host ticks, so the saved slot must be back before the three
    // further timer runs that would reveal a late mark.
    ASSERT_TRUE (clap.tickUntil ([&] { return processor.getChains()[0]->slots.size() == 1; }));
    ASSERT_TRUE (clap.tickProcessorTimer (3));
    EXPECT_EQ (clap.host.dirtyMarks.load(), marks);
    clap.params()->flush (clap.plugin, &none.list, &sent.list);
    EXPECT_TRUE (sent.types.empty());
}
