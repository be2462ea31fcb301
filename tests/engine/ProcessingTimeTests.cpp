/*
 * Checks how the time a plug-in takes per block is measured over sixteen block sizes. Recording
 * and busy-waiting processors stand in for real plug-ins: the first notes how it is called, the
 * others take a known time. For each size the measurement prepares the plug-in, runs three warm-up
 * blocks and then the timed ones, and calls back after every block so that the caller can stop it.
 * Whether it finishes or is stopped, it must leave the plug-in prepared at the caller's block
 * size.
 */
#include <gtest/gtest.h>

#include "hosting/ProcessorDefaults.h"

#include "engine/measurements/ProcessingTime.h"
#include "fixtures/FixtureProcessors.h"

#include <map>

using namespace vesperine;

namespace
{
constexpr double rate = 48000.0;

/** Two inputs and six outputs; notes every preparation, block and reset, and
    whether every channel of every block came in as the measurement's noise.
*/
class RecordingProcessor final : public vesperine::ProcessorDefaults<>
{
public:
    // With more outputs than inputs, the shared buffer has to be as wide as the outputs: six
    // channels, not two.
    RecordingProcessor()
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::create5point1(), true))
    {
    }

    void prepareToPlay (double sr, int size) override
    {
        events.add ("prepare " + juce::String (sr) + " " + juce::String (size));
        preparedSize = size;
    }

    void releaseResources() override { events.add ("release"); }
    void reset() override { events.add ("reset"); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++blocksBySize[buffer.getNumSamples()];
        // The flags here can only go from true to false, so one bad block at any size is still
        // visible at the end.
        allSized &= buffer.getNumSamples() == preparedSize;
        allChannelsFed &= buffer.getNumChannels() == 6;
        allChannelsFed &= midi.isEmpty();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            // Noise must lie from -0.25 up to but not including 0.25. The spread of more than 0.1
            // rules out a silent or constant channel, such as one left over from the clear below.
            auto range = buffer.findMinMax (ch, 0, buffer.getNumSamples());
            allChannelsFed &= range.getStart() >= -0.25f && range.getEnd() < 0.25f && range.getLength() > 0.1f;
        }

        // Processing works in place: the next block must start from noise again,
        // and with no MIDI, though a plug-in may leave its MIDI output in the buffer.
        buffer.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    }

    const juce::String getName() const override { return "Recording"; }

    juce::StringArray events;
    std::map<int, int> blocksBySize;
    int preparedSize = 0;
    // Both would stay true if no block ran, so the test also compares the block counts.
    bool allSized = true, allChannelsFed = true;
};

// The number of callbacks a full run makes: the timed blocks of all sizes plus three warm-up
// blocks for each.
int totalBlocks (double sampleRate)
{
    int total = 0;

    for (auto size : processingTimeBlockSizes)
        total += timedBlockCount (sampleRate, size) + 3;

    return total;
}
} // namespace

TEST (ProcessingTime, TimedBlocksAreAboutHalfASecondBetweenEightAndFourHundred)
{
    // Half a second is 24000 samples: 24000 / 64 = 375, and 24000 / 128 = 187.5 is cut to 187.
    // Size 32 would give 750 and is held to 400; size 4096 would give 5 and is raised to 8.
    const std::pair<int, int> cases[] = { { 32, 400 }, { 48, 400 }, { 64, 375 }, { 128, 187 }, { 2048, 11 }, { 4096, 8 }, { 8192, 8 }, { 16384, 8 } };

    for (auto [size, blocks] : cases)
        EXPECT_EQ (timedBlockCount (rate, size), blocks) << "block size " << size;
}

TEST (ProcessingTime, EverySizeIsPreparedFedNoiseOnEveryChannelAndPutBack)
{
    RecordingProcessor plugin;
    juce::Random random (5);
    std::int64_t processed = 7, samples = 0;
    PerformanceResult result;
    // Called once per block with its length, warm-up blocks included; returning false lets the run
    // go on.
    auto counting = [&] (int n) { ++processed; samples += n; return false; };

    ASSERT_TRUE (timePluginBlocks (plugin, rate, 512, random, counting, result));

    EXPECT_EQ (result.valid, 1);
    EXPECT_EQ (result.count, 16);
    EXPECT_EQ (processed, 7 + totalBlocks (rate));
    // This holds for the sum, not for each size: 403 blocks of 32 are just 12896 samples, while 11
    // blocks of 16384 make 180224.
    EXPECT_GT (samples, 16 * rate / 2) << "about half a second of audio at each size";
    EXPECT_TRUE (plugin.allSized);
    EXPECT_TRUE (plugin.allChannelsFed) << "2 inputs and 6 outputs take 6 channels of noise, and no MIDI";

    for (int i = 0; i < 16; ++i)
    {
        const auto size = processingTimeBlockSizes[(size_t) i];
        EXPECT_EQ (result.blockSize[i], size);
        EXPECT_EQ (plugin.blocksBySize[size], timedBlockCount (rate, size) + 3) << "three warm-up blocks first";
        // The share is the median over the time the block lasts: 512 samples at 48 kHz last 10.67
        // ms.
        EXPECT_NEAR (result.shareOfBlock[i], result.medianMs[i] / (size * 1000.0 / rate), 1.0e-6);
    }

    ASSERT_GE (plugin.events.size(), 3);
    // The plug-in is released before the first preparation, as it may still be prepared from
    // earlier use.
    EXPECT_EQ (plugin.events[0], "release");
    EXPECT_EQ (plugin.events[1], "prepare 48000 32");
    EXPECT_EQ (plugin.events[plugin.events.size() - 3], "release");
    EXPECT_EQ (plugin.events[plugin.events.size() - 2], "prepare 48000 512");
    EXPECT_EQ (plugin.events[plugin.events.size() - 1], "reset");
    // The recorded prepareToPlay does not store this in the base class, so the events alone would
    // not show whether the block size was put back too.
    EXPECT_EQ (plugin.getBlockSize(), 512);
}

TEST (ProcessingTime, BusyWaitingPluginIsMeasuredWithinTenPercent)
{
    // 0.2 ms of busy waiting in every block; about 2100 blocks, under half a second.
    fixtures::SlowFixture plugin (0.2);
    juce::Random random (6);
    PerformanceResult result;

    // An empty callback is allowed; the run then goes through to the end.
    ASSERT_TRUE (timePluginBlocks (plugin, rate, 512, random, {}, result));

    for (int i = 0; i < result.count; ++i)
    {
        const auto size = processingTimeBlockSizes[(size_t) i];
        EXPECT_NEAR (result.medianMs[i], 0.2f, 0.02f) << "block size " << size;
        // The tolerance is scaled like the value: at 32 samples a block lasts 0.667 ms, so the
        // share is 0.3, give or take 0.03.
        EXPECT_NEAR (result.shareOfBlock[i], 0.2 / (size * 1000.0 / rate), 0.02 / (size * 1000.0 / rate));
    }
}

TEST (ProcessingTime, OneSlowBlockShowsAsTheSlowestButNotInTheMedian)
{
    // 0.05 ms a block, but 3 ms for the first timed block at each size.
    class SpikeFixture final : public fixtures::FixtureInstance
    {
    public:
        SpikeFixture() : FixtureInstance ("Spike") {}
        // Counting starts again with each preparation, which is what brings the spike back at
        // every size.
        void prepareToPlay (double, int) override { blocks = 0; }

        void processFixture (juce::AudioBuffer<float>&, int) override
        {
            // The fourth block after preparing is the first one timed, after the three warm-up
            // blocks. A spike any earlier would not be in the results.
            const auto ms = ++blocks == 3 + 1 ? 3.0 : 0.05;
            const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
            // Spins instead of sleeping, since a sleep can overrun by more than the 0.05 ms wanted
            // here.
            while (juce::Time::getMillisecondCounterHiRes() < end) {}
        }

        int blocks = 0;
    };

    SpikeFixture plugin;
    juce::Random random (8);
    PerformanceResult result;
    ASSERT_TRUE (timePluginBlocks (plugin, rate, 512, random, {}, result));

    for (int i = 0; i < result.count; ++i)
    {
        EXPECT_GE (result.slowestMs[i], 2.9f) << "block size " << result.blockSize[i];

        // From three blocks on, a single slow one cannot be the middle value: with eight, seven of
        // about 0.05 ms outweigh the one of 3 ms.
        if (timedBlockCount (rate, result.blockSize[i]) >= 3)
            EXPECT_LT (result.medianMs[i], 1.0f) << "block size " << result.blockSize[i];
    }
}

TEST (ProcessingTime, StopDuringALargeSizeLeavesThePluginPreparedAtTheBlockSize)
{
    RecordingProcessor plugin;
    juce::Random random (7);
    std::int64_t processed = 0;
    PerformanceResult result;

    // Stop in the middle of the 8192-sample size (entry 14).
    int before8192 = 0;

    for (int i = 0; i < 14; ++i)
        before8192 += timedBlockCount (rate, processingTimeBlockSizes[(size_t) i]) + 3;

    // Five blocks into this size means three warm-up blocks and two of the eight timed ones, so
    // the stop falls within the timing.
    auto stopAt = (std::int64_t) before8192 + 5;
    EXPECT_FALSE (timePluginBlocks (
        plugin, rate, 256, random, [&] (int) { return ++processed >= stopAt; }, result));

    EXPECT_EQ (processed, stopAt) << "stops right after the block that saw the stop";
    EXPECT_EQ (result.valid, 0);
    // Uses count because operator[] would insert an entry for the size it looks up.
    EXPECT_EQ (plugin.blocksBySize.count (16384), 0u);
    EXPECT_EQ (plugin.events[plugin.events.size() - 3], "release");
    EXPECT_EQ (plugin.events[plugin.events.size() - 2], "prepare 48000 256");
    EXPECT_EQ (plugin.events[plugin.events.size() - 1], "reset");
}
