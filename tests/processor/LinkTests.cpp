/*
 * Checks how processors find each other and exchange audio and probe settings through numbered
 * link slots. A slot is shared by the whole process: it counts its A and B members, carries A's
 * samples to B in a ring, and holds the probe settings with a generation number. Audio moves when
 * the rigs process, A before B in each round, while settings reach the partner's parameters when
 * followLinkSettings runs, by hand or from the processor's timer. Slot contents can outlive a
 * test, so the tests either use different links or leave sane values behind.
 */
#include "ProcessorTestRig.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesperine;
using namespace vesperine::test;

TEST (LinkSlots, ASecondInstanceJoinsAWaitingAAsItsB)
{
    {
        // Both instances go away at the end of this scope, so neither is counted when the second
        // half looks for a waiting A.
        VesperineProcessor first;
        EXPECT_EQ (first.getRole(), Role::solo);

        VesperineProcessor second;
        EXPECT_EQ (second.getRole(), Role::solo) << "a Solo first instance waits for nobody";
        EXPECT_EQ (getParameter (second, ParameterIds::link), 0.0f);
    }

    VesperineProcessor first;
    // The link is chosen before the role, so that taking role A is counted on slot 3. The count is
    // right at once, without running the message loop.
    setParameter (first, ParameterIds::link, 3.0f);
    setParameter (first, ParameterIds::role, (float) Role::a);
    EXPECT_EQ (linkSlotFor (3).countA.load(), 1);

    // Construction alone makes it a B: it finds slot 3 with an A and no B, and takes over both
    // role and link number.
    VesperineProcessor second;
    EXPECT_EQ (second.getRole(), Role::b);
    EXPECT_EQ (getParameter (second, ParameterIds::link), 3.0f);
    EXPECT_EQ (linkSlotFor (3).countB.load(), 1);

    VesperineProcessor third;
    EXPECT_EQ (third.getRole(), Role::solo) << "the A on link 3 has its B already";
}

TEST (LinkSlots, AsInputReachesBThroughTheRingAndBGoesStaleSevenBlocksAfterA)
{
    ProcessorRig a (Role::a, 6);
    ProcessorRig b (Role::b, 6);
    b.setAnalyzerLag (0.0f);
    setParameter (*b, ParameterIds::match, 0.0f);   // no gain match
    setParameter (*b, ParameterIds::monitor, 1.0f); // hear the reference

    EXPECT_EQ (linkSlotFor (6).countA.load(), 1);
    EXPECT_EQ (linkSlotFor (6).countB.load(), 1);

    // A passes its input on unchanged; B plays A's signal 64 samples late.
    std::vector<float> fromB;
    // A has to go first in each round: B reads from the ring what A has just written.
    for (int block = 0; block < 120; ++block)
    {
        const auto passed = a.process (2, noiseSample);
        for (int i = 0; i < a.block; ++i)
            ASSERT_EQ (passed.getSample (0, i), noiseSample (0, a.block * block + i));

        const auto out = b.process (2, [] (int, std::int64_t) { return 0.0f; });
        EXPECT_TRUE (b->getLinkEndpoint().linkFresh.load());
        EXPECT_TRUE (b->getLinkEndpoint().linkInSync.load());
        // Channel 1 is kept, not 0, so the later comparison with channel 1's noise would also
        // reveal swapped or merged channels.
        for (int i = 0; i < b.block; ++i)
            fromB.push_back (out.getSample (1, i));
    }

    // The link also reports backwards: A learns from the slot that a B is there and listening.
    EXPECT_TRUE (a->getLinkEndpoint().bListening.load());
    EXPECT_EQ (a->getLinkEndpoint().linkCountB.load(), 1);

    // Once the monitor weights have settled (10 ms time constant), B's output is A's channel 1, 64 samples late.
    for (size_t i = 5000; i < fromB.size(); ++i)
        ASSERT_NEAR (fromB[i], noiseSample (1, (std::int64_t) i - 64), 1e-4f) << i;

    // A stops: B stays fresh for seven blocks, then the reference is gone.
    for (int block = 0; block < 7; ++block)
    {
        b.process (2, noiseSample);
        EXPECT_TRUE (b->getLinkEndpoint().linkFresh.load()) << "B block " << block << " after A's last";
    }

    // The eighth block without news from A is the one that ends freshness.
    b.process (2, noiseSample);
    EXPECT_FALSE (b->getLinkEndpoint().linkFresh.load());

    // Not fresh: B passes its own input through the 64-sample delay, unmixed.
    const auto out = b.process (2, noiseSample);
    for (int i = 0; i < b.block; ++i)
        EXPECT_EQ (out.getSample (0, i), noiseSample (0, b.position - b.block + i - 64));
}

TEST (LinkSlots, ABlockSizeMismatchIsReportedAsOutOfSync)
{
    ProcessorRig a (Role::a, 6, 48000.0, 128);
    ProcessorRig b (Role::b, 6, 48000.0, 64);

    a.process (2, noiseSample);
    b.process (2, noiseSample);
    EXPECT_TRUE (b->getLinkEndpoint().linkInSync.load()) << "B's first read has nothing to compare with";

    a.process (2, noiseSample);
    b.process (2, noiseSample);
    // Between B's two reads A moved on by 128 samples and B by only 64, so the distance between
    // them changed. With equal block sizes it would stay the same.
    EXPECT_FALSE (b->getLinkEndpoint().linkInSync.load());
}

TEST (LinkSlots, AMonoAFeedsBothChannelsOfAStereoB)
{
    ProcessorRig a (Role::a, 4);
    ProcessorRig b (Role::b, 4);
    b.setAnalyzerLag (0.0f);
    setParameter (*b, ParameterIds::match, 0.0f);
    setParameter (*b, ParameterIds::monitor, 1.0f);

    auto& slot = linkSlotFor (4);
    // The ring may still hold samples from an earlier user of the slot, so it is compared with a
    // copy taken beforehand and not with silence.
    const auto ring1Before = std::vector<float> (slot.ring[1], slot.ring[1] + LinkSlot::ringSize);

    juce::AudioBuffer<float> last;
    for (int block = 0; block < 100; ++block)
    {
        a.process (1, noiseSample);
        last = b.process (2, [] (int, std::int64_t) { return 0.0f; });
    }

    EXPECT_EQ (slot.channels.load(), 1);
    EXPECT_TRUE (std::equal (ring1Before.begin(), ring1Before.end(), slot.ring[1])) << "ring 1 is left alone";

    // Both outputs are expected to carry channel 0's noise, as A had no second channel to send.
    for (int i = 0; i < b.block; ++i)
    {
        const auto expected = noiseSample (0, b.position - b.block + i - 64);
        EXPECT_NEAR (last.getSample (0, i), expected, 1e-4f);
        EXPECT_NEAR (last.getSample (1, i), expected, 1e-4f);
    }
}

TEST (LinkSlots, ADestroyedALeavesItsSlotAndItsBGoesStale)
{
    // Held by pointer so that A can be destroyed in the middle of the test while B lives on.
    auto a = std::make_unique<ProcessorRig> (Role::a, 2);
    ProcessorRig b (Role::b, 2);
    EXPECT_EQ (linkSlotFor (2).countA.load(), 1);

    a->process (2, noiseSample);
    b.process (2, noiseSample);
    EXPECT_TRUE (b->getLinkEndpoint().linkFresh.load());

    a.reset();
    EXPECT_EQ (linkSlotFor (2).countA.load(), 0);

    // Seven blocks may still count as fresh after A's last one, so eight are needed.
    for (int block = 0; block < 8; ++block)
        b.process (2, noiseSample);

    EXPECT_FALSE (b->getLinkEndpoint().linkFresh.load());
    EXPECT_EQ (b->getLinkEndpoint().linkCountA.load(), 0);
}

TEST (LinkSlots, TwoAOnOneLinkShowAsAConflict)
{
    ProcessorRig a1 (Role::a, 7);
    ProcessorRig a2 (Role::a, 7);
    ProcessorRig b (Role::b, 7);

    // B reports the member count as it saw it while processing, so a block has to run before it is
    // read.
    b.process (2, noiseSample);
    EXPECT_EQ (b->getLinkEndpoint().linkCountA.load(), 2);

    // Changing the role gives up the place in the slot at once; the instance need not be
    // destroyed.
    setParameter (*a2, ParameterIds::role, (float) Role::solo);
    EXPECT_EQ (linkSlotFor (7).countA.load(), 1);
}

TEST (LinkSlots, ProbeSettingsAreSharedAndFollowedWithinOneTick)
{
    ProcessorRig a (Role::a, 1);
    ProcessorRig b (Role::b, 1);

    // The first to follow an unpublished slot seeds it with its own settings.
    a->followLinkSettings();
    // Generation 0 means that nobody has published yet, so seeding takes it to 1. B then finds
    // settings in place and follows them.
    EXPECT_EQ (linkSlotFor (1).generation.load(), 1);
    b->followLinkSettings();

    // A change on B reaches A's parameters on A's next tick, and back.
    setParameter (*b, ParameterIds::toneHz, 440.0f);
    setParameter (*b, ParameterIds::probe, (float) probeSine);
    // The slot has the new value as soon as B's parameter changes; only A's parameters wait for
    // A's next call.
    EXPECT_EQ (linkSlotFor (1).toneHz.load(), 440.0f);
    a->followLinkSettings();
    EXPECT_NEAR (getParameter (*a, ParameterIds::toneHz), 440.0f, 0.01f);
    EXPECT_EQ (getParameter (*a, ParameterIds::probe), (float) probeSine);

    const auto generation = linkSlotFor (1).generation.load();
    a->followLinkSettings();
    // If taking over a value counted as a new change, A and B would keep answering each other's
    // updates and the generation would never come to rest.
    EXPECT_EQ (linkSlotFor (1).generation.load(), generation) << "following publishes nothing back";

    setParameter (*a, ParameterIds::probeLevel, -20.0f);
    b->followLinkSettings();
    EXPECT_NEAR (getParameter (*b, ParameterIds::probeLevel), -20.0f, 0.01f);

    // A plays the shared sine.
    const auto out = a.process (2, [] (int, std::int64_t) { return 0.0f; });
    // The input is silent, so the level found below can only come from the probe, and A writes the
    // frequency it plays into the slot.
    EXPECT_EQ (linkSlotFor (1).sineFrequency.load(), 440.0f);
    EXPECT_GT (out.getMagnitude (0, 0, a.block), 0.01f);

    // The processor's own timer does the same.
    setParameter (*b, ParameterIds::toneHz, 880.0f);
    // No followLinkSettings call here: the message loop lets the timers run, and the wait gives up
    // after 5 s.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (getParameter (*a, ParameterIds::toneHz) - 880.0f) < 0.01f; }, 5000));
}

TEST (LinkSlots, TheLastMemberLeavingClearsTheSlotsProbeSettings)
{
    {
        ProcessorRig a (Role::a, 5);
        setParameter (*a, ParameterIds::probe, (float) probePink);
        EXPECT_EQ (linkSlotFor (5).probeKind.load(), probePink);
    }

    // Back at generation 0 the slot counts as unpublished, so the next member to follow it seeds
    // it afresh instead of inheriting the pink noise.
    EXPECT_EQ (linkSlotFor (5).probeKind.load(), 0);
    EXPECT_EQ (linkSlotFor (5).generation.load(), 0);
}

TEST (LinkSlots, NothingRestoredIntoAOrPublishedOnTheSlotPutsANonFiniteSampleOnBsOutput)
{
    constexpr int link = 2;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    ProcessorRig a (Role::a, link);
    ProcessorRig b (Role::b, link);
    b.setAnalyzerLag (0.0f);

    // A restored from a damaged session: a sine at a frequency and a level that are not numbers.
    restoreState (*a, *juce::parseXML (R"(<VESPERINE><PARAM id="role" value="0"/><PARAM id="link" value="2"/>)"
                                       R"(<PARAM id="probe" value="1"/><PARAM id="toneHz" value="nan"/>)"
                                       R"(<PARAM id="probeLevel" value="inf"/><PARAM id="matchTime" value="nan"/>)"
                                       R"(<PARAM id="deltaTrim" value="inf"/></VESPERINE>)"));
    ASSERT_EQ (a->getRole(), Role::a);
    a->followLinkSettings();
    b->followLinkSettings();

    // Then a partner that published settings no parameter could hold, and an A input holding NaN.
    const auto damageTheSlot = [&] {
        // Writes straight into the slot, past the ranges a parameter would enforce. Raising the
        // generation is what makes a partner take the values for a new publication.
        auto& slot = linkSlotFor (link);
        slot.probeKind = 1;
        slot.toneHz = nan;
        slot.probeLevel = inf;
        slot.sineFrequency = nan;
        ++slot.generation;
    };

    using Signal = std::function<float (int, std::int64_t)>;
    const Signal silence = [] (int, std::int64_t) { return 0.0f; };
    // One sample in 50 is NaN, at positions 7, 57, 107 and so on, with ordinary noise between
    // them.
    const Signal damagedInput = [] (int, std::int64_t position) { return position % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : noiseSample (0, position); };

    // Output is taken in turn from the processed signal, the reference and the delta, since A's
    // samples enter B's output differently in each.
    for (auto monitor : { 0.0f, 1.0f, 2.0f })
    {
        setParameter (*b, ParameterIds::monitor, monitor);

        // Blocks 0 to 19 run on what is already in place, the slot is damaged at 20, B follows it
        // at 21, and from 40 A's probe is off so that NaN samples enter the ring.
        for (int block = 0; block < 60; ++block)
        {
            if (block == 20)
                damageTheSlot();
            if (block == 21)
                b->followLinkSettings();
            if (block == 40)
                linkSlotFor (link).probeKind = 0; // A passes its damaged input on to B

            const auto fromA = a.process (2, block < 40 ? silence : damagedInput);
            // From block 40 A's output is not checked, because it hands on its input with the NaN
            // samples in it. B's output is checked in all 60 blocks.
            if (block < 40)
                ASSERT_EQ (firstNonFinite (fromA), juce::String()) << "A's own probe, block " << block;

            const auto fromB = b.process (2, noiseSample);
            ASSERT_EQ (firstNonFinite (fromB), juce::String()) << "monitor " << monitor << ", block " << block;
        }

        expectParametersInRange (*a, "A");
        expectParametersInRange (*b, "B");
        // The meters are read as well: a NaN caught in a running average would stay there even
        // after the input recovers.
        EXPECT_TRUE (std::isfinite (a->getInputLevelDb()));
        EXPECT_TRUE (std::isfinite (b->getAnalyzer().probeHz.load()));
        EXPECT_TRUE (std::isfinite (b->getComparison().referenceLoudness.load()));
    }

    // The slot keeps what was last published: give the next test on this link a sane one.
    linkSlotFor (link).toneHz = 1000.0f;
    linkSlotFor (link).probeLevel = -12.0f;
}
