#include "ChainTestKit.h"
#include "ProcessorTestRig.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vesperine;
using namespace vesperine::test;

TEST (MeasuredRig, OnePlugInIsMeasuredItselfAndBypassingItMeasuresTheChain)
{
    ChainRig rig;
    rig.add (0, "Gain");

    auto* gain = &rig.slot (0, 0);
    EXPECT_EQ (rig->getMeasured(), gain);
    const auto signature = rig->getMeasuredSignature();

    rig->setSlotBypassed (0, 0, true);
    EXPECT_EQ (rig->getMeasured(), rig->getChains()[0].get());
    EXPECT_NE (rig->getMeasuredSignature(), signature);
    EXPECT_GE (inside (*rig).scratch().getNumChannels(), 2);
    EXPECT_GE (inside (*rig).scratch().getNumSamples(), 4096);
}

TEST (MeasuredRig, ARefreshThatChangesNothingReloadsNothing)
{
    ChainRig rig;
    BenchSpy spy (rig->getBench());

    juce::String error;
    ASSERT_TRUE (rig->hostInstance (makeLookalike(), error, {})) << error;
    ASSERT_TRUE (rig->getBench().hasRemote());
    EXPECT_EQ (spy.count (BenchMessageKind::load), 1);

    rig->addChain();
    rig.add (1, "Gain");
    auto* chainBench = inside (*rig).chainBenches()[1].bench.get();
    ASSERT_NE (chainBench, nullptr);

    rig->refreshMeasured();
    rig->refreshMeasured();
    EXPECT_EQ (spy.count (BenchMessageKind::load), 1);
    EXPECT_EQ (inside (*rig).chainBenches()[1].bench.get(), chainBench);

    // Subtract mode with a plug-in on both sides measures the difference, and
    // a further refresh builds a new difference without reloading the bench.
    rig->setChainMode (ChainMode::difference);
    auto* difference = dynamic_cast<DifferenceInstance*> (rig->getMeasured());
    ASSERT_NE (difference, nullptr);
    EXPECT_EQ (&difference->getChainA(), rig->getChains()[0].get());
    EXPECT_EQ (&difference->getChainB(), rig->getChains()[1].get());
    EXPECT_EQ (inside (*rig).chainBenches()[1].bench, nullptr); // no per-chain benches in subtract mode

    const auto loads = spy.count (BenchMessageKind::load);
    rig->refreshMeasured();
    EXPECT_EQ (spy.count (BenchMessageKind::load), loads);
    EXPECT_NE (rig->getMeasured(), nullptr);
}

TEST (MeasuredRig, SubtractModeWithAnEmptyAgainstChainMeasuresThePlayedChainAlone)
{
    ChainRig rig;
    rig.add (0, "Gain");
    rig->addChain();
    const auto signature = rig->getMeasuredSignature();

    rig->setChainMode (ChainMode::difference);
    EXPECT_EQ (rig->getMeasured(), &rig.slot (0, 0));
    EXPECT_EQ (inside (*rig).difference(), nullptr);
    EXPECT_EQ (rig->getMeasuredSignature(), signature);

    // A plug-in in the against chain switches to the difference.
    rig.add (1, "Amount");
    EXPECT_NE (inside (*rig).difference(), nullptr);
    EXPECT_EQ (rig->getMeasured(), inside (*rig).difference());
    EXPECT_TRUE (rig->getMeasuredSignature().contains (" minus "));

    // Back to measuring each chain on its own: a bench for chain 1.
    rig->setChainMode (ChainMode::parallel);
    EXPECT_EQ (inside (*rig).difference(), nullptr);
    ASSERT_EQ (inside (*rig).chainBenches().size(), 2u);
    EXPECT_EQ (inside (*rig).chainBenches()[0].bench, nullptr);
    EXPECT_NE (inside (*rig).chainBenches()[1].bench, nullptr);
}

TEST (MeasuredRig, RemovingTheLastPlugInOfThePlayedChainUnloadsTheBench)
{
    ChainRig rig;
    BenchSpy spy (rig->getBench());
    juce::String error;

    ASSERT_TRUE (rig->hostInstance (std::make_unique<fixtures::DelayFixture> (100.0, true), error, {})) << error;
    EXPECT_EQ (rig->getLatencySamples(), 164);

    ASSERT_TRUE (rig->hostInstance (makeLookalike(), error, {})) << error;
    EXPECT_EQ (rig->getLatencySamples(), 64);
    ASSERT_TRUE (rig->getBench().hasRemote());

    rig->removeSlot (0, 0);
    EXPECT_EQ (rig->getMeasured(), nullptr);
    EXPECT_TRUE (rig->getMeasuredSignature().isEmpty());
    EXPECT_EQ (rig->getLatencySamples(), 64);
    EXPECT_FALSE (rig->getBench().hasRemote());
    EXPECT_FALSE (rig->getBench().isMeasuringInBenchExecutable());
}

TEST (MeasuredRig, TheBenchMeasuresCopiesMadeThroughTheFactories)
{
    ChainRig rig;
    rig.add (0, "Amount");

    // In-process, each load makes one copy: of the plug-in, then of the whole chain.
    const auto created = rig.fixtures->created;
    inside (*rig).benchReloadPending() = true;
    rig->refreshMeasured();
    EXPECT_EQ (rig.fixtures->created, created + 1);

    rig.add (0, "Gain");
    EXPECT_NE (dynamic_cast<ChainInstance*> (rig->getMeasured()), nullptr);
    EXPECT_EQ (rig.fixtures->created, created + 1 + 1 + 2);
}

TEST (MeasuredRig, AChangeOfWhatIsMeasuredInTheBlockOfALinkChangeSettlesTheComparisonOnce)
{
    ChainRig rig;
    setParameter (*rig, ParameterIds::role, (float) Role::solo);
    rig->getAnalyzer().liveLatency = 0.0f;
    rig->getAnalyzer().liveLatencyFound = true;

    std::int64_t position = 0;
    const auto process = [&] {
        juce::AudioBuffer<float> buffer (2, 64);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, noiseSample (ch, position + i));

        position += 64;
        juce::MidiBuffer midi;
        rig->processBlock (buffer, midi);
    };

    for (int block = 0; block < 20; ++block)
        process();

    ASSERT_GT (rig->getComparison().matchStats[0], 0.0);

    // What is measured changes (a reset is asked for) and so does the link,
    // both before the next block: one reset, then two blocks of settling.
    rig.add (0, "Gain");
    setParameter (*rig, ParameterIds::link, 4.0f);

    process();
    EXPECT_EQ (rig->getComparison().settleBlocks, 1);
    process();
    EXPECT_EQ (rig->getComparison().settleBlocks, 0);
    process();
    EXPECT_GT (rig->getComparison().matchStats[0], 0.0) << "the statistics resume after one settling";
}

TEST (MeasuredRig, PreparingOnTheHostsThreadLeavesTheBenchesToTheMessageThread)
{
    ChainRig rig;
    rig.add (0, "Gain");
    rig->addChain();
    rig.add (1, "Amount");
    ASSERT_NE (inside (*rig).chainBenches()[1].bench, nullptr);

    // The host prepares on a thread of its own while the message thread
    // changes the chains, which makes and drops per-chain benches.
    std::thread host ([&] {
        for (int i = 0; i < 6; ++i)
            rig->prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 64);
    });

    for (int i = 0; i < 2; ++i)
    {
        rig->addChain();
        rig.add (2, "Drive");
        runMessageLoopFor (1);
        rig->removeChain (2);
    }

    host.join();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (rig->getBench().getSampleRate(), 48000.0);

    // Once more while the message thread waits: the benches take the new rate
    // when it turns.
    std::thread ([&] { rig->prepareToPlay (88200.0, 128); }).join();
    EXPECT_EQ (rig->getPreparedSampleRate(), 88200.0);
    EXPECT_EQ (rig->getBench().getSampleRate(), 48000.0);

    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (rig->getBench().getSampleRate(), 88200.0);
    ASSERT_NE (inside (*rig).chainBenches()[1].bench, nullptr);
    EXPECT_EQ (inside (*rig).chainBenches()[1].bench->getSampleRate(), 88200.0);
}

TEST (MeasuredRig, TheDifferencesCopiesAreIndependentNamedAndNullWhenASideCannotBeCopied)
{
    ChainRig rig;
    rig.add (0, "Amount");
    rig->addChain();
    rig.add (1, "Drive");
    rig->setChainMode (ChainMode::difference);

    auto* difference = dynamic_cast<DifferenceInstance*> (rig->getMeasured());
    ASSERT_NE (difference, nullptr);
    difference->name = "Mine minus Theirs";

    const auto factory = rig->benchCopyOf (-1, difference);
    ASSERT_TRUE (factory);

    auto first = factory();
    auto second = factory();
    auto* one = dynamic_cast<DifferenceInstance*> (first.get());
    auto* two = dynamic_cast<DifferenceInstance*> (second.get());
    ASSERT_NE (one, nullptr);
    ASSERT_NE (two, nullptr);

    EXPECT_EQ (one->name, "Mine minus Theirs");
    EXPECT_EQ (two->name, "Mine minus Theirs");

    // Each copy owns chains of its own, holding plug-ins of its own.
    for (auto* copy : { one, two })
    {
        EXPECT_NE (&copy->getChainA(), rig->getChains()[0].get());
        EXPECT_NE (&copy->getChainB(), rig->getChains()[1].get());
        ASSERT_EQ (copy->getChainA().slots.size(), 1u);
        ASSERT_EQ (copy->getChainB().slots.size(), 1u);
        EXPECT_EQ (copy->getChainA().slots[0]->instance->getName(), "Amount");
        EXPECT_EQ (copy->getChainB().slots[0]->instance->getName(), "Drive");
    }

    EXPECT_NE (&one->getChainA(), &two->getChainA());
    auto* copiedAmount = one->getChainA().slots[0]->instance->getParameters()[0];
    auto* otherCopy = two->getChainA().slots[0]->instance->getParameters()[0];
    auto* original = rig.slot (0, 0).getParameters()[0];
    const auto before = original->getValue();
    copiedAmount->setValue (before < 0.5f ? 0.9f : 0.1f);
    EXPECT_EQ (original->getValue(), before);
    EXPECT_EQ (otherCopy->getValue(), before);

    // The factory holds the chains, not the difference: a refresh that
    // replaces the difference leaves it working.
    rig->refreshMeasured();
    EXPECT_NE (factory(), nullptr);

    // One side that can no longer be made: no copy at all, not half a one.
    rig.fixtures->remove ("Drive");
    EXPECT_EQ (factory(), nullptr);
}

TEST (MeasuredRig, ASecondPrepareAtANewRateAndBlockSizeReachesEveryPart)
{
    ChainRig rig;
    rig.add (0, "Gain");
    rig->addChain();
    rig.add (1, "Gain");
    rig->setChainMode (ChainMode::difference);
    ASSERT_NE (inside (*rig).difference(), nullptr);

    inside (*rig).comparison().matchGain = 0.25f;
    inside (*rig).comparison().settleBlocks = 0;

    constexpr int bigBlock = 8192; // past every buffer sized at the first prepare
    rig->prepareToPlay (96000.0, bigBlock);

    for (auto& chain : rig->getChains())
        for (auto& slot : chain->slots)
            EXPECT_EQ (slot->instance->getSampleRate(), 96000.0);

    EXPECT_GE (inside (*rig).scratch().getNumSamples(), bigBlock);
    EXPECT_GE (rig->getComparison().getPendingCapacity(), bigBlock);
    EXPECT_EQ (rig->getComparison().matchGain, 1.0f) << "the comparison starts afresh";

    // The difference takes a whole block of the new size: the same plug-in on
    // both sides leaves silence, with nothing written past its buffers.
    juce::AudioBuffer<float> buffer (2, bigBlock);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bigBlock; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    inside (*rig).difference()->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, bigBlock), 1.0e-6f);
}

TEST (MeasuredRig, AfterASecondPrepareEveryBenchMeasuresAtTheNewRate)
{
    ChainRig rig;
    rig.add (0, "Gain");
    rig->addChain();
    rig.add (1, "Amount");
    ASSERT_NE (inside (*rig).chainBenches()[1].bench, nullptr);
    const std::vector<Bench*> benches { &rig->getBench(), inside (*rig).chainBenches()[1].bench.get() };

    // The fine spectrum's bins are the rate over a fixed frame: they follow
    // the rate the bench's copy runs at.
    auto results = std::make_unique<BenchResults>();
    const auto everyBinIs = [&] (float hz) {
        return std::all_of (benches.begin(), benches.end(), [&] (Bench* bench) {
            bench->copyResults (*results);
            return results->fineSpectrum.binWidthHz == hz;
        });
    };

    const auto firstBins = [&] {
        benches[0]->copyResults (*results);
        return results->fineSpectrum.binWidthHz;
    };

    ASSERT_TRUE (runMessageLoopUntil ([&] { return firstBins() > 0.0f && everyBinIs (firstBins()); }, 20000));
    const auto at48k = firstBins();

    rig->prepareToPlay (96000.0, 8192);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return everyBinIs (2.0f * at48k); }, 20000));
}

TEST (MeasuredRig, AfterASecondPrepareTheProbePlaysAsFromAFreshProcessor)
{
    // A tone of 1 kHz has played for 640 samples at 48 kHz, a third of a
    // cycle past a whole one, when the processor is prepared again at 96 kHz
    // in blocks of 8192: what it plays then is what a processor prepared
    // only at that rate plays, the tone from phase 0 through a comparison
    // that starts empty.
    for (const auto role : { Role::a, Role::solo })
    {
        SCOPED_TRACE (role == Role::a ? "role A" : "Solo");
        fixtures::GainFixture gain (0.5f);
        ProcessorRig used (role, 2), fresh (role, 3);

        for (auto* rig : { &used, &fresh })
        {
            setParameter (**rig, ParameterIds::probe, (float) probeSine);
            setParameter (**rig, ParameterIds::toneHz, 1000.0f);

            if (role == Role::solo)
                rig->setMeasured (&gain);
        }

        for (int i = 0; i < 10; ++i)
            used.process (2, noiseSample);

        for (auto* rig : { &used, &fresh })
        {
            (*rig)->prepareToPlay (96000.0, 8192);
            rig->sampleRate = 96000.0;
            rig->block = 8192;
            rig->position = 0;
        }

        const auto played = used.process (2, noiseSample);
        const auto expected = fresh.process (2, noiseSample);
        EXPECT_GT (expected.getMagnitude (0, 8192), 0.1f);

        auto largestDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8192; ++i)
                largestDifference = std::max (largestDifference, std::abs (played.getSample (ch, i) - expected.getSample (ch, i)));

        EXPECT_LT (largestDifference, 1.0e-6f);
    }
}
