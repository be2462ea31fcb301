/*
 * Connects the Inspector's private state to the free functions that carry out the stages after a
 * full pass. Each stage method hands over a fresh StageContext and the published record with its
 * lock, adds the inputs that its measurement needs, and returns the function's bool unchanged.
 */
#include "engine/inspector/Inspector.h"

#include "engine/measurements/DistortionSweep.h"
#include "engine/measurements/LevelMap.h"
#include "engine/measurements/SettingSweep.h"

namespace vesperine
{

// The plug-in pointer, rate and block size are taken once, here, while the callbacks reach back
// into this Inspector; a context must therefore not outlive either the plug-in or the Inspector.
StageContext Inspector::makeStageContext()
{
    StageContext context;
    context.plugin = plugin.get();
    context.sampleRate = sampleRate.load();
    context.blockSize = blockSize.load();
    context.render = [this] (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key)
    {
        return render (main, output, key);
    };
    context.generationHolds = [this] { return generationHolds(); };
    context.reportStatus = [this] (const juce::String& text) { reportStatus (text); };
    return context;
}

//==============================================================================
// The stages after a full pass. Each publishes its own block as it goes.

bool Inspector::measureAudioFile()
{
    juce::String path;

    {
        // The inner scope frees the spin lock before measuring starts; otherwise a thread wanting
        // the path would spin for the whole measurement.
        const juce::SpinLock::ScopedLockType fl (programFileLock);
        path = programFile;
    }

    return vesperine::measureAudioFile (makeStageContext(), fileCache, path, workspace, publishedResults());
}

bool Inspector::measureSettingSweep (float levelDbfs, float frequencyHz)
{
    // The lead-in is third in this signature but last in measurePinkNoise, so the lambda reorders
    // it.
    const TransferPass pinkNoise = [this] (int length, float amplitude, double leadIn,
                                           AnalysisSnapshot& snapshot, TransferReadings& readings)
    {
        return measurePinkNoise (length, amplitude, snapshot, readings, leadIn);
    };

    return vesperine::measureSettingSweep (makeStageContext(), pinkNoise, publishedResults(),
                                           sweepParameter.load(), sweepSteps.load(), levelDbfs, frequencyHz);
}

bool Inspector::measureDistortionSweep (double latencySamples, float levelDbfs)
{
    return vesperine::measureDistortionSweep (makeStageContext(), publishedResults(), latencySamples, levelDbfs);
}

bool Inspector::measureLevelMap (double latencySamples)
{
    return vesperine::measureLevelMap (makeStageContext(), publishedResults(), latencySamples);
}

} // namespace vesperine
