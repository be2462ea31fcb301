#include "engine/inspector/Inspector.h"
#include <cmath>

#include "engine/measurements/DistortionSweep.h"
#include "engine/measurements/LevelMap.h"
#include "engine/measurements/MainPass.h"
#include "engine/measurements/ProcessingTime.h"
#include "engine/measurements/SettingSweep.h"

namespace vesperine
{

//==============================================================================
// The passes and stages of the Inspector, in the order they run. When each runs
// is the InspectorSchedule's decision; what runs, and in which order, is here.
//
//   quick pass      pink noise, the test sine; then the Hammerstein model while
//                   its view is open
//   full pass       pink noise, the test sine, the level sweep, the step
//                   response, the sidechain key (more than one input bus),
//                   silence, two-tone intermodulation; published as one record
//   after it        the extras the open views ask for (Hammerstein model,
//                   impulse response, processing time), the audio file, the
//                   setting sweep, the distortion sweep, the level map; each
//                   publishes its own block as it goes
//
// Every stage announces itself, resets the plug-in before each render and
// returns false when it was interrupted (or its full pass was overtaken); the
// stages after it then do not run.

bool Inspector::measure (BenchResults& results, bool quick)
{
    // The header first, so that it describes the signal every stage below used.
    const auto levelDbfs = testLevelDbfs.load();
    results.testFrequencyHz = testFrequencyHz.load();
    results.testLevelDbfs = levelDbfs;
    results.passStarted = 1;

    auto context = makeStageContext();
    context.quick = quick;
    context.testFrequencyHz = results.testFrequencyHz;
    context.testLevelDbfs = levelDbfs;

    context.announce (mainPassStatus::pinkNoise);
    TransferReadings readings;
    double ringOut = 0.0;

    if (! measurePinkNoise (context, quick ? 32768 : 131072, amplitudeOfLevel (levelDbfs), quick ? 0.15 : 0.5,
                            results.snapshot, readings, quick ? nullptr : &noiseTransfer, quick ? nullptr : &ringOut))
        return false;

    results.ringOutSeconds = (float) ringOut;

    results.levelChangeDb = readings.levelChangeDb;
    results.nullDepthDb = readings.nullDepthDb;
    results.inputLufs = readings.inputLufs;
    results.outputLufs = readings.outputLufs;
    results.outputSilent = readings.outputLufs <= silenceFloorDb ? 1 : 0;

    if (! generationHolds())
        return false;

    // The stages after the noise, aligned by the latency it found.
    context.latencySamples = readings.latencySamples;
    context.ringOutSeconds = ringOut;
    passAlignment = readings.latencySamples;

    if (! measureAfterPinkNoise (context, results))
        return false;

    // The report this pass is compared with is read once the plug-in has
    // processed the pass's audio: many plug-ins set their latency only in
    // their first block (a look-ahead sized then), so a report read before it
    // would be the 0 of a plug-in that never ran.
    results.reportedLatencySamples = plugin->getLatencySamples();
    return true;
}

bool Inspector::measureAfterFullPass (const BenchResults& full)
{
    // Aligned as the pass's own stages were: the record's latency is the delay
    // of the whole signal, which a filter's group delay is not.
    extrasLatency = full.snapshot.latencyFound != 0 ? passAlignment : 0.0;

    // A model measured after the quick pass with another latency (a new plug-in
    // starts from 0) is measured again with the one this pass found.
    if (std::abs (extrasLatency.load() - hammersteinLatency) > 1.0e-3)
        schedule.hammersteinMeasured (0);

    const auto published = publishedResults();
    auto context = makeStageContext();
    context.testFrequencyHz = full.testFrequencyHz;
    context.testLevelDbfs = full.testLevelDbfs;
    context.latencySamples = extrasLatency.load();
    context.ringOutSeconds = full.ringOutSeconds;
    context.fileCache = &fileCache;
    context.published = &published;
    context.noiseTransfer = &noiseTransfer;

    // Each stage takes the settings as they are when it starts, and runs only
    // when the one before it finished.
    const auto run = [&] (auto& stage, auto& block) {
        context.programFile = getProgramFile();
        context.sweepParameter = sweepParameter.load();
        context.sweepSteps = sweepSteps.load();
        return stage (context, block);
    };

    auto& blocks = *stageBlocks;

    return measureExtras()
        && run (measureAudioFile, blocks.audioFile)
        && run (measureSettingSweep, blocks.settingSweep)
        && run (measureDistortionSweep, blocks.distortionSweep)
        && run (measureLevelMap, blocks.levelMap);
}

bool Inspector::measureExtras()
{
    const auto bits = viewBits.load();
    const auto full = schedule.publishedFullPass();

    if (schedule.hammersteinDue (bits, hammersteinLevelChanged.load()))
    {
        if (! measureHammerstein())
            return false;

        schedule.hammersteinMeasured (full);
    }

    if (schedule.impulseResponseDue (bits))
    {
        if (! measureImpulseResponse())
            return false;

        schedule.impulseResponseMeasured (full);
    }

    if (schedule.processingTimeDue (bits))
    {
        if (! measureProcessingTime())
            return false;

        schedule.processingTimeMeasured (full);
    }

    return true;
}

//==============================================================================
juce::String Inspector::getProgramFile() const
{
    const juce::SpinLock::ScopedLockType fl (programFileLock);
    return programFile;
}

StageContext Inspector::makeStageContext()
{
    StageContext context;
    context.plugin = plugin.get();
    context.sampleRate = sampleRate.load();
    context.blockSize = blockSize.load();
    context.render = [this] (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key) {
        return render (main, output, key);
    };
    context.generationHolds = [this] { return generationHolds(); };
    context.reportStatus = [this] (const juce::String& text) { reportStatus (text); };
    context.workspace = &workspace;
    context.random = &random;
    return context;
}

//==============================================================================
// The extras: long measurements that run only while a view asks for them. Each
// publishes its own block.

bool Inspector::measureHammerstein()
{
    reportStatus ("the Hammerstein sweep");

    // Cleared before the level is read, so that a move while the model is
    // measured marks it for measuring again.
    hammersteinLevelChanged = false;

    auto context = makeStageContext();
    context.testLevelDbfs = hammersteinLevelDbfs.load();
    hammersteinLatency = extrasLatency.load();
    context.latencySamples = hammersteinLatency;

    auto block = std::make_unique<HammersteinResult>();

    if (! hammersteinModel.measure (context, *block))
        return false;

    publishedResults().update ([&block] (BenchResults& record) { record.hammerstein = *block; });

    plugin->reset();
    return generationHolds();
}

bool Inspector::measureImpulseResponse()
{
    reportStatus ("the impulse response");

    auto context = makeStageContext();
    context.testLevelDbfs = testLevelDbfs.load();

    auto block = std::make_unique<ReverbResult>();

    if (! impulseResponse.measure (context, *block))
        return false;

    publishedResults().update ([&block] (BenchResults& record) { record.reverb = *block; });

    plugin->reset();
    return generationHolds();
}

bool Inspector::measureProcessingTime()
{
    reportStatus ("processing time");

    auto context = makeStageContext();
    context.afterOwnBlock = [this] (int numSamples) {
        renderer.noteBlock (numSamples);
        return shouldStop() || noticeFault();
    };

    // Re-prepares the plug-in at every size and puts it back at blockSize either way.
    PerformanceResult block;

    if (! vesperine::measureProcessingTime (context, block))
        return false;

    publishedResults().update ([&block] (BenchResults& record) { record.performance = block; });

    return generationHolds();
}

} // namespace vesperine
