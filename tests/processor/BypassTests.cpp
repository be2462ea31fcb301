#include "ChainTestKit.h"
#include "ProcessorTestRig.h"
#include "support/MessageLoop.h"

#include "fixtures/FixtureProcessors.h"

#include <gtest/gtest.h>

using namespace vesperine;
using namespace vesperine::test;

namespace
{
constexpr int blockSize = 64;

/** Whether a host bypasses the processor in a block of the stream: twice,
    once for a long stretch and once for a single block.
*/
bool bypassedIn (int block)
{
    return (block >= 8 && block < 20) || block == 30;
}

/** Plays 40 blocks of noise through `run` (given each block and whether the
    host bypasses it) and expects every output sample, bypassed or not, to be
    the input `latency` samples late.
*/
void expectTimeKept (int latency, const std::function<void (juce::AudioBuffer<float>&, bool bypassed)>& run)
{
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < 40; ++block)
    {
        const auto start = (std::int64_t) block * blockSize;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, noiseSample (ch, start + i));

        run (buffer, bypassedIn (block));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), delayedNoise (ch, start + i - latency))
                    << "block " << block << (bypassedIn (block) ? " (bypassed)" : "") << ", channel " << ch << ", sample " << i;
    }
}

/** The built Vesperine.vst3, loaded through the framework's VST3 host as a DAW loads it. */
std::unique_ptr<juce::AudioPluginInstance> loadVesperineVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VESPERINE_VST3);

    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, blockSize, error);
}
} // namespace

TEST (Bypass, TheBypassedProcessorPlaysItsInputLateByTheLatencyItReports)
{
    const struct
    {
        const char* name;
        double pluginDelay; // 0: no plug-in in the chain
    } cases[] = { { "Solo without a plug-in", 0.0 }, { "Solo with a plug-in reporting 100 samples", 100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainRig rig;

        if (c.pluginDelay > 0.0)
        {
            // Without gain matching the processed output is the plug-in's, bit for bit.
            setParameter (*rig, ParameterIds::match, 0.0f);
            juce::String error;
            ASSERT_TRUE (rig->hostInstance (std::make_unique<fixtures::DelayFixture> (c.pluginDelay, true), error, {})) << error;
        }

        const auto latency = 64 + (int) c.pluginDelay;
        ASSERT_EQ (rig->getLatencySamples(), latency);

        juce::MidiBuffer midi;
        expectTimeKept (latency, [&] (juce::AudioBuffer<float>& buffer, bool bypassed) {
            if (bypassed)
                rig->processBlockBypassed (buffer, midi);
            else
                rig->processBlock (buffer, midi);
        });
    }
}

TEST (Bypass, TheHostsVst3BypassKeepsTheTrackInTime)
{
    auto plugin = loadVesperineVst3();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the VST3 offers its host a bypass";

    plugin->prepareToPlay (48000.0, blockSize);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return plugin->getLatencySamples() == 64; }, 5000));

    juce::MidiBuffer midi;
    expectTimeKept (64, [&] (juce::AudioBuffer<float>& buffer, bool bypassed) {
        if ((bypass->getValue() >= 0.5f) != bypassed)
            bypass->setValue (bypassed ? 1.0f : 0.0f);

        plugin->processBlock (buffer, midi);
    });

    plugin->releaseResources();
}
