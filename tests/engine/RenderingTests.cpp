/*
 * Drives the block renderer with a processor that records the audio it is handed, then compares
 * those records, the collected output and the renderer's counters with signals worked out by hand.
 * A render pushes the main signal, and a key if one is given, through the probe block by block;
 * the probe writes down its input first and then spoils the channels above 0. Probe and renderer
 * both accumulate from call to call, so a test that expects totals from zero starts with a new
 * pair.
 */
#include "engine/inspector/PluginRenderer.h"

#include <gtest/gtest.h>

#include "hosting/ProcessorDefaults.h"

#include <numeric>

namespace vesperine
{
namespace
{
/** Records what it is given, block by block: the length of each block, every
    channel's input, and whether the output-only channels arrived silent. It
    passes channel 0 through and writes junk into every other channel, so a
    render that forgets to clear them shows.
*/
class ProbeProcessor final : public vesperine::ProcessorDefaults<>
{
public:
    using Buses = BusesProperties;

    explicit ProbeProcessor (const Buses& buses) : ProcessorDefaults (buses) {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        blockLengths.push_back (buffer.getNumSamples());
        midiWasEmpty = midiWasEmpty && midi.isEmpty();
        // Resizing leaves the samples of earlier blocks in place, so a channel's vector grows into
        // the whole signal as long as the channel count stays the same.
        inputs.resize ((size_t) buffer.getNumChannels());

        // Input has to be copied before the loop further down overwrites the channels of the same
        // buffer.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* d = buffer.getReadPointer (ch);
            inputs[(size_t) ch].insert (inputs[(size_t) ch].end(), d, d + buffer.getNumSamples());

            // Channel 0 is exempt even without an input bus, since jmax (1, 0) is 1: mono in with
            // stereo out checks channel 1, no input checks channel 1, and stereo in with stereo
            // out checks nothing.
            if (ch >= juce::jmax (1, getTotalNumInputChannels()))
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    outputOnlySilent = outputOnlySilent && d[i] == 0.0f;
        }

        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 7.0f, buffer.getNumSamples());
    }

    const juce::String getName() const override { return "Probe"; }

    std::vector<int> blockLengths;
    std::vector<std::vector<float>> inputs;
    bool outputOnlySilent = true;
    bool midiWasEmpty = true;
};

using Buses = ProbeProcessor::Buses;
const auto stereo = juce::AudioChannelSet::stereo();

// Consecutive whole numbers differ from sample to sample and are exact in a float at these
// lengths, so a lost, repeated or swapped sample breaks a plain equality test.
std::vector<float> ramp (size_t length, float start = 1.0f)
{
    std::vector<float> v (length);
    std::iota (v.begin(), v.end(), start);
    return v;
}

const PluginRenderer::StopTest neverStop = [] { return false; };
} // namespace

//==============================================================================
TEST (Rendering, CutsTheSignalIntoBlocksAndCollectsChannelZero)
{
    ProbeProcessor probe (Buses().withInput ("In", stereo).withOutput ("Out", stereo));
    PluginRenderer renderer;

    const auto main = ramp (1000);
    std::vector<float> output { 5.0f };

    ASSERT_TRUE (renderer.render (probe, 512, main, output, nullptr, neverStop));
    // 1000 samples make one full block and a short one of 488; the last block is not padded to
    // 512.
    EXPECT_EQ (probe.blockLengths, (std::vector<int> { 512, 488 }));
    EXPECT_EQ (output, main);
    EXPECT_EQ (probe.inputs[1], main);
    EXPECT_TRUE (probe.midiWasEmpty);
    EXPECT_EQ (renderer.getProcessedBlocks(), 2);
    EXPECT_EQ (renderer.getRenderedSamples(), 1000);

    // Counters only grow, by exactly the calls made.
    ASSERT_TRUE (renderer.render (probe, 512, ramp (512), output, nullptr, neverStop));
    // 512 samples fill exactly one block and add no empty one after it: 2 + 1 = 3.
    EXPECT_EQ (renderer.getProcessedBlocks(), 3);
    EXPECT_EQ (probe.blockLengths.size(), 3u);
}

TEST (Rendering, AnEmptyStimulusCallsNothing)
{
    ProbeProcessor probe (Buses().withInput ("In", stereo).withOutput ("Out", stereo));
    PluginRenderer renderer;
    std::vector<float> output (10, 1.0f);

    EXPECT_TRUE (renderer.render (probe, 512, {}, output, nullptr, neverStop));
    EXPECT_TRUE (output.empty());
    EXPECT_TRUE (probe.blockLengths.empty());
    EXPECT_EQ (renderer.getProcessedBlocks(), 0);
}

TEST (Rendering, KeyReachesTheChannelsBeyondTheMainBus)
{
    const auto main = ramp (700);
    // Key values run from -1000 to -301 and main values from 1 to 700, so neither can pass for the
    // other.
    const auto key = ramp (700, -1000.0f);

    {
        ProbeProcessor probe (Buses().withInput ("In", stereo).withOutput ("Out", stereo).withInput ("Key", stereo));
        ASSERT_EQ (probe.getTotalNumInputChannels(), 4);
        PluginRenderer renderer;
        std::vector<float> output;

        ASSERT_TRUE (renderer.render (probe, 256, main, output, &key, neverStop));
        EXPECT_EQ (probe.inputs[0], main);
        EXPECT_EQ (probe.inputs[1], main);
        EXPECT_EQ (probe.inputs[2], key);
        EXPECT_EQ (probe.inputs[3], key);
    }

    {
        ProbeProcessor probe (Buses().withInput ("In", stereo).withOutput ("Out", stereo).withInput ("Key", stereo));
        PluginRenderer renderer;
        std::vector<float> output;

        ASSERT_TRUE (renderer.render (probe, 256, main, output, nullptr, neverStop));
        // Without a key the main signal feeds the key channels as well.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ (probe.inputs[(size_t) ch], main) << "channel " << ch;
    }
}

TEST (Rendering, ExtraOutputsAreSilencedEveryBlockAndInstrumentsHearChannelZero)
{
    const auto main = ramp (1500);

    struct Case
    {
        const char* name;
        Buses buses;
    };

    const Case cases[] = {
        { "mono in, stereo out", Buses().withInput ("In", juce::AudioChannelSet::mono()).withOutput ("Out", stereo) },
        { "no input", Buses().withOutput ("Out", stereo) },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor probe (c.buses);
        PluginRenderer renderer;
        std::vector<float> output;

        ASSERT_TRUE (renderer.render (probe, 512, main, output, nullptr, neverStop)) << c.name;
        // 1500 = 512 + 512 + 476, so two blocks follow one that the probe has filled with junk.
        EXPECT_EQ (probe.blockLengths.size(), 3u) << c.name;
        EXPECT_EQ (probe.inputs[0], main) << c.name;
        EXPECT_TRUE (probe.outputOnlySilent) << c.name;
        EXPECT_EQ (output, main) << c.name;
    }
}

TEST (Rendering, AStopLeavesTheFinishedBlocksFollowedByZeros)
{
    ProbeProcessor probe (Buses().withInput ("In", stereo).withOutput ("Out", stereo));
    PluginRenderer renderer;
    const auto main = ramp (2000);
    std::vector<float> output;

    EXPECT_FALSE (renderer.render (probe, 512, main, output, nullptr, [] { return true; }));
    EXPECT_EQ (output, std::vector<float> (2000, 0.0f));
    EXPECT_TRUE (probe.blockLengths.empty());

    int asked = 0;
    // The first two questions answer no and the third yes, so two blocks are played: 2 * 512 =
    // 1024 samples of signal, then 976 zeros.
    EXPECT_FALSE (renderer.render (probe, 512, main, output, nullptr, [&] { return ++asked > 2; }));
    EXPECT_EQ (probe.blockLengths.size(), 2u);
    EXPECT_EQ (renderer.getProcessedBlocks(), 2);
    ASSERT_EQ (output.size(), 2000u);
    EXPECT_TRUE (std::equal (output.begin(), output.begin() + 1024, main.begin()));
    EXPECT_TRUE (std::all_of (output.begin() + 1024, output.end(), [] (float v) { return v == 0.0f; }));
}

} // namespace vesperine
