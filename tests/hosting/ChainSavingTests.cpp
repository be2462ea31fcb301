/*
 * These tests save a chain on one thread while another processes audio. The first uses a pair of
 * events to hold a save inside a plug-in, and checks that a block processed meanwhile is still
 * doubled. The second keeps audio and saves running while slots change, first on the message
 * thread and then on a separate one, and checks that each save is a whole chain. The main thread
 * runs the message loop while it waits for the workers' atomic flags, and joins the threads
 * afterwards.
 */
#include "hosting/ChainInstance.h"
#include "hosting/FixtureFormat.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vesperine
{
namespace
{

/** Doubles the signal; its state call can be made to wait, so that a test can
    process audio while a save sits inside a hosted plug-in.
*/
class SlowStateFixture final : public fixtures::FixtureInstance
{
public:
    SlowStateFixture() : FixtureInstance ("Slow state") {}

    float processSample (int, float x) override { return 2.0f * x; }

    void getStateInformation (juce::MemoryBlock& block) override
    {
        // The signal comes before the wait, so the audio thread learns that the save is in here
        // and can then release it. The other way round, both threads would wait for each other.
        insideSave.signal();
        finishSave.wait();
        FixtureInstance::getStateInformation (block);
    }

    juce::WaitableEvent insideSave, finishSave;
};

TEST (ChainSaving, ASaveNeverMakesTheAudioPassThrough)
{
    ChainInstance chain (nullptr);
    auto plugin = std::make_unique<SlowStateFixture>();
    auto& slow = *plugin;
    chain.addSlot (std::move (plugin), {});
    chain.prepareToPlay (48000.0, 256);

    // The save comes from a thread of the host's own, the audio from another.
    std::atomic<bool> saved { false };
    std::thread saver ([&] {
        juce::MemoryBlock state;
        chain.getStateInformation (state);
        saved = true;
    });

    std::atomic<bool> processed { false };
    std::thread audio ([&] {
        slow.insideSave.wait();

        const auto input = test::noiseBuffer (2, 256);
        auto buffer = input;
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        // Doubling a float is exact, so no tolerance is needed. A block passed through unprocessed
        // would differ by the input's own level.
        processed = test::maxDifference (buffer, 0, input, 0, 2.0f) == 0.0f;

        slow.finishSave.signal();
    });

    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return saved.load(); }, 20000));
    audio.join();
    saver.join();
    EXPECT_TRUE (processed.load());
}

/** Adds, moves and takes slots, keeping between none and four. */
void changeSlots (ChainInstance& chain, test::FixtureHost& host, juce::Random& random)
{
    const auto count = (int) chain.slots.size();

    // An empty chain gets a slot, since nextInt needs a range above zero, and a chain of four
    // never does. With one to three slots, about half the calls add, a quarter move and a quarter
    // take.
    if (count < 4 && (count == 0 || random.nextBool()))
        chain.addSlot (host.make (random.nextBool() ? "Gain" : "Polarity"), {});
    else if (random.nextBool())
        chain.moveSlot (random.nextInt (count), random.nextInt (count));
    else
        chain.takeSlot (random.nextInt (count));

    // Checked afresh, because taking the only slot leaves none for front().
    if (! chain.slots.empty())
    {
        chain.slots.front()->bypassed = random.nextBool();
        chain.updateLatency();
    }
}

/** Saves over and over until told to stop; false when a save was not a whole chain. */
bool saveUntil (ChainInstance& chain, const std::atomic<bool>& stop, int& saves)
{
    while (! stop.load())
    {
        juce::MemoryBlock state;
        chain.getStateInformation (state);
        const auto element = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        // Four is the most that changeSlots allows. A save without slots passes, since the chain
        // may be empty at that moment.
        if (element == nullptr || ! element->hasTagName ("CHAIN") || element->getNumChildElements() > 4)
            return false;

        for (auto* slot : element->getChildIterator())
            if (slot->getChildByName ("PLUGIN") == nullptr)
                return false;

        ++saves;
    }

    return true;
}

TEST (ChainSaving, SavesFromAnotherThreadWhileSlotsChange)
{
    test::FixtureHost host;
    ChainInstance chain (&host.formats);
    chain.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        auto buffer = test::noiseBuffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load())
            chain.processBlock (buffer, midi);
    });

    // A plain int will do: the saver thread alone writes it, and it is read after the join.
    int saves = 0;
    std::atomic<bool> savesWhole { true }, saverDone { false };
    std::thread saver ([&] {
        savesWhole = saveUntil (chain, stop, saves);
        saverDone = true;
    });

    {
        SCOPED_TRACE ("slots changed on the message thread");
        juce::Random random (7);

        for (int i = 0; i < 300; ++i)
        {
            changeSlots (chain, host, random);
            test::runMessageLoopFor (1);
        }
    }

    {
        SCOPED_TRACE ("slots changed on a measuring thread of their own");
        std::atomic<bool> done { false };
        std::thread owner ([&] {
            juce::Random random (11);

            for (int i = 0; i < 300; ++i)
                changeSlots (chain, host, random);

            done = true;
        });

        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return done.load(); }, 60000));
        owner.join();
    }

    stop = true;
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return saverDone.load(); }, 20000));
    saver.join();
    audio.join();

    EXPECT_TRUE (savesWhole.load());
    // Had no save completed, savesWhole could be true with nothing checked.
    EXPECT_GT (saves, 0);
}

} // namespace
} // namespace vesperine
