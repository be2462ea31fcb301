#include "engine/inspector/Inspector.h"

#include "engine/measurements/ProcessingTime.h"

namespace vesperine
{

// The long measurements that run only while a view asks for them (see
// measureExtras). Each publishes its own block and returns false when it was
// interrupted, or when the settings moved on by the time it finished.

bool Inspector::renderSweep (const std::vector<float>& sweep, std::vector<float>& output)
{
    plugin->reset();
    return render (sweep, output);
}

bool Inspector::measureHammerstein()
{
    reportStatus ("the Hammerstein sweep");

    // Cleared before the level is read, so that a move while the model is
    // measured marks it for measuring again.
    hammersteinLevelChanged = false;
    const auto level = hammersteinLevelDbfs.load();

    auto block = std::make_unique<HammersteinResult>();
    auto sweepRenderer = [this] (const std::vector<float>& in, std::vector<float>& out) { return renderSweep (in, out); };

    if (! hammersteinModel.measure (sampleRate.load(), level, extrasLatency, sweepRenderer, *block))
        return false;

    {
        const juce::SpinLock::ScopedLockType rl (resultLock);
        published->hammerstein = *block;
    }

    plugin->reset();
    return generationHolds();
}

bool Inspector::measureImpulseResponse()
{
    reportStatus ("the impulse response");

    auto block = std::make_unique<ReverbResult>();
    auto sweepRenderer = [this] (const std::vector<float>& in, std::vector<float>& out) { return renderSweep (in, out); };

    if (! impulseResponse.measure (sampleRate.load(), testLevelDbfs.load(), plugin->getLatencySamples(),
                                   sweepRenderer, *block))
        return false;

    {
        const juce::SpinLock::ScopedLockType rl (resultLock);
        published->reverb = *block;
    }

    plugin->reset();
    return generationHolds();
}

bool Inspector::measureProcessingTime()
{
    reportStatus ("processing time");

    PerformanceResult block;
    auto afterBlock = [this] (int numSamples)
    {
        renderer.noteBlock (numSamples);
        return shouldStop();
    };

    // Re-prepares the plug-in at every size and puts it back at blockSize either way.
    if (! timePluginBlocks (*plugin, sampleRate.load(), blockSize.load(), random, afterBlock, block))
        return false;

    {
        const juce::SpinLock::ScopedLockType rl (resultLock);
        published->performance = block;
    }

    return generationHolds();
}

} // namespace vesperine
