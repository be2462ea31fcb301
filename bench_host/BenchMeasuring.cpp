/*
 * Carries the bench commands to the inspector and hands its results back. load() has the maker
 * build a plug-in or rig and moves it into the inspector; unload() replaces it with null. Results
 * come back by copy: copyLatestResults() refreshes one record, and getProgressValues() and
 * writeResults() read that record, so both describe the same moment.
 */
#include "bench_host/BenchMeasuring.h"

#include "hosting/ChainDescription.h"
#include "hosting/HostedLayout.h"
#include "hosting/PluginFault.h"
#include "hosting/vst2/Vst2Format.h"
#include "platform/ThreadRules.h"

namespace vesperine
{

BenchMeasuring::BenchMeasuring()
    : maker { formats,
              [this] (const juce::MemoryBlock& description, double sampleRate, int blockSize, juce::String& error)
                  -> std::unique_ptr<juce::AudioPluginInstance> {
                  return buildRigFromDescription (description, &formats, sampleRate, blockSize, error);
              },
              [] (juce::AudioPluginInstance& plugin) { configureHostedLayout (plugin); } }
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new Vst2Format());
    inspector.setFaultTest (&faultedPluginName);
}

BenchMeasuring::~BenchMeasuring()
{
    // Dropped while the inspector and the formats still exist, since the members are destroyed
    // only after this body.
    inspector.setStatusCallback ({});
}

bool BenchMeasuring::load (const BenchLoad& message, juce::String& error)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto plugin = makeBenchPlugin (message, maker, error);

    // A failed load ends before the inspector is touched, so whatever it was measuring stays in
    // place.
    if (plugin == nullptr)
        return false;

    inspector.setProcessor (std::move (plugin), message.sampleRate, message.blockSize);
    return true;
}

void BenchMeasuring::unload (double sampleRate, int blockSize)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    inspector.setProcessor (nullptr, sampleRate, blockSize);
}

void BenchMeasuring::setStatusCallback (std::function<void (const juce::String&)> callback)
{
    inspector.setStatusCallback (std::move (callback));
}

void BenchMeasuring::copyLatestResults()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    inspector.copyResults (*results);
}

std::array<juce::int64, 5> BenchMeasuring::getProgressValues() const
{
    // Read from the copy, not from the running thread: without a new copyLatestResults() the
    // values stand still and the reporter sees no progress.
    return { results->publication,
             results->distortionSweep.done,
             results->levelMap.done,
             results->settingSweep.stepsDone,
             results->audioFile.sequence };
}

juce::String BenchMeasuring::getPluginInProcess() const
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Plug-ins are handed over on this thread, so the one read here stays.
    const auto* plugin = inspector.getPluginUnderTest();
    return plugin != nullptr ? pluginInProcessName (*plugin) : juce::String();
}

juce::MemoryBlock BenchMeasuring::writeResults() const
{
    return writeBenchResults (*results);
}

} // namespace vesperine
